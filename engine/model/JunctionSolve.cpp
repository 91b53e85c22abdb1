#include "engine/model/JunctionSolve.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/model/MessageLog.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "platform/geometry/Matrix2.h"
#include "platform/geometry/Matrix3.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951307855;
constexpr double kRadiansPerDegree = 3.14159265359 / 180.0;

double AngleDegrees(const Vector2& a, const Vector2& b) { return std::acos(a.Dot(b)) * kDegreesPerRadian; }

double TriangleAngle(double opposite, double a, double b)
{
    return std::acos((opposite * opposite - a * a - b * b) / (2.0 * a * b)) * kDegreesPerRadian;
}

}  // namespace

bool SolveJunctionLocally(TripleJunction& j, double value)
{
    const Matrix3 m(j.t[0].x, j.t[1].x, j.t[2].x, j.t[0].y, j.t[1].y, j.t[2].y, 1.0, 0.0, 0.0);
    Vector3 s;
    if (!m.Solve(Vector3(0.0, 0.0, value), s)) return false;
    // The acceptance test is made on the raw solutions: a zero mean gives non-finite L values.
    const double mean = (s.x + s.y + s.z) / 3.0;
    j.L[0] = s.x / mean;
    j.L[1] = s.y / mean;
    j.L[2] = s.z / mean;
    return s.x >= 0.0 && s.y >= 0.0 && s.z >= 0.0;
}

void ExpectedJunctionAngles(TripleJunction& j)
{
    j.m_Theta12 = TriangleAngle(j.T[2], j.T[0], j.T[1]);
    j.m_Theta13 = TriangleAngle(j.T[1], j.T[0], j.T[2]);
    j.m_Theta23 = TriangleAngle(j.T[0], j.T[1], j.T[2]);
}

double JunctionAngleError(TripleJunction& j)
{
    const double d12 = AngleDegrees(j.t[0], j.t[1]) - j.m_Theta12;
    const double d13 = AngleDegrees(j.t[0], j.t[2]) - j.m_Theta13;
    const double d23 = AngleDegrees(j.t[1], j.t[2]) - j.m_Theta23;
    j.m_AngleError = std::sqrt((d12 * d12 + d13 * d13 + d23 * d23) / 3.0);
    return j.m_AngleError;
}

void ApplyTangentNoise(TripleJunction& j, double sigma)
{
    const EngineUtil util;
    double angles[3];
    for (double& a : angles) a = util.RandomGaussian(sigma);
    for (int k = 0; k < 3; ++k) j.t[k] = Matrix2::FromAngle(angles[k] * kRadiansPerDegree) * j.t[k];
}

void ApplyRadiusNoise(EdgeFitRecord& record, double sigma)
{
    if (!record.m_IsCircle) return;
    record.m_Circle.Radius *= 1.0 + EngineUtil().RandomGaussian(sigma) / 100.0;
}

void GetSingularValues(const Matrix& a, std::vector<double>& out)
{
    out.clear();
    if (a.rows() < a.cols()) MatrixLibError::Raise(4, "svd()");
    if (a.rows() == 0 || a.cols() == 0) return;
    // The bidiagonal divide-and-conquer SVD gives the values of the library's svd within
    // rounding, in time a large junction matrix allows.
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> m(
        a.data(), a.rows(), a.cols());
    if (!m.allFinite()) MatrixLibError::Raise(7, "svd()");
    Eigen::BDCSVD<Eigen::MatrixXd> svd(m);
    const Eigen::VectorXd& s = svd.singularValues();   // descending
    out.assign(s.data(), s.data() + s.size());
}

double ConditionNumber(const Matrix& a, unsigned& k)
{
    std::vector<double> s;
    if (a.rows() < a.cols()) {
        // Fewer equations than unknowns (a two-cell tissue has one interface): the values of
        // the transpose, and 0 for every unknown that no equation holds.
        GetSingularValues(transpose(a), s);
        s.resize(static_cast<std::size_t>(a.cols()), 0.0);
    } else {
        GetSingularValues(a, s);
    }
    const std::size_t n = s.size();
    if (n >= 3) {
        MessageLog::Instance()->Write(korvo::Format("Singlular Values: %f, %f, ... %f, %f, %f\n", s[0], s[1],
                                                    s[n - 3], s[n - 2], s[n - 1]));
    } else {
        std::string values;
        for (double v : s) values += (values.empty() ? "" : ", ") + korvo::Format("%f", v);
        MessageLog::Instance()->Write("Singlular Values: " + (values.empty() ? std::string("none") : values) + "\n");
    }
    if (n <= k) return NAN;   // no value left once the k smallest are set aside
    const double smallest = s[n - k - 1];
    // A value within rounding of 0 (below the largest times the larger dimension times the
    // machine epsilon, the usual rank tolerance) is 0: the system is singular and its
    // condition number infinite, not a ratio of rounding noise that changes from run to run.
    const double tolerance =
        s[0] * static_cast<double>(std::max(a.rows(), a.cols())) * std::numeric_limits<double>::epsilon();
    return smallest > tolerance ? s[0] / smallest : INFINITY;
}

void ComputeStandardErrors(const Matrix& n, double sigma2, std::vector<double>& out)
{
    out.clear();
    const Matrix p = pseudoinverse(n);
    for (int i = 0; i < p.rows(); ++i) out.push_back(std::sqrt(std::fabs(sigma2 * p(i, i))));
}

void CopyToMatrix(const matrixT<double>& source, Matrix& destination)
{
    destination.allocate(static_cast<int>(source.Rows()), static_cast<int>(source.Cols()));
    double* out = destination.data();
    for (std::size_t i = 0; i < source.Rows(); ++i)
        for (std::size_t j = 0; j < source.Cols(); ++j) *out++ = source(i, j);
}

void SolveLogRatios(const std::vector<TripleJunction>& junctions, const std::map<std::int64_t, int>& columns,
                    matrixT<double>& x)
{
    const int e = static_cast<int>(columns.size());
    Matrix m(e, e);
    Vector g(e);
    for (const TripleJunction& j : junctions) {
        const int a = columns.at(j.e[0]), b = columns.at(j.e[1]), c = columns.at(j.e[2]);
        const double L1 = j.L[0], L2 = j.L[1], L3 = j.L[2];
        m(a, a) += 2.0;
        m(b, b) += 2.0;
        m(c, c) += 2.0;
        for (auto [p, q] : {std::pair{a, b}, std::pair{a, c}, std::pair{b, c}}) {
            m(p, q) -= 1.0;
            m(q, p) -= 1.0;
        }
        g[a] += std::log(L2 / L1) + std::log(L3 / L1);
        g[b] += std::log(L1 / L2) + std::log(L3 / L2);
        g[c] += std::log(L1 / L3) + std::log(L2 / L3);
    }
    x.Null(static_cast<std::size_t>(e), 1);
    if (e == 0) return;
    // The constant vector is in the null space of m: the pseudoinverse picks the minimum norm.
    const Vector y = pseudoinverse(m) * g;
    const double t0 = 1.0 / std::exp(y[0]);
    for (int i = 0; i < e; ++i) x(static_cast<std::size_t>(i), 0) = (1.0 / std::exp(y[i])) / t0;
}
