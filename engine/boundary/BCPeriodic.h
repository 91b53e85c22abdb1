#pragma once

#include <vector>

#include "engine/boundary/BoundaryCondition.h"

// Makes a model periodic: nodes that the model marks as periodic images of each other (each
// node's periodic buddies) are tied in pairs, so that the relative displacement of every pair
// along an axis equals that of the axis's reference pair, and a pair lying across an axis (both
// nodes within the tolerance along it) moves together along that axis. The tissue so stretches
// or shrinks along each axis while it stays periodic. XY (dimension code 1) and XYZ (5) models
// only; in every other mode the condition adds nothing.
//
// The pairs are rebuilt at every triplet count from the buddies and positions of that moment,
// so they follow the model's changes between steps; GetNumEquations and Apply use what that
// count left. Every equation is registered as (name, 0, code 9).
//
// Record, after the name: "\tPeriodic" and the line break; nothing else.
class BCPeriodic : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        ids.insert(ids.end(), m_FirstNodes.begin(), m_FirstNodes.end());
        ids.insert(ids.end(), m_SecondNodes.begin(), m_SecondNodes.end());
    }
    static constexpr double kDefaultTolerance = 10.0;   // model length units
    static constexpr int kNoReference = -1;             // an axis without a pair

    BCPeriodic();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    // XY and XYZ models: resets the tolerance, rebuilds the pairs and returns twice the number
    // of coefficients Apply will write; 0 (the pairs emptied) in every other mode.
    int GetNumTriplets() override;
    // The equations the last triplet count found: one per pair and component, except a
    // reference pair along its own axis and a component with no reference pair to follow.
    int GetNumEquations() override { return m_NumEquations; }
    void Apply() override;

    void SetTolerance(double tolerance) { m_Tolerance = tolerance; }
    void CollectPairs();
    void CollectPairsXY();
    void CollectPairsXYZ();
    void ApplyXY() { ApplyPairs(2); }
    void ApplyXYZ() { ApplyPairs(3); }
    // The first position whose pair is (a, b) or (b, a); -1 when there is none.
    int FindPair(int a, int b) const;
    // The number of coefficients of pair i's equation along axis c (0, 2 or 4), from the
    // current positions: the one classification the count and Apply share.
    int CoefficientsOf(std::size_t i, int c) const;

    std::vector<int> m_FirstNodes;    // per pair: the node with the larger initial coordinate
    std::vector<int> m_SecondNodes;   // per pair: the other node
    std::vector<int> m_PairAxes;      // per pair: its axis (0 x, 1 y, 2 z)
    int m_RefX = kNoReference;        // positions of the reference pairs of x, y and z
    int m_RefY = kNoReference;
    int m_RefZ = kNoReference;
    double m_Tolerance = kDefaultTolerance;

private:
    int Reference(int axis) const { return axis == 0 ? m_RefX : axis == 1 ? m_RefY : m_RefZ; }
    int& Reference(int axis) { return axis == 0 ? m_RefX : axis == 1 ? m_RefY : m_RefZ; }
    // Orients the pair (the node with the larger initial coordinate along the axis first; a
    // tie puts the buddy first) and appends it; the first pair of an axis is its reference.
    void AppendPair(int node, int buddy, int axis);
    void ApplyPairs(int components);
    // Warns once per change about buddies the model does not hold and axes without a pair.
    void ReportGaps(const std::vector<int>& missingBuddies, int components);
    int Components() const;

    int m_NumEquations = 0;
    std::vector<int> m_ReportedMissing;   // the missing buddies last warned about
    int m_ReportedAxes = 0;               // bit per axis last reported without a pair
    std::vector<double> m_Coefficients;   // scratch of Apply
    std::vector<int> m_Dofs;
};
