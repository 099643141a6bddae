#include "render/zoom_poster.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/debug_trace.h"

namespace {

constexpr BYTE kWhite = 0xFF;  // the non-banded rasters' white byte

// The two members of the zoom: the non-banded raster (white bit 1, an image
// that is not centred ends at the destination's last row) and the banded
// page plane (white bit 0, an image that is not centred starts at the first
// row). The scan works in the non-banded form; `flip` turns a banded byte
// into that form and back.
struct ZoomForm {
    BYTE white;
    BYTE flip;
    bool alignBottom;
};
constexpr ZoomForm kNonBandedForm{0xFF, 0x00, true};
constexpr ZoomForm kBandedForm{0x00, 0xFF, false};

inline BYTE* RowOf(BYTE* base, LONG y, LONG stride) { return base + static_cast<ptrdiff_t>(y) * stride; }
inline const BYTE* RowOf(const BYTE* base, LONG y, LONG stride) { return base + static_cast<ptrdiff_t>(y) * stride; }

// The source pixels that make each output pixel of a row: pixel l is white
// when every source pixel first[l] .. last[l] is white. The scan of a row
// is the same for every row, so it is worked out once.
struct AcrossPlan {
    std::vector<LONG> first;
    std::vector<LONG> last;
    LONG count = 0;  // output pixels the scan produces before the source row runs out
    // Enlargement: each output pixel is one source pixel and the next one
    // takes the same or the following pixel, so a whole output byte is a
    // table lookup on the 8 source pixels from its first one.
    std::vector<BYTE> pattern;  // by output byte: bit i set when pixel i + 1 moves on
    std::vector<BYTE> table;    // 128 patterns x 256 source windows
    // Reduction to half size or more: each output pixel is one or two source
    // pixels, so half an output byte is a lookup on the 8 source pixels from
    // its first one.
    std::vector<BYTE> halfPattern;  // by half byte: bit i set when pixel i takes two
    std::vector<BYTE> halfTable;    // 16 patterns x 256 windows -> 4 bits
};

void PlanHalfBytes(AcrossPlan& plan) {
    const LONG bytes = plan.count / 8;
    for (LONG l = 0; l < bytes * 8; ++l)
        if (plan.last[static_cast<size_t>(l)] - plan.first[static_cast<size_t>(l)] > 1) return;
    plan.halfPattern.resize(static_cast<size_t>(bytes) * 2);
    for (LONG h = 0; h < bytes * 2; ++h) {
        unsigned pat = 0;
        for (LONG i = 0; i < 4; ++i)
            if (plan.last[static_cast<size_t>(4 * h + i)] != plan.first[static_cast<size_t>(4 * h + i)]) pat |= 1u << i;
        plan.halfPattern[static_cast<size_t>(h)] = static_cast<BYTE>(pat);
    }
    plan.halfTable.resize(16 * 256);
    for (unsigned pat = 0; pat < 16; ++pat)
        for (unsigned window = 0; window < 256; ++window) {
            unsigned out = 0;
            unsigned offset = 0;
            for (unsigned i = 0; i < 4; ++i) {
                unsigned white = (window >> (7 - offset)) & 1;
                if ((pat >> i) & 1) white &= (window >> (7 - ++offset)) & 1;
                ++offset;
                out = (out << 1) | white;
            }
            plan.halfTable[pat * 256 + window] = static_cast<BYTE>(out);
        }
}

void PlanBytes(AcrossPlan& plan) {
    const LONG bytes = plan.count / 8;
    plan.pattern.resize(static_cast<size_t>(bytes));
    for (LONG j = 0; j < bytes; ++j) {
        unsigned pat = 0;
        for (LONG i = 0; i < 7; ++i)
            if (plan.first[static_cast<size_t>(8 * j + i + 1)] != plan.first[static_cast<size_t>(8 * j + i)]) pat |= 1u << i;
        plan.pattern[static_cast<size_t>(j)] = static_cast<BYTE>(pat);
    }
    plan.table.resize(128 * 256);
    for (unsigned pat = 0; pat < 128; ++pat)
        for (unsigned window = 0; window < 256; ++window) {
            unsigned out = 0;
            unsigned offset = 0;
            for (unsigned i = 0; i < 8; ++i) {
                out = (out << 1) | ((window >> (7 - offset)) & 1);
                if (i < 7 && ((pat >> i) & 1)) ++offset;
            }
            plan.table[pat * 256 + window] = static_cast<BYTE>(out);
        }
}

AcrossPlan PlanAcross(LONG sw, LONG zw, LONG pct) {
    AcrossPlan plan;
    plan.first.resize(static_cast<size_t>(std::max<LONG>(zw, 0)));
    plan.last.resize(plan.first.size());
    LONG k = 0;
    LONG ax = pct;
    LONG tx = 100;
    LONG l = 0;
    while (l < zw && k < sw) {
        const LONG a = k;
        LONG b = k;
        if (pct >= 100) {
            if (ax < tx) {
                ++k;
                ax += pct;
            }
        } else {
            while (ax < tx) {
                ++k;
                ax += pct;
                if (k >= sw || ax >= tx) break;
                b = k;
            }
        }
        plan.first[static_cast<size_t>(l)] = a;
        plan.last[static_cast<size_t>(l)] = b;
        ++l;
        tx += 100;
    }
    plan.count = l;
    if (pct >= 100) PlanBytes(plan);
    else PlanHalfBytes(plan);
    return plan;
}

// Source pixels in the non-banded form (1 white) whatever the member.
inline unsigned WhiteAt(const BYTE* row, LONG x, unsigned flip) {
    return ((row[x >> 3] ^ flip) >> (7 - (x & 7))) & 1u;
}

// The 8 source pixels from pixel x of a row of `bytes` bytes (white past its end).
inline unsigned WindowAt(const BYTE* row, LONG x, LONG bytes, unsigned flip) {
    const LONG i = x >> 3;
    const unsigned hi = row[i] ^ flip;
    const unsigned lo = i + 1 < bytes ? row[i + 1] ^ flip : 0xFFu;
    return (((hi << 8) | lo) >> (8 - (x & 7))) & 0xFF;
}

// Writes one output row from the (merged) source row; returns one past the
// last byte written.
LONG ScanRow(const BYTE* srcRow, LONG srcBytes, const AcrossPlan& plan, BYTE* out, LONG baseSx, LONG zw, LONG e,
             LONG rowLength, int posters, const ZoomForm& form) {
    const unsigned flip = form.flip;
    const BYTE whiteByte = form.white;
    LONG pos = 0;
    for (; pos < baseSx && pos < rowLength; ++pos) out[pos] = whiteByte;
    pos = baseSx;
    LONG written = std::min(baseSx, rowLength);
    const LONG count = plan.count;
    LONG lb = 0;
    if (!plan.table.empty()) {
        const LONG full = std::min(count / 8, rowLength - baseSx);
        for (LONG j = 0; j < full; ++j, ++pos, lb += 8)
            out[pos] = static_cast<BYTE>(plan.table[plan.pattern[static_cast<size_t>(j)] * 256u +
                                                    WindowAt(srcRow, plan.first[static_cast<size_t>(lb)], srcBytes,
                                                             flip)] ^
                                         flip);
        if (full > 0) written = std::max(written, pos);
    } else if (!plan.halfTable.empty()) {
        const LONG full = std::min(count / 8, rowLength - baseSx);
        for (LONG j = 0; j < full; ++j, ++pos, lb += 8) {
            const size_t h = static_cast<size_t>(2 * j);
            const unsigned hi = plan.halfTable[plan.halfPattern[h] * 256u +
                                               WindowAt(srcRow, plan.first[static_cast<size_t>(lb)], srcBytes, flip)];
            const unsigned lo = plan.halfTable[plan.halfPattern[h + 1] * 256u +
                                               WindowAt(srcRow, plan.first[static_cast<size_t>(lb + 4)], srcBytes,
                                                        flip)];
            out[pos] = static_cast<BYTE>(((hi << 4) | lo) ^ flip);
        }
        if (full > 0) written = std::max(written, pos);
    }
    for (; lb < count; lb += 8, ++pos) {
        unsigned byte = 0;
        const LONG n = std::min<LONG>(8, count - lb);
        for (LONG i = 0; i < n; ++i) {
            const size_t l = static_cast<size_t>(lb + i);
            const LONG a = plan.first[l];
            const LONG b = plan.last[l];
            unsigned white = WhiteAt(srcRow, a, flip) & WhiteAt(srcRow, b, flip);
            for (LONG x = a + 1; white != 0 && x < b; ++x) white &= WhiteAt(srcRow, x, flip);
            byte = (byte << 1) | white;
        }
        if (n < 8) {
            // The scan ended inside this byte: its remaining bits are white.
            byte = (byte << (8 - n)) | ((1u << (8 - n)) - 1);
            if (pos < e) out[pos] = static_cast<BYTE>(byte ^ flip);
            else if (pos < rowLength) out[pos] = whiteByte;
            else continue;
        } else {
            if (pos >= rowLength) continue;
            out[pos] = static_cast<BYTE>(byte ^ flip);
        }
        written = std::max(written, pos + 1);
    }
    // The rest of the zoomed width is white.
    for (const LONG end = std::min(baseSx + zw / 8, rowLength); pos < end; ++pos) out[pos] = whiteByte;
    written = std::max(written, std::min(pos, rowLength));
    if (posters > 1 && written < rowLength) {
        std::memset(out + written, whiteByte, static_cast<size_t>(rowLength - written));
        written = rowLength;
    }
    return written;
}

// What one zoom works on: the source (sw x sh, rows sInc bytes apart), the
// zoomed image's size, the destination raster (dw x dh, rows dInc bytes
// apart, rowLength bytes of each written), the percentages, the centring
// and the poster count.
struct ZoomGeometry {
    const BYTE* src;
    LONG sw, sh, sInc;
    BYTE* dst;
    LONG zw, zh, rowLength;
    LONG dw, dh, dInc;
    LONG pctAcross, pctDown;
    int moveCenter, posters;
};

int ZoomIn(const ZoomForm& form, ZoomGeometry g) {
    const BYTE whiteByte = form.white;
    const LONG e = std::min((g.dw + 7) / 8, g.rowLength);
    LONG baseSx = 0;
    LONG baseSy = 0;
    if (g.moveCenter) {
        baseSx = std::max<LONG>(((g.dw - g.zw) / 2) / 8, 0);
        baseSy = std::max<LONG>((g.dh - g.zh) / 2, 0);
    } else if (form.alignBottom) {
        baseSy = std::max<LONG>(g.dh - g.zh, 0);
    }
    g.zw = g.zw / 8 * 8;
    for (LONG y = 0; y < baseSy && y < g.dh; ++y)
        std::memset(RowOf(g.dst, y, g.dInc), whiteByte, static_cast<size_t>(g.rowLength));

    const AcrossPlan plan = PlanAcross(g.sw, g.zw, g.pctAcross);
    const LONG srcBytes = (g.sw + 7) / 8;
    std::vector<BYTE> merged(static_cast<size_t>(std::max<LONG>(srcBytes, 1)));
    std::vector<LONG> rows;
    std::vector<LONG> previousRows;
    LONG previousOut = -1;
    LONG previousWritten = 0;

    LONG next = baseSy;  // the first destination row not written
    if (g.sw > 0 && g.sh > 0) {
        LONG sy = 0;
        LONG ay = g.pctDown;
        LONG ty = 100;
        for (LONG yy = 0; yy < g.zh && baseSy + yy < g.dh; ++yy) {
            rows.assign(1, sy);
            if (g.pctDown < 100) {
                while (ay < ty) {
                    ++sy;
                    ay += g.pctDown;
                    if (sy >= g.sh || ay >= ty) break;
                    rows.push_back(sy);
                }
            } else if (ay < ty) {
                ++sy;
                ay += g.pctDown;
            }
            ty += 100;

            BYTE* out = RowOf(g.dst, baseSy + yy, g.dInc);
            if (rows == previousRows) {
                // The same source rows as the row before: the same bytes.
                std::memcpy(out, RowOf(g.dst, previousOut, g.dInc), static_cast<size_t>(previousWritten));
            } else {
                const BYTE* line = RowOf(g.src, rows[0], g.sInc);
                if (rows.size() > 1) {
                    // Black wins: the merged rows are scanned as one.
                    std::memcpy(merged.data(), line, static_cast<size_t>(srcBytes));
                    for (size_t r = 1; r < rows.size(); ++r) {
                        const BYTE* more = RowOf(g.src, rows[r], g.sInc);
                        if (form.flip == 0)
                            for (LONG i = 0; i < srcBytes; ++i) merged[static_cast<size_t>(i)] &= more[i];
                        else
                            for (LONG i = 0; i < srcBytes; ++i) merged[static_cast<size_t>(i)] |= more[i];
                    }
                    line = merged.data();
                }
                previousWritten = ScanRow(line, srcBytes, plan, out, baseSx, g.zw, e, g.rowLength, g.posters, form);
                previousRows.swap(rows);
            }
            previousOut = baseSy + yy;
            next = baseSy + yy + 1;
            if (sy >= g.sh) {
                VERBOSE(DLLTEXT("(Zooming_Page) sy(%d) >= sh(%d) ... break \r\n"), sy, g.sh);
                break;
            }
        }
    }
    for (LONG y = next; y < g.dh; ++y)
        std::memset(RowOf(g.dst, y, g.dInc), whiteByte, static_cast<size_t>(g.rowLength));

    // A reduction that is not centred ends at the end of each row.
    const LONG n = (g.zw + 7) / 8;
    if (g.pctDown < 100 && !g.moveCenter && n <= g.rowLength) {
        for (LONG y = 0; y < g.dh; ++y) {
            BYTE* row = RowOf(g.dst, y, g.dInc);
            std::memmove(row + (g.rowLength - n), row, static_cast<size_t>(n));
            std::memset(row, whiteByte, static_cast<size_t>(g.rowLength - n));
        }
    }
    return 1;
}

}  // namespace

int Zooming_Page(const BYTE* src, LONG sw, LONG sh, LONG s_inc, BYTE* dst, LONG zw, LONG zh, LONG rowLength,
                 LONG dw, LONG dh, LONG d_inc, LONG pctAcross, LONG pctDown, int moveCenter, int posters) {
    return ZoomIn(kNonBandedForm,
                  {src, sw, sh, s_inc, dst, zw, zh, rowLength, dw, dh, d_inc, pctAcross, pctDown, moveCenter, posters});
}

int Zooming_Page(ZoomMember member, const BYTE* src, LONG sw, LONG sh, LONG s_inc, BYTE* dst, LONG zw, LONG zh,
                 LONG rowLength, LONG dw, LONG dh, LONG d_inc, LONG pctAcross, LONG pctDown, int moveCenter,
                 int posters) {
    return ZoomIn(member == ZoomMember::Banded ? kBandedForm : kNonBandedForm,
                  {src, sw, sh, s_inc, dst, zw, zh, rowLength, dw, dh, d_inc, pctAcross, pctDown, moveCenter, posters});
}

int Zooming_Page_100(const BYTE* src, LONG /*sw*/, LONG sh, LONG s_inc, BYTE* dst, LONG /*dw*/, LONG dh, LONG d_inc) {
    const LONG rows = std::min(sh, dh);
    const LONG bytes = std::min(s_inc, d_inc);
    for (LONG i = 0; i < rows; ++i) {
        BYTE* out = RowOf(dst, i, d_inc);
        std::memcpy(out, RowOf(src, i, s_inc), static_cast<size_t>(bytes));
        std::memset(out + bytes, kWhite, static_cast<size_t>(d_inc - bytes));
    }
    for (LONG i = std::max<LONG>(rows, 0); i < dh; ++i) std::memset(RowOf(dst, i, d_inc), kWhite, static_cast<size_t>(d_inc));
    return 1;
}

PosterTileRect PosterTileOf(SHORT orientation, LONG sw, LONG sh, int tiles, int tile) {
    const LONG t = (sw / 2 + 7) / 8;  // bytes of the first part
    const LONG firstWidth = std::min(8 * t, sw);
    const LONG secondWidth = sw - 8 * t;
    // The second part starts where the first ends, so no seam column is lost.
    const PosterTileRect firstAll{0, 0, firstWidth, sh};
    const PosterTileRect secondAll{t, 0, secondWidth, sh};
    if (tiles == 2) {
        const bool secondFirst = orientation == DMORIENT_PORTRAIT;
        return (tile == 1) == secondFirst ? secondAll : firstAll;
    }
    const LONG u = sh / 2;
    const PosterTileRect firstUpper{0, u, firstWidth, sh - u};
    const PosterTileRect secondUpper{t, u, secondWidth, sh - u};
    const PosterTileRect firstLower{0, 0, firstWidth, u};
    const PosterTileRect secondLower{t, 0, secondWidth, u};
    if (orientation == DMORIENT_PORTRAIT) {
        switch (tile) {
            case 1: return firstUpper;
            case 2: return secondUpper;
            case 3: return firstLower;
            default: return secondLower;
        }
    }
    switch (tile) {
        case 1: return secondUpper;
        case 2: return secondLower;
        case 3: return firstUpper;
        default: return firstLower;
    }
}

int PosterImage(SHORT orientation, LONG sw, LONG sh, LONG s_inc, const BYTE* src, LONG dw, LONG dh, LONG d_inc,
                BYTE* dst, int tile, int moveCenter, int posters) {
    const PosterTileRect r = PosterTileOf(orientation, sw, sh, posters, tile);
    if (r.width <= 0 || r.height <= 0) {
        VERBOSE(ERRORTEXT("(PosterImage) tile %d of %d x %d has no pixels\r\n"), tile, sw, sh);
        for (LONG y = 0; y < dh; ++y) std::memset(RowOf(dst, y, d_inc), kWhite, static_cast<size_t>(d_inc));
        return 1;
    }
    // The tile fills the whole destination, every row to its end.
    return ZoomIn(kNonBandedForm, {.src = RowOf(src, r.firstRow, s_inc) + r.byteOffset,
                                   .sw = r.width,
                                   .sh = r.height,
                                   .sInc = s_inc,
                                   .dst = dst,
                                   .zw = dw,
                                   .zh = dh,
                                   .rowLength = d_inc,
                                   .dw = dw,
                                   .dh = dh,
                                   .dInc = d_inc,
                                   .pctAcross = dw * 100 / r.width,
                                   .pctDown = dh * 100 / r.height,
                                   .moveCenter = moveCenter,
                                   .posters = posters});
}
