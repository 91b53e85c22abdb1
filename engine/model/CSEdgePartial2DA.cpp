/*
 * Fits a straight direction to a 2D edge's sample points, derives its length and middle node from
 * them, and writes and reads its record. m_Points feeds the fit, the length and the mean. The
 * stored direction and mean point are not refreshed when the points change, so FitDirection and
 * CreateMiddleNode have to run again after that; GetLength fits for itself and needs no earlier
 * call. Read takes the bracketed lists apart with the text helpers at the top, where a missing
 * number becomes 0.
 */
#include "engine/model/CSEdgePartial2DA.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/geometry/LineFit2.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "platform/Format.h"

namespace {

// The decimal number at the start of `text` after blanks; 0 when there is none.
double NumberIn(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    double value = 0.0;
    if (ParseDoublePrefix(text.substr(i), value) == 0) return 0.0;
    return value;
}

// The text from `at` up to the next `c` (all of the rest when there is none); `at` moves past `c`.
std::string_view UpTo(std::string_view text, std::size_t& at, char c)
{
    const std::size_t end = text.find(c, at);
    const std::string_view piece = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Stops at text.size() at most, so a further call finds nothing and returns an empty piece
    // rather than making substr throw.
    at = end == std::string_view::npos ? text.size() : end + 1;
    return piece;
}

int RoundedId(std::string_view text)
{
    const double v = std::nearbyint(NumberIn(text));
    // The negated test also catches NaN, and it has to come first because converting a number
    // outside the integer's range is undefined.
    if (!(v >= -2147483648.0 && v <= 4294967295.0)) return 0;
    // Ids written as unsigned numbers (999888777, or 4294967295 for -1) come back as they were.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
}

}  // namespace

Vector2 CSEdgePartial2DA::FittedDirection() const
{
    // Two points give the line exactly, with the direction running from the first to the second.
    if (m_Points.size() == 2) {
        Vector2 d = m_Points[1] - m_Points[0];
        d.Normalize();
        return d;
    }
    return OrthogonalLineFit2(static_cast<int>(m_Points.size()), m_Points.data()).Direction;
}

int CSEdgePartial2DA::FitDirection()
{
    if (m_Points.size() < 2) return 0;
    if (m_Points.size() == 2) m_FitDirection = FittedDirection();
    else FitLine();
    return 1;
}

void CSEdgePartial2DA::FitLine()
{
    m_FitDirection = OrthogonalLineFit2(static_cast<int>(m_Points.size()), m_Points.data()).Direction;
}

double CSEdgePartial2DA::GetLength() const
{
    if (m_Points.size() < 2) {
        const Node* a = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
        const Node* b = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
        if (!a || !b) return 0.0;
        return (b->GetXY() - a->GetXY()).Length();
    }
    // A measure: the direction is refitted here without touching the stored one.
    const Vector2 d = FittedDirection();
    // The first point projects to 0, so both limits can start there. Points (1,0), (0,0), (4,0)
    // along (1,0) give 0, -1 and 3, hence a length of 4; the opposite direction gives 0, 1 and -3
    // and the same 4.
    double lo = 0.0, hi = 0.0;
    for (const Vector2& p : m_Points) {
        const double t = d.Dot(p - m_Points[0]);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return hi - lo;
}

int CSEdgePartial2DA::CreateMiddleNode()
{
    if (m_Points.empty() || !m_pOwner) return 0;
    Vector2 sum;
    for (const Vector2& p : m_Points) sum += p;
    // The mean of (0,0), (2,0) and (4,3) is (2,1). The mean point and the middle node id are set
    // before the node is added, so they are in place even when AddNodeXYZ refuses and the result
    // is 0.
    m_MeanPoint = sum / static_cast<double>(m_Points.size());
    m_MiddleNode = m_ID;
    return m_pOwner->AddNodeXYZ(m_ID, m_MeanPoint.x, m_MeanPoint.y, 0.0) ? 1 : 0;
}

void CSEdgePartial2DA::Write(std::ostream& out)
{
    RecordOut r(out);
    r << m_ID << '\t' << EdgeRegistry::Word(m_EdgeType) << '\t';
    if (m_pOwner && m_pOwner->m_Dimension == 1) {
        r << static_cast<unsigned>(m_MiddleNode) << '\t' << static_cast<int>(m_Node1) << '\t'
          << static_cast<int>(m_Node2) << '\t';
        r << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ')';
        r << "\tOrientation " << m_Orientation;
    }
    r << " Points [";
    for (std::size_t i = 0; i < m_Points.size(); ++i) {
        if (i) r << ',';
        r << '(' << m_Points[i].x << ',' << m_Points[i].y << ')';
    }
    r << ']';
    r << "\tNeighbourEdges [(";
    for (int i = 0; i < 4; ++i) {
        if (i) r << ',';
        // An id of -1 goes out as 4294967295, which RoundedId turns back into -1.
        r << static_cast<unsigned>(m_NeighbourEdges[i]);
    }
    r << ")]\n";
}

bool CSEdgePartial2DA::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    const int lineNumber = in.LineNumber();
    // This copy owns the characters that remaining, key and group only view, so it must outlive
    // the loop below.
    const std::string text(in.RestOfLine());
    std::string_view remaining = text;
    if (m_pOwner && m_pOwner->m_Dimension == 1) {
        LineScanner line(remaining, in, lineNumber);
        int middle = 0, n1 = 0, n2 = 0;
        line.ReadInt(middle, "the middle node id");
        line.ReadInt(n1, "the first node id");
        line.ReadInt(n2, "the second node id");
        // Written unsigned: a negative id would not read back.
        if (!line.Failed() && middle < 0)
            line.Fail("the middle node id " + std::to_string(middle) + " of edge " + std::to_string(id) +
                      " is negative");
        m_MiddleNode = middle;
        m_Node1 = static_cast<unsigned>(n1);
        m_Node2 = static_cast<unsigned>(n2);
        remaining = line.Rest();
    } else {
        // The record is named, and the message ends its line (it ran into the next one).
        MessageLog::Instance()->Write("error CSEdgePartial2DA::ReadCSEdgePartial2DA not defined for current dimension" +
                                      korvo::Format(" (%s, line %d)\n", in.FileName().c_str(), in.LineNumber()));
    }
    // The bracketed groups are cut out by hand; the scanner restarts after each of them.
    bool more = !in.Failed();
    // Each pass scans until one bracketed group has been cut out, then starts again behind its
    // ']'. A line with Points and then NeighbourEdges takes three passes, the last finding no
    // group and leaving more false.
    while (more) {
        more = false;
        LineScanner line(remaining, in, lineNumber);
        std::string_view key;
        while (!line.Failed() && line.NextWord(key)) {
            if (key == "Color") {
                line.ReadColor(m_Color);
            } else if (key == "Orientation") {
                line.ReadInt(m_Orientation, "the Orientation value");
            } else if (key == "Points" || key == "NeighbourEdges") {
                // The group runs to the next ']' (without one, to the end of the line).
                const std::string_view rest = line.Rest();
                std::size_t at = 0;
                const std::string_view group = UpTo(rest, at, ']');
                std::size_t p = 0;
                if (key == "Points") {
                    m_Points.clear();
                    // Each '(' opens a point, so the commas between points are skipped:
                    // (1,2),(3,4) gives two points.
                    while (group.find('(', p) != std::string_view::npos) {
                        UpTo(group, p, '(');
                        const double x = NumberIn(UpTo(group, p, ','));
                        const double y = NumberIn(UpTo(group, p, ')'));
                        m_Points.emplace_back(x, y);
                    }
                } else {
                    // Four ids are taken whatever the list holds: from (5,6) come 5, 6, 0 and 0,
                    // since the empty pieces count as 0.
                    UpTo(group, p, '(');
                    m_NeighbourEdges[0] = RoundedId(UpTo(group, p, ','));
                    m_NeighbourEdges[1] = RoundedId(UpTo(group, p, ','));
                    m_NeighbourEdges[2] = RoundedId(UpTo(group, p, ','));
                    m_NeighbourEdges[3] = RoundedId(UpTo(group, p, ')'));
                }
                remaining = rest.substr(at);
                more = true;
                break;
            }
        }
    }
    in.NextWord(token);
    return !in.Failed();
}
