#include "engine/elements3d/Cell3DRecord.h"

#include <cmath>

#include "engine/io/ModelFileInput.h"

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

bool ReadCell3DFacesLine(ModelFileInput& in, std::vector<int>& faces, std::string& token)
{
    std::string word;
    in.NextWord(word);
    if (word != "Faces") {
        // A record without a face line (as written outside the XYZ mode): the word is the
        // first word of the next record.
        token = word;
        return !in.Failed();
    }
    LineScanner ids(in.RestOfLine(), in, in.LineNumber());
    int f = 0;
    while (ids.OptInt(f, "a face id")) faces.push_back(f);
    in.NextWord(token);
    return !in.Failed();
}
