#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Matrix3.h"

#include <vector>

// Ellipsoid fit of a 3D point cloud (the nodes of a cell): minimises the sum of the
// distances from the points to the ellipsoid's surface over nine parameters, the three
// semi-axes D0, D1, D2, the centre Ux, Uy, Uz and the angles u, v, w of the rotation
// (axis (cos u·sin v, sin u·sin v, cos v), angle w about it).
//
// Rotation convention: the columns of the rotation are the ellipsoid's axes in world
// coordinates, so a point P has the ellipsoid-frame coordinates (P − U)ᵀ·R, and semi-axis
// i lies along column i. Lengths are in the points' unit; angles in radians except the
// Euler angles of FitEllipsoid, which are in degrees.

// Record handed to the minimiser with EllipsoidEnergy: the points and a scratch array
// of as many points that the energy overwrites with the points in the ellipsoid frame.
struct EllipsoidFitData {
    int m_numPoints = 0;
    const Vector3* m_points = nullptr;
    Vector3* m_transformed = nullptr;
    // When the cloud repeats points, m_points holds each distinct point once and the energy
    // sums over the m_numListed listed points in their order, listed point k being distinct
    // point m_slots[k]: every distance is computed once, the sum is the same as point by point.
    int m_numListed = 0;
    const int* m_slots = nullptr;
    double* m_distances = nullptr;
    // Optional scratch of m_numPoints distances: with it the points' distances are computed in
    // one batch (the same values, faster).
    double* m_pointDistances = nullptr;
    // Optional output of m_numPoints signed terms for the minimiser: each distinct point's
    // distance, negative inside the ellipsoid, times its count (m_counts, or 1 without them).
    double* m_residuals = nullptr;
    const double* m_counts = nullptr;
    // Optional output of m_numPoints nearest surface points, one for each distinct point, in the
    // frame of m_transformed (the ellipsoid's, in units of its largest semi-axis).
    Vector3* m_closest = nullptr;
    // The rotation of the last evaluation and its angles: a line search along a semi-axis or the
    // centre leaves the angles as they were, and the same angles give the same rotation.
    bool m_rotationKnown = false;
    double m_rotationAngles[3] = {0.0, 0.0, 0.0};
    Matrix3 m_rotation;
};

// Initial guess, then three fit runs, each starting from the last; then the Euler
// angles (degrees) of the rotation taken as rotations about x, y and z in that order.
// Returns the energy of the third run, the sum of the point-to-surface distances.
// A repeated point's distance is computed once: the result is the same as point by point, and
// a cloud that lists a point thousands of times costs what its distinct points cost.
// No points: centre 0, identity, semi-axes 0, angles 0, energy 0. Coincident points:
// the same with the centre at the point.
//
// With a memory (one per cloud, kept by its caller from one fit to the next), a cloud whose
// points moved a little since the last full search is fitted by one search from where its last
// fit ended, following the valleys the last full search found (see EllipsoidFitMemory);
// otherwise, and always for the first fit, it makes the full search above and remembers what it
// found. Where several valleys lie within a hair of each other (a nearly spherical cell), the
// one followed can be another than a full search would pick.
struct EllipsoidFitMemory;
double FitEllipsoid(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3],
                    double& angleX, double& angleY, double& angleZ, EllipsoidFitMemory* memory = nullptr);

// One ellipsoid of a fit: where a search ended, and its energy.
struct EllipsoidFitEnd {
    Vector3 centre;
    Matrix3 rotation;
    double semiAxes[3] = {0.0, 0.0, 0.0};
    double energy = 0.0;
};

// What a fit leaves for the next fit of the same cloud: the valleys its last full search ended
// in whose floors lay near enough the least to become the least before the next full search,
// the one of the last fit first, each with the ellipsoid where the last fit found it. A cell
// hardly moves in a step, and each valley moves with it: one search from where each valley
// was, taken to its floor, finds them again for a fraction of the full search's cost, and the
// fit is the least of them. The energy is a sum of point-to-surface distances, so moving the
// points by d_i (summed, D) moves every valley's floor by at most D: while D is at most
// kWarmReach of the searched energy, a valley the search saw more than twice that above the least
// cannot have become the least, and only the others are followed. Past that reach, or when a
// followed valley runs onto a face of its box, the full search is made again.
struct EllipsoidFitMemory {
    bool known = false;
    std::vector<Vector3> searched;         // the points of the last full search, on the fit's grid
    double searchedEnergy = 0.0;           // the energy it kept
    std::vector<EllipsoidFitEnd> valleys;  // the valleys followed, the one of the last fit first
    int fullSearches = 0, warmFits = 0;    // how each fit was made, for measuring
};

// The points as FitEllipsoid reads them: each coordinate rounded to a grid whose step is the
// power of two between 2^-25 and 2^-24 of the cloud's size (its bounding box's largest side). The fit
// of a cell that is nearly symmetric (a cube pressed a little) is ill-conditioned: several
// ellipsoids fit it almost equally well, and its semi-axes move a thousand times more than its
// points; points that differ in their last bits (one processor's solver against another's)
// would give different shapes in the third digit. On the grid they are the same points, and
// give the same shape to the last bit; the grid itself moves no point by more than a few parts
// in 10^8 of the cell.
std::vector<Vector3> EllipsoidFitGrid(int count, const Vector3* points);

// Gaussian box of the points: centre = box centre, column i of the rotation = box axis i,
// semi-axis i = box extent i (largest spread first). A semi-axis of a flat or linear
// cloud is raised to 1e-3 of the largest, so every fit run has a proper ellipsoid.
// Where spreads are equal (a cube's, a sphere's points), any axes in their plane or space are
// box axes, and rounding would pick them: there the coordinate axes are taken instead, projected
// into that plane or space (the longest projection first, x before y before z).
void EllipsoidInitialGuess(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3]);

// One minimiser run with each semi-axis bounded to [D/2, 2D], the centre to the box around it
// whose half-sizes are the ellipsoid's extents along x, y, z, u to [−π, π] and v, w to [0, π].
// Reads and replaces the centre, rotation and semi-axes; returns the energy.
// The minimiser (MinimizeAbsSum, at most 128 steps) reads the points' signed distances: the
// minimum of a sum of distances sits where several of them vanish at once, and a search that
// reads only the sum stops somewhere on the creases around it, wherever its path (and so the
// last bits of the points) leads. This one ends at the minimum itself, so points that differ in
// their last bits give semi-axes that differ in about their last bits. A repeated point's
// distance is computed once (the energy still sums over every listed point).
double EllipsoidFitRun(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3]);

// Sum over the points of the distance to the ellipsoid of the parameter vector
// (D0, D1, D2, Ux, Uy, Uz, u, v, w); data is an EllipsoidFitData.
double EllipsoidEnergy(const double* parameters, void* data);

// Rotation of angle w about the axis (cos u·sin v, sin u·sin v, cos v).
Matrix3 RotationFromAngles(double u, double v, double w);

// The inverse: w in [0, π] and the axis angles of the rotation's axis; the identity
// (axis (1, 0, 0)) gives u = 0, v = π/2, w = 0.
void AnglesFromRotation(const Matrix3& rotation, double& u, double& v, double& w);
