// Area, centroid and shape moments of a Cell2D, measured on its node polygon (the edges
// taken as straight segments) at the nodes' current positions.

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kFourPi = 12.56637061436;

// The first n points of xs and ys as pairs (x, y), in this thread's scratch.
const double* PointPairs(const std::vector<double>& xs, const std::vector<double>& ys, std::size_t n)
{
    thread_local std::vector<double> pairs;
    return Cell::InterleavePoints(xs, ys, n, pairs);
}

// Cell2D::GetPolygonCentroidAndArea over n point pairs (see PointPairs).
void CornerCentroidAndArea(const double* xy, std::size_t n, double& cx, double& cy, double& area, double& x0,
                           double& y0)
{
    cx = cy = area = x0 = y0 = 0.0;
    if (n == 0) return;
    // Fan of triangles about the node mean, each counted with its unsigned area (the same
    // centroid as the node-based cells'), so the area is never negative. The smallest x and y
    // come from the same walk over the points, as std::min_element finds them.
    double lowest[2] = {0.0, 0.0};
    Cell::GetCentroidOfPointPairs(cx, cy, area, xy, n, lowest);
    x0 = std::floor(lowest[0] - 1.0);
    y0 = std::floor(lowest[1] - 1.0);
}

}  // namespace

double Cell2D::CalculateArea()
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    m_Area = GetPolygonArea();
    return m_Area;
}

double Cell2D::GetPerimeter() const
{
    double p = 0.0;
    for (int id : m_Edges)
        if (const CSEdge2DA* e = FindEdge2D(id)) p += e->GetLength();
    return p;
}

double Cell2D::GetCircularity()
{
    const double area = CalculateArea();
    const double p = GetPerimeter();
    return kFourPi * area / p / p;
}

Vector2 Cell2D::GetPointCentroid()
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    Vector2 sum;
    int count = 0;
    for (int id : m_NodeIDs) {
        sum += Vector2(GetNodeX(id), GetNodeY(id));
        ++count;
    }
    for (int id : m_Edges)
        if (const CSEdge2DA* e = FindEdge2D(id))
            for (const Vector2& p : e->m_ShapeNodes) {
                sum += p;
                ++count;
            }
    return sum / static_cast<double>(count);   // no point: the largest double in x and y
}

void Cell2D::GetPolygonCentroidAndArea(const std::vector<double>& xs, const std::vector<double>& ys, double& cx,
                                       double& cy, double& area, double& x0, double& y0) const
{
    const std::size_t n = std::min(xs.size(), ys.size());
    CornerCentroidAndArea(PointPairs(xs, ys, n), n, cx, cy, area, x0, y0);
}

Vector2 Cell2D::GetCentroid()
{
    SetNodesFromEdges();
    std::vector<double> xs, ys;
    GetNodeXYLists(xs, ys);
    double cx = 0.0, cy = 0.0, area = 0.0, x0 = 0.0, y0 = 0.0;
    GetPolygonCentroidAndArea(xs, ys, cx, cy, area, x0, y0);
    if (area > 1e-10) return {cx, cy};
    return GetNodeCentroid();
}

bool Cell2D::UpdateCentroid()
{
    m_CurrentCentroid = GetCentroid();
    if (m_Centroid0.x == 0.0 && m_Centroid0.y == 0.0) {
        m_Centroid0 = m_CurrentCentroid;
        return true;
    }
    return false;
}

void Cell2D::ComputeSecondMoments(const std::vector<double>& xs, const std::vector<double>& ys, double& Ixx,
                                  double& Iyy, double& Ixy, double& area)
{
    const std::size_t n = std::min(xs.size(), ys.size());
    ComputeSecondMomentsOfPairs(PointPairs(xs, ys, n), n, Ixx, Iyy, Ixy, area);
}

void Cell2D::ComputeSecondMomentsOfPairs(const double* xy, std::size_t n, double& Ixx, double& Iyy, double& Ixy,
                                         double& area)
{
    double cx = 0.0, cy = 0.0, x0 = 0.0, y0 = 0.0;
    CornerCentroidAndArea(xy, n, cx, cy, area, x0, y0);
    m_PolygonCentroid[0] = cx;
    m_PolygonCentroid[1] = cy;
    Ixx = Iyy = Ixy = 0.0;
    // The polygon as a sum of signed triangles (C, P_i, P_i+1); each triangle's moments about
    // (cx, cy) in closed form, taken with its signed area (positive when C, P, Q turn
    // counter-clockwise). Coordinates are taken relative to the centroid. The sum is the
    // polygon's for any apex C; the apex is the centroid itself rather than the corner (x0, y0)
    // below and left of the nodes: from a far corner the triangles of a thin cell are large and
    // cancel, and its small moment (a millionth of the large one for a 1000:1 cell) kept only
    // a few digits.
    (void)x0;
    (void)y0;
    const double ax = 0.0, ay = 0.0;
#if defined(__SSE2__)
    // Iyy sums the x terms and Ixx the same y terms: the two as the lanes of one register
    // (x low, y high), each lane with the scalar sum's operations in its order; Ixy and the
    // signed area stay scalar (summed in a local, written once).
    const __m128d centre = _mm_setr_pd(cx, cy);
    const __m128d a = _mm_setr_pd(ax, ay);
    __m128d moments = _mm_setzero_pd();   // (Iyy, Ixx)
    double ixy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        const __m128d b = _mm_sub_pd(_mm_loadu_pd(xy + 2 * i), centre);
        const __m128d q = _mm_sub_pd(_mm_loadu_pd(xy + 2 * j), centre);
        const __m128d bq = _mm_sub_pd(b, a), qa = _mm_sub_pd(q, a);
        // (bx - ax)(qy - ay) - (by - ay)(qx - ax)
        const __m128d cross = _mm_mul_pd(bq, _mm_shuffle_pd(qa, qa, 1));
        const double signedArea = (_mm_cvtsd_f64(cross) - _mm_cvtsd_f64(_mm_unpackhi_pd(cross, cross))) / 2.0;
        // a a + b b + q q + a b + b q + q a, lane by lane.
        __m128d sum = _mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b));
        sum = _mm_add_pd(sum, _mm_mul_pd(q, q));
        sum = _mm_add_pd(sum, _mm_mul_pd(a, b));
        sum = _mm_add_pd(sum, _mm_mul_pd(b, q));
        sum = _mm_add_pd(sum, _mm_mul_pd(q, a));
        moments = _mm_add_pd(moments, _mm_mul_pd(_mm_set1_pd(signedArea / 6.0), sum));
        const double bx = _mm_cvtsd_f64(b), by = _mm_cvtsd_f64(_mm_unpackhi_pd(b, b));
        const double qx = _mm_cvtsd_f64(q), qy = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
        ixy += signedArea / 12.0 *
               (2.0 * ax * ay + 2.0 * bx * by + 2.0 * qx * qy + ax * by + bx * ay + bx * qy + qx * by + qx * ay +
                ax * qy);
    }
    Iyy = _mm_cvtsd_f64(moments);
    Ixx = _mm_cvtsd_f64(_mm_unpackhi_pd(moments, moments));
    Ixy = ixy;
#else
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        const double bx = xy[2 * i] - cx, by = xy[2 * i + 1] - cy;
        const double qx = xy[2 * j] - cx, qy = xy[2 * j + 1] - cy;
        const double signedArea = ((bx - ax) * (qy - ay) - (by - ay) * (qx - ax)) / 2.0;
        Ixx += signedArea / 6.0 * (ay * ay + by * by + qy * qy + ay * by + by * qy + qy * ay);
        Iyy += signedArea / 6.0 * (ax * ax + bx * bx + qx * qx + ax * bx + bx * qx + qx * ax);
        Ixy += signedArea / 12.0 *
               (2.0 * ax * ay + 2.0 * bx * by + 2.0 * qx * qy + ax * by + bx * ay + bx * qy + qx * by + qx * ay +
                ax * qy);
    }
#endif
    // A clockwise polygon sums to the negated moments: turn them back.
    const double h = (Ixx + Iyy) / 2.0;
    const double e = std::sqrt(((Ixx - Iyy) / 2.0) * ((Ixx - Iyy) / 2.0) + Ixy * Ixy);
    if (h + e < 0.0 || h - e < 0.0) {
        Ixx = -Ixx;
        Iyy = -Iyy;
        Ixy = -Ixy;
    }
}

void Cell2D::GetSecondMoments(double& Ixx, double& Iyy, double& Ixy, double& area)
{
    SetNodesFromEdges();
    std::vector<double> xs, ys;
    GetNodeXYLists(xs, ys);
    ComputeSecondMoments(xs, ys, Ixx, Iyy, Ixy, area);
}

void Cell2D::GetEllipseAxes(const std::vector<double>& xs, const std::vector<double>& ys, double& minor,
                            double& major, double& area, double& aspect, double& angle)
{
    const std::size_t n = std::min(xs.size(), ys.size());
    GetEllipseAxesOfPairs(PointPairs(xs, ys, n), n, minor, major, area, aspect, angle);
}

void Cell2D::GetEllipseAxesOfPairs(const double* xy, std::size_t n, double& minor, double& major, double& area,
                                   double& aspect, double& angle)
{
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0;
    ComputeSecondMomentsOfPairs(xy, n, Ixx, Iyy, Ixy, area);
    const EngineUtil util;
    // The fan area (never negative) scales the axes, so a clockwise cell gives the same
    // ellipse as a counter-clockwise one.
    aspect = util.EllipseAxes(Ixx, Iyy, Ixy, area, minor, major);
    angle = util.PrincipalAngle(Ixx, Iyy, Ixy);
    if (std::isfinite(aspect) && std::isfinite(angle)) {
        m_EdgesValid = true;
        return;
    }
    if (m_EdgesValid) MessageLog::Instance()->Write(korvo::Format("WARNING Cell %d has inverted edges\n", m_ID));
    aspect = 1.0;
    angle = 0.0;
    // The circle of the same polar moment.
    minor = major = 2.0 * std::sqrt((std::fabs(Ixx) + std::fabs(Iyy)) * 0.5 / area);
    m_EdgesValid = false;
}

int Cell2D::GetEllipseShape(double& aspect, double& angle, int& edgeCount)
{
    edgeCount = static_cast<int>(m_Edges.size());
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, area = 0.0;
    GetSecondMoments(Ixx, Iyy, Ixy, area);
    const EngineUtil util;
    angle = util.PrincipalAngle(Ixx, Iyy, Ixy);
    aspect = util.EllipseAspectRatio(Ixx, Iyy, Ixy, area);
    return 1;
}

double Cell2D::GetAspectRatio()
{
    double aspect = 0.0, angle = 0.0;
    int edgeCount = 0;
    GetEllipseShape(aspect, angle, edgeCount);
    return aspect;
}

int Cell2D::GetEllipseShapeAndAxis(double& aspect, double& angle, int& edgeCount, Vector2& axis)
{
    GetEllipseShape(aspect, angle, edgeCount);
    const double a = angle * kPi / 180.0;
    axis = Vector2(std::cos(a), std::sin(a));
    return 1;
}

Vector2 Cell2D::GetPrincipalDirection()
{
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, area = 0.0;
    GetSecondMoments(Ixx, Iyy, Ixy, area);
    const double a = EngineUtil().PrincipalAngle(Ixx, Iyy, Ixy) * kPi / 180.0;
    m_PrincipalDirection = Vector2(std::cos(a), std::sin(a));
    return m_PrincipalDirection;
}
