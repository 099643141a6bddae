// Decoded planes against what a test expects of each pixel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/base.h"
#include "tools/jobstream/jbig_planes.h"

namespace tz::test {

// Where a decoded plane differs from `want` (empty when they agree): its
// size, or the first few pixels that differ. `want(x, y)` is true for a
// printed pixel.
template <typename Want>
std::string Compare(const tz::jobstream::Bitmap& plane, uint32_t width, uint32_t height, Want want) {
    if (plane.width != width || plane.height != height)
        return "decoded " + std::to_string(plane.width) + " x " + std::to_string(plane.height);
    std::string out;
    int shown = 0;
    for (uint32_t y = 0; y < height && shown < 8; ++y)
        for (uint32_t x = 0; x < width && shown < 8; ++x)
            if (plane.Pixel(x, y) != want(static_cast<LONG>(x), static_cast<LONG>(y))) {
                ++shown;
                out += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
    return out;
}

}  // namespace tz::test
