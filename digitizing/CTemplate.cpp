/*
 * Finds which positions of an image lie in a parallelogram or polygon and turns them into samples,
 * search candidates or a mean. The walks share one pattern: take the bounding box, narrow each row
 * to its inside span, then step along it and drop what lies outside the image. Sampling and
 * candidate search work in physical units through PixelMap and PhysicalBounds, while
 * GetPixelLocations and MeanImageValue use the template's numbers directly as pixels. Both kinds
 * of shape go through one sampling routine.
 */
#include "digitizing/CTemplate.h"

#include <algorithm>
#include <cmath>

#include "images/Image.h"
#include "platform/geometry/PointInPolygon2.h"

PixelMap PixelMap::Of(const Image& image) {
    PixelMap map;
    if (const CImageDistort* d = image.GetCoordinateMap()) {
        map.fx = d->GetScaleX();
        map.fy = d->GetScaleY();
        map.cx = d->ToPixelX(0.0);
        map.cy = d->ToPixelY(0.0);
        // The conversions to pixels divide by the scale, so a scale of 0 is replaced by 1.
        if (map.fx == 0.0) map.fx = 1.0;
        if (map.fy == 0.0) map.fy = 1.0;
    }
    return map;
}

// The casts cut toward zero: an edge at -25.6 gives the bound -25, and the walks pass over
// positions between the two. With 100 columns, the origin at column 50 and a scale of 0.5, x runs
// from -25 to 25.
PhysicalBounds PhysicalBounds::Of(const Image& image, const PixelMap& map) {
    PhysicalBounds b;
    b.minX = static_cast<int>(map.ToPhysicalX(0.0));
    b.maxX = static_cast<int>(map.ToPhysicalX(image.GetWidth()));
    b.minY = static_cast<int>(map.ToPhysicalY(0.0));
    b.maxY = static_cast<int>(map.ToPhysicalY(image.GetHeight()));
    return b;
}

// The corners are centre ± u ± v, so the absolute parts of both half-axes add up to the half
// extent. Floor and ceil widen the box to whole units so that no edge is lost.
void CTemplate::GetBoundingBox(int& xMin, int& xMax, int& yMin, int& yMax) const {
    const float ex = static_cast<float>(std::fabs(m_u.X()) + std::fabs(m_v.X()));
    const float ey = static_cast<float>(std::fabs(m_u.Y()) + std::fabs(m_v.Y()));
    xMin = static_cast<int>(std::floor(m_centre.X() - ex));
    xMax = static_cast<int>(std::ceil(m_centre.X() + ex));
    yMin = static_cast<int>(std::floor(m_centre.Y() - ey));
    yMax = static_cast<int>(std::ceil(m_centre.Y() + ey));
}

// Writes the point as corner + s (2u) + t (2v), with the corner at centre - u - v, and solves for
// s and t; inside means both lie in [0, 1]. With centre (0, 0), u = (10, 0) and v = (0, 10), the
// point (5, 0) gives t = 10 / 20 = 0.5 and s = 15 / 20 = 0.75. The elimination divides by ux,
// hence the early exit for 0.
bool CTemplate::IsInside(double x, double y) const {
    if (m_u.X() == 0.0) return true;
    const double px = m_centre.X() - m_u.X() - m_v.X(), py = m_centre.Y() - m_u.Y() - m_v.Y();
    const double ux = 2.0 * m_u.X(), uy = 2.0 * m_u.Y(), vx = 2.0 * m_v.X(), vy = 2.0 * m_v.Y();
    const double denominator = vy - uy * vx / ux;
    if (denominator == 0.0) return true;   // a flat parallelogram: no solvable test either
    const double t = ((y - py) - uy * (x - px) / ux) / denominator;
    if (t < 0.0 || t > 1.0) return false;
    const double s = ((x - px) - vx * t) / ux;
    return s >= 0.0 && s <= 1.0;
}

// Trims the row from both ends until each end tests inside. A parallelogram is convex, so
// everything between the two ends is inside as well. In a row with no inside position l runs up to
// r, and the last test tells this apart from a span of one position.
bool CTemplate::RowSpan(double y, int xMin, int xMax, int& l, int& r) const {
    l = xMin;
    r = xMax;
    while (l < r && !IsInside(l, y)) ++l;
    while (r > l && !IsInside(r, y)) --r;
    return !(l == r && !IsInside(l, y));
}

namespace {

// Where a walk of `step` from `at` may start when every position before `lowest` lies outside
// the image: a start more than ten thousand steps before it moves to one step before it, so that
// a window typed far larger than the image is not walked through the empty space around it.
// Nearer starts stay as they are, so the positions taken are the same to the last bit.
double SkipTowards(double at, double lowest, double step)
{
    // Moving by a whole number of steps keeps the walk on its grid. From -50000 towards 0 in steps
    // of 2 there are 25000 steps, so the start moves on by 24999 of them to -2.
    const double steps = (lowest - at) / step;
    if (steps > 1e4) at += (std::floor(steps) - 1.0) * step;
    return at;
}

// The shared walk of CutPixels: rows and positions `step` pixels apart in physical units,
// kept inside the image's physical bounds, each sample read at its nearest pixel.
template <class Shape>
int CutPixelsOf(const Shape& shape, int xMin, int xMax, int yMin, int yMax, const Image* image,
                std::vector<CfPixel>* pixels, int* mean, int step) {
    const PixelMap map = PixelMap::Of(*image);
    const PhysicalBounds b = PhysicalBounds::Of(*image, map);
    const double xStep = step * map.fx, yStep = step * map.fy;
    const int width = image->GetWidth(), height = image->GetHeight();
    // The samples are appended to whatever the list already holds, but the sum and count, and so
    // the mean, cover only those added here.
    long long sum = 0;
    std::size_t count = 0;
    // A step that is zero or negative would never reach the end of the loops; such a call adds
    // nothing and yields a mean of 0.
    if (xStep > 0.0 && yStep > 0.0) {
        // Upper estimate of the grid positions in the box, used to reserve memory once. Above ten
        // million nothing is reserved, since a huge window may hold few positions inside the
        // image, and the list grows as needed.
        const double most = (std::floor((yMax - yMin) / yStep) + 1.0) * (std::floor((xMax - xMin) / xStep) + 1.0);
        if (most > 0.0 && most < 1e7) pixels->reserve(pixels->size() + static_cast<std::size_t>(most));
        for (double y = SkipTowards(yMin, b.minY, yStep); y <= yMax; y += yStep) {
            if (y >= b.maxY) break;   // every later row lies below the image
            int l, r;
            if (!shape.Span(y, xMin, xMax, l, r)) continue;
            if (y < b.minY || y >= b.maxY) continue;
            // Rounding to the nearest pixel can step over the edge even within the bounds: with
            // 100 rows and a scale of 1, y = 99.6 gives row 100.
            const int row = static_cast<int>(std::floor(map.ToPixelY(y) + 0.5));
            if (row < 0 || row >= height) continue;   // rounding past the last row
            for (double x = SkipTowards(l, b.minX, xStep); x <= r; x += xStep) {
                if (x >= b.maxX) break;
                if (x < b.minX || x >= b.maxX) continue;
                const int col = static_cast<int>(std::floor(map.ToPixelX(x) + 0.5));
                if (col < 0 || col >= width) continue;
                const std::uint16_t v = image->GetBits(col, row, 10);
                // The position stored is that of the pixel read, not of the walk, so that position
                // and value belong together after rounding.
                pixels->emplace_back(static_cast<float>(map.ToPhysicalX(col)), static_cast<float>(map.ToPhysicalY(row)),
                                     v, true);
                sum += v;
                ++count;
            }
        }
    }
    const int m = count ? static_cast<int>(static_cast<double>(sum) / static_cast<double>(count) + 0.5) : 0;
    if (mean) *mean = m;
    return m;
}

}  // namespace

namespace {
// Gives the parallelogram the Span call that CutPixelsOf expects; the polygon's counterpart
// follows, so both shapes use the same walk without a common base class.
struct ParallelogramScan {
    const CTemplate& t;
    bool Span(double y, int xMin, int xMax, int& l, int& r) const { return t.RowSpan(y, xMin, xMax, l, r); }
};
// The span runs from the first to the last whole x that tests inside the polygon; positions
// between them are not tested.
struct PolygonScan {
    const CPolygonTemplate& p;
    bool Span(double y, int xMin, int xMax, int& l, int& r) const {
        l = xMin;
        r = xMax;
        while (l < r && !p.IsInside(l, y)) ++l;
        while (r > l && !p.IsInside(r, y)) --r;
        return !(l == r && !p.IsInside(l, y));
    }
};
}  // namespace

int CTemplate::CutPixels(const Image* image, std::vector<CfPixel>* pixels, int* mean, int step) const {
    int xMin, xMax, yMin, yMax;
    GetBoundingBox(xMin, xMax, yMin, yMax);
    return CutPixelsOf(ParallelogramScan{*this}, xMin, xMax, yMin, yMax, image, pixels, mean, step);
}

void CTemplate::GetSearchLocations(const Image* image, std::vector<CnPixelLoc>* out, int step,
                                   bool sortFromCentre) const {
    int xMin, xMax, yMin, yMax;
    GetBoundingBox(xMin, xMax, yMin, yMax);
    const PixelMap map = PixelMap::Of(*image);
    const PhysicalBounds b = PhysicalBounds::Of(*image, map);
    const double xStep = step * map.fx, yStep = step * map.fy;
    // Entries already in the list stay in place: only those from this index on are sorted below.
    const std::size_t first = out->size();
    if (xStep > 0.0 && yStep > 0.0) {
        for (double y = SkipTowards(yMin, b.minY, yStep); y <= yMax; y += yStep) {
            if (y >= b.maxY) break;   // every later row lies below the image
            int l, r;
            if (!RowSpan(y, xMin, xMax, l, r)) continue;
            if (y < b.minY || y >= b.maxY) continue;
            for (double x = SkipTowards(l, b.minX, xStep); x <= r; x += xStep) {
                if (x >= b.maxX) break;
                if (x < b.minX || x >= b.maxX) continue;
                // Truncation can make neighbours equal: at a spacing of 0.5 the positions 3.0 and
                // 3.5 both become 3.
                out->emplace_back(static_cast<int>(x), static_cast<int>(y));
            }
        }
    }
    if (!sortFromCentre) return;
    // Distance in the window's own axes: d = s u + t v. A window whose axes cannot be solved
    // falls back on the plain distance, so the order stays a strict one.
    const double ux = m_u.X(), uy = m_u.Y(), vx = m_v.X(), vy = m_v.Y();
    // The same elimination as in IsInside, here with the half-axes themselves. With u = (10, 0)
    // and v = (0, 5), a location 10 to the right and one 5 below the centre both get the key 1, so
    // the order grows outwards in the window's shape.
    const double den = ux != 0.0 ? vy - uy * vx / ux : 0.0;
    auto key = [&](const CnPixelLoc& p) {
        const double dx = p.m_x - m_centre.X(), dy = p.m_y - m_centre.Y();
        if (ux == 0.0 || den == 0.0) return std::sqrt(dx * dx + dy * dy);
        const double t = (dy - uy * dx / ux) / den;
        const double s = (dx - t * vx) / ux;
        return std::sqrt(s * s + t * t);
    };
    // Keys with the locations' places sorted, then the locations moved: plain pairs sort faster.
    std::vector<std::pair<double, std::size_t>> keyed;
    keyed.reserve(out->size() - first);
    for (std::size_t i = first; i < out->size(); ++i) keyed.emplace_back(key((*out)[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CnPixelLoc> sorted;
    sorted.reserve(keyed.size());
    // The places in keyed refer to the unsorted list, so the sorted copy is completed before
    // anything in it is overwritten.
    for (const auto& k : keyed) sorted.push_back((*out)[k.second]);
    std::copy(sorted.begin(), sorted.end(), out->begin() + static_cast<std::ptrdiff_t>(first));
}

// Not clipped to an image: the locations may be negative or lie past its edges, and the caller has
// to check them before reading pixels.
void CTemplate::GetPixelLocations(std::vector<CnPixelLoc>* out) const {
    out->clear();
    int xMin, xMax, yMin, yMax;
    GetBoundingBox(xMin, xMax, yMin, yMax);
    for (int y = yMin; y <= yMax; ++y) {
        int l, r;
        if (!RowSpan(y, xMin, xMax, l, r)) continue;
        for (int x = l; x <= r; ++x) out->emplace_back(x, y);
    }
}

double CTemplate::MeanImageValue(const Image* image, int step) const {
    int xMin, xMax, yMin, yMax;
    GetBoundingBox(xMin, xMax, yMin, yMax);
    // A step below 1 would keep the loops from ending, so it gets the same answer as a template
    // without pixels in the image.
    if (yMax < yMin || step < 1) return -1.0;
    const int width = image->GetWidth(), height = image->GetHeight();
    double sum = 0.0;
    long long count = 0;
    for (int y = yMin; y <= yMax; y += step) {
        int l, r;
        if (!RowSpan(y, xMin, xMax, l, r)) continue;
        if (y < 0 || y >= height) continue;
        for (int x = l; x <= r; x += step) {
            if (x < 0 || x >= width) continue;
            sum += image->Get(x, y);
            ++count;
        }
    }
    return count ? sum / static_cast<double>(count) : -1.0;
}

// ---------------------------------------------------------------- polygon template

void CPolygonTemplate::SetVertices(std::vector<Vector2> vertices) {
    m_vertices = std::move(vertices);
    // Counted from the member, because the argument has been moved from by now. Writing m_vertices
    // directly would leave m_count behind.
    m_count = static_cast<int>(m_vertices.size());
}

void CPolygonTemplate::GetBoundingBox(int& xMin, int& xMax, int& yMin, int& yMax) const {
    if (m_vertices.empty()) return;
    double x0 = m_vertices[0].x, x1 = x0, y0 = m_vertices[0].y, y1 = y0;
    for (const Vector2& v : m_vertices) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    xMin = static_cast<int>(x0);
    xMax = static_cast<int>(x1);
    yMin = static_cast<int>(y0);
    yMax = static_cast<int>(y1);
}

bool CPolygonTemplate::IsInside(double x, double y) const { return PointInPolygon(m_vertices, Vector2(x, y)); }

int CPolygonTemplate::CutPixels(const Image* image, std::vector<CfPixel>* pixels, int* mean, int step) const {
    // An empty range to begin with: GetBoundingBox writes nothing without vertices, and the walk
    // then takes no rows and returns 0.
    int xMin = 0, xMax = -1, yMin = 0, yMax = -1;
    GetBoundingBox(xMin, xMax, yMin, yMax);
    return CutPixelsOf(PolygonScan{*this}, xMin, xMax, yMin, yMax, image, pixels, mean, step);
}

// ---------------------------------------------------------------- search parameters

CSearchParam::CSearchParam() : m_F(2, 2, 0.0) {}

Matrix2 CSearchParam::GetMatrix() const {
    const matrixT<double>& f = m_F;
    return Matrix2(f(0, 0), f(0, 1), f(1, 0), f(1, 1));
}

void CSearchParam::SetMatrix(const Matrix2& f) {
    // m_F is open to callers and may have another size; it is made 2 x 2 before the four elements
    // are written.
    m_F.SetSize(2, 2);
    m_F(0, 0) = f(0, 0);
    m_F(0, 1) = f(0, 1);
    m_F(1, 0) = f(1, 0);
    m_F(1, 1) = f(1, 1);
}
