#pragma once

// The Maxwell branch's force history of a visco-elastic element in its record: a run going on
// from a snapshot relaxes the branch from where the whole run had it (started again at zero, a
// strained lattice of visco-elastic trusses went 0.1 away in its first step). Written only
// while the history holds a force, at the digits that read back exactly; a record without it
// starts the branch at zero, as before.

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace maxwellrecord {

inline constexpr int kMostValues = 64;   // far above any element's nodal degrees of freedom

inline void Write(std::ostream& out, const std::vector<double>& history)
{
    bool held = false;
    for (double v : history) held = held || v != 0.0;
    if (!held) return;
    out << "\tMaxwellForce\t" << history.size();
    for (double v : history) {
        out << ' ';
        PutExactDouble(out, v);
    }
}

// Why a history of `count` values cannot be read at all: "" when its count is one a history can
// have.
inline std::string CountRefusal(const char* what, int id, int count)
{
    if (count < 1 || count > kMostValues)
        return korvo::Format("%s %d: the MaxwellForce count %d is not from 1 to %d", what, id, count, kMostValues);
    return "";
}

// A history read whole whose length is not the element's `expected` (its nodes' force
// components; 0 when the model's dimension gives none) would switch the branch off for the rest
// of the run and be written back so: the branch starts from zero instead, as in a record without
// a history, and the user is told with the record's line. The rest of the model is sound, so the
// file is not refused for it.
inline void TakeOrStartFromZero(ModelFileInput& in, int line, const char* what, int id, int expected,
                                std::vector<double>& history)
{
    if (expected <= 0 || static_cast<int>(history.size()) == expected) return;
    MessageLog::Instance()->Write(korvo::Format(
        "WARNING %s: line %d: %s %d: the MaxwellForce count %d is not the %d force components of its nodes; its "
        "Maxwell branch starts from zero, as in a record without its history\n",
        in.FileName().c_str(), line, what, id, static_cast<int>(history.size()), expected));
    history.clear();
}

// Reads the history when `token` is its key, and the next word into `token`; false when the
// record's history cannot be read (the input says why). `expected` as for TakeOrStartFromZero.
inline bool Read(ModelFileInput& in, std::string& token, std::vector<double>& history, int id, int expected)
{
    if (token != "MaxwellForce") return true;
    const int line = in.LineNumber();   // of the key
    int count = 0;
    if (!in.ReadInt(count, "the MaxwellForce count")) return false;
    if (const std::string refused = CountRefusal("element", id, count); !refused.empty()) {
        in.Fail(refused);
        return false;
    }
    history.assign(static_cast<std::size_t>(count), 0.0);
    for (double& v : history) {
        if (!in.ReadDouble(v, "a MaxwellForce value")) return false;
        if (!std::isfinite(v)) {
            in.Fail(korvo::Format("element %d: a MaxwellForce value is no finite number", id));
            return false;
        }
    }
    TakeOrStartFromZero(in, line, "element", id, expected, history);
    in.NextWord(token);
    return true;
}

}  // namespace maxwellrecord
