// Slow, literal versions of the page pipeline's transforms, pixel by pixel,
// for byte-for-byte comparison with the plug-in's table-driven ones.
// Rasters are 1 bit a pixel, bit 7 first, 1 white.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tz::test::render::pipeline {

// Rounds the width up to a whole number of 32-pixel words and gives that width in bytes; for
// example, 141 pixels gives (141 + 31) / 32 = 5 words, which is 20 bytes.
inline long Stride32(long width) { return (width + 31) / 32 * 4; }

// A 1-bit raster whose rows are `stride` bytes apart, so each row may end in padding bits beyond
// `width`. A negative stride passed to the constructor means Stride32(width), and the default fill
// 0xFF makes every pixel white.
struct Bits {
    long width = 0;
    long height = 0;
    long stride = 0;
    std::vector<uint8_t> bytes;

    Bits() = default;
    Bits(long w, long h, uint8_t fill = 0xFF, long strideBytes = -1)
        : width(w), height(h), stride(strideBytes < 0 ? Stride32(w) : strideBytes),
          bytes(static_cast<size_t>(stride * h), fill) {}
    // Reads bit 7 - x % 8 of byte x / 8 in row y. Any x below stride * 8 is accepted, so callers
    // can reach the padding bits.
    bool White(long x, long y) const { return (bytes[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1; }
    void Set(long x, long y, bool white) {
        uint8_t& b = bytes[static_cast<size_t>(y * stride + x / 8)];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        b = white ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
    }
    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
};

// Every byte, padding included, takes the low 8 bits of one draw from a generator seeded with
// `seed`, so the same seed always gives the same raster.
inline Bits RandomBits(long w, long h, uint32_t seed, long stride = -1) {
    Bits b(w, h, 0xFF, stride);
    std::mt19937 random(seed);
    for (auto& byte : b.bytes) byte = static_cast<uint8_t>(random());
    return b;
}

// The first offset where two byte strings differ, as text.
inline std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, long stride) {
    // A size mismatch is reported before any content. Otherwise the byte offset is split by
    // `stride` into a row and a byte within that row. Equal inputs give an empty string, which is
    // what the tests expect.
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "row " + std::to_string(static_cast<long>(i) / stride) + " byte " +
                   std::to_string(static_cast<long>(i) % stride) + ": " + std::to_string(a[i]) + " vs " +
                   std::to_string(b[i]);
    return "";
}

// ---- turns --------------------------------------------------------------------

inline Bits RefRotate180(const Bits& s, long dw, long dh) {
    // The destination starts black, but every bit up to stride * 8 is then set, so padding and
    // uncovered pixels end white. For a source 50 rows high and dh of 70, m is 20: destination row
    // 0 reads source row 49, row 49 reads row 0, and rows 50 to 69 stay white. Columns are
    // reversed within the clipped width w.
    Bits d(dw, dh, 0x00);
    const long w = std::min(s.width, dw), h = std::min(s.height, dh);
    const long m = std::max(dh - s.height, 0L);
    for (long y = 0; y < dh; ++y)
        for (long x = 0; x < d.stride * 8; ++x) {
            const long sy = dh - 1 - m - y;
            const bool image = x < w && sy >= 0 && sy < h && y < dh - m;
            d.Set(x, y, image ? s.White(w - 1 - x, sy) : true);
        }
    return d;
}

inline Bits RefRotate090(const Bits& s, long dw, long dh) {
    // Destination row y is source column y, read from source row w - 1 going up. Pixels outside w
    // by h are white.
    Bits d(dw, dh, 0x00);
    const long w = std::min(s.height, dw), h = std::min(s.width, dh);
    for (long y = 0; y < dh; ++y)
        for (long x = 0; x < d.stride * 8; ++x) d.Set(x, y, x < w && y < h ? s.White(y, w - 1 - x) : true);
    return d;
}

inline Bits RefRotate270(const Bits& s, long dw, long dh) {
    // Destination row y reads source column dh - 1 - m - y, and the rows past the source width go
    // white at the bottom. For a source 60 wide and dh of 70, row 0 reads column 59, and rows 60
    // to 69 give c < 0.
    Bits d(dw, dh, 0x00);
    const long w = std::min(s.height, dw), h = std::min(s.width, dh);
    const long m = std::max(dh - s.width, 0L);
    for (long y = 0; y < dh; ++y)
        for (long x = 0; x < d.stride * 8; ++x) {
            const long c = dh - 1 - y - m;
            d.Set(x, y, x < w && c >= 0 && c < h ? s.White(c, x) : true);
        }
    return d;
}

// ---- surface passes ---------------------------------------------------------------

// Darkening by pixels: level 1 looks at the pixel itself, the one before
// it and the one above; level 2 also two before, two rows up and the one
// before the pixel above when it lies in the same byte. A byte that would
// come out all black keeps its old value.
inline Bits RefDarken(const Bits& s, int level) {
    if (level != 1 && level != 2) return s;
    Bits d = s;
    // Includes padding bits, so these are darkened too.
    const long n = s.stride * 8;
    // Negative coordinates count as white. Neighbours are read from the unchanged source, so black
    // does not spread further within one pass.
    auto black = [&](long x, long y) { return x >= 0 && y >= 0 && !s.White(x, y); };
    for (long y = 0; y < s.height; ++y) {
        for (long x = 0; x < n; ++x) {
            bool b = black(x, y) || black(x - 1, y) || black(x, y - 1);
            if (level == 2) b = b || black(x - 2, y) || black(x, y - 2) || (x % 8 != 0 && black(x - 1, y - 1));
            d.Set(x, y, !b);
        }
        // Runs after the whole row is written. Any byte that came out 0x00 gets back its source
        // byte.
        for (long j = 0; j < s.stride; ++j) {
            uint8_t& out = d.bytes[static_cast<size_t>(y * s.stride + j)];
            if (out == 0) out = s.bytes[static_cast<size_t>(y * s.stride + j)];
        }
    }
    return d;
}

// Mirrors only the first cx pixels of each row; pixels from cx onwards keep their source values.
inline Bits RefReverseRows(const Bits& s, long cx) {
    Bits d = s;
    for (long y = 0; y < s.height; ++y)
        for (long x = 0; x < cx; ++x) d.Set(x, y, s.White(cx - 1 - x, y));
    return d;
}

inline Bits RefTonerSave(const Bits& s, int level) {
    Bits d = s;
    for (long y = 0; y < s.height; ++y)
        for (long x = 0; x < s.stride * 8; ++x) {
            bool keep;
            if (level == 50) keep = (x + y) % 2 == 1;  // 0x55 on even rows, 0xAA on odd rows
            else keep = y % 2 == 0 && x % 2 == 0;      // 0xAA on even rows only
            // Only dropped pixels are forced white; kept pixels keep their source value.
            if (!keep) d.Set(x, y, true);
        }
    return d;
}

// ---- zoom -------------------------------------------------------------------------

struct ZoomArgs {
    long zw, zh, rowLength, dw, dh, dInc, px, py;
    int moveCenter, posters;
};

// The non-banded zoom walked pixel by pixel; `d` is the destination as the
// caller hands it over.
inline void RefZoom(const Bits& s, Bits& d, ZoomArgs a) {
    // e is the byte count of dw, capped at rowLength. A final partial byte is stored only below
    // it.
    const long sw = s.width, sh = s.height;
    const long e = std::min((a.dw + 7) / 8, a.rowLength);
    long baseSx = 0, baseSy = 0;
    // Centring works in whole bytes across and in rows down. For dw 141 and zw 70 this gives (71 /
    // 2) / 8 = 4 bytes. Without centring the image sits in the last zh rows.
    if (a.moveCenter) {
        baseSx = std::max(((a.dw - a.zw) / 2) / 8, 0L);
        baseSy = std::max((a.dh - a.zh) / 2, 0L);
    } else {
        baseSy = std::max(a.dh - a.zh, 0L);
    }
    // Rounds zw down to whole bytes, so 141 becomes 136.
    const long zw = a.zw / 8 * 8;
    // Rows are addressed by dInc rather than d.stride. A position at or past rowLength fails the
    // test but is still written.
    auto at = [&](long y, long pos) -> uint8_t& {
        EXPECT_LT(pos, a.rowLength);
        return d.bytes[static_cast<size_t>(y * a.dInc + pos)];
    };
    for (long y = 0; y < baseSy; ++y)
        for (long i = 0; i < a.rowLength; ++i) at(y, i) = 0xFF;

    // Writes source row sy into destination row y. In merge mode it ANDs, so a black pixel from
    // any merged source row wins.
    auto scan = [&](long sy, long y, bool merge) {
        auto store = [&](long pos, unsigned v) {
            if (merge) at(y, pos) &= static_cast<uint8_t>(v);
            else at(y, pos) = static_cast<uint8_t>(v);
        };
        for (long i = 0; i < baseSx; ++i) at(y, i) = 0xFF;
        long pos = baseSx, k = 0, ax = a.px, tx = 100;
        unsigned cur = 0;
        int nbits = 0;
        for (long l = 0; l < zw; ++l) {
            bool v = s.White(k, sy);
            // The tx target grows by 100 per output pixel and ax grows by px per source step. So
            // px of 100 or more repeats source pixels, while a smaller px folds several source
            // pixels into one output pixel, any black among them winning.
            if (a.px >= 100) {
                if (ax < tx) ++k, ax += a.px;
            } else {
                while (ax < tx) {
                    ++k;
                    ax += a.px;
                    if (k >= sw || ax >= tx) break;
                    if (!s.White(k, sy)) v = false;
                }
            }
            cur = (cur << 1) | (v ? 1u : 0u);
            if (++nbits == 8) {
                store(pos++, cur);
                cur = 0;
                nbits = 0;
            }
            tx += 100;
            if (k >= sw) break;
        }
        if (nbits > 0) {
            // The unused low bits are filled white. For example, 3 bits 101 become 10111111.
            cur = (cur << (8 - nbits)) | ((1u << (8 - nbits)) - 1);
            if (pos < e) store(pos, cur);
            else if (pos < a.rowLength) store(pos, 0xFF);
            ++pos;
        }
        // Fills white to the end of the zoomed width. With posters above 1, the rest of the row is
        // filled white too.
        for (; pos < baseSx + zw / 8; ++pos) store(pos, 0xFF);
        if (a.posters > 1)
            for (; pos < a.rowLength; ++pos) store(pos, 0xFF);
    };

    // Rows follow the same stepping with py. Each destination row is first overwritten from sy,
    // and further source rows are merged in only when py < 100.
    long sy = 0, ay = a.py, ty = 100, last = baseSy - 1;
    for (long yy = 0; yy < a.zh; ++yy) {
        const long y = baseSy + yy;
        scan(sy, y, false);
        if (a.py < 100) {
            while (ay < ty) {
                ++sy;
                ay += a.py;
                if (sy >= sh || ay >= ty) break;
                scan(sy, y, true);
            }
        } else if (ay < ty) {
            ++sy;
            ay += a.py;
        }
        ty += 100;
        last = y;
        if (sy >= sh) break;
    }
    // last starts at baseSy - 1, so if no row was zoomed, everything from baseSy down is whitened.
    for (long y = last + 1; y < a.dh; ++y)
        for (long i = 0; i < a.rowLength; ++i) at(y, i) = 0xFF;
    // Shrinking without centring moves the first n bytes of each row to the row's end and whitens
    // the rest. For rowLength 20 and zw 64, bytes 0 to 7 land at 12 to 19.
    if (a.py < 100 && !a.moveCenter) {
        const long n = (zw + 7) / 8;
        for (long y = 0; y < a.dh; ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(a.rowLength), 0xFF);
            for (long i = 0; i < n; ++i) row[static_cast<size_t>(a.rowLength - n + i)] = at(y, i);
            for (long i = 0; i < a.rowLength; ++i) at(y, i) = row[static_cast<size_t>(i)];
        }
    }
}

// The pixels of a rectangle of `s` as a raster of their own.
inline Bits Cut(const Bits& s, long x0, long y0, long w, long h) {
    // Copies pixel by pixel into a white raster with the default stride, so x0 need not fall on a
    // byte boundary.
    Bits c(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) c.Set(x, y, s.White(x0 + x, y0 + y));
    return c;
}

}  // namespace tz::test::render::pipeline
