#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/imaging/Convolve.h"

class Image;

// Operations that change or measure the values of an image: equalisation, median and mode
// filters, convolution filters, brightness/contrast/gamma, scaling and rotation, region
// statistics, entropy and saturated fractions. No data: create one on the stack.
//
// Rectangles are given as width w, height h and origin x0, y0 in pixels; w = h = 0 stands
// for the whole image. A rectangle with x0 < 0, y0 < 0, x0 + w > width or y0 + h > height
// (or a missing image) gives -1 (or false) and changes nothing. Each *Rect twin takes two
// corner points and passes w = |x2 - x1|, h = |y2 - y1|, x0 = min(x1, x2), y0 = min(y1, y2).
//
// Values: the filters work on Get values scaled by the value full scale F of the image, which
// is GetFullScaleValue() for the grey types (255 for 8 bits, 2^significant bits - 1 for 16)
// and 255 for ImageRGB8, whose Get is the 8-bit grey value; results are stored with Set
// (floor(v * F + 0.5) cut to 16 bits without clamping), so colour images come out grey.
class ImageFunc {
public:
    // Filter types of BuildKernel / Filter (menu order).
    static constexpr int kSharpen = 0;
    static constexpr int kUnsharpMask = 1;
    static constexpr int kSobelHorizontal = 2;
    static constexpr int kSobelVertical = 3;
    static constexpr int kBlur = 4;

    virtual ~ImageFunc() = default;

    // Tiled, blended equalisation. The image is first replaced by its 8-bit conversion
    // (CImageLoader::ConvertToMono8). strength 0..255 blends identity (0) with plain
    // equalisation (255); outMax is the top of each tile's map; tiles are tileWidth x
    // tileHeight pixels and only whole tiles are counted. Zero stays zero. Returns 0.
    int AdaptiveEqualization(std::unique_ptr<Image>& image, int strength, int outMax, int tileWidth,
                             int tileHeight);
    // Histogram equalisation with 256 cells of the rectangle's values: values in
    // [lowIn, highIn] (fractions of full scale) are spread over [lowOut, highOut]; values
    // outside the input range stay. 1, or -1 for a rectangle outside the image.
    int HistogramEqualization(Image* image, float lowIn, float lowOut, float highIn, float highOut, int w = 0,
                              int h = 0, int x0 = 0, int y0 = 0);
    int HistogramEqualizationRect(Image* image, float lowIn, float lowOut, float highIn, float highOut, int x1,
                                  int y1, int x2, int y2);
    // Median over kernelSize x kernelSize pixels, the rectangle mirrored at its edges
    // (see korvo::imaging::MedianFilter). 1 or -1; 0 (image unchanged) when the current
    // korvo::imaging::WorkControl cancelled it.
    int Median(Image* image, int kernelSize, int w = 0, int h = 0, int x0 = 0, int y0 = 0);
    int MedianRect(Image* image, int kernelSize, int x1, int y1, int x2, int y2);
    // Distance-weighted mode ("Median Special"), r = (size - 1) / 2: each pixel at least r
    // from every edge of the rectangle takes the value whose neighbours in the
    // (2r + 1) x (2r + 1) square (itself excluded) carry the largest total weight
    // 1 / (1 + distance); equal totals go to the larger value. Computed from the old values,
    // the border r pixels wide keeps its values; sizes below 3 change nothing. 1 or -1; 0
    // (image unchanged) when the current korvo::imaging::WorkControl cancelled it.
    int MedianSpecial(Image* image, int size, int w = 0, int h = 0, int x0 = 0, int y0 = 0);
    // Bilinear rescaling of the whole image by sx and sy; the image is resized to
    // round(width * sx) x round(height * sy) (at least 1 x 1). 0 and nothing done when both
    // factors are exactly 1; -1 and nothing done for a missing image, a factor that is not
    // positive or a result too large for memory; 0 (image unchanged) when the current
    // korvo::imaging::WorkControl cancelled it; else 1. Grey images are interpolated on their
    // samples (korvo::imaging::ScaleBilinearInto) into a new buffer that replaces the old one,
    // so memory holds the old and the new picture and no more; colour images go through their
    // grey values as fractions of full scale.
    int Scale(Image* image, double sx, double sy);
    // Rotation of the whole image by `degrees` counter-clockwise on the screen about
    // (width / 2, height / 2) (integer division), bilinear, 0 where the source has no pixel.
    // keepDimensions keeps the size (corners cut off); otherwise the image grows to hold the
    // whole rotated picture. 1, or -1 (nothing done) for a missing image, an angle that is not
    // finite or a result too large for memory; 0 (image unchanged) when the current
    // korvo::imaging::WorkControl cancelled it. Grey images: korvo::imaging::RotateInto on
    // their samples, into a new buffer that replaces the old one (the old and the new picture
    // in memory, no more).
    int Rotate(Image* image, double degrees, bool keepDimensions);
    // The kernel of a filter type (table in ImageFunc.cpp) and its norm; strength only affects
    // Sharpen (1 gives the classic 9 / -1 kernel). An unknown type gives an empty kernel.
    static korvo::imaging::Kernel2D BuildKernel(int type, double strength, double& norm);
    // Convolution of the rectangle with the type's kernel (edge pixels repeated outside the
    // rectangle), divided by the norm and rounded to the nearest sample (halves up). Results
    // below 0 become 0 and results above the sample range its top (255, or 65535 for 16-bit
    // storage), as SubtractImages clamps: the negative side of a Sobel edge or a sharpening
    // undershoot is black, not wrapped to white. Kernels whose weights are multiples of 1/1024
    // (every type; Sharpen with strengths such as 0.5 or 1) are computed exactly in integers,
    // other Sharpen strengths in float.
    // 1, or -1 for a rectangle outside the image or an unknown type; 0 (image unchanged) when
    // the current korvo::imaging::WorkControl cancelled it.
    int Filter(Image* image, int type, double strength, int w = 0, int h = 0, int x0 = 0, int y0 = 0);
    int FilterRect(Image* image, int type, double strength, int x1, int y1, int x2, int y2);
    // Brightness, contrast and gamma, each 0..100 with 50 neutral (mapping in ImageFunc.cpp).
    // 1 or -1.
    int AdjustBrightnessContrast(Image* image, unsigned brightness, unsigned contrast, unsigned gamma, int w = 0,
                                 int h = 0, int x0 = 0, int y0 = 0);
    int AdjustBrightnessContrastRect(Image* image, unsigned brightness, unsigned contrast, unsigned gamma, int x1,
                                     int y1, int x2, int y2);
    // Brightness and contrast (no gamma) of every pixel of `source` written into `target`,
    // which must have the same size; zero stays zero. Nothing happens otherwise.
    void ApplyBrightnessContrast(const Image* source, unsigned brightness, unsigned contrast, Image* target);
    // Settings that balance the rectangle (from RegionStatistics in sample units); no pixel
    // changes. Returns RegionStatistics' result; the settings are left alone on -1.
    int AutoBalance(Image* image, unsigned& brightness, unsigned& contrast, unsigned& gamma, int w = 0, int h = 0,
                    int x0 = 0, int y0 = 0);
    int AutoBalanceRect(Image* image, unsigned& brightness, unsigned& contrast, unsigned& gamma, int x1, int y1,
                        int x2, int y2);
    // Statistics of the rectangle's values as fractions of F (normalised) or in sample units
    // (mean, min, max, median times F, variance times F^2). Grey images are summed exactly in
    // whole numbers over their samples, colour images in double (Statistics). 1, or -1 for a
    // rectangle outside the image or without pixels (outputs unchanged).
    int RegionStatistics(const Image* image, float& mean, float& variance, float& min, float& max, float& median,
                         int w, int h, int x0, int y0, bool normalised);
    // RegionStatistics of the middle (fraction x width) x (fraction x height) rectangle,
    // truncated, centred in the image. 1 or -1.
    int RegionStatisticsFraction(const Image* image, float& mean, float& variance, float& min, float& max,
                                 float& median, double fraction, bool normalised);
    // Double-precision sums: mean, population variance (mean of squares - mean^2), min, max and
    // the value at index count / 2 of the sorted values (the upper median). False for
    // count < 1, outputs unchanged.
    static bool Statistics(const float* values, int count, float& mean, float& variance, float& min, float& max,
                           float& median);
    // -sum p ln p over the 256-cell histogram of the rectangle's values on [0, 1]; -1 for a
    // rectangle outside the image.
    double Entropy(const Image* image, int w = 0, int h = 0, int x0 = 0, int y0 = 0);
    // The fraction of the rectangle's pixels whose value is above (int)(F * level)
    // (FractionBelow: below), stored in `fraction`; returns whether it exceeds maxFraction.
    // False and `fraction` untouched for a rectangle outside the image; 0 for an empty one.
    bool FractionAbove(const Image* image, double& fraction, int w, int h, int x0, int y0, double maxFraction,
                       double level);
    bool FractionBelow(const Image* image, double& fraction, int w, int h, int x0, int y0, double maxFraction,
                       double level);
    // Sets each listed (x, y) to 2^(significant bits x samples) - 1 as Set stores it, or to 0.
    // Points outside the image are skipped.
    void SetPixelsToMax(Image* image, const std::vector<std::pair<int, int>>& points);
    void ClearPixels(Image* image, const std::vector<std::pair<int, int>>& points);
    // Texture of the rectangle from the structure tensor J of its intensity gradient (central
    // differences on values as fractions of full scale, pixels with both neighbours inside):
    // kappa = (l1 - l2) / (l1 + l2) of J's eigenvalues, 0 without a preferred direction, 1
    // for straight parallel structures; alpha = the direction the structures run (across the
    // dominant gradient) in degrees 0 <= alpha < 180, counter-clockwise from the x axis as
    // seen on the screen; area = w x h pixels. A rectangle without gradient gives kappa 0 and
    // alpha 0. 1, or -1 (outputs untouched) for a rectangle outside the image.
    int Fabric(Image* image, int w, int h, int x0, int y0, double& kappa, double& alpha, double& area);
};
