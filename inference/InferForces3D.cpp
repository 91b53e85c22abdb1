#include "inference/InferForces3D.h"

#include <algorithm>

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <cmath>
#include <filesystem>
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
    Log("InferForces3D: " + cause + "\n");
    if (error) *error = cause;
    return 0;
}

// The centre id of the triplet a point belongs to (centre c, arms c + 1 .. c + 3).
int CentreOf(int pointId) { return pointId - ((pointId % 10) + 10) % 10; }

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

int InferForces3D(std::map<int, JunctionRecord>& junctions, std::map<int, InterfaceRecord>& interfaces,
                  const EquilibraOptions& o, std::string* error) {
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

    // Constraint rows: the tensions sum to E, or every boundary interface is fixed at 1.
    std::vector<int> fixedColumns;
    if (o.m_RaggedEdgeConstraints) {
        for (const auto& [key, record] : interfaces) {
            if (o.m_RaggedEdgeMode == 2 && key == o.m_RaggedEdgeGroupID) continue;
            const int p = CentreOf(record.node1), q = CentreOf(record.node2);
            const bool pIn = junctions.count(p) != 0, qIn = junctions.count(q) != 0;
            const bool boundary = !pIn || !qIn || p == q;
            const auto c = column.find(key);
            if (boundary && c != column.end()) fixedColumns.push_back(c->second);
        }
        if (fixedColumns.empty())
            return Fail(error, "the ragged-edge constraints find no boundary interface to fix, so the tensions "
                               "have no scale");
    }
    const int constraints = o.m_RaggedEdgeConstraints ? static_cast<int>(fixedColumns.size()) : 1;
    const int size = E + constraints;
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(size, size);
    N.topLeftCorner(E, E) = A.transpose() * A;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(size);
    if (o.m_RaggedEdgeConstraints) {
        for (int r = 0; r < constraints; ++r) {
            N(E + r, fixedColumns[static_cast<std::size_t>(r)]) = 1.0;
            N(fixedColumns[static_cast<std::size_t>(r)], E + r) = 1.0;
            rhs(E + r) = 1.0;
        }
    } else {
        N.row(E).head(E).setOnes();
        N.col(E).head(E).setOnes();
        rhs(E) = E;
    }
    Log(".");

    double condition = 0.0;
    if (o.m_ConditionNumbers) {
        if (3 * J < E)
            return Fail(error, korvo::Format("%d equations cannot give a condition number for %d tensions", 3 * J, E));
        Eigen::BDCSVD<Eigen::MatrixXd> svd(A);
        const Eigen::VectorXd s = svd.singularValues();
        const int n = static_cast<int>(s.size());
        if (n < 3)
            return Fail(error, korvo::Format("the system has %d singular value%s; a condition number needs three", n,
                                             n == 1 ? "" : "s"));
        Log(korvo::Format("Singlular Values: %f, %f, ... %f, %f, %f\n", s[0], s[1], s[n - 3], s[n - 2], s[n - 1]));
        condition = s[0] / s[n - 2];
    }

    Eigen::PartialPivLU<Eigen::MatrixXd> lu(N);
    // The smallest pivot against the largest tells a rank-deficient system; the estimate of
    // the reciprocal condition catches the merely ill-posed.
    const Eigen::VectorXd pivots = lu.matrixLU().diagonal().cwiseAbs();
    const double rcond = std::min(lu.rcond(), pivots.minCoeff() / pivots.maxCoeff());
    if (!(rcond > 1e-12))
        return Fail(error, korvo::Format("the tension system is singular (reciprocal condition %g): some tension is "
                                         "not determined by the junctions",
                                         rcond));
    Eigen::VectorXd x = lu.solve(rhs);
    if (!x.allFinite()) return Fail(error, "the tension system has no finite solution");
    if (!o.m_RaggedEdgeConstraints) {
        const double sum = x.head(E).sum();
        if (!std::isfinite(sum) || sum == 0.0)
            return Fail(error, korvo::Format("the tension system is singular: its solution sums to %g", sum));
        x.head(E) *= E / sum;
    }

    double rms = 0.0;
    std::vector<double> stdErrors(static_cast<std::size_t>(E), 0.0);
    if (o.m_StandardErrors || o.m_Residuals) {
        const Eigen::VectorXd r = A * x.head(E);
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
        if (o.m_StandardErrors) {
            // The augmented matrix is regular here, so its pseudoinverse is its inverse.
            const Eigen::MatrixXd inverse = lu.inverse();
            for (int i = 0; i < E; ++i)
                stdErrors[static_cast<std::size_t>(i)] = std::sqrt(std::fabs(sigma2 * inverse(i, i)));
        }
    }
    Log(".");

    for (int i = 0; i < E; ++i) {
        InterfaceRecord& record = interfaces.at(columnKey[static_cast<std::size_t>(i)]);
        record.tension = x[i];
        if (o.m_StandardErrors) record.stdError = stdErrors[static_cast<std::size_t>(i)];
    }

    if (o.m_OutputFileName.empty()) return 1;
    std::string text;
    if (o.m_ConditionNumbers) text += korvo::Format("Tensions Condition Number = %f\n", condition);
    if (o.m_Residuals) text += korvo::Format("Tensions RMS Residuals = %f\n", rms);
    text += "\nEdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError\n";
    for (int i = 0; i < E; ++i) {
        const int key = columnKey[static_cast<std::size_t>(i)];
        const InterfaceRecord& r = interfaces.at(key);
        text += korvo::Format("%d,%d,%d,%d,%f,%f\n", key, r.uniqueId, r.node1, r.node2, r.tension, r.stdError);
    }
    if (!korvo::WriteFileAtomically(o.m_OutputFileName, text))
        return Fail(error, "the result file " + o.m_OutputFileName + " cannot be written");
    return 1;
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
