#include "engine/elements3d/Cell3DRecord.h"

#include <cmath>

#include "engine/io/ModelFileInput.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

bool ReadCell3DRecordHead(ModelFileInput& in, LineScanner& line, const char* typeName, std::string& material,
                          std::string& control, double& growthRate, std::string& cellType)
{
    const std::string of = std::string(" of a ") + typeName;
    line.ReadWord(material, ("the material name" + of).c_str());
    line.ReadWord(control, ("the control name" + of).c_str());
    line.ReadDouble(growthRate, ("the growth rate" + of).c_str());
    line.ReadWord(cellType, ("the cell type" + of).c_str());
    if (in.Failed()) return false;
    if (std::fabs(growthRate) < 1e-7) growthRate = 1.0;
    return true;
}

bool ReadCell3DFacesLine(ModelFileInput& in, std::vector<int>& faces, std::string& token, const char* typeName,
                         int id)
{
    // The record's first line: a missing face line is said there.
    const int recordLine = in.LineNumber();
    // A cell without faces loads (the file stays readable), but has no volume and no stiffness:
    // the run would stop at its first step with only "invalid stiffness Matrix".
    const auto warnIfNone = [&] {
        if (!faces.empty() || in.Failed()) return;
        MessageLog::Instance()->Write(korvo::Format("WARNING %s: line %d: %s %d lists no faces (its record has no "
                                                    "Faces line or an empty one); it is kept without a surface, with "
                                                    "no volume and no stiffness\n",
                                                    in.FileName().c_str(), recordLine, typeName, id));
    };
    std::string word;
    in.NextWord(word);
    if (word != "Faces") {
        // A record without a face line (as written outside the XYZ mode): the word is the
        // first word of the next record.
        token = word;
        warnIfNone();
        return !in.Failed();
    }
    LineScanner ids(in.RestOfLine(), in, in.LineNumber());
    int f = 0;
    while (ids.OptInt(f, "a face id")) faces.push_back(f);
    warnIfNone();
    in.NextWord(token);
    return !in.Failed();
}
