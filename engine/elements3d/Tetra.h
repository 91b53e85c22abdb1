#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "platform/Vector3.h"

// The four-node tetrahedron (element type 12, control type 10 "ECTetra"). It adds no
// stiffness and no matrix entries; it measures a signed volume and can hold a volume
// condition. Its main use is as a sub-element of a Cell3D, which cuts itself into
// tetrahedra (edge ends, face centre, centroid node); such a tetrahedron carries
// m_SubElement and is never written to the model file. XYZ mode only.
//
// Record: id "\tTetra\t" material "\t" control "\t" A "\t" B "\t" C "\t" D "\t" growth rate
//         ["\tInitialVolume\t" v] "\n"
class Tetra : public Element {
public:
    static constexpr int kTypeCode = 12;   // the model file's code of the type
    static constexpr int kUnset = 999888777;

    Tetra();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // Four triangles "3\tA\tB\tD" ... of the surface mesh file (XYZ mode, sub-elements too).
    void WriteFaces(std::ostream& out) override;
    int GetNumFaces() override { return 4; }
    void UpdateGeometry() override;
    void SetStiffness() override {}
    void SetBodyForce(const std::vector<double>&) override {}
    void SetElasticForce() override {}
    void SetMaxwellForce() override;
    int GetNumTriplets() override { return 0; }

    // (pA - pD) . ((pB - pD) x (pC - pD)) / 6 at the current positions.
    double GetSignedVolume() const;
    double GetVolume() const;
    // Volume := the signed volume; returns it.
    double UpdateVolume();
    Vector3 GetCentroid() const;
    // The tetrahedron's volume condition "Vol<id>" (made once, kept in the model): its four
    // faces, its reference the element's InitialVolume, its target the control's
    // VolumeConstraint value.
    void CreateVolumeConstraint2();

    ElementMatrix m_StiffnessMatrix;        // never filled: a Tetra has no stiffness
    std::vector<double> m_MaxwellForces;    // 12 once used
    double m_Volume = 0.0;
    double m_InitialVolume = 0.0;
    bool m_SubElement = false;
    int m_ParentCell = kUnset;
    int m_SourceFace = kUnset;
    int m_SourceEdge = kUnset;

private:
    // The current position of the node at `slot` (0..3); the origin, with one message per
    // element, when the id is not a node of the model.
    Vector3 Corner(int slot) const;
    mutable bool m_ReportedMissingNode = false;
};
