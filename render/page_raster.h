// Page rasters of the non-banded path: the size of a paper's raster at the
// job's resolution, and the 1-bit raster blocks that the pipeline works on.
#pragma once

#include <cstdint>

#include <array>
#include <cstddef>
#include <memory>

#include "platform/base/memory.h"
#include "platform/unidrv/ddi.h"

// Page sizes in dots at 1200 dpi of paper table rows 0 to 21.
struct PAPERDOTS {
    USHORT width;
    USHORT height;
};
constexpr int PAPER_DOTS_ROWS = 22;
extern const PAPERDOTS PaperDots[PAPER_DOTS_ROWS];

// Width and height in pixels, stride in bytes (whole 32-bit words).
struct RasterSize {
    LONG width = 0;
    LONG height = 0;
    LONG stride = 0;
    size_t length = 0;
};

inline LONG StrideOf(LONG width) { return (width + 31) / 32 * 4; }

// Transposes an 8 x 8 bit block: byte i (from the most significant) is row
// i, bit 7 of a byte column 0; row r pixel c becomes row c pixel r.
inline uint64_t Transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x ^= t ^ (t << 28);
    return x;
}

// The darkening kernel over one row of `stride` bytes (bit 0 black): for
// each byte e it takes t, black wherever e, the pixel before (through the
// carry across bytes) or the pixel above is black, level 2 also two pixels
// back, two rows up and below-right within the byte; `above1` and `above2`
// hold the row before and the one before that as they were read (0xFF
// before the first row), and are moved on. `store(e, t)` gives the byte
// written back.
template <typename Store>
void DarkenRow(BYTE* row, size_t stride, int level, BYTE* above1, BYTE* above2, Store store) {
    unsigned c = 0xFF;
    for (size_t j = 0; j < stride; ++j) {
        const unsigned e = row[j];
        const unsigned a = above1[j];
        unsigned t = e & c & ((e >> 1) | 0x80) & a;
        if (level == 2) {
            t = e & c & ((e >> 1) | 0x80) & ((e >> 2) | 0xC0) & above2[j] & a & ((a >> 1) | 0x80);
            above2[j] = static_cast<BYTE>(a);
        }
        above1[j] = static_cast<BYTE>(e);
        row[j] = store(static_cast<BYTE>(e), t);
        const unsigned low = e & 3;
        c = level == 1 ? ((e & 1) ? 0xFF : 0x7F) : low == 3 ? 0xFF : low == 1 ? 0x7F : 0x3F;
    }
}

// The raster size of a paper row at dmPrintQuality across and dmYResolution
// down. False (with an error trace) for a size the pipeline cannot make: a
// paper of 10 mm or less, a resolution that does not divide 1200, or a
// raster wider or taller than the page writer can state.
bool PageRasterSize(const DEVMODEW* pdm, int row, RasterSize& size);

// A fixed global memory block, released with GlobalFree.
struct GlobalBlockFree {
    void operator()(BYTE* p) const { GlobalFree(p); }
};
using Block = std::unique_ptr<BYTE[], GlobalBlockFree>;

// A raster block; null bits when it could not be had.
struct Raster {
    RasterSize size;
    Block bits;

    BYTE* Row(LONG y) { return bits.get() + static_cast<size_t>(y) * static_cast<size_t>(size.stride); }
    explicit operator bool() const { return bits != nullptr; }
};

// A block of `size`, every byte set to `fill`.
Raster AllocRaster(const RasterSize& size, BYTE fill);
// A block of `size` whose bytes the caller writes all of itself.
Raster AllocRasterUnfilled(const RasterSize& size);
// A block of `bytes` bytes, every byte set to `fill`; null when not had.
Block AllocBytes(size_t bytes, BYTE fill);

// The byte with its bits in reverse order, by byte value.
constexpr std::array<BYTE, 256> MakeBitReverse() {
    std::array<BYTE, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) r |= 0x80 >> i;
        table[static_cast<size_t>(b)] = static_cast<BYTE>(r);
    }
    return table;
}
inline constexpr std::array<BYTE, 256> BitReverse = MakeBitReverse();
