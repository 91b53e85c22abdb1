#include "platform/geometry/CurveSampling.h"

std::vector<Vector2> SampleCurveEqualArcLength(const Curve2& curve, int count)
{
    std::vector<Vector2> out;
    if (count < 2) return out;
    out.reserve(static_cast<size_t>(count));
    const double total = curve.GetTotalLength();
    const double step = total / (count - 1);
    for (int i = 0; i < count; ++i) {
        const double s = i * step;
        double tolerance = 1e-6;
        float t = static_cast<float>(curve.GetTime(s, 32, tolerance));
        // A parameter far beyond the curve's end: retry with a looser tolerance, a
        // bounded number of times.
        for (int retry = 0; retry < 8 && t > curve.GetMaxTime() + 1.0; ++retry) {
            tolerance *= 10.0;
            t = static_cast<float>(curve.GetTime(s, 32, tolerance));
        }
        out.push_back(curve.GetPosition(t));
    }
    return out;
}
