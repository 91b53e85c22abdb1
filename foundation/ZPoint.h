#pragma once

#include <cmath>
#include <vector>

// One digitised point of an image, in pixel coordinates (x to the right, y downward,
// single precision). The base of the feature point AreaCoord2D. Copies carry every field.
class ZPoint {
public:
    bool flag = false;          // carried along by every copy; not stored in the file
    int iden = 0;               // the point's id, equal to its key in the point map
    int home = 1;               // per-point mark: 1 default, 5 apical, 6 basal, or a junction key
    double value = 1.0;         // tracking correlation; 2.0 grid-built, 3.0 added by hand
    std::vector<double> misc;   // misc values drawn as glyphs (strain components and similar)
    bool selected = false;
    float x = 0.0f;
    float y = 0.0f;

    ZPoint() = default;
    ZPoint(const ZPoint&) = default;
    ZPoint& operator=(const ZPoint&) = default;
    ZPoint(ZPoint&&) noexcept = default;
    ZPoint& operator=(ZPoint&&) noexcept = default;
    virtual ~ZPoint() = default;

    // sqrt of the sum of squared differences, the sum and the root each rounded to float.
    float DistanceTo(const ZPoint& p) const {
        const float dx = x - p.x, dy = y - p.y;
        const float sum = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        return std::sqrt(sum);
    }
    float DistanceToPosition(int px, int py) const {
        const double dx = static_cast<double>(x) - px, dy = static_cast<double>(y) - py;
        const float sum = static_cast<float>(dx * dx + dy * dy);
        return std::sqrt(sum);
    }
    double Dot(const ZPoint& p) const {
        return static_cast<double>(x) * p.x + static_cast<double>(y) * p.y;
    }
    float Length() const {
        const float sum = static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y);
        return std::sqrt(sum);
    }
};
