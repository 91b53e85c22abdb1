#pragma once

#include <vector>

// A coordinate map between pixel coordinates of an image and physical coordinates whose
// origin is the middle of the full camera sensor.
class CImageDistort {
public:
    virtual ~CImageDistort() = default;

    virtual double ToPixelX(double x) const = 0;
    virtual double ToPixelY(double y) const = 0;
    virtual double ToPhysicalX(double x) const = 0;
    virtual double ToPhysicalY(double y) const = 0;
    virtual bool IsIdentity() const = 0;
    virtual double GetScaleX() const = 0;
    virtual double GetScaleY() const = 0;
    // scales[0] horizontal, scales[1] vertical (physical units per pixel); needs two values.
    virtual void SetScales(const std::vector<double>& scales) = 0;
    virtual std::vector<double> GetScales() const = 0;
};

// The linear map: physical = (pixel - centre) * scale, per axis.
class CImageDistortLinear : public CImageDistort {
public:
    // sx, sy: pixel size in thousandths of the physical unit's inverse scale, i.e. XSCALE / 1000
    // and YSCALE / 1000 of the acquisition settings; the scale is 1 / s when s > 0, else 1.
    // When the two scales differ by less than 0.001 both become 1 (square pixels map to pixel
    // units), while IsIdentity() keeps what the scales were before that step.
    // cx, cy: the pixel column and row of the physical origin.
    CImageDistortLinear(double sx, double sy, double cx, double cy);

    double ToPixelX(double x) const override { return x / m_fx + m_cx; }
    double ToPixelY(double y) const override { return y / m_fy + m_cy; }
    double ToPhysicalX(double x) const override { return (x - m_cx) * m_fx; }
    double ToPhysicalY(double y) const override { return (y - m_cy) * m_fy; }
    bool IsIdentity() const override { return m_bIdentity; }
    double GetScaleX() const override { return m_fx; }
    double GetScaleY() const override { return m_fy; }
    void SetScales(const std::vector<double>& scales) override;
    std::vector<double> GetScales() const override { return {m_fx, m_fy}; }

    double GetCentreX() const { return m_cx; }
    double GetCentreY() const { return m_cy; }

private:
    int m_nKind = 0;            // 0: linear
    double m_fx = 1.0;          // physical units per pixel, horizontally
    double m_fy = 1.0;          // physical units per pixel, vertically
    double m_cx = 0.0;          // pixel column of the origin
    double m_cy = 0.0;          // pixel row of the origin
    bool m_bIdentity = true;
};
