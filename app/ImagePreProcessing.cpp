/*
 * Runs a fixed chain of image steps chosen by a settings object, and answers questions about those
 * settings: whether they are usable, how they read as text, and whether a cancelled run leaves the
 * image untouched. The chain does not call the validation; it checks again the values that would
 * stop a step, skips that step with a message and carries on with the next. Steps work in place,
 * each on the result of the one before, so the summary and the chain must keep the same order.
 */
#include "app/ImagePreProcessing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "digitizing/GlobalSettings.h"
#include "images/Image.h"
#include "images/ImageFunc.h"
#include "platform/Format.h"

namespace {

// The test comes before the cast because converting a negative float to unsigned is undefined in
// C++. A NaN fails the comparison too and gives 0.
unsigned NotBelowZero(float value) {
    const float truncated = std::trunc(value);
    return truncated > 0.0f ? static_cast<unsigned>(truncated) : 0u;
}

}  // namespace

// Factor 1 changes nothing. Brightness 60 with factor 1.5 gives 10 x 1.5 + 50 = 65; brightness 20
// with factor 2 gives -60 + 50 = -10, which becomes 0.
unsigned ScaledBrightness(unsigned brightness, float factor) {
    return NotBelowZero((static_cast<float>(brightness) - 50.0f) * factor + 50.0f);
}

// Contrast 45 with factor 0.5 gives 50 - 2.5 = 47.5, truncated to 47.
unsigned ScaledContrast(unsigned contrast, float factor) {
    return NotBelowZero(50.0f + (static_cast<float>(contrast) - 50.0f) * factor);
}

std::string PreProcessingSummary(const ImageProcSettings& s) {
    std::vector<std::string> steps;
    if (s.ResizeX != 1.0f || s.ResizeY != 1.0f)
        steps.push_back(korvo::Format("Resize %g x %g", static_cast<double>(s.ResizeX), static_cast<double>(s.ResizeY)));
    if (s.AutoBalance) steps.push_back("Auto Balance");
    if (s.HistEq) steps.push_back("Histogram Equalization");
    if (s.WindowHistEq) steps.push_back("Windowed Equalization");
    if (s.Sharpen) steps.push_back("Sharpen");
    if (s.Unsharp) steps.push_back("Unsharp Mask");
    if (s.Smooth) steps.push_back("Smooth");
    if (s.Median) steps.push_back(korvo::Format("Median %u", s.MedianSize));
    if (s.Rotate) steps.push_back(korvo::Format("Rotate %g", static_cast<double>(s.RotateDegrees)));
    std::string text;
    // The separator goes before each step but the first, when text is still empty.
    for (const std::string& step : steps) text += (text.empty() ? "" : ", ") + step;
    return text;
}

// Sharpen alone gives true. Sharpen with median gives false, since a cancel during the median
// would find the sharpened image already in place. A single balance or equalization is enough for
// false, and no step at all gives true.
bool PreProcessingCancelsCleanly(const ImageProcSettings& s) {
    const bool resize = s.ResizeX != 1.0f || s.ResizeY != 1.0f;
    const int clean = (resize ? 1 : 0) + (s.Sharpen ? 1 : 0) + (s.Unsharp ? 1 : 0) + (s.Smooth ? 1 : 0) +
                      (s.Median ? 1 : 0) + (s.Rotate ? 1 : 0);
    const int other = (s.AutoBalance ? 1 : 0) + (s.HistEq ? 1 : 0) + (s.WindowHistEq ? 1 : 0);
    return other == 0 && clean <= 1;
}

// Checks stop at the first failure, so the user sees one message at a time.
std::string ValidateImageProcSettings(const ImageProcSettings& s) {
    const std::pair<float, const char*> fractions[] = {{s.SharpStrength, "The sharpen strength"},
                                                       {s.HistInMin, "The low end of the input range"},
                                                       {s.HistInMax, "The high end of the input range"},
                                                       {s.HistOutMin, "The low end of the output range"},
                                                       {s.HistOutMax, "The high end of the output range"}};
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    for (const auto& [value, name] : fractions)
        if (!(value >= 0.0f && value <= 1.0f)) return korvo::Format("%s must lie between 0 and 1.", name);
    if (!std::isfinite(s.BrightnessFactor) || !std::isfinite(s.ContrastFactor))
        return "The brightness and contrast factors must be numbers.";
    if (!std::isfinite(s.RotateDegrees)) return "The rotation angle must be a number.";
    if (s.MedianSize < 1) return "The median kernel size must be at least 1.";
    if (s.WindowHistEqX < 1 || s.WindowHistEqY < 1)
        return "The window of the windowed histogram equalization must be at least 1 x 1 pixels.";
    // The comparison refuses NaN, zero and negative factors; isfinite is needed for infinity,
    // which is greater than 0.
    if (!(s.ResizeX > 0.0f && std::isfinite(s.ResizeX)) || !(s.ResizeY > 0.0f && std::isfinite(s.ResizeY)))
        return "The resize factors must be greater than 0.";
    return {};
}

void ApplyImageProcSettings(const ImageProcSettings& s, std::unique_ptr<Image>& image,
                            std::vector<std::string>* skipped) {
    // An image without pixels is left alone, and nothing is added to the skipped list.
    if (!image || !image->GetBuffer()) return;
    auto skip = [skipped](const std::string& why) {
        if (skipped) skipped->push_back(why);
    };
    ImageFunc f;

    // 1. Resize, always on the whole image.
    if (s.ResizeX > 0.0f && s.ResizeY > 0.0f && std::isfinite(s.ResizeX) && std::isfinite(s.ResizeY))
        f.Scale(image.get(), s.ResizeX, s.ResizeY);
    else
        skip(korvo::Format("resize by %g x %g (factors must be greater than 0)", static_cast<double>(s.ResizeX),
                           static_cast<double>(s.ResizeY)));

    // The region of the region-capable steps: two corners, or the whole image.
    const bool region = s.ApplyRegion == 1;
    // The region is given in pixels of the resized image, so its check against the width and
    // height must stay after the resize.
    const int x1 = static_cast<int>(s.RegionLeft), y1 = static_cast<int>(s.RegionTop);
    const int x2 = static_cast<int>(s.RegionRight), y2 = static_cast<int>(s.RegionBottom);
    // A region chosen on one image may not lie within another (a smaller one, or one binned
    // by the batch): its steps cannot be done there, and the user is told which. Two equal
    // corners mean the whole image.
    const long long left = std::min(x1, x2), top = std::min(y1, y2);
    // The ordered values serve only the checks; the filters receive the corners as the user gave
    // them.
    const long long right = std::max(x1, x2), bottom = std::max(y1, y2);
    const bool wholeImage = left == right && top == bottom;
    // A far corner equal to the width or height still counts as inside: on an image 640 wide, 640
    // passes and 641 does not.
    const bool regionOutside = region && !wholeImage &&
                               (left < 0 || top < 0 || right > image->GetWidth() || bottom > image->GetHeight());
    // Tells whether a step may run and, if not, records why. Callers test the step's own switch
    // first, so that a step that is off is not reported as skipped.
    auto inRegion = [&](const char* step) {
        if (!regionOutside) return true;
        skip(korvo::Format("%s on the region (%d, %d) to (%d, %d), which does not lie within the %d x %d image", step,
                           x1, y1, x2, y2, image->GetWidth(), image->GetHeight()));
        return false;
    };

    // 2. Automatic balance, brightness and contrast scaled by their factors.
    if (s.AutoBalance && inRegion("automatic balance")) {
        unsigned b = 50, c = 50, g = 50;
        const int found = region ? f.AutoBalanceRect(image.get(), b, c, g, x1, y1, x2, y2)
                                 : f.AutoBalance(image.get(), b, c, g);
        // Any other result leaves the image as it is. Only b and c are scaled by the factors; g
        // goes on as the balance left it.
        if (found == 1) {
            b = ScaledBrightness(b, s.BrightnessFactor);
            c = ScaledContrast(c, s.ContrastFactor);
            if (region)
                f.AdjustBrightnessContrastRect(image.get(), b, c, g, x1, y1, x2, y2);
            else
                f.AdjustBrightnessContrast(image.get(), b, c, g);
        }
    }
    // 3. Histogram equalisation.
    if (s.HistEq && inRegion("histogram equalization")) {
        // The range ends go in as low input, low output, high input, high output, not as an input
        // pair followed by an output pair.
        if (region)
            f.HistogramEqualizationRect(image.get(), s.HistInMin, s.HistOutMin, s.HistInMax, s.HistOutMax, x1, y1, x2,
                                        y2);
        else
            f.HistogramEqualization(image.get(), s.HistInMin, s.HistOutMin, s.HistInMax, s.HistOutMax);
    }
    // 4. Windowed equalisation, always on the whole image.
    if (s.WindowHistEq) {
        // Takes the owning pointer itself because the image object may be replaced here. The steps
        // therefore call image.get() afresh; a raw pointer kept from before this call could
        // dangle.
        if (s.WindowHistEqX >= 1 && s.WindowHistEqY >= 1)
            f.AdaptiveEqualization(image, static_cast<int>(s.WindowHistEqStrength),
                                   static_cast<int>(s.WindowHistEqIntensity), static_cast<int>(s.WindowHistEqX),
                                   static_cast<int>(s.WindowHistEqY));
        else
            skip(korvo::Format("windowed histogram equalization with a %u x %u window", s.WindowHistEqX,
                               s.WindowHistEqY));
    }
    // 5.-7. Convolution filters.
    auto filter = [&](int type, double strength) {
        // Captures image by reference, so it works on the object that the windowed equalization
        // may have put in place.
        if (region)
            f.FilterRect(image.get(), type, strength, x1, y1, x2, y2);
        else
            f.Filter(image.get(), type, strength);
    };
    // Only the sharpening takes its strength from the settings; the other two filters use a fixed
    // 0.5.
    if (s.Sharpen && inRegion("sharpen")) filter(ImageFunc::kSharpen, s.SharpStrength);
    if (s.Unsharp && inRegion("unsharp mask")) filter(ImageFunc::kUnsharpMask, 0.5);
    if (s.Smooth && inRegion("smooth")) filter(ImageFunc::kBlur, 0.5);
    // 8. Median.
    if (s.Median) {
        // Tested before the region, so a zero kernel gives one message even when the region is
        // outside as well.
        if (s.MedianSize < 1) {
            skip("median with a kernel size of 0");
        } else if (inRegion("median")) {
            const int size = static_cast<int>(s.MedianSize);
            if (region)
                f.MedianRect(image.get(), size, x1, y1, x2, y2);
            else
                f.Median(image.get(), size);
        }
    }
    // 9. Rotation, always on the whole image.
    if (s.Rotate) f.Rotate(image.get(), s.RotateDegrees, false);
}
