#pragma once

#include <memory>
#include <string>
#include <vector>

struct ImageProcSettings;
class Image;

// The image pre-processing chain: the steps the settings switch on, run on one image in
// place, in this order: resize (always, whole image; nothing when both factors are 1), auto
// balance, histogram equalisation, windowed equalisation (whole image), sharpen, unsharp
// mask, smooth, median, rotation (whole image). With ApplyRegion equal to 1 the other steps
// work on the region (RegionLeft, RegionTop) to (RegionRight, RegionBottom) of the resized
// image; a region that reaches past the image leaves the image unchanged for that step.
//
// A step whose values cannot work (a resize factor of 0 or less, a median kernel or a
// windowed-equalisation window of 0) is skipped and named in `skipped`. The image object may
// be replaced (the windowed equalisation makes an 8-bit image).
void ApplyImageProcSettings(const ImageProcSettings& settings, std::unique_ptr<Image>& image,
                            std::vector<std::string>* skipped = nullptr);

// The automatic balance scaled about the neutral 50 by the settings' factors, truncated
// toward zero and never below 0: brightness' = (brightness - 50) x factor + 50, contrast' =
// 50 + (contrast - 50) x factor.
unsigned ScaledBrightness(unsigned brightness, float factor);
unsigned ScaledContrast(unsigned contrast, float factor);

// The steps the settings switch on, in the order they run, joined by ", " ("Resize 0.5 x
// 0.5", "Auto Balance", "Histogram Equalization", "Windowed Equalization", "Sharpen",
// "Unsharp Mask", "Smooth", "Median 3", "Rotate 10"); "" when none is on. Every loaded image
// passes through them, so the status bar shows this while it is not empty.
std::string PreProcessingSummary(const ImageProcSettings& settings);

// True when at most one step is on and it is one that builds its result aside and puts it
// in place only when finished (resize, sharpen, unsharp mask, smooth, median, rotation): the
// chain then leaves the image exactly as it was when its work is cancelled, without a copy.
bool PreProcessingCancelsCleanly(const ImageProcSettings& settings);

// "" when the settings can be used, else the message the settings dialog shows: the sharpen
// strength and the four equalisation range ends lie in 0 to 1, the median kernel and the
// windowed-equalisation window are at least 1, the resize factors above 0, every real a number.
std::string ValidateImageProcSettings(const ImageProcSettings& settings);
