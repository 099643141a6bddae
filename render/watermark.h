// The watermark of a page image on the non-banded path: a visible watermark
// laid from a pre-rendered bitmap of the program folder, or the hidden one,
// the watermark text as a strip of bars near the bottom edge of the page.
#pragma once

#include <string>

#include "common/oemdev.h"

// The visible watermark's bitmap for a print quality and a paper number;
// empty when the print quality names none.
std::string WatermarkBitmapPath(SHORT printQuality, SHORT dmPaperSize);

// Lays the mark `wm` of the surface's private DEVMODE over the raster (w x
// h, working raster form: bottom row first, 1 white) in place.
void OverlayWatermark(SURFOBJ* pso, BYTE* raster, LONG w, LONG h);

// The hidden watermark alone: the 600 bottom rows white and the text's bars
// in rows 299 and 300, all of it clipped to the raster.
void DrawHiddenWatermark(BYTE* raster, LONG w, LONG h, const WCHAR* text, size_t cch);
