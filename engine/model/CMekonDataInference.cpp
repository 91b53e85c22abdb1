// Force inference on two-dimensional cell models: interface fits, the junction list of the
// display, the junction statistics of the step outputs and the tension and pressure solve.

#include <Eigen/Dense>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EdgeFitRecord.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/EquilibraOptions.h"
#include "engine/model/JunctionSolve.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "engine/model/TripleJunction.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "platform/KeptInput.h"
#include "platform/PathUtil.h"
#include "platform/ReplaceFile.h"
#include "engine/elements/ElementRegistry.h"

namespace {

using RecordMap = std::map<std::int64_t, EdgeFitRecord>;
using SparseMatrix = Eigen::SparseMatrix<double>;
using Triplet = Eigen::Triplet<double>;

constexpr int kOutside = CSEdge::kNoCell;
// A junction whose residual force exceeds this many times the tissue's median is named.
constexpr double kResidualFactor = 5.0;

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

Vector2 Normalised(Vector2 v)
{
    v.Normalize();   // a length of at most 1e-8 gives (0, 0)
    return v;
}

const CSEdge2DA* Edge2D(const CMekonData& model, int id)
{
    return id >= 1 ? dynamic_cast<const CSEdge2DA*>(model.FindEdge(id)) : nullptr;
}

// The model edges of every interface, keyed by cell-pair key or GroupID, with their nodes,
// junction ends and outside flag; edges in ascending id.
void CollectInterfaces(CMekonData& model, RecordMap& records, bool keyByCellPair, bool typeNames)
{
    for (const auto& [id, edge] : model.m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e) continue;
        const std::int64_t key = keyByCellPair ? e->GetCellPairKey() : static_cast<std::int64_t>(e->m_GroupID);
        auto [it, fresh] = records.try_emplace(key);
        EdgeFitRecord& r = it->second;
        if (fresh) {
            r.m_Cell1 = e->m_Cell1;
            r.m_Cell2 = e->m_Cell2;
            r.m_InterfaceID = static_cast<int>(e->m_GroupID);
            r.m_CellPairKey = e->GetCellPairKey();
            if (typeNames) r.m_TypeName = MakeTypePairName(e->GetCellType(e->m_Cell1), e->GetCellType(e->m_Cell2));
        }
        r.m_Nodes.push_back(static_cast<int>(e->m_Node1));
        r.m_Nodes.push_back(static_cast<int>(e->m_Node2));
        r.m_Edges.push_back(id);
    }
    for (auto& [key, r] : records) {
        std::sort(r.m_Nodes.begin(), r.m_Nodes.end());
        r.m_Nodes.erase(std::unique(r.m_Nodes.begin(), r.m_Nodes.end()), r.m_Nodes.end());
        for (int n : r.m_Nodes) {
            const Node* node = model.FindNode(n);
            if (!node || !node->HasThreeEdges()) continue;
            r.m_JunctionEnds.push_back(n);
            if (node->IsBoundaryNode()) r.m_Outside = true;
        }
    }
}

// Chord length and the whole-interface circle and line fits.
void FitInterface(const CMekonData& model, EdgeFitRecord& r, std::vector<Vector2>& points)
{
    r.m_ChordLength = 0.0;
    if (r.m_JunctionEnds.size() == 2)
        if (const Node* a = model.FindNode(r.m_JunctionEnds[0])) r.m_ChordLength = a->DistanceToNode(r.m_JunctionEnds[1]);
    points.clear();
    for (int n : r.m_Nodes)
        if (const Node* node = model.FindNode(n)) points.push_back(node->GetXY());
    const bool lineWins = FitCircleAndLine(static_cast<int>(points.size()), points.data(), r.m_Circle, r.m_Line);
    r.m_IsCircle = !(r.m_Nodes.size() < 3 || lineWins);
}

// The circle-fit tangent of interface r at node p0 towards the node's neighbour pk.
// Direction from the circle's centre to the middle of the arc the interface follows. The sum
// of the two junction radii points to the middle of the shorter arc; an interface of half a
// circle or more follows the longer one (the sum then vanishes or points away from its nodes),
// so the side is taken from where the interface's own nodes lie against its chord.
Vector2 ArcMiddleDirection(const CMekonData& m, const EdgeFitRecord& r, const Vector2& p1, const Vector2& p2,
                           const Vector2& c)
{
    const Vector2 shorter = Normalised((p2 - c) + (p1 - c));
    const Vector2 chord = p2 - p1;
    const Vector2 normal = Normalised(Vector2(chord.y, -chord.x));
    const Vector2 middle = (p1 + p2) * 0.5;
    double side = 0.0;
    for (int id : r.m_Nodes)
        if (const Node* n = m.FindNode(id)) side += (n->GetXY() - middle).Dot(normal);
    if (side == 0.0 || normal.Dot(normal) == 0.0) return shorter;   // nothing to tell the sides apart
    const Vector2 towardNodes = side > 0.0 ? normal : normal * -1.0;
    const double along = shorter.Dot(towardNodes);
    // Near half a circle the sum is short and its direction mostly rounding: the chord's
    // normal is the middle of the arc there.
    if (std::fabs(along) < 0.5) return towardNodes;
    return along > 0.0 ? shorter : shorter * -1.0;
}

// True values that cancel out (pressures measured against their mean, say) leave no scale to
// give an error as a percentage of: the sum is then rounding beside the values' own size.
bool TruthAveragesZero(double sum, double size) { return !(std::fabs(sum) > 1e-12 * size); }

// "12.34%" of the mean true value, or why there is none.
std::string PercentOfTruth(double rms, double meanTruth, bool averagesZero, const char* what)
{
    const double percent = rms * 100.0 / meanTruth;
    if (averagesZero || !std::isfinite(percent))
        return korvo::Format("no percentage (the true %s average 0)", what);
    return korvo::Format("%.2f%%", percent);
}

// A standard error as the result table gives it: "NaN" where the variance has no estimate.
std::string ErrorText(double error)
{
    return std::isfinite(error) ? korvo::Format("%f", error) : std::string("NaN");
}

// A condition number as "%f" writes it, or why a system too small to have one has none.
std::string ConditionText(double condition)
{
    if (std::isnan(condition)) return "none (the system is too small: no singular value is left to divide by)";
    return korvo::Format("%f", condition);
}

Vector2 CircleFitTangent(const EdgeFitRecord& r, const Vector2& p0, const Vector2& pk)
{
    Vector2 t;
    if (r.m_Nodes.size() > 2 && r.m_IsCircle) {
        const Vector2 radius = p0 - r.m_Circle.Center;
        t = Normalised(Vector2(radius.y, -radius.x));
    } else {
        t = Normalised(r.m_Line.Direction);
    }
    if (t.Dot(pk - p0) < 0.0) t = -t;
    return t;
}

// The tension a synthetic mesh was made with: the edge's tonus (read, nothing drawn or kept)
// and the force of its truss.
double TrueTension(const EdgeTonusReader& tonus, const CSEdge2DA& e)
{
    return tonus.Tonus(e) + e.GetAssociatedTrussForce();
}

// A failure of the inference: the cause as the log names it.
struct InferenceFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Sparse LU with partial pivoting of a square system; a zero pivot or a non-finite solution
// is reported as a singular system of the given name.
class SquareSolve {
public:
    SquareSolve(const SparseMatrix& n, const char* what) : m_What(what)
    {
        m_LU.analyzePattern(n);
        m_LU.factorize(n);
        if (m_LU.info() != Eigen::Success)
            throw InferenceFailure(std::string("singular ") + what + " system (matrixT::Solve(): Singular matrix!)");
    }
    Eigen::VectorXd Solve(const Eigen::VectorXd& r)
    {
        Eigen::VectorXd x = m_LU.solve(r);
        if (m_LU.info() != Eigen::Success || !x.allFinite())
            throw InferenceFailure(std::string("singular ") + m_What + " system (the solution is not finite)");
        return x;
    }
    // The diagonal of the inverse, entries 0 .. count-1: for the regular systems that reach
    // this point it is the diagonal of the pseudoinverse.
    std::vector<double> InverseDiagonal(int count)
    {
        std::vector<double> out(static_cast<std::size_t>(count));
        const Eigen::Index n = m_LU.rows();
        constexpr int kBlock = 64;
        for (int start = 0; start < count; start += kBlock) {
            const int width = std::min(kBlock, count - start);
            Eigen::MatrixXd unit = Eigen::MatrixXd::Zero(n, width);
            for (int c = 0; c < width; ++c) unit(start + c, c) = 1.0;
            const Eigen::MatrixXd x = m_LU.solve(unit);
            for (int c = 0; c < width; ++c) out[static_cast<std::size_t>(start + c)] = x(start + c, c);
        }
        return out;
    }

private:
    Eigen::SparseLU<SparseMatrix, Eigen::COLAMDOrdering<int>> m_LU;
    const char* m_What;
};

// A dense copy of a sparse matrix for the singular values.
Matrix DenseCopy(const SparseMatrix& a)
{
    Matrix m(static_cast<int>(a.rows()), static_cast<int>(a.cols()));
    double* data = m.data();
    const Eigen::Index cols = a.cols();
    for (Eigen::Index c = 0; c < cols; ++c)
        for (SparseMatrix::InnerIterator it(a, c); it; ++it) data[it.row() * cols + c] = it.value();
    return m;
}

// One run of the two-dimensional inference. Compute() reads the model, solves and collects
// every field to be written; Commit() writes them. A failure in Compute() leaves the model
// as it was.
class Inference2D {
public:
    Inference2D(CMekonData& model, const EquilibraOptions& options) : m(model), o(options), m_Tonus(model) {}

    void Compute();
    void Commit();
    const std::vector<std::string>& Rows() const { return m_Rows; }
    // The force-balance residual of every accepted junction: a table of its own, beside the
    // result file, whose layout (tensions, then pressures) readers rely on.
    const std::vector<std::string>& ResidualRows() const { return m_ResidualRows; }
    const std::vector<std::string>& Warnings() const { return m_Warnings; }
    bool WritesFile() const { return o.m_SolveTensions || o.m_SolvePressures; }

private:
    void BuildInterfaces();
    void ScanJunctions();
    void SolveTensions();
    int JunctionNetworks(std::vector<int>& network) const;
    void RefuseOversizedConditionNumbers() const;
    void SolvePressures();
    void JunctionResiduals();
    void CloseStatistics();
    void Warn(const std::string& text);
    std::string CellTypeName(int cellId) const;

    CMekonData& m;
    const EquilibraOptions& o;
    const EdgeTonusReader m_Tonus;   // the known tensions of a synthetic mesh
    RecordMap m_Records;   // keyed by GroupID
    std::vector<TripleJunction> m_Junctions;
    std::set<std::int64_t> m_Used;
    std::map<std::int64_t, int> m_Columns;
    std::vector<std::int64_t> m_ColumnIDs;
    std::vector<double> m_Tension;   // per column
    std::set<int> m_Cells;
    double m_S = 0.0, m_MeanTension = 1.0, m_CellRadius = 20.0;
    double m_LocalErrorSum = 0.0, m_TensionErrorSum = 0.0, m_TrueTensionSum = 0.0, m_TrueTensionSize = 0.0;
    int m_CountedEdges = 0;
    double m_PressureErrorSum = 0.0, m_TruePressureSum = 0.0, m_TruePressureSize = 0.0;   // sizes: sums of |truth|
    double m_TensionCondition = 0.0, m_TensionRMS = 0.0, m_PressureCondition = 0.0, m_PressureRMS = 0.0;
    std::vector<std::string> m_Rows, m_ResidualRows;
    std::vector<std::string> m_Warnings;
    // Why candidate junctions were not used: on the tissue boundary, an interface without two
    // junction ends (or shorter than asked for), no balancing non-negative tensions, four edges.
    int m_Candidates = 0, m_OnBoundary = 0, m_WithoutTwoEnds = 0, m_Unbalanced = 0, m_FourEdges = 0;

    // Fields to write when the run succeeds.
    std::vector<std::pair<int, std::array<Vector2, 3>>> m_NodeVecs;
    std::map<int, Vector3> m_NodeSpecial1, m_NodeSpecial2;
    std::map<int, double> m_EdgeSpecial1, m_EdgeSpecial2, m_EdgeSpecial3;
    std::map<int, double> m_CellSpecial2, m_CellSpecial3;
    std::map<std::int64_t, Vector2> m_PressureResid;
};

void Inference2D::BuildInterfaces()
{
    CollectInterfaces(m, m_Records, false, false);
    std::vector<Vector2> points;
    for (auto& [key, r] : m_Records) {
        if (o.m_SyntheticMesh)
            if (const CSEdge2DA* first = Edge2D(m, r.m_Edges.front())) r.m_TrueTension = TrueTension(m_Tonus, *first);
        FitInterface(m, r, points);
        if (o.m_ApplyNoise) ApplyRadiusNoise(r, o.m_NoiseAmplitude);
        if (r.m_JunctionEnds.size() != 2) {
            r.m_TwoEnds = false;
            continue;
        }
        const Vector2 p1 = m.FindNode(r.m_JunctionEnds[0])->GetXY();
        const Vector2 p2 = m.FindNode(r.m_JunctionEnds[1])->GetXY();
        const Vector2 c = r.m_Circle.Center;
        const double radius = r.m_Circle.Radius;
        r.m_RepresentativeEdge = LastEdgeOfInterface(m, r.m_Edges);
        if (r.m_IsCircle && std::isfinite(radius)) {
            r.m_ArcPoint = c + ArcMiddleDirection(m, r, p1, p2, c) * radius;
            if (r.m_Cell1 < kOutside)
                if (Element* cell = m.FindElement(r.m_Cell1)) {
                    if (IsOfType<Cell2D>(cell) && cell->m_NodeIDs.empty()) static_cast<Cell2D*>(cell)->SetNodesFromEdges();
                    const Vector2 g = cell->GetNodeCentroid();
                    r.m_Orientation = (r.m_ArcPoint - g).Dot(r.m_ArcPoint - c) > 0.0;
                }
        } else {
            // A straight interface has no finite circle: its arc point is the chord's middle,
            // the limit of the arc point as the radius grows.
            r.m_ArcPoint = (p1 + p2) * 0.5;
        }
    }
}

void Inference2D::ScanJunctions()
{
    for (const auto& [id, node] : m.m_Nodes) {
        if (!node->HasThreeEdges()) continue;
        ++m_Candidates;
        if (o.m_ExcludeOutsideEdges && node->IsBoundaryNode()) {
            ++m_OnBoundary;
            continue;
        }
        CSEdge2DA* edges[3];
        const EdgeFitRecord* fits[3];
        bool usable = true;
        for (int k = 0; k < 3 && usable; ++k) {
            edges[k] = const_cast<CSEdge2DA*>(Edge2D(m, node->m_EdgeSlots[k]));
            auto it = edges[k] ? m_Records.find(static_cast<std::int64_t>(edges[k]->m_GroupID)) : m_Records.end();
            fits[k] = it == m_Records.end() ? nullptr : &it->second;
            usable = fits[k] != nullptr;
        }
        bool skip = !usable;
        for (int k = 0; k < 3 && usable; ++k) {
            if (o.m_ExcludeTwoNodeEdges && fits[k]->m_Nodes.size() <= 2) skip = true;
            if (!fits[k]->m_TwoEnds) skip = true;
        }
        if (skip) {
            ++m_WithoutTwoEnds;
            continue;
        }

        TripleJunction j;
        j.m_NodeID = id;
        const Vector2 p0 = node->GetXY();
        for (int k = 0; k < 3; ++k) {
            j.e[k] = static_cast<std::int64_t>(edges[k]->m_GroupID);
            if (o.m_SyntheticMesh) j.T[k] = TrueTension(m_Tonus, *edges[k]);
        }
        if (o.m_SyntheticMesh && o.m_AngleErrors) ExpectedJunctionAngles(j);
        for (int k = 0; k < 3; ++k) {
            const Node* other = m.FindNode(edges[k]->GetOtherNode(id));
            const Vector2 pk = other ? other->GetXY() : p0;
            const EdgeFitRecord& f = *fits[k];
            switch (o.m_TangentMethod) {
            case 1: j.t[k] = Normalised(pk - p0); break;
            case 2: {
                const int q = f.m_JunctionEnds[0] == id ? f.m_JunctionEnds[1] : f.m_JunctionEnds[0];
                j.t[k] = Normalised(m.FindNode(q)->GetXY() - p0);
                break;
            }
            default: j.t[k] = CircleFitTangent(f, p0, pk); break;
            }
        }
        if (o.m_SyntheticMesh && o.m_ApplyNoise) ApplyTangentNoise(j, o.m_NoiseAmplitude);
        if (o.m_SyntheticMesh && o.m_AngleErrors) JunctionAngleError(j);
        if (!SolveJunctionLocally(j, o.m_SyntheticMesh ? j.T[0] : 10.0)) {
            ++m_Unbalanced;
            continue;
        }
        if (node->HasFourEdges()) {
            ++m_FourEdges;
            continue;
        }
        for (std::int64_t e : j.e) m_Used.insert(e);
        m_NodeVecs.push_back({id, {j.t[0] * j.L[0], j.t[1] * j.L[1], j.t[2] * j.L[2]}});
        m_Junctions.push_back(j);
    }
}

// The groups of cells joined by the rows of the pressure matrix (two cells of one equation
// are joined): the group number of every column (0, 1, ... in column order) and their count.
int CellGroups(const SparseMatrix& A, std::vector<int>& group)
{
    const std::size_t C = static_cast<std::size_t>(A.cols());
    std::vector<std::size_t> parent(C);
    for (std::size_t c = 0; c < C; ++c) parent[c] = c;
    auto root = [&](std::size_t c) {
        while (parent[c] != c) c = parent[c] = parent[parent[c]];
        return c;
    };
    std::vector<std::size_t> firstOfRow(static_cast<std::size_t>(A.rows()), C);
    for (Eigen::Index c = 0; c < A.outerSize(); ++c)
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) {
            std::size_t& first = firstOfRow[static_cast<std::size_t>(it.row())];
            if (first == C) first = static_cast<std::size_t>(c);
            else parent[root(static_cast<std::size_t>(c))] = root(first);
        }
    group.assign(C, -1);
    std::map<std::size_t, int> numbers;
    for (std::size_t c = 0; c < C; ++c) {
        const auto [it, fresh] = numbers.try_emplace(root(c), static_cast<int>(numbers.size()));
        group[c] = it->second;
    }
    return static_cast<int>(numbers.size());
}

// The connected networks of the accepted junctions, two junctions joined when they share an
// interface: the network number of every column (0, 1, ... in column order) and their count.
int Inference2D::JunctionNetworks(std::vector<int>& network) const
{
    const std::size_t E = m_ColumnIDs.size();
    std::vector<std::size_t> parent(E);
    for (std::size_t c = 0; c < E; ++c) parent[c] = c;
    auto root = [&](std::size_t c) {
        while (parent[c] != c) c = parent[c] = parent[parent[c]];
        return c;
    };
    for (const TripleJunction& j : m_Junctions) {
        const std::size_t first = root(static_cast<std::size_t>(m_Columns.at(j.e[0])));
        for (int k = 1; k < 3; ++k) parent[root(static_cast<std::size_t>(m_Columns.at(j.e[k])))] = first;
    }
    network.assign(E, -1);
    std::map<std::size_t, int> numbers;
    for (std::size_t c = 0; c < E; ++c) {
        const auto [it, fresh] = numbers.try_emplace(root(c), static_cast<int>(numbers.size()));
        network[c] = it->second;
    }
    return static_cast<int>(numbers.size());
}

void Inference2D::SolveTensions()
{
    const int E = static_cast<int>(m_ColumnIDs.size());
    const int J = static_cast<int>(m_Junctions.size());
    const bool leastSquares = o.m_SolutionMethod == 0;

    // Junction matrix, 2J x E: a later interface of a junction with the same id replaces the
    // earlier entry, as the dense matrix's writes did.
    SparseMatrix A(2 * J, E);
    if (leastSquares) {
        std::vector<Triplet> entries;
        entries.reserve(static_cast<std::size_t>(6 * J));
        for (int j = 0; j < J; ++j) {
            const TripleJunction& tj = m_Junctions[static_cast<std::size_t>(j)];
            for (int k = 0; k < 3; ++k) {
                bool replaced = false;
                for (int later = k + 1; later < 3; ++later) replaced = replaced || tj.e[later] == tj.e[k];
                if (replaced) continue;
                const int c = m_Columns.at(tj.e[k]);
                entries.emplace_back(2 * j, c, tj.t[k].x);
                entries.emplace_back(2 * j + 1, c, tj.t[k].y);
            }
        }
        A.setFromTriplets(entries.begin(), entries.end());
    }

    if (o.m_SyntheticMesh)
        for (TripleJunction& j : m_Junctions) {
            // L holds the local solutions divided by their mean; the first was fixed to T1, so
            // L * T1 / L1 are the solutions on the scale of the true tensions they are compared with.
            const double scale = j.T[0] / j.L[0];
            const double d2 = j.L[1] * scale - j.T[1], d3 = j.L[2] * scale - j.T[2];
            j.m_LocalErrorPercent = std::sqrt((d2 * d2 + d3 * d3) / 2.0) * 100.0 / ((j.T[1] + j.T[2]) / 2.0);
            m_LocalErrorSum += d2 * d2 + d3 * d3;
            m_NodeSpecial1[j.m_NodeID] = Vector3(j.m_LocalErrorPercent, 0.0, 0.0);
        }

    Log(korvo::Format("Solving for %d edge Tensions with %d X 2 = %d Equations\n", E, J, 2 * J));

    m_S = 0.0;
    if (o.m_SyntheticMesh)
        for (std::int64_t g : m_ColumnIDs) m_S += m_Records.at(g).m_TrueTension;
    else
        m_S = E;
    m_MeanTension = E > 0 ? m_S / E : 1.0;
    m_CellRadius = m.m_pOutputVariables ? m.m_pOutputVariables->GetAverageCellRadius() : 20.0;

    m_Tension.assign(static_cast<std::size_t>(E), 0.0);
    std::vector<double> stdErrors;
    if (E == 0) {
        // No junction was accepted: nothing to solve, no tension row.
    } else if (!leastSquares) {
        matrixT<double> x;
        SolveLogRatios(m_Junctions, m_Columns, x);
        // Separate junction networks share no ratio: their relative scale is only the
        // pseudo-inverse's choice. Each is scaled to its own sum, as in the least-squares solve.
        std::vector<int> network;
        const int networks = JunctionNetworks(network);
        if (networks > 1)
            Log(korvo::Format("%d separate junction networks: the tensions of each are scaled to their own sum\n",
                              networks));
        std::vector<double> sums(static_cast<std::size_t>(networks), 0.0), targets(sums);
        for (int i = 0; i < E; ++i) {
            const std::size_t n = static_cast<std::size_t>(network[static_cast<std::size_t>(i)]);
            sums[n] += x(static_cast<std::size_t>(i), 0);
            targets[n] += o.m_SyntheticMesh ? m_Records.at(m_ColumnIDs[static_cast<std::size_t>(i)]).m_TrueTension : 1.0;
        }
        if (networks == 1) targets[0] = m_S;
        for (double sum : sums)
            if (!std::isfinite(sum) || sum == 0.0)
                throw InferenceFailure(korvo::Format("the log-ratio tensions sum to %g and cannot be scaled", sum));
        for (int i = 0; i < E; ++i) {
            const std::size_t n = static_cast<std::size_t>(network[static_cast<std::size_t>(i)]);
            m_Tension[static_cast<std::size_t>(i)] = x(static_cast<std::size_t>(i), 0) * targets[n] / sums[n];
        }
    } else {
        const SparseMatrix At = A.transpose();
        Log(".");
        SparseMatrix N = At * A;
        Eigen::VectorXd r = Eigen::VectorXd::Zero(E);
        if (o.m_UseForceFile) {
            std::map<int, Vector2> forces;
            ForceTableReading reading;
            const std::string table = korvo::PathBeforeLastDot(m.m_FileName) + "_dF.csv";
            // Asked for, the node forces are missed when they are not there: the user is told,
            // and the junctions are solved as if at rest. A table that is there but cannot
            // be a table, or holds a force the solve cannot take, is refused.
            const int read = ReadForceIncrementFile(m.m_FileName, forces, &reading);
            if (read == 0) throw InferenceFailure(reading.refused);
            const auto places = [](const std::vector<std::string>& list) {
                std::string text = list.front();
                for (std::size_t k = 1; k < list.size() && k < 5; ++k) text += ", " + list[k];
                if (list.size() > 5) text += korvo::Format(" and %zu more", list.size() - 5);
                return text;
            };
            if (read != 1) {
                Warn("the force increment table " + table +
                     " cannot be opened: the junctions are solved without node forces");
            } else {
                if (reading.unread.size() == 1)
                    Warn("a line of the force increment table holds no node id and two forces and is left out: " +
                         reading.unread.front());
                else if (!reading.unread.empty())
                    Warn(korvo::Format("%zu lines of the force increment table hold no node id and two forces and "
                                       "are left out, the first: %s",
                                       reading.unread.size(), reading.unread.front().c_str()));
                if (!reading.extraFields.empty())
                    Warn(korvo::Format("%zu row%s of the force increment table hold%s more than a node id and two "
                                       "forces; the first three fields are taken: %s",
                                       reading.extraFields.size(), reading.extraFields.size() == 1 ? "" : "s",
                                       reading.extraFields.size() == 1 ? "s" : "", places(reading.extraFields).c_str()));
                if (!reading.repeated.empty())
                    Warn(korvo::Format("%zu row%s of the force increment table list%s a node again; its first row is "
                                       "kept: %s",
                                       reading.repeated.size(), reading.repeated.size() == 1 ? "" : "s",
                                       reading.repeated.size() == 1 ? "s" : "", places(reading.repeated).c_str()));
                if (reading.rows == 0)
                    Warn("the force increment table " + table +
                         " holds no rows: the junctions are solved without node forces");
            }
            Eigen::VectorXd b = Eigen::VectorXd::Zero(2 * J);
            for (int j = 0; j < J; ++j) {
                auto it = forces.find(m_Junctions[static_cast<std::size_t>(j)].m_NodeID);
                if (it == forces.end()) continue;
                b[2 * j] = it->second.x;
                b[2 * j + 1] = it->second.y;
            }
            r = At * b;
        }
        Log(".");

        // Constraint rows.
        const bool ragged = o.m_RaggedEdgeConstraints;
        if (ragged && (o.m_QuadrantConstraints || o.m_MomentBalancing))
            throw InferenceFailure("ragged-edge constraints cannot be combined with quadrant constraints or moment balancing");
        if (o.m_QuadrantConstraints && o.m_MomentBalancing)
            throw InferenceFailure("quadrant constraints and moment balancing cannot be combined");
        std::vector<int> listed;
        if (ragged)
            for (int c = 0; c < E; ++c) {
                const std::int64_t g = m_ColumnIDs[static_cast<std::size_t>(c)];
                if (o.m_RaggedEdgeMode == 2 && g == o.m_RaggedEdgeGroupID) continue;
                if (m_Records.at(g).m_Outside) listed.push_back(c);
            }
        if (ragged && listed.empty())
            throw InferenceFailure("ragged-edge constraints: no solved interface touches the tissue boundary");
        if (ragged && o.m_RaggedEdgeMode == 2) {
            // Leaving free an interface that is not constrained anyway changes nothing: every
            // boundary interface is constrained, as without the exception, and the user is told.
            const auto it = m_Columns.find(static_cast<std::int64_t>(o.m_RaggedEdgeGroupID));
            if (it == m_Columns.end() || !m_Records.at(it->first).m_Outside)
                Warn(korvo::Format(
                    "ragged-edge constraints: interface %d, to be left free, is not a solved interface on the tissue "
                    "boundary; every boundary interface is constrained",
                    o.m_RaggedEdgeGroupID));
        }
        // Junctions that share no interface, directly or through others, form separate
        // networks, each balanced by any scale of its own: one sum over the whole tissue would
        // leave their relative scales undetermined (a singular system, or arbitrary scales
        // from rounding). Without other constraints each network gets its own sum.
        std::vector<int> network;
        int networks = 1;
        if (!ragged && !o.m_QuadrantConstraints && !o.m_MomentBalancing) {
            networks = JunctionNetworks(network);
            if (networks > 1)
                Log(korvo::Format("%d separate junction networks: the tensions of each are scaled to their own sum\n",
                                  networks));
        }
        int X = networks - 1;
        if (ragged && o.m_RaggedEdgeMode != 1) X = static_cast<int>(listed.size()) - 1;
        if (o.m_QuadrantConstraints) X = 3;
        if (o.m_MomentBalancing) X = 2;
        const int size = E + X + 1;
        std::vector<Triplet> entries;
        entries.reserve(static_cast<std::size_t>(N.nonZeros()) + 2 * static_cast<std::size_t>(E) * (X + 1));
        for (int c = 0; c < N.outerSize(); ++c)
            for (SparseMatrix::InnerIterator it(N, c); it; ++it) entries.emplace_back(it.row(), it.col(), it.value());
        Eigen::VectorXd rhs = Eigen::VectorXd::Zero(size);
        rhs.head(E) = r;
        auto symmetric = [&](int row, int col, double v) {
            entries.emplace_back(row, col, v);
            entries.emplace_back(col, row, v);
        };
        if (!ragged && networks > 1) {
            for (int i = 0; i < E; ++i) {
                const int n = network[static_cast<std::size_t>(i)];
                symmetric(E + n, i, 1.0);
                rhs[E + n] += o.m_SyntheticMesh ? m_Records.at(m_ColumnIDs[static_cast<std::size_t>(i)]).m_TrueTension : 1.0;
            }
        } else if (!ragged) {
            for (int i = 0; i < E; ++i) symmetric(E, i, 1.0);
            rhs[E] = m_S;
        } else if (o.m_RaggedEdgeMode == 1) {
            for (int c : listed) symmetric(E, c, 1.0);
            rhs[E] = static_cast<double>(listed.size());
        } else {
            for (std::size_t i = 0; i < listed.size(); ++i) {
                symmetric(E + static_cast<int>(i), listed[i], 1.0);
                rhs[E + static_cast<int>(i)] = 1.0;
            }
        }
        if (o.m_QuadrantConstraints) {
            double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
            for (int c = 0; c < E; ++c) {
                const Vector2 p = m_Records.at(m_ColumnIDs[static_cast<std::size_t>(c)]).m_ArcPoint;
                if (c == 0 || p.x < xmin) xmin = p.x;
                if (c == 0 || p.x > xmax) xmax = p.x;
                if (c == 0 || p.y < ymin) ymin = p.y;
                if (c == 0 || p.y > ymax) ymax = p.y;
            }
            const double xm = (xmin + xmax) / 2.0, ym = (ymin + ymax) / 2.0;
            std::vector<int> quadrant(static_cast<std::size_t>(E));
            int count[4] = {0, 0, 0, 0};
            for (int c = 0; c < E; ++c) {
                const Vector2 p = m_Records.at(m_ColumnIDs[static_cast<std::size_t>(c)]).m_ArcPoint;
                const int q = (p.x >= xm ? 1 : 0) + (p.y >= ym ? 2 : 0);
                quadrant[static_cast<std::size_t>(c)] = q;
                ++count[q];
            }
            for (int q = 1; q <= 3; ++q)
                for (int c = 0; c < E; ++c) {
                    const int qc = quadrant[static_cast<std::size_t>(c)];
                    if (qc == 0) symmetric(E + q, c, 1.0 / count[0]);
                    else if (qc == q) symmetric(E + q, c, -1.0 / count[q]);
                }
        }
        if (o.m_MomentBalancing) {
            Vector2 centre;
            for (std::int64_t g : m_ColumnIDs) centre = centre + m_Records.at(g).m_ArcPoint;
            centre = centre * (1.0 / E);
            for (int c = 0; c < E; ++c) {
                const Vector2 p = m_Records.at(m_ColumnIDs[static_cast<std::size_t>(c)]).m_ArcPoint;
                symmetric(E + 1, c, p.x - centre.x);
                symmetric(E + 2, c, p.y - centre.y);
            }
        }
        SparseMatrix augmented(size, size);
        augmented.setFromTriplets(entries.begin(), entries.end());
        Log(".");

        Matrix dense;
        if (o.m_ConditionNumbers) dense = DenseCopy(A);
        Log(".");
        if (o.m_ConditionNumbers) {
            unsigned k = 1;
            m_TensionCondition = ConditionNumber(dense, k);
        }
        Log(".");

        SquareSolve solve(augmented, "tension");
        Eigen::VectorXd x = solve.Solve(rhs);
        Log(".");
        if (!ragged) {
            const double sum = x.head(E).sum();
            // A sum of 0 or beyond the doubles would scale every tension to nothing or to 0.
            if (!std::isfinite(sum) || sum == 0.0)
                throw InferenceFailure(korvo::Format("singular tension system: its solution sums to %g", sum));
            x *= m_S / sum;
        }
        for (int i = 0; i < E; ++i) m_Tension[static_cast<std::size_t>(i)] = x[i];

        if (o.m_Residuals || o.m_StandardErrors) {
            const Eigen::VectorXd res = A * x.head(E);
            const double sumSq = res.squaredNorm();
            m_TensionRMS = J > 0 ? std::sqrt(sumSq / (2.0 * J)) : 0.0;
            // Without spare equations the variance has no estimate: the errors are not numbers
            // (written "NaN"), never 0, which would read as tensions known exactly.
            const double sigma2 = 2 * J > E ? sumSq / (2.0 * J - E) : std::numeric_limits<double>::quiet_NaN();
            if (o.m_StandardErrors && !(2 * J > E))
                Log(korvo::Format("Tensions standard errors: NaN (%d junction equations for %d tensions: no spare "
                                  "equation to estimate the variance from)\n",
                                  2 * J, E));
            if (o.m_Residuals)
                for (int j = 0; j < J; ++j)
                    m_NodeSpecial2[m_Junctions[static_cast<std::size_t>(j)].m_NodeID] =
                        Vector3(res[2 * j], res[2 * j + 1], 0.0) * (m_CellRadius / m_MeanTension);
            if (o.m_StandardErrors) {
                const std::vector<double> diagonal = solve.InverseDiagonal(E);
                stdErrors.resize(static_cast<std::size_t>(E));
                for (int i = 0; i < E; ++i)
                    stdErrors[static_cast<std::size_t>(i)] = std::sqrt(std::fabs(sigma2 * diagonal[static_cast<std::size_t>(i)]));
            }
        }
    }

    for (int i = 0; i < E; ++i)
        if (!std::isfinite(m_Tension[static_cast<std::size_t>(i)]))
            throw InferenceFailure(korvo::Format("the tension of interface %lld is not a finite number",
                                                 static_cast<long long>(m_ColumnIDs[static_cast<std::size_t>(i)])));

    // Tension rows, and the values of every model edge of each solved interface.
    const bool withErrors = o.m_StandardErrors;
    m_Rows.push_back(withErrors ? "EdgeID,Tension,stdError" : "EdgeID,Tension");
    for (int c = 0; c < E; ++c) {
        const std::int64_t g = m_ColumnIDs[static_cast<std::size_t>(c)];
        const EdgeFitRecord& r = m_Records.at(g);
        const double t = m_Tension[static_cast<std::size_t>(c)];
        const double error = static_cast<std::size_t>(c) < stdErrors.size() ? stdErrors[static_cast<std::size_t>(c)] : 0.0;
        if (withErrors)
            m_Rows.push_back(korvo::Format("%lld,%f,%s,%s-%s", static_cast<long long>(g), t, ErrorText(error).c_str(),
                                           CellTypeName(r.m_Cell1).c_str(), CellTypeName(r.m_Cell2).c_str()));
        else
            m_Rows.push_back(korvo::Format("%lld,%f", static_cast<long long>(g), t));
        for (int edgeId : r.m_Edges) {
            auto* e = const_cast<CSEdge2DA*>(Edge2D(m, edgeId));
            if (!e) continue;
            m_EdgeSpecial1[edgeId] = t;
            // An error that is not a number is not written into the model.
            if (withErrors && std::isfinite(error)) m_EdgeSpecial2[edgeId] = error;
            if (o.m_SyntheticMesh) {
                const double truth = TrueTension(m_Tonus, *e);
                m_EdgeSpecial3[edgeId] = truth;
                m_TensionErrorSum += (t - truth) * (t - truth);
                m_TrueTensionSum += truth;
                m_TrueTensionSize += std::fabs(truth);
                ++m_CountedEdges;
            }
            for (int cell : {e->m_Cell1, e->m_Cell2})
                if (cell >= 0 && cell < kOutside) m_Cells.insert(cell);
        }
    }
}

// The singular values come from a dense copy of the system and its full decomposition, whose
// time grows with the cube of the unknowns (3,000 interfaces: half a minute and half a
// gigabyte). Larger systems are refused before anything is solved.
constexpr int kMaxConditionColumns = 1500;

void Inference2D::RefuseOversizedConditionNumbers() const
{
    if (!o.m_ConditionNumbers) return;
    const int E = static_cast<int>(m_ColumnIDs.size());
    const int J = static_cast<int>(m_Junctions.size());
    auto refuse = [](const char* what, long long rows, long long columns) {
        throw InferenceFailure(korvo::Format(
            "condition numbers need a dense copy of the %s matrix, %lld x %lld (%.0f MB) and its singular value "
            "decomposition; they are computed for at most %d unknowns: leave them off for a tissue of this size",
            what, rows, columns, static_cast<double>(rows) * static_cast<double>(columns) * 8.0 / 1e6,
            kMaxConditionColumns));
    };
    if (o.m_SolveTensions && o.m_SolutionMethod == 0 && E > kMaxConditionColumns) refuse("tension", 2LL * J, E);
    if (o.m_SolvePressures) {
        std::set<int> cells;
        long long equations = 0;
        for (std::int64_t g : m_ColumnIDs) {
            const EdgeFitRecord& r = m_Records.at(g);
            for (int edgeId : r.m_Edges)
                if (const CSEdge2DA* e = Edge2D(m, edgeId))
                    for (int cell : {e->m_Cell1, e->m_Cell2})
                        if (cell >= 0 && cell < kOutside) cells.insert(cell);
            if (!(o.m_ExcludeOutsideEdges && r.m_Outside)) ++equations;
        }
        if (static_cast<int>(cells.size()) > kMaxConditionColumns)
            refuse("pressure", equations, static_cast<long long>(cells.size()));
    }
}

void Inference2D::Warn(const std::string& text)
{
    Log("WARNING: " + text + "\n");
    m_Warnings.push_back(text);
}

// The force left over at every accepted junction by the solved tensions, |sum of T t|, in
// the residual file; junctions far out of balance against the rest of the tissue are named. A
// junction that is not at rest (a short or still moving interface) pulls the least-squares
// solution of its whole neighbourhood, so a plainly wrong result shows here first.
void Inference2D::JunctionResiduals()
{
    const std::size_t J = m_Junctions.size();
    std::vector<double> residual(J, 0.0);
    double sumSq = 0.0;
    for (std::size_t j = 0; j < J; ++j) {
        const TripleJunction& tj = m_Junctions[j];
        Vector2 force;
        for (int k = 0; k < 3; ++k) {
            bool replaced = false;   // as in the junction matrix: a repeated interface counts once
            for (int later = k + 1; later < 3; ++later) replaced = replaced || tj.e[later] == tj.e[k];
            if (replaced) continue;
            force = force + tj.t[k] * m_Tension[static_cast<std::size_t>(m_Columns.at(tj.e[k]))];
        }
        residual[j] = force.Length();
        sumSq += residual[j] * residual[j];
    }
    m_ResidualRows.push_back("JunctionNodeID,X,Y,Residual");
    for (std::size_t j = 0; j < J; ++j) {
        const Node* node = m.FindNode(m_Junctions[j].m_NodeID);
        const Vector2 p = node ? node->GetXY() : Vector2();
        m_ResidualRows.push_back(korvo::Format("%d,%f,%f,%f", m_Junctions[j].m_NodeID, p.x, p.y, residual[j]));
    }
    if (J == 0) return;
    std::vector<double> sorted = residual;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[J / 2];
    const double overall = std::sqrt(sumSq / (2.0 * static_cast<double>(J)));
    // Far above the median, and more than a per cent of the mean tension: a balanced tissue's
    // rounding noise is no finding.
    const double limit = std::max(kResidualFactor * median, 0.01 * m_MeanTension);
    std::vector<std::size_t> far;
    for (std::size_t j = 0; j < J; ++j)
        if (residual[j] > limit) far.push_back(j);
    if (far.empty()) return;
    std::sort(far.begin(), far.end(), [&](std::size_t a, std::size_t b) { return residual[a] > residual[b]; });
    // The worst first; a long tail is counted, every value being in the result file.
    constexpr std::size_t kNamed = 30;
    std::string names;
    for (std::size_t i = 0; i < far.size() && i < kNamed; ++i)
        names += korvo::Format("%s%d (%.3g)", names.empty() ? "" : ", ", m_Junctions[far[i]].m_NodeID, residual[far[i]]);
    if (far.size() > kNamed) names += korvo::Format(" and %zu more (see the residual file)", far.size() - kNamed);
    Warn(korvo::Format("%zu of the %zu junctions are far out of balance, their residual force above %.0f times the "
                       "median %.3g (mean tension %.3g); overall RMS residual %.3g. The tensions around them are "
                       "suspect (short or unsettled interfaces?). Junction nodes: %s",
                       far.size(), J, kResidualFactor, median, m_MeanTension, overall, names.c_str()));
}

std::string Inference2D::CellTypeName(int cellId) const
{
    if (cellId >= kOutside || cellId < 0) return "Medium";
    const Element* element = m.FindElement(cellId);
    if (element && IsOfType<Cell2D>(element)) return static_cast<const Cell2D*>(element)->m_CellType;
    return "Medium";
}

void Inference2D::SolvePressures()
{
    m_Rows.push_back(o.m_StandardErrors ? "\nCellID,Pressures,stdError" : "\nCellID,Pressures");
    std::vector<int> equations;
    std::set<int> withEquation;
    for (int c = 0; c < static_cast<int>(m_ColumnIDs.size()); ++c) {
        const EdgeFitRecord& g = m_Records.at(m_ColumnIDs[static_cast<std::size_t>(c)]);
        if (o.m_ExcludeOutsideEdges && g.m_Outside) continue;
        equations.push_back(c);
        // An interface with one cell on both sides asks nothing of that cell's pressure.
        if (g.m_Cell1 == g.m_Cell2) continue;
        for (int cell : {g.m_Cell1, g.m_Cell2})
            if (cell >= 0 && cell < kOutside) withEquation.insert(cell);
    }
    // A cell whose every interface has a junction end on the tissue boundary has no pressure
    // equation: its pressure is free and would make the whole system singular. It is left out
    // and named; the others are solved.
    std::vector<int> cells, dropped;
    for (int id : m_Cells) (withEquation.count(id) ? cells : dropped).push_back(id);
    if (cells.empty() && !dropped.empty())
        throw InferenceFailure(korvo::Format("singular pressure system: none of the %zu cells has a pressure equation, "
                                             "every interface of theirs touching the tissue boundary",
                                             dropped.size()));
    if (!dropped.empty()) {
        std::string names;
        for (int id : dropped) names += (names.empty() ? "" : ", ") + std::to_string(id);
        Warn(korvo::Format("%zu of the %zu cells have no pressure equation (every interface of theirs has a junction "
                           "end on the tissue boundary); their pressures are left out: cells %s",
                           dropped.size(), m_Cells.size(), names.c_str()));
    }
    const int C = static_cast<int>(cells.size());
    std::map<int, int> index;
    for (int i = 0; i < C; ++i) index[cells[static_cast<std::size_t>(i)]] = i;

    double reference = 0.0;
    if (o.m_SyntheticMesh)
        for (int id : cells)
            if (const Element* cell = m.FindElement(id)) reference += cell->m_Special1;

    const int M = static_cast<int>(equations.size());
    Log(korvo::Format("Solving for %d cell Pressures with %d Equations\n", C, M));

    std::vector<Triplet> entries;
    Eigen::VectorXd b = Eigen::VectorXd::Zero(M);
    for (int i = 0; i < M; ++i) {
        const int c = equations[static_cast<std::size_t>(i)];
        const EdgeFitRecord& g = m_Records.at(m_ColumnIDs[static_cast<std::size_t>(c)]);
        const double first = g.m_Orientation ? 1.0 : -1.0;
        if (g.m_Cell1 >= 0 && g.m_Cell1 < kOutside) entries.emplace_back(i, index.at(g.m_Cell1), first);
        if (g.m_Cell2 >= 0 && g.m_Cell2 < kOutside) entries.emplace_back(i, index.at(g.m_Cell2), -first);
        if (g.m_IsCircle) b[i] = m_Tension[static_cast<std::size_t>(c)] / g.m_Circle.Radius;
    }
    SparseMatrix A(M, C);
    A.setFromTriplets(entries.begin(), entries.end());

    std::vector<double> pressure(static_cast<std::size_t>(C), 0.0), stdErrors;
    if (C > 0) {
        const SparseMatrix At = A.transpose();
        SparseMatrix N = At * A;
        Eigen::VectorXd r = At * b;
        // Groups of cells that share no pressure equation, directly or through others, each
        // take any offset of their own: one sum over all of them would leave the offsets open.
        // Each group then sums to its own share of the reference.
        std::vector<int> group(static_cast<std::size_t>(C), 0);
        int groups = 1;
        if (o.m_ExcludeOutsideEdges) {
            groups = CellGroups(A, group);
            if (groups > 1)
                Log(korvo::Format("%d separate groups of cells: the pressures of each sum to their own reference\n",
                                  groups));
        }
        // With the outside included, an equation of one real cell (an interface with the
        // outside) fixes the pressures of that cell's group. A group without one is held only up
        // to a common offset, which the solve would take from rounding (a change of 1e-13 in a
        // node moved it by 40): it sums to 0 instead, and the user is told.
        std::vector<int> floating;   // group -> its constraint row after C, or -1
        int floatingCount = 0;
        if (!o.m_ExcludeOutsideEdges) {
            const int count = CellGroups(A, group);
            std::vector<bool> anchored(static_cast<std::size_t>(count), false);
            std::vector<int> entriesOfRow(static_cast<std::size_t>(M), 0), cellOfRow(static_cast<std::size_t>(M), -1);
            for (int c = 0; c < A.outerSize(); ++c)
                for (SparseMatrix::InnerIterator it(A, c); it; ++it) {
                    ++entriesOfRow[static_cast<std::size_t>(it.row())];
                    cellOfRow[static_cast<std::size_t>(it.row())] = c;
                }
            for (int i = 0; i < M; ++i)
                if (entriesOfRow[static_cast<std::size_t>(i)] == 1)
                    anchored[static_cast<std::size_t>(group[static_cast<std::size_t>(cellOfRow[static_cast<std::size_t>(i)])])] = true;
            floating.assign(static_cast<std::size_t>(count), -1);
            std::string names;
            int namedCells = 0;
            for (int g = 0; g < count; ++g)
                if (!anchored[static_cast<std::size_t>(g)]) floating[static_cast<std::size_t>(g)] = floatingCount++;
            for (int i = 0; i < C; ++i)
                if (floating[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])] >= 0 && namedCells++ < 30)
                    names += (names.empty() ? "" : ", ") + std::to_string(cells[static_cast<std::size_t>(i)]);
            if (floatingCount > 0)
                Warn(korvo::Format("%d group%s of cells (%d cells) share%s no interface with the outside that the "
                                   "pressures could use, so %s pressures are known only up to a common offset: each "
                                   "such group sums to 0; cells %s%s",
                                   floatingCount, floatingCount == 1 ? "" : "s", namedCells,
                                   floatingCount == 1 ? "s" : "", floatingCount == 1 ? "its" : "their", names.c_str(),
                                   namedCells > 30 ? " and more" : ""));
        }
        const int size = o.m_ExcludeOutsideEdges ? C + groups : C + floatingCount;
        std::vector<Triplet> normal;
        normal.reserve(static_cast<std::size_t>(N.nonZeros()) + 2 * static_cast<std::size_t>(C));
        for (int c = 0; c < N.outerSize(); ++c)
            for (SparseMatrix::InnerIterator it(N, c); it; ++it) normal.emplace_back(it.row(), it.col(), it.value());
        Eigen::VectorXd rhs = Eigen::VectorXd::Zero(size);
        rhs.head(C) = r;
        if (o.m_ExcludeOutsideEdges && groups > 1) {
            for (int i = 0; i < C; ++i) {
                const int g = group[static_cast<std::size_t>(i)];
                normal.emplace_back(C + g, i, 1.0);
                normal.emplace_back(i, C + g, 1.0);
                if (o.m_SyntheticMesh)
                    if (const Element* cell = m.FindElement(cells[static_cast<std::size_t>(i)])) rhs[C + g] += cell->m_Special1;
            }
        } else if (o.m_ExcludeOutsideEdges) {
            for (int i = 0; i < C; ++i) {
                normal.emplace_back(C, i, 1.0);
                normal.emplace_back(i, C, 1.0);
            }
            rhs[C] = reference;
        } else if (floatingCount > 0) {
            for (int i = 0; i < C; ++i) {
                const int row = floating[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])];
                if (row < 0) continue;
                normal.emplace_back(C + row, i, 1.0);
                normal.emplace_back(i, C + row, 1.0);
            }
        }
        SparseMatrix augmented(size, size);
        augmented.setFromTriplets(normal.begin(), normal.end());
        if (o.m_ConditionNumbers) {
            unsigned k = o.m_ExcludeOutsideEdges ? 1 : 0;
            m_PressureCondition = ConditionNumber(DenseCopy(A), k);
        }
        SquareSolve solve(augmented, "pressure");
        const Eigen::VectorXd p = solve.Solve(rhs);
        for (int i = 0; i < C; ++i) pressure[static_cast<std::size_t>(i)] = p[i];
        if (o.m_Residuals || o.m_StandardErrors) {
            const Eigen::VectorXd res = A * p.head(C) - b;
            for (int i = 0; i < M; ++i) {
                const int c = equations[static_cast<std::size_t>(i)];
                const std::int64_t key = m_ColumnIDs[static_cast<std::size_t>(c)];
                const EdgeFitRecord& g = m_Records.at(key);
                m_EdgeSpecial3[g.m_RepresentativeEdge] = res[i];
                if (o.m_Residuals)
                    if (const CSEdge* e = m.FindEdge(g.m_RepresentativeEdge)) {
                        const Vector2 d = e->GetEndPoint() - e->GetStartPoint();
                        const Vector2 n = Normalised(Vector2(d.y, -d.x));
                        m_PressureResid[key] = n * (g.m_ChordLength * res[i] * m_CellRadius / m_MeanTension) * (1.0 / 2.0);
                    }
            }
            const double sumSq = res.squaredNorm();
            m_PressureRMS = M > 0 ? std::sqrt(sumSq / M) : 0.0;
            // Without spare equations the variance has no estimate (see the tensions).
            const double sigma2 = M > C ? sumSq / (M - C) : std::numeric_limits<double>::quiet_NaN();
            if (o.m_StandardErrors && !(M > C))
                Log(korvo::Format("Pressures standard errors: NaN (%d equations for %d pressures: no spare equation "
                                  "to estimate the variance from)\n",
                                  M, C));
            if (o.m_StandardErrors) {
                const std::vector<double> diagonal = solve.InverseDiagonal(C);
                stdErrors.resize(static_cast<std::size_t>(C));
                for (int i = 0; i < C; ++i)
                    stdErrors[static_cast<std::size_t>(i)] = std::sqrt(std::fabs(sigma2 * diagonal[static_cast<std::size_t>(i)]));
            }
        }
    }

    for (int i = 0; i < C; ++i) {
        const int id = cells[static_cast<std::size_t>(i)];
        const double p = pressure[static_cast<std::size_t>(i)];
        const double error = static_cast<std::size_t>(i) < stdErrors.size() ? stdErrors[static_cast<std::size_t>(i)] : 0.0;
        if (o.m_StandardErrors)
            m_Rows.push_back(korvo::Format("%d,%f,%s,%s", id, p, ErrorText(error).c_str(), CellTypeName(id).c_str()));
        else
            m_Rows.push_back(korvo::Format("%d,%f", id, p));
        m_CellSpecial2[id] = p;
        if (o.m_StandardErrors && std::isfinite(error)) m_CellSpecial3[id] = error;
        const Element* cell = m.FindElement(id);
        const double truth = cell ? cell->m_Special1 : 0.0;
        m_TruePressureSum += truth;
        m_TruePressureSize += std::fabs(truth);
        m_PressureErrorSum += (p - truth) * (p - truth);
    }
}

void Inference2D::CloseStatistics()
{
    int census[7] = {};
    for (const auto& [key, r] : m_Records) ++census[std::min<std::size_t>(r.m_Nodes.size(), 6)];
    for (int n = 2; n <= 5; ++n) Log(korvo::Format("%d\t%d node edges\n", census[n], n));
    Log(korvo::Format("%d\t%d+ node edges\n", census[6], 6));

    if (o.m_SyntheticMesh) {
        // The tension system is solved for tensions and for pressures alike; with neither there
        // are no tensions to compare, and an error of 0 would read as a perfect solve.
        if (o.m_SolveTensions || o.m_SolvePressures) {
            const double meanTruth = m_CountedEdges > 0 ? m_TrueTensionSum / m_CountedEdges : 0.0;
            const double tensionRMS = m_CountedEdges > 0 ? std::sqrt(m_TensionErrorSum / m_CountedEdges) : 0.0;
            const bool tensionsAverageZero = TruthAveragesZero(m_TrueTensionSum, m_TrueTensionSize);
            Log(korvo::Format("Tensions RMS Error = %f\t= %s\n", tensionRMS,
                              PercentOfTruth(tensionRMS, meanTruth, tensionsAverageZero, "tensions").c_str()));
            const double J = static_cast<double>(m_Junctions.size());
            Log("Tensions Solving Each Triplet Locally Average RMS Error = " +
                PercentOfTruth(std::sqrt(m_LocalErrorSum / J * 0.5), meanTruth, tensionsAverageZero, "tensions") +
                "\n");
        }
        // Without the pressure solve there is no pressure to compare (0 / 0 would print "nan").
        const double C = static_cast<double>(m_CellSpecial2.size());
        const double pressureRMS = C > 0 ? std::sqrt(m_PressureErrorSum / C) : 0.0;
        if (o.m_SolvePressures)
            Log(korvo::Format("Pressures RMS Error = %f\t= %s\n", pressureRMS,
                              PercentOfTruth(pressureRMS, m_TruePressureSum / C,
                                             TruthAveragesZero(m_TruePressureSum, m_TruePressureSize), "pressures")
                                  .c_str()));
    }
    // The log least squares ratio method computes neither value: its lines are left out.
    const bool leastSquares = o.m_SolutionMethod == 0;
    if (o.m_SolveTensions && leastSquares) {
        if (o.m_ConditionNumbers) Log("Tensions Condition Number = " + ConditionText(m_TensionCondition) + "\n");
        if (o.m_Residuals) Log(korvo::Format("Tensions RMS Residuals = %f\n", m_TensionRMS));
    }
    if (o.m_SolvePressures) {
        if (o.m_ConditionNumbers) Log("Pressures Condition Number = " + ConditionText(m_PressureCondition) + "\n");
        if (o.m_Residuals) Log(korvo::Format("Pressures RMS Residuals = %f\n", m_PressureRMS));
    }
    if (o.m_SyntheticMesh && o.m_AngleErrors) {
        std::vector<double> errors;
        for (const TripleJunction& j : m_Junctions) errors.push_back(j.m_AngleError);
        const EngineUtil util;
        double mean = 0, sd = 0, min = 0, max = 0, rms = 0, median = 0;
        util.VectorStatistics(errors, mean, sd, min, max, rms);
        util.Median(errors, median);
        Log(korvo::Format("Angle Errors = (avg) %.2f deg, (rms) %.2f deg, (median) %.2f deg\n", mean, rms, median));
    }
}

void Inference2D::Compute()
{
    Log("\nEquilibra2D\n");
    static const char* const kTangentLines[] = {"Using Circle Fit Tangents\n", "Using Next Node Tangents\n",
                                                "Using Chord Tangents\n"};
    if (o.m_TangentMethod < 0 || o.m_TangentMethod > 2)
        throw InferenceFailure(korvo::Format("tangent method %d is not one of 0, 1, 2", o.m_TangentMethod));
    if (o.m_SolutionMethod < 0 || o.m_SolutionMethod > 1)
        throw InferenceFailure(korvo::Format("solution method %d is not one of 0, 1", o.m_SolutionMethod));
    Log(kTangentLines[o.m_TangentMethod]);
    Log(o.m_SolutionMethod == 0 ? "Using Least Squares Solution Method\n"
                                : "Using Log Least Squares Ratio Solution Method\n");
    Log(o.m_ExcludeTwoNodeEdges ? "Excluding Edges with only 2 nodes\n" : "Including Edges with only 2 nodes\n");
    if (o.m_SyntheticMesh && o.m_ApplyNoise) {
        Log(korvo::Format("Applying Noise To Tangent Vectors +-%.1f degrees\n", o.m_NoiseAmplitude));
        Log(korvo::Format("Applying Noise To Radii of Curvature +-%.1f percent\n", o.m_NoiseAmplitude));
    }

    BuildInterfaces();
    ScanJunctions();
    for (std::int64_t g : m_Used) {
        m_Columns[g] = static_cast<int>(m_ColumnIDs.size());
        m_ColumnIDs.push_back(g);
    }
    if (o.m_SolveTensions || o.m_SolvePressures) {
        // Nothing to solve is no result: an empty table would read as a tissue without forces.
        if (m_ColumnIDs.empty())
            throw InferenceFailure(korvo::Format(
                "no triple junction to solve: of the %d nodes joining three edges, %d lie on the tissue boundary, %d "
                "have an interface without two junction ends%s, %d have no balancing non-negative tensions and %d "
                "have a fourth edge",
                m_Candidates, m_OnBoundary, m_WithoutTwoEnds, o.m_ExcludeTwoNodeEdges ? " or of two nodes" : "",
                m_Unbalanced, m_FourEdges));
        RefuseOversizedConditionNumbers();
        SolveTensions();
    }
    Log(".\n");
    if (o.m_SolvePressures) SolvePressures();
    if (o.m_SolveTensions || o.m_SolvePressures) JunctionResiduals();
    CloseStatistics();
}

void Inference2D::Commit()
{
    for (auto& [key, r] : m_Records) {
        if (key < 0 || key > std::numeric_limits<int>::max()) continue;
        const int id = static_cast<int>(key);
        if (m.m_EdgeGroups.find(id) == m.m_EdgeGroups.end()) m.AddEdgeGroup(id);
        EdgeGroup& g = *m.m_EdgeGroups.find(id)->second;
        g.m_Circle = r.m_IsCircle;
        if (r.m_IsCircle) {
            g.m_CircleCentre = r.m_Circle.Center;
            g.m_CircleRadius = r.m_Circle.Radius;
        } else {
            g.m_LineOrigin = r.m_Line.Origin;
            g.m_LineDirection = r.m_Line.Direction;
        }
        if (r.m_TwoEnds) {
            g.m_U1 = static_cast<unsigned>(r.m_JunctionEnds[0]);
            g.m_U2 = static_cast<unsigned>(r.m_JunctionEnds[1]);
            g.m_I1 = r.m_Cell1;
            g.m_I2 = r.m_Cell2;
            g.m_Mid = r.m_ArcPoint;
        }
        if (auto it = m_PressureResid.find(key); it != m_PressureResid.end()) g.m_PressureResid = it->second;
    }
    for (const auto& [id, vecs] : m_NodeVecs)
        if (Node* node = m.FindNode(id)) {
            node->m_Vec1 = vecs[0];
            node->m_Vec2 = vecs[1];
            node->m_Vec3 = vecs[2];
        }
    for (const auto& [id, v] : m_NodeSpecial1)
        if (Node* node = m.FindNode(id)) node->m_Special1 = v;
    for (const auto& [id, v] : m_NodeSpecial2)
        if (Node* node = m.FindNode(id)) node->m_Special2 = v;
    for (const auto& [id, v] : m_EdgeSpecial1)
        if (CSEdge* e = m.FindEdge(id)) e->m_Special1 = v;
    for (const auto& [id, v] : m_EdgeSpecial2)
        if (CSEdge* e = m.FindEdge(id)) e->m_Special2 = v;
    for (const auto& [id, v] : m_EdgeSpecial3)
        if (CSEdge* e = m.FindEdge(id)) e->m_Special3 = v;
    for (const auto& [id, v] : m_CellSpecial2)
        if (Element* cell = m.FindElement(id)) cell->m_Special2 = v;
    for (const auto& [id, v] : m_CellSpecial3)
        if (Element* cell = m.FindElement(id)) cell->m_Special3 = v;
    for (const auto& [id, edge] : m.m_Edges)
        if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get()))
            if (auto it = m_Records.find(static_cast<std::int64_t>(e->m_GroupID)); it != m_Records.end())
                e->m_GCLength = it->second.m_ChordLength;
}

// Writes the rows to a temporary file beside `path`, to be put in its place; the replacement
// says why not (its error, naming the file and the cause: "No space left on device") when the
// path was refused or the rows could not be written.
korvo::FileReplacement WriteRowsBeside(const std::string& path, const std::vector<std::string>& rows)
{
    korvo::FileReplacement replacement = korvo::PrepareFileReplacement(path);
    if (!replacement) return replacement;
    std::string text;
    for (const std::string& row : rows) text.append(row).push_back('\n');
    const korvo::WriteFileResult written = korvo::WriteTemporaryFile(replacement, path, text);
    if (!written) {
        replacement.error = written.message;
        replacement.temporary.clear();
    }
    return replacement;
}

}  // namespace

int CMekonData::FitEdges(std::map<std::int64_t, EdgeFitRecord>& records, int endWindow, bool keyByCellPair)
{
    RecordMap fresh;
    CollectInterfaces(*this, fresh, keyByCellPair, true);
    const double cellRadius = m_pOutputVariables ? m_pOutputVariables->GetAverageCellRadius() : 20.0;
    std::vector<Vector2> points;
    for (auto& [key, r] : fresh) {
        FitInterface(*this, r, points);
        // Edge groups are named by GroupID: fits keyed by cell pair stay in the records, or
        // the key of one interface (1 for cell 1 against the outside) would overwrite the fit
        // of the group of another (GroupID 1), and opening a model would add groups to it.
        if (!keyByCellPair && key >= 0 && key <= std::numeric_limits<int>::max()) {
            const int id = static_cast<int>(key);
            if (m_EdgeGroups.find(id) == m_EdgeGroups.end()) AddEdgeGroup(id);
            EdgeGroup& g = *m_EdgeGroups.find(id)->second;
            g.m_Circle = r.m_IsCircle;
            if (r.m_IsCircle) {
                g.m_CircleCentre = r.m_Circle.Center;
                g.m_CircleRadius = r.m_Circle.Radius;
                g.m_Value = cellRadius / r.m_Circle.Radius;
            } else {
                g.m_LineOrigin = r.m_Line.Origin;
                g.m_LineDirection = r.m_Line.Direction;
                g.m_Value = 0.0;
            }
        }
        for (int end : r.m_JunctionEnds) {
            const std::vector<int> walked = WalkInterfaceFromJunction(*this, endWindow, end, r.m_CellPairKey);
            points.clear();
            for (int n : walked) points.push_back(FindNode(n)->GetXY());
            Circle2 circle;
            Line2 line;
            const bool lineWins = FitCircleAndLine(static_cast<int>(points.size()), points.data(), circle, line);
            r.m_EndCircles.push_back(circle);
            r.m_EndLines.push_back(line);
            r.m_EndCurved.push_back(points.size() >= 3 && !lineWins);
        }
        records.insert_or_assign(key, std::move(r));
    }
    return 1;
}

void CMekonData::BuildTripleJunctions(std::vector<TripleJunction>& out, int endWindow)
{
    out.clear();
    RecordMap records;
    FitEdges(records, endWindow, true);
    for (const auto& [id, node] : m_Nodes) {
        if (!node->HasThreeEdges()) continue;
        TripleJunction j;
        j.m_NodeID = id;
        const Vector2 p0 = node->GetXY();
        j.x = p0.x;
        j.y = -p0.y;
        bool usable = true;
        for (int k = 0; k < 3 && usable; ++k) {
            const CSEdge2DA* e = Edge2D(*this, node->m_EdgeSlots[k]);
            const Node* other = e ? FindNode(e->GetOtherNode(id)) : nullptr;
            auto it = e ? records.find(e->GetCellPairKey()) : records.end();
            usable = other && it != records.end();
            if (!usable) break;
            const EdgeFitRecord& r = it->second;
            const Vector2 pk = other->GetXY();
            j.e[k] = r.m_CellPairKey;
            j.t[k] = CircleFitTangent(r, p0, pk);
            j.d[k] = Normalised(pk - p0);
            const auto end = std::find(r.m_JunctionEnds.begin(), r.m_JunctionEnds.end(), id);
            const std::size_t e2 = static_cast<std::size_t>(end - r.m_JunctionEnds.begin());
            if (e2 < r.m_EndLines.size() && e2 < 2) {
                Vector2 f = r.m_EndCurved[e2] ? (p0 - r.m_EndCircles[e2].Center).Perp() : r.m_EndLines[e2].Direction;
                f = Normalised(f);
                if (f.Dot(pk - p0) < 0.0) f = -f;
                j.f[k] = f;
            }
            j.t[k].y = -j.t[k].y;
            j.d[k].y = -j.d[k].y;
            j.f[k].y = -j.f[k].y;
        }
        // A slot naming an edge the model does not hold has no interface to describe.
        if (usable) out.push_back(j);
    }
}

double CMekonData::GetMedianJunctionAngleError()
{
    RecordMap records;
    FitEdges(records, 5, false);
    const EdgeTonusReader tonus(*this);
    std::vector<double> errors;
    for (const auto& [id, node] : m_Nodes) {
        if (!node->HasThreeEdges()) continue;
        TripleJunction j;
        const Vector2 p0 = node->GetXY();
        bool usable = true;
        for (int k = 0; k < 3 && usable; ++k) {
            const CSEdge2DA* e = Edge2D(*this, node->m_EdgeSlots[k]);
            const Node* other = e ? FindNode(e->GetOtherNode(id)) : nullptr;
            auto it = e ? records.find(static_cast<std::int64_t>(e->m_GroupID)) : records.end();
            usable = other && it != records.end();
            if (!usable) break;
            j.t[k] = CircleFitTangent(it->second, p0, other->GetXY());
            j.T[k] = TrueTension(tonus, *e);
        }
        if (!usable) continue;
        ExpectedJunctionAngles(j);
        const double error = JunctionAngleError(j);
        if (!std::isnan(error)) errors.push_back(error);
    }
    if (errors.empty()) {
        // No junction gives an angle error: the median of nothing is reported as 0.
        Log("No triple junction gives an angle error: the median junction angle error is 0\n");
        return 0.0;
    }
    double median = 0.0;
    EngineUtil().Median(errors, median);
    return median;
}

void CMekonData::AccumulateInterfaceCurvature(std::map<std::string, double>& curvatureSums,
                                              std::map<std::string, int>& counts)
{
    RecordMap records;
    FitEdges(records, 5, false);
    const double cellRadius = m_pOutputVariables ? m_pOutputVariables->GetAverageCellRadius() : 20.0;
    for (const auto& [key, r] : records) {
        const double curvature = r.m_IsCircle ? cellRadius / r.m_Circle.Radius : 0.0;
        if (auto it = curvatureSums.find(r.m_TypeName); it != curvatureSums.end()) it->second += curvature;
        if (auto it = counts.find(r.m_TypeName); it != counts.end()) it->second += 1;
    }
}

int CMekonData::SumCurvaturesByTypePair(std::map<std::string, double>& sums, std::map<std::string, int>& counts)
{
    for (const auto& [id, element] : m_Elements) {
        if (!IsOfType<Cell2D>(element)) continue;
        auto it = m_ElementControls.find(element->m_ControlName);
        const auto* control = it == m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell*>(it->second.get());
        if (!control) continue;
        const auto& names = control->m_CellTypeNames;
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t j = i; j < names.size(); ++j) {
                const std::string key = MakeTypePairName(names[j], names[i]);
                sums.emplace(key, 0.0);
                counts.emplace(key, 0);
            }
    }
    AccumulateInterfaceCurvature(sums, counts);
    return 1;
}

std::string CMekonData::InferenceRefusal2D() const
{
    if (m_Nodes.empty()) return "the model has no node";
    std::map<int, int> otherTypes;   // element type code -> count, for everything but Cell2D
    std::vector<int> cells;
    for (const auto& [id, element] : m_Elements) {
        if (IsOfType<Cell2D>(element)) cells.push_back(id);
        else ++otherTypes[element->m_ElementType];
    }
    if (cells.empty()) {
        if (otherTypes.empty()) return "the model has no element: the inference needs a tissue of Cell2D cells";
        std::string kinds;
        for (const auto& [code, count] : otherTypes) {
            const char* name = ElementTypeName(code);
            kinds += (kinds.empty() ? "" : ", ") + korvo::Format("%d %s", count, name && *name ? name : "unknown");
        }
        return "the model has no Cell2D cell, only " + kinds + " elements: the inference needs a tissue of Cell2D cells" +
               (otherTypes.count(3) ? " (convert the node-based Cell elements to Cell2D first)" : "");
    }
    if (cells.size() == 1)
        return korvo::Format("the model has a single Cell2D cell (%d): tensions need triple junctions where three "
                             "cells meet",
                             cells.front());
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool first = true;
    for (const auto& [id, node] : m_Nodes) {
        const Vector2 p = node->GetXY();
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return korvo::Format("node %d is not at a finite point (%g, %g)", id, p.x, p.y);
        if (first || p.x < xmin) xmin = p.x;
        if (first || p.x > xmax) xmax = p.x;
        if (first || p.y < ymin) ymin = p.y;
        if (first || p.y > ymax) ymax = p.y;
        first = false;
    }
    const double extent = std::max(xmax - xmin, ymax - ymin);
    if (extent <= 0.0)
        return korvo::Format("all %zu nodes lie at one point (%g, %g): there is no shape to infer forces from",
                             m_Nodes.size(), xmin, ymin);
    // An edge far shorter than the rounding of the coordinates has no direction: its tangent
    // and every fit through it would be made of noise.
    const double shortest = extent * 1e-12;
    for (const auto& [id, edge] : m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
        if (!e) continue;
        const Node* a = FindNode(static_cast<int>(e->m_Node1));
        const Node* b = FindNode(static_cast<int>(e->m_Node2));
        if (!a || !b) continue;
        const double length = (a->GetXY() - b->GetXY()).Length();
        if (e->m_Node1 == e->m_Node2 || length <= shortest)
            return korvo::Format("edge %d (nodes %u and %u) has length %g: its two ends are one point", id, e->m_Node1,
                                 e->m_Node2, length);
    }
    return {};
}

int CMekonData::InferForces2D(const EquilibraOptions& options)
{
    m_InferenceWarnings.clear();
    const std::string base = m_FileName.empty() ? std::string() : korvo::PathBeforeLastDot(m_FileName);
    const std::string resultFile = base.empty() ? std::string() : base + "_Output.csv";
    const std::string residualFile = base.empty() ? std::string() : base + "_Residuals.csv";
    Inference2D run(*this, options);
    // The result table and the residuals never end in one file (a link at one's name to the
    // other): the second is refused and neither replaces an older one.
    const korvo::OutputsKeptApart apart("the inference");
    std::string failure = InferenceRefusal2D();
    try {
        if (failure.empty()) run.Compute();
    } catch (const InferenceFailure& e) {
        failure = e.what();
    } catch (const matrix_error& e) {
        failure = e.what();
    } catch (const MatrixLibError& e) {
        failure = "matrix library error in " + e.routine() + ": " + e.message();
    } catch (const std::bad_alloc&) {
        failure = "out of memory for the inference's matrices";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure.empty() && run.WritesFile() && !resultFile.empty()) {
        // Both tables are written in full before either replaces an older one.
        const korvo::FileReplacement result = WriteRowsBeside(resultFile, run.Rows());
        const korvo::FileReplacement residual =
            !result ? korvo::FileReplacement{} : WriteRowsBeside(residualFile, run.ResidualRows());
        if (!result) {
            failure = "the result file " + resultFile + " could not be written: " + result.error;
        } else if (!residual) {
            std::remove(result.temporary.c_str());
            failure = "the residual file " + residualFile + " could not be written: " + residual.error;
        } else {
            std::error_code ec;
            if (!korvo::FinishFileReplacement(result, ec)) {
                std::remove(residual.temporary.c_str());
                failure = "the result file " + resultFile + " could not be written: " + ec.message();
            } else if (!korvo::FinishFileReplacement(residual, ec)) {
                failure = "the residual file " + residualFile + " could not be written: " + ec.message();
            }
        }
    }
    // Nothing solved: the tables of an earlier inference are that inference's result, and a
    // run that infers nothing by choice (the window's "Calculate && Display", say) does not
    // take them away; the user is told they are there.
    std::string kept;
    if (failure.empty() && !run.WritesFile() && !resultFile.empty())
        for (const std::string* name : {&resultFile, &residualFile}) {
            struct stat st;
            if (::lstat(name->c_str(), &st) == 0) kept += (kept.empty() ? "" : ", ") + *name;
        }
    if (!failure.empty()) {
        m_LastError = "force inference of " + (m_FileName.empty() ? std::string("the model") : m_FileName) +
                      " failed: " + failure;
        Log("ERROR: " + m_LastError + "; the model and its result file are left as they were\n");
        return 0;
    }
    run.Commit();
    m_InferenceWarnings = run.Warnings();
    if (!kept.empty()) m_InferenceWarnings.push_back("nothing solved; the earlier result files are kept: " + kept);
    return 1;
}
