// Global memory blocks, and UNIDRV's banding and text output as the host
// plays them: band surfaces, the band plan that DrvStartBanding and
// DrvNextBand hand out, and the stand-in font of DrvTextOut.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/unidrv/host.h"

namespace {

using tz::unidrv::BandSurface;
using tz::unidrv::Host;

TEST(GlobalMemory, BlocksAreZeroedFreedAndCanFail) {
    for (const size_t bytes : {size_t{1}, size_t{4096}, size_t{5} << 20}) {
        // Fresh memory is zero anyway: a block of the size, dirtied and freed
        // first, is what an allocation that did not zero would hand out again.
        auto* dirty = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, bytes));
        ASSERT_NE(dirty, nullptr) << bytes;
        std::fill(dirty, dirty + bytes, BYTE{0xCD});
        EXPECT_EQ(GlobalFree(dirty), nullptr);
        auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_TRUE(std::all_of(block, block + bytes, [](BYTE b) { return b == 0; })) << bytes;
        block[bytes - 1] = 0xAB;  // the whole block is usable
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
    tz::fault::Arm("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY);
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(GPTR, 100), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    tz::fault::ClearAll();
}

PFN UnidrvFunction(ULONG index) {
    for (const DRVFN& fn : tz::unidrv::UnidrvDdiTable())
        if (fn.iFunc == index) return fn.pfn;
    return nullptr;
}

TEST(HostBanding, UnidrvHandsOutThePlanThenTheEndOfThePage) {
    Host host;
    host.SetBandOrigins({{0, 0}, {0, 8}, {0, 16}});
    auto start = reinterpret_cast<PFN_DrvStartBanding>(UnidrvFunction(INDEX_DrvStartBanding));
    auto next = reinterpret_cast<PFN_DrvNextBand>(UnidrvFunction(INDEX_DrvNextBand));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(next, nullptr);
    BandSurface band(16, 8, BMF_24BPP);
    SURFOBJ so = host.SurfaceFor(band);
    POINTL origin{7, 7};
    ASSERT_TRUE(start(&so, &origin));
    EXPECT_EQ(origin.y, 0);
    std::vector<LONG> ys;
    while (next(&so, &origin) && !(origin.x == -1 && origin.y == -1)) ys.push_back(origin.y);
    EXPECT_EQ(ys, (std::vector<LONG>{8, 16}));
    EXPECT_TRUE(next(&so, &origin));  // stays at the end
    EXPECT_EQ(origin.x, -1);
    EXPECT_EQ(origin.y, -1);
    EXPECT_FALSE(next(&so, nullptr));
}

// A band is the page's side divided by the band count, rounded up: the
// last band of a page that the count does not divide reaches past it.
TEST(HostBanding, BandPlanRoundsTheBandUp) {
    struct Case {
        SIZEL page;
        int bands;
        bool tall;
        SIZEL band;
        std::vector<LONG> starts;  // y of wide bands, x of tall ones
    };
    const Case cases[] = {
        {{64, 68}, 17, false, {64, 4}, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64}},
        {{64, 10}, 3, false, {64, 4}, {0, 4, 8}},
        {{64, 11}, 4, false, {64, 3}, {0, 3, 6, 9}},
        {{10, 64}, 4, true, {3, 64}, {0, 3, 6, 9}},
        {{7, 5}, 1, false, {7, 5}, {0}},
        {{7, 5}, 0, true, {7, 5}, {0}},
    };
    for (const Case& c : cases) {
        const tz::unidrv::BandPlan plan = tz::unidrv::PlanBands(c.page, {true, BMF_24BPP, c.bands, c.tall});
        const std::string what = std::to_string(c.page.cx) + " x " + std::to_string(c.page.cy) + " in " +
                                 std::to_string(c.bands) + (c.tall ? " tall" : " wide");
        EXPECT_EQ(plan.band.cx, c.band.cx) << what;
        EXPECT_EQ(plan.band.cy, c.band.cy) << what;
        std::vector<LONG> starts;
        for (const POINTL& o : plan.origins) {
            EXPECT_EQ(c.tall ? o.y : o.x, 0) << what;
            starts.push_back(c.tall ? o.x : o.y);
        }
        EXPECT_EQ(starts, c.starts) << what;
    }
}

TEST(HostBanding, BandSurfacesOfBothFormats) {
    BandSurface rgb(5, 2, BMF_24BPP);
    EXPECT_EQ(rgb.Stride(), 16u);  // 15 bytes padded to 32 bits
    EXPECT_TRUE(std::all_of(rgb.Bits().begin(), rgb.Bits().end(), [](BYTE b) { return b == 0xFF; }));
    rgb.SetPixel(4, 1, 0x00336699);  // red 0x99, green 0x66, blue 0x33
    EXPECT_EQ(rgb.Bits()[16 + 12], 0x99);
    EXPECT_EQ(rgb.Bits()[16 + 13], 0x66);
    EXPECT_EQ(rgb.Bits()[16 + 14], 0x33);
    EXPECT_EQ(rgb.Pixel(4, 1), 0x00336699u);

    BandSurface mono(33, 1, BMF_1BPP);
    EXPECT_EQ(mono.Stride(), 8u);
    mono.Fill({30, 0, 40, 1}, 0x0000FF);  // any colour but white is black; clipped at 33
    EXPECT_EQ(mono.Bits()[3], 0xFC);
    EXPECT_EQ(mono.Bits()[4], 0x7F);
    mono.SetPixel(31, 0, 0xFFFFFF);
    EXPECT_EQ(mono.Pixel(31, 0), 0xFFFFFFu);
    EXPECT_EQ(mono.Pixel(30, 0), 0u);
}

TEST(HostBanding, TextOutDrawsBlocksOfTheStandInFont) {
    Host host;
    auto textOut = reinterpret_cast<PFN_DrvTextOut>(UnidrvFunction(INDEX_DrvTextOut));
    ASSERT_NE(textOut, nullptr);
    // Cells of 10 x 10: glyphs of 8 x 8. "A B" from x = 2 on a band 25 wide:
    // A covers 2..9, the space nothing, B 22..29, cut at 25.
    for (const ULONG format : {BMF_24BPP, BMF_1BPP}) {
        BandSurface band(25, 12, format);
        SURFOBJ so = host.SurfaceFor(band);
        std::u16string text = u"A B";
        STROBJ str{};
        str.cGlyphs = 3;
        str.ulCharInc = 10;
        str.rclBkGround = {2, 1, 32, 11};
        str.pwszOrg = text.data();
        BRUSHOBJ fore{};
        fore.iSolidColor = 0x000000FF;
        ASSERT_TRUE(textOut(&so, &str, nullptr, nullptr, nullptr, nullptr, &fore, nullptr, nullptr, 0));
        const ULONG ink = format == BMF_24BPP ? 0x0000FFu : 0u;
        std::string rows;
        for (LONG y = 0; y < band.Height(); ++y) {
            for (LONG x = 0; x < band.Width(); ++x) rows += band.Pixel(x, y) == ink ? '#' : '.';
            rows += '/';
        }
        std::string want;
        for (LONG y = 0; y < 12; ++y)
            want += y >= 1 && y < 9 ? std::string("..########............###/") : std::string(25, '.') + "/";
        EXPECT_EQ(rows, want) << format;
    }
}

}  // namespace
