#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"
#include "platform/Vector3.h"

// Keeps the volume enclosed by a closed triangulated surface at a reference volume (XYZ
// models only). Every step it measures the enclosed volume as the sum of the absolute volumes
// of the tetrahedra from each triangle to an apex, with the gradient of the signed volumes
// with respect to the surface nodes, and adds one equation: gradient . increments =
// correction. The apex is the centroid node of the Cell3D whose id the condition holds; for
// any other condition (a stand-alone Tetra's, or one read from a file) it is the mean of the
// surface nodes, which lies inside every convex surface.
//
// The three-dimensional elements make their own ("Vol" followed by the element id, see
// Ensure); such a condition is written to the model file only with the model's
// InitialConfiguration flag, while a condition of the user's own is always written.
//
// With a growth factor other than 1 the equation stands only while |current volume| <
// |reference x growth factor|; the counts, the equations and the constraint register agree in
// every step, because the decision is taken once, when the step is counted.
//
// Record, after the name and "\tVolume\t": ["GrowthFactor" g] reference divisor, then node
// ids three per triangle ("CONT" continues a line).
class BCVolume : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        for (const auto& triangle : m_Triangles) ids.insert(ids.end(), triangle.begin(), triangle.end());
    }
    BCVolume();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    void Apply() override;
    int GetNumTriplets() override;
    int GetNumEquations() override;

    // The local numbering: each distinct node of the triangles, ascending id, to its offset
    // k d. Triangles naming a node the model does not hold are dropped, with a message naming
    // the condition and the node. Built once; returns the number of unknowns.
    int BuildLocalNumbering();
    // Current volume, coefficients (volume gradient) and their global unknowns; XYZ only.
    void ComputeVolume();
    // Copies each node's three gradient components into the node's volume-gradient vector.
    void StoreNodeGradients();

    // The condition of this name, made and registered when the model has none (`made` tells
    // which); nullptr when the model refuses the name for another condition's class.
    static BCVolume* Ensure(CMekonData& model, const std::string& name, double target, double reference,
                            int elementId, bool& made);
    // Whether `condition` (as Ensure gave it) is the element's own: made by element `elementId`.
    // A condition the model file holds under that name is the model's.
    static bool OwnedBy(const BCVolume* condition, int elementId)
    {
        return condition && condition->m_ElementMade && condition->m_ElementID == elementId;
    }

    double m_ReferenceVolume = -1.0;
    double m_CurrentVolume = 0.0;
    std::vector<std::array<int, 3>> m_Triangles;
    double m_CorrectionDivisor = -1.0;
    int m_ElementID = 0;
    bool m_UnknownsNumbered = false;
    std::map<int, int> m_LocalNumbering;   // node id -> offset
    int m_NumUnknowns = 0;
    double m_GrowthFactor = 1.0;
    std::vector<double> m_Coefficients;
    std::vector<int> m_UnknownIndices;
    bool m_ComputedThisStep = false;
    bool m_ElementMade = false;            // made by an element, not by the user

private:
    // Whether this step's equation stands (decided at the count, kept until Apply).
    bool EquationStands();
    Vector3 Apex() const;
    // True when a numbered node is no longer in the model.
    bool NamesMissingNode() const;
    bool m_Decided = false;
    bool m_Stands = false;
};
