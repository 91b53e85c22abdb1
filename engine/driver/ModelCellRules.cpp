#include "engine/driver/Model.h"
#include "engine/driver/ProtrusionBuilder.h"

#include "engine/boundary/Protrusion.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "platform/ExactCast.h"

// The cell rules of the run controls, applied once per solve pass by the topology changes
// (ProcessTopologyChanges) in a fixed order. A rule that marks cells runs before the cells'
// own behaviours, which carry the marks out; the rest act on the tissue as the behaviours
// left it.

int Model::ApplyCellRulesBeforeBehaviour()
{
    ApplyMitosis();
    ApplyMitosis2();
    ApplyMitosis3();
    ApplyContraction();
    return 0;
}

int Model::ApplyCellRulesAfterBehaviour()
{
    // In this order: lamellipodia of two-dimensional cells, the protrusion rules (removal of
    // the expired ones, then new ones), corner detachment, migration, lamellipodia between
    // three-dimensional cells.
    CreateLamellipodia();
    if (ApplyProtrusionRules() == -1) return -1;
    MigrateCells();
    return 0;
}

int Model::ApplyMitosis() { return 1; }

int Model::ApplyMitosis2() { return 1; }

int Model::ApplyMitosis3() { return 1; }

int Model::ApplyContraction() { return 1; }

int Model::MigrateCells() { return 1; }

int Model::ApplyProtrusionRules()
{
    CMekonData& model = *m_pModel;
    const ProtrusionBuilder builder;
    builder.RemoveExpiredProtrusions(model);
    std::string reason;
    if (builder.CreateProtrusions(model, model.m_Controls.m_Protrusions, reason) == -1) {
        // The run stops here; what it wrote so far stays.
        m_StopReason = reason + "\n";
        return -1;
    }
    return 1;
}

int Model::RebuildCellProtrusionLists()
{
    CMekonData& model = *m_pModel;
    int added = 0;
    for (const auto& [id, protrusion] : model.m_Protrusions) {
        auto* cell = korvo::DownCast<Cell2D>(model.FindElement(protrusion->m_CellID));
        if (!cell || cell->FindProtrusionIndex(id) >= 0) continue;
        cell->m_ProtrusionIDs.push_back(id);
        ++added;
    }
    return added;
}
