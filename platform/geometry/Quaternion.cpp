/*
 * Converts rotations between quaternions (scalar part w first), axis and angle, and matrices, and
 * composes and applies them. ToRotationMatrix and Rotate assume unit length and do not check it;
 * Normalize restores it after rounding has built up over products.
 */
#include "platform/geometry/Quaternion.h"

#include <algorithm>
#include <cmath>

// The axis must already have unit length, otherwise the result does not either; the angle is in
// radians. A quarter turn about z gives about (0.707, 0, 0, 0.707).
Quaternion Quaternion::FromAxisAngle(const Vector3& axis, double angle)
{
    const double s = std::sin(angle * 0.5);
    return {std::cos(angle * 0.5), s * axis.x, s * axis.y, s * axis.z};
}

Quaternion Quaternion::FromRotationMatrix(const Matrix3& r)
{
    // Take the largest of 4w², 4x², 4y², 4z² as the square root to keep the division well away
    // from zero.
    const double trace = r[0][0] + r[1][1] + r[2][2];
    Quaternion q;
    // For a rotation matrix the trace is 4w² - 1, so here s is above 2. A half turn about x has
    // diagonal 1, -1, -1 and trace -1; it takes the next branch with s = 4 and gives x = 1.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;   // 4w
        q = {0.25 * s, (r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s};
    } else if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) {
        const double s = std::sqrt(std::max(0.0, 1.0 + r[0][0] - r[1][1] - r[2][2])) * 2.0;   // 4x
        q = {(r[2][1] - r[1][2]) / s, 0.25 * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s};
    } else if (r[1][1] >= r[2][2]) {
        const double s = std::sqrt(std::max(0.0, 1.0 + r[1][1] - r[0][0] - r[2][2])) * 2.0;   // 4y
        q = {(r[0][2] - r[2][0]) / s, (r[0][1] + r[1][0]) / s, 0.25 * s, (r[1][2] + r[2][1]) / s};
    } else {
        const double s = std::sqrt(std::max(0.0, 1.0 + r[2][2] - r[0][0] - r[1][1])) * 2.0;   // 4z
        q = {(r[1][0] - r[0][1]) / s, (r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25 * s};
    }
    // q and -q are the same rotation; choosing w >= 0 keeps the angle within half a turn.
    if (q.w < 0.0) q = q * -1.0;
    return q;
}

Matrix3 Quaternion::ToRotationMatrix() const
{
    const double xx = x * x, yy = y * y, zz = z * z;
    const double xy = x * y, xz = x * z, yz = y * z;
    const double wx = w * x, wy = w * y, wz = w * z;
    return Matrix3(1.0 - 2.0 * (yy + zz), 2.0 * (xy - wz), 2.0 * (xz + wy),
                   2.0 * (xy + wz), 1.0 - 2.0 * (xx + zz), 2.0 * (yz - wx),
                   2.0 * (xz - wy), 2.0 * (yz + wx), 1.0 - 2.0 * (xx + yy));
}

void Quaternion::ToAxisAngle(Vector3& axis, double& angle) const
{
    const double s = std::sqrt(x * x + y * y + z * z);
    if (s > 0.0) {
        // atan2 needs only the ratio of s to w, so a non-unit length cancels out.
        angle = 2.0 * std::atan2(s, w);
        axis = Vector3(x / s, y / s, z / s);
    } else {
        angle = 0.0;
        axis = Vector3::UNIT_X;
    }
}

// Not commutative: under Rotate, the product turns by q first and then by this quaternion.
Quaternion Quaternion::operator*(const Quaternion& q) const
{
    return {w * q.w - x * q.x - y * q.y - z * q.z,
            w * q.x + x * q.w + y * q.z - z * q.y,
            w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w};
}

double Quaternion::Length() const
{
    return std::sqrt(w * w + x * x + y * y + z * z);
}

double Quaternion::Normalize()
{
    const double len = Length();
    // Too short to give a direction: the quaternion becomes zero, not the identity, and the result
    // 0 reports it.
    if (len > kZeroTolerance) {
        w /= len; x /= len; y /= len; z /= len;
        return len;
    }
    w = x = y = z = 0.0;
    return 0.0;
}

Vector3 Quaternion::Rotate(const Vector3& v) const
{
    // v + 2 u x (u x v + w v), u the vector part.
    const Vector3 u(x, y, z);
    // With t = 2 (u x v) the sum needs just two cross products. A quarter turn about z takes (1,
    // 0, 0) to (1, 0, 0) + (0, 1, 0) + (-1, 0, 0) = (0, 1, 0).
    const Vector3 t = u.Cross(v) * 2.0;
    return v + t * w + u.Cross(t);
}
