/*
 * Keeps a partial 3D edge as a cloud of points with a spline fitted to it, and writes and reads
 * its record. Points come in through AddPoint or AddPoints, and from the second point on each
 * addition refits the curve and takes the midpoint from it. m_CurveKind chooses the curve: 0 the
 * B-spline, 1 the natural spline. The curve is not saved; Read passes the points to AddPoints,
 * which builds it again. The point list can run over several lines, and its writer and reader have
 * to agree on how a line is continued.
 */
#include "engine/model/CSEdgePartial3DA.h"

#include <iomanip>
#include <ios>

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace {

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

bool ParseCoordinate(ModelFileInput& in, int lineNo, std::string_view text, const char* what, double& value)
{
    const std::string_view t = Trim(text);
    // The whole trimmed text has to be a number: of 1.5x only three of four characters parse, so
    // it is refused.
    if (t.empty() || ParseDoublePrefix(t, value) != t.size()) {
        in.FailAt(lineNo, std::string("expected ") + what + " of a point (a number), found '" + std::string(t) + "'");
        return false;
    }
    return true;
}

}  // namespace

void WritePartialPointList(std::ostream& out, const std::vector<Vector3>& points)
{
    // The points are read back by a run going on from a snapshot, which fits its cells' shapes
    // to them: each is written as the number it is (the stream's fixed three decimals moved a
    // run on 3e-5 off the whole run), and the stream is left as it was.
    const std::ios_base::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out.unsetf(std::ios_base::floatfield);
    out.precision(15);
    out << "\tPoints [ ";
    for (std::size_t l = 0; l < points.size(); ++l) {
        // The break comes before the 7th, 14th and 21st point, so the first line holds six points
        // and a full later one seven. The comma follows the break, and ReadPartialPointList relies
        // on a continued line starting with it or with a bracket.
        if ((l + 1) % 7 == 0) out << "  CONT\n\t\t";
        if (l != 0) out << ',';
        out << " (";
        PutExactDouble(out, points[l].x);
        out << ',';
        PutExactDouble(out, points[l].y);
        out << ',';
        PutExactDouble(out, points[l].z);
        out << ") ";
    }
    out << " ]" << '\n';
    out.flags(flags);
    out.precision(precision);
}

// Appends to points without clearing them, and on failure the points read so far stay in the
// vector.
bool ReadPartialPointList(ModelFileInput& in, std::vector<Vector3>& points)
{
    for (;;) {
        const std::string_view line = in.RestOfLine();
        const int lineNo = in.LineNumber();
        if (in.Failed()) return false;
        // The text after the last group decides whether the list goes on ("   CONT").
        std::string_view tail = line;
        std::size_t open = line.find('(');
        while (open != std::string_view::npos) {
            const std::size_t c1 = line.find(',', open + 1);
            // Each search starts behind the last hit and a miss is passed on, so the single test
            // of close covers a missing comma as well. A point cannot be split over two lines.
            const std::size_t c2 = c1 == std::string_view::npos ? c1 : line.find(',', c1 + 1);
            const std::size_t close = c2 == std::string_view::npos ? c2 : line.find(')', c2 + 1);
            if (close == std::string_view::npos) {
                in.FailAt(lineNo, "expected a point written (x,y,z), found '" + std::string(Trim(line.substr(open))) +
                                      "'");
                return false;
            }
            Vector3 p;
            if (!ParseCoordinate(in, lineNo, line.substr(open + 1, c1 - open - 1), "the x", p.x) ||
                !ParseCoordinate(in, lineNo, line.substr(c1 + 1, c2 - c1 - 1), "the y", p.y) ||
                !ParseCoordinate(in, lineNo, line.substr(c2 + 1, close - c2 - 1), "the z", p.z))
                return false;
            points.push_back(p);
            open = line.find('(', close + 1);
            // The text up to the next '(' or the end of the line; the value left by the last group
            // is the one tested for CONT.
            tail = line.substr(close + 1, open == std::string_view::npos ? std::string_view::npos : open - close - 1);
        }
        if (Trim(tail) != "CONT") return true;
        // The next line goes on with the list only when it holds more of it; a "CONT" before a
        // blank line, a new record or a block (or the end of the file) ends the list there
        // rather than taking that line's words as points.
        bool goesOn = false;
        in.PeekWords([&goesOn](std::string_view word, bool sameLine) {
            goesOn = sameLine && (word.front() == ',' || word.front() == '(' || word.front() == ']');
            return false;
        });
        if (!goesOn) {
            MessageLog::Instance()->Write(korvo::Format(
                "WARNING %s: line %d: the point list ends in \"CONT\" but the next line holds no more points; "
                "the list ends there\n",
                in.FileName().c_str(), lineNo));
            return true;
        }
    }
}

CSEdgePartial3DA::CSEdgePartial3DA()
{
    m_EdgeType = kTypeCode;
    // Unset ends are -1 in unsigned fields; Write casts them back to int, and Read goes through
    // signed locals for the same reason.
    m_Node1 = m_Node2 = static_cast<unsigned>(-1);
}

void CSEdgePartial3DA::EnsurePointCloud()
{
    if (!m_pPointCloud) m_pPointCloud = std::make_unique<PointCloud>();
}

int CSEdgePartial3DA::AddPoint(const Vector3& p)
{
    EnsurePointCloud();
    m_pPointCloud->AddPoint(p);
    AfterPointsAdded();
    return 1;
}

int CSEdgePartial3DA::AddPoints(const std::vector<Vector3>& points)
{
    EnsurePointCloud();
    if (points.empty()) return 1;
    // One fit serves the whole batch, where AddPoint in a loop would refit for each point.
    m_pPointCloud->AddPoints(points);
    AfterPointsAdded();
    return 1;
}

// Needs an existing point cloud. The fit goes before UpdateMidPoint, which reads the position from
// the curve just made; a single point has no curve yet.
void CSEdgePartial3DA::AfterPointsAdded()
{
    const int n = m_pPointCloud->GetNumPoints();
    if (n >= m_RequiredPoints) m_NeedsPoints = false;
    if (n > 1) {
        FitCurve();
        UpdateMidPoint();
    }
}

int CSEdgePartial3DA::FitCurve()
{
    EnsurePointCloud();
    if (m_CurveKind == 0) m_pPointCloud->MakeBSplineCurve(m_pBSpline);
    else if (m_CurveKind == 1) m_pPointCloud->MakeNaturalSpline(m_pNaturalSpline);
    return 1;
}

int CSEdgePartial3DA::UpdateMidPoint()
{
    // 0.5 is the middle of the parameter range, which need not be half the length along the curve.
    if (m_CurveKind == 0 && m_pBSpline) m_MidPoint = m_pBSpline->GetPosition(0.5);
    else if (m_CurveKind == 1 && m_pNaturalSpline) m_MidPoint = m_pNaturalSpline->GetPosition(0.5);
    m_MiddleNodeID = static_cast<unsigned>(m_ID);
    return 1;
}

double CSEdgePartial3DA::GetLength() const
{
    // No curve of the chosen kind, as before the second point, gives 0.
    if (m_CurveKind == 0 && m_pBSpline) return m_pBSpline->GetLength(0.0, 1.0);
    if (m_CurveKind == 1 && m_pNaturalSpline) return m_pNaturalSpline->GetLength(0.0, 1.0);
    return 0.0;
}

Plane3 CSEdgePartial3DA::GetNormalPlane(double t) const
{
    Vector3 tangent;
    if (m_pBSpline) tangent = m_pBSpline->GetTangent(t);
    else if (m_pNaturalSpline) tangent = m_pNaturalSpline->GetTangent(t);
    return Plane3(tangent, m_MidPoint);
}

int CSEdgePartial3DA::GetPoints(std::vector<Vector3>& out) const
{
    // Cleared first, so an edge without a cloud yields an empty list and not the caller's old
    // points.
    out.clear();
    return m_pPointCloud ? m_pPointCloud->GetPoints(out) : 0;
}

void CSEdgePartial3DA::Write(std::ostream& out)
{
    out << std::fixed << std::setprecision(3);
    out.width(0);
    out << m_ID << '\t' << EdgeRegistry::Word(m_EdgeType) << '\t' << m_MiddleNodeID << '\t';
    for (int id : m_Ids) out << id << '\t';
    out << static_cast<int>(m_Node1) << '\t' << static_cast<int>(m_Node2) << '\t' << m_ExtraInt << '\t';
    out << "Color (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ")\n";
    std::vector<Vector3> points;
    GetPoints(points);
    WritePartialPointList(out, points);
}

bool CSEdgePartial3DA::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    in.ReadUInt(m_MiddleNodeID, "the middle node id");
    for (int& v : m_Ids) in.ReadInt(v, "an id of a partial 3D edge");
    int node1 = -1, node2 = -1;
    in.ReadInt(node1, "the first end node");
    in.ReadInt(node2, "the second end node");
    m_Node1 = static_cast<unsigned>(node1);
    m_Node2 = static_cast<unsigned>(node2);
    in.ReadInt(m_ExtraInt, "the extra int of a partial 3D edge");
    in.NextWord(token);
    if (token == "Color") {
        char c = 0;
        in.ReadChar(c, "'(' before the colour");
        in.ReadInt(m_Color[0], "the red value");
        in.ReadChar(c, "',' after the red value");
        in.ReadInt(m_Color[1], "the green value");
        in.ReadChar(c, "',' after the green value");
        in.ReadInt(m_Color[2], "the blue value");
        in.ReadChar(c, "')' after the colour");
        in.NextWord(token);
    }
    // A record without a point list: the word is the next record's first word.
    if (token == "Points") {
        // Points are gathered in a local vector, so a faulty list leaves the cloud and the curve
        // untouched.
        std::vector<Vector3> points;
        if (!ReadPartialPointList(in, points)) return false;
        AddPoints(points);
        in.NextWord(token);
    }
    return !in.Failed();
}
