#include <cmath>
#include <set>
#include <string>

#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "foundation/EngineUtil.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"

// Post-step check and cell behaviours of a Cell2D: the pressure kept after a step, the
// cell-type rules of the run controls and the start of a division.

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

}  // namespace

int Cell2D::CheckAfterStep()
{
    if (IsIsolated()) return 13;
    m_Pressure = GetPressure();
    m_Special1 = m_Pressure;
    // A permeable cell lets fluid through: its current area becomes its reference.
    if (HasPermeability()) m_InitialArea = m_Area;
    return 1;
}

bool Cell2D::HasPermeability() const
{
    const auto* control = dynamic_cast<const ECCell*>(GetControl());
    return control && !control->m_Permeability.empty();
}

void Cell2D::GetNeighbourCellTypes(std::set<std::string>& names, bool includeOwn) const
{
    names.clear();
    if (m_pOwner) {
        for (int id : GetNeighbourIDs(false)) {
            const auto* cell = dynamic_cast<const Cell2D*>(m_pOwner->FindElement(id));
            if (cell) names.insert(cell->m_CellType);
            else Log(korvo::Format("Cell2D %d: its neighbour %d is not a Cell2D of the model\n", m_ID, id));
        }
    }
    if (includeOwn) names.insert(m_CellType);
}

bool Cell2D::HasNeighbourOfType(const std::string& name) const
{
    std::set<std::string> names;
    GetNeighbourCellTypes(names, false);
    return names.count(name) > 0;
}

int Cell2D::UpdateCellBehaviour()
{
    if (!m_pOwner) return 1;
    ControlParameters& controls = m_pOwner->m_Controls;
    if (m_NodeIDs.empty()) SetNodesFromEdges();

    // The neighbours do not change within this call: their types are gathered once, when a
    // rule first asks.
    std::set<std::string> neighbourTypes;
    bool neighbourTypesKnown = false;
    auto hasNeighbourOfType = [&](const char* name) {
        if (!neighbourTypesKnown) {
            GetNeighbourCellTypes(neighbourTypes, false);
            neighbourTypesKnown = true;
        }
        return neighbourTypes.count(name) > 0;
    };
    // A rule that hands the cell a control or a material the model does not hold is not
    // carried out: the cell would have no parameters in its next step.
    auto canAssign = [&](const char* newType, const char* control, const char* material) {
        const auto c = m_pOwner->m_ElementControls.find(control);
        if (c == m_pOwner->m_ElementControls.end() || !dynamic_cast<const ECCell*>(c->second.get())) {
            Log(korvo::Format("Cell2D %d does not become \"%s\": the model has no cell control \"%s\"\n", m_ID,
                              newType, control));
            return false;
        }
        if (material && m_pOwner->m_Materials.find(material) == m_pOwner->m_Materials.end()) {
            Log(korvo::Format("Cell2D %d does not become \"%s\": the model has no material \"%s\"\n", m_ID, newType,
                              material));
            return false;
        }
        return true;
    };

    // 1. Special action on a list of cells, one every TimingSteps steps.
    if (controls.m_CellSpecialAction) {
        const int index = controls.m_CellSpecialIndex;
        if ((index + 1) * controls.m_CellSpecialTimingSteps == controls.m_ActiveStep && index >= 0 &&
            index < static_cast<int>(controls.m_CellSpecialIDs.size()) &&
            controls.m_CellSpecialIDs[static_cast<std::size_t>(index)] == m_ID) {
            m_CellType = controls.m_CellSpecialType;
            m_Age = 0.0;
            SetColor(0, 255, 0);
            controls.m_CellSpecialIndex = index + 1;
        }
        if (controls.m_CellSpecialMaxAgeOn && m_Age >= controls.m_CellSpecialMaxAge &&
            m_CellType == controls.m_CellSpecialType) {
            m_CellType = controls.m_CellSpecialTypeAtMaxAge;
            SetColor(255, 255, 0);
        }
    }

    // 2. A migrating cell that has come within two cell radii (in x) of the middle settles.
    if (controls.m_Migration && m_CellType == "Migrate" && controls.m_SpecialActionName == "Migrate" &&
        controls.m_SpecialActionModifier == "ToCenter") {
        const Vector2 c = m_pOwner->GetNodeBoxCenter();
        const double R = m_pOwner->m_pOutputVariables ? m_pOwner->m_pOutputVariables->GetAverageCellRadius() : 20.0;
        const Vector2 m = GetNodeCentroid();
        if (std::fabs(m.x - c.x) < 2.0 * R) {
            m_CellType = "Normal";
            SetColor(255, 255, 180);
        }
    }

    // 3. An EVL cell that no longer touches the tissue boundary turns liquid.
    if (m_CellType == "EVL" && !HasBoundaryNode() && canAssign("Liquid", "ECCell2", "VI2")) {
        m_ControlName = "ECCell2";
        m_MaterialName = "VI2";   // the material type code stays as it is
        m_CellType = "Liquid";
        SetColor(255, 255, 255);
        m_InitialArea /= 25.0;
    }

    // 4.-6. Border cells: next to a MyoEps cell, or on the tissue boundary.
    const bool myoEpsMedium = controls.m_IncludeMyoEpsForMedium;
    if (m_CellType == "Normal" && (myoEpsMedium ? hasNeighbourOfType("MyoEps") : HasBoundaryNode())) {
        m_CellType = "Border2";
        m_Age = 0.0;
        SetColor(0, 170, 0);
    }
    if (m_CellType == "Border2" && m_Age > 50.0) {
        m_CellType = "Border";
        m_Age = 0.0;
        SetColor(0, 102, 0);
    }
    if (m_CellType == "Border" && !(myoEpsMedium ? hasNeighbourOfType("MyoEps") : HasBoundaryNode())) {
        m_CellType = "Normal";
        m_Age = 0.0;
        SetColor(128, 255, 0);
    }

    // 7. Chance changes. The draw is made whenever type and neighbours qualify, before the
    // age test, so the sequence of draws does not depend on the cells' ages.
    const EngineUtil util;
    auto draw = [&](double M) {
        // One draw of the source takes only 32768 values: for a larger range most whole
        // numbers (1 and 5 of 0..100000 among them) could never come out, so two draws
        // make a 30-bit fraction there.
        if (M <= korvo::kCrtRandMax) return static_cast<int>(util.RandomUniform(0.0, M, false));
        const double high = korvo::CrtRand(), low = korvo::CrtRand();
        return static_cast<int>((high * 32768.0 + low) / (32768.0 * 32768.0 - 1.0) * M);
    };
    // In this order, each seeing the type the ones before it left.
    static const struct {
        const char* from;
        bool awayFromMyoEp;   // only without a "MyoEp" neighbour
        double range;         // the draw is a whole number from 0 up to below range
        int hit;              // the number that makes the change
        const char* to;
        const char* control;
        int red, green, blue;
    } kChanges[] = {
        {"Luminal", true, 7000.0, 2, "Hyper", "ECCell1", 255, 0, 255},
        {"Luminal", true, 100000.0, 1, "Cancer", "ECCell3", 255, 158, 142},
        {"Hyper", true, 3000.0, 3, "Cancer", "ECCell3", 255, 158, 142},
        {"Cancer", false, 100000.0, 5, "Meta", "ECCell1", 0, 255, 255},
    };
    for (const auto& c : kChanges) {
        if (m_CellType != c.from || (c.awayFromMyoEp && hasNeighbourOfType("MyoEp"))) continue;
        const int k = draw(c.range);
        if (m_Age > 25.0 && k == c.hit && canAssign(c.to, c.control, nullptr)) {
            m_CellType = c.to;
            m_ControlName = c.control;
            SetColor(c.red, c.green, c.blue);
        }
    }

    // 8. Division of a cell whose mitosis phase says so.
    if (m_MitosisPhase == 1) MusicalCell2D(*m_pOwner).DivideCell2D(m_ID);
    return 1;
}
