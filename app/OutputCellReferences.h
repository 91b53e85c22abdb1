#pragma once

#include <set>
#include <string>
#include <vector>

class CMekonData;

// The items of a model's output list that name an element by its id ("MultiCellInfo 25",
// "VFMSummary 25", "CWCurv 26", ...) after an edit that took elements away. Left naming an
// element the model no longer holds, such an item writes placeholders at every step of a run,
// said only in the run's log: the edits that delete elements keep the list whole instead, and
// say what they changed in it.

// The ids of the elements the model holds that an item of its output list names.
std::set<int> ElementsNamedByOutputs(const CMekonData& model);

// The items that name one of `cells` (merged into `target`) name `target` now; an item that
// would then repeat one the list holds already (the same word for the same cell) is taken off
// instead. A sentence saying what changed, "" when nothing did.
std::string RetargetCellOutputs(CMekonData& model, const std::set<int>& cells, int target);

// The items that name one of `named` (ElementsNamedByOutputs before the edit) that the model no
// longer holds are taken off the list. A sentence saying which, "" when none.
std::string DropOutputsOfDeletedElements(CMekonData& model, const std::set<int>& named);

// What a deletion of elements took along with them (the `dropped` of
// CMekonData::DeleteSelectedElements: conditions, contacts, protrusions left on their nodes
// alone), as a sentence; "" when nothing.
std::string DescribeDroppedWithElements(const std::vector<std::string>& dropped);
