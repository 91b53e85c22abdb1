#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "platform/geometry/Matrix3.h"
#include "platform/matrixT.h"

class Patch;

// Three-node constant-strain triangle (element type 1, control ECTri). In the XY mode it is a
// plane element; in the XYZ mode a flat membrane computed in its own plane: every quantity is
// formed in a local 2-D frame (node 0 at the origin, node 1 on the local x axis, node 2 at
// positive local y) and carried to the global frame by a 9 x 9 block rotation.
//
// Element matrices are 6 x 6 in the element's frame: rows and columns x, y of node 0, then
// node 1, node 2 (local x, y in the XYZ mode). Strains are (exx, eyy, gxy), engineering shear.
//
// With a Patch material (type 5) the triangle stands for a patch of many cells: it applies the
// patch's active stress as nodal forces each step and updates the patch's mean cell shape
// (Kappa, Alpha, numCells) after each step.
//
// Record: id "Tri" material control (r,g,b) node0 node1 node2 thickness growthRate, then for
// a Patch material a second line "Kappa k Alpha a numCells n", then "Special1 v",
// "Special2 v", "Special3 v" (each only when not 0; read in that order, each at most once).
// A sub-triangle of a Cell writes no record, announces no matrix entries and assembles none.
class Tri : public Element {
public:
    static constexpr int kTypeCode = 1;   // the model file's code of the type
    static constexpr double kUnset = 876543.0;   // Kappa / Alpha not given yet

    Tri();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // XYZ mode: the triangle in both orientations, as two lines "3\tid1\tid2\tid0".
    void WriteFaces(std::ostream& out) override;
    int GetNumFaces() override { return 2; }
    // Local coordinates, transform and area of the current configuration; in the XYZ mode the
    // first area seen becomes InitialArea.
    void UpdateGeometry() override;
    // Elastic, Maxwell-branch and viscous (over the step size) matrices, each appended when
    // its constant is not 0; then the patch stress of a Patch material into the tonus forces.
    void SetStiffness() override;
    // XY mode: force x area x thickness / 3 to every node's entries of the load vector.
    void SetBodyForce(const std::vector<double>& force) override;
    // Elastic nodal forces of the total displacement into the model's elastic force vector;
    // keeps the stress (sxx, syy, sxy) in Special1..3.
    void SetElasticForce() override;
    // XY mode: relaxes and advances the Maxwell-branch force history, adds it to FMaxwell.
    void SetMaxwellForce() override;
    // Patch material: updates Kappa, Alpha and numCells from the step's deformation. Always 1.
    int CheckAfterStep() override;
    // 9 d^2 per non-zero constant (elastic, Maxwell, viscous) in the XY and XYZ modes; 0 for a
    // sub-triangle, for a node count other than 3 and in other modes (nothing is assembled).
    int GetNumTriplets() override;

    // --- Geometry ---
    // Local coordinates of the current (initial) node positions into X and Y (three entries
    // each: X = (0, L, e1.s), Y = (0, 0, h)) and the 9 x 9 local-to-global transform into T.
    // SetLocalCoords also keeps the 3 x 3 rotation in m_Rotation. A degenerate triangle
    // (coincident or collinear nodes) gives non-finite values.
    void SetLocalCoords(std::vector<double>& X, std::vector<double>& Y, matrixT<double>& T);
    void SetInitialLocalCoords(std::vector<double>& X, std::vector<double>& Y, matrixT<double>& T);
    // XY mode: signed area of the current nodes (positive counter-clockwise); XYZ mode: area
    // of the local coordinates (never negative); -1 with a message otherwise. Kept in m_Area.
    double GetArea();
    // Strain-displacement matrix into m_BMatrix with the factor 1 / (2 m_Area): from the
    // current nodes (XY) or the local coordinates (XYZ), from the initial nodes (XY) or the
    // initial local coordinates (XYZ), or from the local coordinates in any mode.
    void SetB();
    void SetBOriginal();
    void SetBLocal();
    // Per-node local (x, y) components v to global components: 2 per node in the XY mode, 3 in
    // the XYZ mode; other modes log and leave `out` alone.
    void SetGlobalCoords(const matrixT<double>& T, const std::vector<double>& v, std::vector<double>& out) const;
    // XYZ mode: per-node global components g (3 per node) to local (x, y), 6 entries.
    void GetLocalCoords(const matrixT<double>& T, const std::vector<double>& g, std::vector<double>& out) const;
    // out = T M T^T, M the 9 x 9 spread of the 6 x 6 local K (zero z rows and columns).
    static void TransformStiffness(const matrixT<double>& T, const Matrix& K, matrixT<double>& out);
    // F = Dcur Dref^-1 with D = [[x1 - x0, x2 - x0], [y1 - y0, y2 - y0]]; non-finite entries
    // for a degenerate reference.
    static void GetDeformationGradient(double F[2][2], const std::vector<double>& refX,
                                       const std::vector<double>& refY, const std::vector<double>& curX,
                                       const std::vector<double>& curY);
    // A global direction angle (degrees) as an angle in the element's local frame, in (-90, 90].
    double GetLocalAngle(double phi) const;
    // Angle (degrees, -180..180) in the element's frame (x along the first edge, y towards the
    // third node), signed: in the XY mode the angle of the direction a itself; in the XYZ mode
    // the angle of the line where the element's plane meets the plane with normal a through the
    // node centroid, so that a sheet's stress lies across a; false when the planes do not meet
    // or the direction or edge is of zero length.
    bool GetAngleToDirection(const double a[3], double& angle) const;

    // --- Mechanics ---
    // K = B^T D B t |Area| from m_BMatrix and m_DMatrix (6 x 6, sized by the call).
    void GetElementMatrix(Matrix& K) const;
    // Appends a 6 x 6 element matrix (rotated to 9 x 9 in the XYZ mode). A matrix with an
    // entry that is not finite is not assembled: zeros take its place so that the count stays
    // as announced, m_InvalidMatrix is set and false is returned; the first such matrix of a
    // step is named in the message log and reported to the model, which refuses the step.
    bool AssembleMatrix(const Matrix& K);
    // Patch material: the patch stress (and the Lamellipodia stress) as nodal forces into the
    // model's tonus force vector.
    void ApplyPatchForce();
    // Viscous 6 x 6 matrix of the current nodes with the stiffness reduction, not divided by
    // the step size; M is left as it was when the viscosity is 0.
    void GetViscousMatrix(Matrix& M);
    // 2 L01 / (L12 + L20).
    double GetEdgeRatio() const;
    // 1, or GetEdgeRatio() / s when the run control StiffnessReduction s > 0 is not below the
    // edge ratio.
    double GetStiffnessReduction() const;
    // The rotation by alpha (degrees) times diag(sqrt(kappa / v), 1 / sqrt(kappa v)).
    static void GetShapeMatrix(double U[2][2], double alpha, double kappa, double v);
    // |G (cos phi, sin phi)|.
    static double GetStretch(const double G[2][2], double phi);
    // The plane state of the element's control (ECTri, or the ECCell / ECQuad of a cell that
    // borrows the triangle); -1 when there is none.
    int GetPlaneState() const;

    // --- Fields ---
    Matrix m_BMatrix;              // 3 x 6
    Matrix m_DMatrix;              // 3 x 3, of the last branch computed
    Matrix m_ElasticStiffness;     // 6 x 6, element frame
    Matrix m_ViscousStiffness;     // 6 x 6, already divided by the step size
    Matrix m_MaxwellStiffness;     // 6 x 6
    std::vector<double> m_MaxwellForce;   // Maxwell-branch nodal force history; empty at first
    double m_Area = 0.0;
    // The area whose factor the last elastic forces' strain-displacement matrix took (the area
    // at the start of that step), kept in a snapshot as "ForceArea": the run going on from it
    // makes its first elastic forces with the same factor the saving run had.
    double m_ForceArea = 0.0;
    bool m_ForceAreaRead = false;
    double m_InitialArea = 0.0;    // XYZ mode only: the first area seen
    double m_Thickness = 0.0;
    double m_Kappa = kUnset;       // shape ratio of a patch's mean cell (long over short axis)
    double m_Alpha = kUnset;       // its orientation, degrees, local frame
    double m_PreviousKappa = 0.0;
    double m_PreviousAlpha = 0.0;
    double m_numCells = 0.0;       // cells the patch stands for
    std::vector<double> m_LocalX, m_LocalY;               // current configuration
    std::vector<double> m_InitialLocalX, m_InitialLocalY; // initial configuration
    matrixT<double> m_Transform;          // 9 x 9 local to global, current configuration
    matrixT<double> m_InitialTransform;   // the same, initial configuration
    Matrix3 m_Rotation;                   // local-to-global rotation, current configuration
    bool m_SubTriangle = false;
    int m_OwnerCell = 0;
    bool m_InvalidMatrix = false;  // the last SetStiffness met a non-finite matrix: do not solve

private:
    void LocalCoords(bool initial, std::vector<double>& X, std::vector<double>& Y, matrixT<double>& T,
                     Matrix3* rotation);
    void FillB(const double x[3], const double y[3]);
    Patch* FindPatch() const;
    int Dimension() const;

    // Scratch reused from step to step.
    matrixT<double> m_Global;             // 9 x 9 rotated matrix
    std::vector<double> m_U, m_F, m_Out;
    Matrix m_B0;
    bool m_ReportedMissingControl = false;
};
