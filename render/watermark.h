// The watermark of a page image: a visible watermark laid from a
// pre-rendered bitmap of the program folder, or the hidden one, the
// watermark text as a strip of bars near the bottom edge of the page. The
// non-banded path works on its working raster (bottom row first, 1 white),
// the banded path on its black plane (top row first, 1 printed).
#pragma once

#include <string>

#include "common/oemdev.h"

// Where the bars of a hidden watermark strip go: the first position, in
// bytes before the end of the row, and for the start mark and each bit value
// how far the position moves left before its bar and how many bytes the bar
// takes. The rest of the strip stays white.
struct HiddenStripLayout {
    LONG start;
    LONG markStep;
    LONG markBar;
    LONG oneStep;
    LONG oneBar;
    LONG zeroStep;
    LONG zeroBar;
};
// The non-banded page, and a colour banded page at 600 dpi.
inline constexpr HiddenStripLayout kStripNonBanded{150, 3, 2, 3, 2, 2, 1};
inline constexpr HiddenStripLayout kStrip600 = kStripNonBanded;
// A monochrome banded page, and a colour banded page at 1200 dpi.
inline constexpr HiddenStripLayout kStrip1200{300, 6, 4, 6, 4, 4, 2};

// The visible watermark's bitmap for a print quality and a paper number;
// empty when the print quality names none.
std::string WatermarkBitmapPath(SHORT printQuality, SHORT dmPaperSize);

// Lays the mark `wm` of the surface's private DEVMODE over the raster (w x
// h, working raster form: bottom row first, 1 white) in place. A visible
// mark's bitmap rows are read with their own length and laid from the
// raster's top row down, each cut to the raster's row or over its start.
void OverlayWatermark(SURFOBJ* pso, BYTE* raster, LONG w, LONG h);

// The hidden watermark alone: the 600 bottom rows white and the text's bars
// in rows 299 and 300, all of it clipped to the raster.
void DrawHiddenWatermark(BYTE* raster, LONG w, LONG h, const WCHAR* text, size_t cch);

// The bars of the text's bits, most significant first, from right to left in
// one row of `stride` bytes, each a run of `bar` bytes; cut at the row's ends.
void DrawStripBars(BYTE* row, LONG stride, const std::string& text, const HiddenStripLayout& layout, BYTE bar);

// A banded plane of h rows: the last 600 rows (those there are) cleared to 0.
void ClearHiddenStripRows(BYTE* plane, LONG stride, LONG h);

// The hidden watermark on a banded black plane: the last 600 rows cleared
// and the text's bars (0xFF) in rows h - 300 and h - 299, clipped to the
// plane. Returns the text's length in bytes.
int DrawBandedHiddenWatermark(BYTE* plane, LONG stride, LONG h, const WCHAR* text, size_t cch,
                              const HiddenStripLayout& layout);

// The visible watermark on a banded black plane of `rows` rows of `stride`
// bytes: the pixel rows of the open bitmap file (from byte 62, each of the
// length its width gives) ORed over the plane's rows from the first, each
// cut to the plane's row or laid over its start; rows and bytes the file
// does not hold add nothing.
void OverlayBandedBitmap(HANDLE file, BYTE* plane, LONG stride, LONG rows);
