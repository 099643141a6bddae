/*
 * Sizes and allocates the pipeline's page rasters. PageRasterSize takes the size from the
 * PaperDots table for the first rows, scaled from 1200 dpi by the DEVMODE resolution, and from the
 * DEVMODE's own paper size for the rest, rejecting sizes the page writer cannot state. The
 * allocation helpers wrap GlobalAlloc, either zeroing, filling or leaving the block unfilled.
 */
#include "render/page_raster.h"

#include <cstring>
#include <new>

#include "common/debug_trace.h"
#include "common/paper.h"

// clang-format off
const PAPERDOTS PaperDots[PAPER_DOTS_ROWS] = {
    {9920, 14032},   // A4
    {13552, 19360},  // A3
    {6708, 9636},    // A5
    {11664, 16720},  // B4
    {8576, 12142},   // B5
    {9916, 12916},   // Letter
    {6120, 9720},    // 357
    {9720, 16320},   // Legal
    {9120, 12120},   // 359
    {10010, 15316},  // 358
    {12720, 19920},  // 362
    {8416, 12316},   // Executive
    {9636, 15306},   // 360
    {9070, 12566},   // 16K
    {4460, 8716},    // Monarch envelope
    {4760, 11116},   // No. 10 envelope
    {4912, 10010},   // DL envelope
    {7370, 10534},   // C5 envelope
    {5102, 7370},    // C6 envelope
    {7832, 11330},   // 361
    {14220, 21120},  // 365
    {15016, 20920},  // 363
};
// clang-format on

namespace {
// The page writer states the width and the height as 16-bit numbers.
constexpr LONG kMaxRasterSide = 32767;
}  // namespace

bool PageRasterSize(const DEVMODEW* pdm, int row, RasterSize& size) {
    size = {};
    // A row at or beyond PAPER_ROWS gives no raster.
    if (pdm == nullptr || row < 0 || row >= PAPER_ROWS) return false;
    const LONG xq = pdm->dmPrintQuality;
    const LONG yq = pdm->dmYResolution;
    LONG width = 0;
    LONG height = 0;
    if (row < PAPER_DOTS_ROWS) {
        if (xq <= 0 || yq <= 0 || xq > 1200 || yq > 1200) {
            VERBOSE(ERRORTEXT("(PageRasterSize) resolution %d x %d; the page is left out\r\n"), xq, yq);
            return false;
        }
        // The divisor is whole-number 1200 over the resolution. For example, 600 dpi divides A4's
        // 9920 by 2 to get 4960, and 500 dpi also divides by 2.
        width = PaperDots[row].width / (1200 / xq);
        height = PaperDots[row].height / (1200 / yq);
    } else {
        // DEVMODE paper sizes are in tenths of a millimetre, and an inch is 254 of them, so 100
        // (10 mm) is taken off first. For example, a width of 2100 at 600 dpi gives 2000 times 600
        // over 254, which is 4724.
        width = (pdm->dmPaperWidth - 100) * xq / 254;
        height = (pdm->dmPaperLength - 100) * yq / 254;
    }
    // The width is checked at its padded size, since that is the width the page writer states.
    if (width <= 0 || height <= 0 || StrideOf(width) * 8 > kMaxRasterSide || height > kMaxRasterSide) {
        VERBOSE(ERRORTEXT("(PageRasterSize) raster %d x %d of paper row %d; the page is left out\r\n"), width, height,
                row);
        return false;
    }
    size.width = width;
    size.height = height;
    size.stride = StrideOf(width);
    size.length = static_cast<size_t>(size.stride) * static_cast<size_t>(height);
    return true;
}

// Zeroed blocks come zeroed from GlobalAlloc; other fills are written.
Block AllocBytes(size_t bytes, BYTE fill) {
    // Blocks with a non-zero fill are allocated unfilled and then filled with memset.
    Block block(static_cast<BYTE*>(GlobalAlloc(fill == 0 ? GPTR : GMEM_FIXED, bytes)));
    if (block && fill != 0) std::memset(block.get(), fill, bytes);
    return block;
}

Raster AllocRaster(const RasterSize& size, BYTE fill) {
    Raster raster;
    raster.size = size;
    raster.bits = AllocBytes(size.length, fill);
    return raster;
}

Raster AllocRasterUnfilled(const RasterSize& size) {
    Raster raster;
    raster.size = size;
    // The contents are left undefined, so the caller must write every byte it reads.
    raster.bits.reset(static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, size.length)));
    return raster;
}
