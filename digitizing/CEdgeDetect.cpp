/*
 * Joins digitised points by edges chosen from image brightness. GenerateEdgesFromPoints scores
 * nearby pairs with EdgeMeanIntensity, which lays a CTemplate strip over the image and takes its
 * mean, then has the objectdata add the winning edge. The class holds no state; results go into
 * the objectdata.
 */
#include "digitizing/CEdgeDetect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "digitizing/CTemplate.h"
#include "digitizing/objectdata.h"
#include "images/Image.h"

double CEdgeDetect::EdgeMeanIntensity(int idA, int idB, const objectdata* data, const Image* image, int width) {
    if (idA == idB) return -1.0;
    const auto a = data->m_points.find(idA), b = data->m_points.find(idB);
    if (a == data->m_points.end() || b == data->m_points.end()) return -1.0;
    const Vector2 p(a->second.x, a->second.y), q(b->second.x, b->second.y);
    const Vector2 h = (q - p) * 0.5;
    const double length = h.Length();
    if (length == 0.0) return -1.0;   // a strip of no length has no direction
    CTemplate strip;
    strip.m_centre = (p + q) * 0.5;
    strip.m_u = h;
    const double half = width / 2.0;
    // The half-length vector h turned a quarter and rescaled to half the width: h = (3, 4) with
    // width 10 has length 5 and gives (-4, 3).
    strip.m_v = Vector2(-half * h.y / length, half * h.x / length);
    return strip.MeanImageValue(image, 1);
}

int CEdgeDetect::GenerateEdgesFromPoints(objectdata* data, const Image* image, int width, int radius) {
    const int w = image->GetWidth(), h = image->GetHeight();
    std::vector<int> ids;
    for (const auto& [id, p] : data->m_points) ids.push_back(id);
    int added = 0;
    for (int id : ids) {
        const ZPoint& p = data->m_points.at(id);
        const int x0 = static_cast<int>(std::max(0.0, static_cast<double>(p.x) - radius));
        const int x1 = static_cast<int>(std::min(static_cast<double>(p.x) + radius, static_cast<double>(w - 1)));
        const int y0 = static_cast<int>(std::max(0.0, static_cast<double>(p.y) - radius));
        const int y1 = static_cast<int>(std::min(static_cast<double>(p.y) + radius, static_cast<double>(h - 1)));
        // The window in image units whatever the display zoom.
        int chosen = -1;
        double bestAbs = -1.0;
        for (const auto& [cid, c] : data->m_points) {
            // Truncated positions are compared: for p.x = 12.7 and radius 5 the window is 7 to 17,
            // so a candidate at 17.9 still counts.
            const double cx = std::trunc(c.x), cy = std::trunc(c.y);
            if (cx < x0 || cx > x1 || cy < y0 || cy > y1) continue;
            double score = EdgeMeanIntensity(id, cid, data, image, width);
            if (score == -1.0) score = 1.0;
            if (std::fabs(score) > bestAbs) {
                bestAbs = std::fabs(score);
                chosen = cid;
            }
        }
        // No candidate fits the window of a point far outside the image; chosen is then still -1.
        if (chosen != -1 && data->AddEdge(id, chosen) != -1) ++added;
    }
    return added;
}
