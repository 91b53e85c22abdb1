/*
 * Carries an outline through an outside triangle mesher and back: one text file out, a child
 * process, two text files in. Triangulate runs the steps in a fixed order: empty the lists, delete
 * earlier results, check that each hole can be marked, write the poly file, run the mesher, read
 * the vertices, read the triangles, and last hold the triangles' corners against the vertex count.
 * HolePoint is asked in that check and again when PolyText writes the hole marks. The file readers
 * take their numbers through one line-counting reader, and failures leave their text in
 * m_LastError.
 */
#include "meshgen/Mesh2D.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include "platform/ChildProcess.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/ReplaceFile.h"

namespace {

// The numbers of a text file read in place from one buffer, "#" starting a comment to the end
// of its line; each failure names the file and the line.
class WordReader {
public:
    // Takes the whole stream into memory first. m_at points into m_text, so the text must stay
    // unchanged and the reader must not be copied once this has run.
    WordReader(std::istream& in, std::string path) : m_path(std::move(path)) {
        std::ostringstream whole;
        whole << in.rdbuf();
        m_text = std::move(whole).str();
        m_at = m_text.c_str();
    }
    // Leaves m_at right behind the number it read, or on the offending word when it fails. "inf"
    // and "nan" pass, being numbers to strtod, so a caller that needs a finite value has to test
    // for it.
    bool Number(double& value, const char* what, std::string& error) {
        Skip();
        if (!*m_at) {
            error = korvo::Format("%s: the file ends before %s", m_path.c_str(), what);
            return false;
        }
        char* end = nullptr;
        value = std::strtod(m_at, &end);
        // A number must end at a blank, a "#" or the end of the text: "12#note" gives 12, while
        // "12abc" is refused whole instead of leaving "abc" for the next call.
        if (end == m_at || (*end && !std::isspace(static_cast<unsigned char>(*end)) && *end != '#')) {
            const char* stop = m_at;
            while (*stop && !std::isspace(static_cast<unsigned char>(*stop))) ++stop;
            error = korvo::Format("%s line %d: %s expected, found '%s'", m_path.c_str(), m_line, what,
                                  std::string(m_at, stop).c_str());
            return false;
        }
        m_at = end;
        return true;
    }
    // The file readers divide this by the length of a shortest record to bound what they reserve:
    // 6 bytes for a vertex ("1 0 0" and a line end), 8 for a triangle ("1 1 2 3" and a line end).
    std::size_t Size() const { return m_text.size(); }
    // A number holds no line end, so right after a read this is still the line that number stood
    // on.
    int Line() const { return m_line; }
    // Reads through a double, which holds each 32-bit int exactly: "3.0" and "1e3" are taken as 3
    // and 1000, "2.5" is refused. The value is set on success alone.
    bool Integer(int& value, const char* what, std::string& error) {
        double v = 0.0;
        if (!Number(v, what, error)) return false;
        // Compared before the conversion: a number beyond int has no int to compare with.
        if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())) {
            // NaN lands here too: it fails both comparisons, and the test above is their negation.
            error = korvo::Format("%s line %d: %s %g is not a whole number of an int's range", m_path.c_str(), m_line,
                                  what, v);
            return false;
        }
        if (v != static_cast<int>(v)) {
            error = korvo::Format("%s line %d: %s must be a whole number", m_path.c_str(), m_line, what);
            return false;
        }
        value = static_cast<int>(v);
        return true;
    }

private:
    // Passes blanks and comments in turn until another character or the end of the text comes. The
    // comment scan stops on the line end without passing it, so the next round counts that line.
    void Skip() {
        for (;;) {
            while (*m_at && std::isspace(static_cast<unsigned char>(*m_at))) {
                if (*m_at == '\n') ++m_line;
                ++m_at;
            }
            if (*m_at != '#') return;
            while (*m_at && *m_at != '\n') ++m_at;
        }
    }

    std::string m_path;
    std::string m_text;
    const char* m_at = nullptr;
    int m_line = 1;
};

// A coordinate as the poly file holds it: the stream's default six significant digits. The
// mesher sees the outline so rounded, and a hole point must lie inside the rounded hole.
double AsWritten(double v)
{
    std::ostringstream out;
    // PolyText sets the same locale, so both write the same digits. Example: 0.12345678 becomes
    // "0.123457", and 1234567 becomes "1.23457e+06", read back as 1234570.
    out.imbue(std::locale::classic());
    out << v;
    return std::strtod(out.str().c_str(), nullptr);
}

Vector2 AsWritten(const Vector2& p) { return {AsWritten(p.x), AsWritten(p.y)}; }

// True when p lies strictly inside the polygon (even-odd rule): on a side counts as outside.
bool StrictlyInside(const Mesh2D::Points& polygon, const Vector2& p)
{
    const std::size_t n = polygon.size();
    // Fewer than three corners enclose nothing; leaving here also keeps n - 1 below from wrapping
    // round for an empty polygon.
    if (n < 3) return false;
    bool inside = false;
    // j trails i by one corner and starts at the last, so the closing side is tested too.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vector2& a = polygon[i];
        const Vector2& b = polygon[j];
        // Zero when p lies on the straight line through a and b; the box test then tells whether
        // it lies between them.
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross == 0.0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
            p.y <= std::max(a.y, b.y))
            return false;
        // Each side crossed by a level ray going right from p flips the answer. A corner at p's
        // own height counts as below, so level sides are skipped and the division is never by
        // zero. Example: for the square (0,0) (4,0) (4,4) (0,4) and p (1,1), the left side is met
        // at x 0, no flip, the right one at x 4, one flip: inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

}  // namespace

// Leaves point untouched when both tries fail. Example: the U with corners (0,0) (6,0) (6,4) (4,4)
// (4,2) (2,2) (2,4) (0,4) has its mean at (3,2.5), in the gap. The level lines at 1 and 3 give the
// stretches 0 to 6, 0 to 2 and 4 to 6, each scoring 2; the first one found wins the tie, so the
// point is (3,1).
bool Mesh2D::HolePoint(const Points& hole, Vector2& point)
{
    Points written;
    written.reserve(hole.size());
    for (const Vector2& p : hole) written.push_back(AsWritten(p));
    // The corners' mean where it lies inside (any convex hole, most others).
    double mx = 0.0, my = 0.0;
    GetMeanPoint(hole, mx, my);
    if (const Vector2 mean = AsWritten(Vector2(mx, my)); StrictlyInside(written, mean)) {
        point = mean;
        return true;
    }
    // Else the middle of the widest stretch inside the hole along a level line half-way between
    // two corner heights (such a line meets no corner, so its crossings pair up), the stretch
    // scored by the smaller of its width and the height between the corners: a point well away
    // from the sides.
    std::vector<double> heights;
    for (const Vector2& p : written) heights.push_back(p.y);
    std::sort(heights.begin(), heights.end());
    // Equal heights must go: between two of them the line would run through corners and the gap
    // would be 0.
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    struct Candidate {
        double score;
        Vector2 at;
    };
    std::vector<Candidate> candidates;
    std::vector<double> crossings;
    const std::size_t n = written.size();
    // With one height or none (a flat or an empty hole) the loop does not run, so n - 1 below is
    // not taken from 0.
    for (std::size_t k = 0; k + 1 < heights.size(); ++k) {
        const double y = 0.5 * (heights[k] + heights[k + 1]), gap = heights[k + 1] - heights[k];
        crossings.clear();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const Vector2& a = written[i];
            const Vector2& b = written[j];
            // A side counts when its ends lie on different sides of the line, so their heights
            // differ and the division is not by zero.
            if ((a.y > y) != (b.y > y)) crossings.push_back(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        // From left to right the crossings enter and leave the hole in turn: 0 to 1 is inside, 1
        // to 2 outside, 2 to 3 inside, hence steps of two.
        for (std::size_t c = 0; c + 1 < crossings.size(); c += 2) {
            const double width = crossings[c + 1] - crossings[c];
            if (width > 0.0)
                candidates.push_back({std::min(width, gap), Vector2(0.5 * (crossings[c] + crossings[c + 1]), y)});
        }
    }
    // A stable sort keeps ties in the order found: the lower line first, then from left to right.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    for (const Candidate& c : candidates) {
        // Rounding can move a point onto or over a side of a thin hole, so each candidate is
        // tested as it would be written, and the next best is tried when it fails.
        const Vector2 at = AsWritten(c.at);
        if (StrictlyInside(written, at)) {
            point = at;
            return true;
        }
    }
    return false;
}

// Example: area 0.5 and angle 30 give "-a0.500000q30.000000P".
std::string Mesh2D::Switches(double maxArea, double minAngle) { return korvo::Format("-a%fq%fP", maxArea, minAngle); }

// The average of the corners, not the centroid of the area: many corners close together pull it
// towards them.
void Mesh2D::GetMeanPoint(const Points& points, double& x, double& y)
{
    x = y = 0.0;
    if (points.empty()) return;
    for (const Vector2& p : points) {
        x += p.x;
        y += p.y;
    }
    x /= static_cast<double>(points.size());
    y /= static_cast<double>(points.size());
}

// Vertices are numbered from 1 through the boundary, the interior points and then the holes.
// Example: 4 boundary points, 1 interior point and a hole of 3 make vertices 1 to 4, 5 and 6 to 8.
// The boundary's last segment is "4 4 1"; the hole starts at first = 4 + 1 + 1 = 6, and its
// segments are "5 6 7", "6 7 8" and "7 8 6".
std::string Mesh2D::PolyText(const Points& boundary, const Points& interior, const Holes& holes)
{
    std::ostringstream out;
    // Another locale could write a decimal comma or group the digits of a large count.
    out.imbue(std::locale::classic());
    const int b = static_cast<int>(boundary.size()), i = static_cast<int>(interior.size());
    int h = 0;
    for (const Points& hole : holes) h += static_cast<int>(hole.size());
    out << b + i + h << " 2 0 0\n";
    int number = 0;
    auto vertex = [&](const Vector2& p) { out << ++number << "  " << p.x << "  " << p.y << '\n'; };
    for (const Vector2& p : boundary) vertex(p);
    for (const Vector2& p : interior) vertex(p);
    for (const Points& hole : holes)
        for (const Vector2& p : hole) vertex(p);
    // Interior points belong to no segment, so this count leaves them out although they take up
    // vertex numbers.
    out << b + h << " 0\n";
    for (int j = 1; j <= b; ++j) out << j << ' ' << j << ' ' << NextVertex(j, b) << '\n';
    int segment = b, first = b + i + 1;
    for (const Points& hole : holes) {
        const int m = static_cast<int>(hole.size());
        for (int l = 1; l <= m; ++l) out << ++segment << ' ' << first + l - 1 << ' ' << first + NextVertex(l, m) - 1 << '\n';
        first += m;
    }
    out << holes.size() << '\n';
    int k = 0;
    for (const Points& hole : holes) {
        // The mesher removes the region round this point, so it must lie inside the hole: the
        // mean of a U-shaped hole's corners lies in its gap, and the mesh would keep the hole
        // and lose the ring round it.
        Vector2 at;
        // Triangulate turns such a hole away beforehand; the mean is the fallback for a caller
        // that asks for the text or the file directly.
        if (!HolePoint(hole, at)) GetMeanPoint(hole, at.x, at.y);
        out << ++k << ' ' << at.x << ' ' << at.y << '\n';
    }
    return out.str();
}

bool Mesh2D::WritePolyFile(const std::string& path, const Points& boundary, const Points& interior, const Holes& holes)
{
    // Through a temporary file beside it (a link written through, no temporary file left).
    const korvo::WriteFileResult written = korvo::WriteFileReplacing(path, PolyText(boundary, interior, holes));
    if (!written) {
        m_LastError = "Cannot Create or Open PolyFile " + path + " (" + written.message + ")";
        return false;
    }
    return true;
}

// A failure part-way empties the list again, so the caller gets the full list or none of it. Text
// after the last announced record is not looked at.
bool Mesh2D::ReadNodeFile(const std::string& path, Points& vertices)
{
    vertices.clear();
    // Asked before the reader takes the whole file into memory; an empty answer means no
    // objection.
    if (std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, "node file"); !refused.empty()) {
        m_LastError = "The node file " + refused;
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        m_LastError = "Cannot Open NodeFile " + path;
        return false;
    }
    WordReader r(in, path);
    int count = 0, dimension = 0, attributes = 0, markers = 0;
    if (!r.Integer(count, "the vertex count", m_LastError) || !r.Integer(dimension, "the dimension", m_LastError) ||
        !r.Integer(attributes, "the attribute count", m_LastError) || !r.Integer(markers, "the marker count", m_LastError))
        return false;
    if (count < 0 || attributes < 0 || markers < 0 || markers > 1) {
        m_LastError = path + ": the header does not describe a vertex list";
        return false;
    }
    // Each vertex is read as x and y: another dimension would shift every number after it.
    if (dimension != 2) {
        m_LastError = korvo::Format("%s line 1: the vertices have %d coordinates; only plane meshes (2) are read",
                                    path.c_str(), dimension);
        return false;
    }
    // A header may announce more records than the file can hold: reserve no more than it could.
    vertices.reserve(std::min(static_cast<std::size_t>(count), r.Size() / 6));
    // Wider than int, because the attribute count may already be the largest int when the marker
    // is added.
    const long long extra = static_cast<long long>(attributes) + markers;
    for (int k = 0; k < count; ++k) {
        int number = 0;
        double x = 0.0, y = 0.0, ignored = 0.0;
        if (!r.Integer(number, "a vertex number", m_LastError)) return vertices.clear(), false;
        // Kept before x and y are read, since these may stand on a later line.
        const int line = r.Line();
        if (!r.Number(x, "x", m_LastError) || !r.Number(y, "y", m_LastError)) return vertices.clear(), false;
        // Triangles name vertices by their position in the list, counted from 1.
        if (number != k + 1) {
            m_LastError = korvo::Format("%s line %d: vertex %d is numbered %d; the vertices must be numbered 1, 2, "
                                        "3 ... in order",
                                        path.c_str(), line, k + 1, number);
            return vertices.clear(), false;
        }
        if (!std::isfinite(x) || !std::isfinite(y)) {
            m_LastError = korvo::Format("%s line %d: vertex %d lies at (%g, %g), not a finite point", path.c_str(),
                                        line, number, x, y);
            return vertices.clear(), false;
        }
        // These values are not kept, but they must be consumed for the next record to begin at its
        // vertex number.
        for (long long a = 0; a < extra; ++a)
            if (!r.Number(ignored, "a vertex attribute or marker", m_LastError)) return vertices.clear(), false;
        vertices.push_back({x, y});
    }
    return true;
}

// Checks what a triangle shows by itself. Whether its corners exist is left to Triangulate, which
// has the vertex list; triangle numbers are kept as read, in whatever order they come.
bool Mesh2D::ReadEleFile(const std::string& path, std::vector<NTri>& triangles)
{
    triangles.clear();
    if (std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, "element file"); !refused.empty()) {
        m_LastError = "The element file " + refused;
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        m_LastError = "Cannot Open EleFile " + path;
        return false;
    }
    WordReader r(in, path);
    int count = 0, corners = 0, attributes = 0;
    if (!r.Integer(count, "the triangle count", m_LastError) || !r.Integer(corners, "the corner count", m_LastError) ||
        !r.Integer(attributes, "the attribute count", m_LastError))
        return false;
    // Three corners are read per record, so any other count would shift the numbers that follow.
    if (count < 0 || corners != 3 || attributes < 0) {
        m_LastError = path + ": the header does not describe three-corner triangles";
        return false;
    }
    // The announced count is capped by what the text could hold; a short estimate costs no more
    // than a regrowth.
    triangles.reserve(std::min(static_cast<std::size_t>(count), r.Size() / 8));
    for (int k = 0; k < count; ++k) {
        NTri t;
        double ignored = 0.0;
        if (!r.Integer(t.m_Number, "a triangle number", m_LastError)) return triangles.clear(), false;
        const int line = r.Line();
        if (!r.Integer(t.m_Node1, "a corner", m_LastError) || !r.Integer(t.m_Node2, "a corner", m_LastError) ||
            !r.Integer(t.m_Node3, "a corner", m_LastError))
            return triangles.clear(), false;
        // A triangle with a corner twice has no area: the mesh would have a hole or a fold.
        if (t.m_Node1 == t.m_Node2 || t.m_Node2 == t.m_Node3 || t.m_Node1 == t.m_Node3) {
            // When corner 1 equals one of the others it is the repeated one; otherwise 2 and 3
            // match, so "5 7 7" names 7.
            m_LastError = korvo::Format("%s line %d: triangle %d names vertex %d twice (%d %d %d)", path.c_str(), line,
                                        t.m_Number, t.m_Node1 == t.m_Node2 || t.m_Node1 == t.m_Node3 ? t.m_Node1 : t.m_Node2,
                                        t.m_Node1, t.m_Node2, t.m_Node3);
            return triangles.clear(), false;
        }
        for (int a = 0; a < attributes; ++a)
            if (!r.Number(ignored, "a triangle attribute", m_LastError)) return triangles.clear(), false;
        triangles.push_back(t);
    }
    return true;
}

bool Mesh2D::Triangulate(const std::string& folder, const Points& boundary, const Points& interior, const Holes& holes,
                         double maxArea, double minAngle, Points& vertices, std::vector<NTri>& triangles,
                         const Mesher& mesher)
{
    m_LastError.clear();
    vertices.clear();
    triangles.clear();
    if (boundary.empty()) {
        m_LastError = "No boundary points: nothing to mesh";
        return false;
    }
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    const std::string poly = (dir / "temp.poly").string();
    const std::string node = (dir / "temp.1.node").string(), ele = (dir / "temp.1.ele").string();
    // A run that fails must not hand back the mesh of an earlier one.
    std::error_code ec;
    // With an error code passed, a file that is missing or cannot be removed raises no exception.
    std::filesystem::remove(node, ec);
    std::filesystem::remove(ele, ec);
    // Done before the poly file is written. The point found here is dropped; PolyText works it out
    // again from the same corners.
    for (std::size_t k = 0; k < holes.size(); ++k) {
        Vector2 at;
        if (!HolePoint(holes[k], at)) {
            // An empty hole has no first corner to name, so its message shows 0 0.
            const Vector2 first = holes[k].empty() ? Vector2(0.0, 0.0) : holes[k].front();
            m_LastError = korvo::Format("hole %zu (%zu corner%s, the first at %g %g) encloses no area: no point lies "
                                        "inside it to mark it as a hole",
                                        k + 1, holes[k].size(), holes[k].size() == 1 ? "" : "s", first.x, first.y);
            return false;
        }
    }
    // Comes before the mesher's path is looked at, so the outline is on disk even when no mesher
    // was found.
    if (!WritePolyFile(poly, boundary, interior, holes)) return false;
    if (mesher.program.empty()) {
        m_LastError = "No triangle mesher was found";
        return false;
    }
    const korvo::ChildOutcome run = korvo::RunChildProcess({mesher.program, Switches(maxArea, minAngle), poly}, mesher.cancelled);
    if (!run.Succeeded()) {
        m_LastError = run.Failure("The triangle mesher " + mesher.program);
        return false;
    }
    if (!ReadNodeFile(node, vertices)) return triangles.clear(), false;
    if (!ReadEleFile(ele, triangles)) return vertices.clear(), false;
    const int n = static_cast<int>(vertices.size());
    // Past this loop each corner v keeps 1 <= v <= n, so vertices[v - 1] exists for the caller.
    // One bad corner empties both lists.
    for (const NTri& t : triangles)
        for (int v : {t.m_Node1, t.m_Node2, t.m_Node3})
            if (v < 1 || v > n) {
                m_LastError = korvo::Format("%s: triangle %d names vertex %d; the node file holds %d", ele.c_str(),
                                            t.m_Number, v, n);
                vertices.clear();
                triangles.clear();
                return false;
            }
    return true;
}
