#pragma once

// Reads back what the window saved: the points of a digitisation file and the feature points,
// lines and button sets of a feature grid file.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/KorvoProgram.h"

namespace korvoprogram {

// A feature point record of a feature grid file: s, t and the three vertex ids.
struct FeatureRecord {
    double s = 0, t = 0;
    std::vector<unsigned> vertices;
    bool operator==(const FeatureRecord&) const = default;
};

// The feature point records of a feature grid file, by id (none without the file).
inline std::map<int, FeatureRecord> FeatureRecords(const fs::path& file) {
    const std::string grid = ReadAll(file);
    std::map<int, FeatureRecord> records;
    const std::size_t head = grid.find("##Points");
    if (head == std::string::npos) return records;
    std::istringstream points(grid.substr(head + 8, grid.find("##Lines") - head - 8));
    int id = 0;
    FeatureRecord r;
    unsigned a = 0, b = 0, c = 0;
    while (points >> id >> r.s >> r.t >> a >> b >> c) {
        r.vertices = {a, b, c};
        records[id] = r;
    }
    return records;
}

// The point ids of the first feature line (under "##Lines") or button set (under "##Buttons")
// of a feature grid file: the text after the last tab of its line.
inline std::string FirstFeatureIds(const fs::path& file, const char* head = "##Lines") {
    const std::string grid = ReadAll(file);
    const std::size_t at = grid.find(head);
    if (at == std::string::npos) return {};
    const std::size_t start = grid.find('\n', at) + 1, end = grid.find_first_of("\r\n", start);
    const std::string line = grid.substr(start, end - start);
    return line.substr(line.rfind('\t') + 1);
}

}  // namespace korvoprogram
