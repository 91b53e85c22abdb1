#pragma once

// A three-dimensional inference input written as text, one record a line (the form of the
// hostile-input fixtures and of the fuzzing corpus):
//   opts C S R ragged mode groupid   the switches (a number other than 0 is on): condition
//                                    numbers, standard errors, residuals, ragged constraints;
//                                    the ragged mode and group id
//   I key node1 node2 length uniqueId    an interface record
//   J key centre k x y z [k x y z ...]   a junction: its key, centre, and each interface key
//                                        with its summed direction
// Blank lines, lines beginning with '#' and a first line beginning with "Expect" are skipped.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/EquilibraOptions.h"
#include "inference/InferForces3D.h"

namespace infer3dtext {

struct Input {
    EquilibraOptions options;
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
};

inline bool Number(const std::string& word, double& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return *end == '\0';
}

inline bool Integer(const std::string& word, int& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// False with the line and its fault in `error` when the text is not of the form above.
inline bool Read(const std::string& text, Input& out, std::string& error) {
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // A first line "Expect ..." is the corpus's note of what the input must give.
        if (w.empty() || w[0][0] == '#' || (lineNumber == 1 && w[0] == "Expect")) continue;
        const auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        if (w[0] == "opts") {
            double v[6];
            if (w.size() != 7) return fail("opts takes six values");
            for (int k = 0; k < 6; ++k)
                if (!Number(w[static_cast<std::size_t>(k + 1)], v[k])) return fail("not a number: " + w[static_cast<std::size_t>(k + 1)]);
            out.options.m_ConditionNumbers = v[0] != 0.0;
            out.options.m_StandardErrors = v[1] != 0.0;
            out.options.m_Residuals = v[2] != 0.0;
            out.options.m_RaggedEdgeConstraints = v[3] != 0.0;
            int mode = 0, group = 0;
            if (!Integer(w[5], mode) || !Integer(w[6], group)) return fail("the ragged mode and group id are integers");
            out.options.m_RaggedEdgeMode = mode;
            out.options.m_RaggedEdgeGroupID = group;
        } else if (w[0] == "I") {
            InterfaceRecord r;
            int key = 0;
            if (w.size() != 6 || !Integer(w[1], key) || !Integer(w[2], r.node1) || !Integer(w[3], r.node2) ||
                !Number(w[4], r.length) || !Integer(w[5], r.uniqueId))
                return fail("I takes key node1 node2 length uniqueId");
            r.id = key;
            out.interfaces[key] = r;
        } else if (w[0] == "J") {
            JunctionRecord j;
            int key = 0;
            if (w.size() < 7 || (w.size() - 3) % 4 != 0 || !Integer(w[1], key) || !Integer(w[2], j.centre))
                return fail("J takes key centre and k x y z for each interface");
            for (std::size_t at = 3; at < w.size(); at += 4) {
                int k = 0;
                Vector3 d;
                if (!Integer(w[at], k) || !Number(w[at + 1], d.x) || !Number(w[at + 2], d.y) || !Number(w[at + 3], d.z))
                    return fail("an interface key and its direction x y z");
                j.interfaces.push_back(k);
                j.directions.push_back(d);
            }
            out.junctions[key] = j;
        } else {
            return fail("unknown record " + w[0]);
        }
    }
    return true;
}

}  // namespace infer3dtext
