/*
 * Parses the parts that records of polygonal cells have in common and reports cells without an
 * outline. The head is read field by field in file order, while the optional keywords work on a
 * token passed from call to call, so several can be tried in a row.
 */
#include "engine/elements/CellRecordHead.h"

#include "engine/io/ModelFileInput.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

bool ReadCellRecordHead(ModelFileInput& in, const char* typeName, std::string& material, std::string& control,
                        int (&color)[3], std::string& cellType, double& thickness, double& growthRate)
{
    // The phrases are built once so that a message names both the field and the kind of cell.
    const std::string of = std::string(" of a ") + typeName;
    const std::string colour = std::string(" colour of a ") + typeName;
    in.ReadWord(material, ("the material name" + of).c_str());
    in.ReadWord(control, ("the control name" + of).c_str());
    char c = 0;
    in.ReadChar(c, ("'(' before the" + colour).c_str());
    in.ReadInt(color[0], ("the red component of a " + std::string(typeName) + " colour").c_str());
    in.ReadChar(c, ("',' in the" + colour).c_str());
    in.ReadInt(color[1], ("the green component of a " + std::string(typeName) + " colour").c_str());
    in.ReadChar(c, ("',' in the" + colour).c_str());
    in.ReadInt(color[2], ("the blue component of a " + std::string(typeName) + " colour").c_str());
    in.ReadChar(c, ("')' after the" + colour).c_str());
    in.ReadWord(cellType, ("the cell type" + of).c_str());
    in.ReadDouble(thickness, ("the thickness" + of).c_str());
    in.ReadDouble(growthRate, ("the growth rate" + of).c_str());
    // Failure is looked at once, after the last field, so the arguments may be partly filled when
    // this returns false.
    return !in.Failed();
}

void ReadKeyedDouble(ModelFileInput& in, std::string& token, const char* key, double& value)
{
    if (token != key) return;
    // The message takes the keyword from token, so it has to be built before NextWord replaces it.
    in.ReadDouble(value, ("the " + token + " value").c_str());
    in.NextWord(token);
}

void WarnCellWithoutEdges(const ModelFileInput& in, int line, const char* typeName, int id)
{
    // Such a record loads (the file is kept readable), but the cell has no outline: no area, no
    // loads, and a run reports it only as a damaged cell, far from its cause.
    MessageLog::Instance()->Write(korvo::Format("WARNING %s: line %d: %s %d lists no edges (its record has no Edges "
                                                "line or an empty one); it is kept without an outline, with no area\n",
                                                in.FileName().c_str(), line, typeName, id));
}
