#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementControl.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/Node.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "tests/engine/Cell2DFixtures.h"

using namespace cell2dtest;

// The run loop takes the cells' own conditions of a step out of the model in one pass over the
// conditions; whatever the conditions hold, the outcome must be that of every element taking
// its own out, one after the other.

namespace {

// The conditions as (name, type code), in the map's order.
std::vector<std::pair<std::string, int>> Conditions(const CMekonData& model)
{
    std::vector<std::pair<std::string, int>> list;
    for (const auto& [name, bc] : model.m_BoundaryConditions) list.emplace_back(name, bc->m_Type);
    return list;
}

BCFunction& AddFunction(CMekonData& model, const std::string& name)
{
    model.AddBoundaryCondition(BoundaryCondition::kFunction, name);
    return static_cast<BCFunction&>(*model.m_BoundaryConditions.at(name));
}

// Twelve hexagons, each but cell 6 with its area condition of the step, then the case's change.
void Prepare(CMekonData& model, int variant)
{
    BuildHoneycomb(model, 4, 3);
    for (auto& [id, element] : model.m_Elements) {
        static_cast<Cell2D&>(*element).SetNodesFromEdges();
        if (id != 6) element->CreateAreaConstraint(0.5);
    }
    switch (variant) {
    case 1:   // a condition of the file under a cell's name, not the cell's own
        model.DeleteBoundaryCondition("Volume3");
        AddFunction(model, "Volume3").m_Value = 7;
        break;
    case 2:   // a condition of another kind under a cell's name stays
        model.DeleteBoundaryCondition("Volume5");
        model.AddBoundaryCondition(BoundaryCondition::kNode, "Volume5");
        break;
    case 3:   // an element condition that names another element
        static_cast<BCFunction&>(*model.m_BoundaryConditions.at("Volume7")).m_ElementID = 99;
        break;
    case 4:   // the file's own conditions whose names look like the cells' ones
        AddFunction(model, "Volume77");
        AddFunction(model, "Vol4");
        AddFunction(model, "Volume04");
        model.AddBoundaryCondition(BoundaryCondition::kNode, "Fixed");
        break;
    case 5: {   // a length condition of the step
        Element& cell = *model.m_Elements.at(2);
        cell.m_ConstraintNames.push_back(cell.CreateLengthConstraint(cell.m_NodeIDs[0], cell.m_NodeIDs[1], 0.1));
        break;
    }
    case 6:   // a name left from another id: the cell holds cell 10's name
        model.m_Elements.at(9)->m_VolumeConstraintName = "Volume10";
        break;
    case 7:   // many other conditions
        for (int k = 0; k < 300; ++k) AddFunction(model, korvo::Format("Z%03d", k));
        break;
    case 8: {   // a length condition, and a later cell with a name left from another id
        Element& cell = *model.m_Elements.at(2);
        cell.m_ConstraintNames.push_back(cell.CreateLengthConstraint(cell.m_NodeIDs[0], cell.m_NodeIDs[1], 0.1));
        model.m_Elements.at(9)->m_VolumeConstraintName = "Volume10";
        break;
    }
    case 9:   // an element that lists a cell's area condition among its own
        model.m_Elements.at(3)->m_ConstraintNames.push_back("Volume4");
        break;
    default: break;
    }
}

}  // namespace

TEST(AreaConditionLifecycle, OnePassTakesOutWhatEachElementWould)
{
    for (int variant = 0; variant <= 9; ++variant) {
        CMekonData walked, oneByOne;
        Prepare(walked, variant);
        Prepare(oneByOne, variant);
        std::map<int, const BoundaryCondition*> before;
        for (auto& [id, element] : walked.m_Elements)
            if (auto it = walked.m_BoundaryConditions.find(element->m_VolumeConstraintName);
                it != walked.m_BoundaryConditions.end())
                before[id] = it->second.get();

        Model run(&walked);
        run.DeleteElementConstraints();
        for (auto& [id, element] : oneByOne.m_Elements) element->DeleteConstraints();

        EXPECT_EQ(Conditions(walked), Conditions(oneByOne)) << "case " << variant;
        for (auto& [id, element] : walked.m_Elements) EXPECT_TRUE(element->m_ConstraintNames.empty()) << variant;

        // A cell's own condition is kept for its next step: the next one is the same object.
        for (int id : {1, 2, 8, 12}) {
            Element& cell = *walked.m_Elements.at(id);
            cell.CreateAreaConstraint(0.25);
            const auto it = walked.m_BoundaryConditions.find(korvo::Format("Volume%d", id));
            ASSERT_NE(it, walked.m_BoundaryConditions.end());
            EXPECT_EQ(it->second.get(), before[id]) << "case " << variant << " cell " << id;
            EXPECT_EQ(static_cast<BCFunction&>(*it->second).m_Value, 0.25);
        }
    }
    // What the cases leave, as each element's own removal leaves it.
    CMekonData model;
    Prepare(model, 4);
    Model(&model).DeleteElementConstraints();
    EXPECT_EQ(Conditions(model), (std::vector<std::pair<std::string, int>>{
                                     {"Fixed", 0}, {"Vol4", 4}, {"Volume04", 4}, {"Volume77", 4}}));
    CMekonData other;
    Prepare(other, 2);
    Model(&other).DeleteElementConstraints();
    EXPECT_EQ(Conditions(other), (std::vector<std::pair<std::string, int>>{{"Volume5", 0}}));
}

// At the start of a step the cells put their area conditions back in one pass too; whatever the
// conditions hold, the outcome must be that of every element updating on its own.
namespace {

// Every condition with the fields an area condition carries.
std::string Describe(const CMekonData& model)
{
    std::string text;
    for (const auto& [name, bc] : model.m_BoundaryConditions) {
        text += name + korvo::Format(" type %d", bc->m_Type);
        if (const auto* f = dynamic_cast<const BCFunction*>(bc.get())) {
            text += korvo::Format(" value %.17g element %d %d nodes", f->m_Value, f->m_ElementConstraint ? 1 : 0,
                                  f->m_ElementID);
            for (std::size_t i = 0; i < f->m_NodeIDs.size(); ++i)
                text += korvo::Format(" %d (%.17g %.17g)", f->m_NodeIDs[i], f->m_CoeffX[i], f->m_CoeffY[i]);
        }
        text += "\n";
    }
    return text;
}

// Twelve hexagons with an area condition each (cells 3 and 8 growing); the case changes what
// the second step starts from.
void PrepareGrowing(CMekonData& model)
{
    BuildHoneycomb(model, 4, 3);
    model.m_Controls.m_StepSize = 0.5;
    model.m_ElementControls.at("CellControl")->m_VolumeConstraint = true;
    model.m_Elements.at(3)->m_GrowthRate = 0.2;
    model.m_Elements.at(8)->m_GrowthRate = -0.1;
}

void ChangeBeforeSecondStep(CMekonData& model, int variant)
{
    switch (variant) {
    case 1:   // the file's own conditions beside the cells' names, and one under a cell's name
        AddFunction(model, "Volume77");
        AddFunction(model, "Vol4");
        model.AddBoundaryCondition(BoundaryCondition::kNode, "Volume5");
        break;
    case 2:   // a cell no longer constrained: its last condition goes, no new one comes
        model.AddElementControl(3, "Loose");
        model.m_Elements.at(6)->m_ControlName = "Loose";
        break;
    case 3:   // a name left from another id
        model.m_Elements.at(9)->m_VolumeConstraintName = "Volume10";
        break;
    case 4:   // many other conditions
        for (int k = 0; k < 300; ++k) AddFunction(model, korvo::Format("Z%03d", k));
        break;
    case 5:   // nodes moved: the new coefficients must reach the conditions
        for (auto& [id, node] : model.m_Nodes) node->m_Current[0] += 0.01 * id;
        break;
    default: break;
    }
}

}  // namespace

TEST(AreaConditionLifecycle, CellsPutTheirConditionsBackAsEachWould)
{
    for (int variant = 0; variant <= 5; ++variant) {
        CMekonData batched, oneByOne;
        PrepareGrowing(batched);
        PrepareGrowing(oneByOne);
        Model run(&batched);
        for (int step = 0; step < 3; ++step) {
            run.UpdateElementGeometry();
            for (auto& [id, element] : oneByOne.m_Elements) element->UpdateGeometry();
            ASSERT_EQ(Describe(batched), Describe(oneByOne)) << "case " << variant << " step " << step;
            const BoundaryCondition* first = batched.m_BoundaryConditions.at("Volume1").get();
            if (step == 1) {
                // A step started without the last one's end (a reassembly) finds them all in place.
                run.UpdateElementGeometry();
                for (auto& [id, element] : oneByOne.m_Elements) element->UpdateGeometry();
                ASSERT_EQ(Describe(batched), Describe(oneByOne)) << "case " << variant << " again";
            }
            run.DeleteElementConstraints();
            for (auto& [id, element] : oneByOne.m_Elements) element->DeleteConstraints();
            ChangeBeforeSecondStep(batched, step == 0 ? variant : 0);
            ChangeBeforeSecondStep(oneByOne, step == 0 ? variant : 0);
            if (step == 2) {
                run.UpdateElementGeometry();
                EXPECT_EQ(batched.m_BoundaryConditions.at("Volume1").get(), first) << "the kept condition is reused";
            }
        }
    }
}

// The step's pass over the conditions gives each constrained cell the index of its equation
// among the step's constraint equations (the map's order), and the register one entry per
// equation; a cell whose condition is missing keeps what it had, unless another element
// condition names it.
TEST(AreaConditionLifecycle, StepPassNumbersTheCellsEquations)
{
    CMekonData model;
    PrepareGrowing(model);
    model.AddElementControl(3, "Loose");
    model.m_Elements.at(6)->m_ControlName = "Loose";
    model.m_Elements.at(11)->m_ControlName = "Loose";
    static_cast<Cell2D&>(*model.m_Elements.at(6)).m_AreaConstraintIndex = 17;
    static_cast<Cell2D&>(*model.m_Elements.at(11)).m_AreaConstraintIndex = 17;
    BCFunction& foreign = AddFunction(model, "Volume110");   // the file's, naming cell 11
    foreign.m_ElementConstraint = true;
    foreign.m_ElementID = 11;
    foreign.m_NodeIDs = {1, 2};
    foreign.m_CoeffX = {1, -1};
    foreign.m_CoeffY = {0, 0};
    model.AddBoundaryCondition(BoundaryCondition::kNode, "Held");
    static_cast<BCNode&>(*model.m_BoundaryConditions.at("Held")).m_NodeID = 1;
    int k = 0;
    for (auto& [id, node] : model.m_Nodes) node->SetNodeIndex(k++);
    model.m_NumNodes = k;
    model.m_TotalDofs = 2 * k;

    Model run(&model);
    for (int step = 0; step < 2; ++step) {
        run.UpdateElementGeometry();
        run.CountTriplets();
        run.CountConstraintEquations();
        run.AllocateSystem();
        ASSERT_TRUE(run.ZeroStepVectors() && run.AssembleStiffness() && run.SetUFromNodeMap());
        ASSERT_EQ(run.ApplyBoundaryConditions(), 1) << run.StopReason();
        // The equations in the map's order: "Held" adds its own first.
        std::map<std::string, int> index;
        int equation = 0;
        for (auto& [name, bc] : model.m_BoundaryConditions) {
            index[name] = equation;
            equation += bc->GetNumEquations();
        }
        ASSERT_EQ(equation, model.m_ConstraintEquations);
        for (int id = 1; id <= 12; ++id) {
            const int expected = id == 6 ? 17 : id == 11 ? index.at("Volume110") : index.at(korvo::Format("Volume%d", id));
            EXPECT_EQ(static_cast<Cell2D&>(*model.m_Elements.at(id)).m_AreaConstraintIndex, expected) << id;
        }
        const OutputVariables& out = *model.m_pOutputVariables;
        ASSERT_EQ(out.m_RegisterIDs.size(), static_cast<std::size_t>(equation));
        EXPECT_EQ(out.m_RegisterIDs[static_cast<std::size_t>(index.at("Volume110"))], 11);
        EXPECT_EQ(out.m_RegisterKinds[static_cast<std::size_t>(index.at("Volume12"))], BoundaryCondition::kRegisterCell);
        EXPECT_EQ(out.m_RegisterNames[static_cast<std::size_t>(index.at("Volume3"))], "Volume3");
        run.DeleteElementConstraints();
    }
}
