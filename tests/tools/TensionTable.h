#pragma once

// The table of tensions that "Create Triplets" writes, "Equilibra_OutputNew.csv", as the tests
// read it back.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

namespace korvoprogram {

struct ResultRow {
    double tension = 0.0;
    std::string stdError;
};

// The table of an "Equilibra_OutputNew.csv" by EdgeID.
inline std::map<int, ResultRow> ReadResult(const fs::path& file) {
    std::map<int, ResultRow> rows;
    std::istringstream in(ReadAll(file));
    bool table = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "EdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError") {
            table = true;
            continue;
        }
        if (!table || line.empty()) continue;
        std::istringstream fields(line);
        std::string f[6];
        for (auto& field : f) std::getline(fields, field, ',');
        rows[std::stoi(f[0])] = {std::stod(f[4]), f[5]};
    }
    return rows;
}

}  // namespace korvoprogram
