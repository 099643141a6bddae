// The band converters, the hidden strip of banded pages and the banded zoom,
// compiled in: dither cells by colour, the darkness levels, the band turned
// or mirrored, and the fast converters against literal references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "render/band_capture.h"
#include "render/banded_page.h"
#include "render/watermark.h"
#include "render/zoom_poster.h"

namespace {

// The dither thresholds, row by row.
constexpr int kMatrix[16] = {56, 168, 104, 40, 120, 200, 248, 184, 152, 216, 232, 136, 8, 72, 88, 24};
int Threshold(long x, long y) { return kMatrix[(y % 4) * 4 + x % 4]; }

long Stride1(long w) { return (w + 31) / 32 * 4; }
long Stride24(long w) { return (w * 24 + 31) / 32 * 4; }

bool Bit(const std::vector<BYTE>& plane, long stride, long x, long y) {
    return (plane[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1;
}
void SetBit(std::vector<BYTE>& plane, long stride, long x, long y) {
    plane[static_cast<size_t>(y * stride + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
}

// A 24-bit band of cx x cy, all white.
struct ColorBand {
    long cx, cy, stride;
    std::vector<BYTE> bits;
    ColorBand(long w, long h) : cx(w), cy(h), stride(Stride24(w)), bits(static_cast<size_t>(Stride24(w) * h), 0xFF) {}
    void Set(long x, long y, int r, int g, int b) {
        BYTE* p = &bits[static_cast<size_t>(y * stride + 3 * x)];
        p[0] = static_cast<BYTE>(r);
        p[1] = static_cast<BYTE>(g);
        p[2] = static_cast<BYTE>(b);
    }
};

struct Planes {
    long stride;
    std::vector<BYTE> black, color;
};

// Two zeroed planes for a band: along its longer side, a row for each pixel
// of its shorter side.
Planes EmptyPlanes(const ColorBand& band) {
    const bool tall = band.cy >= band.cx;
    const long w = tall ? band.cy : band.cx;
    const long rows = tall ? band.cx : band.cy;
    Planes p{Stride1(w), {}, {}};
    p.black.assign(static_cast<size_t>(p.stride * rows), 0);
    p.color = p.black;
    return p;
}

Planes Separate(const ColorBand& band, const SeparationSettings& s, const std::vector<BYTE>* snapshot = nullptr) {
    Planes p = EmptyPlanes(band);
    ColorSeparator separator(s);
    separator.Separate(band.bits.data(), band.bits.size(), snapshot ? snapshot->data() : nullptr,
                       snapshot ? snapshot->size() : 0, band.cx, band.cy, p.black.data(), p.color.data(), p.stride);
    return p;
}

// ---- dither cells -----------------------------------------------------------------

// Which cells of the 4 x 4 matrix take a bit: none, all, those whose
// threshold is at least or at most a value.
struct Cells {
    enum Kind { None, All, AtLeast, AtMost } kind;
    int value = 0;
    bool Has(int t) const {
        switch (kind) {
            case None: return false;
            case All: return true;
            case AtLeast: return t >= value;
            default: return t <= value;
        }
    }
};
constexpr Cells kNone{Cells::None};
constexpr Cells kAll{Cells::All};
constexpr Cells AtLeast(int v) { return {Cells::AtLeast, v}; }
constexpr Cells AtMost(int v) { return {Cells::AtMost, v}; }

struct DitherCase {
    const char* what;
    int r, g, b;
    bool green;
    double gamma;  // 0: contrast off
    Cells black, color;
};

TEST(BandedSeparation, ColoursAgainstTheDitherCells) {
    const DitherCase cases[] = {
        // red-black
        {"white is skipped", 255, 255, 255, false, 0, kNone, kNone},
        {"pure red", 255, 0, 0, false, 0, kNone, kAll},
        {"grey: luminance 128", 128, 128, 128, false, 0, AtLeast(128), kNone},
        {"black", 0, 0, 0, false, 0, kAll, kNone},
        {"pink: D - lo = 127", 255, 128, 128, false, 0, kNone, AtMost(127)},
        {"orange: hue 45 > 30 on g, luminance 147", 200, 150, 0, false, 0, AtLeast(147), kNone},
        {"magenta-red: hue 45 <= 50 on b, D - lo = 200", 200, 0, 150, false, 0, kNone, AtMost(200)},
        {"green in red-black: luminance 149", 0, 255, 0, false, 0, AtLeast(149), kNone},
        {"dark red: L 28 < 40, luminance 17", 60, 0, 0, false, 0, AtLeast(17), kNone},
        {"pale red: L 227 > 200 but Sat - 90 >= L - 120", 255, 230, 230, false, 0, kNone, AtMost(25)},
        {"greyish red: L + Sat 157 < 200, luminance 128", 150, 120, 120, false, 0, AtLeast(128), kNone},
        {"light red: L 213, D - lo = 55", 255, 200, 200, false, 0, kNone, AtMost(55)},
        // the bounds themselves: hue 30 and 31 on g, 50 and 51 on b (D 240, lo 0)
        {"hue 30 on g: L 112, Sat 240", 240, 123, 0, false, 0, kNone, AtMost(240)},
        {"hue 31 on g is not a candidate: luminance 143", 240, 124, 0, false, 0, AtLeast(143), kNone},
        {"hue 50 on b", 240, 0, 203, false, 0, kNone, AtMost(240)},
        {"hue 51 on b is not a candidate: luminance 95", 240, 0, 204, false, 0, AtLeast(95), kNone},
        // lightness 39 and 40, 200 and 201
        {"L 39 (D + lo = 85) goes to luminance 25", 85, 0, 0, false, 0, AtLeast(25), kNone},
        {"L 40 (D + lo = 86) is coloured", 86, 0, 0, false, 0, kNone, AtMost(86)},
        {"L 200 (D + lo = 427), Sat 112, is coloured", 233, 194, 194, false, 0, kNone, AtMost(39)},
        {"L 201 (D + lo = 428), Sat 117 - 90 < 81: luminance 205", 234, 194, 194, false, 0, AtLeast(205), kNone},
        // green-black: g dominant, one hue bound of 50
        {"pure green", 0, 255, 0, true, 0, kNone, kAll},
        {"red in green-black: luminance 75", 255, 0, 0, true, 0, AtLeast(75), kNone},
        {"hue 45 on r", 150, 200, 0, true, 0, kNone, AtMost(200)},
        {"hue 51 on r, luminance 167", 170, 200, 0, true, 0, AtLeast(167), kNone},
        {"hue 50 on r (D 240)", 203, 240, 0, true, 0, kNone, AtMost(240)},
        {"hue 51 on b (D 240): luminance 164", 0, 240, 204, true, 0, AtLeast(164), kNone},
        // contrast: the channels through 255 x (c / 255)^gamma first
        {"grey at gamma 2: (64, 64, 64)", 128, 128, 128, false, 2.0, AtLeast(64), kNone},
        {"pink at gamma 2: (255, 64, 64)", 255, 128, 128, false, 2.0, kNone, AtMost(191)},
        {"light red at gamma 2: (255, 156, 156)", 255, 200, 200, false, 2.0, kNone, AtMost(99)},
        {"orange at gamma 0.5: (225, 195, 0), luminance 181", 200, 150, 0, false, 0.5, AtLeast(181), kNone},
        {"green-black at gamma 2: (39, 156, 39)", 100, 200, 100, true, 2.0, kNone, AtMost(117)},
        {"white stays white at gamma 2", 255, 255, 255, true, 2.0, kNone, kNone},
    };
    for (const DitherCase& c : cases) {
        SCOPED_TRACE(c.what);
        ColorBand band(8, 4);  // wide: pixel (x, y) at plane row y, bit x
        for (long y = 0; y < 4; ++y)
            for (long x = 0; x < 8; ++x) band.Set(x, y, c.r, c.g, c.b);
        const Planes p = Separate(band, {c.green, c.gamma != 0, c.gamma});
        for (long y = 0; y < 4; ++y)
            for (long x = 0; x < 8; ++x) {
                const int t = Threshold(x, y);
                EXPECT_EQ(Bit(p.black, p.stride, x, y), c.black.Has(t)) << "black at " << x << "," << y << " T " << t;
                EXPECT_EQ(Bit(p.color, p.stride, x, y), c.color.Has(t)) << "colour at " << x << "," << y << " T " << t;
            }
    }
}

TEST(BandedSeparation, TallBandsPutColumnsIntoRowsFromTheEnd) {
    // 3 x 40: pixel (x, y) at plane row x, bit 39 - y.
    ColorBand band(3, 40);
    band.Set(2, 0, 255, 0, 0);   // red: colour at row 2, bit 39
    band.Set(0, 39, 0, 0, 0);    // black: black at row 0, bit 0
    band.Set(1, 10, 0, 0, 0);
    const Planes p = Separate(band, {});
    ASSERT_EQ(p.stride, 8);
    ASSERT_EQ(p.black.size(), 24u);
    std::vector<BYTE> black(24, 0), color(24, 0);
    SetBit(color, 8, 39, 2);
    SetBit(black, 8, 0, 0);
    SetBit(black, 8, 29, 1);
    EXPECT_EQ(p.black, black);
    EXPECT_EQ(p.color, color);
}

TEST(BandedSeparation, ColouredPixelOverTextTakesTheTextsBlack) {
    // A red band drawn over black text (the snapshot) and over white.
    ColorBand band(8, 4);
    std::vector<BYTE> snapshot(band.bits.size(), 0xFF);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 8; ++x) {
            band.Set(x, y, 255, 0, 0);
            if (x < 4) std::memset(&snapshot[static_cast<size_t>(y * band.stride + 3 * x)], 0, 3);  // black text
            else if (x == 4) snapshot[static_cast<size_t>(y * band.stride + 3 * x)] = 200;  // (200, 255, 255): luminance 238
        }
    const Planes p = Separate(band, {}, &snapshot);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 8; ++x) {
            EXPECT_TRUE(Bit(p.color, p.stride, x, y)) << x << "," << y;
            const bool black = x < 4 || (x == 4 && Threshold(x, y) >= 238);
            EXPECT_EQ(Bit(p.black, p.stride, x, y), black) << x << "," << y;
        }
    // Without text nothing is black.
    const Planes none = Separate(band, {});
    EXPECT_EQ(std::count(none.black.begin(), none.black.end(), 0), static_cast<long>(none.black.size()));
}

// ---- literal references -------------------------------------------------------------

// SaveColorBmp's separation of one pixel, worked out plainly, with the powers taken per
// pixel. Returns {black, colour}.
std::pair<bool, bool> RefPixel(const BYTE* px, const BYTE* text, int t, const SeparationSettings& s) {
    int r = px[0], g = px[1], b = px[2];
    if (r == 255 && g == 255 && b == 255) return {false, false};
    // The channels, D and lo, and the candidate answer of the pixel.
    struct Tested {
        int r, g, b, d, lo;
        bool candidate;
    };
    auto test = [&](int cr, int cg, int cb) {
        auto channels = [&](int& d, int& o1, int& o2) {
            if (!s.greenBlack) {
                d = cr;
                o1 = cg;
                o2 = cb;
            } else {
                d = cg;
                o1 = cr;
                o2 = cb;
            }
        };
        int d, o1, o2;
        channels(d, o1, o2);
        if (s.contrast) {
            cr = static_cast<int>(255.0 * std::pow(cr / 255.0, s.gamma));
            cg = static_cast<int>(255.0 * std::pow(cg / 255.0, s.gamma));
            cb = static_cast<int>(255.0 * std::pow(cb / 255.0, s.gamma));
            channels(d, o1, o2);
        }
        const int lo = std::min(o1, o2), hi = std::max(o1, o2);
        bool candidate = false;
        if (s.greenBlack)
            candidate = d > hi && (hi - lo) * 60 / (d - lo) <= 50;
        else
            candidate = d > hi && ((hi == cg && (hi - lo) * 60 / (d - lo) <= 30) ||
                                   (hi == cb && (hi - lo) * 60 / (d - lo) <= 50));
        return Tested{cr, cg, cb, d, lo, candidate};
    };
    auto luminanceBlack = [&](const Tested& p) { return !(t < ((76 * p.r + 150 * p.g + 30 * p.b) >> 8)); };
    const Tested p = test(r, g, b);
    if (!p.candidate) return {luminanceBlack(p), false};
    const int l = ((p.d + p.lo) >> 1) * 240 / 255;
    const int sat = l < 120 ? (p.d - p.lo) * 240 / (p.d + p.lo) : (p.d - p.lo) * 240 / (510 - p.d - p.lo);
    bool coloured = true;
    if (l < 40 || l > 200 || l + sat < 200) coloured = !(l <= 120 || sat - 90 < l - 120);
    if (!coloured) return {luminanceBlack(p), false};
    const bool color = static_cast<BYTE>(p.d - p.lo) >= t;
    bool black = false;
    if (text != nullptr) {
        const Tested q = test(text[0], text[1], text[2]);
        if (!q.candidate) black = luminanceBlack(q);
    }
    return {black, color};
}

Planes RefSeparate(const ColorBand& band, const SeparationSettings& s, const std::vector<BYTE>* snapshot) {
    Planes p = EmptyPlanes(band);
    const bool tall = band.cy >= band.cx;
    for (long y = 0; y < band.cy; ++y)
        for (long x = 0; x < band.cx; ++x) {
            const size_t at = static_cast<size_t>(y * band.stride + 3 * x);
            const BYTE* text = snapshot != nullptr && at + 3 <= snapshot->size() ? &(*snapshot)[at] : nullptr;
            const auto [black, color] = RefPixel(&band.bits[at], text, Threshold(x, y), s);
            const long row = tall ? x : y;
            const long bit = tall ? band.cy - 1 - y : x;
            if (black) SetBit(p.black, p.stride, bit, row);
            if (color) SetBit(p.color, p.stride, bit, row);
        }
    return p;
}

// A band with flat areas, gradients and noise: many distinct colours, so
// the remembered verdicts are replaced often.
ColorBand VariedBand(long cx, long cy, uint32_t seed) {
    ColorBand band(cx, cy);
    std::mt19937 random(seed);
    const int palette[][3] = {{255, 0, 0}, {0, 0, 0}, {255, 128, 128}, {200, 150, 0}, {0, 255, 0},
                              {60, 0, 0}, {255, 230, 230}, {150, 120, 120}, {128, 128, 128}, {255, 255, 255}};
    for (long y = 0; y < cy; ++y)
        for (long x = 0; x < cx; ++x) {
            const unsigned kind = random() % 4;
            if (kind == 0) {
                const auto& c = palette[random() % 10];
                band.Set(x, y, c[0], c[1], c[2]);
            } else if (kind == 1) {
                band.Set(x, y, static_cast<int>(x * 255 / cx), static_cast<int>(y * 255 / cy), 40);
            } else if (kind == 2) {
                band.Set(x, y, static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                         static_cast<int>(random() % 256));
            }  // else white
        }
    return band;
}

// A mostly white band: short runs of one colour (black, red, grey or a
// random one) on white, so that whole groups of eight pixels are white, runs
// cross group bounds and the row's last group is partial.
ColorBand SparseBand(long cx, long cy, uint32_t seed) {
    ColorBand band(cx, cy);
    std::mt19937 random(seed);
    for (long y = 0; y < cy; ++y)
        for (long x = static_cast<long>(random() % 12); x < cx; x += 1 + static_cast<long>(random() % 24)) {
            const int kinds[][3] = {{0, 0, 0}, {255, 0, 0}, {128, 128, 128}, {static_cast<int>(random() % 256),
                                                                              static_cast<int>(random() % 256), 90}};
            const auto& c = kinds[random() % 4];
            const long end = std::min(cx, x + 1 + static_cast<long>(random() % 11));
            for (; x < end; ++x) band.Set(x, y, c[0], c[1], c[2]);
        }
    return band;
}

TEST(BandedSeparation, MatchesTheLiteralRuleOnVariedBands) {
    struct Shape {
        long cx, cy;
    };
    // The last two are separated in runs of rows side by side; a tall
    // band's runs end where cy - y is a multiple of 8 (301 is not).
    const Shape shapes[] = {{157, 23}, {23, 157}, {40, 40}, {301, 203}, {150, 301}};
    const SeparationSettings settings[] = {
        {false, false, 1.0}, {true, false, 1.0}, {false, true, 2.2}, {true, true, 0.6}, {false, true, 1.0}};
    uint32_t seed = 1;
    for (const Shape& shape : shapes)
        for (const SeparationSettings& s : settings) {
            SCOPED_TRACE(std::to_string(shape.cx) + " x " + std::to_string(shape.cy) + " green " +
                         std::to_string(s.greenBlack) + " gamma " + std::to_string(s.contrast ? s.gamma : 0));
            const ColorBand bands[] = {VariedBand(shape.cx, shape.cy, seed), SparseBand(shape.cx, shape.cy, seed)};
            ++seed;
            // The snapshot holds text in places and ends two thirds into the
            // band: pixels past it have no snapshot.
            ColorBand text = VariedBand(shape.cx, shape.cy, seed++);
            std::vector<BYTE> snapshot(text.bits.begin(), text.bits.begin() + static_cast<long>(text.bits.size() * 2 / 3 + 1));
            const std::vector<BYTE>* snaps[] = {nullptr, &snapshot};
            for (const ColorBand& band : bands)
                for (const std::vector<BYTE>* snap : snaps) {
                    const Planes fast = Separate(band, s, snap);
                    const Planes ref = RefSeparate(band, s, snap);
                    EXPECT_EQ(fast.black, ref.black) << (&band == bands ? "varied" : "sparse") << " band "
                                                     << (snap ? "with" : "without") << " snapshot";
                    EXPECT_EQ(fast.color, ref.color) << (&band == bands ? "varied" : "sparse") << " band "
                                                     << (snap ? "with" : "without") << " snapshot";
                }
        }
}

// Runs of rows separated side by side: a tall band's plane byte holds the
// bits of rows y with one (cy - 1 - y) / 8, so a run may end only where
// cy - end is a multiple of 8; a band cut short ends its last run early.
TEST(BandedSeparation, RunsOfRowsEndOnPlaneBytes) {
    struct Case {
        LONG rows, cy, runs;
        std::vector<LONG> ends;
    };
    const Case cases[] = {
        {301, 301, 4, {77, 157, 229, 301}},  // shares 75, 150, 225
        {203, 203, 3, {67, 139, 203}},       // shares 67, 135
        {100, 301, 2, {53, 100}},            // 100 of 301 rows held; share 50
        {40, 301, 4, {13, 21, 37, 40}},      // shares 10, 20, 30
        {300, 300, 1, {300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " of " + std::to_string(c.cy) + " rows in " + std::to_string(c.runs));
        EXPECT_EQ(SeparationRunEnds(c.rows, c.cy, c.runs), c.ends);
    }
}

// ---- monochrome bands ---------------------------------------------------------------

// A 1-bit band (bit 1 white) of cx x cy.
struct MonoBand {
    long cx, cy, stride;
    std::vector<BYTE> bits;
    MonoBand(long w, long h) : cx(w), cy(h), stride(Stride1(w)), bits(static_cast<size_t>(Stride1(w) * h), 0xFF) {}
    void Black(long x, long y) { bits[static_cast<size_t>(y * stride + x / 8)] &= static_cast<BYTE>(~(0x80 >> (x % 8))); }
    bool IsBlack(long x, long y) const { return !((bits[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1); }
};

Planes Convert(const MonoBand& band, SHORT brightness) {
    const bool tall = band.cy >= band.cx;
    Planes p{Stride1(tall ? band.cy : band.cx), {}, {}};
    p.black.assign(static_cast<size_t>(p.stride * (tall ? band.cx : band.cy)), 0);
    ConvertMonoBand(band.bits.data(), band.bits.size(), band.cx, band.cy, brightness, p.black.data(), p.stride);
    return p;
}

// SaveMonoBmp by pixels: the copy (bits past the band's side are not paper
// and never printed), then darkness as the pixels it blackens: Dark the
// right neighbour and the one below, Darker the two to the right, the two
// below and the one below-right within its byte; never across a row start
// or out of the band.
Planes RefConvert(const MonoBand& band, SHORT brightness) {
    const bool tall = band.cy >= band.cx;
    const long w = tall ? band.cy : band.cx;
    const long rows = tall ? band.cx : band.cy;
    const long s = Stride1(w);
    std::vector<std::vector<bool>> ink(static_cast<size_t>(rows), std::vector<bool>(static_cast<size_t>(s * 8), false));
    for (long y = 0; y < band.cy; ++y)
        for (long x = 0; x < band.cx; ++x) {
            if (tall)
                ink[static_cast<size_t>(x)][static_cast<size_t>(y)] = band.IsBlack(x, y);
            else
                ink[static_cast<size_t>(y)][static_cast<size_t>(band.cx - 1 - x)] = band.IsBlack(x, y);
        }
    Planes p{s, std::vector<BYTE>(static_cast<size_t>(s * rows), 0), {}};
    auto in = [&](long x, long y) { return x >= 0 && y >= 0 && ink[static_cast<size_t>(y)][static_cast<size_t>(x)]; };
    for (long y = 0; y < rows; ++y)
        for (long x = 0; x < w; ++x) {
            bool black = in(x, y);
            if (brightness == 1) black = black || in(x - 1, y) || in(x, y - 1);
            if (brightness == 2)
                black = black || in(x - 1, y) || in(x - 2, y) || in(x, y - 1) || in(x, y - 2) ||
                        (x % 8 != 0 && in(x - 1, y - 1));
            if (black) SetBit(p.black, s, x, y);
        }
    return p;
}

MonoBand RandomMonoBand(long cx, long cy, uint32_t seed) {
    MonoBand band(cx, cy);
    std::mt19937 random(seed);
    for (long y = 0; y < cy; ++y)
        for (long x = 0; x < cx; ++x)
            if (random() % 5 == 0) band.Black(x, y);
    return band;
}

TEST(BandedMonochrome, MatchesTheLiteralRuleOnVariedBands) {
    struct Shape {
        long cx, cy;
    };
    // Wide and tall, sides on and off byte and word borders.
    const Shape shapes[] = {{64, 7}, {77, 13}, {13, 77}, {9, 64}, {33, 33}, {200, 3}};
    uint32_t seed = 40;
    for (const Shape& shape : shapes)
        for (const SHORT brightness : {SHORT{0}, SHORT{1}, SHORT{2}, SHORT{5}}) {
            const MonoBand band = RandomMonoBand(shape.cx, shape.cy, seed++);
            EXPECT_EQ(Convert(band, brightness).black, RefConvert(band, brightness == 5 ? 0 : brightness).black)
                << shape.cx << " x " << shape.cy << " brightness " << brightness;
        }
}

TEST(BandedMonochrome, WideBandsAreMirroredAndTallBandsTurned) {
    MonoBand wide(64, 2);  // plane row y pixel x = band pixel 63 - x
    wide.Black(0, 1);
    wide.Black(10, 0);
    std::vector<BYTE> want(16, 0);
    SetBit(want, 8, 63, 1);
    SetBit(want, 8, 53, 0);
    EXPECT_EQ(Convert(wide, 0).black, want);

    MonoBand tall(3, 64);  // plane row x pixel y = band pixel (x, y)
    tall.Black(1, 5);
    tall.Black(2, 63);
    want.assign(24, 0);
    SetBit(want, 8, 5, 1);
    SetBit(want, 8, 63, 2);
    EXPECT_EQ(Convert(tall, 0).black, want);
}

TEST(BandedMonochrome, DarknessSpreadsAcrossByteBorders) {
    // A 32 x 3 band; band pixel x lands on plane pixel 31 - x.
    struct Case {
        SHORT brightness;
        long bandX;                                // one black pixel in row 0
        std::vector<std::pair<long, long>> black;  // plane (x, y)
    };
    const Case cases[] = {
        {0, 24, {{7, 0}}},
        {1, 24, {{7, 0}, {8, 0}, {7, 1}}},
        // The last pixel of a byte: two to the right in the next byte, two
        // below; the one below-right would cross the byte and is not taken.
        {2, 24, {{7, 0}, {8, 0}, {9, 0}, {7, 1}, {7, 2}}},
        // Pixel 6: one right in its byte, one in the next, below-right in its byte.
        {2, 25, {{6, 0}, {7, 0}, {8, 0}, {6, 1}, {6, 2}, {7, 1}}},
        {1, 31, {{0, 0}, {1, 0}, {0, 1}}},
    };
    for (const Case& c : cases) {
        MonoBand band(32, 3);
        band.Black(c.bandX, 0);
        std::vector<BYTE> want(12, 0);
        for (const auto& [x, y] : c.black) SetBit(want, 4, x, y);
        EXPECT_EQ(Convert(band, c.brightness).black, want) << "brightness " << c.brightness << " x " << c.bandX;
    }
}

// Tall bands 57 to 63 pixels high: each plane row ends with 7 to 1 bits
// past the band, which stay clear, also when the band's last pixel is
// black and darkening would spread it into them.
TEST(BandedMonochrome, TallBandRowsEndWithClearPadding) {
    for (long cy = 57; cy <= 63; ++cy)
        for (const SHORT brightness : {SHORT{0}, SHORT{1}, SHORT{2}}) {
            MonoBand band(3, cy);
            band.Black(1, cy - 1);
            // 3 plane rows of 8 bytes: the pixel at row 1, bit cy - 1; darkened,
            // also the one below it (what lands right of it is padding).
            std::vector<BYTE> want(24, 0);
            SetBit(want, 8, cy - 1, 1);
            if (brightness >= 1) SetBit(want, 8, cy - 1, 2);
            EXPECT_EQ(Convert(band, brightness).black, want) << cy << " rows, brightness " << brightness;
        }
}

// A surface whose cjBits holds fewer rows than cy: the rows past it are not
// read and their plane bits stay 0 (white), whatever lies in memory there.
TEST(BandedBounds, RowsPastCjBitsAreNotRead) {
    {
        MonoBand wide(64, 6);
        for (long y = 0; y < 6; ++y) wide.Black(5, y);
        std::vector<BYTE> plane(48, 0);
        ConvertMonoBand(wide.bits.data(), 2 * 8 + 3, 64, 6, 0, plane.data(), 8);  // two whole rows
        std::vector<BYTE> want(48, 0);
        SetBit(want, 8, 58, 0);
        SetBit(want, 8, 58, 1);
        EXPECT_EQ(plane, want) << "wide";

        MonoBand tall(3, 64);
        for (long y = 0; y < 64; ++y) tall.Black(0, y);
        plane.assign(24, 0);
        ConvertMonoBand(tall.bits.data(), 40 * 4, 3, 64, 0, plane.data(), 8);  // 40 rows of 4 bytes
        want.assign(24, 0);
        for (long y = 0; y < 40; ++y) SetBit(want, 8, y, 0);
        EXPECT_EQ(plane, want) << "tall";
    }
    ColorBand band(8, 4);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 8; ++x) band.Set(x, y, 0, 0, 0);
    Planes p = EmptyPlanes(band);
    ColorSeparator separator(SeparationSettings{});
    separator.Separate(band.bits.data(), static_cast<size_t>(band.stride) + 5, nullptr, 0, band.cx, band.cy,
                       p.black.data(), p.color.data(), p.stride);
    std::vector<BYTE> want(p.black.size(), 0);
    want[0] = 0xFF;  // row 0 alone is black
    EXPECT_EQ(p.black, want) << "colour";
    EXPECT_EQ(p.color, std::vector<BYTE>(p.color.size(), 0));
}

// ---- page geometry ------------------------------------------------------------------

TEST(BandedGeometryTable, BandCountsByJobQualityAndPaper) {
    struct Case {
        bool color;
        SHORT quality, paper;
        int bands;
    };
    const Case cases[] = {{true, 600, 9, 17},   {true, 600, 13, 13},   {true, 600, 374, 14}, {true, 600, 1, 14},
                          {true, 1200, 9, 65},  {true, 1200, 13, 49},  {true, 1200, 374, 56}, {true, 1200, 5, 55},
                          {true, 300, 9, 17},   {true, 300, 1, 14},    {false, 600, 9, 3},   {false, 1200, 374, 3}};
    for (const Case& c : cases) EXPECT_EQ(BandCount(c.color, c.quality, c.paper), c.bands) << c.quality << " " << c.paper;

    OEMDEV dm{};
    DEVMODEW pdm{};
    pdm.dmPaperSize = 9;
    dm.ZoomPaperSize = 13;
    EXPECT_EQ(BandedPaperSize(&dm, &pdm), 9);
    dm.ZoomOptions = 1;
    EXPECT_EQ(BandedPaperSize(&dm, &pdm), 13);
    dm.ZoomOptions = 2;
    EXPECT_EQ(BandedPaperSize(&dm, &pdm), 9);
}

TEST(BandedPlaneFile, HeaderBytes) {
    // 100 x 39: rows of 16 bytes, 62 + 624 = 686 bytes.
    const auto h = PlaneFileHeader(100, 39);
    const BYTE want[62] = {0x42, 0x4D, 0xAE, 0x02, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header
                           40, 0, 0, 0, 100, 0, 0, 0, 39, 0, 0, 0, 1, 0, 1, 0,     // size, width, height, planes, bits
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(h.begin(), h.end()), std::vector<BYTE>(want, want + 62));
}

// ---- hidden strip -------------------------------------------------------------------

TEST(BandedHiddenWatermark, LetterAOnAMonochromePage) {
    const long s = 620, h = 700;
    std::vector<BYTE> plane(static_cast<size_t>(s * h), 0xFF);
    const char16_t text[] = u"A";  // 0x41: 0 1 0 0 0 0 0 1
    EXPECT_EQ(DrawBandedHiddenWatermark(plane.data(), s, h, text, 2, kStrip1200), 1);
    // Start mark of 4 bytes ending 302 bytes before the row end, then bars
    // of 2, 4, 2, 2, 2, 2, 2 and 4 bytes, each step further left.
    std::vector<bool> bar(static_cast<size_t>(s), false);
    const std::pair<long, long> bars[] = {{306, 4}, {310, 2}, {316, 4}, {320, 2}, {324, 2},
                                          {328, 2}, {332, 2}, {336, 2}, {342, 4}};
    for (const auto& [fromEnd, bytes] : bars)
        for (long i = 0; i < bytes; ++i) bar[static_cast<size_t>(s - fromEnd + i)] = true;
    for (long y = 0; y < h; ++y)
        for (long j = 0; j < s; ++j) {
            BYTE want = y < h - 600 ? 0xFF : 0;
            if ((y == h - 300 || y == h - 299) && bar[static_cast<size_t>(j)]) want = 0xFF;
            ASSERT_EQ(plane[static_cast<size_t>(y * s + j)], want) << y << " " << j;
        }
}

TEST(BandedHiddenWatermark, IsClippedToThePlane) {
    const char16_t text[] = u"A";
    // 250 rows: all cleared, the strip rows lie above the plane.
    {
        std::vector<BYTE> plane(8 * 250, 0xFF);
        DrawBandedHiddenWatermark(plane.data(), 8, 250, text, 2, kStrip1200);
        EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), 8 * 250);
    }
    // 450 rows, 320 bytes a row: the strip in rows 150 and 151 runs past the
    // row start: start mark at 14, then 10, 4 and 0; the rest is cut off.
    {
        std::vector<BYTE> plane(320 * 450, 0x5A);
        const char16_t longText[] = u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
        DrawBandedHiddenWatermark(plane.data(), 320, 450, longText, sizeof longText / 2, kStrip1200);
        const std::vector<long> barBytes = {0, 1, 4, 5, 6, 7, 10, 11, 14, 15, 16, 17};
        for (long y = 0; y < 450; ++y)
            for (long j = 0; j < 320; ++j) {
                const bool isBar = (y == 150 || y == 151) && std::find(barBytes.begin(), barBytes.end(), j) != barBytes.end();
                ASSERT_EQ(plane[static_cast<size_t>(y * 320 + j)], isBar ? 0xFF : 0) << y << " " << j;
            }
    }
    // A row shorter than the start: no bars at all, the rows cleared.
    {
        std::vector<BYTE> plane(100 * 700, 0xFF);
        DrawBandedHiddenWatermark(plane.data(), 100, 700, text, 2, kStrip1200);
        EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), 100 * 600);
    }
    // The colour plane's clear, on planes taller and shorter than 600 rows.
    for (const long rows : {700L, 30L}) {
        std::vector<BYTE> plane(static_cast<size_t>(4 * rows), 0xFF);
        ClearHiddenStripRows(plane.data(), 4, rows);
        EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), 4 * std::min(rows, 600L)) << rows;
        EXPECT_EQ(plane.front(), rows > 600 ? 0xFF : 0) << rows;
    }
}

TEST(BandedHiddenWatermark, ColourPageAt600DpiHasHalfSizedBars) {
    const long s = 400, h = 600;
    std::vector<BYTE> plane(static_cast<size_t>(s * h), 0);
    const char16_t text[] = u"A";
    DrawBandedHiddenWatermark(plane.data(), s, h, text, 2, kStrip600);
    // Start 150: mark of 2 at 153, then 0 1 0 0 0 0 0 1 with steps 2, 3, 2, 2, 2, 2, 2, 3.
    const std::vector<long> bars = {s - 153, s - 152, s - 155, s - 158, s - 157, s - 160, s - 162,
                                    s - 164, s - 166, s - 168, s - 171, s - 170};
    for (long j = 0; j < s; ++j)
        EXPECT_EQ(plane[static_cast<size_t>(300 * s + j)], std::find(bars.begin(), bars.end(), j) != bars.end() ? 0xFF : 0)
            << j;
    EXPECT_EQ(std::vector<BYTE>(plane.begin() + 300 * s, plane.begin() + 301 * s),
              std::vector<BYTE>(plane.begin() + 301 * s, plane.begin() + 302 * s));
}

// ---- banded zoom --------------------------------------------------------------------

TEST(BandedZoom, PlanFromTheDevmode) {
    struct Case {
        SHORT options, ratio, zoomTo, location;
        LONG w, h;
        BandedZoomPlan want;
    };
    const Case cases[] = {
        {0, 50, 0, 0, 64, 68, {false, 100, 0, 0, 0, 0}},
        // 50 percent: half the width, half the height rounded up to 8.
        {1, 50, 0, 0, 64, 68, {true, 50, 0, 32, 40, 0}},
        // 200 percent: the whole page, from H - H / 2 rows in.
        {1, 200, 0, 1, 64, 68, {true, 200, 1, 64, 68, 34}},
        {2, 30, 1, 1, 64, 68, {true, 50, 0, 32, 40, 0}},     // held to 50
        {1, 250, 0, 1, 64, 18, {true, 200, 1, 64, 18, 9}},   // held to 200
        {1, 130, 0, 0, 64, 18, {true, 130, 0, 64, 18, 5}},   // 24 > 18: from 18 - 13 rows in
        {1, 100, 0, 0, 64, 18, {true, 100, 0, 64, 18, 0}},
    };
    for (const Case& c : cases) {
        OEMDEV dm{};
        dm.ZoomOptions = c.options;
        dm.ZoomRatio = c.ratio;
        dm.ZoomTo = c.zoomTo;
        dm.ZoomLocation = c.location;
        const BandedZoomPlan p = BandedZoomPlanOf(&dm, c.w, c.h);
        EXPECT_EQ(p.on, c.want.on) << c.ratio;
        if (!c.want.on) continue;
        EXPECT_EQ(p.ratio, c.want.ratio) << c.ratio;
        EXPECT_EQ(p.moveCenter, c.want.moveCenter) << c.ratio;
        EXPECT_EQ(p.zw, c.want.zw) << c.ratio;
        EXPECT_EQ(p.zh, c.want.zh) << c.ratio;
        EXPECT_EQ(p.skipRows, c.want.skipRows) << c.ratio;
    }
}

TEST(BandedZoom, WhiteIsZeroAndTheImageStartsAtTheFirstRow) {
    // 200 percent of 16 x 4 into 32 x 12 (rows of 4 bytes), 8 rows tall.
    std::vector<BYTE> src(4 * 4, 0), dst(4 * 12, 0xAA);
    src[0] = 0x80;  // pixel (0, 0)
    Zooming_Page(ZoomMember::Banded, src.data(), 16, 4, 4, dst.data(), 32, 8, 4, 32, 12, 4, 200, 200, 0, 1);
    // The first source pixel fills three output pixels across and three rows down.
    std::vector<BYTE> want(4 * 12, 0);
    for (int y = 0; y < 3; ++y) want[static_cast<size_t>(4 * y)] = 0xE0;
    EXPECT_EQ(dst, want);

    // 50 percent of 16 x 4: output pixel 3 takes source pixels 5 and 6,
    // output row 1 source rows 1 and 2; the row's first byte moves to its end.
    src.assign(4 * 4, 0);
    src[4 * 2] = 0x04;  // pixel (5, 2)
    dst.assign(4 * 4, 0xAA);
    Zooming_Page(ZoomMember::Banded, src.data(), 16, 4, 4, dst.data(), 8, 2, 4, 16, 4, 4, 50, 50, 0, 1);
    want.assign(4 * 4, 0);
    want[4 * 1 + 3] = 0x10;
    EXPECT_EQ(dst, want);
}

}  // namespace
