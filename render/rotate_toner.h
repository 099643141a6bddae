// Bit-level transforms of 1-bit rasters on the non-banded page path: half
// and quarter turns, toner saving, and the darkening and end-for-end row
// reversal of the page surface. Bit 7 of a byte is its first pixel; 1 is
// white and 0 black.
#pragma once

#include <memory>

#include "platform/unidrv/ddi.h"
#include "render/page_raster.h"

// Turns the source (sw x sh, rows s_step bytes apart) into the separate
// destination (dw x dh, rows d_step bytes apart, d_inc bytes written a row).
// Every destination bit is written: the image, and white elsewhere. Only
// alignment 0 is supported. Return 1.
int Rotate_180_do(const BYTE* src, LONG sw, LONG sh, LONG s_inc, BYTE* dst, LONG dw, LONG dh, LONG d_inc,
                  LONG s_step, LONG d_step, int alignment);
int Rotate_090_do(const BYTE* src, LONG sw, LONG sh, LONG s_inc, BYTE* dst, LONG dw, LONG dh, LONG d_inc,
                  LONG s_step, LONG d_step, int alignment);
int Rotate_270_do(const BYTE* src, LONG sw, LONG sh, LONG s_inc, BYTE* dst, LONG dw, LONG dh, LONG d_inc,
                  LONG s_step, LONG d_step, int alignment);

// Thins the raster: level 50 keeps a checkerboard, any other level a quarter
// of the pixels. Every byte of every row is masked. Returns 1.
int TonerSaveMode(int level, LONG width, LONG rows, LONG bytesPerRow, BYTE* raster);

// The darkening of the page surface, row by row from the top: level 1 turns
// a pixel black when it, the pixel before it or the pixel above it was
// black; level 2 also looks two pixels back and two rows up.
class PageDarkener {
public:
    // Any level other than 1 and 2 leaves the rows as they are.
    PageDarkener(int level, size_t stride);
    // False when the saved rows could not be had.
    bool Ready() const { return level_ == 0 || (above1_ != nullptr && (level_ == 1 || above2_ != nullptr)); }
    void Row(BYTE* row);

private:
    int level_;
    size_t stride_;
    Block above1_;  // the previous row as it was before darkening
    Block above2_;  // the row before that one
};

// Reverses the first cx pixels of a row end for end (pixel j takes the
// value of pixel cx - 1 - j); the bits of its last byte beyond cx keep their
// values. `scratch` holds (cx + 7) / 8 bytes.
void ReverseRowPixels(BYTE* row, LONG cx, BYTE* scratch);
