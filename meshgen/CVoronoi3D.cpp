#include "meshgen/CVoronoi3D.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/Palette.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/ModelLoadNotes.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "meshgen/CQhullVoronoi.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "engine/elements/ElementRegistry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCos30 = 0.86602540378443864676;
constexpr double kSqrt3 = 1.73205080756887729353;
constexpr int kSectors = 14;
constexpr int kNoCell = 10000001;

// The azimuth range of a direction (x, y): 0 [0, 60), 1 [60, 120), 2 [120, 180],
// 3 [-180, -120), 4 [-120, -60), 5 [-60, 0], as atan2 places it (an azimuth of 0 in 0).
int AzimuthRange(double x, double y)
{
    if (y == 0.0) {
        if (x >= 0.0) return 0;
        return std::signbit(y) ? 3 : 2;
    }
    if (y > 0.0) {
        if (x > 0.0 && y < kSqrt3 * x) return 0;
        if (x >= 0.0 || y > -kSqrt3 * x) return 1;
        return 2;
    }
    if (x < 0.0 && -y < -kSqrt3 * x) return 3;
    if (x <= 0.0 || -y > kSqrt3 * x) return 4;
    return 5;
}

// The sector of (x, y, z) whose squared length is r2 > 0: the polar bands by the squared
// cosine (cos 30 squared = 0.75), so the pair loop needs no root and no division.
inline int SectorOf(double x, double y, double z, double r2)
{
    const double z2 = z * z;
    if (z2 > 0.75 * r2) return z > 0.0 ? 0 : 1;
    return (z > 0.0 ? 2 : 8) + AzimuthRange(x, y);
}

}  // namespace

int DirectionSector(const Vector3& v)
{
    const double r2 = v.SquaredLength();
    if (!(r2 > 0.0) || !std::isfinite(r2)) return -1;
    return SectorOf(v.x, v.y, v.z, r2);
}

Vector3 SectorDirection(int sector, double length)
{
    static const double kAzimuths[6] = {30.0, 90.0, 150.0, -150.0, -90.0, -30.0};
    double polar = 0.0, azimuth = 0.0;
    if (sector == 1) polar = 180.0;
    else if (sector >= 2 && sector <= 7) polar = 60.0, azimuth = kAzimuths[sector - 2];
    else if (sector >= 8 && sector <= 13) polar = 120.0, azimuth = kAzimuths[sector - 8];
    const double p = polar * kPi / 180.0, a = azimuth * kPi / 180.0;
    return {length * std::sin(p) * std::cos(a), length * std::sin(p) * std::sin(a), length * std::cos(p)};
}

Vector3 UnitNormal(const Vector3& a, const Vector3& b)
{
    const Vector3 n = a.Cross(b);
    const double length = n.Length();
    return length > 0.0 ? n * (1.0 / length) : n;
}

CVoronoi3D::CVoronoi3D()
{
    m_Settings.Enabled = true;
    m_Settings.SpacingMode = 2;
    m_Settings.BoxX = m_Settings.BoxY = m_Settings.BoxZ = 1000.0;
    m_Settings.NumPoints = 1000;
    m_Settings.MinSpacing = 80.0;
    m_Settings.Seed = 2345;
    m_Settings.MaxTries = 10000;
    m_Settings.NumPointsPerDir = 19;
    m_Settings.RandomSeed = false;
    m_Settings.PeriodicBC = false;
}

int CVoronoi3D::ReadFormingPoints(const std::string& path, std::vector<Vector3>& points)
{
    points.clear();
    m_PointLines.clear();
    m_PointVolumes.clear();
    // A named pipe would hold the generator until some writer came.
    if (std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, "forming-point file"); !refused.empty()) {
        m_LastError = "The forming-point file " + refused;
        return -1;
    }
    std::ifstream in(path);
    if (!in) {
        m_LastError = "Cannot open the forming-point file " + path;
        return -1;
    }
    double lo[3] = {999999999.0, 999999999.0, 999999999.0};
    double hi[3] = {-999999999.0, -999999999.0, -999999999.0};
    std::string line;
    int number = 0;
    // Each point once: a point listed twice gives two cells with no face between them.
    std::map<std::array<double, 3>, int> lineOf;
    auto refuse = [&](const std::string& why) {
        m_LastError = korvo::Format("%s line %d: %s", path.c_str(), number, why.c_str());
        points.clear();
        return -1;
    };
    m_ReadWarnings.clear();
    constexpr int kNamedLines = 5;
    int passedOver = 0;
    while (std::getline(in, line)) {
        ++number;
        // A NUL byte ends the line's text, as it ends a C string: what follows it is passed
        // over as a word after the point is, and said (it was passed over unseen inside the last
        // word, whose number stopped at it).
        const std::size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;   // a blank line holds no point
        std::istringstream fields(line);
        std::string word[3];
        double c[3] = {};
        for (int k = 0; k < 3; ++k) {
            if (!(fields >> word[k]))
                return refuse("expected three coordinates x y z");
            char* end = nullptr;
            c[k] = std::strtod(word[k].c_str(), &end);
            if (end == word[k].c_str() || *end != '\0')
                return refuse("\"" + word[k] + "\" is not a number (expected x y z [ID n [volume v]])");
            if (!std::isfinite(c[k]) || std::fabs(c[k]) > kMaxCoordinate)
                return refuse(korvo::Format("the coordinate %s is not a finite number of at most %g in size",
                                            word[k].c_str(), kMaxCoordinate));
        }
        const Vector3 p{c[0], c[1], c[2]};
        double pointVolume = std::numeric_limits<double>::quiet_NaN();
        // After the coordinates only "ID n" and then "volume v" may follow: any other word
        // (a fourth number, say) would be dropped without a word, so the line is refused.
        std::string extra, value;
        fields >> extra;
        if (extra == "ID") {
            int id = 0;
            const bool whole = static_cast<bool>(fields >> value);
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
            if (!whole || ec != std::errc() || end != value.data() + value.size())
                return refuse("\"ID\" must be followed by a whole number");
            m_IDs.push_back(id);
            extra.clear();
            fields >> extra;
        }
        if (extra == "volume") {
            value.clear();
            fields >> value;
            char* end = nullptr;
            const double volume = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !std::isfinite(volume) || volume < 0.0)
                return refuse("\"volume\" must be followed by a finite number of 0 or more");
            m_Volumes.push_back(volume);
            pointVolume = volume;
            extra.clear();
            fields >> extra;
        }
        // Any other word after the point (a fourth number, a lower-case "id", a trailing
        // comment) is passed over and the point kept, as the reader always did; the user hears
        // which word, on which line, so that nothing is dropped unseen.
        if (extra.empty() && nul != std::string::npos) {
            ++passedOver;
            if (passedOver <= kNamedLines)
                m_ReadWarnings.push_back(korvo::Format(
                    "%s line %d: a NUL byte follows the point: it and the rest of the line are passed over, the point "
                    "is kept",
                    path.c_str(), number));
        } else if (!extra.empty()) {
            ++passedOver;
            if (passedOver <= kNamedLines)
                m_ReadWarnings.push_back(korvo::Format(
                    "%s line %d: \"%s\" follows the point, where only \"ID n\" and then \"volume v\" are read "
                    "(x y z [ID n [volume v]]): it and the rest of the line are passed over, the point is kept",
                    path.c_str(), number, (extra.size() > 40 ? extra.substr(0, 40) + "..." : extra).c_str()));
        }
        const auto [at, added] = lineOf.emplace(std::array<double, 3>{c[0] == 0.0 ? 0.0 : c[0], c[1] == 0.0 ? 0.0 : c[1],
                                                                      c[2] == 0.0 ? 0.0 : c[2]},
                                                number);
        if (!added) return refuse(korvo::Format("the point repeats the point of line %d", at->second));
        points.push_back(p);
        m_PointLines.push_back(number);
        m_PointVolumes.push_back(pointVolume);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    if (passedOver > kNamedLines)
        m_ReadWarnings.push_back(korvo::Format("%s: %d more lines hold words after their point, passed over the same way",
                                               path.c_str(), passedOver - kNamedLines));
    m_Settings.OriginX = lo[0];
    m_Settings.OriginY = lo[1];
    m_Settings.OriginZ = lo[2];
    m_Settings.BoxX = hi[0] - lo[0];
    m_Settings.BoxY = hi[1] - lo[1];
    m_Settings.BoxZ = hi[2] - lo[2];
    return static_cast<int>(points.size());
}

namespace {

// The points sorted into cubic cells, searched in shells of cells around a point: a point in
// a cell t shells out (Chebyshev distance in cells) lies at least (t - 1) cell sides away.
class PointGrid {
public:
    explicit PointGrid(const std::vector<Vector3>& points) : m_points(points)
    {
        Vector3 lo = points[0], hi = points[0];
        for (const Vector3& p : points) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        m_lo = lo;
        const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        m_side = extent > 0.0 ? extent / std::max(1.0, std::cbrt(static_cast<double>(points.size()))) : 1.0;
        const double e[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
        for (int a = 0; a < 3; ++a) m_dim[a] = static_cast<int>(std::floor(e[a] / m_side)) + 1;
        m_start.assign(static_cast<std::size_t>(m_dim[0]) * m_dim[1] * m_dim[2] + 1, 0);
        std::vector<int> cellOf(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) ++m_start[(cellOf[i] = Cell(points[i])) + 1];
        for (std::size_t c = 1; c < m_start.size(); ++c) m_start[c] += m_start[c - 1];
        m_items.resize(points.size());
        std::vector<int> fill(m_start.begin(), m_start.end() - 1);
        for (std::size_t i = 0; i < points.size(); ++i) m_items[fill[cellOf[i]]++] = static_cast<int>(i);
    }
    double Side() const { return m_side; }
    int MaxShell() const { return std::max({m_dim[0], m_dim[1], m_dim[2]}); }
    // Calls visit(j) for every point in the cells exactly `shell` cells around the point's cell.
    template <class Visit>
    void VisitShell(const Vector3& p, int shell, Visit&& visit) const
    {
        int c[3];
        Coords(p, c);
        for (int x = c[0] - shell; x <= c[0] + shell; ++x) {
            if (x < 0 || x >= m_dim[0]) continue;
            for (int y = c[1] - shell; y <= c[1] + shell; ++y) {
                if (y < 0 || y >= m_dim[1]) continue;
                const bool edgeXY = std::abs(x - c[0]) == shell || std::abs(y - c[1]) == shell;
                for (int z = c[2] - shell; z <= c[2] + shell; z += (edgeXY || shell == 0) ? 1 : 2 * shell) {
                    if (z < 0 || z >= m_dim[2]) continue;
                    const int cell = (x * m_dim[1] + y) * m_dim[2] + z;
                    for (int k = m_start[cell]; k < m_start[cell + 1]; ++k) visit(m_items[k]);
                }
            }
        }
    }

private:
    void Coords(const Vector3& p, int c[3]) const
    {
        const double v[3] = {p.x - m_lo.x, p.y - m_lo.y, p.z - m_lo.z};
        for (int a = 0; a < 3; ++a) c[a] = std::clamp(static_cast<int>(std::floor(v[a] / m_side)), 0, m_dim[a] - 1);
    }
    int Cell(const Vector3& p) const
    {
        int c[3];
        Coords(p, c);
        return (c[0] * m_dim[1] + c[1]) * m_dim[2] + c[2];
    }

    const std::vector<Vector3>& m_points;
    Vector3 m_lo;
    double m_side = 1.0;
    int m_dim[3] = {1, 1, 1};
    std::vector<int> m_start, m_items;
};

}  // namespace

// Each point's sectors are judged by its own neighbours: a sector gets a ghost when it holds
// no other point within 4.1 spacings. (Judging the second point of a pair only when the first
// took it as its nearest left sectors of inner points empty, and their ghosts opened holes
// inside the tissue.) The spacing is 1.625 times the mean distance from each point to the
// nearest point after it in the list (the last point repeats the one before). The grid only
// spares work: the distances and the ghosts are those of comparing every pair.
void CVoronoi3D::AddBoundaryGhostPoints(const std::vector<Vector3>& points, std::vector<Vector3>& out) const
{
    out = points;
    const std::size_t n = points.size();
    if (n == 0) return;
    const PointGrid grid(points);
    const double side = grid.Side();
    const int maxShell = grid.MaxShell();

    // Squared distance to the nearest later point, found shell by shell until no nearer
    // point can remain.
    std::vector<double> nearestAfter(n, 1e24);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Vector3 pi = points[i];
        double best = 1e300;
        for (int shell = 0; shell <= maxShell; ++shell) {
            grid.VisitShell(pi, shell, [&](int j) {
                if (static_cast<std::size_t>(j) <= i) return;
                const double dx = points[j].x - pi.x, dy = points[j].y - pi.y, dz = points[j].z - pi.z;
                best = std::min(best, dx * dx + dy * dy + dz * dz);
            });
            const double reach = shell * side;
            if (best <= reach * reach) break;
        }
        nearestAfter[i] = best;
    }
    double w = 100.0;
    if (n > 1) {
        nearestAfter[n - 1] = nearestAfter[n - 2];
        double sum = 0.0;
        for (double d : nearestAfter) sum += std::sqrt(d);
        w = 1.625 * sum / static_cast<double>(n);
        if (w == 0.0) w = 100.0;
    }

    const double limit = 4.1 * w;
    // Marks, shell by shell out to `limit`, the direction sectors round point i that another
    // point fills (`sectorOf` gives -1 for a point that fills none); `open` counts those left.
    const auto fillSectors = [&](std::size_t i, bool* filled, int& open, const auto& sectorOf) {
        const Vector3 pi = points[i];
        for (int shell = 0; shell <= maxShell && open > 0; ++shell) {
            if ((shell - 1) * side > limit) break;
            grid.VisitShell(pi, shell, [&](int j) {
                if (static_cast<std::size_t>(j) == i) return;
                const double dx = points[j].x - pi.x, dy = points[j].y - pi.y, dz = points[j].z - pi.z;
                const double d2 = dx * dx + dy * dy + dz * dz;
                if (std::sqrt(d2) > limit) return;
                const int k = sectorOf(dx, dy, dz, d2);
                if (k < 0) return;
                bool& f = filled[k];
                if (!f) f = true, --open;
            });
        }
    };
    if (m_CutToSlab) {
        // A slab's top and bottom are closed by the points' mirrors: only its sides take ghosts,
        // level with their points, so that the sides of the edge cells stand upright as the
        // slab's own sides do (a ghost above or below at 60 degrees cut the edge cells slantwise
        // through the thin slab, into slivers the first steps crushed).
        static const double kAzimuths[6] = {30.0, 90.0, 150.0, -150.0, -90.0, -30.0};
        for (std::size_t i = 0; i < n; ++i) {
            const Vector3 pi = points[i];
            // The ghost stands as far out as the point's nearest neighbour stands beside it, so
            // an edge cell ends about as far beyond its point as it does towards its neighbours
            // (at 1.625 mean spacings the edge cells of a slice stack enclosed up to 3.4 times
            // the volume of their outlines).
            double nearest = 1e300;
            for (int shell = 0; shell <= maxShell; ++shell) {
                grid.VisitShell(pi, shell, [&](int j) {
                    if (static_cast<std::size_t>(j) == i) return;
                    const double dx = points[j].x - pi.x, dy = points[j].y - pi.y, dz = points[j].z - pi.z;
                    nearest = std::min(nearest, dx * dx + dy * dy + dz * dz);
                });
                const double reach = shell * side;
                if (nearest <= reach * reach) break;
            }
            const double away = nearest < 1e300 ? 1.2 * std::sqrt(nearest) : w;
            bool filled[6] = {};
            int open = 6;
            fillSectors(i, filled, open, [](double dx, double dy, double, double) {
                return dx * dx + dy * dy > 0.0 ? AzimuthRange(dx, dy) : -1;
            });
            for (int k = 0; k < 6; ++k)
                if (!filled[k]) {
                    const double a = kAzimuths[k] * kPi / 180.0;
                    out.push_back(pi + Vector3(away * std::cos(a), away * std::sin(a), 0.0));
                }
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3 pi = points[i];
        bool filled[kSectors] = {};
        int open = kSectors;
        fillSectors(i, filled, open, [](double dx, double dy, double dz, double d2) {
            return d2 > 0.0 ? SectorOf(dx, dy, dz, d2) : -1;   // one place shares no direction
        });
        for (int k = 0; k < kSectors; ++k)
            if (!filled[k]) out.push_back(pi + SectorDirection(k, w));
    }
}

// A point and its mirror across a plane are split by that plane, so a cell ends there. A point
// within a hundredth of the slab's thickness of a plane is mirrored that far beyond it, and its
// cell ends up to half as far beyond the plane: a twin closer than that (a point 0.0008 under the
// top of a stack 2.5 thick and 1000 wide) was merged with it by qhull, and the point got no cell.
// The ghosts already placed stay: farther out, they still close the cells sideways.
void CVoronoi3D::AddSlabMirrors(const std::vector<Vector3>& points, std::vector<Vector3>& out) const
{
    const double thickness = m_SlabTop - m_SlabBottom;
    if (!(thickness > 0.0)) return;
    const double least = 1e-2 * thickness;
    for (const Vector3& p : points) {
        if (p.z < m_SlabBottom || p.z > m_SlabTop) continue;
        Vector3 below = p, above = p;
        below.z = m_SlabBottom - std::max(p.z - m_SlabBottom, least);
        above.z = m_SlabTop + std::max(m_SlabTop - p.z, least);
        out.push_back(below);
        out.push_back(above);
    }
}

int CVoronoi3D::CopyPointsToArray(std::vector<double>& array, const std::vector<Vector3>& points)
{
    array.resize(3 * points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        array[3 * i] = points[i].x;
        array[3 * i + 1] = points[i].y;
        array[3 * i + 2] = points[i].z;
    }
    return static_cast<int>(points.size());
}

void CVoronoi3D::Say(const std::string& text) const
{
    if (!m_Progress || !m_Telling) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_ProgressStart).count();
    m_Progress(korvo::Format("[%.1f s] ", seconds) + text);
}

std::string CVoronoi3D::NoMemory(std::size_t formingPoints)
{
    return korvo::Format("no memory for the cells of %zu forming points", formingPoints);
}

// No two points lie farther apart in height than side by side. Only pairs closer side by side
// than the points' whole spread in height can fail, so the points are swept along x.
static bool OneLayer(const std::vector<Vector3>& points)
{
    if (points.empty()) return true;
    double low = points[0].z, high = points[0].z;
    for (const Vector3& p : points) low = std::min(low, p.z), high = std::max(high, p.z);
    const double spread = high - low;
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a].x < points[b].x; });
    for (std::size_t a = 0; a < order.size(); ++a) {
        const Vector3& p = points[order[a]];
        for (std::size_t b = a + 1; b < order.size() && points[order[b]].x - p.x <= spread; ++b) {
            const Vector3& q = points[order[b]];
            const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
            if (dz * dz >= dx * dx + dy * dy) return false;
        }
    }
    return true;
}

bool CVoronoi3D::BuildTissue(const std::vector<Vector3>& points, CMekonData& model)
{
    m_Notes.clear();
    m_Warnings.clear();
    // A large tissue takes minutes: its stages are told as they begin, timed from the start
    // of the generation (or of this build, called alone).
    if (!m_Generating) m_ProgressStart = std::chrono::steady_clock::now();
    m_Telling = m_Progress && points.size() >= m_ProgressFrom;
    try {
        Say(korvo::Format("adding ghost points round the %zu forming points", points.size()));
        std::vector<Vector3> all;
        if (m_CutToSlab) {
            // The cells of a slab stand upright on its middle plane: a point's height within the
            // slab only tilted the faces between neighbours, and a tilted face runs into the
            // top and bottom at another place than its neighbours do, leaving slivers and edges
            // a few hundredths long that the first steps crushed. Only a single layer is laid
            // flat: points above one another (farther apart in height than side by side) are
            // cells stacked in the slab and keep their heights.
            std::vector<Vector3> level = points;
            if (OneLayer(points)) {
                const double middle = 0.5 * (m_SlabBottom + m_SlabTop);
                for (Vector3& p : level)
                    if (p.z >= m_SlabBottom && p.z <= m_SlabTop) p.z = middle;
            }
            AddBoundaryGhostPoints(level, all);
            AddSlabMirrors(level, all);
        } else {
            AddBoundaryGhostPoints(points, all);
        }
        std::vector<double> array;
        const int n = CopyPointsToArray(array, all);
        all = std::vector<Vector3>();
        Say(korvo::Format("qhull: the Voronoi diagram of %d points (%zu forming points and %zu ghosts)", n,
                          points.size(), static_cast<std::size_t>(n) - points.size()));
        CQhullVoronoi qhull;
        if (m_Telling) qhull.m_Progress = [this](const std::string& text) { Say(text); };
        // Memory that qhull failed to give back is logged by the driver; the cells are whole.
        if (!qhull.Run(n, array.data(), model) && !qhull.Built()) {
            // Out of memory is said as such, for the user's own count of points (qhull's
            // holds the ghost points too).
            m_LastError = qhull.OutOfMemory() ? NoMemory(points.size())
                                              : "The Voronoi cells could not be made: " + qhull.LastError();
            return false;
        }
        if (const std::string lost = LostPoints(model, points); !lost.empty()) {
            m_LastError = lost;
            return false;
        }
        Say("finishing the tissue: dropping the ghosts' cells, ids, colours, material and conditions");
        Finish(model, static_cast<int>(points.size()));
    } catch (const std::bad_alloc&) {
        m_LastError = NoMemory(points.size());
        return false;
    }
    return true;
}

// A forming point whose cell qhull did not close (too close to its neighbours for the spread
// of the whole set, say beside a point very far away) would leave a tissue short of a cell,
// whose IDs and volumes no longer match the cells.
std::string CVoronoi3D::LostPoints(const CMekonData& model, const std::vector<Vector3>& points) const
{
    std::vector<std::size_t> lost;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto* cell = dynamic_cast<const Cell3D*>(model.FindElement(static_cast<int>(i)));
        if (!cell || cell->m_Faces.empty()) lost.push_back(i);
    }
    if (lost.empty()) return {};
    std::string text = korvo::Format("%zu of %zu forming points got no cell:", lost.size(), points.size());
    const std::size_t named = std::min<std::size_t>(lost.size(), 20);
    const bool byLine = m_PointLines.size() == points.size(), byId = m_IDs.size() == points.size();
    for (std::size_t k = 0; k < named; ++k) {
        const std::size_t i = lost[k];
        text += k == 0 ? " " : ", ";
        text += byLine ? korvo::Format("line %d", m_PointLines[i]) : korvo::Format("point %zu", i + 1);
        text += byId ? korvo::Format(" (ID %d)", m_IDs[i])
                     : korvo::Format(" (%g %g %g)", points[i].x, points[i].y, points[i].z);
    }
    if (named < lost.size()) text += korvo::Format(" and %zu more", lost.size() - named);
    return text + ". The points lie too close together for the spread of the whole set (a point far from the "
                  "others, say); no tissue was made.";
}

namespace {

// The neighbour-exchange lengths of the foam's cell control, as fractions of its mean edge
// length. An edge is exchanged once it has shrunk to a few hundredths of a mean edge: with the
// fixed exchange length 10 of the control's defaults, on cells some 100 across, more than half
// of all exchanges were of surface creases, where an edge of one cell's surface turns into a
// triangle of the cell at its end and back again; its new edge or triangle, 11 long, was
// pulled back under 10 by the surface tension within four steps, so such a place flipped every
// fourth step for the whole run (91 times in 300 steps on a 4 x 4 x 4 grid). Exchanged only
// when nearly gone, a junction is exchanged a few times at most, the cells lose less of their
// volumes. The fractions follow the foam's own scale, whatever the unit of its points.
constexpr double kExchangeLengthOfMeanEdge = 0.03;
// The viscosity of the foam's material "VI1".
constexpr double kFoamViscosity = 1.0;
// A new triangle or edge on the surface is placed across the faces beside it: the longer its
// edges, the deeper it can pass through them. With 0.3 mean edges the faces of 30 random points
// in a cube crossed by up to 0.19 mean edges, in 448 of 1000 steps, and three cells ended
// crossed; with 0.15 by up to 0.07, in 75 steps, and the foam ends whole. So short a new edge
// is often the shortest of a slender surface face, which the engine leaves to the short-edge
// test (else the surface creases of a 64-cell grid flipped at every other step).
constexpr double kNewEdgeLengthOfMeanEdge = 0.15;

// The tissue's mean edge length, or 0 when it has none (the control keeps its defaults).
double ScaleExchangeLengths(const CMekonData& model, ECCell3D& control)
{
    double sum = 0.0;
    std::size_t edges = 0;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge3DA*>(edge.get())) {
            sum += e->GetLength();
            ++edges;
        }
    const double mean = edges > 0 ? sum / static_cast<double>(edges) : 0.0;
    if (!(mean > 0.0) || !std::isfinite(mean)) return 0.0;   // no edges: the defaults stay
    control.m_MinLength = kExchangeLengthOfMeanEdge * mean;
    control.m_NewLength = kNewEdgeLengthOfMeanEdge * mean;
    return mean;
}

}  // namespace

void CVoronoi3D::Finish(CMekonData& model, int formingPoints)
{
    model.m_Version = 2.0;
    model.m_Dimension = 5;
    model.m_DofsPerNode = 3;
    model.m_InitialConfiguration = true;
    model.m_HistoryRow = false;

    std::vector<int> keep(formingPoints);
    for (int i = 0; i < formingPoints; ++i) keep[i] = i;
    {
        // The look-up lists that overflow are told once, counted and named, by
        // CrowdedJunctions below, not a log line for each edge and face.
        MessageLog::Quiet quiet;
        model.KeepOnlyCells(keep);
    }
    // A face towards a dropped ghost cell is part of the tissue's outer surface: its other
    // side is no cell, never the ghost's point index (which a renumbered cell may take).
    for (auto& [id, face] : model.m_Faces) {
        if (!face) continue;
        for (int* cell : {&face->m_Cell1, &face->m_Cell2})
            if (*cell < 0 || *cell >= formingPoints) *cell = kNoCell;
    }

    korvo::CrtSrand(777);
    std::vector<Cell3D*> cells;
    for (auto& [id, element] : model.m_Elements)
        if (element && IsOfType<Cell3D>(element)) cells.push_back(static_cast<Cell3D*>(element.get()));
    bool byId = m_IDs.size() == cells.size() && !cells.empty();
    if (byId) {
        // The ids name cells in the model: each once, and none among the outside codes.
        std::set<int> seen;
        for (int id : m_IDs)
            if (id < 0 || id >= kNoCell || !seen.insert(id).second) {
                m_Warnings.push_back(korvo::Format(
                    "the forming points' IDs cannot name the cells (ID %d is repeated or out of range); "
                    "the cells keep their point numbers, and take no volume", id));
                byId = false;
                break;
            }
    }
    if (!byId && !m_IDs.empty() && m_Warnings.empty())
        m_Warnings.push_back(korvo::Format("%zu IDs read for %zu cells: the cells keep their point numbers, and take "
                                           "no volume", m_IDs.size(), cells.size()));
    const EngineUtil util;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        Cell3D& cell = *cells[k];
        if (byId) {
            const ColorRGB c = GetPaletteColor(m_IDs[k]);
            cell.SetColor(c.red, c.green, c.blue);
            // A cell whose point has no volume takes its volume from the first step, as any
            // cell whose reference volume is unset. The volumes go by their points' lines: taken
            // in turn, a point without one gave the next cells their neighbours' volumes.
            if (m_PointVolumes.size() == cells.size()) {
                if (std::isfinite(m_PointVolumes[k])) cell.m_Volume = cell.m_InitialVolume = m_PointVolumes[k];
            } else if (k < m_Volumes.size()) {
                cell.m_Volume = cell.m_InitialVolume = m_Volumes[k];
            }
        } else {
            const int blue = static_cast<int>(util.RandomUniform(0.0, 255.0));
            const int green = static_cast<int>(util.RandomUniform(0.0, 255.0));
            const int red = static_cast<int>(util.RandomUniform(0.0, 255.0));
            cell.SetColor(red, green, blue);
        }
    }
    if (byId) {
        // Two passes through ids no cell holds, so a new id may be an old id of another cell.
        std::vector<std::unique_ptr<Element>> held;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const int old = cells[k]->m_ID;
            cells[k]->ChangeID(-2 - static_cast<int>(k));
            held.push_back(std::move(model.m_Elements[old]));
            model.m_Elements.erase(old);
        }
        for (std::size_t k = cells.size(); k-- > 0;) {
            cells[k]->ChangeID(m_IDs[k]);
            model.m_Elements[m_IDs[k]] = std::move(held[k]);
        }
    }

    model.AddMaterial(3, "VI1", kFoamViscosity, 0.0);
    model.AddElementControl(11, "ECCell3D1");
    if (auto it = model.m_ElementControls.find("ECCell3D1"); it != model.m_ElementControls.end()) {
        it->second->SetDefaults();
        if (auto* control = dynamic_cast<ECCell3D*>(it->second.get())) {
            const double defaultExchange = control->m_MinLength, defaultNewEdge = control->m_NewLength;
            if (const double mean = ScaleExchangeLengths(model, *control); mean > 0.0)
                m_Lengths = {mean, control->m_MinLength, control->m_NewLength, defaultExchange, defaultNewEdge};
        }
    }
    // Two node conditions that both held node 0 would repeat the same three equations and
    // leave the step's system singular: the second holds the centroid node of the last
    // forming point instead.
    for (const char* name : {"1", "2"}) {
        model.AddBoundaryCondition(BoundaryCondition::kNode, name);
        if (auto it = model.m_BoundaryConditions.find(name); it != model.m_BoundaryConditions.end()) {
            it->second->SetDefaults();
            if (std::string(name) == "2" && formingPoints > 1)
                if (auto* node = dynamic_cast<BCNode*>(it->second.get())) node->m_NodeID = formingPoints - 1;
        }
    }
    model.m_Controls.Set3DDefaults();
    model.CalculateBoundingBox();
    if (const std::string crowded = CrowdedJunctions(model); !crowded.empty()) m_Warnings.push_back(crowded);
    // The control's lengths follow the cells, but its tensions, the material's viscosity and
    // the step are in the points' own unit: a face tension T on viscosity mu moves a node about
    // T * StepSize / mu in one step, whatever the cells' size. On a cloud in metres that is
    // orders of magnitude more than the cells reach, and the first step swells them by as
    // much (7.5e-15 to 3.2 of volume on a cloud 2e-5 across). Said here, where they are set.
    if (auto it = model.m_ElementControls.find("ECCell3D1"); it != model.m_ElementControls.end())
        if (const auto* control = dynamic_cast<const ECCell3D*>(it->second.get())) {
            double tension = 0.0;
            for (double t : control->m_FaceProperties) tension = std::max(tension, std::fabs(t));
            const double stride = tension * model.m_Controls.m_StepSize / kFoamViscosity;
            const auto reach = FoamCellReach(model);
            if (const auto r = reach.find("ECCell3D1"); r != reach.end() && stride > 0.5 * r->second)
                m_Warnings.push_back(korvo::Format(
                    "the cell control \"ECCell3D1\" pulls with face tensions up to %g, which move a node about %.3g in "
                    "one step of %g (on viscosity %g), while the cells reach only about %.3g from their centroids to "
                    "their faces' centres: the first steps swell the cells by orders of magnitude (the control's "
                    "lengths follow the cells, its tensions are in the points' own unit: scale the tensions or the "
                    "StepSize to the cells before running)",
                    tension, stride, model.m_Controls.m_StepSize, kFoamViscosity, r->second));
        }

    // Each cell given a volume: what its faces enclose against it.
    m_GivenVolumeRatios.clear();
    for (Cell3D* cell : cells)
        if (cell->m_InitialVolume > 0.0)
            m_GivenVolumeRatios.emplace_back(cell->m_ID, cell->VolumeOfFaces() / cell->m_InitialVolume);

    // A cell whose every face lies on the outside (a forming point far from all others, its
    // cell closed by its own ghosts) is tied to nothing: a run stops singular at step 0.
    std::vector<int> alone;
    for (const Cell3D* cell : cells) {
        bool touches = false;
        for (int faceId : cell->m_Faces) {
            const CSFace* face = model.FindFace(faceId);
            if (!face) continue;
            const int other = face->m_Cell1 == cell->m_ID ? face->m_Cell2 : face->m_Cell1;
            if (other != cell->m_ID && other < kNoCell && model.FindElement(other)) {
                touches = true;
                break;
            }
        }
        if (!touches) alone.push_back(cell->m_ID);
    }
    if (!alone.empty()) {
        std::string ids;
        for (std::size_t k = 0; k < alone.size() && k < 20; ++k) ids += korvo::Format(k ? ", %d" : "%d", alone[k]);
        if (alone.size() > 20) ids += korvo::Format(" and %zu more", alone.size() - 20);
        const bool one = alone.size() == 1;
        m_Notes.push_back(korvo::Format("cell%s %s touch%s no other cell: nothing ties %s to the rest of the tissue, and "
                                        "unless a condition holds %s a run stops at step 0 on a singular system",
                                        one ? "" : "s", ids.c_str(), one ? "es" : "", one ? "it" : "them",
                                        one ? "it" : "them"));
    }
}

// Points on a common sphere (a regular grid, a symmetric cluster, or within rounding of one)
// meet in Voronoi vertices where more than four edges end and along Voronoi edges shared by
// more than three faces. The model keeps four edges per node and three faces per edge in its
// look-up lists, which the neighbour exchanges of a run read: the rest are left out. The
// tissue is written and runs, but the user is told where, and the way round it.
std::string CVoronoi3D::CrowdedJunctions(const CMekonData& model)
{
    std::map<long long, int> edgesAtNode;
    std::map<int, int> facesAtEdge;
    for (const auto& [id, edge] : model.m_Edges) {
        if (!edge || !IsOfType<CSEdge3DA>(edge)) continue;
        ++edgesAtNode[edge->m_Node1];
        if (edge->m_Node2 != edge->m_Node1) ++edgesAtNode[edge->m_Node2];
    }
    for (const auto& [id, face] : model.m_Faces)
        if (face)
            for (int e : std::set<int>(face->m_Edges.begin(), face->m_Edges.end())) ++facesAtEdge[e];
    std::vector<long long> nodes, edges;
    for (const auto& [node, count] : edgesAtNode)
        if (count > Node::kEdgeSlots) nodes.push_back(node);
    for (const auto& [edge, count] : facesAtEdge)
        if (count > CSEdge3DA::kFaceSlots && model.FindEdge(edge) && IsOfType<CSEdge3DA>(model.FindEdge(edge)))
            edges.push_back(edge);
    if (nodes.empty() && edges.empty()) return {};
    auto named = [](const char* what, const std::vector<long long>& ids) {
        constexpr std::size_t kNamed = 5;
        std::string text = korvo::Format("%s%s", what, ids.size() == 1 ? "" : "s");
        for (std::size_t k = 0; k < ids.size() && k < kNamed; ++k) text += korvo::Format(k ? ", %lld" : " %lld", ids[k]);
        if (ids.size() > kNamed) text += korvo::Format(" and %zu more", ids.size() - kNamed);
        return text;
    };
    std::string text;
    if (!nodes.empty())
        text = korvo::Format("%zu node%s where more than four edges meet (%s)", nodes.size(), nodes.size() == 1 ? "" : "s",
                             named("node", nodes).c_str());
    if (!edges.empty())
        text += korvo::Format("%s%zu edge%s shared by more than three faces (%s)", text.empty() ? "" : " and ",
                              edges.size(), edges.size() == 1 ? "" : "s", named("edge", edges).c_str());
    return "the tissue has " + text + ": forming points on a common sphere, or within rounding of one (a regular grid, a symmetric "
                  "cluster), meet there, and the model's look-up lists keep only four edges per node and three "
                  "faces per edge, so a run's neighbour exchanges do not see the others; forming points moved a "
                  "little off the grid avoid this";
}

std::string CVoronoi3D::ModelFileFor(const std::string& output, std::string& why)
{
    why.clear();
    std::error_code ec;
    if (output.empty()) {
        why = "no output file was named";
        return {};
    }
    if (std::filesystem::is_directory(output, ec) || output.back() == '/') {
        why = output + " is a folder; name the model file to write in it (for example " +
              (std::filesystem::path(output) / "tissue.txt").lexically_normal().string() + ")";
        return {};
    }
    const std::string written = SnapshotFileName(output, 0.0, true);
    if (std::filesystem::path(written).filename() == ".txt") {
        why = "the output name " + output + " has nothing before its first \".\", so the model would be the hidden file " +
              written + "; give it a name such as tissue.txt";
        return {};
    }
    return written;
}

bool CVoronoi3D::Generate(const Voronoi3DParameters& settings, double& /*radiusMean*/, double& /*radiusStdDev*/,
                          double& /*radiusMin*/, double& /*radiusMax*/)
{
    m_LastError.clear();
    m_Notes.clear();
    m_Warnings.clear();
    m_WrittenFile.clear();
    m_Lengths = {};
    if (ModelFileFor(settings.OutputFile, m_LastError).empty()) return false;
    m_Settings = settings;
    m_Settings.SpacingMode = 3;
    m_Settings.PeriodicBC = false;
    m_Settings.ForcePeriodic = false;
    m_Settings.MinSpacing = 0.8 / std::cbrt(static_cast<double>(m_Settings.NumPoints)) *
                            std::cbrt(m_Settings.BoxX * m_Settings.BoxY * m_Settings.BoxZ) * 1.1 *
                            m_Settings.SpacingFactor;
    std::vector<Vector3> points;
    m_ProgressStart = std::chrono::steady_clock::now();
    m_Telling = false;
    int read = -1;
    try {
        read = ReadFormingPoints(m_Settings.CustomSpacingFile, points);
    } catch (const std::bad_alloc&) {
        m_LastError = "no memory to read the forming points of " + m_Settings.CustomSpacingFile;
        return false;
    }
    if (read < 0) return false;
    if (read < 2) {
        m_LastError = korvo::Format("%s holds %d forming point%s; a tissue needs at least 2",
                                    m_Settings.CustomSpacingFile.c_str(), read, read == 1 ? "" : "s");
        return false;
    }
    m_Telling = m_Progress && points.size() >= m_ProgressFrom;
    Say(korvo::Format("%d forming points read from %s", read, m_Settings.CustomSpacingFile.c_str()));
    CMekonData model(m_Settings.OutputFile);
    m_Generating = true;
    const bool built = BuildTissue(points, model);
    m_Generating = false;
    if (!built) return false;
    m_Warnings.insert(m_Warnings.begin(), m_ReadWarnings.begin(), m_ReadWarnings.end());
    // Written without the engine's log, which would say a failure a second time on standard
    // output: the caller reports LastError.
    model.m_SnapshotName = SnapshotFileName(model.m_FileName, 0.0, model.m_InitialConfiguration);
    std::string error;
    Say("writing the tissue to " + model.m_SnapshotName);
    int written = 0;
    try {
        written = WriteLoadableModelFile(model, model.m_SnapshotName, false, &error);
    } catch (const std::bad_alloc&) {
        m_LastError = NoMemory(points.size()) + " (while the tissue was written; no file was written)";
        return false;
    }
    if (written != 1) {
        m_LastError = error.empty() ? "The tissue could not be written to " + model.m_SnapshotName
                                    : "The tissue could not be written: " + error;
        return false;
    }
    m_WrittenFile = model.m_SnapshotName;
    return true;
}
