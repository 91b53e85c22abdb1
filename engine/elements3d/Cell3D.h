#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "engine/elements/ElementMatrix.h"
#include "foundation/EllipsoidFit.h"
#include "platform/Vector3.h"

class CSFace3DA;
class Tetra;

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
    static constexpr int kTypeCode = 13;   // the model file's code of the type
    static constexpr int kNoCell = 10000001;
    static constexpr int kBasal = 10000002;
    static constexpr int kApical = 10000003;

    Cell3D();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;

    // --- Per step (the driver's element operations) ---
    // Centroid node to the centroid; sub-elements built once (and after the neighbour
    // exchange clears m_SubElementsBuilt), dropping a volume condition left from a file;
    // Volume refreshed (the first one becomes InitialVolume); the volume condition made when
    // the control asks for one.
    void UpdateGeometry() override;
    // The node-spring drag (BuildSpringStiffness / dt), the face forces, the applied and the
    // volume pressure.
    void SetStiffness() override;
    void SetBodyForce(const std::vector<double>&) override {}
    void SetElasticForce() override {}
    void SetMaxwellForce() override {}
    // (3 n)^2 over the corner, face-centre and centroid nodes; logs a cell whose corners do
    // not all touch three faces.
    int GetNumTriplets() override;
    // Logs "Cell3D Element %d, Volume in Error by %f Percent" above 1 %; returns 1.
    int CheckAfterStep() override;
    int UpdateCellBehaviour() override { return 1; }

    // --- Faces ---
    // Position of the face id in the face list, -1 when absent.
    int FindFaceIndex(int faceId) const;
    // Removes the first occurrence; -1 when absent, 1 when removed.
    int RemoveFace(int faceId);
    // Puts the face id first in the face list.
    void AddFace(int faceId) { m_Faces.insert(m_Faces.begin(), faceId); }
    // The corner nodes, with the face centre nodes and the centroid node when asked:
    // ascending ids without repeats.
    std::vector<int> CollectNodeIds(bool withCentroid, bool withFaceCentres) const;
    // Nodes := CollectNodeIds(withCentroid, true).
    void SetNodesFromFaces(bool withCentroid);
    // faces + (sum of the faces' edge counts) / 3 + 1: the node count of a cell whose
    // corners each touch exactly three of its faces.
    int GetExpectedNodeCount() const;
    // A face between this cell and `other` (across a periodic face through its buddy face);
    // never the outside.
    bool IsNeighbourOf(int other) const;
    // True when the face's normal (CSFace3DA::GetNormal) points out of this cell by the face's
    // Orientation flag: 0 with this cell's id greater than one of the face's cells, 1 with
    // it greater than neither. An unoriented face (-1) counts as inward.
    bool IsFaceNormalOutward(const CSFace3DA& face) const;
    // A face's second cell is 10000001 or more (outside, basal, apical, periodic side).
    bool HasBoundaryFace() const;
    // A boundary face of the cell one of whose corners belongs to a face condition of the
    // model.
    bool HasConstrainedInteriorFace() const;
    // |z of the apical face's centre - z of the basal face's centre| (the last of each in the
    // face list; CSFace3DA::GetCentre); 0 when either is missing.
    double GetApicoBasalHeight() const;
    // True when the segment from the point to the centroid node crosses the plane of no face
    // triangle (corner, corner, face centre) between its ends: exact for convex cells.
    bool ContainsPoint(double x, double y, double z) const;
    // The faces' cell ids equal to this id take the new one, then ID does. The model's
    // element map is left to the caller.
    void ChangeID(int newId);
    // The single face id this cell shares with the Cell3D `other`; -1 otherwise.
    int GetSharedFaceID(int other) const;
    // The two face ids (ascending) when exactly two are shared; empty otherwise.
    std::vector<int> GetSharedFacePair(int other) const;
    // Exactly two shared faces, both triangles.
    bool SharesTwoTriangularFaces(int other) const;
    // The edge common to the faces this cell shares with cells a and b; -1 when either face is
    // missing (or has id 0) or the two faces do not share exactly one edge.
    int GetSharedEdgeID(int a, int b) const;
    // The node where this cell and cells a, b and c meet; -1 when there is none.
    int GetSharedNodeID(int a, int b, int c) const;

    // --- Sub-elements and measures ---
    // A Tetra (next free element id) of the nodes, flagged as this cell's sub-element, with
    // the control "ECTetra" + ControlName (made once, never written); returns its id.
    int CreateSubTetra(int a, int b, int c, int d);
    // Deletes the sub-elements and makes one Tetra per edge of every face.
    void BuildTetrahedra();
    // The volume: the sum of the sub-elements' absolute volumes; stored and returned.
    double CalculateVolume();
    // The volume of the faces as they are now: the tetrahedra BuildTetrahedra would make, summed
    // without making them (nothing stored). After a neighbour exchange, until the next step
    // rebuilds them, the sub-elements still hold the cell of before and may name a removed node.
    double VolumeOfFaces() const;
    // The volume-weighted centroid of the sub-elements; the largest double in every
    // component without volume.
    Vector3 GetCentroid();
    void MoveCentroidNode();
    // Inertia tensor of unit density about the centroid node, its principal moments
    // (ascending) and axes, the semi-axes of the ellipsoid of the same volume and moments,
    // K1 = a / c and K2 = b / c. The first principal axis goes to the centroid node's Special3.
    void CalculateInertiaTensor();
    // Ellipsoid fitted to the corner and face-centre nodes, semi-axes e1 >= e2 >= e3:
    // r1 = e1 / e3, r2 = e1 / e2. 1. The fit depends on the nodes' positions alone and costs
    // thousands of distance evaluations: while the positions are those of the last fit to the
    // last bit, its result is given again; after a small move the fit starts where the last
    // one ended (see EllipsoidFitMemory).
    int FitEllipsoid(double& r1, double& r2);
    // FitEllipsoid in three parts, so that the fits of many cells can run side by side: the
    // points it fits; whether the last fit was of these very points (then its ratios); and
    // keeping a fit made of them with FitRatios, which reads nothing but its points and the
    // memory it is given (the cell's own, FitMemory(), which no other cell's fit touches).
    std::vector<Vector3> EllipsoidFitPoints() const;
    bool LastFitOf(const std::vector<Vector3>& points, double& r1, double& r2) const;
    static void FitRatios(const std::vector<Vector3>& points, double& r1, double& r2,
                          EllipsoidFitMemory* memory = nullptr);
    EllipsoidFitMemory& FitMemory() { return m_FitMemory; }
    void KeepFit(std::vector<Vector3> points, double r1, double r2);
    // Box of the corner and face-centre nodes: max x, min x, max y, min y, max z, min z. 1.
    int CalculateBoundingBox();
    // Sets the reference sphere from a converged sphere fit of the corner and face-centre
    // nodes (at least four).
    void FitRefSphere();
    // The edge leaving the corner farthest along the direction (not one of this cell's), and
    // the cell beyond its other end (-1 at a node of fewer than four edges). 1.
    int FindLamellipodEdge(double dx, double dy, double dz, int& edge, int& cell);
    // The name the lamellipodia rule asks by: FindLamellipodEdge.
    int GetEdgeInDirection(double dx, double dy, double dz, int& edge, int& cell)
    {
        return FindLamellipodEdge(dx, dy, dz, edge, cell);
    }

    // --- Step terms ---
    // 3n x 3n drag of the node cloud's principal extents, zero row sums (17.69586 E).
    ElementMatrix BuildSpringStiffness();
    // Pressure p on every face triangle, spread over its corners and the face centre
    // (outwards for p > 0), into the applied forces.
    void ApplyPressure(double p);
    // Tension and planarity forces of every face whose other cell has a larger id than
    // this cell (each face between two cells once per step; a boundary face by its cell);
    // the pull of the reference sphere on the boundary nodes.
    void ApplyFaceForces();
    void AddNodeTonusForce(int nodeId, const Vector3& force);
    // The cell's volume condition "Vol<id>" (made once, kept in the model).
    void CreateVolumeConstraint();

    // --- Fields ---
    std::vector<int> m_Faces;              // bounding faces, record order
    std::vector<int> m_SubElements;        // Tetra sub-elements in the model
    bool m_SubElementsBuilt = false;
    double m_BoundingBox[6] = {};          // max x, min x, max y, min y, max z, min z
    double m_Inertia[6] = {};              // xx, xy, xz, yy, yz, zz
    double m_PrincipalMoments[3] = {};     // ascending
    double m_K1 = 0.0, m_K2 = 0.0;
    double m_SemiAxes[3] = {};             // a, b, c in the order of the moments
    std::array<Vector3, 3> m_PrincipalAxes{};
    int m_CentroidNode = -1;               // "CentroidnodeID"
    double m_Volume = 0.0;
    // The "Volume" of the record read: never used, but written back while the cell's own
    // volume has not been measured, so that a save keeps what the file said.
    double m_VolumeRead = 0.0;
    double m_InitialVolume = 0.0;          // 0: the first computed volume becomes the reference
    std::string m_CellType = "Green";
    bool m_RefSphere = false;
    double m_RefSphereRadius = 0.0;
    double m_RefSphereCentre[3] = {};

private:
    // The face of the model; nullptr (with one message per cell naming the cell and the
    // face) when the id names none.
    const CSFace3DA* Face(int faceId) const;
    // The tetrahedra of the faces' fans in face order and ring order: (next corner, previous
    // corner, face centre, centroid) for an outward face, (previous, next, centre, centroid)
    // otherwise.
    std::vector<std::array<int, 4>> SubTetrahedra() const;
    Vector3 Position(int nodeId) const;
    Tetra* SubTetra(int id) const;
    // A sub-element standing on the given face and edge; its id, -1 when none was made.
    int NewSubTetra(const std::array<int, 4>& nodes, int sourceFace, int sourceEdge);
    mutable bool m_ReportedMissing = false;
    // The points of the last ellipsoid fit, in fit order, and its two ratios.
    std::vector<Vector3> m_FitPoints;
    double m_FitRatios[2] = {};
    bool m_Fitted = false;
    EllipsoidFitMemory m_FitMemory;
};
