#include "batch/CBatchMekon.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/InputFile.h"

namespace {

struct Item {
    std::string text;
    int line = 0;
};

// The file's white-space separated items with the line each starts on.
std::vector<Item> Items(std::istream& in)
{
    std::vector<Item> items;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string word;
        while (words >> word) items.push_back({word, number});
    }
    return items;
}

// A whole item read as a real: "12abc" is not 12.
bool ReadReal(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || end != begin + text.size() || errno == ERANGE) return false;   // also "1\0x"
    value = v;
    return true;
}

}  // namespace

int CBatchMekon::ReadBatchFile(const std::string& fileName)
{
    m_Warning.clear();
    // A named pipe would hold the window until some writer came.
    if (std::string refused = korvo::InputFileRefusal(fileName, korvo::kLargestTextFile, "batch file"); !refused.empty()) {
        m_Warning = "The batch file " + refused;
        return 0;
    }
    std::ifstream in(fileName);
    if (!in) return 0;
    const std::vector<Item> items = Items(in);
    const auto say = [this](const std::string& line) { m_Warning += (m_Warning.empty() ? "" : "\n") + line; };

    std::size_t i = 0;
    while (i < items.size() && items[i].text != "BEGIN_FILE") ++i;
    if (i < items.size()) ++i;
    else {
        // Commands count only after the word, so a file without it (or with it in other
        // letters) does nothing: say so rather than leave the user guessing.
        say(korvo::Format("%s: no \"BEGIN_FILE\" (written so, in capitals) before the commands; nothing was read "
                          "from it.",
                          fileName.c_str()));
        return 1;
    }

    while (i < items.size()) {
        const std::string& keyword = items[i].text;
        const bool erase = keyword == "DeleteElements";
        const bool edge = keyword == "CreateEdgeF";
        if (!erase && !edge) {
            ++i;
            continue;
        }
        const Item& start = items[i];
        ++i;
        std::string name;
        if (edge) {
            if (i >= items.size()) {
                say(korvo::Format("%s, line %d: \"%s\" ends with the file; the command is dropped.", fileName.c_str(),
                                  start.line, keyword.c_str()));
                return 1;
            }
            name = items[i++].text;
        }
        double v[4] = {0, 0, 0, 0};   // x minimum, x maximum, y minimum, y maximum
        for (int k = 0; k < 4; ++k, ++i) {
            if (i >= items.size()) {
                say(korvo::Format("%s, line %d: \"%s\" ends with the file; the command is dropped.", fileName.c_str(),
                                  start.line, keyword.c_str()));
                return 1;
            }
            if (!ReadReal(items[i].text, v[k])) {
                say(korvo::Format(
                    "%s, line %d: \"%s\" is not a number for \"%s\"; that command is dropped and reading stops there.",
                    fileName.c_str(), items[i].line, korvo::ShownWord(items[i].text).c_str(), keyword.c_str()));
                return 1;
            }
            if (!std::isfinite(v[k])) {
                say(korvo::Format("%s, line %d: \"%s\" is not a finite number for \"%s\"; that command is dropped "
                                  "and reading stops there.",
                                  fileName.c_str(), items[i].line, items[i].text.c_str(), keyword.c_str()));
                return 1;
            }
        }
        // A rectangle holds what lies strictly inside it: one whose minimum is not below its
        // maximum holds nothing, which is never what the file meant. It is read, so it is named
        // and dropped, and the commands after it still apply.
        if (!(v[0] < v[1]) || !(v[2] < v[3])) {
            say(korvo::Format("%s, line %d: the rectangle of \"%s\" encloses nothing (x from %g to %g, y from %g to "
                              "%g: each minimum must lie below its maximum); that command is dropped.",
                              fileName.c_str(), start.line, keyword.c_str(), v[0], v[1], v[2], v[3]));
            continue;
        }
        (erase ? m_DeleteRects : m_EdgeForceRects).emplace_back(v[0], v[1], v[3], v[2], name);
    }
    return 1;
}

CBatchMekon::Applied CBatchMekon::Apply(CMekonData& model) const
{
    Applied applied;
    // The rectangles select by toggling: an element the user had selected (a Quad, a Truss,
    // which clearing the cells' selection leaves) would be toggled off and spared inside a
    // rectangle, and deleted outside it. Every element starts unselected; the user's selection
    // of the elements left is given back after.
    std::vector<int> selectedBefore;
    for (const auto& [id, element] : model.m_Elements)
        if (element->m_Selected) {
            selectedBefore.push_back(id);
            element->m_Selected = false;
        }
    for (const CDoubleRect& r : m_DeleteRects) {
        const std::size_t before = model.m_Elements.size();
        const bool plane = model.ToggleCellsInBox(r.m_xMin, r.m_xMax, r.m_yMax, r.m_yMin) == 1;
        bool any = false;
        for (const auto& [id, element] : model.m_Elements) any = any || element->m_Selected;
        // Nothing selected: the clean-up after a deletion is not run on its own (it would take
        // nodes that no element lists, as a 3-D cell's corners are reached through its faces).
        if (!any) {
            applied.emptyDeletes.push_back(korvo::Format(
                "DeleteElements x from %g to %g, y from %g to %g: %s; nothing was deleted there.", r.m_xMin, r.m_xMax,
                r.m_yMin, r.m_yMax,
                plane ? "no element's centre lies inside the rectangle"
                      : "the model is not a plane (XY) model, whose elements the rectangle selects"));
            continue;
        }
        model.DeleteSelectedElements(&applied.droppedWithElements);
        applied.deletedElements += static_cast<int>(before - model.m_Elements.size());
    }
    for (const auto& [id, element] : model.m_Elements) element->m_Selected = false;
    for (int id : selectedBefore)
        if (Element* kept = model.FindElement(id)) kept->m_Selected = true;
    model.DeselectAllNodes();
    for (const CDoubleRect& r : m_EdgeForceRects) {
        model.ToggleNodesInBox(r.m_xMin, r.m_xMax, r.m_yMax, r.m_yMin);
        const int made = model.CreateEdgeForceFromSelectedNodes(r.m_Name);
        if (made == -1) applied.skipped.push_back(r.m_Name);
        else if (made == 1) applied.conditions.push_back(r.m_Name);
        else
            applied.refused.push_back("Edge force \"" + r.m_Name + "\": " +
                                      (model.m_BoundaryConditions.count(r.m_Name)
                                           ? std::string("the model has a condition of that name already; no edge "
                                                         "force was made")
                                           : model.LastError()) +
                                      ".");
        model.DeselectAllNodes();
    }
    return applied;
}
