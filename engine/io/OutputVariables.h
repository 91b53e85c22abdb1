#pragma once

#include <string>
#include <vector>

class CMekonData;

// The output measures of one model: the constraint register of the current step, the running
// counters that the run increments and the item words of the run controls' output list.
// Owned by CMekonData, with a back pointer to it.
class OutputVariables {
public:
    // One item word of the output list, its type code and whether it takes an argument.
    struct Item {
        const char* word;
        int code;
        bool takesArgument;
    };
    // Every item word, by ascending code (codes 3 to 6 do not exist).
    static const std::vector<Item>& Items();
    // The item of a word or a code; nullptr when there is none.
    static const Item* FindItem(const std::string& word);
    static const Item* FindItem(int code);

    // Index of a constraint-register entry (of the multiplier vector): code 7, the first
    // entry of kind 7 whose id is the integer value of `name`; code 25 (26), the first entry
    // of kind 0 (1) of that name; codes 8, 13 to 24 and 27 to 63 need no entry and give 0;
    // any other code, the first entry of that kind and name. -1 when nothing matches.
    int FindVariableIndex(int code, const std::string& name) const;

    std::vector<std::string> m_RegisterNames;
    std::vector<int> m_RegisterIDs;
    std::vector<int> m_RegisterKinds;
    int NumNeighbourChange = 0;
    int TotalNeighbourChange = 0;
    int NumUniqueNeighbourChange = 0;
    int TotalUniqueNeighbourChange = 0;
    int NumTripletNeighbourChange = 0;
    int TotalTripletNeighbourChange = 0;
    int NumLivingPseudopods = 0;
    int NumCreatedPseudopods = 0;
    int TotalCreatedPseudopods = 0;
    double TotalPseudopodLength = 0.0;
    double TotalMitosisEdgeLength = 0.0;
    CMekonData* m_pModel = nullptr;   // borrowed
};
