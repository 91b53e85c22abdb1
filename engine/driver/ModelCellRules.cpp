#include "engine/driver/Model.h"

#include "engine/model/CMekonData.h"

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
    MigrateCells();
    return 0;
}

int Model::ApplyMitosis() { return 1; }

int Model::ApplyMitosis2() { return 1; }

int Model::ApplyMitosis3() { return 1; }

int Model::ApplyContraction() { return 1; }

int Model::MigrateCells() { return 1; }
