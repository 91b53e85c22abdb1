#include "inference/InferForces3D.h"

#include <SuiteSparseQR.hpp>

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <Eigen/Sparse>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include "digitizing/TextFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/EdgeFitRecord.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "platform/ReplaceFile.h"
#include "platform/geometry/Matrix3.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

int Fail(std::string* error, const std::string& cause) {
    Log("InferForces3D: " + cause + "\n");
    if (error) *error = cause;
    return 0;
}

// The centre id of the triplet a point belongs to (centre c, arms c + 1 .. c + 3). Worked in a
// wider type: the centre of a point id near the smallest int lies below it.
long long CentreOf(int pointId) { return static_cast<long long>(pointId) - ((pointId % 10) + 10) % 10; }

}  // namespace

void RotateJunctionDirections(JunctionRecord& junction, double sigmaDegrees) {
    const EngineUtil util;
    for (std::size_t i = 0; i < junction.directions.size(); ++i) {
        const double angle = util.RandomGaussian(sigmaDegrees);
        Vector3 axis;
        if (junction.directions.size() >= 2) axis = junction.directions[0].Cross(junction.directions[1]);
        axis.Normalize();
        junction.directions[i] = Matrix3::FromAxisAngle(axis, angle * 3.14159265359 / 180.0) * junction.directions[i];
    }
}

namespace {

using SparseMatrix = Eigen::SparseMatrix<double>;
using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// A direction this short pulls in no direction: the geometry kit's normalisation gives the
// zero vector for it, and its few digits would only add rounding to the balance.
constexpr double kNoDirection = 1e-8;

// Singular values at most this fraction of a group's largest count as zero. Rounding leaves a
// combination of tensions that the junctions do not hold at all (arms exactly in line, as
// along a straight tissue edge; a group of junctions without spare equations) at about 1e-15
// of the largest; one that a change of 1 moves the force balance by only 1e-9 is held by
// nothing that directions measured on images can carry (their errors are some 1e-3 and more),
// so it is no more determined than one held not at all.
constexpr double kRankTolerance = 1e-9;

// The column-pivoting QR judges a column dependent when what is left of it after the columns
// before it is at most this fraction of the largest column: a tenth of the singular-value
// tolerance, so that a few such columns together still stay below it.
constexpr double kColumnTolerance = 1e-10;

// A tension that a free combination of unit length moves by more than this is not determined;
// one that it leaves alone moves by rounding only (about 1e-15).
constexpr double kFreeTolerance = 1e-8;

// Groups with at most this many singular values have them all from a dense decomposition (a
// few microseconds); larger ones have the extremes the condition number needs from Lanczos.
constexpr Index kDenseSingularValues = 64;

// The null space of a group is kept as a dense orthonormal basis, n x k (n tensions, k
// combinations that balance at any value): its entries and the work of making it orthonormal
// (about n k^2) are bounded, so that a group the junctions leave this free is refused before
// the basis is built. A junction with 1,000 arms (k = 997) is within both, solved in about a
// second; one with 3,000 would take half a minute and a quarter of a gigabyte.
constexpr double kMostNullEntries = 5e7;
constexpr double kMostNullWork = 2e9;

// The longest direction taken. A junction's directions are unit vectors, or sums of them over
// the few slices a junction line is seen in (the slices-to-3-D conversion): a longer one is no
// direction but damage, and would outweigh every other arm of its group.
constexpr double kLongestDirection = 1e4;

// Right-hand sides solved together when the diagonal of the inverse is gathered.
constexpr Index kSolveBlock = 64;

// Why a tension is not determined.
enum class Undetermined { No, SeparateGroup, NoBoundary, Free };

// One group of junctions joined through the interfaces they share, and its interfaces.
struct Group {
    std::vector<int> columns;     // ascending
    std::vector<int> junctions;   // row blocks, ascending
    std::vector<int> fixed;       // positions (in `columns`) of interfaces fixed at 1
};

// The solved tensions of one group, in the order of its columns.
struct GroupSolution {
    VectorXd x;
    VectorXd variance;          // the diagonal of the estimate's covariance factor (times sigma2)
    std::vector<bool> free;     // tensions other solutions change
    // After a failed factorisation: whether it refused a null space too large to hold, of what
    // dimension over how many columns.
    bool tooFree = false;
    Eigen::Index freeCols = 0, nullDimension = 0;
};

// Reports the fraction of the work done, never going back.
class Progress {
public:
    explicit Progress(const InferenceProgress& report) : m_report(report) {}
    // The share [from, to] of the whole that the next stage takes.
    void Stage(double from, double to) {
        m_from = from;
        m_to = to;
        Tell(0.0);
    }
    // The fraction of the current stage done.
    void Tell(double fraction) {
        const double at = m_from + (m_to - m_from) * std::clamp(fraction, 0.0, 1.0);
        if (!m_report || at <= m_last) return;
        m_last = at;
        m_report(at);
    }

private:
    const InferenceProgress& m_report;
    double m_from = 0.0, m_to = 0.0, m_last = 0.0;
};

// A rank-revealing sparse QR of a group's matrix A (m x n): A E = Q [R11 R12; 0 0] with R11
// (r x r) upper triangular and regular, the dependent columns last (SuiteSparseQR, whose column
// pivoting judges a column dependent when what is left of it is at most the tolerance). From it:
// the null space of A, orthonormal; products with the pseudo-inverse of A'A and its diagonal;
// the least-squares solution of least norm; the extreme singular values.
//
// Memory and time grow with the factor R (for the junctions of a tissue, a little more than
// linear in its size), and with the null space's dimension k times n for its dense basis.
class RankRevealingQR {
public:
    // False when the factorisation failed (out of memory) or the null space is too large to be
    // held (TooFree); `b`, when given, keeps Q'b.
    bool Compute(const SparseMatrix& A, const VectorXd* b);
    // After a failed Compute: the null space's dimension exceeded the bound (see
    // kMostNullEntries), reported as NullDimension against MostFree.
    bool TooFree() const { return m_tooFree; }
    Index NullDimension() const { return m_cols - m_rank; }
    // The largest null space held for a matrix of n columns.
    static Index MostFree(Index n) {
        const double byEntries = kMostNullEntries / static_cast<double>(std::max<Index>(n, 1));
        const double byWork = std::sqrt(kMostNullWork / static_cast<double>(std::max<Index>(n, 1)));
        return static_cast<Index>(std::min(byEntries, byWork));
    }

    Index Rows() const { return m_rows; }
    Index Cols() const { return m_cols; }
    Index Rank() const { return m_rank; }
    const MatrixXd& NullSpace() const { return m_null; }

    // pinv(A'A) c.
    VectorXd PseudoInverseNormal(const VectorXd& c) const;
    // The diagonal of pinv(A'A); `tell` is given the fraction done.
    VectorXd PseudoInverseNormalDiagonal(const std::function<void(double)>& tell) const;
    // The least-squares solution of A y = b of least norm (b as given to Compute).
    VectorXd LeastNormSolution() const;
    // The `count` smallest of the r singular values that are not zero, ascending.
    std::vector<double> SmallestSingularValues(int count) const;

private:
    bool SelectedInverseDiagonal(VectorXd& h, const std::function<void(double)>& tell) const;
    void SolveR(Eigen::Ref<MatrixXd> v) const { m_R11.triangularView<Eigen::Upper>().solveInPlace(v); }
    void SolveRt(Eigen::Ref<MatrixXd> v) const {
        m_R11.transpose().triangularView<Eigen::Lower>().solveInPlace(v);
    }
    VectorXd Project(const VectorXd& v) const {   // v without its part in the null space
        return m_null.cols() ? VectorXd(v - m_null * (m_null.transpose() * v)) : v;
    }

    Index m_rows = 0, m_cols = 0, m_rank = 0;
    bool m_tooFree = false;
    std::vector<Index> m_order;   // column j of R is column m_order[j] of A
    SparseMatrix m_R11;
    MatrixXd m_T;                 // R11^-1 R12
    MatrixXd m_null;              // n x k, orthonormal
    VectorXd m_qtb;               // the first r entries of Q'b
};

bool RankRevealingQR::Compute(const SparseMatrix& A, const VectorXd* b) {
    m_rows = A.rows();
    m_cols = A.cols();
    Eigen::SparseMatrix<double, Eigen::ColMajor, SuiteSparse_long> a(A);
    a.makeCompressed();
    double largest = 0.0;
    for (Index c = 0; c < a.cols(); ++c) largest = std::max(largest, a.col(c).norm());
    cholmod_common cc;
    cholmod_l_start(&cc);
    cholmod_sparse cs{};
    cs.nrow = static_cast<std::size_t>(a.rows());
    cs.ncol = static_cast<std::size_t>(a.cols());
    cs.nzmax = static_cast<std::size_t>(a.nonZeros());
    cs.p = a.outerIndexPtr();
    cs.i = a.innerIndexPtr();
    cs.x = a.valuePtr();
    cs.stype = 0;
    cs.itype = CHOLMOD_LONG;
    cs.xtype = CHOLMOD_REAL;
    cs.dtype = CHOLMOD_DOUBLE;
    cs.sorted = 1;
    cs.packed = 1;
    cholmod_sparse* R = nullptr;
    SuiteSparse_long* E = nullptr;
    cholmod_dense* C = nullptr;
    const double tolerance = kColumnTolerance * largest;
    SuiteSparse_long rank = -1;
    VectorXd rhs;
    if (b) {
        rhs = *b;
        cholmod_dense cb{};
        cb.nrow = cb.d = static_cast<std::size_t>(m_rows);
        cb.ncol = 1;
        cb.nzmax = static_cast<std::size_t>(m_rows);
        cb.x = rhs.data();
        cb.xtype = CHOLMOD_REAL;
        cb.dtype = CHOLMOD_DOUBLE;
        rank = SuiteSparseQR<double>(SPQR_ORDERING_DEFAULT, tolerance, static_cast<SuiteSparse_long>(m_cols), &cs,
                                     &cb, &C, &R, &E, &cc);
    } else {
        rank = SuiteSparseQR<double>(SPQR_ORDERING_DEFAULT, tolerance, static_cast<SuiteSparse_long>(m_cols), &cs, &R,
                                     &E, &cc);
    }
    bool ok = R != nullptr && rank >= 0 && (!b || C != nullptr);
    // The null space is refused beyond the bound before anything of its size (R12 densely, the
    // basis) is allocated.
    m_tooFree = ok && static_cast<Index>(m_cols - rank) > MostFree(m_cols);
    if (m_tooFree) {
        m_rank = static_cast<Index>(rank);
        ok = false;
    }
    if (ok) {
        m_rank = static_cast<Index>(rank);
        m_order.resize(static_cast<std::size_t>(m_cols));
        for (Index j = 0; j < m_cols; ++j) m_order[static_cast<std::size_t>(j)] = E ? static_cast<Index>(E[j]) : j;
        const auto* p = static_cast<const SuiteSparse_long*>(R->p);
        const auto* i = static_cast<const SuiteSparse_long*>(R->i);
        const auto* x = static_cast<const double*>(R->x);
        const Index r = m_rank, k = m_cols - m_rank;
        std::vector<Eigen::Triplet<double>> upper;
        m_T = MatrixXd::Zero(r, k);
        for (Index j = 0; j < m_cols; ++j)
            for (SuiteSparse_long q = p[j]; q < p[j + 1]; ++q) {
                const Index row = static_cast<Index>(i[q]);
                if (row >= r || x[q] == 0.0) continue;
                if (j < r) upper.emplace_back(row, j, x[q]);
                else m_T(row, j - r) = x[q];
            }
        m_R11.resize(r, r);
        m_R11.setFromTriplets(upper.begin(), upper.end());
        m_R11.makeCompressed();
        if (C) {
            const auto* cx = static_cast<const double*>(C->x);
            m_qtb = Eigen::Map<const VectorXd>(cx, r);
        }
    }
    if (R) cholmod_l_free_sparse(&R, &cc);
    if (C) cholmod_l_free_dense(&C, &cc);
    if (E) cholmod_l_free(static_cast<std::size_t>(m_cols), sizeof(SuiteSparse_long), E, &cc);
    cholmod_l_finish(&cc);
    if (!ok) return false;

    // The null space: the dependent columns against the others, B = E [-R11^-1 R12; I], made
    // orthonormal.
    const Index k = m_cols - m_rank;
    m_null.resize(m_cols, 0);
    if (k > 0) {
        SolveR(m_T);
        MatrixXd B = MatrixXd::Zero(m_cols, k);
        for (Index j = 0; j < m_rank; ++j) B.row(m_order[static_cast<std::size_t>(j)]) = -m_T.row(j);
        for (Index j = 0; j < k; ++j) B(m_order[static_cast<std::size_t>(m_rank + j)], j) = 1.0;
        Eigen::HouseholderQR<MatrixXd> h(B);
        m_null = h.householderQ() * MatrixXd::Identity(m_cols, k);
    }
    return true;
}

// pinv(A'A) c: with H the inverse of R11'R11 on the independent columns (0 on the others) and
// P the projection off the null space, pinv(A'A) = P H P.
VectorXd RankRevealingQR::PseudoInverseNormal(const VectorXd& c) const {
    const VectorXd projected = Project(c);
    VectorXd w(m_rank);
    for (Index j = 0; j < m_rank; ++j) w[j] = projected[m_order[static_cast<std::size_t>(j)]];
    SolveRt(w);
    SolveR(w);
    VectorXd z = VectorXd::Zero(m_cols);
    for (Index j = 0; j < m_rank; ++j) z[m_order[static_cast<std::size_t>(j)]] = w[j];
    return Project(z);
}

// The diagonal of H = (R11'R11)^-1 by selected inversion (Takahashi's equations): with
// L = R11' lower triangular, Z = H satisfies Z L = L^-T, upper triangular, so column by column
// from the last, Z(i, j) = -(sum over k of Z(i, k) L(k, j)) / L(j, j) for the rows i of column
// j of L, and Z(j, j) = (1 / L(j, j) - sum over k of Z(j, k) L(k, j)) / L(j, j). Only entries on
// the pattern of L (closed under elimination: the rows of a column below a row k are rows of
// column k) are needed, so the work grows with the sum of the squared column counts of L, not
// with r times its size. False when the pattern is not closed (then nothing is set).
bool RankRevealingQR::SelectedInverseDiagonal(VectorXd& h, const std::function<void(double)>& tell) const {
    const Index r = m_rank;
    const SparseMatrix L = m_R11.transpose();   // column j: row j of R11
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(r));
    std::vector<std::vector<double>> values(static_cast<std::size_t>(r));
    std::vector<std::vector<int>> children(static_cast<std::size_t>(r));
    VectorXd diag(r);
    std::vector<int> mark(static_cast<std::size_t>(r), -1);
    // The closed pattern: a column holds its own rows and those of its children in the
    // elimination tree (less itself).
    for (Index j = 0; j < r; ++j) {
        std::vector<int>& s = rows[static_cast<std::size_t>(j)];
        diag[j] = 0.0;
        for (SparseMatrix::InnerIterator it(L, j); it; ++it) {
            if (it.row() == j) diag[j] = it.value();
            else if (it.row() > j && mark[static_cast<std::size_t>(it.row())] != j) {
                mark[static_cast<std::size_t>(it.row())] = static_cast<int>(j);
                s.push_back(static_cast<int>(it.row()));
            }
        }
        for (int c : children[static_cast<std::size_t>(j)])
            for (int i : rows[static_cast<std::size_t>(c)])
                if (i != j && mark[static_cast<std::size_t>(i)] != j) {
                    mark[static_cast<std::size_t>(i)] = static_cast<int>(j);
                    s.push_back(i);
                }
        std::sort(s.begin(), s.end());
        std::vector<double>& v = values[static_cast<std::size_t>(j)];
        v.assign(s.size(), 0.0);
        if (diag[j] == 0.0) return false;
        if (!s.empty()) children[static_cast<std::size_t>(s.front())].push_back(static_cast<int>(j));
    }
    for (Index j = 0; j < r; ++j) {
        std::vector<double>& v = values[static_cast<std::size_t>(j)];
        const std::vector<int>& s = rows[static_cast<std::size_t>(j)];
        std::size_t a = 0;
        for (SparseMatrix::InnerIterator it(L, j); it; ++it) {
            if (it.row() <= j) continue;
            while (a < s.size() && s[a] < it.row()) ++a;
            v[a] = it.value();
        }
    }
    // Z over the same pattern, from the last column.
    std::vector<std::vector<double>> z(static_cast<std::size_t>(r));
    VectorXd zdiag(r);
    std::vector<double> t;
    for (Index j = r - 1; j >= 0; --j) {
        const std::vector<int>& s = rows[static_cast<std::size_t>(j)];
        const std::vector<double>& l = values[static_cast<std::size_t>(j)];
        const std::size_t count = s.size();
        t.assign(count, 0.0);
        for (std::size_t b = 0; b < count; ++b) {
            const int k = s[b];
            t[b] += zdiag[k] * l[b];
            // Z(i, k) for the rows i > k of this column: all in column k's pattern.
            const std::vector<int>& sk = rows[static_cast<std::size_t>(k)];
            const std::vector<double>& zk = z[static_cast<std::size_t>(k)];
            std::size_t q = 0;
            for (std::size_t a = b + 1; a < count; ++a) {
                while (q < sk.size() && sk[q] < s[a]) ++q;
                if (q == sk.size() || sk[q] != s[a]) return false;
                t[a] += zk[q] * l[b];
                t[b] += zk[q] * l[a];
            }
        }
        std::vector<double>& zj = z[static_cast<std::size_t>(j)];
        zj.resize(count);
        double sum = 0.0;
        for (std::size_t a = 0; a < count; ++a) {
            zj[a] = -t[a] / diag[j];
            sum += zj[a] * l[a];
        }
        zdiag[j] = (1.0 / diag[j] - sum) / diag[j];
        if (tell && j % 256 == 0) tell(static_cast<double>(r - j) / static_cast<double>(r));
    }
    h = zdiag;
    return true;
}

// diag(P H P) = diag(H) - 2 rows(N) . rows(H N) + rows(N) (N'HN) rows(N)', N the null space; the
// diagonal of H by selected inversion, or, should the factor's pattern not allow it, as the
// squared norm of each row of R11^-1, solved for a block of columns of R11' at a time.
VectorXd RankRevealingQR::PseudoInverseNormalDiagonal(const std::function<void(double)>& tell) const {
    VectorXd h(m_rank);
    if (!SelectedInverseDiagonal(h, tell))
        for (Index start = 0; start < m_rank; start += kSolveBlock) {
            const Index width = std::min(kSolveBlock, m_rank - start);
            // Solving R11' Y = I of these columns: the rows above `start` stay zero, so only the
            // trailing part of the system is solved.
            const Index size = m_rank - start;
            MatrixXd Y = MatrixXd::Zero(size, width);
            for (Index c = 0; c < width; ++c) Y(c, c) = 1.0;
            const SparseMatrix tail = m_R11.bottomRightCorner(size, size);
            tail.transpose().triangularView<Eigen::Lower>().solveInPlace(Y);
            h.segment(start, width) = Y.colwise().squaredNorm().transpose();
            if (tell) tell(static_cast<double>(start + width) / static_cast<double>(m_rank));
        }
    VectorXd d = VectorXd::Zero(m_cols);
    for (Index j = 0; j < m_rank; ++j) d[m_order[static_cast<std::size_t>(j)]] = h[j];
    const Index k = m_null.cols();
    if (k == 0) return d;
    MatrixXd HN = MatrixXd::Zero(m_cols, k);
    {
        MatrixXd W(m_rank, k);
        for (Index j = 0; j < m_rank; ++j) W.row(j) = m_null.row(m_order[static_cast<std::size_t>(j)]);
        SolveRt(W);
        SolveR(W);
        for (Index j = 0; j < m_rank; ++j) HN.row(m_order[static_cast<std::size_t>(j)]) = W.row(j);
    }
    const MatrixXd NHN = m_null.transpose() * HN;
    for (Index i = 0; i < m_cols; ++i) {
        const auto n = m_null.row(i);
        d[i] += -2.0 * n.dot(HN.row(i)) + n * NHN * n.transpose();
    }
    return d;
}

VectorXd RankRevealingQR::LeastNormSolution() const {
    VectorXd w = m_qtb;
    SolveR(w);
    VectorXd y = VectorXd::Zero(m_cols);
    for (Index j = 0; j < m_rank; ++j) y[m_order[static_cast<std::size_t>(j)]] = w[j];
    return Project(y);
}

// The `count` largest eigenvalues of a symmetric positive semi-definite operator of dimension
// `dim`, descending, by Lanczos with full reorthogonalisation from a fixed start (the result
// does not depend on a random draw). Converged to about 1e-10 of the largest in a few dozen
// steps where the wanted ones stand apart; at most `maxSteps` steps all the same.
std::vector<double> LargestEigenvalues(const std::function<VectorXd(const VectorXd&)>& apply, Index dim, int count) {
    count = static_cast<int>(std::min<Index>(count, dim));
    if (count <= 0) return {};
    // The basis takes dim x steps doubles: some 40 MB at most.
    const Index maxSteps = std::min<Index>(dim, std::max<Index>(60, std::min<Index>(600, 5000000 / std::max<Index>(dim, 1))));
    MatrixXd Q(dim, maxSteps);
    std::vector<double> alpha, beta;
    VectorXd q(dim);
    for (Index i = 0; i < dim; ++i) q[i] = 1.0 + 0.5 * std::sin(1.0 + 0.7 * static_cast<double>(i));
    q.normalize();
    std::vector<double> values;
    for (Index j = 0; j < maxSteps; ++j) {
        Q.col(j) = q;
        VectorXd w = apply(q);
        alpha.push_back(q.dot(w));
        for (int pass = 0; pass < 2; ++pass) w -= Q.leftCols(j + 1) * (Q.leftCols(j + 1).transpose() * w);
        const double b = w.norm();
        const Index steps = j + 1;
        const bool last = steps == maxSteps;
        if (steps >= count && (steps % 5 == 0 || last || b == 0.0)) {
            VectorXd diag = Eigen::Map<VectorXd>(alpha.data(), steps);
            VectorXd sub = steps > 1 ? VectorXd(Eigen::Map<VectorXd>(beta.data(), steps - 1)) : VectorXd();
            Eigen::SelfAdjointEigenSolver<MatrixXd> es;
            es.computeFromTridiagonal(diag, sub, Eigen::ComputeEigenvectors);
            const VectorXd& theta = es.eigenvalues();   // ascending
            const double top = std::max(std::fabs(theta[steps - 1]), std::numeric_limits<double>::min());
            bool converged = true;
            for (int c = 0; c < count; ++c) {
                const Index at = steps - 1 - c;
                if (b * std::fabs(es.eigenvectors()(steps - 1, at)) > 1e-10 * top) converged = false;
            }
            if (converged || last || b <= 1e-14 * top) {
                for (int c = 0; c < count; ++c) values.push_back(std::max(theta[steps - 1 - c], 0.0));
                return values;
            }
        }
        if (b == 0.0) break;
        beta.push_back(b);
        q = w / b;
    }
    return values;
}

// The r singular values of [R11 R12] are those of A that are not zero: the largest eigenvalues
// of (R R')^-1 = R11^-T (I + T T')^-1 R11^-1 (T = R11^-1 R12) are their inverse squares.
std::vector<double> RankRevealingQR::SmallestSingularValues(int count) const {
    const Index k = m_T.cols();
    Eigen::LLT<MatrixXd> capacitance;
    if (k > 0) capacitance.compute(MatrixXd::Identity(k, k) + m_T.transpose() * m_T);
    const auto apply = [&](const VectorXd& v) {
        VectorXd w = v;
        SolveR(w);
        if (k > 0) w -= m_T * capacitance.solve(m_T.transpose() * w);
        SolveRt(w);
        return w;
    };
    std::vector<double> out;
    for (double mu : LargestEigenvalues(apply, m_rank, count))
        out.push_back(mu > 0.0 ? 1.0 / std::sqrt(mu) : std::numeric_limits<double>::infinity());
    return out;
}

// The tensions of one group (Ag: its rows and columns of the equation matrix).
//
// With the tensions summing to their count: a combination of tensions that balances every
// junction exactly by itself (the null space of the group's matrix) takes no part in the fit.
// Such a combination would otherwise win the least squares outright, taking the whole sum
// and leaving every other tension 0: one straight stretch of tissue edge, whose arms lie in
// line, is enough. The tensions it touches are free; the others are fitted with the sum over
// them (x = held pinv(A'A) c / c'pinv(A'A) c, c the indicator of the held tensions), and the
// free ones are given the least norm. When the null space touches every tension (junctions
// that balance exactly, as a drawn or known tissue does), it is the answer itself: of the exact
// balances, the one of least norm with the sum over all.
//
// With fixed interfaces: the least-squares fit of the others with them at 1, of least norm.
//
// The variance is the diagonal of the covariance factor of the constrained estimate: for a sum
// constraint c'x, pinv(A'A) less its part along pinv(A'A) c; for fixed interfaces, pinv of the
// others' normal matrix.
bool SolveGroup(const SparseMatrix& Ag, const Group& g, RankRevealingQR* whole, GroupSolution& out,
                const std::function<void(double)>& tell) {
    const Index n = Ag.cols(), m = Ag.rows();
    if (m == 0) {
        // No junction pulls on it: held by nothing but the constraint.
        out.x = VectorXd::Ones(n);
        out.variance = VectorXd::Zero(n);
        out.free.assign(static_cast<std::size_t>(n), true);
        return true;
    }
    const auto rowFree = [](const MatrixXd& null, Index c) { return null.row(c).norm() > kFreeTolerance; };
    if (!g.fixed.empty()) {
        std::vector<bool> isFixed(static_cast<std::size_t>(n), false);
        for (int p : g.fixed) isFixed[static_cast<std::size_t>(p)] = true;
        std::vector<Index> open;
        VectorXd b = VectorXd::Zero(m);
        for (Index c = 0; c < n; ++c)
            if (isFixed[static_cast<std::size_t>(c)]) b -= Ag.col(c);
            else open.push_back(c);
        out.x = VectorXd::Ones(n);
        out.variance = VectorXd::Zero(n);
        out.free.assign(static_cast<std::size_t>(n), false);
        if (open.empty()) return true;
        std::vector<Eigen::Triplet<double>> entries;
        for (std::size_t i = 0; i < open.size(); ++i)
            for (SparseMatrix::InnerIterator it(Ag, open[i]); it; ++it)
                entries.emplace_back(it.row(), static_cast<Index>(i), it.value());
        SparseMatrix Ao(m, static_cast<Index>(open.size()));
        Ao.setFromTriplets(entries.begin(), entries.end());
        RankRevealingQR qr;
        if (!qr.Compute(Ao, &b)) {
            out.tooFree = qr.TooFree();
            out.freeCols = qr.Cols();
            out.nullDimension = qr.NullDimension();
            return false;
        }
        tell(0.2);
        const VectorXd y = qr.LeastNormSolution();
        const VectorXd variance = qr.PseudoInverseNormalDiagonal([&](double f) { tell(0.2 + 0.8 * f); });
        for (std::size_t i = 0; i < open.size(); ++i) {
            out.x[open[i]] = y[static_cast<Index>(i)];
            out.variance[open[i]] = variance[static_cast<Index>(i)];
            out.free[static_cast<std::size_t>(open[i])] = rowFree(qr.NullSpace(), static_cast<Index>(i));
        }
        return true;
    }

    RankRevealingQR& qr = *whole;
    tell(0.2);
    const MatrixXd& null = qr.NullSpace();
    std::vector<bool> touched(static_cast<std::size_t>(n), false);
    Index held = 0;
    for (Index c = 0; c < n; ++c) {
        touched[static_cast<std::size_t>(c)] = rowFree(null, c);
        if (!touched[static_cast<std::size_t>(c)]) ++held;
    }
    const VectorXd diagonal = qr.PseudoInverseNormalDiagonal([&](double f) { tell(0.2 + 0.8 * f); });
    if (held > 0) {
        VectorXd c = VectorXd::Zero(n);
        for (Index i = 0; i < n; ++i)
            if (!touched[static_cast<std::size_t>(i)]) c[i] = 1.0;
        const VectorXd z = qr.PseudoInverseNormal(c);
        const double q = c.dot(z);
        if (q > 0.0 && std::isfinite(q)) {
            out.x = z * (static_cast<double>(held) / q);
            out.variance = diagonal - z.cwiseAbs2() / q;
            out.free = touched;
            if (out.x.allFinite() && out.variance.allFinite()) return true;
        }
    }
    // Every tension touched by an exact balance (or no finite fit of the held ones).
    const VectorXd ones = VectorXd::Ones(n);
    const VectorXd z = qr.PseudoInverseNormal(ones);
    const double q = ones.dot(z);
    const VectorXd gsum = null.transpose() * ones;   // the sums of the exact balances
    const double g2 = gsum.squaredNorm();
    out.free.assign(static_cast<std::size_t>(n), false);
    if (null.cols() > 0 && std::sqrt(g2) > kFreeTolerance * std::sqrt(static_cast<double>(n))) {
        // The exact balance of least norm summing to n: x = n u, u = N g / |g|^2. Other
        // solutions add exact balances that sum to 0; the covariance factor is G'pinv(A'A)G,
        // G = I - 1 u'.
        const VectorXd Ng = null * gsum;
        const VectorXd u = Ng / g2;
        out.x = u * static_cast<double>(n);
        out.variance = diagonal - 2.0 * u.cwiseProduct(z) + u.cwiseAbs2() * q;
        // A tension is free when an exact balance summing to 0 moves it: those balances are the
        // k - 1 directions of the null space across g. With one exact balance there is none and
        // every tension is determined. Their basis is made orthonormal, so that a tension's part
        // in them is measured to rounding (about 1e-16) and compared with the tolerance itself;
        // taken as the difference of two squares of order 1 it was rounding of the size of the
        // tolerance squared, and rounding decided which tension was called free.
        const Index k = null.cols();
        MatrixXd loose(n, 0);
        if (k > 1) {
            const Eigen::HouseholderQR<MatrixXd> across{MatrixXd(gsum)};
            const MatrixXd Q = across.householderQ();   // k x k, its first column along g
            loose = null * Q.rightCols(k - 1);
        }
        for (Index c = 0; c < n; ++c)
            out.free[static_cast<std::size_t>(c)] = loose.cols() > 0 && loose.row(c).norm() > kFreeTolerance;
    } else {
        // Exact balances that all sum to 0: the fit with the sum over all, of least norm.
        out.x = z * (static_cast<double>(n) / q);
        out.variance = diagonal - z.cwiseAbs2() / q;
        out.free = touched;
    }
    return true;
}

// What the condition number needs of a group's singular values: how many it has (the smaller
// side of its matrix), the largest two and the smallest three (all, for a small group). Values
// that the factorisation finds zero are taken as 0 (a dense decomposition leaves rounding,
// about 1e-16 of the largest, in their place).
struct SingularExtremes {
    Index count = 0;
    std::vector<double> largest, smallest;
};

SingularExtremes GroupSingularValues(const SparseMatrix& Ag, const RankRevealingQR* qr) {
    SingularExtremes s;
    const Index m = Ag.rows(), n = Ag.cols();
    s.count = std::min(m, n);
    if (s.count == 0) return s;
    if (s.count <= kDenseSingularValues) {
        const MatrixXd dense(Ag);
        Eigen::BDCSVD<MatrixXd> svd(dense);
        const VectorXd& v = svd.singularValues();
        s.largest.assign(v.data(), v.data() + v.size());
        s.smallest = s.largest;
        return s;
    }
    const SparseMatrix At = Ag.transpose();
    const auto normal = [&](const VectorXd& v) { return VectorXd(At * (Ag * v)); };
    for (double mu : LargestEigenvalues(normal, n, 2)) s.largest.push_back(std::sqrt(mu));
    const Index zeros = s.count - qr->Rank();
    for (Index i = 0; i < std::min<Index>(zeros, 3); ++i) s.smallest.push_back(0.0);
    if (zeros < 3 && qr->Rank() > 0)
        for (double v : qr->SmallestSingularValues(static_cast<int>(3 - zeros))) s.smallest.push_back(v);
    return s;
}

// "a, b, c and 4 more" of the first `shown` keys.
std::string KeyList(const std::vector<int>& keys, std::size_t shown) {
    std::string text;
    for (std::size_t i = 0; i < keys.size() && i < shown; ++i) text += (i ? ", " : "") + std::to_string(keys[i]);
    if (keys.size() > shown) text += korvo::Format(" and %zu more", keys.size() - shown);
    return text;
}

// "the result file <path> cannot be written: <why>", the path said once.

std::string DirectionText(const Vector3& d) { return korvo::Format("(%g, %g, %g)", d.x, d.y, d.z); }

}  // namespace

int InferForces3D(std::map<int, JunctionRecord>& junctions, std::map<int, InterfaceRecord>& interfaces,
                  const EquilibraOptions& o, std::string* error, std::string* note,
                  const InferenceProgress& progress) {
    if (note) note->clear();
    Progress told(progress);
    if (progress) progress(0.0);
    told.Stage(0.0, 0.05);
    if (!o.m_OutputFileName.empty()) {
        // A name that the result cannot be written to (a folder, a pipe, a device, a link to one
        // of those) is refused before anything is solved or removed.
        const korvo::FileReplacement target = korvo::PrepareFileReplacement(o.m_OutputFileName);
        if (!target) return Fail(error, ResultFileRefusal(o.m_OutputFileName, target.error));
        // A result file of an earlier run never survives to be mistaken for this run's. Only a
        // regular file standing at the name itself is removed: a link stays, as does the file it
        // leads to (another's results, it may be), until this run's result is written through it.
        struct stat st;
        if (::lstat(o.m_OutputFileName.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(o.m_OutputFileName.c_str());
    }
    if (junctions.empty()) return Fail(error, "there are no junctions to solve");
    for (const auto& [key, junction] : junctions) {
        if (junction.directions.size() < junction.interfaces.size())
            return Fail(error, korvo::Format("junction %d lists more interfaces than directions", key));
        for (std::size_t k = 0; k < junction.interfaces.size(); ++k) {
            const int interface = junction.interfaces[k];
            if (!interfaces.count(interface))
                return Fail(error, korvo::Format("junction %d lists interface %d, which is not in the table", key,
                                                 interface));
            // A damaged direction would spread through the whole group's solve (an infinite
            // residual, a tension of NaN marked determined).
            const Vector3& d = junction.directions[k];
            if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
                return Fail(error, korvo::Format("junction %d: the direction of interface %d, %s, is not finite", key,
                                                 interface, DirectionText(d).c_str()));
            if (!std::isfinite(d.SquaredLength()))
                return Fail(error, korvo::Format("junction %d: the direction of interface %d, %s, is too long (its "
                                                 "length overflows)",
                                                 key, interface, DirectionText(d).c_str()));
            if (d.Length() > kLongestDirection)
                return Fail(error, korvo::Format("junction %d: the direction of interface %d, %s, is of length %g, "
                                                 "far from 1 (a direction is of unit length, or a sum of a few such "
                                                 "over slices)",
                                                 key, interface, DirectionText(d).c_str(), d.Length()));
        }
    }

    if (o.m_SyntheticMesh && o.m_ApplyNoise)
        for (auto& [key, junction] : junctions) RotateJunctionDirections(junction, o.m_NoiseAmplitude);

    // Columns in order of first appearance, junctions in key order.
    std::map<int, int> column;
    std::vector<int> columnKey;
    double lengthSum = 0.0;
    for (const auto& [key, junction] : junctions)
        for (int k : junction.interfaces)
            if (column.emplace(k, static_cast<int>(columnKey.size())).second) {
                columnKey.push_back(k);
                lengthSum += interfaces.at(k).length;
            }
    const int E = static_cast<int>(columnKey.size());
    const int J = static_cast<int>(junctions.size());
    const double meanLength = E > 0 ? lengthSum / E : 0.0;

    // The equation matrix A (3J x E) by junction: each pulls on a few interfaces, one 3-vector
    // each. An interface listed twice at one junction keeps its later direction.
    struct Arm {
        int column;
        Vector3 d;
    };
    std::vector<std::vector<Arm>> arms(static_cast<std::size_t>(J));
    std::vector<int> junctionKey;   // by row block
    {
        int j = 0;
        for (const auto& [key, junction] : junctions) {
            junctionKey.push_back(key);
            auto& list = arms[static_cast<std::size_t>(j++)];
            for (std::size_t k = 0; k < junction.interfaces.size(); ++k) {
                const int c = column.at(junction.interfaces[k]);
                const auto same = std::find_if(list.begin(), list.end(), [&](const Arm& a) { return a.column == c; });
                if (same != list.end()) same->d = junction.directions[k];
                else list.push_back({c, junction.directions[k]});
            }
        }
    }
    Log(korvo::Format("Solving for %d edge Tensions with %d X 3 = %d Equations\n", E, J, 3 * J));

    // Groups: junctions that pull on a common interface, directly or through others. Each
    // group balances at a scale of its own, so one sum over all of them would leave their
    // relative scales to rounding (or put every tension on a group that balances exactly).
    std::vector<int> parent(static_cast<std::size_t>(E));
    for (int c = 0; c < E; ++c) parent[static_cast<std::size_t>(c)] = c;
    auto root = [&](int c) {
        while (parent[static_cast<std::size_t>(c)] != c)
            c = parent[static_cast<std::size_t>(c)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(c)])];
        return c;
    };
    std::vector<int> junctionLead(static_cast<std::size_t>(J), -1);   // a column the junction pulls on
    for (int j = 0; j < J; ++j) {
        auto& list = arms[static_cast<std::size_t>(j)];
        // In column order, as the columns of a dense matrix row are met.
        std::sort(list.begin(), list.end(), [](const Arm& a, const Arm& b) { return a.column < b.column; });
        for (Arm& arm : list) {
            if (arm.d.x == 0.0 && arm.d.y == 0.0 && arm.d.z == 0.0) continue;
            if (arm.d.Length() <= kNoDirection) {
                arm.d = Vector3();
                continue;
            }
            int& lead = junctionLead[static_cast<std::size_t>(j)];
            if (lead < 0) lead = arm.column;
            else parent[static_cast<std::size_t>(root(arm.column))] = root(lead);
        }
    }
    std::map<int, int> groupOfRoot;
    std::vector<int> groupOf(static_cast<std::size_t>(E));
    std::vector<Group> groups;
    for (int c = 0; c < E; ++c) {
        const auto [it, fresh] = groupOfRoot.try_emplace(root(c), static_cast<int>(groups.size()));
        if (fresh) groups.emplace_back();
        groupOf[static_cast<std::size_t>(c)] = it->second;
        groups[static_cast<std::size_t>(it->second)].columns.push_back(c);
    }
    for (int j = 0; j < J; ++j) {
        const int lead = junctionLead[static_cast<std::size_t>(j)];
        if (lead >= 0) groups[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(lead)])].junctions.push_back(j);
    }

    // Constraint rows: the tensions sum to their count, or every boundary interface is fixed at 1.
    std::vector<int> fixedColumns;
    if (o.m_RaggedEdgeConstraints) {
        const auto isJunction = [&](long long centre) {
            return centre >= INT_MIN && centre <= INT_MAX && junctions.count(static_cast<int>(centre)) != 0;
        };
        for (const auto& [key, record] : interfaces) {
            if (o.m_RaggedEdgeMode == 2 && key == o.m_RaggedEdgeGroupID) continue;
            const long long p = CentreOf(record.node1), q = CentreOf(record.node2);
            const bool boundary = !isJunction(p) || !isJunction(q) || p == q;
            const auto c = column.find(key);
            if (boundary && c != column.end()) fixedColumns.push_back(c->second);
        }
        if (fixedColumns.empty())
            return Fail(error, "the ragged-edge constraints find no boundary interface to fix, so the tensions "
                               "have no scale");
    }
    std::vector<int> position(static_cast<std::size_t>(E));
    for (const Group& g : groups)
        for (std::size_t p = 0; p < g.columns.size(); ++p)
            position[static_cast<std::size_t>(g.columns[p])] = static_cast<int>(p);
    for (int c : fixedColumns) {
        Group& g = groups[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(c)])];
        g.fixed.push_back(position[static_cast<std::size_t>(c)]);
    }
    for (Group& g : groups) std::sort(g.fixed.begin(), g.fixed.end());
    // Without ragged constraints the tensions take the scale of the largest group (the most
    // interfaces, the first of equal ones) that has equations; with them, every group that
    // holds a fixed interface has its scale.
    int reference = -1;
    if (!o.m_RaggedEdgeConstraints)
        for (int i = 0; i < static_cast<int>(groups.size()); ++i)
            if (!groups[static_cast<std::size_t>(i)].junctions.empty() &&
                (reference < 0 || groups[static_cast<std::size_t>(i)].columns.size() >
                                      groups[static_cast<std::size_t>(reference)].columns.size()))
                reference = i;
    Log(".");

    if (o.m_ConditionNumbers && 3 * J < E)
        return Fail(error, korvo::Format("%d equations cannot give a condition number for %d tensions", 3 * J, E));

    // The groups' share of the progress, by their size (the factorisation and the diagonal of the
    // inverse grow with it).
    double totalWork = 0.0;
    for (const Group& g : groups) totalWork += 1.0 + static_cast<double>(g.columns.size());
    double workDone = 0.0;

    VectorXd x = VectorXd::Zero(E);
    VectorXd variance = VectorXd::Zero(E);
    std::vector<Undetermined> why(static_cast<std::size_t>(E), Undetermined::No);
    // The matrix is block-diagonal by groups (its other rows and columns are zero), so its
    // singular values are the groups' with zeros.
    std::vector<double> largest, smallest;
    Index singularCount = 0;
    for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
        const Group& g = groups[static_cast<std::size_t>(i)];
        const double share = (1.0 + static_cast<double>(g.columns.size())) / totalWork;
        told.Stage(0.05 + 0.9 * workDone / totalWork, 0.05 + 0.9 * (workDone + share * totalWork) / totalWork);
        workDone += share * totalWork;
        const std::function<void(double)> tell = [&](double f) { told.Tell(o.m_ConditionNumbers ? 0.8 * f : f); };

        const Index n = static_cast<Index>(g.columns.size());
        const Index m = 3 * static_cast<Index>(g.junctions.size());
        std::vector<Eigen::Triplet<double>> entries;
        for (Index r = 0; r < static_cast<Index>(g.junctions.size()); ++r)
            for (const Arm& arm : arms[static_cast<std::size_t>(g.junctions[static_cast<std::size_t>(r)])]) {
                const Index c = position[static_cast<std::size_t>(arm.column)];
                const double d[3] = {arm.d.x, arm.d.y, arm.d.z};
                for (int k = 0; k < 3; ++k)
                    if (d[k] != 0.0) entries.emplace_back(3 * r + k, c, d[k]);
            }
        SparseMatrix Ag(m, n);
        Ag.setFromTriplets(entries.begin(), entries.end());
        Ag.makeCompressed();

        // The factorisation of the whole group: the solve of a sum, and the singular values.
        RankRevealingQR whole;
        const bool needWhole = m > 0 && (g.fixed.empty() || (o.m_ConditionNumbers && std::min(m, n) > kDenseSingularValues));
        // A factorisation fails for want of memory, or refuses a null space too large to hold:
        // said naming the group by its first junction.
        const auto failure = [&](bool tooFree, Index cols, Index nullDimension) {
            const int first = junctionKey[static_cast<std::size_t>(g.junctions.front())];
            const int others = static_cast<int>(g.junctions.size()) - 1;
            const std::string group =
                others == 0 ? korvo::Format("junction %d", first)
                            : korvo::Format("junction %d and the %d junction%s joined to it", first, others,
                                            others == 1 ? "" : "s");
            if (!tooFree) return Fail(error, "the factorisation of " + group + " failed (out of memory)");
            return Fail(error, korvo::Format("%s pull%s on %ld interfaces whose tensions the arms balance at any "
                                             "value in %ld independent ways, more than the %ld the inference can "
                                             "hold for so many interfaces (a junction with very many arms)",
                                             group.c_str(), others == 0 ? "s" : "", static_cast<long>(cols),
                                             static_cast<long>(nullDimension),
                                             static_cast<long>(RankRevealingQR::MostFree(cols))));
        };
        if (needWhole && !whole.Compute(Ag, nullptr)) return failure(whole.TooFree(), whole.Cols(), whole.NullDimension());
        GroupSolution solved;
        if (!SolveGroup(Ag, g, &whole, solved, tell)) return failure(solved.tooFree, solved.freeCols, solved.nullDimension);
        if (o.m_ConditionNumbers) {
            const SingularExtremes s = GroupSingularValues(Ag, &whole);
            singularCount += s.count;
            largest.insert(largest.end(), s.largest.begin(), s.largest.end());
            smallest.insert(smallest.end(), s.smallest.begin(), s.smallest.end());
        }
        told.Tell(1.0);

        Undetermined whole_ = Undetermined::No;
        if (o.m_RaggedEdgeConstraints ? g.fixed.empty() : i != reference)
            whole_ = o.m_RaggedEdgeConstraints ? Undetermined::NoBoundary : Undetermined::SeparateGroup;
        for (std::size_t p = 0; p < g.columns.size(); ++p) {
            const int c = g.columns[p];
            x[c] = solved.x[static_cast<Index>(p)];
            variance[c] = solved.variance[static_cast<Index>(p)];
            why[static_cast<std::size_t>(c)] =
                whole_ != Undetermined::No ? whole_ : solved.free[p] ? Undetermined::Free : Undetermined::No;
        }
    }
    told.Stage(0.95, 1.0);

    double condition = 0.0;
    if (o.m_ConditionNumbers) {
        // The whole matrix has min(3J, E) singular values: the groups' and zeros for the rest.
        const Index n = std::min<Index>(3 * static_cast<Index>(J), E);
        // The zeros belong to both ends when there are few others.
        for (Index z = singularCount; z < n && z < singularCount + 3; ++z) smallest.push_back(0.0);
        for (Index z = singularCount; z < n && z < singularCount + 2; ++z) largest.push_back(0.0);
        std::sort(largest.begin(), largest.end(), std::greater<double>());
        std::sort(smallest.begin(), smallest.end());
        if (n < 3 || largest.size() < 2 || smallest.size() < 3)
            return Fail(error, korvo::Format("the system has %d singular value%s; a condition number needs three",
                                             static_cast<int>(n), n == 1 ? "" : "s"));
        Log(korvo::Format("Singlular Values: %f, %f, ... %f, %f, %f\n", largest[0], largest[1], smallest[2],
                          smallest[1], smallest[0]));
        // The largest over the second smallest (the smallest is that of the answer itself). For a
        // group of more than a few dozen tensions these are Lanczos estimates, converged to
        // about 1e-10: a full decomposition would cost the cube of the group's size.
        condition = largest[0] / smallest[1];
    }

    if (!x.allFinite()) return Fail(error, "the tension system has no finite solution");
    if (std::all_of(why.begin(), why.end(), [](Undetermined u) { return u != Undetermined::No; }))
        return Fail(error, "the junctions determine no tension: every interface is free or in a group of junctions "
                           "without a scale");

    double rms = 0.0;
    std::vector<double> stdErrors(static_cast<std::size_t>(E), 0.0);
    std::vector<Vector3> residuals(static_cast<std::size_t>(J));
    if (o.m_StandardErrors || o.m_Residuals) {
        double S = 0.0;
        for (int j = 0; j < J; ++j) {
            Vector3 r;
            for (const Arm& arm : arms[static_cast<std::size_t>(j)]) r = r + arm.d * x[arm.column];
            residuals[static_cast<std::size_t>(j)] = r;
            S += r.SquaredLength();
        }
        rms = std::sqrt(S / (3.0 * J));
        if (!std::isfinite(rms)) return Fail(error, "the force residuals of the junctions are not finite");
        // Without spare equations the variance has no estimate: the errors are given as 0.
        const double sigma2 = 3 * J > E ? S / (3.0 * J - E) : 0.0;
        if (o.m_StandardErrors)
            for (int i = 0; i < E; ++i) {
                const double e = std::sqrt(std::fabs(sigma2 * variance[i]));
                // A determined tension is never given an error that is not a number.
                if (!std::isfinite(e) && why[static_cast<std::size_t>(i)] == Undetermined::No)
                    return Fail(error, korvo::Format("the standard error of interface %d is not finite",
                                                     columnKey[static_cast<std::size_t>(i)]));
                stdErrors[static_cast<std::size_t>(i)] = e;
            }
    }
    if (o.m_Residuals) {
        int j = 0;
        for (auto& [key, junction] : junctions) junction.residual = residuals[static_cast<std::size_t>(j++)] * meanLength;
    }
    Log(".");

    std::vector<int> separate, unscaled, loose;
    for (int i = 0; i < E; ++i) {
        InterfaceRecord& record = interfaces.at(columnKey[static_cast<std::size_t>(i)]);
        record.tension = x[i];
        record.determined = why[static_cast<std::size_t>(i)] == Undetermined::No;
        if (o.m_StandardErrors)
            record.stdError =
                record.determined ? stdErrors[static_cast<std::size_t>(i)] : std::numeric_limits<double>::quiet_NaN();
        switch (why[static_cast<std::size_t>(i)]) {
        case Undetermined::SeparateGroup: separate.push_back(columnKey[static_cast<std::size_t>(i)]); break;
        case Undetermined::NoBoundary: unscaled.push_back(columnKey[static_cast<std::size_t>(i)]); break;
        case Undetermined::Free: loose.push_back(columnKey[static_cast<std::size_t>(i)]); break;
        case Undetermined::No: break;
        }
    }
    const std::size_t undetermined = separate.size() + unscaled.size() + loose.size();
    if (undetermined > 0) {
        // The log names every one; the note for a message names the first few.
        auto describe = [&](std::size_t shown) {
            auto named = [&](const std::vector<int>& keys) {
                return std::string(keys.size() > 1 ? "interfaces " : "interface ") + KeyList(keys, shown);
            };
            std::string text = korvo::Format("%zu of the %d tensions %s not determined by the junctions (%s "
                                             "standard error reads NaN):",
                                             undetermined, E, undetermined == 1 ? "is" : "are",
                                             undetermined == 1 ? "its" : "their");
            if (!loose.empty())
                text += " free, as the arms at their junctions balance them at any value (arms in line, or a "
                        "junction without spare equations): " +
                        named(loose) + ";";
            if (!separate.empty()) {
                const int others = static_cast<int>(groups.size()) - 1;
                text += korvo::Format(" in %d group%s of junctions that share%s no interface with the largest, scaled "
                                      "to mean 1 on %s own, so %s scale against it is free: ",
                                      others, others == 1 ? "" : "s", others == 1 ? "s" : "",
                                      others == 1 ? "its" : "their", others == 1 ? "its" : "their") +
                        named(separate) + ";";
            }
            if (!unscaled.empty())
                text += " in groups of junctions with no boundary interface to fix their scale, scaled to mean 1 on "
                        "their own: " +
                        named(unscaled) + ";";
            text.back() = '.';
            return text;
        };
        Log("InferForces3D: " + describe(std::numeric_limits<std::size_t>::max()) + "\n");
        if (note) *note = describe(12);
    }

    if (o.m_OutputFileName.empty()) {
        told.Tell(1.0);
        return 1;
    }
    std::string text;
    if (o.m_ConditionNumbers) text += korvo::Format("Tensions Condition Number = %f\n", condition);
    if (o.m_Residuals) text += korvo::Format("Tensions RMS Residuals = %f\n", rms);
    text += "\nEdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError\n";
    for (int i = 0; i < E; ++i) {
        const int key = columnKey[static_cast<std::size_t>(i)];
        const InterfaceRecord& r = interfaces.at(key);
        text += korvo::Format("%d,%d,%d,%d,%f,", key, r.uniqueId, r.node1, r.node2, r.tension) +
                (r.determined ? korvo::Format("%f", r.stdError) : std::string("NaN")) + "\n";
    }
    const korvo::WriteFileResult written = korvo::WriteFileReplacing(o.m_OutputFileName, text, true);
    if (!written)
        return Fail(error, ResultFileRefusal(o.m_OutputFileName,
                                             written.error ? std::strerror(written.error) : written.message));
    told.Tell(1.0);
    return 1;
}

std::string ResultFileRefusal(const std::string& path, std::string why) {
    if (why.rfind(path, 0) == 0) why = "it" + why.substr(path.size());
    return "the result file " + path + " cannot be written: " + why;
}

Vector2 EdgeTangentAtNode(const CMekonData& model, int nodeId, int edgeId, const EdgeFitRecord& fit, int method) {
    const Node* node = model.FindNode(nodeId);
    const CSEdge* edge = model.FindEdge(edgeId);
    const Node* other = edge ? model.FindNode(edge->GetOtherNode(nodeId)) : nullptr;
    if (!node || !other) return Vector2();
    const Vector2 p(node->m_Current[0], node->m_Current[1]);
    const Vector2 q(other->m_Current[0], other->m_Current[1]);
    constexpr int kOutside = 10000001;
    const bool onSurface = fit.m_Cell1 >= kOutside || fit.m_Cell2 >= kOutside;
    auto wholeInterface = [&] {
        if (fit.m_Nodes.size() < 3 || !fit.m_IsCircle) return fit.m_Line.Direction;
        return (p - fit.m_Circle.Center).Perp();
    };
    Vector2 t;
    if (method == 1 || (method == 3 && !onSurface)) {
        t = q - p;
    } else if (method == 0) {
        t = wholeInterface();
    } else if (method == 2 || method == 3) {
        const auto end = std::find(fit.m_JunctionEnds.begin(), fit.m_JunctionEnds.end(), nodeId);
        const std::size_t i = static_cast<std::size_t>(end - fit.m_JunctionEnds.begin());
        if (end == fit.m_JunctionEnds.end()) t = wholeInterface();
        else if (i < fit.m_EndCurved.size() && fit.m_EndCurved[i] && i < fit.m_EndCircles.size())
            t = (p - fit.m_EndCircles[i].Center).Perp();
        else if (i < fit.m_EndLines.size())
            t = fit.m_EndLines[i].Direction;
        else
            t = wholeInterface();
    } else {
        return Vector2();
    }
    t.Normalize();
    if (t.Dot(q - p) < 0.0) t = -t;
    t.y = -t.y;
    return t;
}
