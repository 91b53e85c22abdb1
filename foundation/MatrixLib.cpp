#include "foundation/MatrixLib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <utility>

// ---------------------------------------------------------------------------------------
// Errors

MatrixLibError::MatrixLibError(int code, std::string routine)
    : std::runtime_error("Error in routine " + routine + "\n" + MessageFor(code)),
      m_code(code),
      m_routine(std::move(routine)),
      m_message(MessageFor(code)) {}

std::string MatrixLibError::MessageFor(int code) {
    switch (code) {
        case 1: return "Reference Out-of-Bounds!";
        case 2: return "Dimensions do not match!";
        case 3: return "Operation on an empty matrix!";
        case 4: return "Invalid dimensions!";
        case 5: return "Taking vector norm of non-vector! Use matrix norm?";
        case 6: return "Divide by zero!";
        case 7: return "Invalid input parameter";
        case 8: return "Algorithm error";
        case 9: return "Prohibited operation for Rows and Vectors!";
        case 10: return "Given row is too long for matrix!";
        case 11: return "Invalid argument vector!";
        case 12: return "Problem is too large for current limits!";
        default: return "Miscellaneous error: " + std::to_string(code);
    }
}

void MatrixLibError::Raise(int code, const std::string& routine) {
    MatrixLibError error(code, routine);
    std::cerr << "Error in routine " << routine << '\n' << error.message() << '\n';
    std::cerr.flush();
    throw error;
}

// ---------------------------------------------------------------------------------------
// Small kernels on contiguous arrays; the SVD and the products spend nearly all their time
// here. Each is written once on four-double vectors and compiled twice, for AVX2 and for
// the baseline, chosen at run time. Both builds do the same arithmetic in the same order
// lane by lane (no fused multiply-add), so results do not depend on the processor.

namespace {

typedef double Quad __attribute__((vector_size(32)));

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Four partial sums, s[r] over the indices i = r (mod 4), then (s0 + s1) + (s2 + s3).
inline __attribute__((always_inline)) double DotBody(const double* x, const double* y, std::size_t n) {
    Quad acc = {0.0, 0.0, 0.0, 0.0};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Quad a, b;
        std::memcpy(&a, x + i, sizeof a);
        std::memcpy(&b, y + i, sizeof b);
        acc += a * b;
    }
    double s0 = acc[0];
    for (; i < n; ++i) s0 += x[i] * y[i];
    return (s0 + acc[1]) + (acc[2] + acc[3]);
}

// y += a x
inline __attribute__((always_inline)) void AxpyBody(double a, const double* x, double* y, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Quad xv, yv;
        std::memcpy(&xv, x + i, sizeof xv);
        std::memcpy(&yv, y + i, sizeof yv);
        yv += a * xv;
        std::memcpy(y + i, &yv, sizeof yv);
    }
    for (; i < n; ++i) y[i] += a * x[i];
}

// Body compiled twice, for AVX2 and for the base instruction set; the processor picks.
template <auto Body, class... Args>
__attribute__((target("avx2"))) auto WithAvx2(Args... args) {
    return Body(args...);
}
template <auto Body, class... Args>
auto WithBase(Args... args) {
    return Body(args...);
}
template <auto Body, class... Args>
auto Dispatch(Args... args) {
    return HasAvx2() ? WithAvx2<Body>(args...) : WithBase<Body>(args...);
}

double Dot(const double* x, const double* y, std::size_t n) { return Dispatch<DotBody>(x, y, n); }
void Axpy(double a, const double* x, double* y, std::size_t n) { Dispatch<AxpyBody>(a, x, y, n); }

// One recorded step of the QR sweeps on a factor's columns: a rotation of columns a and b,
//     (col a, col b) <- (c col a + s col b, -s col a + c col b),
// or, when b < 0, the negation of column a. Columns are storage columns of a panel.
struct PanelOp {
    int a, b;
    double c, s;
};

// Applies ops in order to one panel: `rows` (a multiple of 4) entries per column,
// column j at base + j * rows.
inline __attribute__((always_inline)) void PanelOpsBody(double* base, int rows, const PanelOp* ops,
                                                        std::size_t count) {
    for (std::size_t o = 0; o < count; ++o) {
        const PanelOp& op = ops[o];
        double* x = base + static_cast<std::size_t>(op.a) * rows;
        if (op.b < 0) {
            for (int r = 0; r < rows; ++r) x[r] = -x[r];
            continue;
        }
        double* y = base + static_cast<std::size_t>(op.b) * rows;
        const double c = op.c, s = op.s;
        for (int r = 0; r < rows; r += 4) {
            Quad xv, yv;
            std::memcpy(&xv, x + r, sizeof xv);
            std::memcpy(&yv, y + r, sizeof yv);
            const Quad xn = c * xv + s * yv;
            const Quad yn = c * yv - s * xv;
            std::memcpy(x + r, &xn, sizeof xn);
            std::memcpy(y + r, &yn, sizeof yn);
        }
    }
}

void ApplyPanelOps(double* base, int rows, const PanelOp* ops, std::size_t count) {
    Dispatch<PanelOpsBody>(base, rows, ops, count);
}

void Scale(double* x, std::size_t n, double f) {
    for (std::size_t i = 0; i < n; ++i) x[i] *= f;
}

// dst (cols x rows, row-major) = transpose of src (rows x cols, row-major), in tiles so
// both sides stay in cache.
void TransposeInto(const double* src, int rows, int cols, double* dst) {
    constexpr int kTile = 32;
    for (int i0 = 0; i0 < rows; i0 += kTile) {
        const int i1 = std::min(rows, i0 + kTile);
        for (int j0 = 0; j0 < cols; j0 += kTile) {
            const int j1 = std::min(cols, j0 + kTile);
            for (int i = i0; i < i1; ++i)
                for (int j = j0; j < j1; ++j)
                    dst[static_cast<std::size_t>(j) * rows + i] = src[static_cast<std::size_t>(i) * cols + j];
        }
    }
}

// C (rows x cols) += A (rows x inner) B (inner x cols), all row-major and contiguous.
// Blocked over k and j so a panel of B stays in cache while every row of A passes over it;
// each C[i][j] still receives its terms in ascending k.
void MultiplyAdd(const double* A, const double* B, double* C, int rows, int inner, int cols) {
    constexpr int kBlockK = 128;
    constexpr int kBlockJ = 1024;
    for (int j0 = 0; j0 < cols; j0 += kBlockJ) {
        const std::size_t width = static_cast<std::size_t>(std::min(cols, j0 + kBlockJ) - j0);
        for (int k0 = 0; k0 < inner; k0 += kBlockK) {
            const int k1 = std::min(inner, k0 + kBlockK);
            for (int i = 0; i < rows; ++i) {
                const double* a = A + static_cast<std::size_t>(i) * inner;
                double* c = C + static_cast<std::size_t>(i) * cols + j0;
                for (int k = k0; k < k1; ++k)
                    Axpy(a[k], B + static_cast<std::size_t>(k) * cols + j0, c, width);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Matrix

Matrix::Matrix(int rows, int cols, double value) {
    allocate(rows, cols);
    if (value != 0.0) std::fill(m_data.begin(), m_data.end(), value);
}

Matrix::Matrix(Matrix&& other) noexcept
    : m_rows(std::exchange(other.m_rows, 0)),
      m_cols(std::exchange(other.m_cols, 0)),
      m_data(std::move(other.m_data)) {
    other.m_data.clear();
}

Matrix& Matrix::operator=(Matrix&& other) noexcept {
    if (this != &other) {
        m_rows = std::exchange(other.m_rows, 0);
        m_cols = std::exchange(other.m_cols, 0);
        m_data = std::move(other.m_data);
        other.m_data.clear();
    }
    return *this;
}

void Matrix::checkdim(int rows, int cols) {
    if (rows < 0 || cols < 0) MatrixLibError::Raise(4, "Matrix::checkdim");
}

void Matrix::allocate(int rows, int cols) {
    checkdim(rows, cols);
    m_rows = rows;
    m_cols = cols;
    m_data.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
}

void Matrix::resize(int rows, int cols) {
    if (rows == m_rows && cols == m_cols) return;
    checkdim(rows, cols);
    std::vector<double> fresh(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
    const int keepRows = std::min(rows, m_rows);
    const int keepCols = std::min(cols, m_cols);
    for (int i = 0; i < keepRows; ++i)
        std::copy_n(m_data.data() + static_cast<std::size_t>(i) * m_cols, keepCols,
                    fresh.data() + static_cast<std::size_t>(i) * cols);
    m_rows = rows;
    m_cols = cols;
    m_data = std::move(fresh);
}

Matrix Matrix::scale(double f) {
    Scale(m_data.data(), m_data.size(), f);
    return *this;
}

void Matrix::print(std::ostream& os) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (std::min(m_rows, m_cols) == 0) {
        out << "(matrix is empty)\n";
        os << out.str();
        return;
    }
    out << "Matrix is " << m_rows << " rows by " << m_cols << " columns:\n";
    const int shownRows = std::min(m_rows, 15);
    const int shownCols = std::min(m_cols, 6);
    out << std::setprecision(4);
    for (int i = 0; i < shownRows; ++i) {
        out << std::setw(2) << i << ":";
        for (int j = 0; j < shownCols; ++j) {
            double x = m_data[static_cast<std::size_t>(i) * m_cols + j];
            if (std::fabs(x) < 0.00001) x = 0.0;
            out << std::setw(10) << x << " ";
        }
        if (shownCols < m_cols) out << "...";
        out << "\n";
    }
    if (shownRows < m_rows) out << "          ...\n";
    out << "\n";
    os << out.str();
}

// ---------------------------------------------------------------------------------------
// Vector

Vector::Vector(const Matrix& m) {
    if (m.cols() > 1) MatrixLibError::Raise(2, "Vector(Matrix)");
    Matrix::operator=(m);
}

// ---------------------------------------------------------------------------------------
// Diagonal

Diagonal::Diagonal(int rows, int cols) {
    checkdim(rows, cols);
    m_rows = rows;
    m_cols = cols;
    m_n = std::min(rows, cols);
    m_entries.assign(static_cast<std::size_t>(m_n), 0.0);
}

void Diagonal::checkdim(int rows, int cols) {
    if (rows < 0 || cols < 0) MatrixLibError::Raise(4, "Diagonal::checkdim");
}

double Diagonal::operator()(int i, int j) const {
    if (i < 0 || i >= m_rows || j < 0 || j >= m_cols) MatrixLibError::Raise(1, "Diagonal::operator(,)");
    return i == j ? m_entries[static_cast<std::size_t>(i)] : 0.0;
}

Diagonal Diagonal::fromMatrix(const Matrix& m) {
    const int r = m.rows(), c = m.cols();
    if (r == 1) {
        Diagonal d(c, c);
        std::copy_n(m.data(), c, d.m_entries.data());
        return d;
    }
    if (c == 1) {
        Diagonal d(r, r);
        std::copy_n(m.data(), r, d.m_entries.data());
        return d;
    }
    Diagonal d(r, c);
    for (int i = 0; i < d.m_n; ++i) d.m_entries[static_cast<std::size_t>(i)] = m.data()[static_cast<std::size_t>(i) * c + i];
    return d;
}

void Diagonal::sqrt() {
    for (double& e : m_entries) e = std::sqrt(std::fabs(e));
}

double Diagonal::maxabs() const {
    double m = 0.0;
    for (double e : m_entries) m = std::max(m, std::fabs(e));
    return m;
}

double Diagonal::tolerance() const { return machine_epsilon() * (8.0 * maxabs()); }

// ---------------------------------------------------------------------------------------
// Products and transposes

Matrix operator*(const Matrix& A, const Matrix& B) {
    if (A.cols() != B.rows()) MatrixLibError::Raise(2, "Matrix*Matrix");
    Matrix C(A.rows(), B.cols());
    if (A.rows() > 0 && A.cols() > 0 && B.cols() > 0)
        MultiplyAdd(A.data(), B.data(), C.data(), A.rows(), A.cols(), B.cols());
    return C;
}

Matrix operator*(const Matrix& M, const Diagonal& D) {
    if (D.rows() != M.cols()) MatrixLibError::Raise(2, "Matrix*Diagonal");
    Matrix R(M.rows(), D.cols());
    const int n = D.n();
    for (int i = 0; i < M.rows(); ++i) {
        const double* m = M.data() + static_cast<std::size_t>(i) * M.cols();
        double* r = R.data() + static_cast<std::size_t>(i) * R.cols();
        for (int j = 0; j < n; ++j) r[j] = m[j] * D[j];
    }
    return R;
}

Matrix operator*(double f, const Matrix& M) {
    Matrix R(M);
    Scale(R.data(), static_cast<std::size_t>(R.rows()) * R.cols(), f);
    return R;
}

Matrix transpose(const Matrix& M) {
    Matrix T(M.cols(), M.rows());
    if (M.rows() > 0 && M.cols() > 0) TransposeInto(M.data(), M.rows(), M.cols(), T.data());
    return T;
}

Diagonal transpose(const Diagonal& D) {
    Diagonal T(D.cols(), D.rows());
    for (int i = 0; i < D.n(); ++i) T[i] = D[i];
    return T;
}

Diagonal pseudoinverse(const Diagonal& D) {
    if (D.n() < 1) MatrixLibError::Raise(3, "pseudoinverse(diagonal)");
    const double tol = D.tolerance();
    Diagonal P = transpose(D);
    for (int i = 0; i < P.n(); ++i) P[i] = P[i] > tol ? 1.0 / P[i] : 0.0;
    return P;
}

// ---------------------------------------------------------------------------------------
// Machine constants

double machine_epsilon() {
    static const double eps = [] {
        volatile double b = 1.0;   // volatile: every sum is rounded to double
        for (int halvings = 0; halvings < 100; ++halvings) {
            volatile double sum = 1.0 + b;
            if (sum == 1.0) return 2.0 * b;
            b = b / 2.0;
        }
        return 1e-9;
    }();
    return eps;
}

double pythag(double a, double b) {
    const double absa = std::fabs(a), absb = std::fabs(b);
    if (absb > absa) {
        const double r = a / b;
        return absb * std::sqrt(1.0 + r * r);
    }
    if (a == 0.0) return 0.0;
    const double r = b / a;
    return absa * std::sqrt(1.0 + r * r);
}

// ---------------------------------------------------------------------------------------
// Singular value decomposition

namespace {

// The Householder steps of Golub-Kahan-Reinsch work on whole columns, so the work copy of
// A and the factors U and V are kept column by column while they run: col[j] points at
// column j, contiguous.
struct ColumnStore {
    std::vector<double> block;
    std::vector<double*> col;
    ColumnStore(int length, int count)
        : block(static_cast<std::size_t>(length) * static_cast<std::size_t>(count), 0.0),
          col(static_cast<std::size_t>(count)) {
        for (int j = 0; j < count; ++j) col[static_cast<std::size_t>(j)] = block.data() + static_cast<std::size_t>(j) * length;
    }
    double* operator[](int j) { return col[static_cast<std::size_t>(j)]; }
    void Release() {
        std::vector<double>().swap(block);
        std::vector<double*>().swap(col);
    }
};

// The factors U and V during the QR sweeps. A sweep rotates neighbouring columns from
// the top of the active block to its bottom; applied one rotation at a time, every sweep
// streams the whole of U (tens of megabytes for large problems) through the cache. Instead
// the rotations are recorded and applied in batches, panel by panel: a panel holds
// kRows rows of every column, column-major inside the panel, and stays in cache while the
// whole batch runs over it. Each entry sees exactly the arithmetic it would have seen with
// the rotations applied at once, in the same order.
class RotationPanels {
public:
    static constexpr int kRows = 64;

    RotationPanels(ColumnStore& store, int length, int count)
        : m_length(length),
          m_count(count),
          m_panels((length + kRows - 1) / kRows),
          m_block(static_cast<std::size_t>(m_panels) * kRows * static_cast<std::size_t>(count), 0.0),
          m_physical(static_cast<std::size_t>(count)) {
        for (int j = 0; j < count; ++j) {
            m_physical[static_cast<std::size_t>(j)] = j;
            const double* c = store[j];
            for (int i = 0; i < length; ++i) *Entry(i, j) = c[i];
        }
        m_ops.reserve(BatchSize());
    }

    // (col a, col b) <- (c col a + s col b, -s col a + c col b), a and b logical columns.
    void Rotate(int a, int b, double c, double s) {
        m_ops.push_back({Physical(a), Physical(b), c, s});
        if (m_ops.size() >= BatchSize()) Flush();
    }
    void Negate(int a) {
        m_ops.push_back({Physical(a), -1, 0.0, 0.0});
        if (m_ops.size() >= BatchSize()) Flush();
    }
    // Exchanging two columns only relabels them; recorded operations keep their storage.
    void Swap(int a, int b) { std::swap(m_physical[static_cast<std::size_t>(a)], m_physical[static_cast<std::size_t>(b)]); }

    void ToMatrix(Matrix& out) {
        Flush();
        out.allocate(m_length, m_count);
        double* dst = out.data();
        for (int i = 0; i < m_length; ++i)
            for (int j = 0; j < m_count; ++j) dst[static_cast<std::size_t>(i) * m_count + j] = *Entry(i, Physical(j));
    }

private:
    std::size_t BatchSize() const { return static_cast<std::size_t>(std::max(256, 8 * m_count)); }
    int Physical(int j) const { return m_physical[static_cast<std::size_t>(j)]; }
    double* Panel(int panel) { return m_block.data() + static_cast<std::size_t>(panel) * kRows * m_count; }
    double* Entry(int i, int storageCol) {
        return Panel(i / kRows) + static_cast<std::size_t>(storageCol) * kRows + i % kRows;
    }

    void Flush() {
        for (int panel = 0; panel < m_panels; ++panel) ApplyPanelOps(Panel(panel), kRows, m_ops.data(), m_ops.size());
        m_ops.clear();
    }

    int m_length, m_count, m_panels;
    std::vector<double> m_block;
    std::vector<int> m_physical;   // logical column -> storage column
    std::vector<PanelOp> m_ops;
};

// Most QR sweeps a singular value may take before it is given up as not converging.
// Finite input converges in a handful (typically two or three); the bound only stops
// pathological cases.
constexpr int kMaxSweepsPerValue = 1000;

}  // namespace

void svd(const Matrix& Ain, Matrix& Uout, Diagonal& S, Matrix& Vout) {
    const int m = Ain.rows();
    const int n = Ain.cols();
    if (m < n) MatrixLibError::Raise(4, "svd()");
    // The sweeps below count an entry as negligible when it is at most tiny (2^-966) plus a
    // rounding of its neighbours; that keeps them from crawling through subnormal numbers,
    // but on a matrix whose entries all lie near tiny it throws away entries that matter
    // (a matrix times 1e-300 lost a quarter of its largest singular value), and on one with
    // entries near the largest double the norms overflow. Such a matrix is first scaled by
    // a power of two to entries near 1, which is exact, and the singular values are scaled
    // back; U and V do not depend on the scale.
    int exponent = 0;
    {
        const double* a = Ain.data();
        const std::size_t count = static_cast<std::size_t>(m) * static_cast<std::size_t>(n);
        double largest = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!std::isfinite(a[i])) MatrixLibError::Raise(7, "svd()");
            largest = std::max(largest, std::fabs(a[i]));
        }
        if ((largest > 0.0 && largest < 0x1p-500) || largest > 0x1p500) exponent = -std::ilogb(largest);
    }
    S = Diagonal(n, n);
    if (n == 0) {
        Uout.allocate(m, 0);
        Vout.allocate(0, 0);
        return;
    }

    ColumnStore A(m, n);   // work copy of A, column-major: the transpose, row-major
    TransposeInto(Ain.data(), m, n, A.block.data());
    if (exponent != 0)
        for (double& x : A.block) x = std::ldexp(x, exponent);
    ColumnStore U(m, n);
    ColumnStore V(n, n);
    std::vector<double> s(static_cast<std::size_t>(n), 0.0);
    std::vector<double> e(static_cast<std::size_t>(n), 0.0);
    std::vector<double> work(static_cast<std::size_t>(m), 0.0);

    // Householder reduction to bidiagonal form: diagonal in s, superdiagonal in e.
    // The row reflection of step k (columns k+1.., rows k+1..) is held back and applied to
    // each column during step k+1, just before that column's column reflection, so the
    // trailing matrix is read once for both. Every column still receives the same
    // operations in the same order.
    const int nct = std::min(m - 1, n);
    const int nrt = std::max(0, std::min(n - 2, m));
    const int steps = std::max(nct, nrt);
    bool rowReflectionPending = false;   // from the previous step: work and e hold it
    auto applyRowReflection = [&](int k, int j) {   // pivot e[k], rows k..m-1
        Axpy(-e[j] / e[k], work.data() + k, A[j] + k, static_cast<std::size_t>(m - k));
    };
    for (int k = 0; k < steps; ++k) {
        double* ak = A[k];
        if (rowReflectionPending) applyRowReflection(k, k);
        if (k < nct) {
            // Column k below the diagonal becomes a Householder vector; s[k] its norm.
            s[k] = 0.0;
            for (int i = k; i < m; ++i) s[k] = pythag(s[k], ak[i]);
            if (s[k] != 0.0) {
                if (ak[k] < 0.0) s[k] = -s[k];
                for (int i = k; i < m; ++i) ak[i] /= s[k];
                ak[k] += 1.0;
            }
            s[k] = -s[k];
        }
        for (int j = k + 1; j < n; ++j) {
            double* aj = A[j];
            if (rowReflectionPending) applyRowReflection(k, j);
            if (k < nct && s[k] != 0.0) {
                const double t = -Dot(ak + k, aj + k, static_cast<std::size_t>(m - k)) / ak[k];
                Axpy(t, ak + k, aj + k, static_cast<std::size_t>(m - k));
            }
            e[j] = aj[k];   // row k, to the right of the diagonal
        }
        rowReflectionPending = false;
        if (k < nct) std::copy(ak + k, ak + m, U[k] + k);
        if (k < nrt) {
            // Row k right of the superdiagonal becomes a Householder vector; e[k] its norm.
            e[k] = 0.0;
            for (int i = k + 1; i < n; ++i) e[k] = pythag(e[k], e[i]);
            if (e[k] != 0.0) {
                if (e[k + 1] < 0.0) e[k] = -e[k];
                for (int i = k + 1; i < n; ++i) e[i] /= e[k];
                e[k + 1] += 1.0;
            }
            e[k] = -e[k];
            if (k + 1 < m && e[k] != 0.0) {
                const std::size_t len = static_cast<std::size_t>(m - k - 1);
                std::fill(work.begin() + k + 1, work.end(), 0.0);
                for (int j = k + 1; j < n; ++j) Axpy(e[j], A[j] + k + 1, work.data() + k + 1, len);
                rowReflectionPending = true;
            }
            double* vk = V[k];
            for (int i = k + 1; i < n; ++i) vk[i] = e[i];
        }
    }
    if (rowReflectionPending)
        for (int j = steps; j < n; ++j) applyRowReflection(steps, j);

    // The bidiagonal of order p.
    int p = std::min(n, m + 1);
    if (nct < n) s[nct] = A[nct][nct];
    if (m < p) s[p - 1] = 0.0;
    if (nrt + 1 < p) e[nrt] = A[p - 1][nrt];
    e[p - 1] = 0.0;

    // Generate U and V by applying the stored Householder vectors backwards. The vectors
    // are taken in groups of kGroup: every column right of a group receives the whole
    // group's reflections while it is in cache, in the same order as one at a time (a
    // vector is only changed at its own step, after every column to its right has used it).
    constexpr int kGroup = 8;
    auto reflectU = [&](int k, int j) {   // column j <- H_k column j, rows k..m-1
        const std::size_t len = static_cast<std::size_t>(m - k);
        const double* uk = U[k] + k;
        double* uj = U[j] + k;
        Axpy(-Dot(uk, uj, len) / uk[0], uk, uj, len);
    };
    for (int j = nct; j < n; ++j) {
        std::fill(U[j], U[j] + m, 0.0);
        U[j][j] = 1.0;
    }
    for (int kHi = nct - 1; kHi >= 0; kHi -= kGroup) {
        const int kLo = std::max(0, kHi - kGroup + 1);
        for (int j = kHi + 1; j < n; ++j)
            for (int k = kHi; k >= kLo; --k)
                if (s[k] != 0.0) reflectU(k, j);
        for (int k = kHi; k >= kLo; --k) {
            double* uk = U[k];
            if (s[k] != 0.0) {
                for (int j = k + 1; j <= kHi; ++j) reflectU(k, j);
                for (int i = k; i < m; ++i) uk[i] = -uk[i];
                uk[k] = 1.0 + uk[k];
                for (int i = 0; i < k - 1; ++i) uk[i] = 0.0;
            } else {
                std::fill(uk, uk + m, 0.0);
                uk[k] = 1.0;
            }
        }
    }

    auto reflectV = [&](int k, int j) {   // column j <- H_k column j, rows k+1..n-1
        const std::size_t len = static_cast<std::size_t>(n - k - 1);
        const double* vk = V[k] + k + 1;
        double* vj = V[j] + k + 1;
        Axpy(-Dot(vk, vj, len) / vk[0], vk, vj, len);
    };
    for (int kHi = n - 1; kHi >= 0; kHi -= kGroup) {
        const int kLo = std::max(0, kHi - kGroup + 1);
        for (int j = kHi + 1; j < n; ++j)
            for (int k = kHi; k >= kLo; --k)
                if (k < nrt && e[k] != 0.0) reflectV(k, j);
        for (int k = kHi; k >= kLo; --k) {
            double* vk = V[k];
            if (k < nrt && e[k] != 0.0)
                for (int j = k + 1; j <= kHi; ++j) reflectV(k, j);
            std::fill(vk, vk + n, 0.0);
            vk[k] = 1.0;
        }
    }

    // Implicitly shifted QR sweeps on the bidiagonal until every superdiagonal entry is
    // negligible. eps is 2^-52; tiny keeps the tests meaningful near underflow.
    const double eps = std::ldexp(1.0, -52);
    const double tiny = std::ldexp(1.0, -966);
    RotationPanels Ur(U, m, n);
    RotationPanels Vr(V, n, n);
    A.Release();   // the bidiagonal is in s and e; the factors live on in the panels
    U.Release();
    V.Release();
    int sweeps = 0;
    while (p > 0) {
        int k;
        int kase;
        // Largest k with a negligible e[k]: the bottom block starts at k + 1.
        for (k = p - 2; k >= 0; --k) {
            if (std::fabs(e[k]) <= tiny + eps * (std::fabs(s[k]) + std::fabs(s[k + 1]))) {
                e[k] = 0.0;
                break;
            }
        }
        if (k == p - 2) {
            kase = 4;
        } else {
            int ks;
            for (ks = p - 1; ks > k; --ks) {
                const double t = std::fabs(e[ks]) + (ks != k + 1 ? std::fabs(e[ks - 1]) : 0.0);
                if (std::fabs(s[ks]) <= tiny + eps * t) {
                    s[ks] = 0.0;
                    break;
                }
            }
            if (ks == k) {
                kase = 3;
            } else if (ks == p - 1) {
                kase = 1;
            } else {
                kase = 2;
                k = ks;
            }
        }
        ++k;

        switch (kase) {
            case 1: {   // s[p-1] negligible: chase e[p-2] out with rotations from the right
                double f = e[p - 2];
                e[p - 2] = 0.0;
                for (int j = p - 2; j >= k; --j) {
                    const double t = pythag(s[j], f);
                    const double cs = s[j] / t, sn = f / t;
                    s[j] = t;
                    if (j != k) {
                        f = -sn * e[j - 1];
                        e[j - 1] = cs * e[j - 1];
                    }
                    Vr.Rotate(j, p - 1, cs, sn);
                }
                break;
            }
            case 2: {   // s[k-1] negligible: split, chasing e[k-1] out from the left
                double f = e[k - 1];
                e[k - 1] = 0.0;
                for (int j = k; j < p; ++j) {
                    const double t = pythag(s[j], f);
                    const double cs = s[j] / t, sn = f / t;
                    s[j] = t;
                    f = -sn * e[j];
                    e[j] = cs * e[j];
                    Ur.Rotate(j, k - 1, cs, sn);
                }
                break;
            }
            case 3: {   // one QR step on the block k..p-1 with the Wilkinson-like shift
                if (++sweeps > kMaxSweepsPerValue) MatrixLibError::Raise(8, "svd()");
                const double scale = std::max({std::fabs(s[p - 1]), std::fabs(s[p - 2]), std::fabs(e[p - 2]),
                                               std::fabs(s[k]), std::fabs(e[k])});
                const double sp = s[p - 1] / scale;
                const double spm1 = s[p - 2] / scale;
                const double epm1 = e[p - 2] / scale;
                const double sk = s[k] / scale;
                const double ek = e[k] / scale;
                const double b = ((spm1 + sp) * (spm1 - sp) + epm1 * epm1) / 2.0;
                const double c = (sp * epm1) * (sp * epm1);
                double shift = 0.0;
                if (b != 0.0 || c != 0.0) {
                    shift = std::sqrt(b * b + c);
                    if (b < 0.0) shift = -shift;
                    shift = c / (b + shift);
                }
                double f = (sk + sp) * (sk - sp) + shift;
                double g = sk * ek;
                for (int j = k; j < p - 1; ++j) {
                    double t = pythag(f, g);
                    double cs = f / t, sn = g / t;
                    if (j != k) e[j - 1] = t;
                    f = cs * s[j] + sn * e[j];
                    e[j] = cs * e[j] - sn * s[j];
                    g = sn * s[j + 1];
                    s[j + 1] = cs * s[j + 1];
                    Vr.Rotate(j, j + 1, cs, sn);
                    t = pythag(f, g);
                    cs = f / t;
                    sn = g / t;
                    s[j] = t;
                    f = cs * e[j] + sn * s[j + 1];
                    s[j + 1] = -sn * e[j] + cs * s[j + 1];
                    g = sn * e[j + 1];
                    e[j + 1] = cs * e[j + 1];
                    if (j < m - 1) Ur.Rotate(j, j + 1, cs, sn);
                }
                e[p - 2] = f;
                break;
            }
            case 4: {   // s[k] converged: make it non-negative and move it into order
                if (s[k] <= 0.0) {
                    s[k] = s[k] < 0.0 ? -s[k] : 0.0;
                    Vr.Negate(k);
                }
                while (k < n - 1 && s[k] < s[k + 1]) {
                    std::swap(s[k], s[k + 1]);
                    Vr.Swap(k, k + 1);
                    if (k < m - 1) Ur.Swap(k, k + 1);
                    ++k;
                }
                sweeps = 0;
                --p;
                break;
            }
        }
    }

    for (int i = 0; i < n; ++i) S[i] = std::ldexp(s[static_cast<std::size_t>(i)], -exponent);
    Ur.ToMatrix(Uout);
    Vr.ToMatrix(Vout);
}

void svdAny(const Matrix& A, Matrix& U, Diagonal& S, Matrix& V) {
    if (static_cast<std::int64_t>(A.rows()) * A.cols() <= 0) {
        U = Matrix();
        S = Diagonal();
        V = Matrix();
        return;
    }
    if (A.rows() < A.cols())
        svd(transpose(A), V, S, U);
    else
        svd(A, U, S, V);
}

Matrix pseudoinverse(const Matrix& A) {
    Matrix U, V;
    Diagonal S;
    svdAny(A, U, S, V);
    const Diagonal P = pseudoinverse(S);   // an empty matrix raises code 3 here
    // V P U^T. The singular values are in descending order, so the kept ones (non-zero in
    // P) come first: only those r columns of V and U contribute, and the product runs over
    // r instead of n. The skipped terms are exact zeros.
    int r = 0;
    while (r < P.n() && P[r] != 0.0) ++r;
    const int rowsOut = V.rows(), colsOut = U.rows();
    Matrix VP(rowsOut, r);
    for (int i = 0; i < rowsOut; ++i)
        for (int k = 0; k < r; ++k) VP.data()[static_cast<std::size_t>(i) * r + k] = V.data()[static_cast<std::size_t>(i) * V.cols() + k] * P[k];
    Matrix Ut(r, colsOut);
    for (int j = 0; j < colsOut; ++j)
        for (int k = 0; k < r; ++k) Ut.data()[static_cast<std::size_t>(k) * colsOut + j] = U.data()[static_cast<std::size_t>(j) * U.cols() + k];
    Matrix result(rowsOut, colsOut);
    if (r > 0) MultiplyAdd(VP.data(), Ut.data(), result.data(), rowsOut, r, colsOut);
    return result;
}
