#pragma once

#include "platform/Vector3.h"

// Area coordinates of points in a triangle in space, for the 3D boundary conditions:
// P = V0 + s·(V1 − V0) + t·(V2 − V0) once P lies in the triangle's plane. No state.
class AreaCoord3D {
public:
    virtual ~AreaCoord3D() = default;

    // Moves P along the triangle's unit normal onto its plane. A degenerate triangle
    // (normal of length at most 1e-8) leaves P unchanged.
    static void ProjectPoint(Vector3& p, Vector3 v0, Vector3 v1, Vector3 v2);

    // s and t of P (normally projected first), solved in the coordinate plane that
    // drops the axis along which the triangle is thinnest (z first, then y, then x on
    // ties), or, when the triangle stands (nearly) edge-on in that plane, in the plane in
    // which it shows its largest area. A triangle of zero area throws matrix_error
    // "matrixT::Solve(): Singular matrix!" and leaves s and t as they were; so do
    // non-finite coordinates, without throwing.
    static void ComputeCoordinates(Vector3 p, Vector3 v0, Vector3 v1, Vector3 v2, double& s, double& t);

    // Inside test: s and t strictly within tol of 0 count as 0; then s ≥ 0, t ≥ 0 and
    // s + t ≤ 1 (no tolerance on the last bound).
    static bool IsInside(double s, double t, double tol);
};
