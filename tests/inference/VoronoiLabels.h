#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "images/CImageLoader.h"
#include "images/Image.h"

// A 16-bit label image of a round Voronoi tissue: `cells` seeds spread over a disc (a fixed
// generator, so every run makes the same tissue), each pixel of the disc labelled 2 + the index
// of its nearest seed, the pixels outside the disc 1 (the outside).
inline std::unique_ptr<Image> VoronoiLabelImage(int size, int cells)
{
    std::vector<double> xs, ys;
    const double centre = size / 2.0, disc = size * 0.45;
    unsigned state = 12345u;
    auto draw = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 16) & 0x7FFF) / 32768.0;
    };
    // Seeds no closer than a fraction of the typical spacing, so no cell is a sliver.
    const double spacing = disc * 1.6 / std::sqrt(static_cast<double>(cells));
    while (static_cast<int>(xs.size()) < cells) {
        const double x = centre + (draw() * 2.0 - 1.0) * disc, y = centre + (draw() * 2.0 - 1.0) * disc;
        if ((x - centre) * (x - centre) + (y - centre) * (y - centre) > disc * disc * 0.9) continue;
        bool near = false;
        for (std::size_t k = 0; k < xs.size(); ++k)
            near = near || (xs[k] - x) * (xs[k] - x) + (ys[k] - y) * (ys[k] - y) < spacing * spacing * 0.36;
        if (!near) {
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, size, size, 1);
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            if ((c - centre) * (c - centre) + (r - centre) * (r - centre) > disc * disc) continue;
            std::size_t best = 0;
            double bestDistance = 1e300;
            for (std::size_t k = 0; k < xs.size(); ++k) {
                const double d = (xs[k] - c) * (xs[k] - c) + (ys[k] - r) * (ys[k] - r);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = k;
                }
            }
            image->Set(c, r, static_cast<std::uint16_t>(2 + best));
        }
    return image;
}
