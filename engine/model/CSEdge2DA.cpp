/*
 * Handles the edge between two cells of a plane tissue: its record in the model file, its
 * geometry, the order of its cells and nodes, its tension (the tonus) and the test whether it is
 * due for an exchange or a split. With m_Orientation 0 the first cell walks the edge from node1 to
 * node2, otherwise the second does, and much of the topology code rests on that. The tonus runs
 * from a source value through the special action to the group and polarisation factors; Get
 * methods draw and store, Peek methods leave the model as it is. EdgeTonusPass does the same work
 * for the whole model with remembered look-ups.
 */
#include "engine/model/CSEdge2DA.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussForce.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/FindById.h"
#include "engine/model/MeanEdgeLengthHold.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "platform/geometry/CurveSampling.h"
#include "platform/geometry/NaturalSpline2.h"
#include "platform/geometry/PointDistance.h"
#include "platform/geometry/SegmentCrossing.h"
#include "platform/geometry/Segment2.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

constexpr int kNone = 999888777;
// The same number as CSEdge::kNoCell. IsReal takes ids below it as cells, and OrOutside maps
// negative ids and kNone to it, so that later code has one value to compare with.
constexpr int kOutside = 10000001;
constexpr double kPi = 3.14159265359;

bool IsReal(int cellId) { return cellId >= 0 && cellId < kOutside; }
int OrOutside(int id) { return id == kNone || id < 0 ? kOutside : id; }

}  // namespace
// The associated truss goes with its edge. The owner and its elements must therefore still be
// alive when an edge is destroyed; code that has removed the truss already has to set
// m_AssocTrussID to kUnset, as DeleteAssociatedTruss does.
CSEdge2DA::~CSEdge2DA()
{
    if (m_AssocTrussID != kUnset && m_pOwner) m_pOwner->DeleteElement(static_cast<int>(m_AssocTrussID));
}

// Measured in x and y only, unlike Distance3D. A missing node gives 0, the same as two coinciding
// nodes, so callers that divide by the length test for a positive value first.
double CSEdge2DA::GetLength() const
{
    const Node* a = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    const Node* b = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    if (!a || !b) return 0.0;
    return (b->GetXY() - a->GetXY()).Length();
}

// The four ids, age, colour, orientation and group are written each time, the other fields only
// when they differ from the value tested here, and Read leaves a field alone when its key is
// absent. A changed default in the class therefore needs the same change here, or old values come
// back wrong. Lamellipod and ShapeNodes stand on lines of their own, in the order in which Read
// looks for them.
void CSEdge2DA::Write(std::ostream& out)
{
    RecordOut r(out);
    // A run going on from a snapshot reads the edge's numbers back (its age, which the
    // exchanges wait on, its specials and tonus factors): each reads back as the number the
    // run had.
    r.ExactNumbers();
    r << m_ID << '\t' << EdgeRegistry::Word(m_EdgeType) << '\t';
    if (m_pOwner && m_pOwner->m_Dimension == 1) {
        r << m_Node1 << '\t' << m_Node2 << '\t' << m_Cell1 << '\t' << m_Cell2 << '\t';
        r << "Age " << m_Age;
        r << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ")\tOrientation "
          << m_Orientation;
        if (m_Periodic >= 0) r << "\tPeriodic\t" << m_Periodic;
        if (m_AssocTrussID != kUnset) r << "\tAssocTrussID\t" << m_AssocTrussID;
        // An edge made in the run (at a junction, by a split) may have no group yet: it is
        // written as its own, and left as it is, so that writing changes nothing in a run.
        r << " GroupID " << (m_GroupID == kUnset ? static_cast<unsigned>(m_ID) : m_GroupID);
        if (m_GCLength != 0.0) r << " GCLength " << m_GCLength;
        if (m_TonusAdjustFactor != 1.0) r << "\tTonusAdjustFactor\t" << m_TonusAdjustFactor;
        if (m_Special1 != 0.0) r << "\tSpecial1\t" << m_Special1;
        if (m_Special2 != 0.0) r << "\tSpecial2\t" << m_Special2;
        if (m_Special3 != 0.0) r << "\tSpecial3\t" << m_Special3;
        if (m_Special1Divisor != 1.0) r << "\tSpecial1Divisor\t" << m_Special1Divisor;
        if (m_Desc != -1) r << "\tDesc\t" << m_Desc;
        // WriteExchangeMemory writes to the same stream through a RecordOut of its own. What this
        // one still holds has to go out first, or the fields would come out of order.
        r.Flush();
        WriteExchangeMemory(out);
        if (m_Lamellipod) {
            r << "\n\tLamellipod\t" << m_LamellipodAge << '\t' << m_LamellipodSourceType << '\t'
              << m_LamellipodSourceCell;
            if (m_Strength > 0.0) r << "\tStrength " << m_Strength;
        }
        if (!m_ShapeNodes.empty()) {
            r << "\n\tShapeNodes";
            for (const Vector2& p : m_ShapeNodes) r << ' ' << p.x << ' ' << p.y;
        }
    }
    r << '\n';
}

void CSEdge2DA::WriteExchangeMemory(std::ostream& out) const
{
    RecordOut r(out);
    r.ExactNumbers();
    if (m_CellsBeforeExchange[0] != -1 || m_CellsBeforeExchange[1] != -1)
        r << "\tCellsBeforeExchange\t" << m_CellsBeforeExchange[0] << ' ' << m_CellsBeforeExchange[1];
    if (m_LengthAfterExchange != 0.0) r << "\tLengthAfterExchange\t" << m_LengthAfterExchange;
    if (!m_GrownSinceExchange) r << "\tGrownSinceExchange\t0";
    if (m_HeldSinceStep != -1) r << "\tHeldSinceStep\t" << m_HeldSinceStep;
    if (m_FlippedBack) r << "\tFlippedBack\t1";
    if (m_ExchangesInRun != 0) r << "\tExchangesInRun\t" << m_ExchangesInRun;
    if (m_FlipBacksInRun != 0) r << "\tFlipBacksInRun\t" << m_FlipBacksInRun;
    if (!m_PairsInRun.empty()) {
        // The count comes first, then three numbers for each entry: two cells and a step. A list
        // of 2 followed by 4 7 120 4 9 135 holds the pair (4, 7) at step 120 and the pair (4, 9)
        // at step 135.
        r << "\tPairsInRun\t" << m_PairsInRun.size();
        for (const auto& [pair, step] : m_PairsInRun) r << ' ' << pair.first << ' ' << pair.second << ' ' << step;
    }
    // The lengths the edge had when its lamellipod and its division began, from which the step
    // table's lamellipod and division work are measured.
    if (m_Lamellipod && m_LamellipodStartLength != 0.0) r << "\tLamellipodStartLength\t" << m_LamellipodStartLength;
    // Written even when the length is 0, because the key also carries the flag: ReadExchangeMemory
    // marks the edge as a division edge as soon as it meets DivisionStartLength.
    if (m_DivisionEdge) r << "\tDivisionStartLength\t" << m_DivisionStartLength;
}

// Returns whether the key belongs to the exchange memory, not whether its value could be read: a
// bad value is reported through the line and still gives true. False passes the key on to the
// field table in Read. The keys must stay the same words that WriteExchangeMemory writes.
bool CSEdge2DA::ReadExchangeMemory(LineScanner& line, std::string_view key)
{
    if (key == "CellsBeforeExchange") {
        line.ReadInt(m_CellsBeforeExchange[0], "the first cell of CellsBeforeExchange");
        line.ReadInt(m_CellsBeforeExchange[1], "the second cell of CellsBeforeExchange");
    } else if (key == "LengthAfterExchange") {
        line.ReadDouble(m_LengthAfterExchange, "the LengthAfterExchange value");
    } else if (key == "GrownSinceExchange") {
        int grown = 1;
        line.ReadInt(grown, "the GrownSinceExchange value (0 or 1)");
        m_GrownSinceExchange = grown != 0;
    } else if (key == "HeldSinceStep") {
        line.ReadInt(m_HeldSinceStep, "the HeldSinceStep value");
    } else if (key == "FlippedBack") {
        int back = 0;
        line.ReadInt(back, "the FlippedBack value (0 or 1)");
        m_FlippedBack = back != 0;
    } else if (key == "ExchangesInRun") {
        line.ReadInt(m_ExchangesInRun, "the ExchangesInRun count");
    } else if (key == "FlipBacksInRun") {
        line.ReadInt(m_FlipBacksInRun, "the FlipBacksInRun count");
    } else if (key == "PairsInRun") {
        int count = 0;
        if (!line.ReadInt(count, "the PairsInRun count")) return true;
        if (count < 0) {
            line.Fail(korvo::Format("PairsInRun %d is no count of cell pairs (0 or more)", count));
            return true;
        }
        // A key that comes twice replaces the first list instead of adding to it. When a number is
        // missing further on, the entries read up to there stay.
        m_PairsInRun.clear();
        for (int k = 0; k < count; ++k) {
            std::pair<std::pair<int, int>, int> seen;
            if (!line.ReadInt(seen.first.first, "a cell of PairsInRun") ||
                !line.ReadInt(seen.first.second, "a cell of PairsInRun") ||
                !line.ReadInt(seen.second, "a step of PairsInRun"))
                return true;
            m_PairsInRun.push_back(seen);
        }
    } else if (key == "LamellipodStartLength") {
        line.ReadDouble(m_LamellipodStartLength, "the LamellipodStartLength value");
    } else if (key == "DivisionStartLength") {
        m_DivisionEdge = true;
        line.ReadDouble(m_DivisionStartLength, "the DivisionStartLength value");
    } else {
        return false;
    }
    return true;
}

// Returns the scanner standing behind the four ids, so the caller goes on with the keyed fields of
// the same line. In a model of another dimension the ids are not read and keep their values; a
// message is logged, but the read is not failed by it.
LineScanner CSEdge2DA::ReadEdgeEnds(ModelFileInput& in, int id, int dimension, const char* wrongDimension)
{
    m_ID = id;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    if (m_pOwner && m_pOwner->m_Dimension == dimension) {
        line.ReadUInt(m_Node1, "the first node id");
        line.ReadUInt(m_Node2, "the second node id");
        line.ReadInt(m_Cell1, "the first cell id");
        line.ReadInt(m_Cell2, "the second cell id");
    } else {
        // The record is named, and the message ends its line (it ran into the next one).
        MessageLog::Instance()->Write(std::string(wrongDimension) +
                                      korvo::Format(" (%s, line %d)\n", in.FileName().c_str(), in.LineNumber()));
    }
    return line;
}

bool CSEdge2DA::Read(ModelFileInput& in, int id, std::string& token)
{
    LineScanner line = ReadEdgeEnds(in, id, 1, "error CSEdge2DA::ReadCSEdge2DA not defined for current dimension");
    const KeyedField fields[] = {
        {"Age", &m_Age, "the Age value"},
        {"Color", &m_Color},
        {"Orientation", &m_Orientation, "the Orientation value"},
        {"Periodic", &m_Periodic, "the Periodic edge id"},
        {"AssocTrussID", &m_AssocTrussID, "the AssocTrussID value"},
        {"GroupID", &m_GroupID, "the GroupID value"},
        {"GCLength", &m_GCLength, "the GCLength value"},
        {"TonusAdjustFactor", &m_TonusAdjustFactor, "the TonusAdjustFactor value"},
        {"Special1", &m_Special1, "the Special1 value"},
        {"Special2", &m_Special2, "the Special2 value"},
        {"Special3", &m_Special3, "the Special3 value"},
        {"Special1Divisor", &m_Special1Divisor, "the Special1Divisor value"},
        {"Desc", &m_Desc, "the Desc value"},
    };
    std::string_view key;
    // The exchange memory is asked first and the table gets what it does not know. A key present
    // in both would thus reach the exchange memory only.
    while (line.NextWord(key))
        if (!ReadExchangeMemory(line, key)) line.ReadField(key, fields);
    // The token now holds the first word after the edge's line. If it is Lamellipod or ShapeNodes
    // it still belongs to this edge; any other word stays in the token for the caller, as the base
    // class asks. The two blocks are tested in this order only, with Strength as an optional end
    // of the first.
    in.NextWord(token);
    if (modelfile::Is(token, "Lamellipod")) {
        m_Lamellipod = true;
        in.ReadDouble(m_LamellipodAge, "the lamellipod age");
        in.ReadWord(m_LamellipodSourceType, "the lamellipod source type");
        in.ReadUInt(m_LamellipodSourceCell, "the lamellipod source cell");
        in.NextWord(token);
        if (modelfile::Is(token, "Strength")) {
            in.ReadDouble(m_Strength, "the lamellipod Strength");
            in.NextWord(token);
        }
    }
    if (modelfile::Is(token, "ShapeNodes")) {
        LineScanner points(in.RestOfLine(), in, in.LineNumber());
        double x = 0.0, y = 0.0;
        // A point counts only when both numbers were read, so a single x at the end of the line is
        // dropped.
        while (points.OptDouble(x, "a shape node x") && points.OptDouble(y, "a shape node y"))
            m_ShapeNodes.emplace_back(x, y);
        in.NextWord(token);
    }
    // Recorded before the default is filled in, since afterwards a group taken from the file and
    // one made from the edge's own id look alike.
    m_GroupGiven = m_GroupID != kUnset;
    if (m_GroupID == kUnset) m_GroupID = static_cast<unsigned>(m_ID);
    return !in.Failed();
}

// ---------------------------------------------------------------------------------------
// Geometry

Vector2 CSEdge2DA::NodeXY(unsigned id) const
{
    // A missing node counts as (0, 0) here. Where that would give a false result, as in
    // SetLengthAboutMidpoint, the nodes are looked up and tested directly.
    const Node* n = m_pOwner ? m_pOwner->FindNode(static_cast<int>(id)) : nullptr;
    return n ? n->GetXY() : Vector2();
}

CSEdge2DA* CSEdge2DA::FindEdge2D(int id) const
{
    return m_pOwner ? korvo::DownCast<CSEdge2DA>(FindById(m_pOwner->m_Edges, id)) : nullptr;
}

Cell2D* CSEdge2DA::FindCell(int cellId) const
{
    return m_pOwner ? korvo::DownCast<Cell2D>(FindById(m_pOwner->m_Elements, cellId)) : nullptr;
}

double CSEdge2DA::GetInitialLength() const
{
    const Node* a = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    const Node* b = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    if (!a || !b) return 0.0;
    return std::hypot(b->m_Initial[0] - a->m_Initial[0], b->m_Initial[1] - a->m_Initial[1]);
}

Vector2 CSEdge2DA::GetMidPoint(bool useShapeNode) const
{
    // The middle one by position in the list, not by distance along the curve: of four shape nodes
    // the third, index 2, is taken.
    if (useShapeNode && !m_ShapeNodes.empty()) return m_ShapeNodes[m_ShapeNodes.size() / 2];
    return (NodeXY(m_Node1) + NodeXY(m_Node2)) * 0.5;
}

Vector2 CSEdge2DA::GetUnitVector() const
{
    // Points from node2 to node1, the opposite way to the edge's own start and end points.
    Vector2 v = NodeXY(m_Node1) - NodeXY(m_Node2);
    v.Normalize();
    return v;
}

// Points from the given node along the edge to its other end. An id that is not node1 is taken as
// node2 without a test, so the caller has to pass one of the two ends.
Vector2 CSEdge2DA::GetUnitVectorFromNode(int nodeId) const
{
    if (static_cast<unsigned>(nodeId) != m_Node1) return GetUnitVector();
    Vector2 v = NodeXY(m_Node2) - NodeXY(m_Node1);
    v.Normalize();
    return v;
}

double CSEdge2DA::GetAngleToDirection(const Vector2& v) const
{
    Vector2 e = NodeXY(m_Node1) - NodeXY(m_Node2);
    Vector2 d = v;
    e.Normalize();
    d.Normalize();
    // Rounding can put the cosine of parallel vectors just past 1.
    const double c = std::clamp(e.Dot(d), -1.0, 1.0);
    double angle = std::acos(c) * 57.29577951307855;
    // An edge has no front and back, so its angle to a line is between 0 and 90 degrees: 150
    // becomes 30.
    if (angle > 90.0) angle = 180.0 - angle;
    return angle;
}

bool CSEdge2DA::IsNearVertical(double maxAngle) const
{
    const double length = GetLength();
    if (!(length > 0.0)) return false;   // a point has no direction
    Vector2 e = (NodeXY(m_Node1) - NodeXY(m_Node2)) / length;
    // Turned so that it points upwards, which makes the result independent of the order of the
    // nodes. An edge along (3, 4) has e.y = 0.8 and lies about 36.9 degrees from the vertical; it
    // passes for a maxAngle of 40 and not for one of 30.
    if (e.y < 0.0) e = -e;
    const double angle = std::acos(std::clamp(e.y, -1.0, 1.0)) * 180.0 / kPi;
    return angle < maxAngle;
}

double CSEdge2DA::DistanceToPoint(const Vector2& p) const
{
    const Vector2 a = NodeXY(m_Node1), b = NodeXY(m_Node2);
    Vector2 dir = a - b;
    dir.Normalize();
    // The segment is described by its centre, its unit direction and half its length, not by its
    // two ends.
    const Segment2 segment((a + b) * 0.5, dir, (a - b).Length() * 0.5);
    return DistancePointSegment(p, segment).Distance;
}

void CSEdge2DA::SetLengthAboutMidpoint(double L)
{
    Node* a = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    Node* b = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    if (!a || !b) return;
    const double current = GetLength();
    if (!(current > 0.0)) return;   // no direction to stretch along: the nodes stay where they are
    const Vector2 M = (a->GetXY() + b->GetXY()) * 0.5;
    // Both ends move in proportion to their distance from the midpoint: from length 2 to length 3
    // the scale is 1.5, and an end 1 away from the midpoint comes to lie 1.5 away. The nodes
    // belong to the neighbouring edges as well, whose lengths change with them.
    const double scale = L / current;
    const Vector2 pa = M + (a->GetXY() - M) * scale;
    const Vector2 pb = M + (b->GetXY() - M) * scale;
    a->SetXY(pa.x, pa.y);
    b->SetXY(pb.x, pb.y);
}

void CSEdge2DA::SaveEndNodesInitialState()
{
    for (unsigned id : {m_Node1, m_Node2})
        if (Node* n = m_pOwner ? m_pOwner->FindNode(static_cast<int>(id)) : nullptr) n->SaveInitialState();
}

int CSEdge2DA::SetShapeNodeCount(int n)
{
    if (static_cast<int>(m_ShapeNodes.size()) != n) ResampleShapeNodes(n);
    return 1;
}

// Lays a smooth curve through node1, the present shape nodes and node2, and puts n points on it at
// equal distances along its length. With no shape nodes yet the curve has only the two ends to go
// through, so the new points lie between them.
void CSEdge2DA::ResampleShapeNodes(int n)
{
    std::vector<Vector2> control;
    control.reserve(m_ShapeNodes.size() + 2);
    control.push_back(NodeXY(m_Node1));
    control.insert(control.end(), m_ShapeNodes.begin(), m_ShapeNodes.end());
    control.push_back(NodeXY(m_Node2));
    std::vector<double> times(control.size());
    // The curve parameter is just the number of the point: 0 for node1, 1 for the first shape node
    // and so on.
    for (std::size_t i = 0; i < times.size(); ++i) times[i] = static_cast<double>(i);
    const NaturalSpline2 spline(static_cast<int>(control.size()) - 1, times.data(), control.data());
    const std::vector<Vector2> samples = SampleCurveEqualArcLength(spline, n + 2);
    // The first and last samples are the end nodes, which are not shape nodes, hence n + 2 samples
    // and the loop from 1 to the last but one. For n = 3 there are five samples, and 1, 2 and 3
    // are kept.
    m_ShapeNodes.clear();
    for (int i = 1; i + 1 < static_cast<int>(samples.size()); ++i) m_ShapeNodes.push_back(samples[static_cast<std::size_t>(i)]);
}

// ---------------------------------------------------------------------------------------
// End nodes

int CSEdge2DA::GetStartNodeForCell(int cellId) const
{
    // The forward cell is the one that walks the edge from node1 to node2. An id that is on
    // neither side is treated like the other cell and gets node2, so the caller has to pass a cell
    // of this edge.
    const int forward = m_Orientation == 0 ? m_Cell1 : m_Cell2;
    return static_cast<int>(cellId == forward ? m_Node1 : m_Node2);
}

int CSEdge2DA::GetEndNodeForCell(int cellId) const
{
    const int forward = m_Orientation == 0 ? m_Cell1 : m_Cell2;
    return static_cast<int>(cellId == forward ? m_Node2 : m_Node1);
}

// The inverse of GetStartNodeForCell. With orientation 0 the first cell starts at node1; otherwise
// the second cell does, and the first starts at node2. A node that is not the first cell's start
// is answered with the second cell, without a test that it lies on the edge.
int CSEdge2DA::GetCellStartingAtNode(int nodeId) const
{
    const unsigned start = m_Orientation == 0 ? m_Node1 : m_Node2;
    return static_cast<unsigned>(nodeId) == start ? m_Cell1 : m_Cell2;
}

// Finds the node of the other edge that corresponds to this edge's node1. Equal orientation and
// equal first cell mean both run the same way; if both differ, the two changes cancel and node1 is
// right again. When just one differs the other edge runs the opposite way and its node2 is the
// match.
int CSEdge2DA::GetMatchingNode1(const CSEdge2DA& other) const
{
    const bool sameOrientation = (m_Orientation == other.m_Orientation);
    const bool sameFirstCell = (m_Cell1 == other.m_Cell1);
    return static_cast<int>(sameOrientation == sameFirstCell ? other.m_Node1 : other.m_Node2);
}

int CSEdge2DA::GetMatchingNode2(const CSEdge2DA& other) const
{
    const bool sameOrientation = (m_Orientation == other.m_Orientation);
    const bool sameFirstCell = (m_Cell1 == other.m_Cell1);
    return static_cast<int>(sameOrientation == sameFirstCell ? other.m_Node2 : other.m_Node1);
}

// Returns -1 when the edge does not hold the old node. The associated truss is changed with the
// edge; otherwise it would go on pulling at the old node.
int CSEdge2DA::ReplaceNode(int oldId, int newId)
{
    bool replaced = false;
    const unsigned o = static_cast<unsigned>(oldId);
    if (m_Node1 == o) { m_Node1 = static_cast<unsigned>(newId); replaced = true; }
    if (m_Node2 == o) { m_Node2 = static_cast<unsigned>(newId); replaced = true; }
    if (!replaced) return -1;
    if (m_AssocTrussID != kUnset && m_pOwner)
        if (auto* truss = dynamic_cast<Truss*>(m_pOwner->FindElement(static_cast<int>(m_AssocTrussID))))
            truss->ReplaceNode(oldId, newId);
    return 1;
}

bool CSEdge2DA::IsPeriodicImageOfEdge(int edgeId) const
{
    const CSEdge* other = m_pOwner ? m_pOwner->FindEdge(edgeId) : nullptr;
    const Node* n1 = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    const Node* n2 = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    if (!other || !n1 || !n2) return false;
    const int a = static_cast<int>(other->m_Node1), b = static_cast<int>(other->m_Node2);
    return (n1->IsPeriodicImageOf(a) || n1->IsPeriodicImageOf(b)) &&
           (n2->IsPeriodicImageOf(a) || n2->IsPeriodicImageOf(b));
}

// ---------------------------------------------------------------------------------------
// Cells

int CSEdge2DA::GetOtherCell(int cellId) const
{
    if (cellId == m_Cell1) return m_Cell2;
    if (cellId == m_Cell2) return m_Cell1;
    return kNone;
}

// Across a periodic side lies the first cell of the partner edge. A partner that cannot be found
// counts as the outside. For a cell that is not on this edge the answer is the 999888777 of
// GetOtherCell.
int CSEdge2DA::GetNeighbourCellAcross(int cellId) const
{
    const int other = GetOtherCell(cellId);
    if (other != kPeriodicSide) return other;
    const CSEdge2DA* partner = FindEdge2D(m_Periodic);
    return partner ? partner->m_Cell1 : kOutside;
}

int CSEdge2DA::GetCommonCell(int edgeId) const
{
    const CSEdge2DA* other = FindEdge2D(edgeId);
    if (!other) return kOutside;
    if (other->HasCell(m_Cell1)) return m_Cell1;
    // The second cell is tested for being real because two boundary edges both have the outside
    // there, and that does not make them share a cell.
    if (IsReal(m_Cell2) && other->HasCell(m_Cell2)) return m_Cell2;
    return kOutside;
}

bool CSEdge2DA::HasSameCells(const CSEdge2DA& other) const
{
    return (m_Cell1 == other.m_Cell1 && m_Cell2 == other.m_Cell2) ||
           (m_Cell1 == other.m_Cell2 && m_Cell2 == other.m_Cell1);
}

int CSEdge2DA::GetCellIDs(std::vector<int>& out) const
{
    out.clear();
    if (m_Cell1 < kOutside) out.push_back(m_Cell1);
    if (m_Cell2 < kOutside) out.push_back(m_Cell2);
    return 1;
}

Vector3 CSEdge2DA::GetCellCentroidSum() const
{
    Vector3 sum;
    if (!m_pOwner) return sum;
    for (int id : {m_Cell1, m_Cell2}) {
        if (id >= kOutside) continue;
        // Only cells of type Cell2DXYZ add to the sum, which is not divided: an edge with one such
        // cell gives that cell's centroid.
        if (auto* cell = dynamic_cast<Cell2DXYZ*>(m_pOwner->FindElement(id))) sum += cell->GetCentroidXYZ();
    }
    return sum;
}

const std::string& CSEdge2DA::CellTypeOf(int cellId) const
{
    const Cell2D* found = nullptr;
    return CellTypeOf(cellId, found);
}

// The result refers to a fixed word or to the cell's own type string, so it holds only as long as
// the cell does. "found" is set only when the id itself names a cell; for the outside, a periodic
// side or an invalid one the caller's value stays.
const std::string& CSEdge2DA::CellTypeOf(int cellId, const Cell2D*& found) const
{
    static const std::string medium = "Medium", invalid = "Invalid";
    if (cellId == kOutside) return medium;
    if (cellId == kPeriodicSide) {
        if (m_Periodic < 0) return invalid;
        const CSEdge2DA* partner = FindEdge2D(m_Periodic);
        if (!partner) return invalid;
        // The partner's side that is not periodic is the cell across the border. The call below
        // can go only one step deep, since that side is known not to be periodic.
        const int cell = partner->m_Cell1 != kPeriodicSide ? partner->m_Cell1 : partner->m_Cell2;
        if (cell == kPeriodicSide) return invalid;   // both sides periodic: no end to the chain
        return partner->CellTypeOf(cell);
    }
    if (const Cell2D* cell = FindCell(cellId)) {
        found = cell;
        return cell->m_CellType;
    }
    MessageLog::Instance()->Write(
        korvo::Format("Edge %d: cell %d is not a Cell2D of the model\n", m_ID, cellId));
    return invalid;
}

std::string CSEdge2DA::GetCellTypeAcross(int cellId) const
{
    if (!m_pOwner || !m_pOwner->FindElement(cellId)) return "Unknown";
    return GetCellType(GetOtherCell(cellId));
}

bool CSEdge2DA::SeparatesCellTypes(const std::string& typeA, const std::string& typeB) const
{
    const std::string t1 = GetCellType(m_Cell1), t2 = GetCellType(m_Cell2);
    return (t1 == typeA && t2 == typeB) || (t1 == typeB && t2 == typeA);
}

// Looks only at the cells under the edge's own two ids. A cell beyond a periodic side is not
// followed to the partner edge, so its type does not count here.
bool CSEdge2DA::BordersCellType(const std::string& name) const
{
    for (int id : {m_Cell1, m_Cell2})
        if (const Cell2D* cell = FindCell(id); cell && cell->m_CellType == name) return true;
    return false;
}

// With exactlyOne the edge has to lie on the rim of a wound; without it an edge between two wound
// cells counts too.
bool CSEdge2DA::BordersWoundCell(bool exactlyOne) const
{
    int count = 0;
    for (int id : {m_Cell1, m_Cell2})
        if (const Cell2D* cell = FindCell(id); cell && cell->m_CellType == "Wound") ++count;
    return exactlyOne ? count == 1 : count > 0;
}

bool CSEdge2DA::IsInsideSuperCell() const
{
    if (!IsReal(m_Cell1) || !IsReal(m_Cell2)) return false;
    const Cell2D* a = FindCell(m_Cell1);
    const Cell2D* b = FindCell(m_Cell2);
    if (!a || !b) return false;
    // Both ids are tested against kNone, since two cells that belong to no super cell would
    // otherwise compare as equal.
    return a->m_SuperID != kNone && b->m_SuperID != kNone && a->m_SuperID == b->m_SuperID;
}

bool CSEdge2DA::IsLamellipodSourceCell(int cellId) const
{
    const Cell2D* cell = FindCell(cellId);
    // m_LamellipodSource is a count, not a flag: CheckNeighbourChange takes 1 off it for each
    // lamellipod that has grown too old, and the cell stops being a source at 0.
    return cell && cell->m_LamellipodSource > 0;
}

// The first side whose id is between 1 and 10000000 decides. If that cell is missing, a message is
// logged and the second side is not asked, even when it holds a good cell. ControlOf follows the
// same rule, so the two have to be changed together.
std::string CSEdge2DA::GetControlName() const
{
    for (int id : {m_Cell1, m_Cell2}) {
        if (id < 1 || id > 10000000) continue;
        if (const Element* cell = m_pOwner ? m_pOwner->FindElement(id) : nullptr) return cell->m_ControlName;
        MessageLog::Instance()->Write(
            korvo::Format("Edge %d: cell %d is not an element of the model\n", m_ID, id));
        return "InvalidControlID";
    }
    return "InvalidControlID";
}

ECCell* CSEdge2DA::GetControl() const { return ControlOf(0, nullptr, 0, nullptr); }

// A caller that has found the cells already passes them with their ids, which saves the look-up;
// null pointers make it search the model. The result is null without an owner, when the name has
// no entry, or when the entry is no ECCell.
ECCell* CSEdge2DA::ControlOf(int idA, const Cell2D* a, int idB, const Cell2D* b) const
{
    if (!m_pOwner) return nullptr;
    // GetControlName's choice, looked up without copying the name.
    static const std::string invalid = "InvalidControlID";
    const std::string* name = &invalid;
    for (int id : {m_Cell1, m_Cell2}) {
        if (id < 1 || id > 10000000) continue;
        const Element* known = a && id == idA ? a : b && id == idB ? b : nullptr;
        if (const Element* cell = known ? known : m_pOwner->FindElement(id)) name = &cell->m_ControlName;
        else
            MessageLog::Instance()->Write(
                korvo::Format("Edge %d: cell %d is not an element of the model\n", m_ID, id));
        break;
    }
    const auto it = m_pOwner->m_ElementControls.find(*name);
    if (it == m_pOwner->m_ElementControls.end()) return nullptr;
    return korvo::DownCast<ECCell>(it->second.get());
}

double CSEdge2DA::GetRadialValue() const
{
    if (m_Desc == kBasal || m_Desc == kApical) return -1.0;
    double sum = 0.0;
    for (int id : {m_Cell1, m_Cell2})
        if (const Cell2D* cell = FindCell(id)) sum += cell->m_MeanSideLength;
    // Divided by two even when just one side has a cell: a lone cell with a mean side length of 4
    // gives 2. GetMeanCellFactor below divides by the number of cells found instead. The -1 above
    // marks basal and apical edges, which have no such value.
    return sum * 0.5;
}

double CSEdge2DA::GetMeanCellFactor() const
{
    double sum = 0.0;
    int count = 0;
    for (int id : {m_Cell1, m_Cell2})
        if (const Cell2D* cell = FindCell(id)) {
            sum += cell->m_Thickness;
            ++count;
        }
    // An edge without any cell gives 1, which leaves a product unchanged.
    return count ? sum / count : 1.0;
}

// ---------------------------------------------------------------------------------------
// Keys

namespace {
constexpr std::int64_t kWideCellKeys = 1000000000000LL;   // 10^12: start of the exact range
constexpr std::int64_t kCellKeyBlock = 100000000LL;       // 10^8 > every real cell id
}  // namespace

// Gives both orders of the same two cells one key, with 0 for a side that is no real cell. Cells
// 12 and 7 give 7012, cell 12 at the outside gives 12. Cells 5 and 1012 give 10^12 + 5 * 10^8 +
// 1012 = 1000500001012. Keys of the first kind stay below 10^6, so the two ranges cannot meet.
std::int64_t CSEdge2DA::GetCellPairKey() const
{
    std::int64_t a = IsReal(m_Cell1) ? m_Cell1 : 0;
    std::int64_t b = IsReal(m_Cell2) ? m_Cell2 : 0;
    if (a > b) std::swap(a, b);
    // Ids below 1000 keep the historical key; larger ids, whose keys would collide there
    // (5 * 1000 + 1012 == 6 * 1000 + 12), get keys of a range of their own.
    if (b < 1000) return a * 1000 + b;
    return kWideCellKeys + a * kCellKeyBlock + b;
}

// Undoes GetCellPairKey, with the larger id first: 7012 gives 12 and 7. A smaller part of 0 stands
// for no cell, so the key 12 gives 12 and 10000001. The order of the cells on the edge is lost in
// the key and cannot be had back.
void CSEdge2DA::SplitCellPairKey(std::int64_t key, int& first, int& second)
{
    std::int64_t smaller, larger;
    if (key >= kWideCellKeys) {
        key -= kWideCellKeys;
        larger = key % kCellKeyBlock;
        smaller = key / kCellKeyBlock;
    } else {
        larger = key % 1000;
        smaller = (key - larger) / 1000;
    }
    first = static_cast<int>(larger);
    second = smaller == 0 ? kOutside : static_cast<int>(smaller);
}

std::int64_t MakePairKey(int a, int b)
{
    // Sorted first, so that (5, 2) and (2, 5) give the same key, 2 * 60000 + 5 = 120005. Larger
    // ids get a range that starts at 2^62: shifted by 31 bits, a cannot overlap b, and the sum
    // still fits into 64 bits.
    if (a > b) std::swap(a, b);
    if (a >= 0 && b < 60000) return static_cast<std::int64_t>(a) * 60000 + b;
    if (a >= 0) return (std::int64_t{1} << 62) + (static_cast<std::int64_t>(a) << 31) + b;
    return static_cast<std::int64_t>(a) * 60000 + b;   // negative ids are no ids
}

// ---------------------------------------------------------------------------------------
// Periodic partners and the associated truss

void CSEdge2DA::UnlinkPeriodicBuddy(int edgeId)
{
    // Does nothing unless the edge is linked to that very partner. A periodic side turns into the
    // outside along with the link, since without a partner there is no cell to find beyond it.
    if (m_Periodic != edgeId) return;
    m_Periodic = -1;
    if (m_Cell1 == kPeriodicSide) m_Cell1 = kOutside;
    if (m_Cell2 == kPeriodicSide) m_Cell2 = kOutside;
}

void CSEdge2DA::LinkPeriodicNodes(double width, double height)
{
    if (m_Periodic < 0 || !m_pOwner) return;
    const CSEdge* partner = m_pOwner->FindEdge(m_Periodic);
    if (!partner) return;
    // The tolerance is a millionth of the mean box side: 1e-4 for a box of 100 by 100.
    const double t = (width + height) / 2.0 * 1e-6;
    // How far node a lies from one period off node b; -1 when it is not an image of b.
    auto mismatch = [&](unsigned mine, unsigned theirs) {
        const Node* a = m_pOwner->FindNode(static_cast<int>(mine));
        const Node* b = m_pOwner->FindNode(static_cast<int>(theirs));
        if (!a || !b) return -1.0;
        const Vector2 d = a->GetXY() - b->GetXY();
        // An image lies one period away in one direction and nearly level in the other. With a
        // width of 100 and a distance of (99.99995, 0.00001) the mismatch is 0.00005 + 0.00001 =
        // 0.00006. The sign of the distance does not matter, so it works from either side of the
        // box.
        const double offX = std::fabs(std::fabs(d.x) - width), offY = std::fabs(std::fabs(d.y) - height);
        if (offX < t && std::fabs(d.y) < t) return offX + std::fabs(d.y);
        if (offY < t && std::fabs(d.x) < t) return offY + std::fabs(d.x);
        return -1.0;
    };
    // Each end is paired with one end of the partner only, the two ends crosswise or
    // straight, whichever matches more ends and then matches them more closely. Pairing an end
    // with both ends of a partner that is shorter than the tolerance (two Voronoi vertices
    // a hair apart) would tie four nodes in a cycle, one tie more than the images need, and
    // the periodic condition's equations would then depend on each other.
    const unsigned p1 = partner->m_Node1, p2 = partner->m_Node2;
    const double straight[2] = {mismatch(m_Node1, p1), mismatch(m_Node2, p2)};
    const double crossed[2] = {mismatch(m_Node1, p2), mismatch(m_Node2, p1)};
    auto score = [](const double m[2]) {
        int matched = 0;
        double sum = 0.0;
        for (int k = 0; k < 2; ++k)
            if (m[k] >= 0.0) ++matched, sum += m[k];
        return std::pair<int, double>(matched, sum);
    };
    const auto s = score(straight), c = score(crossed);
    // More matched ends win first, then the smaller sum of mismatches. On a full tie the straight
    // pairing is kept.
    const bool cross = c.first > s.first || (c.first == s.first && c.second < s.second);
    const unsigned theirs[2] = {cross ? p2 : p1, cross ? p1 : p2};
    const double* m = cross ? crossed : straight;
    const unsigned mine[2] = {m_Node1, m_Node2};
    for (int k = 0; k < 2; ++k) {
        // A mismatch of 0 or more also means that both nodes were found, so the look-ups below
        // need no test. An end without a match stays unlinked.
        if (m[k] < 0.0) continue;
        Node* a = m_pOwner->FindNode(static_cast<int>(mine[k]));
        Node* b = m_pOwner->FindNode(static_cast<int>(theirs[k]));
        a->AddPeriodicBuddy(b->m_ID);
        b->AddPeriodicBuddy(a->m_ID);
    }
}

double CSEdge2DA::GetAssociatedTrussForce() const
{
    if (m_AssocTrussID == kUnset || !m_pOwner) return 0.0;
    const auto* truss = dynamic_cast<const Truss*>(m_pOwner->FindElement(static_cast<int>(m_AssocTrussID)));
    return truss ? truss->m_InternalForce : 0.0;
}

void CSEdge2DA::DeleteAssociatedTruss()
{
    if (m_AssocTrussID == kUnset || !m_pOwner) return;
    const int id = static_cast<int>(m_AssocTrussID);
    // A truss marked m_PropOnNC passes its material and colour on before it goes: the first
    // connected truss that is marked too and has another material takes them, and the search stops
    // there. This has to come before DeleteElement, because the values are read from the truss.
    if (auto* truss = dynamic_cast<Truss*>(m_pOwner->FindElement(id)); truss && truss->m_PropOnNC) {
        std::vector<int> connected;
        truss->GetConnectedTrusses(connected);
        for (int other : connected) {
            auto* t = dynamic_cast<Truss*>(m_pOwner->FindElement(other));
            if (!t || !t->m_PropOnNC || t->m_MaterialName == truss->m_MaterialName) continue;
            t->m_MaterialName = truss->m_MaterialName;
            t->SetColor(truss->m_Color[0], truss->m_Color[1], truss->m_Color[2]);
            break;
        }
    }
    m_pOwner->DeleteElement(id);
    // Reset after the deletion, so that neither a second call nor the destructor asks for the same
    // truss again.
    m_AssocTrussID = kUnset;
}

// ---------------------------------------------------------------------------------------
// Cell order and orientation

int CSEdge2DA::PutRealCellFirst()
{
    if (m_Cell1 == kOutside && m_Cell2 != kOutside) {
        m_Cell1 = m_Cell2;
        m_Cell2 = kOutside;
        // The real cell moves to the first place and must keep its walking direction. With
        // orientation 0 it walked from node2 to node1 as the second cell, so the nodes and the
        // shape nodes are turned round. With another orientation it already walked from node1 to
        // node2, and resetting the flag is enough.
        if (m_Orientation == 0) {
            std::swap(m_Node1, m_Node2);
            std::reverse(m_ShapeNodes.begin(), m_ShapeNodes.end());
        }
        m_Orientation = 0;
    }
    return 1;
}

void CSEdge2DA::ReverseOrientation()
{
    // Either way the other cell now walks from node1 to node2, and the orientation ends at 0. That
    // can leave the outside in the first place.
    if (m_Orientation != 0) m_Orientation = 0;
    else std::swap(m_Cell1, m_Cell2);
    if (m_Cell1 >= kOutside) {
        // Swapping cells and nodes together changes nothing in who walks which way; it only brings
        // the real cell back to the front. The shape nodes run from node1 to node2 and have to be
        // turned with the nodes.
        std::swap(m_Cell1, m_Cell2);
        std::swap(m_Node1, m_Node2);
        std::reverse(m_ShapeNodes.begin(), m_ShapeNodes.end());
    }
}

// Only one side is replaced, the first when both hold the old id. The new id may be the outside,
// which is why the cells are put in order afterwards; nodes and orientation can change in that
// step, so what the caller read from them before is no longer good.
int CSEdge2DA::ReplaceCell(int oldId, int newId)
{
    if (m_Cell1 == oldId) m_Cell1 = newId;
    else if (m_Cell2 == oldId) m_Cell2 = newId;
    else return -1;
    PutRealCellFirst();
    return 1;
}

int CSEdge2DA::OrientCells()
{
    // An edge that closes on itself has no direction from node to node, so its shape nodes decide.
    // The sum is twice their signed area: the unit square walked counterclockwise gives 2. A
    // negative sum means clockwise, and the list is reversed.
    if (m_Node1 == m_Node2) {
        const std::size_t n = m_ShapeNodes.size();
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const Vector2& p = m_ShapeNodes[i];
            const Vector2& q = m_ShapeNodes[(i + 1) % n];
            sum += p.x * q.y - q.x * p.y;
        }
        if (sum < 0.0) std::reverse(m_ShapeNodes.begin(), m_ShapeNodes.end());
        return 1;
    }
    const Vector2 P1 = NodeXY(m_Node1), P2 = NodeXY(m_Node2);
    if (P1 == P2) return -1;
    auto centre = [this](int cellId) {
        if (IsReal(cellId))
            if (Cell2D* cell = FindCell(cellId)) {
                cell->SetNodesFromEdges();
                return cell->GetPointCentroid();
            }
        // A side without a cell is placed at the edge itself. The line between the two centres
        // then still runs from the one real cell to the edge, and its side can be told.
        return GetMidPoint(true);
    };
    const Vector2 C1 = centre(m_Cell1), C2 = centre(m_Cell2);
    // The sign tells to which side of the line from node1 to node2 the way from the first cell to
    // the second leads. With 0 or more the two cells stand the wrong way round for orientation 0
    // and are swapped.
    const double z = (P2 - P1).DotPerp(C2 - C1);
    // Set before PutRealCellFirst, which reads the orientation to decide whether the nodes have to
    // turn.
    m_Orientation = 0;
    if (z >= 0.0) std::swap(m_Cell1, m_Cell2);
    PutRealCellFirst();
    return 1;
}

// ---------------------------------------------------------------------------------------
// Tonus

namespace {

// x extent and smallest x of a cell's node positions (node list rebuilt when empty).
void NodeXRange(Cell2D& cell, const CMekonData& model, double& minX, double& width)
{
    // The list is rebuilt only when empty; one that is there is used as it stands. Without any
    // node both results are 0, and ApplySpecialAction leaves the tonus alone at a width of 0.
    if (cell.m_NodeIDs.empty()) cell.SetNodesFromEdges();
    double lo = 0.0, hi = 0.0;
    bool first = true;
    for (int id : cell.m_NodeIDs) {
        const Node* n = model.FindNode(id);
        if (!n) continue;
        const double x = n->m_Current[0];
        if (first || x < lo) lo = x;
        if (first || x > hi) hi = x;
        first = false;
    }
    minX = lo;
    width = hi - lo;
}

}  // namespace

double CSEdge2DA::GetLamellipodStrength() const
{
    const ControlParameters& run = m_pOwner->m_Controls;
    return run.m_LamStdDevOn ? m_Strength : run.m_LamValue5;
}

double CSEdge2DA::GetEdgePropertyForCells(int a, int b) const
{
    // The cells found for their types serve the control's look-up too (the tonus pass asks
    // for every edge at every step); the word compares test the length first.
    const Cell2D* cellA = nullptr;
    const Cell2D* cellB = nullptr;
    const std::string* tA = &CellTypeOf(a, cellA);
    const std::string* tB = &CellTypeOf(b, cellB);
    const auto is = [](const std::string& s, std::string_view word) { return s.size() == word.size() && s == word; };
    // An invalid side takes the type of the other, so the edge is treated as lying between two
    // cells of the same type. If both are invalid, both stay so and the control is asked with that
    // word.
    if (is(*tA, "Invalid")) tA = tB;
    if (is(*tB, "Invalid")) tB = tA;
    // Edges of this kind have fixed values and need no control: 12 when a side is "Meso", else 6.
    if (m_Desc == kTypeTonus) return (is(*tA, "Meso") || is(*tB, "Meso")) ? 12.0 : 6.0;
    const ECCell* control = ControlOf(a, cellA, b, cellB);
    return control ? control->GetEdgeProperty(*tA, *tB) : 0.0;
}

double CSEdge2DA::GetEdgeProperty2ForCells() const
{
    // Most tissues have no permeability table: every edge asks at every step, so the cell
    // types are looked up only when there is a table to read them in.
    const ECCell* control = GetControl();
    if (!control || !control->HasPermeability()) return 0.0;
    const std::string* tA = &CellTypeOf(m_Cell1);
    const std::string* tB = &CellTypeOf(m_Cell2);
    if (*tA == "Invalid") tA = tB;
    if (*tB == "Invalid") tB = tA;
    return control->GetPermeability(*tA, *tB);
}

// The same as PeekTonusFromFile, but the value is also kept in m_Special1. GetTonus in its plain
// form stores nothing there otherwise, so callers that must not change the edge use the peek.
double CSEdge2DA::GetTonusFromFile()
{
    m_Special1 = PeekTonusFromFile();
    return m_Special1;
}

double CSEdge2DA::PeekTonusFromFile() const
{
    const ControlParameters& run = m_pOwner->m_Controls;
    if (m_Desc == kApical && !run.m_TonusABR[0]) return 0.0;
    // The table is read at whole times: at 12.7 the entry for 12 holds until 13 is reached. A time
    // or an edge without an entry gives 0.
    const double t = std::floor(run.m_ActiveTime);
    if (const auto at = m_pOwner->m_CMMTonus.find(t); at != m_pOwner->m_CMMTonus.end())
        if (const auto v = at->second.find(m_ID); v != at->second.end()) return v->second;
    return 0.0;
}

double CSEdge2DA::GetPolarizationFactor() const
{
    const double time = m_pOwner->m_Controls.m_ActiveTime;
    double sum = 0.0;
    for (int id : {m_Cell1, m_Cell2}) {
        double factor = 1.0;
        const Cell2D* cell = FindCell(id);
        const ECCell* control = nullptr;
        if (cell) {
            const auto it = m_pOwner->m_ElementControls.find(cell->m_ControlName);
            if (it != m_pOwner->m_ElementControls.end()) control = dynamic_cast<const ECCell*>(it->second.get());
        }
        // A control was looked for only when there is a cell, so the cell can be used here without
        // a test.
        if (control && control->m_Polarization) {
            const Vector2 D = control->m_Global ? Vector2(control->m_GlobalDirection[0], control->m_GlobalDirection[1])
                                                : cell->m_PrincipalDirection;
            const double theta = GetAngleToDirection(D) * kPi / 180.0;
            const double A = control->GetTimeValue(time);
            const double c = std::cos(theta);
            // Weakens edges along the polarised direction and strengthens those across it. With A
            // = 0.5 an edge along it gets 0.5, one at 45 degrees gets 1 and one across it gets
            // 1.5. A side that does not polarise counts as 1, so a boundary edge feels half of the
            // effect.
            factor = A + 1.0 - 2.0 * A * c * c;
        }
        sum += factor;
    }
    return sum / 2.0;
}

// Gives the control whose random variation applies to this edge, or null when its factor is not
// varied. The second cell is asked only when the first is missing. Both the drawing method and the
// reading one go through here, so they agree on which edges vary.
const ECCell* CSEdge2DA::VariedTonusControl() const
{
    const Cell2D* cell = FindCell(m_Cell1);
    if (!cell) cell = FindCell(m_Cell2);
    if (!cell) return nullptr;
    const auto it = m_pOwner->m_ElementControls.find(cell->m_ControlName);
    const ECCell* control =
        it == m_pOwner->m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell*>(it->second.get());
    if (!control) return nullptr;
    if (control->m_TonusRandomVariation || (control->m_TonusRandomVariationLamelOnly && m_Lamellipod)) return control;
    return nullptr;
}

// Draws a new factor near the present one. With a step of 0.1, limits of 0.3 and a rate of 2, the
// draw is between -0.2 and 0.2: a factor of 1.25 goes to somewhere between 1.05 and 1.45 and is
// cut at 1.3. Each call takes a number from the random sequence, so an extra call changes the rest
// of the run.
double CSEdge2DA::GetRandomTonusFactor() const
{
    const ECCell* control = VariedTonusControl();
    if (!control) return m_TonusAdjustFactor;
    const double m = control->m_TonusRandomVariationValues[0];
    const double e = m_pOwner->m_Controls.m_StepSize * control->m_TonusRandomVariationValues[1];
    const EngineUtil util;
    double d = util.RandomUniform(-e, e) + m_TonusAdjustFactor - 1.0;
    d = std::clamp(d, -m, m);
    return 1.0 + d;
}

// What GetRandomTonusFactor would give for a draw of 0. Reading the tonus this way leaves the
// random sequence as it was.
double CSEdge2DA::UnvariedTonusFactor() const
{
    const ECCell* control = VariedTonusControl();
    if (!control) return m_TonusAdjustFactor;
    const double m = control->m_TonusRandomVariationValues[0];
    return 1.0 + std::clamp(m_TonusAdjustFactor - 1.0, -m, m);
}

double CSEdge2DA::PeekGroupTonusFactor() const
{
    // Builds a reader over every edge of the model for this one answer. To read many edges, make
    // one EdgeTonusReader and pass its factor to PeekTonus.
    return EdgeTonusReader(*m_pOwner).GroupFactor(*this);
}

// The first edge of a group that asks draws the factor, and the others share it for as long as the
// entry stands. Which edge draws depends on the order of the calls, and the drawn value starts
// from that edge's own factor.
double CSEdge2DA::GetGroupTonusFactor() const
{
    auto& factors = m_pOwner->m_GroupTonusFactors;
    if (const auto it = factors.find(m_GroupID); it != factors.end()) return it->second;
    const double factor = GetRandomTonusFactor();
    factors.emplace(m_GroupID, factor);
    return factor;
}

// Works out a relative change of the tonus from where the edge lies on the given cell, and applies
// it as tonus * (1 + change). With draw false a value kept for the cell is read instead of drawn,
// which the Peek methods rely on. Boundary edges are left alone.
void CSEdge2DA::ApplySpecialAction(double& tonus, double value, int cellId, bool draw) const
{
    if (IsBoundaryEdge()) return;
    Cell2D* cell = FindCell(cellId);
    if (!cell) return;
    const ControlParameters& run = m_pOwner->m_Controls;
    const std::string& action = run.m_SpecialActionName;
    const std::string& modifier = run.m_SpecialActionModifier;
    const Vector2 M = (NodeXY(m_Node1) + NodeXY(m_Node2)) * 0.5;
    const Vector2 C = cell->GetCentroid();
    // The radius of a circle with the cell's area, used to bring distances from the centre to a
    // range of about -1 to 1.
    const double R = std::sqrt(std::fabs(cell->CalculateArea()) / kPi);
    double X0 = 0.0, W = 0.0;
    NodeXRange(*cell, *m_pOwner, X0, W);
    // A cell of no width or no area has no defined change: a division by zero here would
    // put an infinite or undefined tension into the step's forces.
    if (!(W > 0.0) || !(R > 0.0)) return;
    double v = value;
    if (modifier == "StdDev")
        v = draw ? cell->GetSpecialActionValue(run.m_SpecialActionStdDev) : cell->PeekSpecialActionValue();

    // The basic rule: positive left of the cell's centre, negative right of it, and v at half the
    // width. With a width of 10, v = 0.4 and an edge 2.5 left of the centre the change is 0.2, and
    // a tonus of 6 becomes 7.2. The actions below replace this value, or keep it when none of them
    // applies.
    double dT = (C.x - M.x) * v / (W / 2.0);
    if (modifier == "ToCenter" && m_pOwner->GetNodeBoxCenter().x < M.x) dT = -dT;

    if (action == "LamellipodSource") {
        Vector2 u;
        // Without a direction for this cell the basic rule from above stays in force.
        if (cell->GetLamellipodDirection(C.x, C.y, u)) {
            // Edges ahead of the centre, seen along u, lose tonus and those behind it gain. An
            // edge one radius ahead gets -v.
            dT = -v * u.Dot(M - C) / R;
            if (modifier == "BackOnly" && dT < 0.0) dT = 0.0;
            if (modifier == "FrontOnly" && dT > 0.0) dT = 0.0;
        }
    } else if (action == "Radial") {
        const Vector2 B((m_pOwner->m_BoxMaxX + m_pOwner->m_BoxMinX) * 0.5,
                        (m_pOwner->m_BoxMaxY + m_pOwner->m_BoxMinY) * 0.5);
        Vector2 g = B - C;
        g.Normalize();
        // Runs from 0 on the side turned away from the middle of the box to 1 on the side facing
        // it, for edges one radius from the cell's centre.
        const double L = (g.Dot(M - C) / R + 1.0) / 2.0;
        // The curve starts at 0.3042 * v for L = 0 and falls to (0.3042 - 0.7879) * v = -0.4837 *
        // v for L = 1. MyosinEquation uses the same curve, but across the cell's width from left
        // to right.
        dT = (0.3042 - (0.6252 * L * L + 0.1627 * L)) * v;
    } else if (action == "MyosinEquation") {
        const double x = (M.x - X0) / W;
        dT = (0.3042 - (0.6252 * x * x + 0.1627 * x)) * v;
    } else if (action == "Test1") {
        const double x = (M.x - X0) / W;
        const EngineUtil util;
        // Sets the tonus itself and leaves at once, so neither the given value nor the limits
        // below play a part: it rises from 6 at the left end to 12 at 0.3 of the width and falls
        // to 5 at the right end.
        tonus = x < 0.3 ? util.LinearInterpolate(x, 0.0, 0.3, 6.0, 12.0, false)
                        : util.LinearInterpolate(x, 0.3, 1.0, 12.0, 5.0, false);
        return;
    } else if (action == "Test2") {
        const double n = static_cast<double>(cell->m_Edges.size());
        const double k = static_cast<double>(cell->FindEdgeIndex(m_ID));
        // Depends on the edge's place in the cell's edge list, not on its position. In a cell with
        // six edges, edge 0 gets +v and edge 3 gets -v.
        dT = (std::fabs(k / n - 0.5) * 4.0 - 1.0) * v;
    }
    double d = dT;
    // These compare the action, while the tests inside LamellipodSource compare the modifier with
    // the same words.
    if (action == "FrontOnly" && d > 0.0) d = 0.0;
    if (action == "BackOnly" && d < 0.0) d = 0.0;
    // At least a tenth of the tonus is left, so a large negative change cannot turn the pull into
    // a push.
    if (d < -0.9) d = -0.9;
    tonus += tonus * d;
}

void CSEdge2DA::ApplySpecialActionToCellType(double& tonus, double value, const std::string& typeName,
                                             bool draw) const
{
    const Cell2D* c1 = FindCell(m_Cell1);
    const Cell2D* c2 = FindCell(m_Cell2);
    // When both cells have the type, only the first one acts, so the change is applied once.
    // ApplySpecialActionToLamellipodSource follows the same rule.
    if (c1 && c1->m_CellType == typeName) ApplySpecialAction(tonus, value, m_Cell1, draw);
    else if (c2 && c2->m_CellType == typeName) ApplySpecialAction(tonus, value, m_Cell2, draw);
}

void CSEdge2DA::ApplySpecialActionToLamellipodSource(double& tonus, double value, bool draw) const
{
    if (IsLamellipodSourceCell(m_Cell1)) ApplySpecialAction(tonus, value, m_Cell1, draw);
    else if (IsLamellipodSourceCell(m_Cell2)) ApplySpecialAction(tonus, value, m_Cell2, draw);
}

double CSEdge2DA::GetSourceTonus()
{
    if (m_pOwner->m_Controls.m_UseEdgeTonusFromCMMFile) return GetTonusFromFile();
    return CellSourceTonus();
}

double CSEdge2DA::PeekSourceTonus() const
{
    if (m_pOwner->m_Controls.m_UseEdgeTonusFromCMMFile) return PeekTonusFromFile();
    return CellSourceTonus();
}

double CSEdge2DA::CellSourceTonus() const
{
    if (m_Lamellipod) {
        // A lamellipod pulls as if the first cell bordered on a cell of the source type, scaled by
        // its strength. The second cell's type plays no part.
        const ECCell* control = GetControl();
        return (control ? control->GetEdgeProperty(GetCellType(m_Cell1), m_LamellipodSourceType) : 0.0) *
               GetLamellipodStrength();
    }
    return GetEdgePropertyForCells(m_Cell1, m_Cell2);
}

void CSEdge2DA::ApplyRunSpecialAction(double& T, bool draw) const
{
    const ControlParameters& run = m_pOwner->m_Controls;
    if (!run.m_SpecialAction) return;
    const double v = run.m_SpecialActionValue;
    const std::string& action = run.m_SpecialActionName;
    if (action == "Tumor") {
        double u = 0.0;
        for (int id : {m_Cell1, m_Cell2})
            if (const Cell2D* cell = FindCell(id)) u += cell->m_Special3;
        // The factor is 1 plus half the sum of the two cells' m_Special3: a sum of 1 gives 1.5 *
        // T. A sum of -4 would give -T, and the lower limit keeps 0.1 * T instead.
        T = std::max(0.1 * T, (1.0 + u / 2.0) * T);
    } else if (action == "Migrate") {
        ApplySpecialActionToCellType(T, v, "Migrate", draw);
    } else if (action == "LamellipodSource") {
        ApplySpecialActionToLamellipodSource(T, v, draw);
    } else {
        // Any other action name, such as Radial or Test2, acts on the "Meso" cells;
        // ApplySpecialAction then picks the formula by that name.
        ApplySpecialActionToCellType(T, v, "Meso", draw);
    }
}

double CSEdge2DA::GetTonus(bool polarizable)
{
    // An edge of a sheet in space has a tonus of its own (polarised by its direction in space,
    // without the special action, none inside a super cell), which the run pulls it with; the
    // outputs, the drawing and the inference ask for it through this class, and got the plane
    // tonus polarised by the edge's x-y shadow.
    if (IsOfType<CSEdge2DXYZ>(this)) return static_cast<CSEdge2DXYZ*>(this)->GetTonus();
    double T = GetSourceTonus();
    ApplyRunSpecialAction(T);
    // Without a polarising control both cells' factors are 1, and so is their mean.
    return ScaleTonus(T, polarizable ? GetPolarizationFactor() : 1.0);
}

double CSEdge2DA::PeekTonus() const { return PeekTonus(PeekGroupTonusFactor()); }

// Follows GetTonus step by step but reads the source without storing it, reads the special value
// without drawing it and takes the group factor from the caller. A change in GetTonus has to be
// made here too, or the outputs differ from the forces.
double CSEdge2DA::PeekTonus(double groupFactor) const
{
    if (IsOfType<CSEdge2DXYZ>(this)) return static_cast<const CSEdge2DXYZ*>(this)->PeekTonus(groupFactor);
    double T = PeekSourceTonus();
    ApplyRunSpecialAction(T, false);
    return groupFactor * GetPolarizationFactor() * T;
}

double CSEdge2DA::ScaleTonus(double T, double P)
{
    // The factor is stored back on the edge, since the next draw starts from it. So the variation
    // wanders from step to step instead of starting afresh at 1.
    const double G = GetGroupTonusFactor();
    m_TonusAdjustFactor = G;
    return G * P * T;
}

void CSEdge2DA::AddTonusForce(double T)
{
    Truss::AddForceAlongLine(*m_pOwner, m_pOwner->m_TonusForces, T, static_cast<int>(m_Node1),
                             static_cast<int>(m_Node2));
}

void CSEdge2DA::ApplyTonusForce(bool polarizable)
{
    const double T = GetTonus(polarizable);
    // Keeps the tonus just applied, so that later readers and the written record show the value
    // the force was made with.
    m_Special1 = T;
    AddTonusForce(T);
}

double CSEdge2DA::GetTonusTimesLength() const { return GetLength() * PeekTonus(); }

double CSEdge2DA::GetLamellipodWork() const
{
    if (!m_Lamellipod) return 0.0;
    const ECCell* control = GetControl();
    const double property = control ? control->GetEdgeProperty(GetCellType(m_Cell1), m_LamellipodSourceType) : 0.0;
    // The strength counts only as far as it differs from 1. From length 2 to length 3 with a
    // strength of 4 and a property of 6 the work is |-1 * 3 * 6| = 18. The sign is dropped, so
    // shortening and lengthening count alike.
    return std::fabs((m_LamellipodStartLength - GetLength()) * (GetLamellipodStrength() - 1.0) * property);
}

double CSEdge2DA::GetDivisionEdgeWork() const
{
    if (!m_DivisionEdge) return 0.0;
    const ECCell* control = GetControl();
    const double property = control ? control->GetEdgeProperty(GetCellType(m_Cell1), GetCellType(m_Cell2)) : 0.0;
    return std::fabs((m_DivisionStartLength - GetLength()) * property);
}

// ---------------------------------------------------------------------------------------
// Reading the tonus without storing

namespace {

// Whether the step asks the edge for its group's factor: every plane edge but an edge of a
// sheet in space inside a super cell, which has no tonus.
bool TakesGroupFactor(const CSEdge2DA& edge)
{
    if (IsOfType<CSEdge2DXYZ>(&edge)) return !edge.IsInsideSuperCell();
    return true;
}

}  // namespace

// Notes a factor for each group that has none drawn yet, taken from the group's first edge in the
// model's order that takes a factor. Later edges of the group are passed over. The model is kept
// by reference and must outlive the reader.
EdgeTonusReader::EdgeTonusReader(const CMekonData& model) : m_Model(model)
{
    const auto& drawn = model.m_GroupTonusFactors;
    for (const auto& [id, base] : model.m_Edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
        if (!edge || drawn.count(edge->m_GroupID) || m_Unvaried.count(edge->m_GroupID) || !TakesGroupFactor(*edge))
            continue;
        m_Unvaried.emplace(edge->m_GroupID, edge->UnvariedTonusFactor());
    }
}

double EdgeTonusReader::GroupFactor(const CSEdge2DA& edge) const
{
    const auto& drawn = m_Model.m_GroupTonusFactors;
    // Drawn factors are looked up at each call, so one that is drawn after the reader was made
    // takes precedence over the noted one.
    if (const auto it = drawn.find(edge.m_GroupID); it != drawn.end()) return it->second;
    if (const auto it = m_Unvaried.find(edge.m_GroupID); it != m_Unvaried.end()) return it->second;
    // An edge of another model, or one that takes no factor: its own.
    return edge.UnvariedTonusFactor();
}

// ---------------------------------------------------------------------------------------
// The tonus pass

EdgeTonusPass::EdgeTonusPass(CMekonData& model)
    : m_Model(model), m_Components(ComponentsOfDimension(model.m_Dimension))
{
    // The edges ask for their cells' polarisation only when some control polarises (a handful
    // of controls against every edge's two cell and control look-ups).
    for (const auto& [name, control] : model.m_ElementControls)
        if (const auto* c = korvo::DownCast<const ECCell>(control.get()); c && c->m_Polarization) m_Polarizable = true;
    // A table by id as long as the model's ids are about as many as its elements; cells of far
    // larger ids take the full path. Entry 0 stays unused (no real cell has id 0).
    const std::size_t limit = std::min<std::size_t>(4 * model.m_Elements.size() + 4096, kOutside);
    const std::size_t largest = model.m_Elements.empty() ? 0 : static_cast<std::size_t>(std::max(0, model.m_Elements.rbegin()->first));
    // With 1000 elements the limit is 4 * 1000 + 4096 = 8096. A largest id of 1000 gives 1001
    // entries; a largest id of 50000 is cut to 8096 entries, and cells above that have no slot.
    m_Cells.resize(std::min(largest, limit - 1) + 1);
}

void EdgeTonusPass::Forget()
{
    // An entry counts only while its stamp equals this one, so raising it drops the whole table
    // without touching it. The pointers to nodes, names and types below are not covered by the
    // stamp and have to be cleared one by one.
    ++m_Stamp;
    if (m_Stamp == 0) {   // wrapped: no entry may look current
        for (CellEntry& c : m_Cells) c.stamp = 0;
        m_Stamp = 1;
    }
    m_Current = m_Next = EdgeNodes();
    m_MediumTables = nullptr;
    m_LastControlName = m_LastType = nullptr;
    m_LastControlTables = m_LastTypeTables = nullptr;
    m_HasGroup = false;
}

void EdgeTonusPass::Prefetch(CSEdge* next) { PrefetchInline(next); }

[[gnu::always_inline]] inline void EdgeTonusPass::PrefetchInline(CSEdge* next)
{
    // What was fetched as the next edge becomes the current one. The method therefore has to be
    // called once per edge, with the one after it, before that edge is handled. AddForce compares
    // the edge and looks the nodes up itself when the order was not kept.
    m_Current = m_Next;
    m_Next = EdgeNodes();
    if (!next || !IsOfType<CSEdge2DA>(next)) return;
    // A plane edge is most often exactly that (DownCast's own first test, here inline).
    auto* e = typeid(*next) == typeid(CSEdge2DA) ? static_cast<CSEdge2DA*>(next) : korvo::DownCast<CSEdge2DA>(next);
    if (!e) return;
    m_Next.edge = e;
    m_Next.node1 = m_Model.m_Nodes.Object(static_cast<int>(e->m_Node1));
    m_Next.node2 = m_Model.m_Nodes.Object(static_cast<int>(e->m_Node2));
    if (m_Next.node1) __builtin_prefetch(m_Next.node1);
    if (m_Next.node2) __builtin_prefetch(m_Next.node2);
    // A cell is read only once per pass, when its entry is filled.
    for (int id : {e->m_Cell1, e->m_Cell2}) {
        CellEntry* c = Slot(id);
        if (!c || c->stamp == m_Stamp) continue;
        const Element* found = m_Model.m_Elements.Object(id);
        // In the state kFound the pointer is the element, which may be null and has not been
        // looked into yet. Fill changes the entry to kReady, and from then on the same pointer is
        // the cell's type string. Read it only together with the state.
        c->ptr = found;
        c->stamp = m_Stamp;
        c->state = kFound;
        if (found) {
            __builtin_prefetch(found);
            // The second request is for the 64 bytes that follow, since the first brings in just
            // the start of the object.
            __builtin_prefetch(reinterpret_cast<const char*>(found) + 64);
        }
    }
}

// Gives the entry of a cell that the short way can handle, or null when the edge has to take the
// full path. An entry that is current but only kFound still goes through Fill.
inline const EdgeTonusPass::CellEntry* EdgeTonusPass::Cell(int id)
{
    CellEntry* c = Slot(id);
    if (!c) return nullptr;
    if (c->stamp == m_Stamp) {
        if (c->state == kReady) return c;
        if (c->state == kFullPath) return nullptr;
    }
    return Fill(id, *c);
}

const EdgeTonusPass::CellEntry* EdgeTonusPass::Fill(int id, CellEntry& c)
{
    const Element* element =
        c.stamp == m_Stamp ? static_cast<const Element*>(c.ptr) : FindById(m_Model.m_Elements, id);
    c.stamp = m_Stamp;
    // Set before the tests, so that each early return leaves an entry that already says full path
    // and the cell is not examined again in this pass.
    c.state = kFullPath;
    const auto* cell = korvo::DownCast<const Cell2D>(element);
    if (!cell) return nullptr;
    const std::string& type = cell->m_CellType;
    // A type named "Invalid" stands for the other cell's type: the full path decides.
    if (type.size() == 7 && type == "Invalid") return nullptr;
    c.ptr = &type;
    const std::string& name = cell->m_ControlName;
    // Neighbouring cells often share a control, so the last name and its tables are remembered.
    // The pointer is to the cell's own string, which has to stay in place until Forget clears it.
    // A missing control is remembered too, as null tables.
    if (!m_LastControlName || name != *m_LastControlName) {
        const auto it = m_Model.m_ElementControls.find(name);
        const ECCell* control =
            it == m_Model.m_ElementControls.end() ? nullptr : korvo::DownCast<const ECCell>(it->second.get());
        m_LastControlName = &name;
        m_LastControlTables = control ? control->TablesOwner() : nullptr;
    }
    c.tables = m_LastControlTables;
    // The same idea for the type: the index is looked up only when the type or the tables differ
    // from the last cell's.
    if (c.tables && (c.tables != m_LastTypeTables || type != *m_LastType)) {
        m_LastTypeTables = c.tables;
        m_LastType = &type;
        m_LastTypeIndex = c.tables->TypeIndexOf(type);
    }
    c.typeIndex = c.tables ? m_LastTypeIndex : -1;
    c.state = kReady;
    return &c;
}

int EdgeTonusPass::TypeIndex(const CellEntry* cell, const ECCell& tables)
{
    if (cell)
        return cell->tables == &tables ? cell->typeIndex : tables.TypeIndexOf(*static_cast<const std::string*>(cell->ptr));
    // No cell means the outside. Its index is remembered for one set of tables and looked up again
    // when others are asked for.
    if (m_MediumTables != &tables) {
        static const std::string medium = "Medium";
        m_MediumIndex = tables.TypeIndexOf(medium);
        m_MediumTables = &tables;
    }
    return m_MediumIndex;
}

// False does not mean a value of 0: it says that this way cannot decide and that the caller has to
// ask GetSourceTonus. True means the value is set, and it may well be 0.
[[gnu::always_inline]] inline bool EdgeTonusPass::EdgeProperty(const CSEdge2DA& edge, double& value)
{
    // The outside is "Medium"; any other side must be a cell with an entry.
    const CellEntry* a = nullptr;
    const CellEntry* b = nullptr;
    if (edge.m_Cell1 != kOutside && !(a = Cell(edge.m_Cell1))) return false;
    if (edge.m_Cell2 != kOutside && !(b = Cell(edge.m_Cell2))) return false;
    // The control is the first cell's (ControlOf); with no cell at all the full path answers.
    const CellEntry* owner = a ? a : b;
    if (!owner) return false;
    // A cell whose control is missing gives 0, as GetEdgePropertyForCells does when ControlOf
    // finds nothing.
    if (!owner->tables) {
        value = 0.0;
        return true;
    }
    const ECCell& tables = *owner->tables;
    // Tables without cell types give no tonus, and nothing is said about it.
    if (tables.m_CellTypeNames.empty()) {
        value = 0.0;
        return true;
    }
    const int i = TypeIndex(a, tables);
    const int j = TypeIndex(b, tables);
    // An unlisted type is warned about (once per type) by the full path.
    if (i < 0 || j < 0) return false;
    value = tables.EdgePropertyAt(controlrecord::PackedIndex(i, j, static_cast<int>(tables.m_CellTypeNames.size())));
    return true;
}

[[gnu::always_inline]] inline double EdgeTonusPass::GroupFactor(const CSEdge2DA& edge)
{
    // The edges come in id order and most groups are one edge with its own id, so the next
    // factor usually stands right after the last one found.
    auto& factors = m_Model.m_GroupTonusFactors;
    const unsigned group = edge.m_GroupID;
    if (m_HasGroup) {
        if (m_Group->first == group) return m_Group->second;
        if (const auto next = std::next(m_Group); next != factors.end() && next->first == group) {
            m_Group = next;
            return next->second;
        }
    }
    auto it = factors.find(group);
    // Draws in the same case as GetGroupTonusFactor, when the group has no entry yet. Because the
    // edges are handled in the same order, the random numbers fall to the same groups.
    if (it == factors.end()) it = factors.emplace(group, edge.GetRandomTonusFactor()).first;
    m_Group = it;
    m_HasGroup = true;
    return it->second;
}

[[gnu::always_inline]] inline void EdgeTonusPass::AddForce(const CSEdge2DA& edge, double T)
{
    const Node* a = nullptr;
    const Node* b = nullptr;
    if (m_Current.edge == &edge) {
        a = m_Current.node1;
        b = m_Current.node2;
    } else {
        a = FindById(m_Model.m_Nodes, static_cast<int>(edge.m_Node1));
        b = FindById(m_Model.m_Nodes, static_cast<int>(edge.m_Node2));
    }
    // The short form is for two components with both nodes present. Everything else, a missing
    // node included, is left to the general method.
    if (m_Components == 2 && a && b) {
        std::vector<double>& F = m_Model.m_TonusForces;
        AddPlaneForceAlongLine(F.data(), F.size(), T, *a, *b);
    } else {
        Truss::AddForceAlongLine(m_Model.m_TonusForces, T, a, b, m_Components);
    }
}

void CSEdge2DA::ApplyTonusForce(EdgeTonusPass& pass) { pass.TonusInline(*this); }

[[gnu::always_inline]] inline void EdgeTonusPass::TonusInline(CSEdge2DA& edge)
{
    // The remembered cells and nodes are those of m_Model, so an edge of another model has to look
    // up its own.
    if (edge.m_pOwner != &m_Model) {
        edge.ApplyTonusForce(Polarizable());
        return;
    }
    // GetTonus and AddTonusForce, with what the pass has found: the same values in the same order.
    const ControlParameters& run = m_Model.m_Controls;
    double T = 0.0;
    // The first three cases get their tonus from elsewhere than the plain cell pair table, so
    // EdgeProperty must not be asked for them. In the remaining case it fills T when it returns
    // true, and T is replaced only when it returns false.
    if (run.m_UseEdgeTonusFromCMMFile || edge.m_Lamellipod || edge.m_Desc == CSEdge2DA::kTypeTonus ||
        !EdgeProperty(edge, T))
        T = edge.GetSourceTonus();
    if (run.m_SpecialAction) edge.ApplyRunSpecialAction(T);
    const double P = Polarizable() ? edge.GetPolarizationFactor() : 1.0;
    const double G = GroupFactor(edge);
    edge.m_TonusAdjustFactor = G;
    T = G * P * T;
    edge.m_Special1 = T;
    AddForce(edge, T);
}

// Applies the force of every edge in the order of the map. Plane edges share what has been
// remembered from one to the next. The other kinds run through their own methods, after which
// everything remembered is dropped before the next edge.
void EdgeTonusPass::Run()
{
    auto& edges = m_Model.m_Edges;
    for (auto at = edges.begin(), end = edges.end(), next = at; at != end; at = next) {
        // The step is taken ahead so that the following edge can be fetched while this one is
        // worked on; at the end a null pointer is passed instead.
        ++next;
        PrefetchInline(next != end ? next->second.get() : nullptr);
        CSEdge* edge = at->second.get();
        if (IsOfType<CSEdge2DA>(edge)) {
            if (CSEdge2DA* e = PlaneEdge(edge)) TonusInline(*e);
            continue;
        }
        if (IsOfType<CSEdge2DXYZ>(edge)) {
            if (auto* e = korvo::DownCast<CSEdge2DXYZ>(edge)) e->ApplyTonusForce();
        } else if (IsOfType<CSEdge3DA>(edge)) {
            // A 3D edge pulls only while a lamellipod between cells runs along it.
            if (auto* e = korvo::DownCast<CSEdge3DA>(edge)) e->ApplyLamellipodForce();
        }
        Forget();
    }
}

// ---------------------------------------------------------------------------------------
// Topology-change checks

namespace {

// The cell across edge `edgeId` from `cellId`, 10000001 when there is none.
int CellAcross(const CMekonData& model, int edgeId, int cellId)
{
    const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(edgeId));
    if (!e) return kOutside;
    const int other = e->GetOtherCell(cellId);
    return IsReal(other) ? other : kOutside;
}

// The edge before (step -1) or after (step +1) `edgeId` in the cell's walk, stepping over
// the edges of the same group when `group` is set. 10000001 when the cell or edge is missing;
// a walk that goes once round the cell without leaving the group also gives 10000001.
int StepAlongCell(const CMekonData& model, const Cell2D* cell, int edgeId, int step, const unsigned* group)
{
    if (!cell) return kOutside;
    const int n = static_cast<int>(cell->m_Edges.size());
    const int at = cell->FindEdgeIndex(edgeId);
    if (at < 0 || n == 0) return kOutside;
    for (int k = 1; k <= n; ++k) {
        // The added n keeps the index from going negative: from place 0 one step back among six
        // edges is (-1 + 6) % 6 = 5. With k up to n, the last edge tried is the starting one
        // again.
        const int id = cell->m_Edges[static_cast<std::size_t>(((at + step * k) % n + n) % n)];
        if (!group) return id;
        const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
        if (!e || e->m_GroupID != *group) return id;
    }
    return kOutside;
}

}  // namespace

double CSEdge2DA::GetControlLength1() const
{
    const ECCell* control = GetControl();
    if (!control) return 0.0;
    // The table values are then factors of the mean edge length, not lengths: a mean of 2 with a
    // factor of 0.1 gives 0.2. CheckNeighbourChange works out the same length from the control it
    // already holds, so the two have to stay alike.
    if (control->m_GlobalAvg) return MeanEdgeLengthHold::MeanOf(*m_pOwner) * control->m_GlobalAvgValues[0];
    return control->m_MinLength;
}

double CSEdge2DA::GetControlLength2() const
{
    const ECCell* control = GetControl();
    if (!control) return 0.0;
    if (control->m_GlobalAvg) return MeanEdgeLengthHold::MeanOf(*m_pOwner) * control->m_GlobalAvgValues[1];
    return control->m_NewLength;
}

double CSEdge2DA::GetControlMaxLength() const
{
    const ECCell* control = GetControl();
    return control ? control->m_MaxLength : 0.0;
}

double CSEdge2DA::GetControlMinFlipAge() const
{
    const ECCell* control = GetControl();
    return control ? control->m_MinFlipAge : 0.0;
}

namespace {

// The neighbourhood of `edge`. With a group, the steps along cells A and C keep to the edges of
// that group; the steps along B and D never do.
bool FillNeighbourhood(const CSEdge2DA& edge, EdgeNeighbourhood& out, const unsigned* group)
{
    out = EdgeNeighbourhood();
    if (!edge.m_pOwner) return false;
    // A is the cell that walks the edge from node1 to node2 and C the one across. E1 comes before
    // the edge in A's walk and E4 after it; B lies across E1 and D across E4. So E1 and B belong
    // to the node1 end, E4 and D to the node2 end.
    const int a = edge.m_Orientation == 0 ? edge.m_Cell1 : edge.m_Cell2;
    const int c = edge.m_Orientation == 0 ? edge.m_Cell2 : edge.m_Cell1;
    const Cell2D* A = IsReal(a) ? edge.FindCell(a) : nullptr;
    if (!A) return false;
    const CMekonData& model = *edge.m_pOwner;
    const int id = edge.m_ID;
    out.A = a;
    out.C = IsReal(c) && edge.FindCell(c) ? c : kOutside;
    out.E1 = OrOutside(StepAlongCell(model, A, id, -1, group));
    out.E4 = OrOutside(StepAlongCell(model, A, id, +1, group));
    out.B = out.E1 == kOutside ? kOutside : CellAcross(model, out.E1, a);
    out.D = out.E4 == kOutside ? kOutside : CellAcross(model, out.E4, a);
    const Cell2D* B = out.B != kOutside ? edge.FindCell(out.B) : nullptr;
    const Cell2D* C = out.C != kOutside ? edge.FindCell(out.C) : nullptr;
    const Cell2D* D = out.D != kOutside ? edge.FindCell(out.D) : nullptr;
    // The third edge at node1 is found through B as the one before E1. Where there is no B, it is
    // the edge after this one in C's walk, which at a node of three edges is the same. E3 is found
    // likewise at the other end.
    out.E2 = OrOutside(B ? StepAlongCell(model, B, out.E1, -1, nullptr) : StepAlongCell(model, C, id, +1, group));
    out.E3 = OrOutside(D ? StepAlongCell(model, D, out.E4, +1, nullptr) : StepAlongCell(model, C, id, -1, group));
    return true;
}

}  // namespace

bool CSEdge2DA::GetNeighbourhood(EdgeNeighbourhood& out) const { return FillNeighbourhood(*this, out, nullptr); }

bool CSEdge2DA::GetGroupNeighbourhood(EdgeNeighbourhood& out) const
{
    const unsigned group = m_GroupID;
    return FillNeighbourhood(*this, out, &group);
}

bool CSEdge2DA::IsNeighbourhoodOpen() const
{
    EdgeNeighbourhood h;
    GetNeighbourhood(h);
    auto missing = [](int id) { return id >= kOutside; };
    // Each of the four groups names an edge and the two cells beside it. The neighbourhood is open
    // when every group lacks at least one of the three; a single complete group makes the answer
    // false.
    return (missing(h.E1) || missing(h.A) || missing(h.B)) && (missing(h.E2) || missing(h.B) || missing(h.C)) &&
           (missing(h.E3) || missing(h.C) || missing(h.D)) && (missing(h.E4) || missing(h.D) || missing(h.A));
}

bool CSEdge2DA::TouchesBridgeTruss() const
{
    if (!m_pOwner) return false;
    for (const auto& [id, element] : m_pOwner->m_Elements) {
        if (element->m_MaterialName != "TRBridge" || element->m_NodeIDs.empty()) continue;
        // Only the first node of the truss is compared, so an edge at its other end does not
        // count.
        const unsigned first = static_cast<unsigned>(element->m_NodeIDs[0]);
        if (first == m_Node1 || first == m_Node2) return true;
    }
    return false;
}

bool CSEdge2DA::HasLamellipodNearby() const
{
    EdgeNeighbourhood h;
    // The group neighbourhood steps over pieces of the same group along the two cells beside the
    // edge, so that a side made of several edges is looked at as one.
    GetGroupNeighbourhood(h);
    for (int id : {h.E1, h.E2, h.E3, h.E4}) {
        if (id >= kOutside || id == m_ID) continue;
        if (const CSEdge2DA* e = FindEdge2D(id); e && e->m_Lamellipod) return true;
    }
    return false;
}

// The first marked edge in the order E1 to E4 is given. The caller's id stays as it was when none
// is marked.
bool CSEdge2DA::FindMarkedNeighbourEdge(int& edgeId) const
{
    EdgeNeighbourhood h;
    GetNeighbourhood(h);
    for (int id : {h.E1, h.E2, h.E3, h.E4}) {
        if (id >= kOutside) continue;
        if (const CSEdge2DA* e = FindEdge2D(id); e && e->m_TrussMark > 1) {
            edgeId = id;
            return true;
        }
    }
    return false;
}

bool CSEdge2DA::HasMarkedNeighbourEdge() const
{
    int id = 0;
    return FindMarkedNeighbourEdge(id);
}

bool CSEdge2DA::HasMarkedEdgeWithin(int depth) const
{
    // Ends the recursion: each level passes on one less. A depth of 1 looks at the neighbours of
    // the boundary edges next to this one, and a depth of 0 finds nothing.
    if (depth - 1 < 0) return false;
    EdgeNeighbourhood h;
    GetNeighbourhood(h);
    for (int id : {h.E1, h.E2, h.E3, h.E4}) {
        if (id >= kOutside) continue;
        const CSEdge2DA* e = FindEdge2D(id);
        if (!e || !e->IsBoundaryEdge()) continue;
        if (e->HasMarkedNeighbourEdge() || e->HasMarkedEdgeWithin(depth - 1)) return true;
    }
    return false;
}

// Decides what is to happen to the edge: 0 nothing, 1 an exchange, 77 a split, and kFoldedExchange
// or kFoldedAtDivisionHold for an edge the pass has folded. The tests run from the rules on cell
// types over age and length to the end nodes. It is not a pure question, since a lamellipod that
// is too old is ended on the way.
int CSEdge2DA::CheckNeighbourChange(bool foldedByPass)
{
    const ControlParameters& run = m_pOwner->m_Controls;
    const std::string tA = GetCellType(m_Cell1), tB = GetCellType(m_Cell2);
    auto isPair = [&](const std::string& x, const std::string& y) {
        return (tA == x && tB == y) || (tA == y && tB == x);
    };
    // Rule 0 works the other way round from rules 1 to 3: when it is on, only its pair may change
    // neighbours, while each of the others forbids its pair. The order of the two types does not
    // matter, and "*All*" forbids the first type next to any other.
    if (run.m_NCSpecial[0].m_On && !isPair(run.m_NCSpecial[0].m_First, run.m_NCSpecial[0].m_Second)) return 0;
    for (int k = 1; k <= 3; ++k) {
        const CellTypePair& rule = run.m_NCSpecial[k];
        if (!rule.m_On) continue;
        if (rule.m_Second == "*All*" && (tA == rule.m_First || tB == rule.m_First)) return 0;
        if (isPair(rule.m_First, rule.m_Second)) return 0;
    }
    // This happens even when the answer turns out to be 0 later, but not for an edge that a type
    // rule has already sent away above.
    if (run.m_LamMaxAgeOn && m_Lamellipod && m_LamellipodAge > run.m_LamMaxAge) {
        m_Lamellipod = false;
        if (Cell2D* source = FindCell(static_cast<int>(m_LamellipodSourceCell))) {
            source->m_LamellipodSource -= 1;
            // With its last lamellipod gone the cell's special action value is set to -1 as well.
            if (source->m_LamellipodSource < 1) source->m_SpecialActionValue = -1.0;
        }
    }
    // The control is found once: every edge of every pass comes here.
    const ECCell* control = GetControl();
    if (!control) {
        MessageLog::Instance()->Write(korvo::Format(
            "Edge %d: no cell control '%s' for the neighbour-change check\n", m_ID, GetControlName().c_str()));
        return 0;
    }
    const double L1 =
        control->m_GlobalAvg ? MeanEdgeLengthHold::MeanOf(*m_pOwner) * control->m_GlobalAvgValues[0] : control->m_MinLength;
    const double Lmax = control->m_MaxLength;
    const double L = GetLength();
    // An edge younger than the minimum age is left alone whatever its length, folded or not, and
    // so is not split either.
    if (control->m_MinFlipAge > m_Age) return 0;
    // A folded edge is past its exchange however long it is now: it is not split, and it is
    // exchanged under the same conditions as a short one.
    const bool folded = foldedByPass;
    // Only a positive MaxLength splits edges: a saved control drops one of 0 or less, so a
    // negative one would split every edge longer than MinLength here and nothing after a save.
    if (L > L1 && !folded) return (L >= Lmax && Lmax > 0.0 && m_Periodic < 0 && !m_Lamellipod) ? 77 : 0;

    const Node* n1 = m_pOwner->FindNode(static_cast<int>(m_Node1));
    const Node* n2 = m_pOwner->FindNode(static_cast<int>(m_Node2));
    if (!n1 || !n2) return 0;
    // While a lamellipod runs along a neighbouring edge, an exchange is held back if both ends are
    // plain junctions of three edges.
    if (HasLamellipodNearby() && n1->HasThreeEdges() && n2->HasThreeEdges()) return 0;
    if (n1->m_ConstraintNumber != 0 || n2->m_ConstraintNumber != 0) return 0;
    std::vector<BoundaryCondition*> conditions;
    m_pOwner->GetNodeConditions(conditions);
    // A held end keeps the edge from every exchange. Folded at a node held in place, with its
    // other end free, the free end can join the held node instead.
    bool heldEnds[2] = {false, false};
    bool heldInPlaceOnly = true;
    for (const BoundaryCondition* bc : conditions) {
        const auto* held = dynamic_cast<const BCNode*>(bc);
        if (!held) continue;
        const unsigned node = static_cast<unsigned>(held->m_NodeID);
        if (node != m_Node1 && node != m_Node2) continue;
        // Notes which end is held. One condition that does not hold its node in place is enough to
        // rule out the joining below.
        heldEnds[node == m_Node1 ? 0 : 1] = true;
        heldInPlaceOnly = heldInPlaceOnly && held->HoldsInPlace();
    }
    // Joining needs all three: the edge is folded, exactly one end is held, and each condition
    // found there holds in place. In any other case a held end means no change.
    if (heldEnds[0] || heldEnds[1])
        return folded && heldEnds[0] != heldEnds[1] && heldInPlaceOnly ? kFoldedAtDivisionHold : 0;
    if (!IsSideEdgeBetweenSideEdges()) return folded ? kFoldedExchange : 1;
    return 0;
}

// True for an edge with at least one periodic end node that has no cell across it and none across
// the edges before and after it. CheckNeighbourChange refuses the exchange there. The test is on
// B, C and D only, because A was the starting cell.
bool CSEdge2DA::IsSideEdgeBetweenSideEdges() const
{
    const Node* n1 = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    const Node* n2 = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    if (!n1 || !n2 || (!n1->IsPeriodic() && !n2->IsPeriodic())) return false;
    EdgeNeighbourhood h;
    GetNeighbourhood(h);
    return h.B >= kOutside && h.C >= kOutside && h.D >= kOutside;
}

bool CSEdge2DA::IsFolded(bool beforePass) const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1 || !IsOfType<CSEdge2DA>(this)) return false;
    const std::vector<double>& du = m_pOwner->m_StepDisplacements;
    const std::size_t dofs = static_cast<std::size_t>(std::max(m_pOwner->m_DofsPerNode, 0));
    auto at = [&](const Node* n) {
        Vector2 p = n->GetXY();
        const int k = n->GetNodeIndex();
        // With beforePass the last displacement is taken off again, which gives the positions
        // before the solve pass without moving the nodes. A node without an equation index, or
        // with one beyond the list, has nothing to take off.
        if (beforePass && k != Node::kUnsetIndex && k >= 0 && dofs >= 2 && static_cast<std::size_t>(k) * dofs + 1 < du.size()) {
            p.x -= du[static_cast<std::size_t>(k) * dofs];
            p.y -= du[static_cast<std::size_t>(k) * dofs + 1];
        }
        return p;
    };
    const Node* ends[2] = {m_pOwner->FindNode(static_cast<int>(m_Node1)), m_pOwner->FindNode(static_cast<int>(m_Node2))};
    if (!ends[0] || !ends[1] || m_Node1 == m_Node2) return false;
    // The far end of the cell's edge `id` that ends at `end`; nullptr when it does not.
    auto farEnd = [&](int id, const Node* end) -> const Node* {
        const CSEdge* e = m_pOwner->FindEdge(id);
        // An edge that also ends at this edge's other end is refused, because the two would form a
        // closed pair with no separate far end.
        if (!e || !e->HasNode(end->m_ID) || e->HasNode(end == ends[0] ? ends[1]->m_ID : ends[0]->m_ID)) return nullptr;
        return m_pOwner->FindNode(e->GetOtherNode(end->m_ID));
    };
    for (int cellId : {m_Cell1, m_Cell2}) {
        const Cell2D* cell = FindCell(cellId);
        if (!cell || dynamic_cast<const Cell2DXYZ*>(cell) || !cell->HasEdge(m_ID)) continue;
        const int before = cell->GetPreviousEdgeID(m_ID), after = cell->GetNextEdgeID(m_ID);
        // A cell with one or two edges has no two different neighbours to cross, so it cannot show
        // a fold.
        if (before == m_ID || after == m_ID || before == after) continue;
        // The edge before ends at one end of this edge, the edge after at the other.
        for (int k = 0; k < 2; ++k) {
            // Both ways of pairing the neighbours with the ends are tried, so the cell's walking
            // direction does not matter. The edge is folded when the neighbour at one end crosses
            // the neighbour at the other, as in a bow tie; one such cell is enough.
            const Node* p = farEnd(before, ends[k]);
            const Node* q = farEnd(after, ends[1 - k]);
            if (p && q && korvo::SegmentsCross(at(p), at(ends[k]), at(ends[1 - k]), at(q)))
                return true;
        }
    }
    return false;
}
