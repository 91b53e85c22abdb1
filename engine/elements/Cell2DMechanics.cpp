// The viscous matrix and force slots of a Cell2D: the drag C of the cell's polygon (or its
// fan of viscous triangles, or a viscous quadrilateral), appended as C / dt to the step's
// triplets, and the viscous forces after the solve.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECQuad.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Elastic.h"
#include "engine/elements/MaterialFirstParameter.h"
#include "engine/elements/NLElastic.h"
#include "engine/elements/Patch.h"
#include "engine/elements/Quad.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Tissue.h"
#include "engine/elements/Tri.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/ViscoElastic.h"
#include "engine/elements/Viscous.h"
#include "engine/model/CMekonData.h"
#include "engine/model/FindById.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"

namespace {

constexpr double kPi = 3.14159265359;          // the engine's literal, not the library's pi
constexpr double kDragFactor = 0.682;           // drag of a flat disc per unit of 4 pi eta
// 0.682 x 4 x 3.14159265359, the background drag per unit viscosity, thickness and value.
constexpr double kBackgroundDrag = 8.57026475899352;

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

const ECCell* CellControl(const Cell2D& cell) { return korvo::DownCast<const ECCell>(cell.GetControl()); }

// Scratch of the polygon drag and the force slot: reused from cell to cell and step to step.
thread_local std::vector<double> t_xy, t_u;
thread_local std::vector<int> t_eq;

// The first equation of a node (node index x d), -1 for a node the model lacks or that is
// not numbered.
int FirstEquation(const Node* node, int d)
{
    const bool numbered = node && node->GetNodeIndex() >= 0 && node->GetNodeIndex() != Node::kUnsetIndex;
    return numbered ? node->GetNodeIndex() * d : -1;
}

// A node with three edges, as Node::HasThreeEdges tells (its first three slots hold ids of 1 or
// more), read here without a call: the drag asks it of every node of every cell at each step.
bool IsJunction(const Node& node)
{
    return node.m_EdgeSlots[0] >= 1 && node.m_EdgeSlots[1] >= 1 && node.m_EdgeSlots[2] >= 1;
}

// Current x and y of the cell's nodes as pairs (x, y) one after another (0 for a node the
// model lacks), their first equations (d degrees of freedom per node) and the number of them
// that are triple junctions, with one look-up per node.
int GatherNodes(const Cell2D& cell, int d, std::vector<double>& xy, std::vector<int>& eq)
{
    const std::size_t n = cell.m_NodeIDs.size();
    xy.resize(2 * n);
    eq.resize(n);
    double* p = xy.data();
    int* first = eq.data();
    const int* ids = cell.m_NodeIDs.data();
    int junctions = 0;
    if (!cell.m_pOwner) {
        for (std::size_t i = 0; i < n; ++i) {
            p[2 * i] = p[2 * i + 1] = 0.0;
            first[i] = -1;
        }
        return 0;
    }
    const auto& nodes = cell.m_pOwner->m_Nodes;
    for (std::size_t i = 0; i < n; ++i) {
        const Node* node = FindById(nodes, ids[i]);
        p[2 * i] = node ? node->m_Current[0] : 0.0;
        p[2 * i + 1] = node ? node->m_Current[1] : 0.0;
        first[i] = FirstEquation(node, d);
        if (node && IsJunction(*node)) ++junctions;
    }
    return junctions;
}

// The first equation of each of the cell's nodes.
void GatherEquations(const Cell2D& cell, int d, std::vector<int>& eq)
{
    eq.clear();
    for (int id : cell.m_NodeIDs) eq.push_back(FirstEquation(cell.m_pOwner ? FindById(cell.m_pOwner->m_Nodes, id) : nullptr, d));
}

// The polygon drag of Cell2D::BuildDragMatrix with the junction count given, every entry
// multiplied by `scale` (1 for the drag itself, 1 / dt for the step's matrix: the same
// products as scaling the finished matrix).
// True when every entry written is finite (all of K: the entries are the 2 x 2 blocks built).
// eta: the cell's drag viscosity (GetCellViscosity).
// blocks, when given, receives the two 2 x 2 blocks the matrix is made of: [0] on the diagonal
// node blocks, [1] elsewhere; with fill false K is left as it was (the blocks alone are wanted).
// xy: `points` node positions as pairs (x, y), whose ellipse shapes the drag.
bool BuildDrag(Cell2D& cell, Element::Matrix& K, const double* xy, std::size_t points, int junctions, bool uniform,
               double scale, double eta, double (*blocks)[2][2] = nullptr, bool fill = true);

// Lays the two 2 x 2 blocks of a polygon drag out over the 2n x 2n matrix K: rows 2i and
// 2i + 1 hold node i's blocks, blocks[0] at column block i, blocks[1] elsewhere.
void ExpandDrag(Element::Matrix& K, int n, const double (&blocks)[2][2][2]);

// Cell2D::GetCellViscosity with the cell's control already found.
double CellViscosity(const Cell2D& cell, const ECCell* control);

}  // namespace

// --- Viscosity and the polygon drag ---

double Cell2D::GetCellViscosity() const { return CellViscosity(*this, CellControl(*this)); }

namespace {

double CellViscosity(const Cell2D& cell, const ECCell* control)
{
    const double eta0 = MaterialFirstParameter(cell.GetMaterial()) * cell.m_ViscosityAdjustFactor;
    if (!control || !control->m_StiffnessAgeFactor) return eta0;
    const double a0 = control->m_StiffnessAgeFactorValues[0];
    const double a1 = control->m_StiffnessAgeFactorValues[1];
    const double F = control->m_StiffnessAgeFactorValues[2];
    // Rises linearly from 1 at a0 to F at a1 and is held between 1 and F (F below 1: F).
    const double f = (cell.m_Age - a0) * (F - 1.0) / (a1 - a0) + 1.0;
    const double g = f < 1.0 ? 1.0 : f;
    return g <= F ? eta0 * g : eta0 * F;
}

}  // namespace

void Cell2D::BuildDragMatrix(Matrix& K, const std::vector<double>& xs, const std::vector<double>& ys, bool uniform)
{
    int junctions = 0;
    for (int id : m_NodeIDs) {
        const Node* node = m_pOwner ? m_pOwner->FindNode(id) : nullptr;
        if (node && node->HasThreeEdges()) ++junctions;
    }
    const std::size_t points = std::min(xs.size(), ys.size());
    BuildDrag(*this, K, Cell::InterleavePoints(xs, ys, points, t_xy), points, junctions, uniform, 1.0,
              GetCellViscosity());
}

namespace {

bool BuildDrag(Cell2D& cell, Element::Matrix& K, const double* xy, std::size_t points, int junctions, bool uniform,
               double scale, double eta, double (*blocks)[2][2], bool fill)
{
    const int n = static_cast<int>(cell.m_NodeIDs.size());
    const int size = 2 * n;
    if (fill) K.Resize(static_cast<std::size_t>(size), static_cast<std::size_t>(size));
    if (n == 0) {
        if (blocks)
            for (int b = 0; b < 2; ++b)
                for (int r = 0; r < 2; ++r) blocks[b][r][0] = blocks[b][r][1] = 0.0;
        return true;
    }
    // A node between only two cells counts half: it carries half the drag of a junction.
    const double nEff = junctions + 0.5 * (n - junctions);
    const double w = -1.0 / (n - 1);
    const double t = cell.m_Thickness;

    double minor = 0.0, major = 0.0, area = 0.0, aspect = 0.0, angle = 0.0;
    cell.GetEllipseAxesOfPairs(xy, points, minor, major, area, aspect, angle);
    double c1 = 0.0, c2 = 0.0;
    if (uniform) {
        c1 = c2 = kDragFactor * t * eta * 4.0 * kPi / nEff;
    } else {
        c1 = kDragFactor * (minor / major) * t * eta * 4.0 * kPi / nEff;
        c2 = kDragFactor * (major / minor) * t * eta * 4.0 * kPi / nEff;
    }

    // K = T^T M T with T block-diagonal (R in every 2 x 2 block) and M diagonal within each
    // 2 x 2 block (same-parity coupling only): block (i, j) of K is R^T diag(mx, my) R, mx =
    // c1 on the diagonal blocks and c1 w elsewhere, my likewise with c2. Forming the blocks
    // directly gives the same products as the two dense 2n x 2n multiplications, term for
    // term, in O(n^2).
    const double theta = angle * kPi / 180.0;
    const double cs = std::cos(theta), sn = std::sin(theta);
    const double R[2][2] = {{cs, sn}, {-sn, cs}};
    double diag[2][2], off[2][2];   // [r][s] entry of R^T diag(mx, my) R for i == j and i != j
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 2; ++s) {
            diag[r][s] = (R[0][r] * c1 * R[0][s] + R[1][r] * c2 * R[1][s]) * scale;
            off[r][s] = (R[0][r] * (c1 * w) * R[0][s] + R[1][r] * (c2 * w) * R[1][s]) * scale;
        }
    if (blocks)
        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 2; ++s) {
                blocks[0][r][s] = diag[r][s];
                blocks[1][r][s] = off[r][s];
            }
    if (fill) {
        const double both[2][2][2] = {{{diag[0][0], diag[0][1]}, {diag[1][0], diag[1][1]}},
                                      {{off[0][0], off[0][1]}, {off[1][0], off[1][1]}}};
        ExpandDrag(K, n, both);
    }
    // K holds diag's entries, and off's when there is more than one node.
#if defined(__SSE2__)
    // x 0 is 0 exactly when x is finite (an infinity or a NaN gives a NaN): two entries per
    // comparison.
    const __m128d zero = _mm_setzero_pd();
    auto zeroTimes = [zero](const double* two) { return _mm_cmpeq_pd(_mm_mul_pd(_mm_loadu_pd(two), zero), zero); };
    __m128d finite = _mm_and_pd(zeroTimes(diag[0]), zeroTimes(diag[1]));
    if (n > 1) finite = _mm_and_pd(finite, _mm_and_pd(zeroTimes(off[0]), zeroTimes(off[1])));
    return _mm_movemask_pd(finite) == 3;
#else
    bool finite = true;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            finite = finite && std::isfinite(diag[r][c]) && (n == 1 || std::isfinite(off[r][c]));
    return finite;
#endif
}

void ExpandDrag(Element::Matrix& K, int n, const double (&blocks)[2][2][2])
{
    K.Resize(static_cast<std::size_t>(2 * n), static_cast<std::size_t>(2 * n));
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < 2; ++r) {
            double* row = K[static_cast<std::size_t>(2 * i + r)].data();
            for (int j = 0; j < n; ++j) {
                const double(&b)[2][2] = blocks[i == j ? 0 : 1];
                row[2 * j] = b[r][0];
                row[2 * j + 1] = b[r][1];
            }
        }
}

// The triplets of a polygon drag of two dofs per node, made from its two blocks (diagonal and
// off-diagonal) in the order and with the values the scatter of the whole 2n x 2n matrix gives:
// node pairs (a, b) row by row, each block as (x, x), (y, x), (x, y), (y, y); a pair with an
// unnumbered node adds zeros at (0, 0). Written straight into the arrays when the open share
// has room for all of them, else entry by entry through AddTriplet (which refuses the excess).
void ScatterDragBlocks(CMekonData& model, const std::vector<int>& eq, const double (&blocks)[2][2][2])
{
    const int n = static_cast<int>(eq.size());
    const double diag[4] = {blocks[0][0][0], blocks[0][1][0], blocks[0][0][1], blocks[0][1][1]};
    const double off[4] = {blocks[1][0][0], blocks[1][1][0], blocks[1][0][1], blocks[1][1][1]};
    // In the driver's assembly the two blocks go to the solve as they are (the same numbers at
    // the same places as the entries below, without writing and reading them back).
    if (model.AddTripletBlockRun(eq.data(), n, diag, off)) return;
    const long long count = 4LL * n * n;
    if (count > static_cast<long long>(model.m_TripletLimit) - model.m_TripletCursor) {
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                const double* v = a == b ? diag : off;
                for (int k = 0; k < 4; ++k) {
                    if (eq[a] < 0 || eq[b] < 0) model.AddTriplet(0, 0, 0.0);
                    else model.AddTriplet(eq[a] + (k & 1), eq[b] + (k >> 1), v[k]);
                }
            }
        return;
    }
    const auto first = static_cast<std::size_t>(model.m_TripletCursor);
    int* __restrict rows = model.m_TripletRows.data() + first;
    int* __restrict cols = model.m_TripletCols.data() + first;
    double* __restrict values = model.m_TripletValues.data() + first;
    const int* node = eq.data();
#if defined(__SSE2__)
    // Each node pair writes four rows, four columns and four values: one 16-byte store for the
    // rows and one for the columns, two for the values (the same numbers as element by element;
    // a cell writes about 4 n^2 entries at every step, so the stores are most of its assembly).
    const __m128d diag01 = _mm_loadu_pd(diag), diag23 = _mm_loadu_pd(diag + 2);
    const __m128d off01 = _mm_loadu_pd(off), off23 = _mm_loadu_pd(off + 2);
    bool allNumbered = true;
    for (int a = 0; a < n; ++a) allNumbered = allNumbered && node[a] >= 0;
    if (allNumbered) {
        // The column block of each node made once, not once per pair; the off-diagonal pairs
        // before and after the diagonal one of each row without a test per pair.
        thread_local std::vector<int> columns;
        columns.resize(4 * static_cast<std::size_t>(n));
        for (int b = 0; b < n; ++b) {
            const int eb = node[b];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(columns.data() + 4 * b), _mm_setr_epi32(eb, eb, eb + 1, eb + 1));
        }
        const auto* column = reinterpret_cast<const __m128i*>(columns.data());
        auto* r = reinterpret_cast<__m128i*>(rows);
        auto* c = reinterpret_cast<__m128i*>(cols);
        double* v = values;
        for (int a = 0; a < n; ++a) {
            const int ea = node[a];
            const __m128i rowBlock = _mm_setr_epi32(ea, ea + 1, ea, ea + 1);
            for (int b = 0; b < a; ++b, ++r, ++c, v += 4) {
                _mm_storeu_si128(r, rowBlock);
                _mm_storeu_si128(c, _mm_loadu_si128(column + b));
                _mm_storeu_pd(v, off01);
                _mm_storeu_pd(v + 2, off23);
            }
            _mm_storeu_si128(r, rowBlock);
            _mm_storeu_si128(c, _mm_loadu_si128(column + a));
            _mm_storeu_pd(v, diag01);
            _mm_storeu_pd(v + 2, diag23);
            ++r, ++c, v += 4;
            for (int b = a + 1; b < n; ++b, ++r, ++c, v += 4) {
                _mm_storeu_si128(r, rowBlock);
                _mm_storeu_si128(c, _mm_loadu_si128(column + b));
                _mm_storeu_pd(v, off01);
                _mm_storeu_pd(v + 2, off23);
            }
        }
        model.m_TripletCursor += static_cast<int>(count);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128d zeros = _mm_setzero_pd();
    std::size_t k = 0;
    for (int a = 0; a < n; ++a) {
        const int ea = node[a];
        const __m128i rowBlock = _mm_setr_epi32(ea, ea + 1, ea, ea + 1);
        for (int b = 0; b < n; ++b, k += 4) {
            const int eb = node[b];
            auto* r = reinterpret_cast<__m128i*>(rows + k);
            auto* c = reinterpret_cast<__m128i*>(cols + k);
            if (ea >= 0 && eb >= 0) {
                const bool onDiagonal = a == b;
                _mm_storeu_si128(r, rowBlock);
                _mm_storeu_si128(c, _mm_setr_epi32(eb, eb, eb + 1, eb + 1));
                _mm_storeu_pd(values + k, onDiagonal ? diag01 : off01);
                _mm_storeu_pd(values + k + 2, onDiagonal ? diag23 : off23);
            } else {
                _mm_storeu_si128(r, zero);
                _mm_storeu_si128(c, zero);
                _mm_storeu_pd(values + k, zeros);
                _mm_storeu_pd(values + k + 2, zeros);
            }
        }
    }
#else
    std::size_t k = 0;
    for (int a = 0; a < n; ++a) {
        const int ea = node[a];
        for (int b = 0; b < n; ++b, k += 4) {
            const int eb = node[b];
            if (ea >= 0 && eb >= 0) {
                const double* v = a == b ? diag : off;
                rows[k] = ea, cols[k] = eb, values[k] = v[0];
                rows[k + 1] = ea + 1, cols[k + 1] = eb, values[k + 1] = v[1];
                rows[k + 2] = ea, cols[k + 2] = eb + 1, values[k + 2] = v[2];
                rows[k + 3] = ea + 1, cols[k + 3] = eb + 1, values[k + 3] = v[3];
            } else {
                for (std::size_t j = k; j < k + 4; ++j) rows[j] = 0, cols[j] = 0, values[j] = 0.0;
            }
        }
    }
#endif
    model.m_TripletCursor += static_cast<int>(count);
}

// The rows of a polygon drag times the increments u (x, y per node) into force (2n rows), from
// its two blocks: row 2i + r is the sum over the nodes j in ascending order of
// b[r][0] u_x(j) + b[r][1] u_y(j), added to the sum one product at a time, b the diagonal block
// for j == i and the off-diagonal one elsewhere: the products and the order of the row sums of
// the dense matrix.
void AddDragRows(const double (&blocks)[2][2][2], const double* u, std::size_t n, double* force)
{
    const double(&diag)[2][2] = blocks[0];
    const double(&off)[2][2] = blocks[1];
#if defined(__SSE2__)
    // A node's x and y rows side by side in one register: the two lanes take the same steps
    // as the two scalar sums (x with the block's first row, y with its second). Two things
    // are shared between rows without changing a single operation of any row:
    // - the products of the off-diagonal block with node j's increments are the same numbers
    //   for every row but j's own, so they are made once (P[2j] with u_x, P[2j + 1] with u_y);
    // - every row begins with the same additions, those of the nodes before it: row i goes on
    //   from that common prefix (the sum of rows i - 1 before its own node, plus that node's
    //   off-diagonal products), then adds its diagonal products and the nodes after it.
    // Two rows at a time keep two independent chains in flight.
    const __m128d diag0 = _mm_setr_pd(diag[0][0], diag[1][0]), diag1 = _mm_setr_pd(diag[0][1], diag[1][1]);
    const __m128d off0 = _mm_setr_pd(off[0][0], off[1][0]), off1 = _mm_setr_pd(off[0][1], off[1][1]);
    constexpr std::size_t kOnStack = 16;
    __m128d onStack[2 * kOnStack];
    __m128d* P = onStack;
    if (n > kOnStack) {
        thread_local std::vector<__m128d> spill;
        spill.resize(2 * n);
        P = spill.data();
    }
    for (std::size_t j = 0; j < n; ++j) {
        const __m128d uj = _mm_loadu_pd(u + 2 * j);
        P[2 * j] = _mm_mul_pd(off0, _mm_unpacklo_pd(uj, uj));
        P[2 * j + 1] = _mm_mul_pd(off1, _mm_unpackhi_pd(uj, uj));
    }
    // Row i's own node: its sum so far plus the diagonal block's products.
    auto own = [u, diag0, diag1](__m128d sum, std::size_t i) {
        const __m128d ui = _mm_loadu_pd(u + 2 * i);
        sum = _mm_add_pd(sum, _mm_mul_pd(diag0, _mm_unpacklo_pd(ui, ui)));
        return _mm_add_pd(sum, _mm_mul_pd(diag1, _mm_unpackhi_pd(ui, ui)));
    };
    __m128d prefix = _mm_setzero_pd();   // the sum of every row over the nodes before i
    std::size_t i = 0;
    for (; i + 1 < n; i += 2) {
        __m128d s0 = own(prefix, i);
        prefix = _mm_add_pd(_mm_add_pd(prefix, P[2 * i]), P[2 * i + 1]);
        __m128d s1 = own(prefix, i + 1);
        s0 = _mm_add_pd(_mm_add_pd(s0, P[2 * i + 2]), P[2 * i + 3]);
        prefix = _mm_add_pd(_mm_add_pd(prefix, P[2 * i + 2]), P[2 * i + 3]);
        for (std::size_t j = i + 2; j < n; ++j) {
            s0 = _mm_add_pd(s0, P[2 * j]);
            s1 = _mm_add_pd(s1, P[2 * j]);
            s0 = _mm_add_pd(s0, P[2 * j + 1]);
            s1 = _mm_add_pd(s1, P[2 * j + 1]);
        }
        _mm_storeu_pd(force + 2 * i, s0);
        _mm_storeu_pd(force + 2 * i + 2, s1);
    }
    if (i < n) _mm_storeu_pd(force + 2 * i, own(prefix, i));   // the last row: nothing after its node
#else
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0.0, y = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double ux = u[2 * j], uy = u[2 * j + 1];
            const double(&b)[2][2] = i == j ? diag : off;
            x += b[0][0] * ux;
            x += b[0][1] * uy;
            y += b[1][0] * ux;
            y += b[1][1] * uy;
        }
        force[2 * i] = x;
        force[2 * i + 1] = y;
    }
#endif
}

}  // namespace

void Cell2D::SetShapeDragMatrix(Matrix& K)
{
    const int junctions = GatherNodes(*this, DofsPerNode(), t_xy, t_eq);
    BuildDrag(*this, K, t_xy.data(), m_NodeIDs.size(), junctions, false, 1.0, GetCellViscosity());
}

void Cell2D::SetUniformDragMatrix(Matrix& K)
{
    const int junctions = GatherNodes(*this, DofsPerNode(), t_xy, t_eq);
    BuildDrag(*this, K, t_xy.data(), m_NodeIDs.size(), junctions, true, 1.0, GetCellViscosity());
}

// --- Fan of viscous triangles and the viscous quadrilateral ---

void Element::CondenseCentreNode(const Matrix& Q, Matrix& K) const
{
    if (DofsPerNode() != 2) return;
    const std::size_t m = K.size();   // 2n
    if (Q.size() < m + 2) return;
    thread_local Matrix q00(2, std::vector<double>(2)), inv(2, std::vector<double>(2));   // 2 x 2 scratch
    q00[0][0] = Q[0][0];
    q00[0][1] = Q[0][1];
    q00[1][0] = Q[1][0];
    q00[1][1] = Q[1][1];
    // Inverse of the 2 x 2 block; no test for a zero determinant: the caller checks finiteness.
    const double det = q00[0][0] * q00[1][1] - q00[0][1] * q00[1][0];
    inv[0][0] = q00[1][1] / det;
    inv[0][1] = -q00[0][1] / det;
    inv[1][0] = -q00[1][0] / det;
    inv[1][1] = q00[0][0] / det;
    for (std::size_t r = 0; r < m; ++r) {
        // (Q10 Q00^-1) row r, then times Q01.
        const double a0 = Q[r + 2][0] * inv[0][0] + Q[r + 2][1] * inv[1][0];
        const double a1 = Q[r + 2][0] * inv[0][1] + Q[r + 2][1] * inv[1][1];
        for (std::size_t c = 0; c < m; ++c) K[r][c] = Q[r + 2][c + 2] - (a0 * Q[0][c + 2] + a1 * Q[1][c + 2]);
    }
}

void Cell2D::SetFanTriangleMatrix(Matrix& K)
{
    const int n = static_cast<int>(m_NodeIDs.size());
    const int d = DofsPerNode();
    m_Area = GetPolygonArea();
    if (m_InitialArea == 0.0) m_InitialArea = m_Area;
    K.Resize(static_cast<std::size_t>(n * d), static_cast<std::size_t>(n * d));
    K.Zero();
    // The condensed matrix, a triangle's matrix and the triangle are scratch of this thread,
    // reused from call to call (the triangle's matrices are all written again by each
    // GetViscousMatrix): nothing is allocated once they are sized, but the centre node.
    // Q is the (n + 1) d square, all zeros; its block is reused once the largest cell is seen.
    thread_local Matrix Q, A;
    thread_local Tri tri;
    const auto size = static_cast<std::size_t>((n + 1) * d);
    Q.assign(size, size, 0.0);
    A.Resize(6, 6);
    // As a new triangle: B and D hold zeros until a triangle's matrix writes them (a control
    // without a plane state writes no D, and the condensation must then meet a zero block).
    tri.m_BMatrix.Zero();
    tri.m_DMatrix.Zero();
    tri.m_Area = 0.0;
    tri.m_MaterialName = m_MaterialName;
    tri.m_ControlName = m_ControlName;
    tri.m_Thickness = m_Thickness;
    tri.m_GrowthRate = m_GrowthRate;
    tri.m_MaterialType = m_MaterialType;
    tri.m_pOwner = m_pOwner;
    const double v = GetViscosity();
    const int centre = AddCentreNode();
    for (int k = 0; k < n; ++k) {
        tri.m_NodeIDs = {m_NodeIDs[static_cast<std::size_t>(k)],
                         m_NodeIDs[static_cast<std::size_t>(k + 1 == n ? 0 : k + 1)], centre};
        A.Zero();
        tri.GetViscousMatrix(A);
        if (v != 0.0) AssembleTriangleMatrix(A, Q, k);
    }
    if (v != 0.0) CondenseCentreNode(Q, K);
    if (m_pOwner) m_pOwner->DeleteNode(centre);
    tri.m_pOwner = nullptr;
}

namespace {

// The default control of the temporary quadrilateral: two Gauss points per direction, plane
// stress.
ECQuad MakeQuadTempControl()
{
    ECQuad control;
    control.m_Name = "ECQuadTemp";
    control.m_GaussPoints = 2;
    control.m_PlaneState = 0;
    return control;
}

}  // namespace

void Cell2D::SetQuadViscousMatrix(Matrix& K)
{
    K.Resize(8, 8);
    K.Zero();
    if (!m_pOwner) return;
    // One quadrilateral and one default control per thread, reused from call to call: once
    // their storage is sized nothing is allocated, and the quadrilateral takes this call's
    // rule afresh, so the matrix is that of a new Quad. A control "ECQuadTemp" of the model
    // is used with its own settings and then deleted; otherwise the default control stays
    // outside the model.
    thread_local Quad quad;
    thread_local ECQuad defaultControl = MakeQuadTempControl();
    quad.m_MaterialName = m_MaterialName;
    quad.m_NodeIDs = m_NodeIDs;
    quad.m_ControlName = "ECQuadTemp";
    quad.m_Thickness = 1.0;
    quad.m_MaterialType = 3;
    quad.m_pOwner = m_pOwner;
    quad.m_GaussPointCoords.clear();
    quad.m_GaussWeights.clear();
    const bool modelControl = m_pOwner->m_ElementControls.find("ECQuadTemp") != m_pOwner->m_ElementControls.end();
    quad.m_pHeldControl = modelControl ? nullptr : &defaultControl;
    quad.GetViscousMatrix(K);
    quad.m_pHeldControl = nullptr;
    quad.m_pOwner = nullptr;
    if (modelControl) m_pOwner->DeleteElementControl("ECQuadTemp");
}

// --- Element slots ---

void Cell2D::SetStiffness()
{
    if (!m_pOwner) return;
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    SetStiffnessWith(CellControl(*this));
}

int Cell2D::SetStiffnessCheckedOnce()
{
    if (!m_pOwner) return 0;
    // What GetNumTriplets and SetStiffness would each do first: the node list, the control.
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    const ECCell* control = CellControl(*this);
    // The share's type word: a cell of this class names its type with the same word each time,
    // measured once.
    static const std::string_view kCell2DWord = ElementTypeName(Cell2D::kTypeCode);
    const std::string_view type = IsOfType<Cell2D>(*this) ? kCell2DWord : std::string_view(ElementTypeName(m_ElementType));
    m_pOwner->BeginTripletShare(CountTripletsWith(control), type, m_ID);
    SetStiffnessWith(control);
    return m_pOwner->EndTripletShare();
}

void Cell2D::SetStiffnessWith(const ECCell* control)
{
    const std::size_t n = m_NodeIDs.size();
    const int d = DofsPerNode();
    const double dt = m_pOwner->GetTimeStep();
    const double eta = CellViscosity(*this, control);   // the drag viscosity, read once
    // The polygon drags are built already divided by dt, from one look-up per node that also
    // gives the equation numbers of the append; the quadrilateral and the fan are scaled after.
    bool polygon = true, uniform = false;
    if (control && control->m_UseQuadStiffness) {
        if (n == 4) {
            SetQuadViscousMatrix(m_ElementMatrix);
            polygon = false;
            // The temporary quadrilateral deletes a model control named "ECQuadTemp" after
            // use: should that have been the cell's own, it is gone, and so is its pointer.
            control = CellControl(*this);
        }
    } else if (control && control->m_UseTriStiffness) {
        SetFanTriangleMatrix(m_ElementMatrix);
        polygon = false;
    } else if (control && control->m_UseAnisoStiffness) {
        uniform = true;
    }
    bool finite = true;
    m_DragBlockNodes = -1;
    if (polygon) {
        const int junctions = GatherNodes(*this, d, t_xy, m_DragEquations);
        // Two dofs per node: the blocks alone make the triplets and the forces, and the dense
        // matrix is laid out only when GetElementMatrix asks for it.
        finite = BuildDrag(*this, m_ElementMatrix, t_xy.data(), n, junctions, uniform, 1.0 / dt, eta, m_DragBlocks,
                           d != 2);
        m_DragBlockNodes = static_cast<int>(n);
        // Two dofs per node: the (n d)^2 block IsMatrixFinite reads is the whole of K.
        if (d != 2) finite = IsMatrixFinite(m_ElementMatrix) == 1;
    } else {
        m_ElementMatrix.Scale(1.0 / dt);
        finite = IsMatrixFinite(m_ElementMatrix) == 1;
    }

    if (!finite) {
        // A NaN or infinite entry would spoil the whole solve: the cell's entries go in as
        // zeros (the count stays as announced) and the model refuses the step.
        Log(korvo::Format("ERROR Cell %d has invalid stiffness Matrix\n", m_ID));
        m_pOwner->RefuseElementMatrix(m_ID);
        const std::size_t count = n * static_cast<std::size_t>(d) * n * static_cast<std::size_t>(d);
        for (std::size_t k = 0; k < count; ++k) m_pOwner->AddTriplet(0, 0, 0.0);
    } else if (polygon && d == 2) {
        ScatterDragBlocks(*m_pOwner, m_DragEquations, m_DragBlocks);
    } else if (polygon) {
        AddToGlobalTriplets(m_ElementMatrix, m_DragEquations, d);
    } else {
        AddToGlobalTriplets(m_ElementMatrix);
    }

    if (control && control->m_BackgroundStiffness && !m_Edges.empty()) {
        const double value = eta * kBackgroundDrag * control->m_BackgroundStiffnessValue * m_Thickness /
                             static_cast<double>(m_Edges.size()) / dt;
        AddDiagonalToGlobalTriplets(value);
    }
    AddActiveLoads(control);
    if (m_Nucleus != kNone) AddNucleusTrusses();
}

void Cell2D::AddElementForce()
{
    if (!m_pOwner) return;
    const int d = DofsPerNode();
    const std::size_t n = m_NodeIDs.size();
    // After a polygon drag, the equation numbers its SetStiffness gathered: the driver numbers
    // the nodes and changes the cells' node lists only outside the span from the assembly to
    // the forces (a pass after either assembles again), so no node is looked up again here.
    const bool blocks = m_DragBlockNodes == static_cast<int>(n);
    if (!blocks) GatherEquations(*this, d, t_eq);
    const std::vector<int>& eq = blocks ? m_DragEquations : t_eq;
    // The thread's scratch and the vectors' storage held once: the loops below then index
    // plain arrays.
    const std::vector<double>& du = m_pOwner->m_StepDisplacements;
    std::vector<double>& scratch = t_u;
    scratch.resize(2 * n);
    double* u = scratch.data();
    const int* first = eq.data();
    const double* increments = du.data();
    const std::size_t incrementCount = du.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto e = static_cast<std::size_t>(first[i]);
        const bool known = first[i] >= 0 && e + 1 < incrementCount;
        u[2 * i] = known ? increments[e] : 0.0;
        u[2 * i + 1] = known ? increments[e + 1] : 0.0;
    }
    m_ElementForce.Resize(2 * n, 1);
    double* force = m_ElementForce.RowData(0);   // one column: row r at force[r]
    if (blocks) {
        // The rows of the polygon drag from its two blocks: the same products summed in the
        // same order as the row sums of the dense matrix below.
        AddDragRows(m_DragBlocks, u, n, force);
    } else if (m_DragBlockNodes >= 0 || m_ElementMatrix.size() != 2 * n) {   // no matrix of this node list yet
        m_ElementForce.Zero();
        return;
    } else {
        // ElementForce = ElementMatrix x u, each row summed over the columns in ascending order
        // from 0 (the rounding of MultiplyMatrices).
        for (std::size_t r = 0; r < 2 * n; ++r) {
            const auto row = m_ElementMatrix[r];
            const std::size_t columns = row.size() < 2 * n ? row.size() : 2 * n;
            const double* k = row.data();
            double sum = 0.0;
            for (std::size_t c = 0; c < columns; ++c) sum += k[c] * u[c];
            force[r] = sum;
        }
    }
    std::vector<double>& F = m_pOwner->m_ViscousForces;
    double* forces = F.data();
    const std::size_t forceCount = F.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (first[i] < 0) continue;
        const auto e = static_cast<std::size_t>(first[i]);
        if (e + 1 >= forceCount) continue;
        forces[e] += force[2 * i];
        forces[e + 1] += force[2 * i + 1];
    }
}

const Element::Matrix& Cell2D::GetElementMatrix()
{
    if (m_DragBlockNodes >= 0) ExpandDrag(m_ElementMatrix, m_DragBlockNodes, m_DragBlocks);
    return m_ElementMatrix;
}

int Cell2D::GetNumTriplets()
{
    // The count follows the node list that SetStiffness assembles (one node per edge of a
    // closed cell), so a cell whose edge list names a missing edge still keeps its word.
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    return CountTripletsWith(CellControl(*this));
}

int Cell2D::CountTripletsWith(const ECCell* control)
{
    const int nd = static_cast<int>(m_NodeIDs.size()) * DofsPerNode();
    int count = nd * nd;
    if (control && control->m_BackgroundStiffness && !m_Edges.empty()) count += nd;
    if (m_Nucleus != kNone) count += CountNucleusTriplets();
    return count;
}
