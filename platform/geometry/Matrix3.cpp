/*
 * Carries out 3 by 3 matrix arithmetic, linear solving and the conversions between rotation
 * matrices and axis-angle or Euler form. ToAxisAngle and ToEulerXYZ read the entries by the sign
 * layout that FromAxisAngle and FromEulerXYZ write, so the two sides of a pair must change
 * together. Inverse tests the determinant against kZeroTolerance, whereas Solve tests each pivot,
 * so near the limit one may accept a matrix that the other turns down. The extraction methods
 * expect a rotation; Orthonormalize restores perpendicular unit columns to a matrix that has
 * drifted.
 */
#include "platform/geometry/Matrix3.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

Matrix3::Matrix3(const Vector3& u, const Vector3& v, const Vector3& w, bool columns)
{
    if (columns) {
        SetColumn(0, u); SetColumn(1, v); SetColumn(2, w);
    } else {
        SetRow(0, u); SetRow(1, v); SetRow(2, w);
    }
}

// The axis must have unit length, since it is used as given. A quarter turn about (0, 0, 1) has c
// = 0, s = 1 and oc = 1, giving the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), which take x to y.
Matrix3 Matrix3::FromAxisAngle(const Vector3& axis, double angle)
{
    // Rodrigues: R = c I + (1 - c) a a^T + s [a]x
    const double c = std::cos(angle), s = std::sin(angle), oc = 1.0 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    return Matrix3(c + oc * x * x, oc * x * y - s * z, oc * x * z + s * y,
                   oc * x * y + s * z, c + oc * y * y, oc * y * z - s * x,
                   oc * x * z - s * y, oc * y * z + s * x, c + oc * z * z);
}

Matrix3 Matrix3::FromEulerXYZ(double xAngle, double yAngle, double zAngle)
{
    const double cx = std::cos(xAngle), sx = std::sin(xAngle);
    const double cy = std::cos(yAngle), sy = std::sin(yAngle);
    const double cz = std::cos(zAngle), sz = std::sin(zAngle);
    const Matrix3 rx(1.0, 0.0, 0.0, 0.0, cx, -sx, 0.0, sx, cx);
    const Matrix3 ry(cy, 0.0, sy, 0.0, 1.0, 0.0, -sy, 0.0, cy);
    const Matrix3 rz(cz, -sz, 0.0, sz, cz, 0.0, 0.0, 0.0, 1.0);
    // A column vector is turned about z first, then y, then x. Entry [0][2] of the product is
    // sin(yAngle); the rest of row 0 and of column 2 carry the other two angles, each multiplied
    // by cos(yAngle).
    return rx * (ry * rz);
}

void Matrix3::SetRow(int row, const Vector3& v)
{
    m_entry[row][0] = v.x; m_entry[row][1] = v.y; m_entry[row][2] = v.z;
}

void Matrix3::SetColumn(int col, const Vector3& v)
{
    m_entry[0][col] = v.x; m_entry[1][col] = v.y; m_entry[2][col] = v.z;
}

Matrix3 Matrix3::operator+(const Matrix3& m) const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m_entry[i][j] = m_entry[i][j] + m.m_entry[i][j];
    return r;
}

Matrix3 Matrix3::operator-(const Matrix3& m) const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m_entry[i][j] = m_entry[i][j] - m.m_entry[i][j];
    return r;
}

Matrix3 Matrix3::operator*(const Matrix3& m) const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m_entry[i][j] = m_entry[i][0] * m.m_entry[0][j] + m_entry[i][1] * m.m_entry[1][j] +
                              m_entry[i][2] * m.m_entry[2][j];
    return r;
}

Matrix3 Matrix3::operator*(double s) const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m_entry[i][j] = m_entry[i][j] * s;
    return r;
}

Vector3 Matrix3::operator*(const Vector3& v) const
{
    return {m_entry[0][0] * v.x + m_entry[0][1] * v.y + m_entry[0][2] * v.z,
            m_entry[1][0] * v.x + m_entry[1][1] * v.y + m_entry[1][2] * v.z,
            m_entry[2][0] * v.x + m_entry[2][1] * v.y + m_entry[2][2] * v.z};
}

Vector3 operator*(const Vector3& v, const Matrix3& m)
{
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
            v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}

bool Matrix3::operator==(const Matrix3& m) const
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m_entry[i][j] != m.m_entry[i][j]) return false;
    return true;
}

Matrix3 Matrix3::Transpose() const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m_entry[i][j] = m_entry[j][i];
    return r;
}

double Matrix3::Determinant() const
{
    const auto& a = m_entry;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

Matrix3 Matrix3::Inverse() const
{
    const auto& a = m_entry;
    // Adjugate (transposed cofactors) over the determinant.
    Matrix3 adj(a[1][1] * a[2][2] - a[1][2] * a[2][1], a[0][2] * a[2][1] - a[0][1] * a[2][2],
                a[0][1] * a[1][2] - a[0][2] * a[1][1],
                a[1][2] * a[2][0] - a[1][0] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
                a[0][2] * a[1][0] - a[0][0] * a[1][2],
                a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1],
                a[0][0] * a[1][1] - a[0][1] * a[1][0]);
    // Expands along row 0 with the cofactors already in the first column of adj.
    const double det = a[0][0] * adj.m_entry[0][0] + a[0][1] * adj.m_entry[1][0] +
                       a[0][2] * adj.m_entry[2][0];
    // Negated so that a NaN determinant takes this exit too.
    if (!(std::fabs(det) > kZeroTolerance)) return Matrix3();
    return adj * (1.0 / det);
}

bool Matrix3::Solve(const Vector3& b, Vector3& x) const
{
    // Elimination works on a copy with b as fourth column, so the matrix itself stays unchanged.
    double a[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) a[i][j] = m_entry[i][j];
        a[i][3] = b[i];
    }
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        // Taking the largest entry as pivot keeps each factor f at most 1 in size, which limits
        // the growth of rounding errors.
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Leaves x untouched, as it is written only after the back substitution. Passing this test
        // also makes the later divisions by a[i][i] well defined.
        if (!(std::fabs(a[pivot][col]) > kZeroTolerance)) return false;
        if (pivot != col)
            for (int j = 0; j < 4; ++j) std::swap(a[pivot][j], a[col][j]);
        for (int r = col + 1; r < 3; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int j = col; j < 4; ++j) a[r][j] -= f * a[col][j];
        }
    }
    Vector3 out;
    for (int i = 2; i >= 0; --i) {
        double s = a[i][3];
        for (int j = i + 1; j < 3; ++j) s -= a[i][j] * out[j];
        out[i] = s / a[i][i];
    }
    x = out;
    return true;
}

void Matrix3::ToAxisAngle(Vector3& axis, double& angle) const
{
    const auto& r = m_entry;
    // The trace of a rotation is 1 + 2 cos(angle). Rounding can carry the result slightly past 1
    // or -1, hence the clamp.
    const double cosine = std::clamp((r[0][0] + r[1][1] + r[2][2] - 1.0) * 0.5, -1.0, 1.0);
    // The antisymmetric part is 2 sin(angle) [axis]x. atan2 of sine and cosine is the angle of
    // acos(cosine), without acos's loss of precision near a half turn.
    Vector3 v(r[2][1] - r[1][2], r[0][2] - r[2][0], r[1][0] - r[0][1]);
    const double len = v.Length();
    // As len is not negative, the angle lies in [0, pi] and the axis carries the sense of the
    // turn. For a quarter turn about z, v = (0, 0, 2) and cosine = 0, so the angle is pi/2 and the
    // axis (0, 0, 1).
    angle = std::atan2(0.5 * len, cosine);
    if (angle == 0.0) {
        axis = Vector3::UNIT_X;
        return;
    }
    // At the limit of -0.9 the sine is still about 0.44, enough to take the axis from v; beyond it
    // v fades towards zero.
    if (cosine > -0.9 && len > 0.0) {
        axis = v / len;
        return;
    }
    if (cosine > -0.9) {   // rounding left a tiny angle without an antisymmetric part
        axis = Vector3::UNIT_X;
        return;
    }
    // Near a half turn sin(angle) vanishes; the symmetric part R + R^T = 2 (1 - c) a a^T + 2c I
    // holds the axis. Take the row of the largest diagonal entry of a a^T.
    const double oc = 1.0 - cosine;
    // The squared components of a unit axis add up to 1, so the largest is at least 1/3 and its
    // row cannot vanish. That row is the axis times one component, which Normalize removes up to
    // sign. A half turn about y has the diagonal (-1, 1, -1), so i = 1 and a = (0, 1, 0).
    int i = 0;
    if (r[1][1] > r[i][i]) i = 1;
    if (r[2][2] > r[i][i]) i = 2;
    Vector3 a;
    for (int j = 0; j < 3; ++j)
        a[j] = (j == i) ? (r[i][i] - cosine) / oc : (r[i][j] + r[j][i]) * 0.5 / oc;
    a.Normalize();
    if (a.Dot(v) < 0.0) a = -a;   // keep the sense the antisymmetric part still shows
    axis = a;
}

bool Matrix3::ToEulerXYZ(double& xAngle, double& yAngle, double& zAngle) const
{
    const auto& r = m_entry;
    constexpr double halfPi = std::numbers::pi / 2.0;
    // With y at a quarter turn, x and z turn about the same line and only their sum is fixed, or
    // their difference at the opposite end. All of it goes to xAngle, and false tells the caller
    // that the split is not unique.
    if (r[0][2] >= 1.0) {
        yAngle = halfPi;
        xAngle = std::atan2(r[1][0], r[1][1]);
        zAngle = 0.0;
        return false;
    }
    if (r[0][2] <= -1.0) {
        yAngle = -halfPi;
        xAngle = -std::atan2(r[1][0], r[1][1]);
        zAngle = 0.0;
        return false;
    }
    // Here the entry lies strictly between -1 and 1, so asin is defined and cos(yAngle) is
    // positive, which lets it cancel in both atan2 calls.
    yAngle = std::asin(r[0][2]);
    xAngle = std::atan2(-r[1][2], r[2][2]);
    zAngle = std::atan2(-r[0][1], r[0][0]);
    return true;
}

// Gram-Schmidt on the columns, in an order that matters: column 0 keeps its direction, and each
// later column loses its parts along the earlier ones, which must already be unit vectors for the
// projections to be right. Column 2 is projected, not rebuilt by a cross product, so a mirrored
// matrix stays mirrored. The columns must be linearly independent.
void Matrix3::Orthonormalize()
{
    Vector3 c0 = GetColumn(0), c1 = GetColumn(1), c2 = GetColumn(2);
    c0.Normalize();
    c1 -= c0 * c0.Dot(c1);
    c1.Normalize();
    c2 -= c0 * c0.Dot(c2) + c1 * c1.Dot(c2);
    c2.Normalize();
    SetColumn(0, c0); SetColumn(1, c1); SetColumn(2, c2);
}
