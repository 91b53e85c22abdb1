/*
 * Keeps a model's output list in step with its elements when an edit merges or deletes them. The
 * list is two parallel vectors, codes and arguments, and NamedElement decides which of its items
 * point at an element. A deletion is bracketed: ElementsNamedByOutputs records the ids before the
 * edit, and DropOutputsOfDeletedElements compares that record with the model afterwards. Both
 * editing functions build new vectors, store them only when something changed, and return a
 * sentence for the user.
 */
#include "app/OutputCellReferences.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"

namespace {

// The element id an item's argument names; none for an item of another kind or an argument
// that is no whole number.
std::optional<int> NamedElement(int code, const std::string& argument)
{
    // The empty argument is refused here because strtol would leave end at the terminator and the
    // test below would take it for the number 0.
    if (!OutputVariables::ArgumentIsElementId(code) || argument.empty()) return std::nullopt;
    char* end = nullptr;
    const long id = std::strtol(argument.c_str(), &end, 10);
    // A leftover character means the argument was not wholly a number: "25" gives 25, "25a" gives
    // nothing.
    if (*end != '\0') return std::nullopt;
    return static_cast<int>(id);
}

std::string ItemText(int code, const std::string& argument)
{
    const OutputVariables::Item* item = OutputVariables::FindItem(code);
    return "\"" + std::string(item ? item->word : "?") + " " + argument + "\"";
}

// "a", "a and b", "a, b and c".
std::string JoinedList(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) text += k + 1 == items.size() ? " and " : ", ";
        text += items[k];
    }
    return text;
}

std::string Items(const std::vector<std::string>& items)
{
    return std::string(items.size() == 1 ? "the output item " : "the output items ") + JoinedList(items);
}

}  // namespace

std::set<int> ElementsNamedByOutputs(const CMekonData& model)
{
    std::set<int> named;
    const std::vector<int>& codes = model.m_Controls.m_OutputTypes;
    const std::vector<std::string>& arguments = model.m_Controls.m_OutputArguments;
    for (std::size_t k = 0; k < codes.size() && k < arguments.size(); ++k)
        if (const auto id = NamedElement(codes[k], arguments[k]); id && model.FindElement(*id)) named.insert(*id);
    return named;
}

std::string RetargetCellOutputs(CMekonData& model, const std::set<int>& cells, int target)
{
    std::vector<int>& codes = model.m_Controls.m_OutputTypes;
    std::vector<std::string>& arguments = model.m_Controls.m_OutputArguments;
    const std::string targetText = std::to_string(target);
    // The items that name the target already, and those that come to name it: one of each word
    // is kept, the first in the list.
    std::set<int> namingTarget;
    // This pass runs before anything moves, so that an item naming the target further down the
    // list still wins over a moved one above it.
    for (std::size_t k = 0; k < codes.size() && k < arguments.size(); ++k)
        if (const auto id = NamedElement(codes[k], arguments[k]); id && *id == target) namingTarget.insert(codes[k]);
    std::vector<std::string> moved, dropped, repeated;
    std::vector<int> keptCodes;
    std::vector<std::string> keptArguments;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        // An item past the end of the arguments gets an empty one, so the rebuilt vectors have
        // equal length.
        std::string argument = k < arguments.size() ? arguments[k] : std::string();
        if (const auto id = NamedElement(codes[k], argument); id && cells.count(*id)) {
            // The failed insert marks a repeat of the same code. With target 30 and cells 25 and
            // 26, items of one code naming 25 and 26 become a single item naming 30: the first
            // inserts the code and moves, the second is dropped.
            if (!namingTarget.insert(codes[k]).second) {
                dropped.push_back(ItemText(codes[k], argument));
                if (const std::string kept = ItemText(codes[k], targetText);
                    std::find(repeated.begin(), repeated.end(), kept) == repeated.end())
                    repeated.push_back(kept);
                continue;
            }
            moved.push_back(ItemText(codes[k], argument));
            argument = targetText;
        }
        keptCodes.push_back(codes[k]);
        keptArguments.push_back(std::move(argument));
    }
    // The lists stay untouched when no item named a merged cell.
    if (moved.empty() && dropped.empty()) return {};
    codes = std::move(keptCodes);
    arguments = std::move(keptArguments);
    std::string said;
    if (!moved.empty()) said = Items(moved) + (moved.size() == 1 ? " names" : " name") + " cell " + targetText + " now";
    if (!dropped.empty()) {
        if (!said.empty()) said += "; ";
        said += Items(dropped) + (dropped.size() == 1 ? " was" : " were") +
                " taken off the output list, as " +
                (dropped.size() == 1 ? "it" : "they") + " would repeat " + JoinedList(repeated);
    }
    return said;
}

std::string DropOutputsOfDeletedElements(CMekonData& model, const std::set<int>& named)
{
    std::vector<int>& codes = model.m_Controls.m_OutputTypes;
    std::vector<std::string>& arguments = model.m_Controls.m_OutputArguments;
    std::vector<std::string> dropped;
    std::vector<int> keptCodes;
    std::vector<std::string> keptArguments;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const std::string argument = k < arguments.size() ? arguments[k] : std::string();
        // An id that was already absent before the edit is not in named, so its item stays on the
        // list.
        if (const auto id = NamedElement(codes[k], argument); id && named.count(*id) && !model.FindElement(*id)) {
            dropped.push_back(ItemText(codes[k], argument));
            continue;
        }
        keptCodes.push_back(codes[k]);
        keptArguments.push_back(argument);
    }
    if (dropped.empty()) return {};
    codes = std::move(keptCodes);
    arguments = std::move(keptArguments);
    return Items(dropped) + (dropped.size() == 1 ? " named a deleted element and was" : " named deleted elements and were") +
           " taken off the output list";
}

std::string DescribeDroppedWithElements(const std::vector<std::string>& dropped)
{
    if (dropped.empty()) return {};
    return JoinedList(dropped) + (dropped.size() == 1 ? " was" : " were") +
           " left on nodes of the deleted elements alone and went with them";
}
