#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "platform/Vector3.h"

class CSFace3DA;

// The polyhedral three-dimensional cell (element type 13, control type 11 "ECCell3D"). A cell
// is described by the faces that bound it (CSFace3DA faces of the model, by id) and by its
// centroid node; its node list is derived from the faces. It measures itself by cutting the
// polyhedron into tetrahedra, one per edge of every face: the edge's two corners, the face's
// centre node and the cell's centroid node.
//
// Cell ids from 10000001 up name no cell: 10000001 the outside ("Medium"), 10000002 the basal
// side ("Basal"), 10000003 the apical side ("Apical"); 43211234 a periodic side.
//
// Record (two lines in the XYZ mode, only the head otherwise):
//   id "\tCell3D\t" material "\t" control "\t" growth rate "\t" cell type "\t"
//   "Age " age "\tColor (r,g,b)\t" "CentroidnodeID\t" id "\t" "InitialVolume\t" v "\tVolume\t" v
//   ["\tSpecial1 " s] ["\tRefSphere " radius " " x " " y " " z] "\n"
//   "\tFaces" ("\t" face id)... "\n"
class Cell3D : public Element {
public:
    static constexpr int kNoCell = 10000001;
    static constexpr int kBasal = 10000002;
    static constexpr int kApical = 10000003;

    Cell3D();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;

    // The per-step mechanics of the cell (spring stiffness, pressure, volume condition) are
    // not part of this version of the engine, and the driver refuses XYZ models before their
    // first step. SetStiffness applies the face forces only and adds no matrix entries.
    void UpdateGeometry() override {}
    void SetStiffness() override { ApplyFaceForces(); }
    void SetBodyForce(const std::vector<double>&) override {}
    void SetElasticForce() override {}
    void SetMaxwellForce() override {}
    int GetNumTriplets() override { return 0; }

    // --- Faces ---
    // Puts the face id first in the face list.
    void AddFace(int faceId) { m_Faces.insert(m_Faces.begin(), faceId); }
    // The corner nodes, with the face centre nodes and the centroid node when asked:
    // ascending ids without repeats.
    std::vector<int> CollectNodeIds(bool withCentroid, bool withFaceCentres) const;
    // True when the face's normal (CSFace3DA::GetNormal) points out of this cell by the face's
    // Orientation flag: 0 with this cell's id greater than one of the face's cells, 1 with
    // it greater than neither. An unoriented face (-1) counts as inward.
    bool IsFaceNormalOutward(const CSFace3DA& face) const;
    // A face's second cell is 10000001 or more (outside, basal, apical, periodic side).
    bool HasBoundaryFace() const;
    // A boundary face of the cell whose nodes belong to a face condition of the model.
    bool HasConstrainedInteriorFace() const;
    // |z of the apical face's centre - z of the basal face's centre| (the last of each in the
    // face list; CSFace3DA::GetCentre); 0 when either is missing.
    double GetApicoBasalHeight() const;
    // True when the segment from the point to the centroid node crosses the plane of no face
    // triangle (corner, corner, face centre) between its ends: exact for convex cells.
    bool ContainsPoint(double x, double y, double z) const;
    // The single face id this cell shares with the Cell3D `other`; -1 otherwise.
    int GetSharedFaceID(int other) const;
    // The edge common to the faces this cell shares with cells a and b; -1 when either face is
    // missing (or has id 0) or the two faces do not share exactly one edge.
    int GetSharedEdgeID(int a, int b) const;

    // --- Measures over the tetrahedra of the faces' fans ---
    // The volume: the sum of the tetrahedra's absolute volumes; stored and returned.
    double CalculateVolume();
    // Inertia tensor of unit density about the centroid node, its principal moments
    // (ascending) and axes, the semi-axes of the ellipsoid of the same volume and moments,
    // K1 = a / c and K2 = b / c. The first principal axis goes to the centroid node's Special3.
    void CalculateInertiaTensor();
    // Box of the corner and face-centre nodes: max x, min x, max y, min y, max z, min z. 1.
    int CalculateBoundingBox();

    // Tension and reference-target forces of every face whose other cell has a larger id
    // than this cell (each face between two cells once per step; a boundary face by its cell).
    void ApplyFaceForces();

    // --- Fields ---
    std::vector<int> m_Faces;              // bounding faces, record order
    std::vector<int> m_SubElements;        // Tetra sub-elements in the model (none in this version)
    bool m_SubElementsBuilt = false;
    double m_BoundingBox[6] = {};          // max x, min x, max y, min y, max z, min z
    double m_Inertia[6] = {};              // xx, xy, xz, yy, yz, zz
    double m_PrincipalMoments[3] = {};     // ascending
    double m_K1 = 0.0, m_K2 = 0.0;
    double m_SemiAxes[3] = {};             // a, b, c in the order of the moments
    std::array<Vector3, 3> m_PrincipalAxes{};
    int m_CentroidNode = -1;               // "CentroidnodeID"
    double m_Volume = 0.0;
    double m_InitialVolume = 0.0;          // 0: the first computed volume becomes the reference
    std::string m_CellType = "Green";
    bool m_RefSphere = false;
    double m_RefSphereRadius = 0.0;
    double m_RefSphereCentre[3] = {};

private:
    const CSFace3DA* Face(int faceId) const;
    // The tetrahedra of the faces' fans in face order and ring order: (next corner, previous
    // corner, face centre, centroid) for an outward face, (previous, next, centre, centroid)
    // otherwise.
    std::vector<std::array<int, 4>> SubTetrahedra() const;
    Vector3 Position(int nodeId) const;
};
