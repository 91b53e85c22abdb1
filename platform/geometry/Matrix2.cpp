/*
 * Carries out 2 by 2 matrix arithmetic entry by entry, together with inversion, linear solving and
 * conversion to and from a rotation angle. Inverse and Solve both compare the determinant with
 * kZeroTolerance, but they report a singular matrix differently: Inverse by a zero matrix, Solve
 * by its return value.
 */
#include "platform/geometry/Matrix2.h"

#include <cmath>

Matrix2::Matrix2(const Vector2& u, const Vector2& v, bool columns)
{
    if (columns) {
        SetColumn(0, u); SetColumn(1, v);
    } else {
        SetRow(0, u); SetRow(1, v);
    }
}

Matrix2 Matrix2::FromAngle(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return Matrix2(c, -s, s, c);
}

Matrix2 Matrix2::operator+(const Matrix2& m) const
{
    return Matrix2(m_entry[0][0] + m.m_entry[0][0], m_entry[0][1] + m.m_entry[0][1],
                   m_entry[1][0] + m.m_entry[1][0], m_entry[1][1] + m.m_entry[1][1]);
}

Matrix2 Matrix2::operator-(const Matrix2& m) const
{
    return Matrix2(m_entry[0][0] - m.m_entry[0][0], m_entry[0][1] - m.m_entry[0][1],
                   m_entry[1][0] - m.m_entry[1][0], m_entry[1][1] - m.m_entry[1][1]);
}

Matrix2 Matrix2::operator*(const Matrix2& m) const
{
    const auto& a = m_entry;
    const auto& b = m.m_entry;
    return Matrix2(a[0][0] * b[0][0] + a[0][1] * b[1][0], a[0][0] * b[0][1] + a[0][1] * b[1][1],
                   a[1][0] * b[0][0] + a[1][1] * b[1][0], a[1][0] * b[0][1] + a[1][1] * b[1][1]);
}

Matrix2 Matrix2::operator*(double s) const
{
    return Matrix2(m_entry[0][0] * s, m_entry[0][1] * s, m_entry[1][0] * s, m_entry[1][1] * s);
}

Vector2 Matrix2::operator*(const Vector2& v) const
{
    return {m_entry[0][0] * v.x + m_entry[0][1] * v.y, m_entry[1][0] * v.x + m_entry[1][1] * v.y};
}

Vector2 operator*(const Vector2& v, const Matrix2& m)
{
    return {v.x * m[0][0] + v.y * m[1][0], v.x * m[0][1] + v.y * m[1][1]};
}

bool Matrix2::operator==(const Matrix2& m) const
{
    return m_entry[0][0] == m.m_entry[0][0] && m_entry[0][1] == m.m_entry[0][1] &&
           m_entry[1][0] == m.m_entry[1][0] && m_entry[1][1] == m.m_entry[1][1];
}

Matrix2 Matrix2::Inverse() const
{
    const double det = Determinant();
    // Negated so that a NaN determinant also gives the zero matrix. The limit is absolute: a
    // diagonal matrix of 1e-5 and 1e-5 has determinant 1e-10 and counts as singular.
    if (!(std::fabs(det) > kZeroTolerance)) return Matrix2();
    const double inv = 1.0 / det;
    return Matrix2(m_entry[1][1] * inv, -m_entry[0][1] * inv, -m_entry[1][0] * inv, m_entry[0][0] * inv);
}

bool Matrix2::Solve(const Vector2& b, Vector2& x) const
{
    const double det = Determinant();
    // A determinant of exactly kZeroTolerance is still solved here, while Inverse turns it down.
    if (!(std::fabs(det) >= kZeroTolerance)) return false;
    // Both components are computed before x is written, so b and x may be the same vector.
    x = Vector2((b.x * m_entry[1][1] - m_entry[0][1] * b.y) / det,
                (m_entry[0][0] * b.y - m_entry[1][0] * b.x) / det);
    return true;
}

double Matrix2::ToAngle() const
{
    // Reads the first column only, and a common positive scale cancels out.
    return std::atan2(m_entry[1][0], m_entry[0][0]);
}
