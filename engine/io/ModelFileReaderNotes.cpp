// Load-time warnings about what a model tolerates but a user would not otherwise see: each
// names the file, the line of the record and what it names.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Quad.h"
#include "engine/elements/SuperCell.h"
#include "engine/elements3d/Brick.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/elements3d/Penta.h"
#include "engine/elements3d/Tetra.h"
#include "engine/boundary/BCEdgeChain.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/io/ModelFileReaderNotes.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace {

thread_local std::unordered_map<const void*, NamedRecordLines> t_Lines;

void Warn(const std::string& file, int line, const std::string& text)
{
    MessageLog::Instance()->Write(line > 0 ? korvo::Format("WARNING %s: line %d: %s\n", file.c_str(), line, text.c_str())
                                           : korvo::Format("WARNING %s: %s\n", file.c_str(), text.c_str()));
}

// The end of the chain of controls that take their tables from another one, or "" when it
// ends at a control of that kind; otherwise the name that breaks it (missing or of another
// kind; a circle ends at its first repeated name).
template <class Control>
std::string BrokenReference(const CMekonData& model, const Control& start, bool Control::*refers,
                            std::string Control::*target)
{
    std::set<std::string> seen{start.m_Name};
    const Control* control = &start;
    while (control->*refers) {
        const std::string& name = control->*target;
        const auto it = model.m_ElementControls.find(name);
        const auto* next = it != model.m_ElementControls.end() ? dynamic_cast<const Control*>(it->second.get())
                                                              : nullptr;
        if (!next || !seen.insert(name).second) return name;
        control = next;
    }
    return {};
}

// True when the element makes a condition named "Volume" and its id in a step: the area
// condition of a cell, a Quad or a Brick.
bool MakesAreaCondition(const Element& element)
{
    const bool growing = element.m_GrowthRate < -0.00001 || element.m_GrowthRate > 0.00001;
    if (dynamic_cast<const Cell2D*>(&element) || dynamic_cast<const Cell*>(&element))
        return element.HasVolumeConstraint() || growing;
    if (dynamic_cast<const Quad*>(&element) || dynamic_cast<const Brick*>(&element))
        return element.HasVolumeConstraint();
    return false;
}

}  // namespace

NamedRecordLines& NamedRecordLinesOf(const void* owner)
{
    return t_Lines[owner];
}

void ForgetNamedRecordLines(const void* owner) { t_Lines.erase(owner); }

void NoteTolerated(const CMekonData& model, const std::string& file, const std::unordered_map<int, int>& elementLines,
                   const NamedRecordLines& lines)
{
    const auto lineOf = [](const auto& lines, const auto& key) {
        const auto it = lines.find(key);
        return it != lines.end() ? it->second : 0;
    };

    // A control whose tables come from another one the model lacks gives its edges (faces)
    // no tension: every lookup there answers 0.
    for (const auto& [name, control] : model.m_ElementControls) {
        std::string broken, kind, what;
        if (const auto* c = dynamic_cast<const ECCell*>(control.get())) {
            broken = BrokenReference(model, *c, &ECCell::m_EdgePropertiesReference, &ECCell::m_EdgePropertiesControl);
            kind = "ECCell";
            what = "EdgeProperties";
        } else if (const auto* c3 = dynamic_cast<const ECCell3D*>(control.get())) {
            broken =
                BrokenReference(model, *c3, &ECCell3D::m_FacePropertiesReference, &ECCell3D::m_FacePropertiesControl);
            kind = "ECCell3D";
            what = "FaceProperties";
        }
        if (broken.empty()) continue;
        Warn(file, lineOf(lines.controls, name),
             korvo::Format("the element control '%s' takes its %s from '%s', which the model does not have as an %s "
                           "control (or whose references run in a circle); every entry of its table is read as 0",
                           name.c_str(), what.c_str(), broken.c_str(), kind.c_str()));
    }

    // A model's own condition under the name of an element's area condition of a step stays
    // the model's for the whole run; the element makes no area condition while it is there.
    for (const auto& [name, condition] : model.m_BoundaryConditions) {
        if (name.size() <= 6 || name.compare(0, 6, "Volume") != 0) continue;
        const std::string digits = name.substr(6);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const int id = std::atoi(digits.c_str());
        if (std::to_string(id) != digits) continue;
        const Element* element = model.FindElement(id);
        if (!element || !MakesAreaCondition(*element)) continue;
        Warn(file, lineOf(lines.conditions, name),
             korvo::Format("the condition '%s' has the name of the area condition that %s %d makes in every step; it "
                           "stays the model's condition for the whole run, and the element makes no area condition "
                           "of its own (its area is not held and it has no pressure)",
                           name.c_str(), ElementTypeName(element->m_ElementType), id));
    }

    // Likewise under the name of the volume condition a three-dimensional cell, Tetra or Penta
    // makes ("Vol<id>"): the element makes none while the model's is there.
    for (const auto& [name, condition] : model.m_BoundaryConditions) {
        if (name.size() <= 3 || name.compare(0, 3, "Vol") != 0) continue;
        const std::string digits = name.substr(3);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const int id = std::atoi(digits.c_str());
        if (std::to_string(id) != digits) continue;
        const Element* element = model.FindElement(id);
        if (!element || !element->HasVolumeConstraint() ||
            !(dynamic_cast<const Cell3D*>(element) || dynamic_cast<const Tetra*>(element) ||
              dynamic_cast<const Penta*>(element)))
            continue;
        Warn(file, lineOf(lines.conditions, name),
             korvo::Format("the condition '%s' has the name of the volume condition that %s %d makes in every step; "
                           "it stays the model's condition for the whole run, and the element makes no volume "
                           "condition of its own",
                           name.c_str(), ElementTypeName(element->m_ElementType), id));
    }

    // Likewise a condition under the name of a length condition elements make in a step
    // ("Length<a>-<b>"): where an element would make it, it makes none.
    for (const auto& [name, condition] : model.m_BoundaryConditions) {
        int a = 0, b = 0, end = 0;
        if (name.rfind("Length", 0) != 0 || std::sscanf(name.c_str(), "Length%d-%d%n", &a, &b, &end) != 2 ||
            end != static_cast<int>(name.size()) || name != korvo::Format("Length%d-%d", a, b) || !model.FindNode(a) ||
            !model.FindNode(b))
            continue;
        Warn(file, lineOf(lines.conditions, name),
             korvo::Format("the condition '%s' has the name of the length condition that elements make between nodes "
                           "%d and %d in a step; it stays the model's condition for the whole run, and an element "
                           "that would make that condition makes none",
                           name.c_str(), a, b));
    }

    // Two chains listing the same inner node: a node follows one chain only (the later by
    // name), and the earlier one is run and saved without it.
    std::map<int, std::string> chainOf;
    for (const auto& [name, condition] : model.m_BoundaryConditions) {
        const auto* chain = dynamic_cast<const BCEdgeChain*>(condition.get());
        if (!chain) continue;
        std::map<std::string, std::vector<int>> shared;
        for (int node : chain->m_InteriorNodeIDs) {
            auto [at, fresh] = chainOf.emplace(node, name);
            if (!fresh && at->second != name) shared[at->second].push_back(node);
            at->second = name;
        }
        for (const auto& [earlier, nodes] : shared) {
            std::string list;
            for (int node : nodes) list += (list.empty() ? "" : " ") + std::to_string(node);
            Warn(file, lineOf(lines.conditions, name),
                 korvo::Format("the conditions '%s' and '%s' both list the inner node(s) %s of their chains; a node "
                               "follows one chain only, '%s', and '%s' is run and saved without them",
                               earlier.c_str(), name.c_str(), list.c_str(), name.c_str(), earlier.c_str()));
        }
    }

    for (const auto& [id, element] : model.m_Elements) {
        const int line = lineOf(elementLines, id);
        // A cell group naming a cell the model lacks is measured without it.
        if (const auto* group = dynamic_cast<const CellGroup*>(element.get())) {
            for (int cell : group->m_Cells)
                if (!model.FindElement(cell))
                    Warn(file, line,
                         korvo::Format("CellGroup %d names cell %d, which the model does not have; the group is "
                                       "measured without it",
                                       id, cell));
            continue;
        }
        // A nucleus is a cell inside the cell: one that shares nodes with it would tie those
        // nodes to themselves by trusses of no length.
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell || cell->m_Nucleus == Cell2D::kNone) continue;
        const auto* nucleus = dynamic_cast<const Cell2D*>(model.FindElement(cell->m_Nucleus));
        if (!nucleus) {
            Warn(file, line,
                 korvo::Format("Cell2D %d names cell %d as its nucleus, which is no Cell2D of the model; it gets no "
                               "nucleus trusses",
                               id, cell->m_Nucleus));
            continue;
        }
        std::set<unsigned> nodes;
        for (int e : cell->m_Edges)
            if (const CSEdge* edge = model.FindEdge(e)) nodes.insert({edge->m_Node1, edge->m_Node2});
        for (int e : nucleus->m_Edges) {
            const CSEdge* edge = model.FindEdge(e);
            if (!edge) continue;
            if (!nodes.count(edge->m_Node1) && !nodes.count(edge->m_Node2)) continue;
            const unsigned shared = nodes.count(edge->m_Node1) ? edge->m_Node1 : edge->m_Node2;
            Warn(file, line,
                 korvo::Format("Cell2D %d names cell %d as its nucleus, but the two share node %u: a nucleus lies "
                               "inside its cell; the nucleus trusses of shared nodes, which would have no length, are "
                               "left out",
                               id, cell->m_Nucleus, shared));
            break;
        }
    }
}
