#pragma once

#include <string>
#include <vector>

#include "engine/elements/Element.h"

class Node;

// Two-node axial member (element type 0, no element control). Elastic, viscous and Maxwell
// branches, an active tension (tonus) that may grow with the step count, follow a table over
// age or time or depend on the length, a stiffening below a minimum and above a maximum
// length, and a controlled shortening towards a target length. All parameters come from the
// element's material (a TrussMaterial gives them all; another material type only the branches
// it has).
//
// L and L0 are the current and initial distances of the two nodes; the strain is
// (L - L0) / L0, or L - L0 for a rod, and the reference length L0' is L0, or 1 for a rod.
//
// Record: id "Truss" material node1 node2 crossSection growthRate, then in this order the
// options Color (r,g,b), ShrinkStep n, Description text, ResidStress (read and dropped),
// IsRod, InternalForce f, PropOnNC, Age a. A description runs to the next tab, so it may
// hold blanks (tabs and line ends in it are written as blanks).
class Truss : public Element {
public:
    static constexpr int kTypeCode = 0;   // the model file's code of the type
    Truss();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // Controlled shortening: a per-step length constraint towards the shrink target.
    void UpdateGeometry() override;
    void SetStiffness() override;
    // Half of CrossSection x L x force to each node's entries of the model's load vector.
    void SetBodyForce(const std::vector<double>& force) override;
    void SetElasticForce() override;
    void SetMaxwellForce() override;
    // (2 d)^2 per active matrix: elastic, viscous and Maxwell moduli that are not 0, and the
    // minimum- and maximum-length guards when they apply.
    int GetNumTriplets() override;

    // The two end nodes are a and b, in either order.
    bool ConnectsNodes(int a, int b) const;
    // Replaces the end node `oldId` by `newId`: 1, or -1 (nothing changed) when it is not an end.
    int ReplaceNode(int oldId, int newId);
    // (L - L0) / L0, or L - L0 for a rod.
    double GetStrain() const;
    // The ids of the other trusses (type 0) that share an end node, in element-map order.
    void GetConnectedTrusses(std::vector<int>& ids) const;
    // 1: marks the first node disconnected (logging it the first time); 0: clears the mark.
    void UpdateDisconnectedFlag(int flag);

    // Adds k n n^T (diagonal node blocks) and -k n n^T (off-diagonal blocks) to K, with n the
    // unit vector from the element's first node to its second over the length L; X, XY and
    // XYZ modes, nothing in others. K must be 2 d x 2 d.
    static void AddAxialStiffness(const Element& element, Matrix& K, double L, double k);
    // Adds magnitude x (position of b - position of a) / |b - a| to node a's entries of F and
    // subtracts it from node b's: a positive magnitude pulls the nodes together.
    static void AddForceAlongLine(const CMekonData& model, std::vector<double>& F, double magnitude, int a, int b);
    // The same between nodes already found (nothing for a missing one), with `components`
    // entries per node (ComponentsOfDimension of the model's dimension).
    static void AddForceAlongLine(std::vector<double>& F, double magnitude, const Node* a, const Node* b,
                                  int components);

    Matrix m_ElasticMatrix, m_ViscousMatrix, m_MaxwellMatrix, m_MinLengthMatrix, m_MaxLengthMatrix;
    std::vector<double> m_MaxwellForce;   // Maxwell-branch nodal forces carried between steps
    double m_CrossSection = 0.0;
    int m_ShrinkStep = 0;                 // steps of controlled shortening done
    bool m_ReportShort = true;            // "Making Short" not logged yet
    bool m_ReportStiff = true;            // "Making Stiff" not logged yet
    bool m_IsRod = false;                 // absolute instead of relative axial measures
    double m_AxialMaxwellForce = 0.0;     // XY mode
    double m_AxialElasticForce = 0.0;     // positive in tension
    double m_AxialViscousForce = 0.0;
    double m_InternalForce = 0.0;         // sum of the three, refreshed when written
    bool m_AxialForcesSet = false;        // a force step ran since the record was read
    bool m_PropOnNC = false;

protected:
    double CurrentStrain() const override { return GetStrain(); }

private:
    // The length guards as SetStiffness applies them (L / L0' against the fractions).
    void Guards(bool& shortGuard, bool& longGuard) const;
};
