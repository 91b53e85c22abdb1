// The load-time checks of the solid elements (Tetra, Penta, Brick) and the polyhedral cells
// (Cell3D): what their step cannot do without is refused with the model, naming the element
// and its line; what a step tolerates is named once in a warning.

#include <algorithm>
#include <set>
#include <string>

#include "engine/elements/ECBrick.h"
#include "engine/elements/ECPenta.h"
#include "engine/elements3d/Brick.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/elements3d/CellPE3D.h"
#include "engine/elements3d/Penta.h"
#include "engine/elements3d/Tetra.h"
#include "engine/io/ModelFileReader.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"

bool ModelFileReader::CheckSolidElements(const CMekonData& model)
{
    // A reference volume below 0 is kept as read, but a wedge's or brick's volume condition then
    // pulls it towards a volume no element has (a wedge pulled through itself to twice its
    // height); a Tetra's condition, which measures the volume without its sign, holds it at the
    // size of the number.
    auto warnBelowZero = [&](const Element& element, double initialVolume, int at) {
        if (!(initialVolume < 0.0 && element.HasVolumeConstraint())) return;
        const bool tetra = IsOfType<Tetra>(&element);
        const std::string what =
            tetra ? korvo::Format("its volume condition, which takes a Tetra's volume without its sign, holds it at "
                                  "the volume %g",
                                  -initialVolume)
                  : std::string("its volume condition pulls it towards a volume no element has");
        MessageLog::Instance()->Write(korvo::Format("WARNING: %s: line %d: %s %d: its InitialVolume %g is below 0: %s\n",
                                                    m_Input.FileName().c_str(), at,
                                                    ElementTypeName(element.m_ElementType), element.m_ID,
                                                    initialVolume, what.c_str()));
    };
    // A Tetra of the file measures its volume, and holds it, from its four nodes: a node the
    // model lacks (refused with the model's references) would stand at the origin.
    for (const auto& [id, element] : model.m_Elements) {
        if (!IsOfType<Tetra>(element)) continue;
        const auto line = m_ElementLines.find(id);
        if (line == m_ElementLines.end()) continue;   // a sub-element, never in the file
        warnBelowZero(*element, static_cast<const Tetra&>(*element).m_InitialVolume, line->second);
    }
    std::set<std::string> warnedGauss;   // once per control
    for (const auto& [id, element] : model.m_Elements) {
        const auto* solid = dynamic_cast<const SolidElement*>(element.get());
        if (!solid) continue;
        auto line = m_ElementLines.find(id);
        const int at = line != m_ElementLines.end() ? line->second : 0;
        const char* type = ElementTypeName(solid->m_ElementType);
        int gauss = 0;
        bool hourglass = false;
        bool found = false;
        auto control = model.m_ElementControls.find(solid->m_ControlName);
        if (control != model.m_ElementControls.end()) {
            if (const auto* c = dynamic_cast<const ECPenta*>(control->second.get()); c && IsOfType<Penta>(solid)) {
                found = true;
                gauss = c->m_GaussPoints;
            } else if (const auto* b = dynamic_cast<const ECBrick*>(control->second.get());
                       b && IsOfType<Brick>(solid)) {
                found = true;
                gauss = b->m_GaussPoints;
                hourglass = b->m_AlternativeStiffness > 0.0;
            }
        }
        if (!found) {
            m_Input.FailAt(at, korvo::Format("%s %d names the element control \"%s\", which the model does not have "
                                             "as an EC%s control",
                                             type, id, solid->m_ControlName.c_str(), type));
            return false;
        }
        // A count without a rule integrates nothing (each step logs the count): the element is
        // kept and runs, as its record asks. The hourglass-controlled Brick takes its stiffness
        // from its centre; its elastic and body forces then have no points.
        if ((gauss < 1 || gauss > 5) && warnedGauss.insert(solid->m_ControlName).second)
            MessageLog::Instance()->Write(korvo::Format(
                "WARNING: %s: line %d: %s %d: its element control \"%s\" asks for %d Gauss points; the rules have 1 "
                "to 5 points, so %s\n",
                m_Input.FileName().c_str(), at, type, id, solid->m_ControlName.c_str(), gauss,
                hourglass ? "the elastic and body forces of its elements are not integrated (their hourglass-"
                            "controlled stiffness needs no points)"
                          : "its elements add no stiffness, elastic or body force"));
        if (line != m_ElementLines.end()) warnBelowZero(*solid, solid->m_InitialVolume, at);
    }
    return true;
}

bool ModelFileReader::CheckCells3D(const CMekonData& model)
{
    // The cells of partial faces take every id of the faces' "Edges" lists as a node of theirs:
    // an id that names no node leaves its rows of their stiffness reaching no node, and the
    // off-diagonal blocks are divided by a count that includes it. Said once, naming the first.
    const bool partialCells = std::any_of(model.m_Elements.begin(), model.m_Elements.end(),
                                          [](const auto& entry) { return IsOfType<CellPE3D>(*entry.second); });
    if (partialCells) {
        int missing = 0, firstFace = 0, firstId = 0;
        for (const auto& [faceId, face] : model.m_Faces)
            for (int id : face->m_Edges)
                if (!model.FindNode(id) && missing++ == 0) {
                    firstFace = faceId;
                    firstId = id;
                }
        if (missing > 0)
            MessageLog::Instance()->Write(korvo::Format(
                "WARNING: %s: the CellPE3D cells take the ids of the faces' Edges lists as their nodes: face %d "
                "lists %d, which is no node of the model (entries naming no node: %d); their stiffness reaches no "
                "node there\n",
                m_Input.FileName().c_str(), firstFace, firstId, missing));
    }

    // A Cell3D is built from its faces and its centroid node in every step: a face it names
    // that the model lacks, or a centroid node that is not there, leaves the cell without a
    // closed shape, and the step either fails on a singular system or runs on a wrong volume.
    if (model.m_Dimension != 5) return true;   // outside XYZ the record holds no faces
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell3D*>(element.get());
        if (!cell) continue;
        auto line = m_ElementLines.find(id);
        if (line == m_ElementLines.end()) continue;   // a sub-element, never in the file
        const int at = line->second;
        // A reference volume below 0 is stored as read, but no cell can reach it: the volume
        // condition pulls the cell towards it and the relative error, divided by it, is never
        // above the reporting threshold.
        if (cell->m_InitialVolume < 0.0)
            MessageLog::Instance()->Write(korvo::Format(
                "WARNING: %s: line %d: Cell3D %d: its InitialVolume %g is below 0: its volume condition pulls it "
                "towards a volume no cell has, and its volume error is never reported\n",
                m_Input.FileName().c_str(), at, id, cell->m_InitialVolume));
        for (int faceId : cell->m_Faces) {
            const CSFace* face = model.FindFace(faceId);
            if (!face) continue;   // refused with the model's references
            // A face without edges is read and stored as it is; the cell is open there, so
            // its volume, pressure and spring leave that face out in every step.
            if (face->m_Edges.empty())
                MessageLog::Instance()->Write(korvo::Format(
                    "WARNING: %s: line %d: Cell3D %d: its face %d has no edges, so the cell is open there and its "
                    "volume and forces leave that face out\n",
                    m_Input.FileName().c_str(), at, id, faceId));
        }
    }
    return true;
}
