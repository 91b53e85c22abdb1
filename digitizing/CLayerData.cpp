/*
 * Edits a layer's points and turns them into a spline, samples, line pieces and pixels. The curve
 * is not stored: each method that needs it calls FitSpline, which works from the points as they
 * are at that moment and gives null below two points. m_points and m_pointIds run in parallel, so
 * every insertion or removal is made in both, with -1 as the id of a new point. Positions passed
 * in are divided by the scales sx and sy to reach the points' coordinates, so the scales must not
 * be zero.
 */
#include "digitizing/CLayerData.h"

#include <cmath>

#include "digitizing/CTemplate.h"
#include "platform/Format.h"

namespace {
// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
int Trunc(double v) { return static_cast<int>(v); }
}  // namespace

std::unique_ptr<NaturalSpline2> CLayerData::FitSpline() const {
    const int n = static_cast<int>(m_points.size());
    if (n < 2) return nullptr;
    std::vector<Vector2> points = m_points;
    // A closed curve repeats its first point at the end, which adds the closing segment. Four
    // points give 4 segments with times 0 to 4 when closed, and 3 segments with times 0 to 3 when
    // open. The parameter therefore equals the point index at each knot.
    if (m_closed) points.push_back(m_points.front());
    const int segments = static_cast<int>(points.size()) - 1;
    std::vector<double> times(points.size());
    for (std::size_t i = 0; i < times.size(); ++i) times[i] = static_cast<double>(i);
    return std::make_unique<NaturalSpline2>(m_closed ? NaturalSpline2::EndType::Closed : NaturalSpline2::EndType::Free,
                                            segments, times.data(), points.data());
}

std::vector<Vector2> CLayerData::SampleEvenly(const NaturalSpline2& curve, int count) {
    std::vector<Vector2> samples;
    if (count <= 0) return samples;
    // One sample has no spacing to divide by: it is the curve's start.
    if (count == 1) {
        samples.push_back(curve.GetPosition(curve.GetMinTime()));
        return samples;
    }
    // Both ends are sampled, hence count - 1 gaps: a length of 100 with 5 samples gives positions
    // at 0, 25, 50, 75 and 100.
    const double spacing = curve.GetTotalLength() / (count - 1);
    samples.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double s = i * spacing;
        const float tolerance = 1e-6f;
        // The arc-length search stays inside the parameter range, so no run-away result needs
        // a looser tolerance.
        const float t = static_cast<float>(curve.GetTime(s, 32, tolerance));
        samples.push_back(curve.GetPosition(t));
    }
    return samples;
}

bool CLayerData::SampleCurve(int& count, std::vector<Vector2>& points) const {
    const std::unique_ptr<NaturalSpline2> curve = FitSpline();
    if (!curve) return false;
    // Samples lie about 2 units apart: a length of 100 gives 51. When no curve can be fitted,
    // count and points keep their old values.
    count = Trunc(curve->GetTotalLength() * 0.5 + 1.0);
    points = SampleEvenly(*curve, count);
    return true;
}

bool CLayerData::DivideIntoSegments(int n) {
    const std::unique_ptr<NaturalSpline2> curve = FitSpline();
    if (!curve || n < 0) return false;
    // n segments need n + 1 points, and n = 0 leaves just the curve's start. The old ids belong to
    // points that are gone, so all become -1, and a selected index past the new end is dropped.
    m_points = SampleEvenly(*curve, n + 1);
    m_pointIds.assign(m_points.size(), -1);
    DropStaleSelection();
    return true;
}

bool CLayerData::AddPointsBetween(int) const { return FitSpline() != nullptr; }

void CLayerData::AddPoint(int x, int y, double sx, double sy) {
    m_points.emplace_back(x / sx, y / sy);
    m_pointIds.push_back(-1);
}

void CLayerData::InsertPoint(int x, int y, double sx, double sy) {
    if (m_points.size() < 2) return;
    double distance = 0.0;
    // The new point goes next to its nearest neighbour, on the side that gives the shorter curve.
    // For (12,0) among (0,0), (10,0), (20,0) the nearest is index 1; placing it after gives 0, 10,
    // 12, 20, while placing it before doubles back and is longer.
    const int k = FindNearestPoint(x, y, distance, sx, sy);
    const Vector2 q(x / sx, y / sy);
    // Puts the point in for the measurement and takes it out again, so both trials start from the
    // same points. With the two points required above there are at least three here, so FitSpline
    // does not return null.
    const auto lengthWith = [&](int at) {
        m_points.insert(m_points.begin() + at, q);
        m_pointIds.insert(m_pointIds.begin() + at, -1);
        const double length = FitSpline()->GetTotalLength();
        m_points.erase(m_points.begin() + at);
        m_pointIds.erase(m_pointIds.begin() + at);
        return length;
    };
    const double after = lengthWith(k + 1);
    const double before = lengthWith(k);
    const int at = after < before ? k + 1 : k;
    m_points.insert(m_points.begin() + at, q);
    m_pointIds.insert(m_pointIds.begin() + at, -1);
}

bool CLayerData::DeleteSelectedPoint() {
    if (!IsPointIndex(m_selected)) {
        DropStaleSelection();
        return false;
    }
    m_points.erase(m_points.begin() + m_selected);
    m_pointIds.erase(m_pointIds.begin() + m_selected);
    // The point that followed becomes the selected one; past the end nothing stays selected.
    DropStaleSelection();
    return true;
}

bool CLayerData::MoveSelectedPoint(int dx, int dy, double sx, double sy) {
    if (!IsPointIndex(m_selected)) return false;
    // An offset is only scaled: dx = 10 at sx = 2 moves the point by 5.
    m_points[static_cast<std::size_t>(m_selected)] += Vector2(dx / sx, dy / sy);
    return true;
}

bool CLayerData::SetSelectedPointID(int id) {
    if (!IsPointIndex(m_selected)) return false;
    m_pointIds[static_cast<std::size_t>(m_selected)] = id;
    return true;
}

std::string CLayerData::GetSelectedPointText() const {
    if (!IsPointIndex(m_selected)) return {};
    const Vector2& p = m_points[static_cast<std::size_t>(m_selected)];
    // Shows the point's id, not its index, so a point without an id reads as -1; the coordinates
    // are rounded to whole numbers.
    return korvo::Format("Point %d  (%.0f,%.0f)", m_pointIds[static_cast<std::size_t>(m_selected)], p.X(), p.Y());
}

int CLayerData::FindNearestPoint(int x, int y, double& distance, double sx, double sy) const {
    // The position is cut to a whole unit before measuring: x = 15 at sx = 2 gives 7.
    const double px = Trunc(x / sx), py = Trunc(y / sy);
    double best = 9999999999.0;
    int index = -1;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const double d = std::hypot(m_points[i].X() - px, m_points[i].Y() - py);
        // On equal distances the lower index wins. Without points the result is -1 and the
        // distance stays at the huge start value.
        if (d < best) {
            best = d;
            index = static_cast<int>(i);
        }
    }
    distance = best;
    return index;
}

bool CLayerData::SelectNearestPoint(int x, int y, double sx, double sy) {
    double distance = 0.0;
    const int nearest = FindNearestPoint(x, y, distance, sx, sy);
    const int old = m_selected;
    // The old selection is kept so that InvalidateSelection can repaint both the point that lost
    // the mark and the one that gained it.
    m_previousSelected = old;
    // The limit is in the points' units, not display pixels: at scale 2 it reaches just under 20
    // pixels. A click farther from all points clears the selection.
    m_selected = nearest >= 0 && distance < 10.0 ? nearest : -1;
    return m_selected != old;
}

void CLayerData::InvalidateSelection(const std::function<void(int, int, int, int)>& invalidate, double sx,
                                     double sy) const {
    if (!m_active) return;
    for (const int index : {m_selected, m_previousSelected}) {
        if (!IsPointIndex(index)) continue;
        const Vector2& p = m_points[static_cast<std::size_t>(index)];
        // The coordinate is cut before and after scaling: 10.7 at scale 2 gives 20, not 21.
        const int cx = Trunc(Trunc(p.X()) * sx), cy = Trunc(Trunc(p.Y()) * sy);
        invalidate(cx - m_vertexSize - 1, cy - m_vertexSize - 1, cx + m_vertexSize, cy + m_vertexSize);
    }
}

int CLayerData::BuildCurveSegments(std::vector<std::pair<int, int>>& starts,
                                   std::vector<std::pair<int, int>>& ends) const {
    starts.clear();
    ends.clear();
    const std::unique_ptr<NaturalSpline2> curve = FitSpline();
    if (!curve) return 0;
    for (int k = 0; k < curve->GetSegments(); ++k) {
        const double t0 = curve->GetKnotTime(k), t1 = curve->GetKnotTime(k + 1);
        // Pieces are about 3 units long: a span of 10 gives 3. A span shorter than 3 gives none,
        // which also keeps m = 0 out of the division below.
        const int m = Trunc(curve->GetLength(t0, t1) / 3.0);
        if (m <= 0) continue;
        // The pieces are equal in parameter, not in length, and each starts where the previous one
        // of its span ends.
        const double dt = (t1 - t0) / m;
        for (int j = 0; j < m; ++j) {
            const Vector2 a = curve->GetPosition(t0 + j * dt), b = curve->GetPosition(t0 + (j + 1) * dt);
            starts.emplace_back(Trunc(a.X()), Trunc(a.Y()));
            ends.emplace_back(Trunc(b.X()), Trunc(b.Y()));
        }
    }
    return 1;
}

void CLayerData::RasterizeCurve(std::vector<std::pair<int, int>>& out, int thickness) const {
    std::vector<std::pair<int, int>> starts, ends;
    BuildCurveSegments(starts, ends);
    std::vector<CnPixelLoc> collected, piece;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const auto [x0, y0] = starts[i];
        const auto [x1, y1] = ends[i];
        CTemplate segment;
        segment.m_centre = Vector2((x0 + x1) / 2.0, (y0 + y1) / 2.0);
        // m_u runs from the centre to the piece's end and m_v is perpendicular to it with length
        // `thickness`. For (0,0) to (6,0) and thickness 2, the centre is (3,0), m_u is (3,0) and
        // m_v is (0,-2).
        segment.m_u = Vector2(x1 - segment.m_centre.X(), y1 - segment.m_centre.Y());
        const double length = segment.m_u.Length();
        // Both ends may have been cut to the same pixel; the zero vector then avoids dividing by a
        // length of 0.
        segment.m_v = length > 1e-8 ? Vector2(segment.m_u.Y(), -segment.m_u.X()) * (thickness / length) : Vector2(0.0, 0.0);
        segment.GetPixelLocations(&piece);
        collected.insert(collected.end(), piece.begin(), piece.end());
    }
    // Pixels are appended to what `out` already holds, and a pixel covered by two pieces can
    // appear twice.
    for (const CnPixelLoc& p : collected) out.emplace_back(p.m_x, p.m_y);
}

void CLayerData::DropStaleSelection() {
    // Needed after the point list shrinks; an index that is still in range stays, even if it now
    // names another point.
    if (!IsPointIndex(m_selected)) m_selected = -1;
    if (!IsPointIndex(m_previousSelected)) m_previousSelected = -1;
}
