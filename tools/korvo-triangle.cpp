// korvo-triangle -a<area>q<angle>[S<count>][P][Q] NAME.poly
// A quality triangle mesher that speaks the exchange files of the Triangle program: reads a
// planar outline from NAME.poly (vertices, segments, holes) and writes NAME.1.node and
// NAME.1.ele beside it. Triangles are no larger than the area and have no angle below the
// minimum (degrees) but where the outline's own angle is smaller; without a there is no area
// bound, and a0 is refused as Triangle does; S caps the vertices added (an outline that needs
// more is refused). A hole point in no region of the outline is said to be unused. The name is our own so it never shadows a real Triangle on the PATH;
// the meshing is CGAL's Delaunay refinement. Exit status 0 when both files were written,
// 1 when the input cannot be read or meshed, 2 for a wrong command line.
//
// CGAL's refinement assumes a sound outline and crashes or never ends on anything else, so
// everything it needs is checked first and refused with the vertex, segment or bound at fault:
// distinct vertex numbers, finite coordinates of at most 1e15, no two vertices at one point,
// parts not closer than 1e-10 of the outline's size, segments that meet only at shared ends and
// at an angle of at least 0.01 degrees, hole points that are finite and off the segments, an
// outline that encloses an area, a minimum angle the refinement is known to reach, and an area
// bound that does not call for more vertices than the mesher makes.

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_criteria_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <numeric>
#include <sstream>
#include <system_error>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/InputFile.h"
#include "platform/KeptInput.h"
#include "platform/PathUtil.h"
#include "platform/ReplaceFile.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Delaunay_mesh_vertex_base_2<K>;
using Fb = CGAL::Delaunay_mesh_face_base_2<K>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;
using Point = CDT::Point;

// The smallest-angle bound of CGAL's criteria (sin^2 of the angle) with a largest-area test:
// a triangle above the area is refined before any other.
class AreaAngleCriteria : public CGAL::Delaunay_mesh_criteria_2<CDT> {
public:
    using Base = CGAL::Delaunay_mesh_criteria_2<CDT>;
    AreaAngleCriteria(double sineSquared, double maxArea) : Base(sineSquared), m_maxArea(maxArea) {}

    struct Quality : public std::pair<double, double> {
        Quality() = default;
        Quality(double sine, double area) : std::pair<double, double>(sine, area) {}
        double sine() const { return first; }
        double area() const { return second; }   // area / bound; above 1 is too large
        bool operator<(const Quality& q) const {
            if (area() > 1) return q.area() > 1 ? area() > q.area() : true;
            if (q.area() > 1) return false;
            return sine() < q.sine();
        }
    };

    class Is_bad {
    public:
        Is_bad(double sineSquared, double maxArea) : m_b(sineSquared), m_maxArea(maxArea) {}
        CGAL::Mesh_2::Face_badness operator()(const Quality& q) const {
            if (q.area() > 1) return CGAL::Mesh_2::IMPERATIVELY_BAD;
            return q.sine() < m_b ? CGAL::Mesh_2::BAD : CGAL::Mesh_2::NOT_BAD;
        }
        CGAL::Mesh_2::Face_badness operator()(const CDT::Face_handle& fh, Quality& q) const {
            const Point& pa = fh->vertex(0)->point();
            const Point& pb = fh->vertex(1)->point();
            const Point& pc = fh->vertex(2)->point();
            const double a = CGAL::to_double(CGAL::squared_distance(pb, pc));
            const double b = CGAL::to_double(CGAL::squared_distance(pc, pa));
            const double c = CGAL::to_double(CGAL::squared_distance(pa, pb));
            double l1 = a, l2 = b, l3 = c;   // sorted: l1 the largest
            if (l1 < l2) std::swap(l1, l2);
            if (l1 < l3) std::swap(l1, l3);
            if (l2 < l3) std::swap(l2, l3);
            const double area = std::fabs(CGAL::to_double(CGAL::area(pa, pb, pc)));
            const double ratio = m_maxArea > 0 ? area / m_maxArea : 0.0;
            // sin^2 of the smallest angle (opposite the shortest side) = 4 area^2 / (l1 l2).
            // (area / l1) (area / l2) keeps its digits where area^2 and l1 l2 would under- or
            // overflow.
            double sine = 4.0 * (area / l1) * (area / l2);
            // A smallest angle between two segments of the outline is the outline's own: no
            // refinement can widen it, and trying grades the mesh down towards its apex without
            // end. Such a triangle is refined for its area alone.
            const int apex = a <= b && a <= c ? 0 : (b <= c ? 1 : 2);
            if (fh->is_constrained(CDT::cw(apex)) && fh->is_constrained(CDT::ccw(apex))) sine = 1.0;
            q = Quality(sine, ratio);
            return operator()(q);
        }

    private:
        double m_b, m_maxArea;
    };

    Is_bad is_bad_object() const { return Is_bad(bound(), m_maxArea); }

private:
    double m_maxArea;
};

// Beyond this size squared lengths and areas of the refinement lose the digits it needs.
constexpr double kLargestCoordinate = 1e15;
// The refinement is known to end for minimum angles up to about 34 degrees; above, it runs on
// without end on most outlines.
constexpr double kLargestMinimumAngle = 34.0;
// The smallest outline meshed, and the smallest gap between its parts relative to its size.
constexpr double kSmallestSize = 1e-100;
constexpr double kSmallestGap = 1e-10;
// The smallest angle (degrees) between two segments from one vertex.
constexpr double kSmallestInputAngle = 0.01;
// The most vertices a mesh may have: the workbench makes one node of each.
constexpr std::size_t kMostVertices = 1000000;

int Usage(const std::string& why)
{
    std::fprintf(stderr, "korvo-triangle: %s\n", why.c_str());
    std::fprintf(stderr, "usage: korvo-triangle -a<area>q<angle>[S<count>][P][Q] NAME.poly\n");
    return 2;
}

int Refuse(const std::string& why)
{
    std::fprintf(stderr, "korvo-triangle: %s\n", why.c_str());
    return 1;
}

// A number for a message: up to 15 significant digits, no trailing zeros.
std::string Num(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// `v` rounded up to two significant digits, for a bound to suggest.
double RoundUp(double v)
{
    if (!(v > 0.0) || !std::isfinite(v)) return v;
    const double unit = std::pow(10.0, std::floor(std::log10(v)) - 1.0);
    return std::ceil(v / unit * (1.0 - 1e-12)) * unit;
}

struct Options {
    double maxArea = 0.0;   // 0: no area bound (the switch a not given)
    bool hasMaxArea = false;
    double minAngle = 0.0;
    bool quiet = false;
    double steiner = -1;   // the most vertices refinement may add; -1 for no cap of its own
};

// Triangle's switch letters: a and q take the number that follows; P (no poly output) and Q
// (quiet) are taken; p is implied by the .poly input. Any other letter is refused.
bool ParseSwitches(const std::string& text, Options& o, std::string& why)
{
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == 'a' || c == 'q' || c == 'S') {
            const char* start = text.c_str() + i;
            char* end = nullptr;
            const double v = std::strtod(start, &end);
            if (end == start) {
                why = std::string("the switch ") + c + " needs a number";
                return false;
            }
            i += static_cast<std::size_t>(end - start);
            (c == 'a' ? o.maxArea : c == 'q' ? o.minAngle : o.steiner) = v;
            if (c == 'a') o.hasMaxArea = true;
        } else if (c == 'P') {
        } else if (c == 'Q') {
            o.quiet = true;
        } else if (c == 'p') {
        } else {
            why = std::string("the switch ") + c + " is not supported (a, q, S, p, P and Q are)";
            return false;
        }
    }
    // As in Triangle, a maximum area is above 0: "a0" would otherwise be taken silently as no
    // bound at all. No bound is asked for by leaving the switch out.
    if (o.hasMaxArea && (!(o.maxArea > 0.0) || !std::isfinite(o.maxArea))) {
        why = "the maximum area must be a number above 0 (a" + Num(o.maxArea) +
              " was given); leave the switch a out for no area bound";
        return false;
    }
    if (o.steiner != -1 && (!(o.steiner >= 0.0) || o.steiner != std::floor(o.steiner))) {
        why = "the switch S needs a whole number of 0 or more";
        return false;
    }
    if (!(o.minAngle >= 0.0) || !(o.minAngle < 60.0)) {
        why = "the minimum angle must lie between 0 and 60 degrees";
        return false;
    }
    if (o.minAngle > kLargestMinimumAngle) {
        why = "the minimum angle q" + Num(o.minAngle) + " cannot be guaranteed: the refinement is known to end only for " +
              "minimum angles up to " + Num(kLargestMinimumAngle) + " degrees";
        return false;
    }
    return true;
}

// The lines of the file that hold numbers, comments ("#" to the end of the line) left out.
class Tokens {
public:
    Tokens(std::istream& in, std::string name) : m_name(std::move(name))
    {
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
            std::istringstream words(line);
            std::vector<std::string> row;
            for (std::string w; words >> w;) row.push_back(w);
            if (!row.empty()) m_lines.push_back({number, row});
        }
    }
    // The next line holding numbers, at least `count` of them; `what` names the record for a
    // file that ends before it.
    bool Next(int count, const std::string& what, std::vector<double>& out, std::string& why)
    {
        if (m_at >= m_lines.size()) {
            why = m_name + ": the file ends before " + what;
            return false;
        }
        const auto& [number, row] = m_lines[m_at++];
        m_line = number;
        if (static_cast<int>(row.size()) < count) {
            why = Where() + ": " + what + ": expected " + std::to_string(count) + " numbers, found " +
                  std::to_string(row.size());
            return false;
        }
        out.clear();
        for (const std::string& w : row) {
            char* end = nullptr;
            const double v = std::strtod(w.c_str(), &end);
            if (end == w.c_str() || end != w.c_str() + w.size()) {   // also a NUL byte inside the word
                why = Where() + ": '" + korvo::ShownWord(w) + "' is not a number";
                return false;
            }
            out.push_back(v);
        }
        return true;
    }
    // "NAME line N" of the line read last.
    std::string Where() const { return m_name + " line " + std::to_string(m_line); }
    int Line() const { return m_line; }
    std::size_t Left() const { return m_lines.size() - m_at; }

private:
    std::string m_name;
    std::vector<std::pair<int, std::vector<std::string>>> m_lines;
    std::size_t m_at = 0;
    int m_line = 0;
};

struct Vertex {
    Point p;
    long long id = 0;   // its number in the file
    int line = 0;
};
struct Segment {
    int a = 0, b = 0;   // 0-based positions in the vertex list
    long long id = 0;
    int line = 0;
};
struct HolePoint {
    Point p;
    long long id = 0;
    int line = 0;
};
struct Outline {
    std::vector<Vertex> vertices;
    std::vector<Segment> segments;
    std::vector<HolePoint> holes;
};

// A whole number the file names a record by (exact in a double).
bool Whole(double v, long long& out)
{
    if (!(std::fabs(v) <= 9.0e15) || v != std::floor(v)) return false;
    out = static_cast<long long>(v);
    return true;
}

std::string VertexName(const Vertex& v) { return "vertex " + std::to_string(v.id) + " (line " + std::to_string(v.line) + ")"; }
std::string SegmentName(const Segment& s) { return "segment " + std::to_string(s.id) + " (line " + std::to_string(s.line) + ")"; }

// A point of the file checked for a size the refinement can work with.
bool SanePoint(const Tokens& t, const std::string& what, double x, double y, std::string& why)
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        why = t.Where() + ": " + what + " is not a finite point (" + Num(x) + ", " + Num(y) + ")";
        return false;
    }
    if (std::fabs(x) > kLargestCoordinate || std::fabs(y) > kLargestCoordinate) {
        why = t.Where() + ": " + what + " at (" + Num(x) + ", " + Num(y) + ") lies beyond " + Num(kLargestCoordinate) +
              ", the largest coordinate meshed";
        return false;
    }
    return true;
}

// A record count: a whole number of 0 or more that the rest of the file can hold.
bool Count(const Tokens& t, double v, const char* what, int& out, std::string& why)
{
    long long n = 0;
    if (!Whole(v, n) || n < 0) {
        why = t.Where() + ": the " + what + " count must be a whole number of 0 or more, found " + Num(v);
        return false;
    }
    if (static_cast<unsigned long long>(n) > t.Left()) {
        why = t.Where() + ": the file announces " + std::to_string(n) + " " + what + "s but holds only " +
              std::to_string(t.Left()) + " more lines";
        return false;
    }
    out = static_cast<int>(n);
    return true;
}

bool ReadPoly(const std::string& path, Outline& o, std::string& why)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        why = path + " is a folder, not a .poly file";
        return false;
    }
    // A named pipe would hold the mesher until some writer came.
    if (std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, ".poly file"); !refused.empty()) {
        why = refused;
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    Tokens t(in, path);
    std::vector<double> v;
    if (!t.Next(1, "the vertex count", v, why)) return false;
    int count = 0;
    if (!Count(t, v[0], "vertex", count, why)) return false;
    if (count == 0) {
        why = t.Where() + ": vertices in a separate .node file are not read: list them in the .poly file";
        return false;
    }
    if (count < 3) {
        why = t.Where() + ": an outline needs at least 3 vertices, the file announces " + std::to_string(count);
        return false;
    }
    if (v.size() > 1 && v[1] != 2) {
        why = t.Where() + ": only two-dimensional outlines are meshed, the file gives the dimension " + Num(v[1]);
        return false;
    }
    std::map<long long, int> index;   // the file's vertex numbers
    for (int k = 0; k < count; ++k) {
        if (!t.Next(3, "vertex " + std::to_string(k + 1) + " of " + std::to_string(count), v, why)) return false;
        Vertex vertex;
        vertex.line = t.Line();
        if (!Whole(v[0], vertex.id)) {
            why = t.Where() + ": a vertex number must be whole, found " + Num(v[0]);
            return false;
        }
        if (!SanePoint(t, "vertex " + std::to_string(vertex.id), v[1], v[2], why)) return false;
        vertex.p = Point(v[1], v[2]);
        const auto [at, fresh] = index.emplace(vertex.id, k);
        if (!fresh) {
            why = t.Where() + ": vertex " + std::to_string(vertex.id) + " is numbered again (first on line " +
                  std::to_string(o.vertices[static_cast<std::size_t>(at->second)].line) + ")";
            return false;
        }
        o.vertices.push_back(vertex);
    }
    if (!t.Next(1, "the segment count", v, why)) return false;
    int segments = 0;
    if (!Count(t, v[0], "segment", segments, why)) return false;
    for (int k = 0; k < segments; ++k) {
        if (!t.Next(3, "segment " + std::to_string(k + 1) + " of " + std::to_string(segments), v, why)) return false;
        Segment s;
        s.line = t.Line();
        long long a = 0, b = 0;
        if (!Whole(v[0], s.id) || !Whole(v[1], a) || !Whole(v[2], b)) {
            why = t.Where() + ": a segment is three whole numbers: its number and its two vertices";
            return false;
        }
        const auto ia = index.find(a), ib = index.find(b);
        if (ia == index.end() || ib == index.end()) {
            why = t.Where() + ": segment " + std::to_string(s.id) + " names vertex " +
                  std::to_string(ia == index.end() ? a : b) + ", which the file does not hold";
            return false;
        }
        if (a == b) {
            why = t.Where() + ": segment " + std::to_string(s.id) + " joins vertex " + std::to_string(a) + " to itself";
            return false;
        }
        s.a = ia->second;
        s.b = ib->second;
        o.segments.push_back(s);
    }
    if (!t.Next(1, "the hole count", v, why)) return false;
    int holes = 0;
    if (!Count(t, v[0], "hole", holes, why)) return false;
    for (int k = 0; k < holes; ++k) {
        if (!t.Next(3, "hole " + std::to_string(k + 1) + " of " + std::to_string(holes), v, why)) return false;
        HolePoint h;
        h.line = t.Line();
        if (!Whole(v[0], h.id)) {
            why = t.Where() + ": a hole number must be whole, found " + Num(v[0]);
            return false;
        }
        if (!SanePoint(t, "the point of hole " + std::to_string(h.id), v[1], v[2], why)) return false;
        h.p = Point(v[1], v[2]);
        o.holes.push_back(h);
    }
    return true;
}

// Whether two segments meet anywhere but at one shared end; `why` then says how.
bool Meet(const Outline& o, const Segment& s, const Segment& t, std::string& why)
{
    const Point &p = o.vertices[static_cast<std::size_t>(s.a)].p, &q = o.vertices[static_cast<std::size_t>(s.b)].p;
    const Point &r = o.vertices[static_cast<std::size_t>(t.a)].p, &u = o.vertices[static_cast<std::size_t>(t.b)].p;
    const bool sameEnds = (s.a == t.a && s.b == t.b) || (s.a == t.b && s.b == t.a);
    if (sameEnds) {
        why = SegmentName(s) + " and " + SegmentName(t) + " both join vertices " +
              std::to_string(o.vertices[static_cast<std::size_t>(s.a)].id) + " and " +
              std::to_string(o.vertices[static_cast<std::size_t>(s.b)].id);
        return true;
    }
    int shared = -1, sOther = -1, tOther = -1;
    if (s.a == t.a || s.a == t.b) shared = s.a, sOther = s.b, tOther = s.a == t.a ? t.b : t.a;
    else if (s.b == t.a || s.b == t.b) shared = s.b, sOther = s.a, tOther = s.b == t.a ? t.b : t.a;
    if (shared >= 0) {
        const Point &c = o.vertices[static_cast<std::size_t>(shared)].p, &a = o.vertices[static_cast<std::size_t>(sOther)].p,
                    &b = o.vertices[static_cast<std::size_t>(tOther)].p;
        // Two segments from one vertex overlap when they leave it in the same direction.
        if (CGAL::orientation(c, a, b) != CGAL::COLLINEAR || CGAL::collinear_are_ordered_along_line(a, c, b)) return false;
        why = SegmentName(s) + " and " + SegmentName(t) + " overlap";
        return true;
    }
    if (!CGAL::do_intersect(K::Segment_2(p, q), K::Segment_2(r, u))) return false;
    // An end of one lying on the other, or a crossing.
    const auto on = [](const Point& x, const Point& a, const Point& b) {
        return CGAL::orientation(a, b, x) == CGAL::COLLINEAR && CGAL::collinear_are_ordered_along_line(a, x, b);
    };
    const std::pair<int, const Segment*> ends[] = {{s.a, &t}, {s.b, &t}, {t.a, &s}, {t.b, &s}};
    for (const auto& [end, seg] : ends) {
        const Vertex& x = o.vertices[static_cast<std::size_t>(end)];
        if (on(x.p, o.vertices[static_cast<std::size_t>(seg->a)].p, o.vertices[static_cast<std::size_t>(seg->b)].p)) {
            why = SegmentName(*seg) + " passes through " + VertexName(x) + ", an end of " + SegmentName(seg == &t ? s : t);
            return true;
        }
    }
    why = SegmentName(s) + " and " + SegmentName(t) + " cross";
    return true;
}

// The distance of p from the segment a b, without squares that underflow for tiny gaps.
double Distance(const Point& p, const Point& a, const Point& b)
{
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    const double ux = (b.x() - a.x()) / length, uy = (b.y() - a.y()) / length;
    const double wx = p.x() - a.x(), wy = p.y() - a.y();
    const double along = ux * wx + uy * wy;
    if (along <= 0.0) return std::hypot(wx, wy);
    if (along >= length) return std::hypot(p.x() - b.x(), p.y() - b.y());
    return std::fabs(ux * wy - uy * wx);
}

// What CGAL's refinement needs of the outline, checked before it starts.
bool CheckOutline(const std::string& path, const Outline& o, std::string& why)
{
    const std::size_t n = o.vertices.size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return o.vertices[static_cast<std::size_t>(a)].p < o.vertices[static_cast<std::size_t>(b)].p;
    });
    for (std::size_t k = 1; k < n; ++k) {
        const Vertex &a = o.vertices[static_cast<std::size_t>(order[k - 1])], &b = o.vertices[static_cast<std::size_t>(order[k])];
        if (a.p == b.p) {
            const Vertex &first = a.line < b.line ? a : b, &second = a.line < b.line ? b : a;
            why = path + ": " + VertexName(first) + " and " + VertexName(second) + " lie at one point (" + Num(a.p.x()) +
                  ", " + Num(a.p.y()) + ")";
            return false;
        }
    }
    // The outline's size, and the nearest two of its parts may lie to each other: the
    // refinement splits segments down to the gaps between parts, and below about 1e-10 of
    // the size its midpoints and circumcentres fall on the wrong side in double precision.
    double lowX = o.vertices[0].p.x(), highX = lowX, lowY = o.vertices[0].p.y(), highY = lowY;
    for (const Vertex& v : o.vertices) {
        lowX = std::min(lowX, v.p.x());
        highX = std::max(highX, v.p.x());
        lowY = std::min(lowY, v.p.y());
        highY = std::max(highY, v.p.y());
    }
    const double size = std::max(highX - lowX, highY - lowY);
    if (!(size >= kSmallestSize)) {
        why = path + ": the outline spans only " + Num(size) + ", too small to mesh in double precision (at least " +
              Num(kSmallestSize) + "); scale its coordinates up";
        return false;
    }
    const double gap = size * kSmallestGap;
    // A sweep along x compares each segment and each vertex with those whose x range reaches
    // it (widened by the smallest gap): segments meet only at shared ends, and vertices keep
    // the gap to each other and to the segments they do not end.
    const std::size_t m = o.segments.size();
    const auto ends = [&](std::size_t item) {
        if (item >= m) return std::pair{o.vertices[item - m].p, o.vertices[item - m].p};
        const Segment& s = o.segments[item];
        return std::pair{o.vertices[static_cast<std::size_t>(s.a)].p, o.vertices[static_cast<std::size_t>(s.b)].p};
    };
    const auto left = [&](std::size_t item) { const auto [a, b] = ends(item); return std::min(a.x(), b.x()); };
    const auto right = [&](std::size_t item) { const auto [a, b] = ends(item); return std::max(a.x(), b.x()); };
    std::vector<std::size_t> byLeft(m + n);
    std::iota(byLeft.begin(), byLeft.end(), std::size_t{0});
    std::sort(byLeft.begin(), byLeft.end(), [&](std::size_t a, std::size_t b) { return left(a) < left(b); });
    // A vertex nearer than the gap to a segment it does not end (but not on it: an interior
    // point on a segment splits it).
    const auto nearSegment = [&](std::size_t v, std::size_t k) {
        const Segment& s = o.segments[k];
        if (static_cast<std::size_t>(s.a) == v || static_cast<std::size_t>(s.b) == v) return false;
        const auto [a, b] = ends(k);
        const double d = Distance(o.vertices[v].p, a, b);
        if (!(d < gap) || d == 0.0) return false;
        why = path + ": " + VertexName(o.vertices[v]) + " lies " + Num(d) + " from " + SegmentName(s) +
              ", under 1e-10 of the outline's size of " + Num(size) + ": parts this close in an outline this large "
              "cannot be meshed in double precision";
        return true;
    };
    std::vector<std::size_t> active;
    for (const std::size_t item : byLeft) {
        const double x = left(item);
        active.erase(std::remove_if(active.begin(), active.end(), [&](std::size_t a) { return right(a) + gap < x; }),
                     active.end());
        for (const std::size_t other : active) {
            if (item < m && other < m) {
                const Segment &s = o.segments[item], &t = o.segments[other];
                const Segment &first = t.line < s.line ? t : s, &second = t.line < s.line ? s : t;
                if (Meet(o, first, second, why)) {
                    why = path + ": " + why;
                    return false;
                }
            } else if (item >= m && other >= m) {
                const Vertex &a = o.vertices[item - m], &b = o.vertices[other - m];
                const double d = std::hypot(a.p.x() - b.p.x(), a.p.y() - b.p.y());
                if (d < gap) {
                    const Vertex &first = a.line < b.line ? a : b, &second = a.line < b.line ? b : a;
                    why = path + ": " + VertexName(first) + " and " + VertexName(second) + " lie " + Num(d) +
                          " apart, under 1e-10 of the outline's size of " + Num(size) +
                          ": parts this close in an outline this large cannot be meshed in double precision";
                    return false;
                }
            } else if (item >= m ? nearSegment(item - m, other) : nearSegment(other - m, item)) {
                return false;
            }
        }
        active.push_back(item);
    }
    // Two segments from one vertex at an angle near 0: the refinement splits them ever closer
    // to the vertex, and below this angle its midpoints no longer fall between them.
    {
        std::vector<std::vector<std::pair<double, std::size_t>>> around(n);
        for (std::size_t k = 0; k < m; ++k) {
            const Segment& s = o.segments[k];
            const Point &a = o.vertices[static_cast<std::size_t>(s.a)].p, &b = o.vertices[static_cast<std::size_t>(s.b)].p;
            around[static_cast<std::size_t>(s.a)].emplace_back(std::atan2(b.y() - a.y(), b.x() - a.x()), k);
            around[static_cast<std::size_t>(s.b)].emplace_back(std::atan2(a.y() - b.y(), a.x() - b.x()), k);
        }
        const double pi = 3.14159265358979323846, smallest = kSmallestInputAngle * pi / 180.0;
        for (std::size_t v = 0; v < n; ++v) {
            auto& list = around[v];
            if (list.size() < 2) continue;
            std::sort(list.begin(), list.end());
            for (std::size_t k = 0; k < list.size(); ++k) {
                const auto& [angle, segment] = list[k];
                const auto& [next, other] = list[(k + 1) % list.size()];
                const double between = k + 1 < list.size() ? next - angle : next + 2.0 * pi - angle;
                if (between < smallest) {
                    const Segment &s = o.segments[segment], &t = o.segments[other];
                    const Segment &first = s.line < t.line ? s : t, &second = s.line < t.line ? t : s;
                    why = path + ": " + SegmentName(first) + " and " + SegmentName(second) + " meet at " +
                          VertexName(o.vertices[v]) + " at an angle of " + Num(between * 180.0 / pi) + " degrees, below " +
                          Num(kSmallestInputAngle) + ", the smallest the mesher refines around";
                    return false;
                }
            }
        }
    }
    // A hole point on a segment has no side: the hole it stands for is unknown.
    for (const HolePoint& h : o.holes)
        for (const Segment& s : o.segments) {
            const Point &a = o.vertices[static_cast<std::size_t>(s.a)].p, &b = o.vertices[static_cast<std::size_t>(s.b)].p;
            if (CGAL::orientation(a, b, h.p) == CGAL::COLLINEAR && CGAL::collinear_are_ordered_along_line(a, h.p, b)) {
                why = path + " line " + std::to_string(h.line) + ": the point of hole " + std::to_string(h.id) + " (" +
                      Num(h.p.x()) + ", " + Num(h.p.y()) + ") lies on " + SegmentName(s) + "; put it inside the hole";
                return false;
            }
        }
    return true;
}

// Writes each text to a temporary file beside its target and renames them over the targets
// only once all were written whole, so a failure leaves the old files as they were and no
// temporary file behind.
bool WriteFiles(const std::vector<std::pair<std::string, std::string>>& files, std::string& why)
{
    // Two names that lead to one file (a link named like the other table, a name through a
    // folder link, a relative name, a link whose target is not made yet) would leave one table
    // where two are said to be written: the files the names lead to are compared, every link on
    // the way followed, not the names. (Two hard links of one file are two entries: each is
    // renamed over on its own.)
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    if (const auto [a, b] = korvo::NamesLeadingToOneFile(names); b != std::string::npos) {
        why = names[a] + " and " + names[b] + " lead to one file (" + korvo::FileNameLeadsTo(names[b]) +
              "): the two tables would be one; nothing was written";
        return false;
    }
    std::vector<korvo::FileReplacement> replacements;
    std::vector<std::string> temporary;
    auto removeAll = [&] {
        std::error_code ec;
        for (const std::string& t : temporary) std::filesystem::remove(t, ec);
    };
    for (const auto& [path, text] : files) {
        // A link is written through to its file; a name that is no regular file is refused.
        replacements.push_back(korvo::PrepareFileReplacement(path));
        if (!replacements.back()) {
            why = replacements.back().error + "; the old files were kept";
            removeAll();
            return false;
        }
        temporary.push_back(replacements.back().temporary);
        std::ofstream out(temporary.back(), std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        out.close();
        if (!out) {
            why = "cannot write " + path + " (is the disk full?); the old files were kept";
            removeAll();
            return false;
        }
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::error_code ec;
        if (!korvo::FinishFileReplacement(replacements[k], ec)) {
            why = "cannot write " + files[k].first + ": " + ec.message();
            // The files renamed already belong to this mesh: without the rest they mislead.
            for (std::size_t j = 0; j < k; ++j) std::filesystem::remove(replacements[j].file, ec);
            temporary.erase(temporary.begin(), temporary.begin() + static_cast<long>(k));
            removeAll();
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return Usage("two arguments expected: the switches and the .poly file");
    Options options;
    std::string why;
    if (!ParseSwitches(argv[1], options, why)) return Usage(why);
    const std::string poly = argv[2];
    if (poly.size() < 6 || poly.compare(poly.size() - 5, 5, ".poly") != 0) return Usage("the input must be a .poly file");
    const std::string stem = poly.substr(0, poly.size() - 5);

    Outline outline;
    if (!ReadPoly(poly, outline, why) || !CheckOutline(poly, outline, why)) return Refuse(why);

    CDT cdt;
    std::vector<CDT::Vertex_handle> handles;
    handles.reserve(outline.vertices.size());
    for (const Vertex& v : outline.vertices) handles.push_back(cdt.insert(v.p));
    if (cdt.dimension() < 2)
        return Refuse(poly + ": all " + std::to_string(outline.vertices.size()) +
                      " vertices lie on one line: there is no area to mesh");
    for (const Segment& s : outline.segments)
        cdt.insert_constraint(handles[static_cast<std::size_t>(s.a)], handles[static_cast<std::size_t>(s.b)]);

    const double angle = options.minAngle * 3.14159265358979323846 / 180.0;
    AreaAngleCriteria criteria(std::sin(angle) * std::sin(angle), options.maxArea);
    CGAL::Delaunay_mesher_2<CDT, AreaAngleCriteria> mesher(cdt, criteria);
    // A hole point in no region the outline encloses (outside it, or beyond its hull) cuts
    // nothing away: said, so that a hole meant to be cut is not meshed over unnoticed.
    {
        const std::list<Point> none;
        mesher.set_seeds(none.begin(), none.end(), false, true);
        for (const HolePoint& h : outline.holes) {
            const CDT::Face_handle f = cdt.locate(h.p);
            if (f == CDT::Face_handle() || cdt.is_infinite(f) || !f->is_in_domain())
                std::fprintf(stderr,
                             "korvo-triangle: %s line %d: the point of hole %lld (%s, %s) lies in no region the "
                             "outline encloses: it is unused and cuts no hole\n",
                             poly.c_str(), h.line, h.id, Num(h.p.x()).c_str(), Num(h.p.y()).c_str());
        }
    }
    std::list<Point> seeds;
    for (const HolePoint& h : outline.holes) seeds.push_back(h.p);
    mesher.set_seeds(seeds.begin(), seeds.end(), false, true);
    // The region to mesh and, from the area bound, about how many vertices it will take.
    double area = 0.0;
    std::size_t inside = 0;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->is_in_domain()) {
            ++inside;
            area += std::fabs(cdt.triangle(f).area());
        }
    if (inside == 0)
        return Refuse(poly + ": the segments enclose no area to mesh (the outline is not closed, or the holes cover it)");
    if (options.maxArea > 0.0) {
        // Refined triangles fill about half their bound, so a mesh has about one vertex per
        // bound of area.
        const double estimate = area / options.maxArea + static_cast<double>(cdt.number_of_vertices());
        if (estimate > static_cast<double>(kMostVertices))
            return Refuse("the maximum area a" + Num(options.maxArea) + " cannot be met: the outline's area of " +
                          Num(area) + " would take about " + Num(std::round(estimate)) + " vertices, more than the " +
                          std::to_string(kMostVertices) + " the mesher makes; give a maximum area of at least " +
                          Num(RoundUp(area / static_cast<double>(kMostVertices))));
    }
    mesher.init(true);
    // Refinement that does not settle (an outline whose narrow parts need more vertices than
    // the mesher makes) is stopped rather than left to run out of memory.
    std::size_t most = kMostVertices;
    if (options.steiner >= 0.0 && options.steiner + static_cast<double>(cdt.number_of_vertices()) < static_cast<double>(most))
        most = cdt.number_of_vertices() + static_cast<std::size_t>(options.steiner);
    std::size_t steps = 0;
    while (!mesher.is_refinement_done()) {
        mesher.step_by_step_refine_mesh();
        if (cdt.number_of_vertices() > most || ++steps > 4 * kMostVertices)
            return Refuse("the mesh passed " + std::to_string(most) + " vertices before meeting the minimum angle q" +
                          Num(options.minAngle) + " and the maximum area a" + Num(options.maxArea) +
                          " (narrow parts of the outline need many small triangles); try a smaller minimum angle or "
                          "a larger maximum area");
    }

    // Vertices of the meshed region: the outline's own first, in file order, then the new.
    std::unordered_map<const void*, int> number;
    std::vector<CDT::Vertex_handle> order;
    auto add = [&](CDT::Vertex_handle v) {
        if (number.emplace(&*v, static_cast<int>(order.size()) + 1).second) order.push_back(v);
    };
    std::vector<CDT::Face_handle> faces;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->is_in_domain()) faces.push_back(f);
    if (faces.empty()) return Refuse(poly + " encloses no area to mesh");
    std::unordered_map<const void*, bool> used;
    for (const auto& f : faces)
        for (int k = 0; k < 3; ++k) used[&*f->vertex(k)] = true;
    for (const auto& h : handles)
        if (used.count(&*h)) add(h);
    for (const auto& f : faces)
        for (int k = 0; k < 3; ++k) add(f->vertex(k));
    // A vertex on a constrained edge lies on the outline or a hole: marker 1.
    std::unordered_map<const void*, int> marker;
    for (auto e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e)
        if (cdt.is_constrained(*e)) {
            marker[&*e->first->vertex(CDT::cw(e->second))] = 1;
            marker[&*e->first->vertex(CDT::ccw(e->second))] = 1;
        }

    std::string node;
    char line[160];
    std::snprintf(line, sizeof line, "%zu  2  0  1\n", order.size());
    node += line;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Point& p = order[k]->point();
        std::snprintf(line, sizeof line, "%6zu    %.17g  %.17g    %d\n", k + 1, p.x(), p.y(),
                      marker.count(&*order[k]) ? 1 : 0);
        node += line;
    }
    node += "# Generated by korvo-triangle\n";
    std::string ele;
    std::snprintf(line, sizeof line, "%zu  3  0\n", faces.size());
    ele += line;
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const auto& f = faces[k];
        int a = number[&*f->vertex(0)], b = number[&*f->vertex(1)], c = number[&*f->vertex(2)];
        std::snprintf(line, sizeof line, "%6zu    %6d  %6d  %6d\n", k + 1, a, b, c);
        ele += line;
    }
    ele += "# Generated by korvo-triangle\n";
    // A table name that leads to the .poly file (a link named like a table) would write the mesh
    // over the outline it was made from: refused as a name that is no regular file is.
    const korvo::KeptInput keptOutline(poly, "the .poly file korvo-triangle reads");
    if (!WriteFiles({{stem + ".1.node", node}, {stem + ".1.ele", ele}}, why)) return Refuse(why);
    if (!options.quiet)
        std::printf("korvo-triangle: %zu vertices, %zu triangles in %s.1.node and %s.1.ele\n", order.size(), faces.size(),
                    stem.c_str(), stem.c_str());
    return 0;
}
