// A page of the job stream as it comes out of the printer: a palette PNG of
// the black plane's size, white paper, black where the black plane prints,
// the spot colour where only the colour plane prints (black toner over
// colour looks black). Both planes start at the page's top left corner.
#pragma once

#include <cstdint>
#include <string>

#include "tools/jobstream/jbig_planes.h"

namespace tz::jobstream {

struct Rgb {
    uint8_t r, g, b;
};
inline constexpr Rgb kRed = {255, 0, 0};
inline constexpr Rgb kGreen = {0, 255, 0};

// `mirrored`: each plane's rows are read end for end, which undoes the row
// reversal that the plug-in applies before encoding, as the printer does
// when it lays the rows on paper. `black` is at least one pixel wide and high.
bool WritePagePreview(const std::string& path, const Bitmap& black, const Bitmap& color, Rgb spot, bool mirrored,
                      std::string& error);

}  // namespace tz::jobstream
