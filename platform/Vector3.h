#pragma once

#include <cmath>
#include <cstring>

// A point or vector of three doubles, the geometry kit's 3D type.
// Comparison is exact (stored bytes), as for Vector2: "set" vector attributes are those
// that differ from ZERO bit for bit.
class Vector3 {
public:
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Vector3() = default;
    constexpr Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    double& X() { return x; }
    double& Y() { return y; }
    double& Z() { return z; }
    double X() const { return x; }
    double Y() const { return y; }
    double Z() const { return z; }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    Vector3 operator+(const Vector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vector3 operator-(const Vector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vector3 operator*(double s) const { return {x * s, y * s, z * s}; }
    // Division by zero gives the largest double in every component (callers rely on it
    // for the centroid of an empty set), never inf or NaN.
    Vector3 operator/(double s) const {
        if (s != 0.0) return {x / s, y / s, z / s};
        return {kMaxReal, kMaxReal, kMaxReal};
    }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3& operator-=(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    Vector3& operator/=(double s) { return *this = *this / s; }
    friend Vector3 operator*(double s, const Vector3& v) { return v * s; }

    bool operator==(const Vector3& v) const { return std::memcmp(this, &v, sizeof(Vector3)) == 0; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }
    bool operator<(const Vector3& v) const { return std::memcmp(this, &v, sizeof(Vector3)) < 0; }
    bool operator<=(const Vector3& v) const { return std::memcmp(this, &v, sizeof(Vector3)) <= 0; }
    bool operator>(const Vector3& v) const { return std::memcmp(this, &v, sizeof(Vector3)) > 0; }
    bool operator>=(const Vector3& v) const { return std::memcmp(this, &v, sizeof(Vector3)) >= 0; }

    double Length() const { return std::sqrt(x * x + y * y + z * z); }
    double SquaredLength() const { return x * x + y * y + z * z; }
    double Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    Vector3 Cross(const Vector3& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    // The unit cross product (zero when the vectors are parallel).
    Vector3 UnitCross(const Vector3& v) const {
        Vector3 c = Cross(v);
        c.Normalize();
        return c;
    }

    // Scales to unit length and returns the old length; a length of at most 1e-8
    // gives the zero vector and returns 0.
    double Normalize() {
        const double len = Length();
        if (len > kZeroTolerance) {
            x /= len; y /= len; z /= len;
            return len;
        }
        x = y = z = 0.0;
        return 0.0;
    }

    static constexpr double kZeroTolerance = 1e-08;
    static constexpr double kMaxReal = 1.7976931348623157e308;
    static const Vector3 ZERO;
    static const Vector3 UNIT_X;
    static const Vector3 UNIT_Y;
    static const Vector3 UNIT_Z;
};

inline const Vector3 Vector3::ZERO{0.0, 0.0, 0.0};
inline const Vector3 Vector3::UNIT_X{1.0, 0.0, 0.0};
inline const Vector3 Vector3::UNIT_Y{0.0, 1.0, 0.0};
inline const Vector3 Vector3::UNIT_Z{0.0, 0.0, 1.0};
