#include "render/rotate_toner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "render/page_raster.h"

namespace {

inline BYTE* RowAt(BYTE* base, LONG y, LONG step) { return base + static_cast<ptrdiff_t>(y) * step; }
inline const BYTE* RowAt(const BYTE* base, LONG y, LONG step) { return base + static_cast<ptrdiff_t>(y) * step; }

void WhiteRows(BYTE* dst, LONG from, LONG to, LONG d_inc, LONG d_step) {
    for (LONG y = from; y < to; ++y) std::memset(RowAt(dst, y, d_step), 0xFF, static_cast<size_t>(d_inc));
}

// The first w pixels of `src` reversed into `out` (pixel x = source pixel
// w - 1 - x), every later bit of the d_inc bytes white.
void ReversedRow(const BYTE* src, LONG w, BYTE* out, LONG d_inc) {
    const LONG nb = (w + 7) / 8;
    const int pad = static_cast<int>(nb * 8 - w);
    if (pad == 0) {
        for (LONG i = 0; i < nb; ++i) out[i] = BitReverse[src[nb - 1 - i]];
    } else {
        for (LONG i = 0; i + 1 < nb; ++i)
            out[i] = static_cast<BYTE>((BitReverse[src[nb - 1 - i]] << pad) | (BitReverse[src[nb - 2 - i]] >> (8 - pad)));
        out[nb - 1] = static_cast<BYTE>((BitReverse[src[0]] << pad) | ((1 << pad) - 1));
    }
    if (d_inc > nb) std::memset(out + nb, 0xFF, static_cast<size_t>(d_inc - nb));
}

}  // namespace

namespace {

// What a turn works on: the source (sw x sh, rows sStep bytes apart) and
// the separate destination (dw x dh, rows dStep bytes apart, dInc bytes of
// each written).
struct TurnGeometry {
    const BYTE* src;
    LONG sw, sh, sStep;
    BYTE* dst;
    LONG dw, dh, dInc, dStep;
};

void TurnHalf(const TurnGeometry& g) {
    const LONG w = std::min(g.sw, g.dw);
    const LONG h = std::min(g.sh, g.dh);
    const LONG m = std::max<LONG>(g.dh - g.sh, 0);
    WhiteRows(g.dst, g.dh - m, g.dh, g.dInc, g.dStep);
    LONG y = g.dh - 1 - m;
    for (LONG sy = 0; sy < h; ++sy, --y) {
        BYTE* out = RowAt(g.dst, y, g.dStep);
        if (w <= 0)
            std::memset(out, 0xFF, static_cast<size_t>(g.dInc));
        else
            ReversedRow(RowAt(g.src, sy, g.sStep), w, out, g.dInc);
    }
    WhiteRows(g.dst, 0, y + 1, g.dInc, g.dStep);
}

void TurnQuarter090(const TurnGeometry& g) {
    const LONG w = std::min(g.sh, g.dw);  // destination columns that hold the image
    const LONG h = std::min(g.sw, g.dh);  // destination rows that hold the image
    WhiteRows(g.dst, 0, g.dh, g.dInc, g.dStep);
    // Destination pixel (x, y) = source pixel (y, w - 1 - x), eight by eight.
    for (LONG yb = 0; yb < h; yb += 8) {
        const LONG si = yb / 8;  // source byte: pixels yb .. yb + 7
        for (LONG xb = 0; xb < w; xb += 8) {
            uint64_t block = 0;
            for (LONG b = 0; b < 8; ++b) {
                const LONG x = xb + b;
                const BYTE s = x < w ? RowAt(g.src, w - 1 - x, g.sStep)[si] : BYTE{0xFF};
                block = (block << 8) | s;
            }
            block = Transpose8(block);
            for (LONG t = 0; t < 8 && yb + t < h; ++t)
                RowAt(g.dst, yb + t, g.dStep)[xb / 8] = static_cast<BYTE>(block >> (56 - 8 * t));
        }
    }
}

void TurnQuarter270(const TurnGeometry& g) {
    const LONG w = std::min(g.sh, g.dw);
    const LONG h = std::min(g.sw, g.dh);
    const LONG m = std::max<LONG>(g.dh - g.sw, 0);
    WhiteRows(g.dst, 0, g.dh, g.dInc, g.dStep);
    // Destination pixel (x, dh - 1 - m - c) = source pixel (c, x), eight by eight.
    for (LONG cb = 0; cb < h; cb += 8) {
        const LONG si = cb / 8;
        for (LONG xb = 0; xb < w; xb += 8) {
            uint64_t block = 0;
            for (LONG b = 0; b < 8; ++b) {
                const LONG x = xb + b;
                const BYTE s = x < w ? RowAt(g.src, x, g.sStep)[si] : BYTE{0xFF};
                block = (block << 8) | s;
            }
            block = Transpose8(block);
            for (LONG t = 0; t < 8 && cb + t < h; ++t)
                RowAt(g.dst, g.dh - 1 - m - (cb + t), g.dStep)[xb / 8] = static_cast<BYTE>(block >> (56 - 8 * t));
        }
    }
}

}  // namespace

int Rotate_180_do(const BYTE* src, LONG sw, LONG sh, LONG /*s_inc*/, BYTE* dst, LONG dw, LONG dh, LONG d_inc,
                  LONG s_step, LONG d_step, int /*alignment*/) {
    TurnHalf({src, sw, sh, s_step, dst, dw, dh, d_inc, d_step});
    return 1;
}

int Rotate_090_do(const BYTE* src, LONG sw, LONG sh, LONG /*s_inc*/, BYTE* dst, LONG dw, LONG dh, LONG d_inc,
                  LONG s_step, LONG d_step, int /*alignment*/) {
    TurnQuarter090({src, sw, sh, s_step, dst, dw, dh, d_inc, d_step});
    return 1;
}

int Rotate_270_do(const BYTE* src, LONG sw, LONG sh, LONG /*s_inc*/, BYTE* dst, LONG dw, LONG dh, LONG d_inc,
                  LONG s_step, LONG d_step, int /*alignment*/) {
    TurnQuarter270({src, sw, sh, s_step, dst, dw, dh, d_inc, d_step});
    return 1;
}

int TonerSaveMode(int level, LONG /*width*/, LONG rows, LONG bytesPerRow, BYTE* raster) {
    const BYTE evenKeep = level == 50 ? 0x55 : 0xAA;
    const BYTE oddKeep = level == 50 ? 0xAA : 0x00;
    for (LONG i = 0; i < rows; ++i) {
        const BYTE white = static_cast<BYTE>(~(i % 2 == 0 ? evenKeep : oddKeep));
        BYTE* row = raster + static_cast<size_t>(i) * static_cast<size_t>(bytesPerRow);
        for (LONG j = 0; j < bytesPerRow; ++j) row[j] |= white;
    }
    return 1;
}

PageDarkener::PageDarkener(int level, size_t stride) : level_(level == 1 || level == 2 ? level : 0), stride_(stride) {
    if (level_ >= 1) above1_ = AllocBytes(stride, 0xFF);
    if (level_ == 2) above2_ = AllocBytes(stride, 0xFF);
}

void PageDarkener::Row(BYTE* row) {
    if (level_ == 0 || !Ready()) return;
    // A byte that would go all black keeps its pixels.
    DarkenRow(row, stride_, level_, above1_.get(), above2_.get(),
              [](BYTE e, unsigned t) { return t != 0 ? static_cast<BYTE>(t) : e; });
}

namespace {

// The eight bytes at p as one word, and back; byte 0 first.
uint64_t LoadWord(const BYTE* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
void StoreWord(BYTE* p, uint64_t w) { std::memcpy(p, &w, sizeof w); }

// The 64 bits of eight bytes in reverse order: the bytes' order reversed,
// then the bits within each byte.
uint64_t ReverseWordBits(uint64_t w) {
    w = __builtin_bswap64(w);
    w = ((w >> 1) & 0x5555555555555555ULL) | ((w & 0x5555555555555555ULL) << 1);
    w = ((w >> 2) & 0x3333333333333333ULL) | ((w & 0x3333333333333333ULL) << 2);
    w = ((w >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((w & 0x0F0F0F0F0F0F0F0FULL) << 4);
    return w;
}

// Whether the row's nb bytes all hold `value`.
bool AllBytes(const BYTE* row, LONG nb, BYTE value) {
    const uint64_t word = value * 0x0101010101010101ull;
    LONG i = 0;
    for (; i + 8 <= nb; i += 8)
        if (LoadWord(row + i) != word) return false;
    for (; i < nb; ++i)
        if (row[i] != value) return false;
    return true;
}

}  // namespace

void ReverseRowPixels(BYTE* row, LONG cx, BYTE* scratch) {
    if (cx <= 0) return;
    const LONG nb = (cx + 7) / 8;
    // A row of one bit value throughout, padding included, is its own
    // reversal.
    if (AllBytes(row, nb, 0xFF) || AllBytes(row, nb, 0)) return;
    const int pad = static_cast<int>(nb * 8 - cx);
    const BYTE keep = static_cast<BYTE>(row[nb - 1] & ((1 << pad) - 1));
    LONG i = 0;
    for (; i + 8 <= nb; i += 8) StoreWord(scratch + i, ReverseWordBits(LoadWord(row + nb - 8 - i)));
    for (; i < nb; ++i) scratch[i] = BitReverse[row[nb - 1 - i]];
    if (pad == 0) {
        std::memcpy(row, scratch, static_cast<size_t>(nb));
        return;
    }
    for (LONG i = 0; i + 1 < nb; ++i)
        row[i] = static_cast<BYTE>((scratch[i] << pad) | (scratch[i + 1] >> (8 - pad)));
    row[nb - 1] = static_cast<BYTE>((scratch[nb - 1] << pad) | keep);
}
