#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using cell2dtest::CellOf;
using cell2dtest::EdgeOf;

ECCell& AddCellControl(CMekonData& m, const std::string& name)
{
    m.AddElementControl(3, name);
    return static_cast<ECCell&>(*m.m_ElementControls.at(name));
}

// A honeycomb of 16 cells whose edges take their tonus every way there is: two controls with
// their own tables (the same types in another order and other values), one that uses another's
// tables, one without cell types, a control name that names nothing, a type no table lists, a
// cell of type "Invalid", a cell typed "Medium", rates that grow with the step, fixed type
// tonus, a lamellipod, a periodic side, a cell id that is no cell, edge groups shared and
// single, and a group factor of its own.
void BuildVariedTissue(CMekonData& m)
{
    cell2dtest::BuildHoneycomb(m, 4, 4);
    m.m_Controls.m_StepSize = 0.5;
    m.m_Controls.m_ActiveStep = 3;
    ECCell& main = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    main.m_CellTypeNames = {"Medium", "A", "B"};
    // Medium-Medium, Medium-A, Medium-B, A-A, A-B, B-B
    main.m_EdgeProperties = {0.0, 2.0, 3.0, 1.0, 4.0, 5.0};
    main.m_EdgePropertyRates = {0.0, 0.0, 0.25, 0.0, 0.5, 0.0};
    ECCell& other = AddCellControl(m, "Other");
    other.m_CellTypeNames = {"B", "Medium", "A", "C"};
    other.m_EdgeProperties = {7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0};
    ECCell& ref = AddCellControl(m, "Ref");
    ref.m_EdgePropertiesReference = true;
    ref.m_EdgePropertiesControl = "Other";
    AddCellControl(m, "Empty");

    const char* types[16] = {"A", "B", "A", "B", "B", "A", "C", "A", "A", "Medium", "B", "A", "Invalid", "B", "A", "C"};
    const char* controls[16] = {"CellControl", "CellControl", "Other", "CellControl", "Ref",     "CellControl",
                                "CellControl", "Other",       "Empty", "CellControl", "Nowhere", "CellControl",
                                "CellControl", "Ref",         "Other", "CellControl"};
    for (int id = 1; id <= 16; ++id) {
        Cell2D& cell = CellOf(m, id);
        cell.m_CellType = types[id - 1];
        cell.m_ControlName = controls[id - 1];
    }
    std::vector<int> boundary;
    for (auto& [id, edge] : m.m_Edges) {
        auto& e = static_cast<CSEdge2DA&>(*edge);
        e.m_GroupID = static_cast<unsigned>(id);
        if (e.IsBoundaryEdge()) boundary.push_back(id);
    }
    EdgeOf(m, 5).m_GroupID = 4;   // two edges of one group, the second takes the first's factor
    EdgeOf(m, 9).m_TonusAdjustFactor = 1.25;
    EdgeOf(m, 11).m_Desc = CSEdge2DA::kTypeTonus;
    CSEdge2DA& lamellipod = EdgeOf(m, 20);
    lamellipod.m_Lamellipod = true;
    lamellipod.m_LamellipodSourceType = "B";
    // Two boundary edges: one across a periodic side to the other, one towards a cell id that
    // is no cell of the model.
    ASSERT_GE(boundary.size(), 4u);
    CSEdge2DA& periodic = EdgeOf(m, boundary[1]);
    periodic.m_Cell2 = CSEdge2DA::kPeriodicSide;
    periodic.m_Periodic = boundary[3];
    EdgeOf(m, boundary[2]).m_Cell2 = 9999;
}

// The step's assembly up to the edges' tonus, as a run makes it.
bool AssemblePass(Model& run)
{
    run.UpdateElementGeometry();
    run.CountTriplets();
    run.CountConstraintEquations();
    run.AllocateSystem();
    return run.ZeroStepVectors() && run.AssembleStiffness();
}

// Each edge's tonus and the tonus forces of the pass are those of the full look-ups, edge by
// edge in id order, to the last bit.
void ExpectFullPathResults(CMekonData& m)
{
    std::vector<double> forces(m.m_TonusForces.size(), 0.0);
    for (auto& [id, edge] : m.m_Edges) {
        auto& e = static_cast<CSEdge2DA&>(*edge);
        const double special1 = e.m_Special1, factor = e.m_TonusAdjustFactor;
        const double T = e.GetTonus();
        EXPECT_EQ(special1, T) << "edge " << id;
        EXPECT_EQ(factor, e.m_TonusAdjustFactor) << "edge " << id;
        Truss::AddForceAlongLine(m, forces, T, static_cast<int>(e.m_Node1), static_cast<int>(e.m_Node2));
    }
    ASSERT_EQ(forces.size(), m.m_TonusForces.size());
    for (std::size_t k = 0; k < forces.size(); ++k) EXPECT_EQ(m.m_TonusForces[k], forces[k]) << "entry " << k;
}

}  // namespace

// The edges' tonus of a step, found with what the pass shares between edges, is that of each
// edge's own look-ups; the warnings are the same (an unlisted type once, a missing cell at
// each step). A cell that changes its type or its control between steps changes its edges'
// tonus at the next step.
TEST(EdgeTonusPass, TonusOfEveryKindOfEdgeMatchesTheFullLookUps)
{
    CMekonData m;
    BuildVariedTissue(m);
    Model run(&m);
    ASSERT_EQ(run.NumberNodes(), 1);
    enginetest::LogCapture log;
    ASSERT_TRUE(AssemblePass(run)) << run.StopReason();
    const std::string firstLog = log.Captured();
    // Tonus comes from every table: the edges are not all alike.
    double smallest = 1e300, largest = -1e300;
    for (auto& [id, edge] : m.m_Edges) {
        smallest = std::min(smallest, edge->m_Special1);
        largest = std::max(largest, edge->m_Special1);
    }
    EXPECT_EQ(smallest, 0.0);
    EXPECT_GE(largest, 15.0);
    ExpectFullPathResults(m);

    EXPECT_EQ(log.Count("lists no cell type \"C\""), 1) << firstLog;
    EXPECT_EQ(log.Count("cell 9999 is not a Cell2D of the model"), 2);   // the pass, then the check

    // The next step: cell 1 changes its type, cell 2 its control, cell 3 both.
    const CSEdge2DA* ofCell1 = nullptr;
    for (auto& [id, edge] : m.m_Edges)
        if (auto& e = static_cast<CSEdge2DA&>(*edge); e.HasCell(1) && e.HasCell(2)) ofCell1 = &e;
    ASSERT_NE(ofCell1, nullptr);
    const double before = ofCell1->m_Special1;
    CellOf(m, 1).m_CellType = "B";
    CellOf(m, 2).m_ControlName = "Other";
    CellOf(m, 3).m_CellType = "B";
    CellOf(m, 3).m_ControlName = "Empty";
    ++m.m_Controls.m_ActiveStep;
    m.m_FirstStep = false;
    ASSERT_TRUE(AssemblePass(run)) << run.StopReason();
    // Cells 1 and 2 (both "B", under the main control) pull with B-B 5.
    EXPECT_EQ(before, 4.0 + 0.5 * 0.5 * 3);
    EXPECT_EQ(ofCell1->m_Special1, 5.0);
    ExpectFullPathResults(m);
    EXPECT_EQ(log.Count("lists no cell type \"C\""), 1);
}
