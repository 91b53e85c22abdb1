#pragma once

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

// A small dense linear-algebra library for the least-squares solves of the force inference:
// a row-major Matrix of doubles, a column Vector, a rectangular Diagonal, products,
// transposes, the singular value decomposition svd and the pseudoinverse built on it.
//
// Errors: every violated precondition (negative dimensions, mismatched products, an index
// out of range, svd of a wide matrix, ...) writes two lines to the error stream,
//     Error in routine <routine>
//     <message of the code>
// and throws MatrixLibError. A command that uses the library catches it, reports the
// message and the program goes on.

class MatrixLibError : public std::runtime_error {
public:
    // Codes and their messages:
    //  1 "Reference Out-of-Bounds!"          2 "Dimensions do not match!"
    //  3 "Operation on an empty matrix!"     4 "Invalid dimensions!"
    //  5 "Taking vector norm of non-vector! Use matrix norm?"
    //  6 "Divide by zero!"                   7 "Invalid input parameter"
    //  8 "Algorithm error"                   9 "Prohibited operation for Rows and Vectors!"
    // 10 "Given row is too long for matrix!" 11 "Invalid argument vector!"
    // 12 "Problem is too large for current limits!"
    // any other: "Miscellaneous error: <code>"
    MatrixLibError(int code, std::string routine);

    int code() const { return m_code; }
    const std::string& routine() const { return m_routine; }
    const std::string& message() const { return m_message; }   // the code's message

    static std::string MessageFor(int code);

    // Writes the two lines to std::cerr, then throws MatrixLibError(code, routine).
    [[noreturn]] static void Raise(int code, const std::string& routine);

private:
    int m_code;
    std::string m_routine;
    std::string m_message;
};

class Matrix {
public:
    // Checked view of one row: indexing a column outside 0..cols-1 raises code 1 from
    // "operator[]", like the row index.
    class RowRef {
    public:
        RowRef(double* row, int cols) : m_row(row), m_cols(cols) {}
        double& operator[](int j) const {
            if (j < 0 || j >= m_cols) MatrixLibError::Raise(1, "operator[]");
            return m_row[j];
        }
        double* data() const { return m_row; }

    private:
        double* m_row;
        int m_cols;
    };
    class ConstRowRef {
    public:
        ConstRowRef(const double* row, int cols) : m_row(row), m_cols(cols) {}
        double operator[](int j) const {
            if (j < 0 || j >= m_cols) MatrixLibError::Raise(1, "operator[]");
            return m_row[j];
        }
        const double* data() const { return m_row; }

    private:
        const double* m_row;
        int m_cols;
    };

    Matrix() = default;   // 0 x 0, no storage
    // rows x cols, every entry `value`. Negative dimensions raise "Matrix::checkdim".
    Matrix(int rows, int cols, double value = 0.0);
    Matrix(const Matrix& other) = default;
    Matrix(Matrix&& other) noexcept;
    Matrix& operator=(const Matrix& other) = default;   // self-assignment leaves it unchanged
    Matrix& operator=(Matrix&& other) noexcept;
    ~Matrix() = default;

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }

    // Row i (0 <= i < rows, else code 1 from "operator[]"), then column j, both checked.
    RowRef operator[](int i) {
        if (i < 0 || i >= m_rows) MatrixLibError::Raise(1, "operator[]");
        return RowRef(m_data.data() + static_cast<std::size_t>(i) * m_cols, m_cols);
    }
    ConstRowRef operator[](int i) const {
        if (i < 0 || i >= m_rows) MatrixLibError::Raise(1, "operator[]");
        return ConstRowRef(m_data.data() + static_cast<std::size_t>(i) * m_cols, m_cols);
    }
    // Entry (i, j), both indices checked (code 1 from "operator(,)").
    double& operator()(int i, int j) {
        if (i < 0 || i >= m_rows || j < 0 || j >= m_cols) MatrixLibError::Raise(1, "operator(,)");
        return m_data[static_cast<std::size_t>(i) * m_cols + j];
    }
    double operator()(int i, int j) const {
        if (i < 0 || i >= m_rows || j < 0 || j >= m_cols) MatrixLibError::Raise(1, "operator(,)");
        return m_data[static_cast<std::size_t>(i) * m_cols + j];
    }

    // The rows * cols entries, row after row (nullptr-like when empty). Unchecked.
    double* data() { return m_data.data(); }
    const double* data() const { return m_data.data(); }

    // Sets the shape and zero-fills every entry (nothing is allocated when a dimension is 0).
    void allocate(int rows, int cols);
    // Keeps the top-left overlap of the old and new shapes, new entries 0; the same shape
    // changes nothing.
    void resize(int rows, int cols);
    // Raises code 4 from "Matrix::checkdim" for a negative dimension.
    static void checkdim(int rows, int cols);

    // Multiplies every entry by f in place and returns a copy of the result.
    Matrix scale(double f);

    // Up to 15 rows and 6 columns, 4 significant digits, |x| < 1e-5 shown as 0.
    void print(std::ostream& os = std::cout) const;

private:
    int m_rows = 0;
    int m_cols = 0;
    std::vector<double> m_data;   // row-major, rows * cols entries
};

// A column of n doubles: a Matrix of n rows and one column, indexed by i alone.
class Vector : public Matrix {
public:
    Vector() = default;
    explicit Vector(int n, double value = 0.0) : Matrix(n, 1, value) {}
    // Copies a matrix of at most one column; a wider one raises code 2 from "Vector(Matrix)".
    Vector(const Matrix& m);   // NOLINT: implicit on purpose, products return a Matrix

    int size() const { return rows() * cols(); }
    double& operator[](int i) {
        if (i < 0 || i >= size()) MatrixLibError::Raise(1, "Vector::operator[]");
        return data()[i];
    }
    double operator[](int i) const {
        if (i < 0 || i >= size()) MatrixLibError::Raise(1, "Vector::operator[]");
        return data()[i];
    }
};

// A rows x cols matrix whose only non-zero entries are the n = min(rows, cols) entries of
// the main diagonal.
class Diagonal {
public:
    Diagonal() = default;
    // Negative dimensions raise code 4 from "Diagonal::checkdim".
    Diagonal(int rows, int cols);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    int n() const { return m_n; }

    // Diagonal entry i, 0 <= i < n (code 1 from "Diagonal::operator[]").
    double& operator[](int i) {
        if (i < 0 || i >= m_n) MatrixLibError::Raise(1, "Diagonal::operator[]");
        return m_entries[static_cast<std::size_t>(i)];
    }
    double operator[](int i) const {
        if (i < 0 || i >= m_n) MatrixLibError::Raise(1, "Diagonal::operator[]");
        return m_entries[static_cast<std::size_t>(i)];
    }
    // Entry (i, j) of the full rows x cols matrix: the diagonal entry when i == j, else 0.
    // Both indices are checked (code 1 from "Diagonal::operator(,)").
    double operator()(int i, int j) const;

    static void checkdim(int rows, int cols);

    // A 1 x c matrix gives the c x c diagonal of its row; an r x 1 matrix the r x r diagonal
    // of its column; any other shape the r x c diagonal of its main diagonal.
    static Diagonal fromMatrix(const Matrix& m);

    void sqrt();             // every entry becomes sqrt(|entry|)
    double maxabs() const;   // largest |entry|, 0 when n < 1
    // Threshold below which an entry counts as zero: machine_epsilon() * 8 * maxabs().
    double tolerance() const;

private:
    int m_rows = 0;
    int m_cols = 0;
    int m_n = 0;
    std::vector<double> m_entries;
};

// A.cols must equal B.rows (code 2 from "Matrix*Matrix"); (AB)[i][j] = sum over k ascending.
Matrix operator*(const Matrix& A, const Matrix& B);
// D.rows must equal M.cols (code 2 from "Matrix*Diagonal"); result M.rows x D.cols.
Matrix operator*(const Matrix& M, const Diagonal& D);
Matrix operator*(double f, const Matrix& M);

Matrix transpose(const Matrix& M);
Diagonal transpose(const Diagonal& D);

// The transpose of D with every entry e > D.tolerance() replaced by 1/e and every other
// entry by 0. An empty diagonal raises code 3 from "pseudoinverse(diagonal)".
Diagonal pseudoinverse(const Diagonal& D);

// Singular value decomposition A = U S V^T of an m x n matrix with m >= n (else code 4 from
// "svd()"): U is m x n with orthonormal columns, S the n x n diagonal of singular values,
// non-negative and in descending order, V is n x n orthogonal. A is not changed.
// Golub-Kahan-Reinsch: Householder bidiagonalisation, then implicitly shifted QR sweeps.
// A non-finite entry raises code 7 and a failure to converge code 8, both from "svd()".
void svd(const Matrix& A, Matrix& U, Diagonal& S, Matrix& V);
// svd of any shape: an empty A gives three empty results; a wide A is decomposed through
// its transpose with U and V exchanged, so A = U S V^T holds in every case.
void svdAny(const Matrix& A, Matrix& U, Diagonal& S, Matrix& V);
// Moore-Penrose pseudoinverse V pinv(S) U^T: singular values not above 8 eps times the
// largest count as zero. Any non-empty shape; the result is A.cols x A.rows. A matrix without
// rows or columns raises code 3 from "pseudoinverse(diagonal)", as the empty diagonal does.
Matrix pseudoinverse(const Matrix& A);

// 2^-52, computed by halving on first use and cached for the process.
double machine_epsilon();
// sqrt(a^2 + b^2) without overflow or harmful underflow.
double pythag(double a, double b);
