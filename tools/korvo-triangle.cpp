// korvo-triangle -a<area>q<angle>[P][Q] NAME.poly
// A quality triangle mesher that speaks the exchange files of the Triangle program: reads a
// planar outline from NAME.poly (vertices, segments, holes) and writes NAME.1.node and
// NAME.1.ele beside it. Triangles are no larger than the area and have no angle below the
// minimum (degrees). The name is our own so it never shadows a real Triangle on the PATH;
// the meshing is CGAL's Delaunay refinement. Exit status 0 when both files were written,
// 1 when the input cannot be read or meshed, 2 for a wrong command line.

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_criteria_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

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
            // sin of the smallest angle (opposite the shortest side) = 2 area / (l1 l2).
            const double sine = (4.0 * area * area) / (l1 * l2);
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

int Usage(const std::string& why)
{
    std::fprintf(stderr, "korvo-triangle: %s\n", why.c_str());
    std::fprintf(stderr, "usage: korvo-triangle -a<area>q<angle>[P][Q] NAME.poly\n");
    return 2;
}

struct Options {
    double maxArea = 0.0;
    double minAngle = 0.0;
    bool quiet = false;
};

// Triangle's switch letters: a and q take the number that follows; P (no poly output) and Q
// (quiet) are taken; p is implied by the .poly input. Any other letter is refused.
bool ParseSwitches(const std::string& text, Options& o, std::string& why)
{
    std::size_t i = text[0] == '-' ? 1 : 0;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == 'a' || c == 'q') {
            const char* start = text.c_str() + i;
            char* end = nullptr;
            const double v = std::strtod(start, &end);
            if (end == start) {
                why = std::string("the switch ") + c + " needs a number";
                return false;
            }
            i += static_cast<std::size_t>(end - start);
            (c == 'a' ? o.maxArea : o.minAngle) = v;
        } else if (c == 'P') {
        } else if (c == 'Q') {
            o.quiet = true;
        } else if (c == 'p') {
        } else {
            why = std::string("the switch ") + c + " is not supported (a, q, p, P and Q are)";
            return false;
        }
    }
    if (!(o.maxArea >= 0.0) || !std::isfinite(o.maxArea)) {
        why = "the maximum area must be a number of 0 or more";
        return false;
    }
    if (!(o.minAngle >= 0.0) || !(o.minAngle < 60.0)) {
        why = "the minimum angle must lie between 0 and 60 degrees";
        return false;
    }
    return true;
}

// The numbers of the file, comments ("#" to the end of the line) left out, with the line of each.
class Tokens {
public:
    explicit Tokens(std::istream& in, std::string name) : m_name(std::move(name)) {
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
    // The next non-empty line, with at least `count` numbers.
    bool Next(int count, std::vector<double>& out, std::string& why) {
        if (m_at >= m_lines.size()) {
            why = m_name + ": the file ends early";
            return false;
        }
        const auto& [number, row] = m_lines[m_at++];
        if (static_cast<int>(row.size()) < count) {
            why = m_name + " line " + std::to_string(number) + ": expected " + std::to_string(count) + " numbers";
            return false;
        }
        out.clear();
        for (const std::string& w : row) {
            char* end = nullptr;
            const double v = std::strtod(w.c_str(), &end);
            if (end == w.c_str() || *end) {
                why = m_name + " line " + std::to_string(number) + ": '" + w + "' is not a number";
                return false;
            }
            out.push_back(v);
        }
        return true;
    }

private:
    std::string m_name;
    std::vector<std::pair<int, std::vector<std::string>>> m_lines;
    std::size_t m_at = 0;
};

struct Outline {
    std::vector<Point> points;
    std::vector<std::pair<int, int>> segments;   // 0-based
    std::vector<Point> holes;
};

bool ReadPoly(const std::string& path, Outline& o, std::string& why)
{
    std::ifstream in(path);
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    Tokens t(in, path);
    std::vector<double> v;
    if (!t.Next(1, v, why)) return false;
    const int count = static_cast<int>(v[0]);
    if (count < 3 || (v.size() > 1 && v[1] != 2)) {
        why = path + ": a two-dimensional outline of at least 3 vertices is expected";
        return false;
    }
    std::map<long, int> index;   // the file's vertex numbers
    for (int k = 0; k < count; ++k) {
        if (!t.Next(3, v, why)) return false;
        index[static_cast<long>(v[0])] = k;
        o.points.emplace_back(v[1], v[2]);
        if (!std::isfinite(v[1]) || !std::isfinite(v[2])) {
            why = path + ": vertex " + std::to_string(static_cast<long>(v[0])) + " is not a finite point";
            return false;
        }
    }
    if (!t.Next(1, v, why)) return false;
    const int segments = static_cast<int>(v[0]);
    for (int k = 0; k < segments; ++k) {
        if (!t.Next(3, v, why)) return false;
        const auto a = index.find(static_cast<long>(v[1])), b = index.find(static_cast<long>(v[2]));
        if (a == index.end() || b == index.end()) {
            why = path + ": segment " + std::to_string(static_cast<long>(v[0])) + " names a vertex that is not in the file";
            return false;
        }
        o.segments.emplace_back(a->second, b->second);
    }
    if (!t.Next(1, v, why)) return false;
    const int holes = static_cast<int>(v[0]);
    for (int k = 0; k < holes; ++k) {
        if (!t.Next(3, v, why)) return false;
        o.holes.emplace_back(v[1], v[2]);
    }
    return true;
}

// Writes through a temporary file beside the target, renamed over it.
bool WriteFile(const std::string& path, const std::string& text, std::string& why)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            why = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        why = "cannot write " + path + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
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
    if (!ReadPoly(poly, outline, why)) {
        std::fprintf(stderr, "korvo-triangle: %s\n", why.c_str());
        return 1;
    }

    CDT cdt;
    std::vector<CDT::Vertex_handle> handles;
    handles.reserve(outline.points.size());
    for (const Point& p : outline.points) handles.push_back(cdt.insert(p));
    for (const auto& [a, b] : outline.segments)
        if (handles[a] != handles[b]) cdt.insert_constraint(handles[a], handles[b]);

    const double angle = options.minAngle * 3.14159265358979323846 / 180.0;
    AreaAngleCriteria criteria(std::sin(angle) * std::sin(angle), options.maxArea);
    CGAL::Delaunay_mesher_2<CDT, AreaAngleCriteria> mesher(cdt, criteria);
    std::list<Point> seeds(outline.holes.begin(), outline.holes.end());
    mesher.set_seeds(seeds.begin(), seeds.end(), false);
    // Refinement that does not settle (an angle bound above what the outline allows) is
    // stopped rather than left to run out of memory.
    const std::size_t limit = 5000000;
    mesher.init();
    while (!mesher.is_refinement_done()) {
        mesher.step_by_step_refine_mesh();
        if (cdt.number_of_vertices() > limit) {
            std::fprintf(stderr, "korvo-triangle: the mesh passed %zu vertices without meeting the angle bound; "
                                 "try a smaller minimum angle\n", limit);
            return 1;
        }
    }

    // Vertices of the meshed region: the outline's own first, in file order, then the new.
    std::unordered_map<const void*, int> number;
    std::vector<CDT::Vertex_handle> order;
    std::vector<bool> onBoundary;
    auto add = [&](CDT::Vertex_handle v) {
        if (number.emplace(&*v, static_cast<int>(order.size()) + 1).second) order.push_back(v);
    };
    std::vector<CDT::Face_handle> faces;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->is_in_domain()) faces.push_back(f);
    if (faces.empty()) {
        std::fprintf(stderr, "korvo-triangle: %s encloses no area to mesh\n", poly.c_str());
        return 1;
    }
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
    if (!WriteFile(stem + ".1.node", node, why) || !WriteFile(stem + ".1.ele", ele, why)) {
        std::fprintf(stderr, "korvo-triangle: %s\n", why.c_str());
        return 1;
    }
    if (!options.quiet)
        std::printf("korvo-triangle: %zu vertices, %zu triangles in %s.1.node and %s.1.ele\n", order.size(), faces.size(),
                    stem.c_str(), stem.c_str());
    return 0;
}
