#pragma once

#include "platform/Vector3.h"

// A dense 3 x 3 matrix of doubles, row-major: M[r][c] and M(r, c) are row r, column c.
// Rotations act on column vectors (v' = M * v); a row vector times a matrix is the free
// operator*(Vector3, Matrix3). Right-handed: FromAxisAngle(UNIT_Z, +angle) turns x towards y.
class Matrix3 {
public:
    // The zero matrix.
    constexpr Matrix3() = default;
    // Entries row by row.
    constexpr Matrix3(double m00, double m01, double m02,
                      double m10, double m11, double m12,
                      double m20, double m21, double m22)
        : m_entry{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}
    // Three vectors as the columns (columns = true) or as the rows (columns = false).
    Matrix3(const Vector3& u, const Vector3& v, const Vector3& w, bool columns);

    static Matrix3 Zero() { return Matrix3(); }
    static Matrix3 Identity() { return Diagonal(1.0, 1.0, 1.0); }
    static Matrix3 Diagonal(double d0, double d1, double d2) {
        return Matrix3(d0, 0.0, 0.0, 0.0, d1, 0.0, 0.0, 0.0, d2);
    }
    // The rotation by angle (radians, right-handed) about axis. The axis is used as given:
    // pass a unit vector. A zero axis gives the identity.
    static Matrix3 FromAxisAngle(const Vector3& axis, double angle);
    // The product Rx(xAngle) * Ry(yAngle) * Rz(zAngle) of rotations about the coordinate axes
    // (radians), the inverse of ToEulerXYZ.
    static Matrix3 FromEulerXYZ(double xAngle, double yAngle, double zAngle);

    double* operator[](int row) { return m_entry[row]; }
    const double* operator[](int row) const { return m_entry[row]; }
    double& operator()(int row, int col) { return m_entry[row][col]; }
    double operator()(int row, int col) const { return m_entry[row][col]; }

    Vector3 GetRow(int row) const { return {m_entry[row][0], m_entry[row][1], m_entry[row][2]}; }
    Vector3 GetColumn(int col) const { return {m_entry[0][col], m_entry[1][col], m_entry[2][col]}; }
    void SetRow(int row, const Vector3& v);
    void SetColumn(int col, const Vector3& v);

    Matrix3 operator+(const Matrix3& m) const;
    Matrix3 operator-(const Matrix3& m) const;
    Matrix3 operator*(const Matrix3& m) const;
    Matrix3 operator*(double s) const;
    Matrix3 operator-() const { return *this * -1.0; }
    Vector3 operator*(const Vector3& v) const;
    friend Matrix3 operator*(double s, const Matrix3& m) { return m * s; }
    // Exact entry-by-entry comparison.
    bool operator==(const Matrix3& m) const;
    bool operator!=(const Matrix3& m) const { return !(*this == m); }

    Matrix3 Transpose() const;
    Matrix3 TransposeTimes(const Matrix3& m) const { return Transpose() * m; }   // this^T * m
    Matrix3 TimesTranspose(const Matrix3& m) const { return *this * m.Transpose(); }   // this * m^T
    double Determinant() const;
    // The inverse; the zero matrix when |determinant| <= 1e-8.
    Matrix3 Inverse() const;
    // Solves this * x = b by Gaussian elimination with partial pivoting. Returns false, and
    // leaves x unchanged, when the matrix is singular (a pivot of magnitude <= 1e-8).
    bool Solve(const Vector3& b, Vector3& x) const;

    // Axis and angle of a rotation matrix: angle = acos((trace - 1) / 2) in [0, pi], unit axis.
    // The identity (angle 0) gives the axis (1, 0, 0). For a half turn the axis sign is free.
    void ToAxisAngle(Vector3& axis, double& angle) const;
    // Angles (radians) with this = Rx(x) * Ry(y) * Rz(z) for a rotation matrix:
    //   y = asin(R[0][2]), x = atan2(-R[1][2], R[2][2]), z = atan2(-R[0][1], R[0][0]);
    //   R[0][2] >= 1:  y = pi/2,  x = atan2(R[1][0], R[1][1]),  z = 0;
    //   R[0][2] <= -1: y = -pi/2, x = -atan2(R[1][0], R[1][1]), z = 0.
    // Returns true when the angles are unique (|R[0][2]| < 1), false in the two gimbal cases.
    bool ToEulerXYZ(double& xAngle, double& yAngle, double& zAngle) const;
    // Gram-Schmidt on the columns (column 0 kept in direction); zero columns stay zero.
    void Orthonormalize();

    static constexpr double kZeroTolerance = 1e-08;

private:
    double m_entry[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
};

// A row vector times a matrix: (v^T M)^T = M^T v.
Vector3 operator*(const Vector3& v, const Matrix3& m);
