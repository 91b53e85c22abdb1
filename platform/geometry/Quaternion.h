#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Matrix3.h"

// A quaternion w + x i + y j + z k of doubles. A unit quaternion (cos(a/2), sin(a/2) axis)
// is the right-handed rotation by the angle a (radians) about the unit axis.
class Quaternion {
public:
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;

    constexpr Quaternion() = default;   // the identity rotation
    constexpr Quaternion(double w_, double x_, double y_, double z_) : w(w_), x(x_), y(y_), z(z_) {}

    // (cos(angle/2), sin(angle/2) axis). The axis is used as given (pass a unit vector); a
    // zero axis gives (cos(angle/2), 0, 0, 0), whose rotation matrix is the identity.
    static Quaternion FromAxisAngle(const Vector3& axis, double angle);
    // The unit quaternion of a rotation matrix (w >= 0).
    static Quaternion FromRotationMatrix(const Matrix3& rot);

    // The rotation matrix of a unit quaternion, from the entries as they stand (no
    // normalisation): [[1-2(y²+z²), 2(xy-wz), 2(xz+wy)], [2(xy+wz), 1-2(x²+z²), 2(yz-wx)],
    // [2(xz-wy), 2(yz+wx), 1-2(x²+y²)]].
    Matrix3 ToRotationMatrix() const;
    // Angle in [0, 2 pi] and unit axis of a unit quaternion; no rotation gives angle 0 and the
    // axis (1, 0, 0).
    void ToAxisAngle(Vector3& axis, double& angle) const;

    Quaternion operator*(const Quaternion& q) const;   // Hamilton product: this then q applied first
    Quaternion operator+(const Quaternion& q) const { return {w + q.w, x + q.x, y + q.y, z + q.z}; }
    Quaternion operator*(double s) const { return {w * s, x * s, y * s, z * s}; }
    bool operator==(const Quaternion& q) const { return w == q.w && x == q.x && y == q.y && z == q.z; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }

    Quaternion Conjugate() const { return {w, -x, -y, -z}; }
    double Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    double Length() const;
    // Scales to unit length and returns the old length; a length of at most 1e-8 gives the
    // zero quaternion and returns 0.
    double Normalize();
    // The vector rotated by this unit quaternion (q v q*).
    Vector3 Rotate(const Vector3& v) const;

    static constexpr double kZeroTolerance = 1e-08;
};
