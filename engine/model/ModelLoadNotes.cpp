#include "engine/model/ModelLoadNotes.h"

#include <set>

#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/Viscous.h"
#include "engine/elements3d/Tetra.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

std::vector<std::string> ModelLoadNotes(const CMekonData& model)
{
    std::vector<std::string> notes;
    int tetras = 0;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* tetra = dynamic_cast<const Tetra*>(element.get());
        if (tetra && !tetra->m_SubElement) ++tetras;
    }
    if (tetras > 0)
        notes.push_back(korvo::Format(
            "WARNING the model has %d Tetra element%s: Tetra elements carry no stiffness (they only keep their "
            "volume), so other elements or conditions must hold their nodes, or the step's system is singular.\n",
            tetras, tetras == 1 ? "" : "s"));
    for (const auto& [name, control] : model.m_ElementControls) {
        const auto* cell = dynamic_cast<const ECCell*>(control.get());
        if (!cell || cell->m_GlobalAvg || !(cell->m_MaxLength > 0.0)) continue;
        if (cell->m_MaxLength < 2.0 * cell->m_MinLength)
            notes.push_back(korvo::Format(
                "WARNING the cell control \"%s\" has MaxLength %g below twice its MinLength %g: the halves of an edge "
                "split at MaxLength are short enough to be exchanged, so its edges are split and collapsed again and "
                "again; a MaxLength of at least %g avoids that.\n",
                name.c_str(), cell->m_MaxLength, cell->m_MinLength, 2.0 * cell->m_MinLength));
    }
    return notes;
}

void LogModelLoadNotes(const CMekonData& model)
{
    for (const std::string& note : ModelLoadNotes(model)) MessageLog::Instance()->Write(note);
}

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
