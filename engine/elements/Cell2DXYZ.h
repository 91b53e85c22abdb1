#pragma once

#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "platform/Vector2.h"
#include "platform/Vector3.h"

// A polygonal cell of an epithelial sheet lying on a curved surface (element type 17, record
// "Cell2DXYZ"): a Cell2D whose nodes move in x, y and z (XYZ models, three degrees of freedom
// per node), bounded by Edge2DXYZ edges. Every measure and matrix is taken in the cell's own
// plane: the unit normal of its node polygon is rotated onto +z, the rotated nodes give local
// x and y, and the polygon drag built there is rotated back into the global frame.
//
// The frame (m_Normal, m_FrameMatrix, the point lists) is recomputed by UpdateGeometry, Write
// and, when no local points exist yet, GetPrincipalDirectionXYZ; SetStiffness and
// AddElementForce of a step use the frame of that step's UpdateGeometry.
//
// Record (one line plus edge-id lines):
//   id "Cell2DXYZ" material control (r,g,b) cellType thickness growthRate, then the keywords
//   SuperID, InitialArea, Area, Age, Clone, Kappa, Alpha, Special1..3 - each optional but only
//   in this order - and last "Edges" with the edge ids, 20 per line, a line that goes on
//   ending in "CONT". Kappa and Alpha are written for information (cells outside a super
//   cell) and ignored when read.
class Cell2DXYZ : public Cell2D {
public:
    static constexpr int kTypeCode = 17;   // the model file's code of the type
    Cell2DXYZ();

    // --- Element operations (CheckAfterStep, UpdateCellBehaviour and the empty body, elastic
    // and Maxwell forces are those of Cell2D) ---
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    // Refreshes the frame and the area, then writes the record.
    void Write(std::ostream& out) override;
    // Frame, area (InitialArea taken from it when 0) and the step's area constraint, built on
    // the local coordinates and turned onto the global x, y and z.
    void UpdateGeometry() override;
    // The shape-dependent polygon drag of the local coordinates / dt, lifted to 3n x 3n, and
    // the background drag on every degree of freedom when the control asks for it.
    void SetStiffness() override;
    // ElementMatrix3D x the step's increments of the cell's nodes, added to Fvisc.
    void AddElementForce() override;
    // (E d)^2, plus E d with the background drag; E edges, d degrees of freedom per node.
    int GetNumTriplets() override;

    // --- Local frame ---
    // Rebuilds the node list from the edges (unless m_FixedNodes), fills m_NodePoints and
    // m_Normal: the normalised sum over the corners of (P[l+1] - P[l]) x (P[l-1] - P[l])
    // (counter-clockwise seen from +z gives +z; (0, 0, 0) for a degenerate polygon; exactly
    // (0, 0, -1) becomes (0.01, 0.01, -1) normalised so that the frame stays defined).
    Vector3 ComputeNormal();
    Vector3 GetNormal() { return ComputeNormal(); }
    // For the unit normal n: the rotation M about n x z by acos(n . z) taking n onto +z;
    // m_FrameMatrix = M^T (local to global), m_RotatedPoints = M P, m_LocalPoints their x, y.
    void SetLocalFrame(const Vector3& n);
    void UpdateLocalFrame() { SetLocalFrame(ComputeNormal()); }
    // The local point (x, y, mean rotated z) in global coordinates.
    Vector3 LocalToGlobalPoint(double x, double y) const;
    // R (x, y, 0).
    static Vector3 LocalToGlobalDirection(const double (&R)[3][3], double x, double y);
    // K3 (3n x 3n) = for each node pair the 2 x 2 block B of K2 (2n x 2n) as
    // R [[B, 0], [0, 0]] R^T.
    static void LiftMatrixTo3D(const double (&R)[3][3], const Matrix& K2, Matrix& K3);
    // Second moments about the local centroid and area of the local polygon.
    void GetLocalSecondMoments(double& Ixx, double& Iyy, double& Ixy, double& area);
    // Signed area of the local polygon (refreshes the frame).
    double GetLocalArea();
    // The area centroid of the local polygon (the mean of the local points when its area is
    // not above 1e-10) in global coordinates; kept in m_CentroidXYZ, the local one in
    // m_LocalCentroid.
    Vector3 GetCentroidXYZ();
    // Kappa and Alpha (degrees) in the local frame, and the principal axis in space.
    Vector3 GetPrincipalDirectionXYZ();

    // --- Orientation towards the apical-side cells ---
    // Among the type-17 cells of type exactly "AS", the one whose node mean is nearest to p:
    // its id, offset = its node mean - p. 999888777 (offset unchanged) when there is none.
    int FindNearestASCell(const Vector3& p, Vector3& offset) const;
    // The same among the cells of `model`.
    static int FindNearestASCell(const CMekonData& model, const Vector3& p, Vector3& offset);
    // (0, 0, 1), or for a "GB" cell the offset to the nearest "AS" cell; kept in m_Orientation.
    Vector3 UpdateGBOrientation();
    // The cell's special polarisation vector (m_Orientation), refreshed.
    Vector3 UpdateSpecialPolarization() { return UpdateGBOrientation(); }

    // --- Fields ---
    Matrix m_ElementMatrix3D;                 // drag of the step / dt, global frame, 3n x 3n
    Vector3 m_Normal;
    std::vector<Vector3> m_NodePoints;        // current positions in node order
    std::vector<Vector3> m_RotatedPoints;     // the same in the local frame
    std::vector<Vector2> m_LocalPoints;       // their local x and y
    double m_FrameMatrix[3][3] = {};          // local to global
    Vector3 m_PrincipalDirection3D;
    Vector3 m_Orientation{0.0, 0.0, 1.0};
    double m_Kappa = 0.0;
    double m_Alpha = 0.0;
    bool m_FixedNodes = false;                // the node list is given, not rebuilt from Edges
    Vector3 m_CentroidXYZ;                    // kept by GetCentroidXYZ
    Vector2 m_LocalCentroid;

private:
    // The centroid of the current local points, kept as GetCentroidXYZ keeps it.
    Vector3 KeepCentroid();
    std::vector<int> m_ForceEquations;        // first equation of each node at SetStiffness
};
