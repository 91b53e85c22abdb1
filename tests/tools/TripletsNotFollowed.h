// What "Create Triplets" told of the junctions it could not follow, gathered from what korvo said.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace korvoprogram {

// By slice, the distinct "not followed" lines (the log and the window echo each of them).
inline std::map<int, std::set<std::string>> NotFollowedBySlice(const std::string& said)
{
    std::istringstream lines(said);
    std::map<int, std::set<std::string>> told;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("Create Triplets: slice ");
        if (at == std::string::npos || line.find("not followed") == std::string::npos) continue;
        told[std::stoi(line.substr(at + 23))].insert(line.substr(at));
    }
    return told;
}

}  // namespace korvoprogram
