#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

using namespace cell2dtest;

namespace {

BCFunction& AddFunction(CMekonData& model, const std::string& name, std::vector<int> nodes, int element)
{
    model.AddBoundaryCondition(4, name);
    auto& bc = static_cast<BCFunction&>(*model.m_BoundaryConditions.at(name));
    bc.m_CoeffX.assign(nodes.size(), 1.0);
    bc.m_CoeffY.assign(nodes.size(), 0.5);
    bc.m_NodeIDs = std::move(nodes);
    bc.m_ElementConstraint = element >= 0;
    bc.m_ElementID = element;
    return bc;
}

}  // namespace

// A cell's area-constraint index is 0 once its condition has been counted and the index of
// its equation among the step's constraint equations once it has been applied; other cells and
// conditions that are no element constraint leave the index alone.
TEST(Cell2DAreaConstraint, ConditionKeepsTheIndexOfItsEquation)
{
    CMekonData model;
    BuildTwoSquares(model);
    for (auto& [id, node] : model.m_Nodes) node->SetNodeIndex(id - 1);
    Cell2D& c1 = CellOf(model, 1);
    Cell2D& c2 = CellOf(model, 2);
    c2.m_AreaConstraintIndex = 17;   // left from an earlier step
    BCFunction& other = AddFunction(model, "Length1-2", {1, 2}, -1);
    BCFunction& area = AddFunction(model, "Volume2", {2, 5, 6, 3}, 2);

    const int triplets = other.GetNumTriplets() + area.GetNumTriplets();
    EXPECT_EQ(triplets, 2 * 2 * 2 + 2 * 4 * 2);
    EXPECT_EQ(c2.m_AreaConstraintIndex, 0) << "reset when counted";
    EXPECT_EQ(c1.m_AreaConstraintIndex, -1);

    model.m_TotalDofs = 12;
    model.m_RightHandSide.assign(14, 0.0);
    model.m_EquationCursor = 0;
    model.BeginTriplets(triplets);
    other.Apply();
    area.Apply();
    EXPECT_EQ(model.m_EquationCursor, 2);
    EXPECT_EQ(c2.m_AreaConstraintIndex, 1) << "the second equation of the step";
    EXPECT_EQ(c1.m_AreaConstraintIndex, -1);
    const OutputVariables& out = *model.m_pOutputVariables;
    EXPECT_EQ(out.m_RegisterKinds, (std::vector<int>{9, 7}));
    EXPECT_EQ(out.m_RegisterIDs, (std::vector<int>{0, 2}));

    // An element constraint whose element is missing changes no cell.
    BCFunction& stray = AddFunction(model, "Volume9", {1, 4}, 9);
    EXPECT_EQ(stray.GetNumTriplets(), 8);
    EXPECT_EQ(c2.m_AreaConstraintIndex, 1);
}
