#pragma once

#include <string>

class ModelFileInput;

// The fields that open the record of a polygonal cell, after its id and type word:
//   material control (r,g,b) cellType thickness growthRate
// The messages of a missing or malformed field name `typeName` ("the thickness of a Cell2D").
// False when the input has failed.
bool ReadCellRecordHead(ModelFileInput& in, const char* typeName, std::string& material, std::string& control,
                        int (&color)[3], std::string& cellType, double& thickness, double& growthRate);

// An optional keyword with one number: when `token` is `key`, reads the number into `value`
// (a message names it "the <key> value") and the next word into `token`; else nothing.
void ReadKeyedDouble(ModelFileInput& in, std::string& token, const char* key, double& value);

// Says in the message log that the record of cell `id` begun at `line` of the file being read
// lists no edges (no "Edges" line, or one without ids): the cell is kept, without an outline.
void WarnCellWithoutEdges(const ModelFileInput& in, int line, const char* typeName, int id);
