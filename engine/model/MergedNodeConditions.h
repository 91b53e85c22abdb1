#pragma once

#include <string>
#include <vector>

class CMekonData;

// What became of the boundary conditions that named a node an edit merged into another: each
// line names the condition and what was done ("Left3 (Node) moved from node 3 to node 2").
struct MergedNodeConditions {
    std::vector<std::string> moved;     // now name the node the merged one went into
    std::vector<std::string> dropped;   // deleted: the node they went to is held the same way already
    bool Empty() const { return moved.empty() && dropped.empty(); }
    // "" when nothing was done; otherwise the sentences a command's message gives.
    std::string Text() const;
};

// The node `gone` was merged into `kept` (and `gone` no longer is a node of the model): every
// condition that names `gone` names `kept` instead. A Node condition that would constrain
// `kept` on an axis another Node condition constrains already, or a Friction condition where
// `kept` has one, is deleted instead, so that no constraint is written twice (loads move and
// add up); a list that holds `kept` already loses `gone`; a condition that cannot take the
// other node (its shape would fold: a triangle whose corners would meet) is deleted. `said`
// gains what was done.
void MoveConditionsToMergedNode(CMekonData& model, int gone, int kept, MergedNodeConditions& said);
