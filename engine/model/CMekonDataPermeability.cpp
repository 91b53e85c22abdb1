// Fluid exchange terms of the step's sparse system: between the pressure rows of two Cell2D
// cells through their shared edge, and out of a cell through its apical surface.

#include <cmath>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"

namespace {

constexpr int kXY = 1;

// The pressure-row index of a cell among the rows after the node equations; -1 when it has no
// area condition this step. A cell that lost its condition (its control changed to one without)
// still holds the row number of its last one, which now belongs to another equation or lies
// past the system.
int PressureRow(const Cell2D& cell) { return cell.m_VolumeConstraintName.empty() ? -1 : cell.m_AreaConstraintIndex; }

// The same for the Cell2D with that id; -1 when there is no such cell.
int PressureRow(const CMekonData& model, int cellId)
{
    const auto* cell = dynamic_cast<const Cell2D*>(model.FindElement(cellId));
    return cell ? PressureRow(*cell) : -1;
}

// Walks the exchange terms in their fixed order (edges ascending, then cells ascending) and
// hands each entry (row, column, value) to `put`; rows and columns before the offset `base`.
template <class Put>
void ForEachPermeabilityTerm(CMekonData& model, Put put)
{
    // Most tissues have no permeability at all: the controls (a handful) say so once, where
    // asking each edge and cell would look its control up by name at every step.
    bool edgeTerms = false, apicalTerms = false;
    for (const auto& [name, c] : model.m_ElementControls) {
        if (const auto* control = dynamic_cast<const ECCell*>(c.get())) {
            edgeTerms = edgeTerms || control->HasPermeability();
            apicalTerms = apicalTerms || control->m_ApicalPermeability > 0.0;
        }
    }
    const double dt = model.GetTimeStep();
    for (const auto& [id, edge] : model.m_Edges) {
        if (!edgeTerms) break;
        const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
        if (!e) continue;
        const double P = e->GetEdgeProperty2ForCells();
        const double L = e->GetLength();
        if (!(L * dt * P > 0.0)) continue;
        // The flux between the cells grows with the shared wall: its length times thickness.
        const double m = e->GetMeanCellFactor() * (-L) * dt * P;
        const int i = PressureRow(model, e->m_Cell1);
        const int j = PressureRow(model, e->m_Cell2);
        if (i >= 0) put(i, i, m);
        if (j >= 0) put(j, j, m);
        if (i >= 0 && j >= 0) {
            put(i, j, -m);
            put(j, i, -m);
        }
    }
    for (const auto& [id, element] : model.m_Elements) {
        if (!apicalTerms) break;
        auto* cell = dynamic_cast<Cell2D*>(element.get());
        const int row = cell ? PressureRow(*cell) : -1;
        if (row < 0) continue;
        const auto* control = dynamic_cast<const ECCell*>(cell->GetControl());
        const double a = control ? control->m_ApicalPermeability : 0.0;
        if (!(a > 0.0)) continue;
        // The condition's row holds the signed area; its pressure term is the same for a cell
        // listed clockwise as for its mirror image.
        const double A = std::fabs(cell->CalculateArea());
        put(row, row, a * (-A * dt));
    }
}

}  // namespace

int CMekonData::CountPermeabilityTriplets()
{
    if (m_Dimension != kXY) return 0;
    int count = 0;
    ForEachPermeabilityTerm(*this, [&count](int, int, double) { ++count; });
    return count;
}

int CMekonData::AddPermeabilityTriplets()
{
    if (m_Dimension != kXY) return -1;
    const int base = m_TotalDofs;
    ForEachPermeabilityTerm(*this, [this, base](int row, int column, double value) {
        AddTriplet(row + base, column + base, value);
    });
    return 1;
}
