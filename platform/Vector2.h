#pragma once

#include <cmath>
#include <cstring>

// A point or vector of two doubles, the geometry kit's 2D type.
// Comparison is exact: == compares the stored bytes, and < orders by the 16 bytes of
// x then y taken as unsigned bytes in memory order (not the numeric order). Sets of
// positions keyed by Vector2 rely on that order; keep it.
class Vector2 {
public:
    double x = 0.0, y = 0.0;

    constexpr Vector2() = default;
    constexpr Vector2(double x_, double y_) : x(x_), y(y_) {}

    double& X() { return x; }
    double& Y() { return y; }
    double X() const { return x; }
    double Y() const { return y; }
    double& operator[](int i) { return i == 0 ? x : y; }
    double operator[](int i) const { return i == 0 ? x : y; }

    Vector2 operator+(const Vector2& v) const { return {x + v.x, y + v.y}; }
    Vector2 operator-(const Vector2& v) const { return {x - v.x, y - v.y}; }
    Vector2 operator*(double s) const { return {x * s, y * s}; }
    // Division by zero gives the largest double in every component (callers rely on it
    // for the centroid of an empty set), never inf or NaN.
    Vector2 operator/(double s) const {
        if (s != 0.0) return {x / s, y / s};
        return {kMaxReal, kMaxReal};
    }
    Vector2 operator-() const { return {-x, -y}; }
    Vector2& operator+=(const Vector2& v) { x += v.x; y += v.y; return *this; }
    Vector2& operator-=(const Vector2& v) { x -= v.x; y -= v.y; return *this; }
    Vector2& operator*=(double s) { x *= s; y *= s; return *this; }
    Vector2& operator/=(double s) { return *this = *this / s; }
    friend Vector2 operator*(double s, const Vector2& v) { return v * s; }

    bool operator==(const Vector2& v) const { return std::memcmp(this, &v, sizeof(Vector2)) == 0; }
    bool operator!=(const Vector2& v) const { return !(*this == v); }
    bool operator<(const Vector2& v) const { return std::memcmp(this, &v, sizeof(Vector2)) < 0; }
    bool operator<=(const Vector2& v) const { return std::memcmp(this, &v, sizeof(Vector2)) <= 0; }
    bool operator>(const Vector2& v) const { return std::memcmp(this, &v, sizeof(Vector2)) > 0; }
    bool operator>=(const Vector2& v) const { return std::memcmp(this, &v, sizeof(Vector2)) >= 0; }

    double Length() const { return std::sqrt(x * x + y * y); }
    double SquaredLength() const { return x * x + y * y; }
    double Dot(const Vector2& v) const { return x * v.x + y * v.y; }
    // The z component of the 3D cross product (this, 0) x (v, 0).
    double DotPerp(const Vector2& v) const { return x * v.y - y * v.x; }
    // (y, -x): this turned clockwise by a right angle.
    Vector2 Perp() const { return {y, -x}; }

    // Scales to unit length and returns the old length; a length of at most 1e-8
    // gives the zero vector and returns 0.
    double Normalize() {
        const double len = Length();
        if (len > kZeroTolerance) {
            x /= len; y /= len;
            return len;
        }
        x = y = 0.0;
        return 0.0;
    }

    static constexpr double kZeroTolerance = 1e-08;
    static constexpr double kMaxReal = 1.7976931348623157e308;
    static const Vector2 ZERO;
    static const Vector2 UNIT_X;
    static const Vector2 UNIT_Y;
};

inline const Vector2 Vector2::ZERO{0.0, 0.0};
inline const Vector2 Vector2::UNIT_X{1.0, 0.0};
inline const Vector2 Vector2::UNIT_Y{0.0, 1.0};
