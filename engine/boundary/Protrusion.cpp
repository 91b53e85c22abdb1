/*
 * Reads and writes protrusion records and turns a protrusion into forces in two independent ways.
 * ApplyForce adds pulls towards the targets to the owner's m_BodyForces, either on the named nodes
 * or shared over the nodes of the cell. ComputeTractionGrid adds the opposite direction, from
 * target to node, to a pair of grids, in one grid cell for a node protrusion or over a band of
 * cells for an edge. Both add to what is already there, so the caller must size and clear the
 * arrays, and node indices must be set before ApplyForce runs.
 */
#include "engine/boundary/Protrusion.h"

#include "engine/boundary/BoundaryCondition.h"

#include <algorithm>
#include <cmath>

#include "engine/elements/Cell2D.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/Node.h"
#include "platform/geometry/PointDistance.h"

namespace {

void PutSpaced(std::ostream& out, double value)
{
    out << ' ';
    PutDouble(out, value);
}

// True when the grids fit together: TracX and TracY n x m, grid x n x 1, grid y m x 1, n, m >= 1.
bool GridsAgree(const matrixT<double>& tracX, const matrixT<double>& tracY, const matrixT<double>& gridX,
                const matrixT<double>& gridY)
{
    // At least one row in each grid keeps the later reads of centre 0 and centre n - 1 valid; with
    // n = 0 the unsigned n - 1 would wrap.
    const std::size_t n = gridX.Rows(), m = gridY.Rows();
    return n >= 1 && m >= 1 && gridX.Cols() >= 1 && gridY.Cols() >= 1 && tracX.Rows() == n && tracX.Cols() == m &&
           tracY.Rows() == n && tracY.Cols() == m;
}

// Last index whose centre lies below `value` (`none` when there is none).
int LastBelow(const matrixT<double>& grid, double value, int none)
{
    // The scan runs to the end and keeps the last match, which is the cell just below `value` when
    // the centres ascend.
    int last = none;
    for (std::size_t i = 0; i < grid.Rows(); ++i)
        if (grid(i, 0) < value) last = static_cast<int>(i);
    return last;
}

// The index whose centre is nearest to `value`; the first on ties.
std::size_t NearestIndex(const matrixT<double>& grid, double value)
{
    // A centre 999999 or more away is not taken, so index 0 is the answer when all are that far.
    double best = 999999.0;
    std::size_t index = 0;
    for (std::size_t i = 0; i < grid.Rows(); ++i) {
        const double d = std::fabs(grid(i, 0) - value);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

}  // namespace

bool Protrusion::ReadProtrusion(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    // The record's line, with any lines it continues with "CONT".
    int lineNumber = 0;
    const std::string line = BoundaryCondition::ReadRecordText(in, lineNumber);
    LineScanner s(line, in, lineNumber);
    std::string kind;
    if (!s.ReadWord(kind, "the protrusion kind (Node or Edge)")) return false;
    if (kind == "Node") m_Kind = kNode;
    else if (kind == "Edge") m_Kind = kEdge;
    else {
        s.Fail("expected the protrusion kind (Node or Edge), found '" + kind + "'");
        return false;
    }
    // The ids go into locals first and reach the members only after the whole record has been
    // read; the other fields are filled directly and may be partly changed when reading fails.
    unsigned cell = 0, edge = 0;
    s.ReadUInt(cell, "the cell id of a protrusion");
    s.ReadUInt(edge, "the edge id of a protrusion");
    s.ReadInt(m_Node1, "the first node of a protrusion");
    s.ReadDouble(m_Target1.x, "the first target x of a protrusion");
    s.ReadDouble(m_Target1.y, "the first target y of a protrusion");
    // A Node record has no second node or target, so m_Node2 and m_Target2 keep their earlier
    // values.
    if (m_Kind == kEdge) {
        s.ReadInt(m_Node2, "the second node of an edge protrusion");
        s.ReadDouble(m_Target2.x, "the second target x of an edge protrusion");
        s.ReadDouble(m_Target2.y, "the second target y of an edge protrusion");
    }
    s.ReadDouble(m_StartTime, "the start time of a protrusion");
    s.ReadDouble(m_Lifetime, "the lifetime of a protrusion");
    s.ReadDouble(m_Magnitude, "the magnitude of a protrusion");
    s.ReadDouble(m_Width, "the width of a protrusion");
    char c = 0;
    s.ReadChar(c, "'(' of a protrusion's colour");
    s.ReadInt(m_Color[0], "the red value of a protrusion's colour");
    s.ReadChar(c, "',' of a protrusion's colour");
    s.ReadInt(m_Color[1], "the green value of a protrusion's colour");
    s.ReadChar(c, "',' of a protrusion's colour");
    s.ReadInt(m_Color[2], "the blue value of a protrusion's colour");
    s.ReadChar(c, "')' of a protrusion's colour");
    // The results of the single reads above are ignored; this one test covers them all.
    if (in.Failed()) return false;
    m_CellID = static_cast<int>(cell);
    m_EdgeID = static_cast<int>(edge);
    in.NextWord(token);
    return !in.Failed();
}

// Fields go out in the order ReadProtrusion takes them, with the second node and target for an
// edge only, so a change to one method needs the same change in the other.
void Protrusion::WriteProtrusion(std::ostream& out) const
{
    out << static_cast<unsigned>(m_ID) << '\t' << (m_Kind == kNode ? " Node " : " Edge ")
        << static_cast<unsigned>(m_CellID) << ' ' << static_cast<unsigned>(m_EdgeID) << ' ' << m_Node1;
    PutSpaced(out, m_Target1.x);
    PutSpaced(out, m_Target1.y);
    if (m_Kind == kEdge) {
        out << ' ' << m_Node2;
        PutSpaced(out, m_Target2.x);
        PutSpaced(out, m_Target2.y);
    }
    PutSpaced(out, m_StartTime);
    PutSpaced(out, m_Lifetime);
    PutSpaced(out, m_Magnitude);
    PutSpaced(out, m_Width);
    out << "\t(" << static_cast<long>(m_Color[0]) << ',' << static_cast<long>(m_Color[1]) << ','
        << static_cast<long>(m_Color[2]) << ")\n";
}

// Adds a force of the given magnitude, pointing from the node to the target. A target 3 across and
// 4 up with magnitude 10 adds 6 to the x load and 8 to the y load. A node that is missing or has
// no place in the load vector is skipped silently.
void Protrusion::AddNodeForce(int nodeId, const Vector2& target, double magnitude) const
{
    const Node* node = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    if (!node) return;
    const Vector2 v = target - node->GetXY();
    const double length = v.Length();
    // A node exactly on its target has no direction to be pulled in; the negated test also stops a
    // NaN length.
    if (!(length > 0.0)) return;
    const long long index = node->GetNodeIndex();
    if (index < 0 || index == Node::kUnsetIndex) return;
    std::vector<double>& loads = m_pOwner->m_BodyForces;
    // The node's block starts at index x degrees of freedom: index 3 with 2 per node uses entries
    // 6 and 7, so the vector must hold at least 8.
    const long long k = index * m_pOwner->m_DofsPerNode;
    if (m_pOwner->m_DofsPerNode < 2 || k < 0 || static_cast<unsigned long long>(k) + 1 >= loads.size()) return;
    loads[static_cast<std::size_t>(k)] += v.x / length * magnitude;
    loads[static_cast<std::size_t>(k) + 1] += v.y / length * magnitude;
}

void Protrusion::ApplyForce() const
{
    if (!m_pOwner) return;
    // An edge pulls towards two targets, each with half the magnitude.
    const double f = m_Kind == kEdge ? 0.5 : 1.0;
    const ProtrusionSettings& settings = m_pOwner->m_Controls.m_Protrusions;
    if (!settings.m_DistributionOn) {
        AddNodeForce(m_Node1, m_Target1, f * m_Magnitude);
        if (m_Kind == kEdge) AddNodeForce(m_Node2, m_Target2, f * m_Magnitude);
        return;
    }
    auto* cell = dynamic_cast<Cell2D*>(m_pOwner->FindElement(m_CellID));
    if (!cell) return;
    cell->SetNodesFromEdges();
    const double a = settings.m_Distribution[0], b = settings.m_Distribution[1];
    // Bound after SetNodesFromEdges has run, so the shares cover the node list as that call leaves
    // it.
    const std::vector<int>& nodes = cell->m_NodeIDs;
    std::vector<double> w1, w2;
    w1.reserve(nodes.size());
    w2.reserve(nodes.size());
    double s1 = 0.0, s2 = 0.0;
    for (int id : nodes) {
        // A node the model lacks takes no share (it could not take its force).
        const Node* node = m_pOwner->FindNode(id);
        // The weight is a + b x distance to the target. With a = 1, b = 0.5 and distances 2 and 6
        // the weights are 2 and 4, so a node protrusion of magnitude 9 gives these nodes 3 and 6.
        // The zero for a missing node keeps the weights in step with the node list.
        w1.push_back(node ? (node->GetXY() - m_Target1).Length() * b + a : 0.0);
        w2.push_back(node ? (node->GetXY() - m_Target2).Length() * b + a : 0.0);
        s1 += w1.back();
        s2 += w2.back();
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The sum is zero when no node was found or when a and b are both 0; skipping then avoids
        // a division by zero.
        if (s1 != 0.0) AddNodeForce(nodes[i], m_Target1, w1[i] * f * m_Magnitude / s1);
        if (m_Kind == kEdge && s2 != 0.0) AddNodeForce(nodes[i], m_Target2, w2[i] * f * m_Magnitude / s2);
    }
}

void Protrusion::ComputeTractionGrid(matrixT<double>& tracX, matrixT<double>& tracY, const matrixT<double>& gridX,
                                     const matrixT<double>& gridY) const
{
    if (!m_pOwner || !GridsAgree(tracX, tracY, gridX, gridY)) return;
    const Node* node = m_pOwner->FindNode(m_Node1);
    // The edge only has to exist; its geometry is not used, as the band below is laid along the
    // two targets.
    if (!node || !m_pOwner->FindEdge(m_EdgeID)) return;
    // Both kinds take the direction from the first node and target alone, so an edge protrusion
    // has one force vector for its whole band.
    Vector2 force = node->GetXY() - m_Target1;
    const double length = force.Length();
    if (!(length > 0.0)) return;
    force = force * (m_Magnitude / length);

    const double dx = m_pOwner->m_Controls.m_TractionBox[4], dy = m_pOwner->m_Controls.m_TractionBox[5];
    const std::size_t n = gridX.Rows(), m = gridY.Rows();
    if (m_Kind == kNode) {
        const Vector2& t = m_Target1;
        // The grid reaches half a cell beyond its outer centres: centres 0.5 to 9.5 with dx = 1
        // cover 0 to 10, so a target at 10 is kept and one at 10.2 adds nothing. Without this,
        // NearestIndex would put an outlying target into a border cell.
        if (gridX(0, 0) - 0.5 * dx > t.x || gridX(n - 1, 0) + 0.5 * dx < t.x || gridY(0, 0) - 0.5 * dy > t.y ||
            gridY(m - 1, 0) + 0.5 * dy < t.y)
            return;
        const std::size_t i = NearestIndex(gridX, t.x), j = NearestIndex(gridY, t.y);
        tracX(i, j) += force.x;
        tracY(i, j) += force.y;
        return;
    }
    Vector2 across = m_Target1 - m_Target2;
    // Turns the line between the targets by a right angle. Targets (4, 0) and (0, 0) give (0, -4),
    // normalised to (0, -1), so a width of 2 puts the corners at y = -2 and y = 2.
    across = Vector2(across.y, -across.x);
    across.Normalize();
    const Vector2 o = across * m_Width;
    const Vector2 corners[4] = {m_Target2 - o, m_Target1 - o, m_Target2 + o, m_Target1 + o};
    int xRange[2], yRange[2];
    FindGridRange(gridX, gridY, corners, xRange[0], xRange[1], yRange[0], yRange[1]);
    std::vector<GridCellIndex> cells;
    // The corner box only bounds the search; the distance to the segment decides which cells
    // count.
    const int k = CollectCellsNearSegment(gridX, gridY, m_Target1, m_Target2, xRange, yRange, cells);
    if (k == 0) return;
    // An even split keeps the total: a force of 8 over 4 cells adds 2 to each.
    for (const GridCellIndex& cell : cells) {
        tracX(static_cast<std::size_t>(cell.x), static_cast<std::size_t>(cell.y)) += force.x / k;
        tracY(static_cast<std::size_t>(cell.x), static_cast<std::size_t>(cell.y)) += force.y / k;
    }
}

int Protrusion::CollectCellsNearSegment(const matrixT<double>& gridX, const matrixT<double>& gridY, const Vector2& a,
                                        const Vector2& b, const int (&xRange)[2], const int (&yRange)[2],
                                        std::vector<GridCellIndex>& cells) const
{
    cells.clear();
    const double dx = m_pOwner ? m_pOwner->m_Controls.m_TractionBox[4] : 0.0;
    const double dy = m_pOwner ? m_pOwner->m_Controls.m_TractionBox[5] : 0.0;
    // Half the diagonal of a grid cell, the unit in which m_Width is measured here: dx = 3 and dy
    // = 4 give 2.5, so a width of 2 accepts centres nearer than 5. Without an owner it is 0 and no
    // cell passes the strict comparison.
    const double h = std::sqrt(dx * dx + dy * dy) * 0.5;
    for (int i = xRange[0]; i <= xRange[1]; ++i)
        for (int j = yRange[0]; j <= yRange[1]; ++j) {
            const Vector2 centre(gridX(static_cast<std::size_t>(i), 0), gridY(static_cast<std::size_t>(j), 0));
            if (DistanceToSegment(centre, a, b) < m_Width * h) cells.push_back({i, j});
        }
    return static_cast<int>(cells.size());
}

// Gives inclusive index ranges that enclose the corners' bounding box, widened by one centre at
// the upper end. Centres 0, 1, 2, 3 with corners from 1.5 to 2.5 give 1 to 3. The result is 1 in
// every case and carries no status.
int FindGridRange(const matrixT<double>& gridX, const matrixT<double>& gridY, const Vector2 (&corners)[4],
                  int& xLow, int& xHigh, int& yLow, int& yHigh)
{
    const double xMin = MinOfFour(corners[0].x, corners[1].x, corners[2].x, corners[3].x);
    const double xMax = MaxOfFour(corners[0].x, corners[1].x, corners[2].x, corners[3].x);
    const double yMin = MinOfFour(corners[0].y, corners[1].y, corners[2].y, corners[3].y);
    const double yMax = MaxOfFour(corners[0].y, corners[1].y, corners[2].y, corners[3].y);
    const int n = static_cast<int>(gridX.Rows()), m = static_cast<int>(gridY.Rows());
    xLow = LastBelow(gridX, xMin, 0);
    // The cap holds the extra centre inside the grid when the box reaches past the last one.
    xHigh = std::min(LastBelow(gridX, xMax, 0) + 1, n - 1);
    yLow = LastBelow(gridY, yMin, 0);
    yHigh = std::min(LastBelow(gridY, yMax, 0) + 1, m - 1);
    return 1;
}

double DistanceToSegment(const Vector2& point, const Vector2& a, const Vector2& b)
{
    const Vector2 d = a - b;
    const double length = d.Length();
    // Coinciding ends get a default direction instead of a division by zero, and the half-length
    // of 0 reduces the segment to its centre.
    const Segment2 segment((a + b) * 0.5, length > 0.0 ? d / length : Vector2(), length * 0.5);
    return DistancePointSegment(point, segment).Distance;
}

double MinOfFour(double a, double b, double c, double d) { return std::min(std::min(a, b), std::min(c, d)); }
double MaxOfFour(double a, double b, double c, double d) { return std::max(std::max(a, b), std::max(c, d)); }
