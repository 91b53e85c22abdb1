/*
 * Looks through a loaded model for records and settings that will not act as written, and turns
 * what it finds into finished warning lines. The general notes need only the records themselves
 * and can be written straight to the process-wide message log. The scale check on foam controls is
 * separate: it first measures the cells and then compares each control's lengths with that size. A
 * last function lists the materials in use that have zero viscosity. The model is only read.
 */
#include "engine/model/ModelLoadNotes.h"

#include <cmath>
#include <map>
#include <set>

#include "engine/elements/Cell.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/Element.h"
#include "engine/elements/Viscous.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/elements3d/Tetra.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

// Faces, turned cells and Tetra elements are counted over the whole model first, so that one line
// speaks for all of a kind; the cell controls get a line each.
std::vector<std::string> ModelLoadNotes(const CMekonData& model)
{
    std::vector<std::string> notes;
    int tetras = 0;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* tetra = dynamic_cast<const Tetra*>(element.get());
        if (tetra && !tetra->m_SubElement) ++tetras;
    }
    // The turned cells, each with the line of its record: "Cell 2 (line 14)" after the file.
    std::string turned, turnedFile;
    int turnedCount = 0;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell*>(element.get());
        if (!cell || !cell->m_TurnedAtLoad) continue;
        if (turnedFile.empty()) turnedFile = cell->m_TurnedAtLoadFile;
        // The count goes on past ten while the list stops there: 12 turned cells give ten entries
        // and then ", ...".
        if (turnedCount++ < 10)
            turned += (turned.empty() ? "" : ", ") + korvo::Format("%d (line %d)", id, cell->m_TurnedAtLoadLine);
    }
    std::string exchanged;
    int exchangedCount = 0;
    for (const auto& [id, face] : model.m_Faces) {
        const auto* f = dynamic_cast<const CSFace3DA*>(face.get());
        if (!f || !f->m_SidesExchangedAtLoad) continue;
        if (exchangedCount++ < 10) exchanged += (exchanged.empty() ? "" : ", ") + std::to_string(id);
    }
    if (exchangedCount > 0)
        notes.push_back(korvo::Format(
            "WARNING %s %s%s named the outside as %s first side and a cell as %s second; %s sides are exchanged, "
            "so that the cell comes first, where the plates and the cells look for it.\n",
            exchangedCount == 1 ? "Face" : "Faces", exchanged.c_str(), exchangedCount > 10 ? ", ..." : "",
            exchangedCount == 1 ? "its" : "their", exchangedCount == 1 ? "its" : "their",
            exchangedCount == 1 ? "its" : "their"));
    if (turnedCount > 0)
        notes.push_back(korvo::Format(
            "WARNING %s%s%s %s%s listed %s nodes clockwise; %s turned to run counter-clockwise (the same polygon, its "
            "edges' neighbours, ages and stages with it), as cells must for their shape stiffness, neighbour changes "
            "and divisions.\n",
            turnedFile.c_str(), turnedFile.empty() ? "" : ": ", turnedCount == 1 ? "Cell" : "Cells", turned.c_str(),
            turnedCount > 10 ? ", ..." : "",
            turnedCount == 1 ? "its" : "their", turnedCount == 1 ? "it is" : "they are"));
    if (tetras > 0)
        notes.push_back(korvo::Format(
            "WARNING the model has %d Tetra element%s: Tetra elements carry no stiffness (they only keep their "
            "volume), so other elements or conditions must hold their nodes, or the step's system is singular.\n",
            tetras, tetras == 1 ? "" : "s"));
    // The step is held at the NonLinearStep maximum (10000 unless set): a larger StepSize is
    // not the step the run takes, which the user is told here rather than finding a time that
    // advances by another amount.
    const ControlParameters& c = model.m_Controls;
    // The step the growth law asks for at the active time, before the maximum cuts it. With
    // StepSize 1, growth rate 0.1 and an active time 10 past the reference time it is exp(1),
    // about 2.72, so a maximum of 2 brings the note although the StepSize itself is below it.
    const double first = std::exp((c.m_ActiveTime - c.m_ReferenceTime) * c.m_StepGrowthRate) * c.m_StepSize;
    // A maximum of 0 or less is said at its line and refuses the run.
    if (first > c.m_MaximumStep && c.m_MaximumStep > 0.0) {
        // Without growth the factor is exp(0) = 1, so the law asks for the StepSize at every time
        // and every step is cut. With growth the law changes with time, so the note speaks only of
        // the steps for which it stays above the maximum.
        if (c.m_StepGrowthRate == 0.0)
            notes.push_back(korvo::Format(
                "WARNING StepSize %g is above the largest step, %g (the maximum of \"NonLinearStep\"): every step "
                "advances the time by %g, not by the StepSize.\n",
                c.m_StepSize, c.m_MaximumStep, c.m_MaximumStep));
        else
            notes.push_back(korvo::Format(
                "WARNING StepSize %g gives a first step of %g, above the largest step, %g (the maximum of "
                "\"NonLinearStep\"): the steps advance the time by %g while the step law stays above it.\n",
                c.m_StepSize, first, c.m_MaximumStep, c.m_MaximumStep));
    }
    for (const auto& [name, control] : model.m_ElementControls) {
        const auto* cell = dynamic_cast<const ECCell*>(control.get());
        // A MaxLength that is not above 0 is passed over; written as a negation, the test passes
        // over a NaN too.
        if (!cell || cell->m_GlobalAvg || !(cell->m_MaxLength > 0.0)) continue;
        // With MinLength 1 and MaxLength 1.5, an edge split at 1.5 leaves halves of 0.75, below 1,
        // so the note is given and names 2 as the least MaxLength. Exactly 2 gives no note.
        if (cell->m_MaxLength < 2.0 * cell->m_MinLength)
            notes.push_back(korvo::Format(
                "WARNING the cell control \"%s\" has MaxLength %g below twice its MinLength %g: the halves of an edge "
                "split at MaxLength are short enough to be exchanged, so its edges are split and collapsed again and "
                "again; a MaxLength of at least %g avoids that.\n",
                name.c_str(), cell->m_MaxLength, cell->m_MinLength, 2.0 * cell->m_MinLength));
    }
    return notes;
}

// Each cell weighs the same however many faces it has. Faces at 1 and 3 give one cell 2, four
// faces at 4 give another 4, and their control's reach is 3, not the 3.33 of averaging the six
// faces together.
std::map<std::string, double> FoamCellReach(const CMekonData& model)
{
    // The mean, over the cells of each control, of the mean distance from a cell's centroid
    // node to its faces' centre nodes.
    struct Size {
        double sum = 0.0;
        int cells = 0;
    };
    std::map<std::string, Size> sizes;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell3D*>(element.get());
        const Node* centre = cell ? model.FindNode(cell->m_CentroidNode) : nullptr;
        if (!centre) continue;
        double sum = 0.0;
        int faces = 0;
        for (int fid : cell->m_Faces) {
            const auto* face = dynamic_cast<const CSFace3DA*>(model.FindFace(fid));
            const Node* faceCentre = face ? model.FindNode(face->m_CentrenodeID) : nullptr;
            if (!faceCentre) continue;
            sum += (faceCentre->GetXYZ() - centre->GetXYZ()).Length();
            ++faces;
        }
        // Leaving before the map is touched avoids a division by zero and keeps a control whose
        // cells could not be measured out of the result.
        if (faces == 0) continue;
        Size& size = sizes[cell->m_ControlName];
        size.sum += sum / faces;
        ++size.cells;
    }
    std::map<std::string, double> reach;
    for (const auto& [name, size] : sizes)
        if (size.cells > 0) reach[name] = size.sum / size.cells;
    return reach;
}

// Goes by the controls of measured cells, so a control that no such cell uses gets no note.
std::vector<std::string> FoamControlScaleNotes(const CMekonData& model)
{
    std::vector<std::string> notes;
    for (const auto& [name, reach] : FoamCellReach(model)) {
        const auto it = model.m_ElementControls.find(name);
        const auto* control = it == model.m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell3D*>(it->second.get());
        if (!control) continue;
        // A new triangle of side L reaches L / sqrt(3) from the edge it replaces; past half the
        // cells' reach it runs through the cells around.
        const double limit = std::sqrt(3.0) / 2.0 * reach;
        // A reach of 2 gives a limit of about 1.73: a new edge of 1.8 makes a triangle that
        // reaches 1.04, past half of 2, and is reported.
        if (!(control->m_NewLength > limit)) continue;
        std::string exchangeLength;
        // Only added to a note on the new-edge length; a MinLength above the limit gives no note
        // by itself.
        if (control->m_MinLength > limit)
            exchangeLength = korvo::Format(" Its exchange length of %.3g is as far out of scale.", control->m_MinLength);
        notes.push_back(korvo::Format(
            "WARNING the cell control \"%s\" gives the new edges of its neighbour exchanges a length of %.3g, while its "
            "cells reach only about %.3g from their centroids to their faces' centres: each exchange puts in a triangle "
            "about as wide as a cell, and the cells around it lose their volumes. A new-edge length below %.3g suits "
            "these cells.%s\n",
            name.c_str(), control->m_NewLength, reach, limit, exchangeLength.c_str()));
    }
    return notes;
}

void LogModelLoadNotes(const CMekonData& model)
{
    for (const std::string& note : ModelLoadNotes(model)) MessageLog::Instance()->Write(note);
}

// The names the elements use are gathered first, so an unused material is not listed and a shared
// one is listed once. The test is for exactly 0: a tiny viscosity is not listed.
std::vector<std::string> ZeroViscosityMaterials(const CMekonData& model)
{
    std::set<std::string> used;
    for (const auto& [id, element] : model.m_Elements) used.insert(element->m_MaterialName);
    std::vector<std::string> names;
    for (const auto& [name, material] : model.m_Materials) {
        const auto* viscous = dynamic_cast<const Viscous*>(material.get());
        if (viscous && viscous->m_Viscosity == 0.0 && used.count(name)) names.push_back(name);
    }
    return names;
}
