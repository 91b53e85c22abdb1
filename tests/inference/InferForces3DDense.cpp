// The three-dimensional force inference as it was first written: a dense equation matrix and a
// full singular value decomposition per group of junctions. Kept as the reference the sparse
// solve is checked against (tests) and timed beside (bench); nothing else calls it.
#include "tests/inference/InferForces3DDense.h"

#include <algorithm>
#include <climits>

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

#include "digitizing/TextFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/EdgeFitRecord.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "platform/geometry/Matrix3.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

int Fail(std::string* error, const std::string& cause) {
    Log("InferForces3DDense: " + cause + "\n");
    if (error) *error = cause;
    return 0;
}

// The centre id of the triplet a point belongs to (centre c, arms c + 1 .. c + 3).
long long CentreOf(int pointId) { return pointId - ((pointId % 10) + 10) % 10LL; }

}  // namespace

namespace {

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

// A tension that a free combination of unit length moves by more than this is not determined;
// one that it leaves alone moves by rounding only (about 1e-15).
constexpr double kFreeTolerance = 1e-8;

// The reciprocal condition below which the constrained normal system counts as singular.
constexpr double kSingularNormalSystem = 1e-12;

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
    Eigen::VectorXd x;
    Eigen::VectorXd variance;   // the diagonal of the estimate's covariance factor (times sigma2)
    std::vector<bool> free;     // tensions other solutions change
};

// Constrained least squares through the normal system [A'A C'; C 0] (C the sum of the
// tensions, or the fixed ones): the tensions and the diagonal of its inverse; false, nothing
// set, when the system is singular.
bool SolveNormalSystem(const Eigen::MatrixXd& Ag, const Group& g, GroupSolution& out) {
    const Eigen::Index n = Ag.cols();
    const bool sum = g.fixed.empty();
    const Eigen::Index constraints = sum ? 1 : static_cast<Eigen::Index>(g.fixed.size());
    const Eigen::Index size = n + constraints;
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(size, size);
    N.topLeftCorner(n, n) = Ag.transpose() * Ag;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(size);
    if (sum) {
        N.row(n).head(n).setOnes();
        N.col(n).head(n).setOnes();
        rhs(n) = static_cast<double>(n);
    } else {
        for (Eigen::Index r = 0; r < constraints; ++r) {
            N(n + r, g.fixed[static_cast<std::size_t>(r)]) = 1.0;
            N(g.fixed[static_cast<std::size_t>(r)], n + r) = 1.0;
            rhs(n + r) = 1.0;
        }
    }
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(N);
    // The smallest pivot against the largest tells a rank-deficient system; the estimate of
    // the reciprocal condition catches the merely ill-posed.
    const Eigen::VectorXd pivots = lu.matrixLU().diagonal().cwiseAbs();
    const double rcond = std::min(lu.rcond(), pivots.minCoeff() / pivots.maxCoeff());
    if (!(rcond > kSingularNormalSystem)) return false;
    Eigen::VectorXd x = lu.solve(rhs).head(n);
    const double total = x.sum();
    if (sum && std::isfinite(total) && total != 0.0) x *= static_cast<double>(n) / total;
    Eigen::VectorXd variance = lu.inverse().diagonal().head(n);
    if (!x.allFinite() || !variance.allFinite()) return false;
    out.x = x;
    out.variance = variance;
    out.free.assign(static_cast<std::size_t>(n), false);
    return true;
}

// The least-norm solution of a singular constrained system, in the null space of the
// constraint (x = x0 + Z y, Z orthonormal) by the singular value decomposition of A Z; the
// tensions that other solutions change are marked free, and the variance is the diagonal of
// Z pinv(Z'A'AZ) Z' (the inverse's where that exists).
void SolveLeastNorm(const Eigen::MatrixXd& Ag, const Group& g, GroupSolution& out) {
    const Eigen::Index n = Ag.cols(), m = Ag.rows();
    const bool sum = g.fixed.empty();
    // With a sum, Z is the Householder reflection that takes the unit vector of ones to -e1
    // (its columns 2..n); with fixed interfaces, the unit vectors of the others.
    Eigen::VectorXd x0 = Eigen::VectorXd::Zero(n);
    Eigen::VectorXd v;
    std::vector<Eigen::Index> open;
    if (sum) {
        x0.setOnes();
        v = Eigen::VectorXd::Constant(n, 1.0 / std::sqrt(static_cast<double>(n)));
        v[0] += 1.0;
    } else {
        std::vector<bool> isFixed(static_cast<std::size_t>(n), false);
        for (int p : g.fixed) isFixed[static_cast<std::size_t>(p)] = true;
        for (Eigen::Index c = 0; c < n; ++c)
            if (isFixed[static_cast<std::size_t>(c)]) x0[c] = 1.0;
            else open.push_back(c);
    }
    const Eigen::Index k = sum ? n - 1 : static_cast<Eigen::Index>(open.size());
    auto applyZ = [&](const Eigen::MatrixXd& Y) {   // Z Y for a k-row Y
        Eigen::MatrixXd z = Eigen::MatrixXd::Zero(n, Y.cols());
        if (sum) {
            z.bottomRows(k) = Y;
            z -= (2.0 / v.squaredNorm()) * v * (v.transpose() * z);
        } else {
            for (Eigen::Index i = 0; i < k; ++i) z.row(open[static_cast<std::size_t>(i)]) = Y.row(i);
        }
        return z;
    };
    out.x = x0;
    out.variance = Eigen::VectorXd::Zero(n);
    out.free.assign(static_cast<std::size_t>(n), false);
    if (k == 0) return;
    Eigen::MatrixXd AZ(m, k);
    if (sum) AZ = (Ag - (2.0 / v.squaredNorm()) * (Ag * v) * v.transpose()).rightCols(k);
    else
        for (Eigen::Index i = 0; i < k; ++i) AZ.col(i) = Ag.col(open[static_cast<std::size_t>(i)]);
    const Eigen::VectorXd b = -(Ag * x0);
    Eigen::BDCSVD<Eigen::MatrixXd> svd(AZ, Eigen::ComputeThinU | Eigen::ComputeFullV);
    const Eigen::VectorXd& s = svd.singularValues();
    Eigen::Index rank = 0;
    while (rank < s.size() && s[rank] > kRankTolerance * s[0]) ++rank;
    const Eigen::MatrixXd& V = svd.matrixV();
    const Eigen::VectorXd inverse = s.head(rank).cwiseInverse();
    out.x += applyZ(V.leftCols(rank) * (inverse.asDiagonal() * (svd.matrixU().leftCols(rank).transpose() * b)));
    out.variance = applyZ(V.leftCols(rank) * inverse.asDiagonal()).rowwise().squaredNorm();
    if (rank < k) {
        const Eigen::MatrixXd loose = applyZ(V.rightCols(k - rank));
        for (Eigen::Index c = 0; c < n; ++c) out.free[static_cast<std::size_t>(c)] = loose.row(c).norm() > kFreeTolerance;
    }
}

// The tensions of one group. Its singular values are appended to `singular`.
//
// With the tensions summing to their count: a combination of tensions that balances every
// junction exactly by itself (the null space of the group's matrix) takes no part in the fit.
// Such a combination would otherwise win the least squares outright, taking the whole sum
// and leaving every other tension 0: one straight stretch of tissue edge, whose arms lie in
// line, is enough. The tensions it touches are free; the others are fitted with the sum over
// them, and the free ones are given the least norm. When the null space touches every tension
// (junctions that balance exactly, as a drawn or known tissue does), it is the answer itself:
// the least-norm solution with the sum over all, as the normal system gives it when regular.
//
// With fixed interfaces: the normal system when regular, else the least-norm solution.
GroupSolution SolveGroup(const Eigen::MatrixXd& A, const Group& g, std::vector<double>& singular) {
    const Eigen::Index n = static_cast<Eigen::Index>(g.columns.size());
    const Eigen::Index m = 3 * static_cast<Eigen::Index>(g.junctions.size());
    Eigen::MatrixXd Ag(m, n);
    for (Eigen::Index r = 0; r < static_cast<Eigen::Index>(g.junctions.size()); ++r)
        for (Eigen::Index c = 0; c < n; ++c)
            for (int k = 0; k < 3; ++k)
                Ag(3 * r + k, c) = A(3 * g.junctions[static_cast<std::size_t>(r)] + k, g.columns[static_cast<std::size_t>(c)]);
    const bool sum = g.fixed.empty();
    GroupSolution out;
    if (m == 0) {
        // No junction pulls on it: held by nothing but the constraint.
        out.x = Eigen::VectorXd::Ones(n);
        out.variance = Eigen::VectorXd::Zero(n);
        out.free.assign(static_cast<std::size_t>(n), true);
        return out;
    }
    Eigen::BDCSVD<Eigen::MatrixXd> svd(Ag, sum ? Eigen::ComputeFullV : 0);
    const Eigen::VectorXd& s = svd.singularValues();
    for (Eigen::Index i = 0; i < s.size(); ++i) singular.push_back(s[i]);
    if (sum) {
        Eigen::Index rank = 0;
        while (rank < s.size() && s[rank] > kRankTolerance * s[0]) ++rank;
        const Eigen::MatrixXd& V = svd.matrixV();
        std::vector<bool> touched(static_cast<std::size_t>(n), false);
        Eigen::Index held = n;   // tensions no exact balance touches
        if (rank < n) {
            const Eigen::MatrixXd nullSpace = V.rightCols(n - rank);
            held = 0;
            for (Eigen::Index c = 0; c < n; ++c) {
                touched[static_cast<std::size_t>(c)] = nullSpace.row(c).norm() > kFreeTolerance;
                if (!touched[static_cast<std::size_t>(c)]) ++held;
            }
        }
        if (held > 0) {
            // x = Vr y over the row space; least squares ||S y||^2 with c'y = held, c = Vr' 1
            // over the held tensions: y = held S^-2 c / (c' S^-2 c).
            const Eigen::MatrixXd Vr = V.leftCols(rank);
            const Eigen::VectorXd inverse = s.head(rank).cwiseInverse();
            Eigen::VectorXd ones = Eigen::VectorXd::Zero(n);
            for (Eigen::Index c = 0; c < n; ++c)
                if (!touched[static_cast<std::size_t>(c)]) ones[c] = 1.0;
            const Eigen::VectorXd c = Vr.transpose() * ones;
            const Eigen::VectorXd w = inverse.cwiseAbs2().asDiagonal() * c;
            const double q = c.dot(w);
            if (q > 0.0 && std::isfinite(q)) {
                out.x = Vr * w * (static_cast<double>(held) / q);
                const Eigen::VectorXd Vw = Vr * w;
                out.variance = (Vr * inverse.asDiagonal()).rowwise().squaredNorm() - Vw.cwiseAbs2() / q;
                out.free = touched;
                if (out.x.allFinite() && out.variance.allFinite()) return out;
            }
        }
    }
    if (SolveNormalSystem(Ag, g, out)) return out;
    SolveLeastNorm(Ag, g, out);
    return out;
}

// "a, b, c and 4 more" of the first `shown` keys.
std::string KeyList(const std::vector<int>& keys, std::size_t shown) {
    std::string text;
    for (std::size_t i = 0; i < keys.size() && i < shown; ++i) text += (i ? ", " : "") + std::to_string(keys[i]);
    if (keys.size() > shown) text += korvo::Format(" and %zu more", keys.size() - shown);
    return text;
}

}  // namespace

int InferForces3DDense(std::map<int, JunctionRecord>& junctions, std::map<int, InterfaceRecord>& interfaces,
                       const EquilibraOptions& o, std::string* error, std::string* note) {
    const InferenceProgress progress;
    if (note) note->clear();
    if (progress) progress(0.0);
    // A result file of an earlier run never survives to be mistaken for this run's.
    if (!o.m_OutputFileName.empty()) {
        std::error_code ec;
        std::filesystem::remove(o.m_OutputFileName, ec);
    }
    if (junctions.empty()) return Fail(error, "there are no junctions to solve");
    for (const auto& [key, junction] : junctions) {
        if (junction.directions.size() < junction.interfaces.size())
            return Fail(error, korvo::Format("junction %d lists more interfaces than directions", key));
        for (int k : junction.interfaces)
            if (!interfaces.count(k))
                return Fail(error, korvo::Format("junction %d lists interface %d, which is not in the table", key, k));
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

    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3 * J, E);
    int j = 0;
    for (const auto& [key, junction] : junctions) {
        for (std::size_t k = 0; k < junction.interfaces.size(); ++k) {
            const int c = column.at(junction.interfaces[k]);
            const Vector3& d = junction.directions[k];
            A(3 * j, c) = d.x;
            A(3 * j + 1, c) = d.y;
            A(3 * j + 2, c) = d.z;
        }
        ++j;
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
    for (j = 0; j < J; ++j)
        for (int c = 0; c < E; ++c) {
            auto block = A.block(3 * j, c, 3, 1);
            if (block.isZero(0.0)) continue;
            if (block.norm() <= kNoDirection) {
                block.setZero();
                continue;
            }
            int& lead = junctionLead[static_cast<std::size_t>(j)];
            if (lead < 0) lead = c;
            else parent[static_cast<std::size_t>(root(c))] = root(lead);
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
    for (j = 0; j < J; ++j) {
        const int lead = junctionLead[static_cast<std::size_t>(j)];
        if (lead >= 0) groups[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(lead)])].junctions.push_back(j);
    }

    // Constraint rows: the tensions sum to their count, or every boundary interface is fixed at 1.
    std::vector<int> fixedColumns;
    if (o.m_RaggedEdgeConstraints) {
        for (const auto& [key, record] : interfaces) {
            if (o.m_RaggedEdgeMode == 2 && key == o.m_RaggedEdgeGroupID) continue;
            const long long p = CentreOf(record.node1), q = CentreOf(record.node2);
            const bool pIn = p >= INT_MIN && junctions.count(static_cast<int>(p)) != 0;
            const bool qIn = q >= INT_MIN && junctions.count(static_cast<int>(q)) != 0;
            const bool boundary = !pIn || !qIn || p == q;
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

    Eigen::VectorXd x = Eigen::VectorXd::Zero(E);
    Eigen::VectorXd variance = Eigen::VectorXd::Zero(E);
    std::vector<Undetermined> why(static_cast<std::size_t>(E), Undetermined::No);
    // The matrix is block-diagonal by groups (its other rows and columns are zero), so its
    // singular values are the groups' with zeros.
    std::vector<double> singular;
    for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
        const Group& g = groups[static_cast<std::size_t>(i)];
        const GroupSolution solved = SolveGroup(A, g, singular);
        Undetermined whole = Undetermined::No;
        if (o.m_RaggedEdgeConstraints ? g.fixed.empty() : i != reference)
            whole = o.m_RaggedEdgeConstraints ? Undetermined::NoBoundary : Undetermined::SeparateGroup;
        for (std::size_t p = 0; p < g.columns.size(); ++p) {
            const int c = g.columns[p];
            x[c] = solved.x[static_cast<Eigen::Index>(p)];
            variance[c] = solved.variance[static_cast<Eigen::Index>(p)];
            why[static_cast<std::size_t>(c)] =
                whole != Undetermined::No ? whole : solved.free[p] ? Undetermined::Free : Undetermined::No;
        }
    }

    double condition = 0.0;
    if (o.m_ConditionNumbers) {
        singular.resize(static_cast<std::size_t>(std::min(3 * J, E)), 0.0);
        std::sort(singular.begin(), singular.end(), std::greater<double>());
        const int n = static_cast<int>(singular.size());
        if (n < 3)
            return Fail(error, korvo::Format("the system has %d singular value%s; a condition number needs three", n,
                                             n == 1 ? "" : "s"));
        const auto& s = singular;
        Log(korvo::Format("Singlular Values: %f, %f, ... %f, %f, %f\n", s[0], s[1], s[static_cast<std::size_t>(n - 3)],
                          s[static_cast<std::size_t>(n - 2)], s[static_cast<std::size_t>(n - 1)]));
        condition = s[0] / s[static_cast<std::size_t>(n - 2)];
    }

    if (!x.allFinite()) return Fail(error, "the tension system has no finite solution");
    if (std::all_of(why.begin(), why.end(), [](Undetermined u) { return u != Undetermined::No; }))
        return Fail(error, "the junctions determine no tension: every interface is free or in a group of junctions "
                           "without a scale");

    double rms = 0.0;
    std::vector<double> stdErrors(static_cast<std::size_t>(E), 0.0);
    if (o.m_StandardErrors || o.m_Residuals) {
        const Eigen::VectorXd r = A * x;
        const double S = r.squaredNorm();
        rms = std::sqrt(S / (3.0 * J));
        // Without spare equations the variance has no estimate: the errors are given as 0.
        const double sigma2 = 3 * J > E ? S / (3.0 * J - E) : 0.0;
        if (o.m_Residuals) {
            j = 0;
            for (auto& [key, junction] : junctions) {
                junction.residual = Vector3(r[3 * j], r[3 * j + 1], r[3 * j + 2]) * meanLength;
                ++j;
            }
        }
        if (o.m_StandardErrors)
            for (int i = 0; i < E; ++i) stdErrors[static_cast<std::size_t>(i)] = std::sqrt(std::fabs(sigma2 * variance[i]));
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
        Log("InferForces3DDense: " + describe(std::numeric_limits<std::size_t>::max()) + "\n");
        if (note) *note = describe(12);
    }

    if (o.m_OutputFileName.empty()) {
        if (progress) progress(1.0);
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
    if (!korvo::WriteFileAtomically(o.m_OutputFileName, text))
        return Fail(error, "the result file " + o.m_OutputFileName + " cannot be written");
    if (progress) progress(1.0);
    return 1;
}
