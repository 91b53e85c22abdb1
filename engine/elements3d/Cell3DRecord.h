#pragma once

#include <string>
#include <vector>

class LineScanner;
class ModelFileInput;

// Pieces shared by the records of the three-dimensional cells.

// The fields that open the record after its id and type word, on the record's first line:
//   material control growthRate cellType
// A growth rate of (nearly) 0 becomes 1. The messages name `typeName`. False when the input
// has failed.
bool ReadCell3DRecordHead(ModelFileInput& in, LineScanner& line, const char* typeName, std::string& material,
                          std::string& control, double& growthRate, std::string& cellType);

// The record's optional "Faces" line after its first line: its ids into `faces`, `token` then
// the word after it. Without one, `token` is the first word of the next record. A record that
// gives the cell no face is said in the message log, naming the file, the line, `typeName` and
// `id`.
bool ReadCell3DFacesLine(ModelFileInput& in, std::vector<int>& faces, std::string& token, const char* typeName,
                         int id);
