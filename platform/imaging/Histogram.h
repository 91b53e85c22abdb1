#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/Plane.h"

namespace korvo::imaging {

// Counts of the samples of `src` in `cells` equal cells over [low, high]: a value v falls in
// cell floor((v - low) / (high - low) * cells), values below low in cell 0 and values at or
// above high in the last cell. Channels normalised to full scale use low 0 and high 1; an
// 8-bit value n / 255 then lands in cell n when cells is 256.
std::vector<std::int64_t> Histogram1D(PlaneView<const float> src, int cells, float low = 0.0f,
                                      float high = 1.0f);

// The same counts for integer samples standing for the fractions v / fullScale (computed in
// float as v / float(fullScale)), from one count per sample value: no float copy of the picture.
std::vector<std::int64_t> Histogram1D(PlaneView<const std::uint8_t> src, int fullScale, int cells, float low = 0.0f,
                                      float high = 1.0f);
std::vector<std::int64_t> Histogram1D(PlaneView<const std::uint16_t> src, int fullScale, int cells, float low = 0.0f,
                                      float high = 1.0f);

// Histogram equalisation: the values in [lowIn, highIn] are counted in `cells` cells over that
// range and each such value v becomes lowOut + (highOut - lowOut) * C(v) / N, C(v) the number
// of those values whose cell is at most v's cell and N the number of values in the range.
// The most frequent low values thus map above lowOut (a single-valued picture maps to
// highOut). Values outside [lowIn, highIn] are left as they are; nothing changes when
// highIn <= lowIn, cells < 1 or no value lies in the range.
void HistogramEqualize(PlaneView<float> plane, int cells, float lowIn, float lowOut, float highIn,
                       float highOut);

// The same equalisation on integer samples that stand for the fractions v / fullScale: the
// result equals HistogramEqualize on those fractions (computed in float as v / float(fullScale))
// followed by rounding back to floor(f * fullScale + 0.5) and cutting to 16 bits (and to the
// low byte for 8-bit samples), but it runs through one table over the sample values.
// Samples above fullScale are outside any range up to 1 and stay as they are.
void HistogramEqualize(PlaneView<std::uint8_t> plane, int fullScale, int cells, float lowIn, float lowOut,
                       float highIn, float highOut);
void HistogramEqualize(PlaneView<std::uint16_t> plane, int fullScale, int cells, float lowIn, float lowOut,
                       float highIn, float highOut);

// counts[v]: how many samples of src have the value v (256 or 65536 entries). Four tables
// side by side keep runs of equal samples from waiting on one counter.
std::vector<std::uint64_t> CountSamples(PlaneView<const std::uint8_t> src);
std::vector<std::uint64_t> CountSamples(PlaneView<const std::uint16_t> src);

}  // namespace korvo::imaging
