#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Error raised by matrixT: an index outside the matrix, operands of the wrong shapes,
// or a singular system. what() carries the fixed texts that callers and logs show.
class matrix_error : public std::logic_error {
public:
    explicit matrix_error(const std::string& what) : std::logic_error(what) {}
};

// Dense row-major matrix of T with 0-based, range-checked element access.
//
// Copies share one reference-counted storage; the first write through a copy that
// shares it (non-const operator(), SetSize, Null, Unit, the compound assignments)
// gives that copy its own storage first, so the other copies never see the write.
// The sharing is not thread-safe beyond what std::shared_ptr gives: a matrix and its
// copies belong to one thread at a time.
template <class T>
class matrixT {
public:
    matrixT() : m_data(std::make_shared<Storage>()) {}
    matrixT(std::size_t rows, std::size_t cols, const T& value = T())
        : m_data(std::make_shared<Storage>(rows, cols, value)) {}
    matrixT(const matrixT&) = default;             // shares the storage
    matrixT& operator=(const matrixT&) = default;  // shares the storage
    matrixT(matrixT&&) noexcept = default;
    matrixT& operator=(matrixT&&) noexcept = default;
    ~matrixT() = default;

    std::size_t RowNo() const { return m_data->rows; }
    std::size_t ColNo() const { return m_data->cols; }
    std::size_t Rows() const { return m_data->rows; }
    std::size_t Cols() const { return m_data->cols; }

    // Element (row, col), both 0-based. Throws matrix_error
    // "matrixT::operator(): Index out of range!" outside the matrix.
    T& operator()(std::size_t row, std::size_t col) {
        CheckIndex(row, col);
        Detach();
        return m_data->v[row * m_data->cols + col];
    }
    const T& operator()(std::size_t row, std::size_t col) const {
        CheckIndex(row, col);
        return m_data->v[row * m_data->cols + col];
    }

    // New shape; entries that lie inside both the old and the new shape keep their
    // values, new entries are T().
    void SetSize(std::size_t rows, std::size_t cols) {
        if (rows == m_data->rows && cols == m_data->cols) return;
        auto s = std::make_shared<Storage>(rows, cols, T());
        const std::size_t r = std::min(rows, m_data->rows), c = std::min(cols, m_data->cols);
        for (std::size_t i = 0; i < r; ++i)
            for (std::size_t j = 0; j < c; ++j) s->v[i * cols + j] = m_data->v[i * m_data->cols + j];
        m_data = std::move(s);
    }
    void Resize(std::size_t rows, std::size_t cols) { SetSize(rows, cols); }

    // Every entry T() (zero for numbers); with a shape, resizes first.
    void Null() {
        Detach();
        std::fill(m_data->v.begin(), m_data->v.end(), T());
    }
    void Null(std::size_t rows, std::size_t cols) { SetSize(rows, cols); Null(); }
    // Identity on the current shape (ones on the leading diagonal, zeros elsewhere).
    void Unit() {
        Null();
        const std::size_t n = std::min(Rows(), Cols());
        for (std::size_t i = 0; i < n; ++i) m_data->v[i * Cols() + i] = T(1);
    }
    void Unit(std::size_t n) { SetSize(n, n); Unit(); }

    bool IsSquare() const { return Rows() == Cols(); }
    bool IsShared() const { return m_data.use_count() > 1; }

    // Transpose.
    matrixT operator~() const {
        matrixT r(Cols(), Rows());
        for (std::size_t i = 0; i < Rows(); ++i)
            for (std::size_t j = 0; j < Cols(); ++j) r.m_data->v[j * Rows() + i] = At(i, j);
        return r;
    }

    matrixT& operator+=(const matrixT& m) { return AddScaled(m, T(1), "matrixT::operator+=: Inconsistent matrix sizes!"); }
    matrixT& operator-=(const matrixT& m) { return AddScaled(m, T(-1), "matrixT::operator-=: Inconsistent matrix sizes!"); }
    matrixT& operator*=(const T& s) {
        Detach();
        for (T& x : m_data->v) x *= s;
        return *this;
    }
    matrixT& operator/=(const T& s) {
        Detach();
        for (T& x : m_data->v) x /= s;
        return *this;
    }
    matrixT& operator*=(const matrixT& m) { return *this = *this * m; }

    friend matrixT operator+(matrixT a, const matrixT& b) { return a += b; }
    friend matrixT operator-(matrixT a, const matrixT& b) { return a -= b; }
    friend matrixT operator-(const matrixT& a) { matrixT r = a; return r *= T(-1); }
    friend matrixT operator*(matrixT a, const T& s) { return a *= s; }
    friend matrixT operator*(const T& s, matrixT a) { return a *= s; }
    friend matrixT operator/(matrixT a, const T& s) { return a /= s; }

    // Matrix product; the column count of a must equal the row count of b, else
    // matrix_error "matrixT::operator*: Inconsistent matrices!".
    friend matrixT operator*(const matrixT& a, const matrixT& b) {
        if (a.Cols() != b.Rows()) throw matrix_error("matrixT::operator*: Inconsistent matrices!");
        const std::size_t n = a.Rows(), m = b.Cols(), p = a.Cols();
        matrixT r(n, m);
        T* out = r.m_data->v.data();
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < p; ++k) {
                const T aik = a.At(i, k);
                const T* brow = b.m_data->v.data() + k * m;
                for (std::size_t j = 0; j < m; ++j) out[i * m + j] += aik * brow[j];
            }
        return r;
    }

    friend bool operator==(const matrixT& a, const matrixT& b) {
        return a.Rows() == b.Rows() && a.Cols() == b.Cols() && a.m_data->v == b.m_data->v;
    }
    friend bool operator!=(const matrixT& a, const matrixT& b) { return !(a == b); }

    // Solution X of (*this)·X = B for a square coefficient matrix and any number of
    // right-hand columns in B: Gaussian elimination with partial pivoting (the largest
    // absolute value of the column) on the augmented matrix, then back substitution.
    // Throws "matrixT::Solve():Inconsistent matrices!" when the row counts differ or the
    // coefficient matrix is not square, and "matrixT::Solve(): Singular matrix!" when the
    // best pivot of a column is exactly 0. Nearly singular systems are solved as computed.
    matrixT Solve(const matrixT& b) const {
        const std::size_t n = Rows(), m = b.Cols();
        if (n != b.Rows() || !IsSquare()) throw matrix_error("matrixT::Solve():Inconsistent matrices!");
        const std::size_t w = n + m;
        std::vector<T> a(n * w);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) a[i * w + j] = At(i, j);
            for (std::size_t j = 0; j < m; ++j) a[i * w + n + j] = b.At(i, j);
        }
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t piv = k;
            T best = Abs(a[k * w + k]);
            for (std::size_t i = k + 1; i < n; ++i)
                if (Abs(a[i * w + k]) > best) { best = Abs(a[i * w + k]); piv = i; }
            if (best == T(0)) throw matrix_error("matrixT::Solve(): Singular matrix!");
            if (piv != k)
                for (std::size_t j = k; j < w; ++j) std::swap(a[k * w + j], a[piv * w + j]);
            const T p = a[k * w + k];
            for (std::size_t i = k + 1; i < n; ++i) {
                const T f = a[i * w + k] / p;
                if (f == T(0)) continue;
                for (std::size_t j = k; j < w; ++j) a[i * w + j] -= f * a[k * w + j];
            }
        }
        matrixT x(n, m);
        for (std::size_t c = 0; c < m; ++c)
            for (std::size_t ii = n; ii-- > 0;) {
                T s = a[ii * w + n + c];
                for (std::size_t j = ii + 1; j < n; ++j) s -= a[ii * w + j] * x.m_data->v[j * m + c];
                x.m_data->v[ii * m + c] = s / a[ii * w + ii];
            }
        return x;
    }

    // Determinant by elimination with partial pivoting; 0 when a column has no non-zero
    // pivot. Throws "matrixT::Det(): Determinant of a non-square matrix!" otherwise.
    T Det() const {
        if (!IsSquare()) throw matrix_error("matrixT::Det(): Determinant of a non-square matrix!");
        const std::size_t n = Rows();
        std::vector<T> a = m_data->v;
        T det = T(1);
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t piv = k;
            T best = Abs(a[k * n + k]);
            for (std::size_t i = k + 1; i < n; ++i)
                if (Abs(a[i * n + k]) > best) { best = Abs(a[i * n + k]); piv = i; }
            if (best == T(0)) return T(0);
            if (piv != k) {
                for (std::size_t j = k; j < n; ++j) std::swap(a[k * n + j], a[piv * n + j]);
                det = -det;
            }
            const T p = a[k * n + k];
            det *= p;
            for (std::size_t i = k + 1; i < n; ++i) {
                const T f = a[i * n + k] / p;
                for (std::size_t j = k; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
            }
        }
        return det;
    }

    // Inverse: the solution of (*this)·X = I, with Solve's errors; a non-square matrix
    // throws "matrixT::Inv(): Inversion of a non-square matrix!".
    matrixT Inv() const {
        if (!IsSquare()) throw matrix_error("matrixT::Inv(): Inversion of a non-square matrix!");
        matrixT id;
        id.Unit(Rows());
        return Solve(id);
    }
    matrixT operator!() const { return Inv(); }

private:
    struct Storage {
        std::size_t rows = 0, cols = 0;
        std::vector<T> v;
        Storage() = default;
        Storage(std::size_t r, std::size_t c, const T& value) : rows(r), cols(c), v(r * c, value) {}
    };

    static T Abs(const T& x) { return x < T(0) ? -x : x; }
    const T& At(std::size_t r, std::size_t c) const { return m_data->v[r * m_data->cols + c]; }
    void CheckIndex(std::size_t row, std::size_t col) const {
        if (row >= m_data->rows || col >= m_data->cols)
            throw matrix_error("matrixT::operator(): Index out of range!");
    }
    void Detach() {
        if (m_data.use_count() > 1) m_data = std::make_shared<Storage>(*m_data);
    }
    matrixT& AddScaled(const matrixT& m, const T& s, const char* err) {
        if (Rows() != m.Rows() || Cols() != m.Cols()) throw matrix_error(err);
        Detach();  // entry i reads only entry i of m, so m may be *this
        const std::vector<T>& other = m.m_data->v;
        for (std::size_t i = 0; i < other.size(); ++i) m_data->v[i] += s * other[i];
        return *this;
    }

    std::shared_ptr<Storage> m_data;
};
