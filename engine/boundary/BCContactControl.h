#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"
#include "platform/Vector2.h"

// Joins cells of two named cell types that have run into each other in a two-dimensional
// model: after every accepted step, each pair of Cell2D cells, one of each type, whose node
// centroids lie closer than 5 average cell radii and whose polygons overlap (a node of one
// lies inside the other) has one node of each cell merged, so that the two cells become
// neighbours ("ChangeNeighbours"); the check then returns 27 and the driver numbers the
// equations again. The mode "CreateContacts" is kept and written back, and leaves the
// condition inactive. Adds nothing to the step's system. XY models only.
//
// Record, after the name and "\tContactControl\t": the two cell-type names and the mode word
// between tabs; any mode word other than "CreateContacts" reads as "ChangeNeighbours".
class BCContactControl : public BoundaryCondition {
public:
    BCContactControl();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    int CheckAfterStep() override { return m_CreateContacts == 1 ? 0 : MergeOverlappingCells(); }

    // Pairs are taken in ascending id of the first cell, then of the second; a pair whose
    // polygons overlap merges node W of cell V with node U of cell X: the first node of the
    // second cell inside the first with the first node of the first inside the second, or,
    // when only one cell has a node inside the other, that node with the other cell's node
    // nearest to it. 27 when a merge was made, else 0.
    int MergeOverlappingCells();

    std::string m_CellTypeA;
    std::string m_CellTypeB;
    int m_CreateContacts = 0;   // 1 "CreateContacts", 0 "ChangeNeighbours"

private:
    struct Candidate {
        int id;
        Vector2 centroid;
        bool isA, isB;
    };
    // The Cell2D cells of either type with their node centroids, bucketed on a grid of the
    // reach, so that a cell's partners are looked up near it instead of over the whole model.
    void CollectCandidates(double reach);
    // The candidate of smallest id above `after` that pairs with candidate `e` (types and
    // reach); -1 when there is none.
    int NextPartner(const Candidate& e, int after, double reach) const;

    std::vector<Candidate> m_Candidates;                       // ascending id; scratch of the check
    std::unordered_map<long long, std::vector<int>> m_Grid;    // bucket -> candidate positions
    double m_Bucket = 1.0;
    bool m_DimensionWarned = false;   // said once that the model is not XY
};
