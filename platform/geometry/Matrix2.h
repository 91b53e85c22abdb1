#pragma once

#include "platform/Vector2.h"

// A dense 2 x 2 matrix of doubles, row-major: M[r][c] and M(r, c) are row r, column c.
// Acts on column vectors (v' = M * v).
class Matrix2 {
public:
    // The zero matrix.
    constexpr Matrix2() = default;
    constexpr Matrix2(double m00, double m01, double m10, double m11) : m_entry{{m00, m01}, {m10, m11}} {}
    // Two vectors as the columns (columns = true) or the rows (columns = false).
    Matrix2(const Vector2& u, const Vector2& v, bool columns);

    static Matrix2 Zero() { return Matrix2(); }
    static Matrix2 Identity() { return Matrix2(1.0, 0.0, 0.0, 1.0); }
    static Matrix2 Diagonal(double d0, double d1) { return Matrix2(d0, 0.0, 0.0, d1); }
    // The counter-clockwise rotation by angle (radians): ((cos a, -sin a), (sin a, cos a)).
    static Matrix2 FromAngle(double angle);

    double* operator[](int row) { return m_entry[row]; }
    const double* operator[](int row) const { return m_entry[row]; }
    double& operator()(int row, int col) { return m_entry[row][col]; }
    double operator()(int row, int col) const { return m_entry[row][col]; }
    Vector2 GetRow(int row) const { return {m_entry[row][0], m_entry[row][1]}; }
    Vector2 GetColumn(int col) const { return {m_entry[0][col], m_entry[1][col]}; }
    void SetRow(int row, const Vector2& v) { m_entry[row][0] = v.x; m_entry[row][1] = v.y; }
    void SetColumn(int col, const Vector2& v) { m_entry[0][col] = v.x; m_entry[1][col] = v.y; }

    Matrix2 operator+(const Matrix2& m) const;
    Matrix2 operator-(const Matrix2& m) const;
    Matrix2 operator*(const Matrix2& m) const;
    Matrix2 operator*(double s) const;
    Matrix2 operator-() const { return *this * -1.0; }
    Vector2 operator*(const Vector2& v) const;
    friend Matrix2 operator*(double s, const Matrix2& m) { return m * s; }
    bool operator==(const Matrix2& m) const;   // exact, entry by entry
    bool operator!=(const Matrix2& m) const { return !(*this == m); }

    Matrix2 Transpose() const { return Matrix2(m_entry[0][0], m_entry[1][0], m_entry[0][1], m_entry[1][1]); }
    Matrix2 TransposeTimes(const Matrix2& m) const { return Transpose() * m; }   // this^T * m
    Matrix2 TimesTranspose(const Matrix2& m) const { return *this * m.Transpose(); }   // this * m^T
    double Determinant() const { return m_entry[0][0] * m_entry[1][1] - m_entry[0][1] * m_entry[1][0]; }
    // The inverse; the zero matrix when |determinant| <= 1e-8.
    Matrix2 Inverse() const;
    // Solves this * x = b by Cramer's rule. Returns false, leaving x unchanged, when the
    // determinant is below 1e-8 in magnitude.
    bool Solve(const Vector2& b, Vector2& x) const;
    // The angle atan2(M[1][0], M[0][0]) of a rotation matrix, in (-pi, pi].
    double ToAngle() const;

    static constexpr double kZeroTolerance = 1e-08;

private:
    double m_entry[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
};

// A row vector times a matrix: M^T v.
Vector2 operator*(const Vector2& v, const Matrix2& m);
