#pragma once

#include <cstdint>
#include <vector>

#include "platform/Vector2.h"
#include "platform/geometry/Matrix2.h"
#include "platform/matrixT.h"

class Image;

// One integer pixel location: a column and a row.
class CnPixelLoc {
public:
    CnPixelLoc() = default;
    CnPixelLoc(int x, int y) : m_x(x), m_y(y) {}
    virtual ~CnPixelLoc() = default;
    int m_x = 0;
    int m_y = 0;
};

// One template sample: the physical position of the pixel read, its value reduced to 10 bits,
// and whether it lies inside the image.
class CfPixel {
public:
    CfPixel() = default;
    CfPixel(float x, float y, std::uint16_t value, bool valid) : m_x(x), m_y(y), m_value(value), m_valid(valid) {}
    virtual ~CfPixel() = default;
    float m_x = 0.0f;
    float m_y = 0.0f;
    std::uint16_t m_value = 0;
    bool m_valid = false;
};

// One scored position (physical coordinates) and its correlation.
class CfPixelF {
public:
    CfPixelF() = default;
    CfPixelF(float x, float y, double value) : m_x(x), m_y(y), m_value(value) {}
    virtual ~CfPixelF() = default;
    float m_x = 0.0f;
    float m_y = 0.0f;
    double m_value = -1.0;
};

// The linear map of an image between pixel and physical coordinates, read once so that inner
// loops convert without virtual calls: physical = (pixel - centre) * scale. An image without
// a coordinate map works in pixel units.
struct PixelMap {
    double cx = 0.0, cy = 0.0;   // pixel column and row of the physical origin
    double fx = 1.0, fy = 1.0;   // physical units per pixel

    static PixelMap Of(const Image& image);
    double ToPixelX(double x) const { return x / fx + cx; }
    double ToPixelY(double y) const { return y / fy + cy; }
    double ToPhysicalX(double x) const { return (x - cx) * fx; }
    double ToPhysicalY(double y) const { return (y - cy) * fy; }
};

// The physical bounds of an image: minX = trunc(ToPhysicalX(0)), maxX = trunc(ToPhysicalX(width)),
// likewise in y.
struct PhysicalBounds {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    static PhysicalBounds Of(const Image& image, const PixelMap& map);
};

// A parallelogram given by its centre and two half-axes: the points c + s u + t v with s and t
// in [-1, 1].
class CTemplate {
public:
    CTemplate() = default;
    virtual ~CTemplate() = default;

    Vector2 m_centre;
    Vector2 m_u{10.0, 0.0};
    Vector2 m_v{0.0, 10.0};

    void GetBoundingBox(int& xMin, int& xMax, int& yMin, int& yMax) const;
    // Boundaries count as inside. A first half-axis with x = 0 has no solvable test: every
    // position then counts as inside, so the operations cover the whole bounding box.
    bool IsInside(double x, double y) const;
    // Samples the image inside the template (physical coordinates), `step` pixels apart; each
    // sample holds the physical position of the pixel read and its value reduced to 10 bits.
    // Returns the rounded mean, also written to `mean` (0 for a template without samples).
    int CutPixels(const Image* image, std::vector<CfPixel>* pixels, int* mean, int step) const;
    // Appends the candidate positions of a search window (physical coordinates, truncated to
    // whole units) `step` pixels apart. With sortFromCentre they are then ordered by their
    // distance from the centre in the window's own axes, equal distances in row order.
    void GetSearchLocations(const Image* image, std::vector<CnPixelLoc>* out, int step, bool sortFromCentre) const;
    // Clears `out` and appends every whole pixel inside, row by row from the top.
    void GetPixelLocations(std::vector<CnPixelLoc>* out) const;
    // The exact mean of the image's values inside the template (pixel coordinates), every
    // `step`-th row and column; -1.0 when no pixel inside lies in the image.
    double MeanImageValue(const Image* image, int step) const;

    // The span [l, r] of whole x of row y that lies inside; false for an empty row.
    bool RowSpan(double y, int xMin, int xMax, int& l, int& r) const;
};

// A polygon as the source template. Each copy owns its vertices.
class CPolygonTemplate {
public:
    CPolygonTemplate() = default;
    virtual ~CPolygonTemplate() = default;

    Vector2 m_centre;
    std::vector<Vector2> m_vertices;
    int m_count = 0;

    void SetVertices(std::vector<Vector2> vertices);
    // The extremes of the vertices, truncated; nothing is written without vertices.
    void GetBoundingBox(int& xMin, int& xMax, int& yMin, int& yMax) const;
    bool IsInside(double x, double y) const;
    int CutPixels(const Image* image, std::vector<CfPixel>* pixels, int* mean, int step) const;
};

// Everything a tracking call needs: the source template, the search window, the deformation
// matrix from source offsets to target offsets, the sub-pixel step and the sampling steps.
class CSearchParam {
public:
    CSearchParam();
    CSearchParam(const CSearchParam&) = default;            // shares m_F until one side writes
    CSearchParam& operator=(const CSearchParam&) = default;
    virtual ~CSearchParam() = default;

    CTemplate m_source;
    CTemplate m_search;
    matrixT<double> m_F;          // 2 x 2, zero until set
    double m_subPixel = 1.0;      // refinement step in pixels; 1: none
    int m_templateStep = 1;
    int m_searchStep = 1;
    CPolygonTemplate m_polygon;
    bool m_usePolygon = false;

    // m_F as a plain 2 x 2 matrix (throws matrix_error when m_F is smaller).
    Matrix2 GetMatrix() const;
    void SetMatrix(const Matrix2& f);
};
