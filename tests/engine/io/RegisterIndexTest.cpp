#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/io/OutputVariables.h"

namespace {

struct Entry {
    std::string name;
    int id;
    int kind;
};

// What a scan from the front over the present registers finds for a question.
int Scan(const OutputVariables& v, int code, const std::string& name)
{
    if (code == 8 || (code >= 13 && code <= 24) || (code >= 27 && code <= 63)) return 0;
    const int kind = code == 25 ? 0 : code == 26 ? 1 : code;
    for (std::size_t i = 0; i < v.m_RegisterKinds.size(); ++i) {
        if (code == 7 ? v.m_RegisterKinds[i] == 7 && v.m_RegisterIDs[i] == std::atoi(name.c_str())
                      : v.m_RegisterKinds[i] == kind && v.m_RegisterNames[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Every question the entries of any step could raise, asked of the index and of a scan.
void ExpectIndexMatchesScan(const OutputVariables& v, const std::vector<std::vector<Entry>>& steps,
                            const std::string& where)
{
    for (const auto& step : steps)
        for (const Entry& e : step) {
            const int code = e.kind;
            const std::string key = code == 7 ? std::to_string(e.id) : e.name;
            EXPECT_EQ(v.FindVariableIndex(code, key), Scan(v, code, key)) << where << ": " << code << " " << key;
            if (e.kind <= 1) {
                const int alias = e.kind == 0 ? 25 : 26;
                EXPECT_EQ(v.FindVariableIndex(alias, e.name), Scan(v, alias, e.name)) << where << ": " << alias;
            }
        }
}

}  // namespace

// The index outlives the step's ClearRegisters: a step that registers the same constraints
// as the step before, or fewer, more, others, the same ones in another order or the same key
// twice, is answered as a scan of its own registers would answer it; and it is asked both
// while the step is still registering and after.
TEST(RegisterIndex, KeptAcrossStepsAnswersAsAScanOfEachStep)
{
    const std::vector<Entry> a = {{"Volume1", 1, 7}, {"Hold", 2, 0}, {"Hold", 2, 1}, {"Volume2", 2, 7}, {"Tie", 0, 9}};
    struct Case {
        const char* what;
        std::vector<std::vector<Entry>> steps;
    };
    std::vector<Entry> shorter(a.begin(), a.begin() + 3);
    std::vector<Entry> longer = a;
    longer.push_back({"Volume3", 3, 7});
    std::vector<Entry> changedMiddle = a;
    changedMiddle[1] = {"Pin", 5, 0};
    std::vector<Entry> reordered = {a[3], a[0], a[2], a[1], a[4]};
    std::vector<Entry> twice = a;
    twice.insert(twice.begin() + 1, {"Volume2", 2, 7});   // an earlier register of id 2
    std::vector<Entry> renamedCell = a;
    renamedCell[0] = {"Volume1", 7, 7};                  // same name, another cell
    const Case cases[] = {
        {"the same registers every step", {a, a, a}},
        {"fewer, then all again", {a, shorter, a, shorter}},
        {"more, then fewer", {a, longer, a}},
        {"one changed in the middle", {a, changedMiddle, a}},
        {"another order", {a, reordered, a}},
        {"a key registered twice, then once", {a, twice, a, twice}},
        {"a cell's register under another id", {a, renamedCell, a}},
        {"none, then some", {{}, a, {}, a}},
    };
    for (const Case& c : cases) {
        OutputVariables v;
        for (std::size_t s = 0; s < c.steps.size(); ++s) {
            const std::string where = std::string(c.what) + ", step " + std::to_string(s);
            v.ClearRegisters();
            ExpectIndexMatchesScan(v, c.steps, where + " (cleared)");
            for (std::size_t k = 0; k < c.steps[s].size(); ++k) {
                const Entry& e = c.steps[s][k];
                v.AddRegister(e.name, e.id, e.kind);
                if (k == 1) ExpectIndexMatchesScan(v, c.steps, where + " (registering)");
            }
            ExpectIndexMatchesScan(v, c.steps, where);
        }
    }
}
