// The pipeline's bit transforms against their literal references on small
// odd-sized rasters of random bits, and against values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "render/rotate_toner.h"
#include "render/zoom_poster.h"
#include "tests/render/pipeline/pipeline_reference.h"

namespace tz::test::render::pipeline {
namespace {

struct Size {
    long w, h;
};
const Size kOdd[] = {{13, 5}, {33, 7}, {1, 1}, {8, 9}, {31, 3}, {64, 11}, {71, 17}, {40, 40}};

// ---- turns -------------------------------------------------------------------------

using TurnFn = int (*)(const BYTE*, LONG, LONG, LONG, BYTE*, LONG, LONG, LONG, LONG, LONG, int);
using RefTurnFn = Bits (*)(const Bits&, long, long);

struct Turn {
    const char* name;
    TurnFn fn;
    RefTurnFn ref;
};
const Turn kTurns[] = {{"half", &Rotate_180_do, &RefRotate180},
                       {"quarter090", &Rotate_090_do, &RefRotate090},
                       {"quarter270", &Rotate_270_do, &RefRotate270}};

TEST(RenderPipelineTurns, MatchTheLiteralTurnsOnOddSizes) {
    uint32_t seed = 1;
    for (const Turn& turn : kTurns)
        for (const Size& s : kOdd) {
            const Bits src = RandomBits(s.w, s.h, seed++);
            // The turned size, a smaller and a larger destination.
            const bool quarter = turn.fn != &Rotate_180_do;
            const long tw = quarter ? s.h : s.w, th = quarter ? s.w : s.h;
            for (const auto& [dw, dh] : {std::pair{tw, th}, std::pair{tw + 9, th + 5}, std::pair{std::max(1L, tw - 3), std::max(1L, th - 2)}}) {
                Bits out = RandomBits(dw, dh, seed++);  // every bit must be written
                turn.fn(src.data(), s.w, s.h, src.stride, out.data(), dw, dh, out.stride, src.stride, out.stride, 0);
                const Bits want = turn.ref(src, dw, dh);
                EXPECT_EQ(FirstDifference(out.bytes, want.bytes, out.stride), "")
                    << turn.name << " of " << s.w << " x " << s.h << " into " << dw << " x " << dh;
            }
        }
}

TEST(RenderPipelineTurns, HalfTurnOfALetterPage) {
    const long w = 4958, h = 6458;
    Bits src(w, h);
    src.Set(0, 0, false);
    Bits out(w, h, 0x00);
    ASSERT_EQ(src.stride, 620);
    Rotate_180_do(src.data(), w, h, 620, out.data(), w, h, 620, 620, 620, 0);
    EXPECT_FALSE(out.White(4957, 6457));
    // Pixels 4958 and 4959, beyond the width, are white in every row.
    for (long y = 0; y < h; ++y) EXPECT_EQ(out.bytes[static_cast<size_t>(y * 620 + 619)] & 0x03, 0x03) << y;
    long black = 0;
    for (uint8_t b : out.bytes) black += 8 - __builtin_popcount(b);
    EXPECT_EQ(black, 1);
}

TEST(RenderPipelineTurns, QuarterTurnLeavesExtraColumnsAndRowsWhite) {
    // A 20 x 10 landscape raster, all black, into 16 x 30: w = min(10, 16), h = min(20, 30).
    Bits src(20, 10, 0x00);
    Bits out(16, 30, 0x00);
    Rotate_090_do(src.data(), 20, 10, src.stride, out.data(), 16, 30, out.stride, src.stride, out.stride, 0);
    for (long y = 0; y < 30; ++y)
        for (long x = 0; x < 32; ++x) EXPECT_EQ(out.White(x, y), !(x < 10 && y < 20)) << x << "," << y;
}

// ---- toner and darkening ---------------------------------------------------------

TEST(RenderPipelineToner, MasksEveryByteOfEveryRow) {
    for (const int level : {75, 50}) {
        Bits black(13, 4, 0x00);
        TonerSaveMode(level, 13, 4, black.stride, black.data());
        for (long y = 0; y < 4; ++y)
            for (long j = 0; j < black.stride; ++j) {
                const uint8_t want = level == 50 ? (y % 2 == 0 ? 0xAA : 0x55) : (y % 2 == 0 ? 0x55 : 0xFF);
                EXPECT_EQ(black.bytes[static_cast<size_t>(y * black.stride + j)], want) << level << " row " << y;
            }
        uint32_t seed = 40;
        for (const Size& s : kOdd) {
            Bits r = RandomBits(s.w, s.h, seed++);
            const Bits want = RefTonerSave(r, level);
            TonerSaveMode(level, s.w, s.h, r.stride, r.data());
            EXPECT_EQ(FirstDifference(r.bytes, want.bytes, r.stride), "") << level << " " << s.w << " x " << s.h;
        }
    }
}

void Darken(Bits& b, int level) {
    PageDarkener darkener(level, static_cast<size_t>(b.stride));
    ASSERT_TRUE(darkener.Ready());
    for (long y = 0; y < b.height; ++y) darkener.Row(b.data() + y * b.stride);
}

TEST(RenderPipelineDarkening, MatchesThePixelRuleOnRandomRows) {
    uint32_t seed = 70;
    for (const int level : {1, 2, 0, 3})
        for (const Size& s : kOdd) {
            // Sparse black, so that bytes turn darker rather than all black.
            Bits r = RandomBits(s.w, s.h, seed++);
            const Bits mask = RandomBits(s.w, s.h, seed++);
            for (size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] |= mask.bytes[i];
            const Bits want = RefDarken(r, level);
            Darken(r, level);
            EXPECT_EQ(FirstDifference(r.bytes, want.bytes, r.stride), "") << level << " " << s.w << " x " << s.h;
        }
}

TEST(RenderPipelineDarkening, CarryCrossesBytesAndTheRowBelowDarkens) {
    // One black pixel at the end of byte 0 of row 0.
    Bits b(32, 3);
    b.Set(7, 0, false);
    Darken(b, 1);
    EXPECT_EQ(b.bytes[0], 0xFE);
    EXPECT_EQ(b.bytes[1], 0x7F);  // through the carry
    EXPECT_EQ(b.bytes[4], 0xFE);  // the pixel below, from the saved row
    EXPECT_EQ(b.bytes[5], 0xFF);  // the row below has no carry of its own
    EXPECT_EQ(b.bytes[8], 0xFF);  // level 1 looks one row up only

    Bits two(32, 3);
    two.Set(7, 0, false);
    Darken(two, 2);
    EXPECT_EQ(two.bytes[1], 0x3F);  // two pixels after it
    EXPECT_EQ(two.bytes[4], 0xFE);  // below, and the pixel after it lies in the next byte
    EXPECT_EQ(two.bytes[8], 0xFE);  // two rows down
}

TEST(RenderPipelineDarkening, AByteThatWouldTurnAllBlackKeepsItsValue) {
    for (const int level : {1, 2}) {
        Bits b(8, 1);
        b.bytes = {0x55, 0xFF, 0xFF, 0xFF};
        Darken(b, level);
        EXPECT_EQ(b.bytes[0], 0x55) << level;
        // The first row compares with a white row above it.
        Bits first(32, 1);
        first.bytes = {0xFF, 0xEF, 0xFF, 0xFF};
        Darken(first, level);
        EXPECT_EQ(first.bytes[1], level == 1 ? 0xE7 : 0xE3);
    }
}

TEST(RenderPipelineRowReversal, MatchesTheLiteralReversal) {
    uint32_t seed = 90;
    // Rows of several words, with and without padding, and white rows.
    std::vector<Size> sizes(std::begin(kOdd), std::end(kOdd));
    sizes.insert(sizes.end(), {{128, 3}, {200, 4}, {197, 5}});
    for (const Size& s : sizes) {
        Bits r = RandomBits(s.w, s.h, seed++);
        for (long i = 0; i < r.stride; ++i) r.bytes[static_cast<size_t>(i)] = 0xFF;  // the first row white
        const Bits want = RefReverseRows(r, s.w);
        std::vector<BYTE> scratch(static_cast<size_t>(r.stride));
        for (long y = 0; y < s.h; ++y) ReverseRowPixels(r.data() + y * r.stride, s.w, scratch.data());
        EXPECT_EQ(FirstDifference(r.bytes, want.bytes, r.stride), "") << s.w << " x " << s.h;
    }
}

// ---- zoom ----------------------------------------------------------------------------

struct ZoomCase {
    long sw, sh, dw, dh, zw, zh, px, py;
    int moveCenter, posters;
};

TEST(RenderPipelineZoom, MatchesTheLiteralScanOnRandomBits) {
    const ZoomCase cases[] = {
        {13, 5, 13, 5, 13, 5, 100, 100, 0, 1},   {33, 7, 66, 14, 66, 14, 200, 200, 0, 1},
        {33, 7, 33, 7, 16, 3, 50, 50, 0, 1},     {33, 7, 33, 7, 16, 3, 50, 50, 1, 1},
        {71, 17, 71, 17, 56, 13, 80, 80, 1, 1},  {71, 17, 71, 17, 56, 16, 80, 80, 0, 1},
        {40, 40, 57, 57, 57, 57, 141, 141, 0, 1}, {13, 5, 64, 20, 64, 20, 200, 200, 0, 1},
        {13, 5, 64, 20, 64, 20, 492, 400, 0, 2}, {64, 11, 40, 23, 40, 23, 62, 209, 0, 4},
        {64, 11, 23, 40, 23, 40, 35, 363, 1, 4}, {31, 3, 13, 5, 8, 5, 51, 150, 0, 1},
        {20, 30, 50, 10, 50, 10, 250, 33, 0, 2}, {200, 9, 130, 9, 130, 9, 65, 100, 0, 1},
    };
    uint32_t seed = 300;
    for (const ZoomCase& c : cases) {
        const Bits src = RandomBits(c.sw, c.sh, seed++);
        Bits out = RandomBits(c.dw, c.dh, seed++);
        Bits want = out;
        Zooming_Page(src.data(), c.sw, c.sh, src.stride, out.data(), c.zw, c.zh, out.stride, c.dw, c.dh, out.stride,
                     c.px, c.py, c.moveCenter, c.posters);
        RefZoom(src, want, {c.zw, c.zh, want.stride, c.dw, c.dh, want.stride, c.px, c.py, c.moveCenter, c.posters});
        EXPECT_EQ(FirstDifference(out.bytes, want.bytes, out.stride), "")
            << c.sw << "x" << c.sh << " -> " << c.zw << "x" << c.zh << " in " << c.dw << "x" << c.dh << " at " << c.px
            << "/" << c.py << " centre " << c.moveCenter << " posters " << c.posters;
    }
}

TEST(RenderPipelineZoom, FirstPixelRuleAtTwoHundredPercent) {
    // One row of 16 pixels: black, white, black, white ... scaled to 32.
    Bits src(16, 1);
    for (long x = 0; x < 16; x += 2) src.Set(x, 0, false);
    Bits out(32, 3);
    Zooming_Page(src.data(), 16, 1, src.stride, out.data(), 32, 3, out.stride, 32, 3, out.stride, 200, 200, 0, 1);
    // Pixel 0 fills three output pixels, every later one two: 000 11 00 11 ...
    // 0001 1001 1001 1001 1001 1001 1001 1001 (the last source pixel cut at 32).
    for (long y = 0; y < 3; ++y) {
        EXPECT_EQ(out.bytes[static_cast<size_t>(y * 4)], 0x19) << y;
        EXPECT_EQ(out.bytes[static_cast<size_t>(y * 4 + 1)], 0x99) << y;
        EXPECT_EQ(out.bytes[static_cast<size_t>(y * 4 + 3)], 0x99) << y;
    }
}

TEST(RenderPipelineZoom, OneHundredPercentRepeatsTheFirstPixelAndRow) {
    // The accumulator starts at the percent, so at 100 the first source pixel
    // and row are taken twice and the image moves by one pixel and one row.
    Bits src(16, 4);
    src.Set(0, 0, false);
    src.Set(5, 2, false);
    Bits out(16, 4, 0x00);
    Zooming_Page(src.data(), 16, 4, src.stride, out.data(), 16, 4, out.stride, 16, 4, out.stride, 100, 100, 0, 1);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 16; ++x) {
            const bool black = (y <= 1 && x <= 1) || (y == 3 && x == 6);
            EXPECT_EQ(out.White(x, y), !black) << x << "," << y;
        }
}

TEST(RenderPipelineZoom, HalfSizeBlackWinsAndRowsMergeInPairs) {
    // A one-pixel vertical line at x = 9 and a horizontal one on row 3.
    Bits src(32, 8);
    for (long y = 0; y < 8; ++y) src.Set(9, y, false);
    for (long x = 20; x < 24; ++x) src.Set(x, 3, false);
    Bits out(32, 8);  // the pipeline hands over a white destination
    // Centred: base_sx = ((32 - 16) / 2) / 8 = 1 byte, base_sy = (8 - 4) / 2 = 2 rows.
    Zooming_Page(src.data(), 32, 8, src.stride, out.data(), 16, 4, out.stride, 32, 8, out.stride, 50, 50, 1, 1);
    // Output pixel n takes source pixels 2n - 1 and 2n: x = 9 lands on 5, x = 20..23 on 10..12.
    // Output row n merges source rows 2n - 1 and 2n: row 3 lands on output row 2.
    for (long y = 0; y < 8; ++y)
        for (long x = 0; x < 32; ++x) {
            const long ox = x - 8, oy = y - 2;
            const bool inImage = ox >= 0 && ox < 16 && oy >= 0 && oy < 4;
            const bool black = inImage && (ox == 5 || (oy == 2 && ox >= 10 && ox <= 12));
            EXPECT_EQ(out.White(x, y), !black) << x << "," << y;
        }
    // Not centred: the image ends at the last rows and at the end of each row.
    Bits end(32, 8, 0x00);
    Zooming_Page(src.data(), 32, 8, src.stride, end.data(), 16, 4, end.stride, 32, 8, end.stride, 50, 50, 0, 1);
    for (long y = 0; y < 8; ++y)
        for (long x = 0; x < 32; ++x) {
            const long ox = x - 16, oy = y - 4;
            const bool black = ox >= 0 && oy >= 0 && (ox == 5 || (oy == 2 && ox >= 10 && ox <= 12));
            EXPECT_EQ(end.White(x, y), !black) << x << "," << y;
        }
}

TEST(RenderPipelineZoom, FullSizeCopyReproducesTheSource) {
    const Bits src = RandomBits(33, 7, 5);
    Bits out = RandomBits(33, 9, 6);
    Zooming_Page_100(src.data(), 33, 7, src.stride, out.data(), 33, 9, out.stride);
    for (long y = 0; y < 9; ++y)
        for (long j = 0; j < out.stride; ++j)
            EXPECT_EQ(out.bytes[static_cast<size_t>(y * 8 + j)], y < 7 ? src.bytes[static_cast<size_t>(y * 8 + j)] : 0xFF);
}

// ---- poster tiles ------------------------------------------------------------------------

TEST(RenderPipelinePoster, TileOrderInBothOrientations) {
    // A4 at 600 dpi: halves of 2480 pixels (310 bytes) and 3508 rows.
    using R = PosterTileRect;
    auto eq = [](const R& a, const R& b) {
        return a.byteOffset == b.byteOffset && a.firstRow == b.firstRow && a.width == b.width && a.height == b.height;
    };
    const R firstUpper{0, 3508, 2480, 3508}, secondUpper{310, 3508, 2480, 3508};
    const R firstLower{0, 0, 2480, 3508}, secondLower{310, 0, 2480, 3508};
    const R portrait[] = {firstUpper, secondUpper, firstLower, secondLower};
    const R landscape[] = {secondUpper, secondLower, firstUpper, firstLower};
    for (int tile = 1; tile <= 4; ++tile) {
        EXPECT_TRUE(eq(PosterTileOf(DMORIENT_PORTRAIT, 4960, 7016, 4, tile), portrait[tile - 1])) << tile;
        EXPECT_TRUE(eq(PosterTileOf(DMORIENT_LANDSCAPE, 4960, 7016, 4, tile), landscape[tile - 1])) << tile;
    }
    // Two tiles of the turned A4 page: 7016 wide, parts of 3512 and 3504 pixels.
    const R first{0, 0, 3512, 4960}, second{439, 0, 3504, 4960};
    EXPECT_TRUE(eq(PosterTileOf(DMORIENT_PORTRAIT, 7016, 4960, 2, 1), second));
    EXPECT_TRUE(eq(PosterTileOf(DMORIENT_PORTRAIT, 7016, 4960, 2, 2), first));
    EXPECT_TRUE(eq(PosterTileOf(DMORIENT_LANDSCAPE, 7016, 4960, 2, 1), first));
    EXPECT_TRUE(eq(PosterTileOf(DMORIENT_LANDSCAPE, 7016, 4960, 2, 2), second));
    // Executive at 600 dpi: the second half starts right after the first (byte
    // 263), not at the end of the 528-byte stride.
    EXPECT_EQ(PosterTileOf(DMORIENT_PORTRAIT, 4208, 6158, 4, 2).byteOffset, 263);
}

// The parts of a row and of the rows, worked out by hand: the first part is
// t = (w / 2 + 7) / 8 bytes, the second the remaining w - 8t pixels from byte
// t; the lower rows are the first h / 2.
struct PosterParts {
    struct {
        LONG w, h;
    } size;
    LONG t, firstWidth, secondWidth, lowerRows;
};
const PosterParts kPosterParts[] = {
    {{71, 17}, 5, 40, 31, 8},
    {{33, 7}, 2, 16, 17, 3},
    {{100, 41}, 7, 56, 44, 20},
    {{57, 30}, 4, 32, 25, 15},
};

// Tile `tile` of `posters` from the parts: two tiles take every row, the
// second part first in portrait; four tiles go upper then lower, first part
// first in portrait, second part first (upper, lower) otherwise.
PosterTileRect HandTile(const PosterParts& p, SHORT orientation, int posters, int tile) {
    const PosterTileRect first{0, 0, p.firstWidth, p.size.h}, second{p.t, 0, p.secondWidth, p.size.h};
    if (posters == 2) return (tile == 1) == (orientation == DMORIENT_PORTRAIT) ? second : first;
    const LONG upper = p.size.h - p.lowerRows;
    const PosterTileRect firstUpper{0, p.lowerRows, p.firstWidth, upper};
    const PosterTileRect secondUpper{p.t, p.lowerRows, p.secondWidth, upper};
    const PosterTileRect firstLower{0, 0, p.firstWidth, p.lowerRows};
    const PosterTileRect secondLower{p.t, 0, p.secondWidth, p.lowerRows};
    const PosterTileRect portrait[] = {firstUpper, secondUpper, firstLower, secondLower};
    const PosterTileRect other[] = {secondUpper, secondLower, firstUpper, firstLower};
    return (orientation == DMORIENT_PORTRAIT ? portrait : other)[tile - 1];
}

TEST(RenderPipelinePoster, TilesAreTheirRectanglesZoomedToThePage) {
    uint32_t seed = 500;
    for (const PosterParts& parts : kPosterParts)
        for (const int posters : {2, 4})
            for (const SHORT orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE})
                for (int tile = 1; tile <= posters; ++tile) {
                    const Size s{parts.size.w, parts.size.h};
                    // A stride longer than the image row, as on 16K and Executive.
                    const Bits src = RandomBits(s.w, s.h, seed++, Stride32(s.w) + 4);
                    const long dw = s.w, dh = s.h;
                    Bits out(dw, dh, 0x00);
                    PosterImage(orientation, s.w, s.h, src.stride, src.data(), dw, dh, out.stride, out.data(), tile, 0,
                                posters);
                    const PosterTileRect r = HandTile(parts, orientation, posters, tile);
                    const Bits part = Cut(src, r.byteOffset * 8, r.firstRow, r.width, r.height);
                    Bits want(dw, dh, 0x00);
                    RefZoom(part, want, {dw, dh, want.stride, dw, dh, want.stride, dw * 100 / r.width, dh * 100 / r.height, 0, posters});
                    EXPECT_EQ(FirstDifference(out.bytes, want.bytes, out.stride), "")
                        << s.w << " x " << s.h << " tile " << tile << "/" << posters << " orientation " << orientation;
                }
}

}  // namespace
}  // namespace tz::test::render::pipeline
