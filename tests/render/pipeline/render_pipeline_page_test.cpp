// Whole pages through the plug-in's exports on small custom papers: where a
// pixel of the page surface lands in the decoded black plane, the raster
// sizes, zoom, poster tiles, rotation, toner saving, darkening and the
// watermarks; and the pages that are left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "platform/machine/machine.h"
#include "platform/unidrv/host.h"
#include "render/page_raster.h"
#include "tests/render/render_fixture.h"
#include "tests/render/plane_compare.h"
#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"

namespace tz::test::render::pipeline {
namespace {

using tz::unidrv::Host;
using tz::unidrv::PageSurface;

// ---- raster sizes ---------------------------------------------------------------

struct SizeCase {
    int row;
    SHORT xq, yq, paperWidth, paperLength;
    LONG width, height, stride;
};

TEST(RenderPipelineRaster, SizesPerPaperAndResolution) {
    const SizeCase cases[] = {
        {0, 600, 600, 0, 0, 4960, 7016, 620},        // A4
        {5, 600, 600, 0, 0, 4958, 6458, 620},        // Letter
        {0, 1200, 600, 0, 0, 9920, 7016, 1240},      // A4, 1200 across
        {0, 1200, 1200, 0, 0, 9920, 14032, 1240},    // A4 at 1200
        {13, 600, 600, 0, 0, 4535, 6283, 568},       // 16K
        {11, 600, 600, 0, 0, 4208, 6158, 528},       // Executive
        {1, 1200, 1200, 0, 0, 13552, 19360, 1696},   // A3
        {40, 600, 600, 2100, 2970, 4724, 6779, 592}, // custom 210 x 297 mm
        {22, 600, 600, 1480, 2100, 3259, 4724, 408}, // a user form
        {40, 600, 600, 101, 101, 2, 2, 4},           // 10.1 mm
    };
    for (const SizeCase& c : cases) {
        DEVMODEW dm{};
        dm.dmPrintQuality = c.xq;
        dm.dmYResolution = c.yq;
        dm.dmPaperWidth = c.paperWidth;
        dm.dmPaperLength = c.paperLength;
        RasterSize size;
        ASSERT_TRUE(PageRasterSize(&dm, c.row, size)) << c.row;
        EXPECT_EQ(size.width, c.width) << c.row;
        EXPECT_EQ(size.height, c.height) << c.row;
        EXPECT_EQ(size.stride, c.stride) << c.row;
        EXPECT_EQ(size.length, static_cast<size_t>(c.stride) * static_cast<size_t>(c.height)) << c.row;
    }
    RasterSize a4;
    DEVMODEW dm{};
    dm.dmPrintQuality = dm.dmYResolution = 600;
    ASSERT_TRUE(PageRasterSize(&dm, 0, a4));
    EXPECT_EQ(a4.length, 4349920u);
}

TEST(RenderPipelineRaster, PapersOfTenMillimetresOrLessAndOddResolutionsAreRefused) {
    struct Refused {
        int row;
        SHORT xq, yq, w, l;
    };
    const Refused cases[] = {{40, 600, 600, 100, 2970}, {40, 600, 600, 2100, 90}, {40, 600, 600, 0, 0},
                             {40, 1200, 1200, 9000, 9000}, {0, 0, 600, 0, 0}, {0, 600, 2400, 0, 0},
                             {5, -4, 600, 0, 0}};
    for (const Refused& c : cases) {
        DEVMODEW dm{};
        dm.dmPrintQuality = c.xq;
        dm.dmYResolution = c.yq;
        dm.dmPaperWidth = c.w;
        dm.dmPaperLength = c.l;
        RasterSize size;
        EXPECT_FALSE(PageRasterSize(&dm, c.row, size)) << c.row << " " << c.w << " x " << c.l;
    }
}

// ---- pages through the plug-in ------------------------------------------------------

// A custom paper of 16 x 13 mm at 600 dpi: 141 x 70 pixels, rows of 20 bytes.
constexpr SHORT kPaperWidth = 160;
constexpr SHORT kPaperLength = 130;
constexpr LONG kW = 141;
constexpr LONG kH = 70;
constexpr uint32_t kPlaneWidth = 160;

struct Decoded {
    std::vector<tz::jobstream::Bitmap> planes;  // the black plane of each page
    std::vector<uint32_t> widths, heights;      // as the page blocks state them
};

class RenderPipelinePageTest : public RenderBuildTest {
protected:
    Host& Start(SHORT paperWidth = kPaperWidth, SHORT paperLength = kPaperLength, SHORT orientation = 1) {
        Host& host = EnabledHost(Build());
        DEVMODEW& dm = host.PublicDevmode();
        dm.dmPaperSize = DMPAPER_USER;
        dm.dmPaperWidth = paperWidth;
        dm.dmPaperLength = paperLength;
        dm.dmPrintQuality = 600;
        dm.dmYResolution = 600;
        dm.dmOrientation = orientation;
        return host;
    }
    static OEMDEV& Oem(Host& host) { return *reinterpret_cast<OEMDEV*>(host.PrivateDevmode().data()); }

    static Decoded Print(Host& host, std::vector<PageSurface>& pages) {
        EXPECT_TRUE(host.PrintDocument(u"pipeline", pages)) << host.Error();
        Decoded out;
        const auto parsed = tz::jobstream::ParseJobStream(host.SpoolStream());
        EXPECT_TRUE(parsed.ok()) << (parsed.error ? parsed.error->message : "");
        for (const auto& page : parsed.stream.pages) {
            tz::jobstream::Bitmap plane;
            const auto error = tz::jobstream::DecodePlane(page.black, plane);
            EXPECT_FALSE(error.has_value()) << (error ? error->message : "");
            out.planes.push_back(plane);
            out.widths.push_back(page.width);
            out.heights.push_back(page.height);
        }
        return out;
    }
    static Decoded PrintOne(Host& host, PageSurface page) {
        std::vector<PageSurface> pages{std::move(page)};
        return Print(host, pages);
    }
};

PageSurface RandomPage(LONG w, LONG h, uint32_t seed) {
    PageSurface page(w, h);
    std::mt19937 random(seed);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            if (random() % 3 == 0) page.SetPixel(x, y, true);
    return page;
}

using tz::test::Compare;

TEST_P(RenderPipelinePageTest, EachRowIsMirroredAndThePlaneKeepsThePageRowOrder) {
    Host& host = Start();
    const PageSurface page = RandomPage(kW, kH, 11);
    const Decoded d = PrintOne(host, page);
    ASSERT_EQ(d.planes.size(), 1u);
    EXPECT_EQ(d.widths[0], kPlaneWidth);
    EXPECT_EQ(d.heights[0], static_cast<uint32_t>(kH));
    EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH, [&](LONG x, LONG y) { return x < kW && page.IsBlack(kW - 1 - x, y); }), "");
}

TEST_P(RenderPipelinePageTest, LargerSurfacesAreCroppedAndSmallerOnesCentredDown) {
    // 200 x 80 (rows of 28 bytes): 4 bytes of each reversed row and 5 rows at the top are dropped.
    {
        Host& host = Start();
        const PageSurface page = RandomPage(200, 80, 12);
        const Decoded d = PrintOne(host, page);
        ASSERT_EQ(d.planes.size(), 1u);
        EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH, [&](LONG x, LONG y) { return page.IsBlack(167 - x, y + 5); }), "");
    }
    // 100 x 50 (rows of 16 bytes): copied to the start of each row, 10 white rows above.
    {
        Host& host = Start();
        const PageSurface page = RandomPage(100, 50, 13);
        const Decoded d = PrintOne(host, page);
        ASSERT_EQ(d.planes.size(), 1u);
        EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH,
                          [&](LONG x, LONG y) { return x < 100 && y >= 10 && y < 60 && page.IsBlack(99 - x, y - 10); }),
                  "");
    }
}

TEST_P(RenderPipelinePageTest, LandscapePagesAreTurnedUpright) {
    Host& host = Start(kPaperWidth, kPaperLength, DMORIENT_LANDSCAPE);
    const PageSurface page = RandomPage(kH, kW, 14);  // 70 wide, 141 high
    const Decoded d = PrintOne(host, page);
    ASSERT_EQ(d.planes.size(), 1u);
    EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH, [&](LONG x, LONG y) { return x < kW && page.IsBlack(y, x); }), "");
}

TEST_P(RenderPipelinePageTest, HalfTurnTonerSavingAndDarkening) {
    const PageSurface page = RandomPage(kW, kH, 15);
    {
        Host& host = Start();
        Oem(host).Rotate180 = 1;
        const Decoded d = PrintOne(host, page);
        ASSERT_EQ(d.planes.size(), 1u);
        EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH, [&](LONG x, LONG y) { return x < kW && page.IsBlack(x, kH - 1 - y); }),
                  "");
    }
    {
        Host& host = Start();
        Oem(host).TonerSave = 1;
        PageSurface black(kW, kH);
        for (LONG y = 0; y < kH; ++y)
            for (LONG x = 0; x < kW; ++x) black.SetPixel(x, y, true);
        const Decoded d = PrintOne(host, black);
        ASSERT_EQ(d.planes.size(), 1u);
        // A quarter is kept: even positions of even raster rows, which are the odd rows from the top.
        EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH, [&](LONG x, LONG y) { return x < kW && x % 2 == 0 && y % 2 == 1; }),
                  "");
    }
    {
        Host& host = Start();
        Oem(host).Brightness = 1;
        PageSurface dot(kW, kH);
        dot.SetPixel(20, 10, true);
        const Decoded d = PrintOne(host, dot);
        ASSERT_EQ(d.planes.size(), 1u);
        // Darkened before the row is reversed: the pixel after it and the one below turn black.
        EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH,
                          [&](LONG x, LONG y) { return (y == 10 && (x == 120 || x == 119)) || (y == 11 && x == 120); }),
                  "");
    }
}

TEST_P(RenderPipelinePageTest, ZoomToHalfEndsAtTheTopAndTheEndOfTheRows) {
    Host& host = Start();
    OEMDEV& oem = Oem(host);
    oem.ZoomOptions = 1;
    oem.ZoomTo = 1;
    oem.ZoomRatio = 30;  // scaled at 50
    PageSurface dot(kW, kH);
    dot.SetPixel(100, 20, true);
    const Decoded d = PrintOne(host, dot);
    ASSERT_EQ(d.planes.size(), 1u);
    // Raster pixel 40 of row 49 -> zoomed pixel 20 of row 25; the 64-pixel image
    // sits in the last 8 bytes of the row (from pixel 96) and ends 30 rows in.
    EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH, [&](LONG x, LONG y) { return x == 116 && y == 14; }), "");
}

TEST_P(RenderPipelinePageTest, CentredZoomSitsInTheMiddleWithWhiteMargins) {
    Host& host = Start();
    OEMDEV& oem = Oem(host);
    oem.ZoomOptions = 1;
    oem.ZoomTo = 0;
    oem.ZoomRatio = 50;  // below the fit ratio of 100
    oem.ZoomLocation = 1;
    PageSurface dot(kW, kH);
    dot.SetPixel(100, 20, true);
    dot.SetPixel(kW - 1, kH - 1, true);  // raster pixel 0 of row 0
    const Decoded d = PrintOne(host, dot);
    ASSERT_EQ(d.planes.size(), 1u);
    // 70 x 40 at 50 percent: margins of ((141 - 70) / 2) / 8 = 4 bytes and
    // (70 - 40) / 2 = 15 rows; raster row 49 -> zoomed row 25 -> row 40, from the top 29.
    EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH,
                      [](LONG x, LONG y) { return (x == 52 && y == 29) || (x == 32 && y == 54); }),
              "");
}

// The tile (0-based) whose plane has black pixels, -1 for none or several.
int TileWithInk(const Decoded& d) {
    int found = -1;
    for (size_t i = 0; i < d.planes.size(); ++i)
        if (d.planes[i].CountSetPixels() > 0) {
            if (found != -1) return -2;
            found = static_cast<int>(i);
        }
    return found;
}

TEST_P(RenderPipelinePageTest, PosterTilesComeInTileOrder) {
    struct Dot {
        SHORT orientation;
        SHORT poster;
        LONG x, y;  // on the page surface
        int tile;   // 0-based
    };
    // Portrait raster (141 x 70): a surface pixel (x, y) is raster pixel 140 - x
    // of row 69 - y; halves of 72 and 69 pixels, 35 rows each.
    const Dot dots[] = {
        {1, 2, 130, 10, 0}, {1, 2, 10, 10, 1}, {1, 2, 130, 60, 2}, {1, 2, 10, 60, 3},
        // Landscape surface (70 x 141): surface (x, y) is raster pixel y of row 69 - x.
        {2, 2, 10, 100, 0}, {2, 2, 60, 100, 1}, {2, 2, 10, 10, 2}, {2, 2, 60, 10, 3},
        // Two tiles, portrait: the top of the page first.
        {1, 1, 70, 5, 0}, {1, 1, 70, 65, 1},
        // Two tiles, landscape: raster rows 30 and up (surface x up to 39) first.
        {2, 1, 10, 70, 0}, {2, 1, 60, 70, 1},
    };
    for (const Dot& dot : dots) {
        Host& host = Start(kPaperWidth, kPaperLength, dot.orientation);
        Oem(host).Poster = dot.poster;
        PageSurface page = dot.orientation == 1 ? PageSurface(kW, kH) : PageSurface(kH, kW);
        page.SetPixel(dot.x, dot.y, true);
        const Decoded d = PrintOne(host, page);
        ASSERT_EQ(d.planes.size(), dot.poster == 2 ? 4u : 2u);
        for (size_t i = 0; i < d.planes.size(); ++i) {
            EXPECT_EQ(d.widths[i], kPlaneWidth);
            EXPECT_EQ(d.heights[i], static_cast<uint32_t>(kH));
        }
        EXPECT_EQ(TileWithInk(d), dot.tile) << "orientation " << dot.orientation << " poster " << dot.poster << " at "
                                            << dot.x << "," << dot.y;
    }
}

TEST_P(RenderPipelinePageTest, FourTilesEachScaleTheirQuarterToThePage) {
    Host& host = Start();
    Oem(host).Poster = 2;
    // The whole top-right quarter of the page black: raster pixels 0..71 of rows 35..69.
    PageSurface page(kW, kH);
    for (LONG y = 0; y < 35; ++y)
        for (LONG x = kW - 72; x < kW; ++x) page.SetPixel(x, y, true);
    const Decoded d = PrintOne(host, page);
    ASSERT_EQ(d.planes.size(), 4u);
    // Tile 1 is that quarter at 195 x 200 percent: the 136 pixels of the zoomed
    // width (141 rounded down to 8) are black in every row, the rest white.
    EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH, [](LONG x, LONG) { return x < 136; }), "");
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(d.planes[i].CountSetPixels(), 0u) << i;
}

TEST_P(RenderPipelinePageTest, AFailedPageIsLeftOutNotSentRaw) {
    // A 24-bit surface: no 1-bit bits to work on.
    {
        Host& host = Start();
        PageSurface page = RandomPage(kW, kH, 16);
        SURFOBJ so = host.SurfaceFor(page);
        so.iBitmapFormat = BMF_24BPP;
        const auto sendPage = reinterpret_cast<PFN_DrvSendPage>(host.Hook(INDEX_DrvSendPage));
        ASSERT_NE(sendPage, nullptr);
        const auto traces = TracesOf([&] { EXPECT_TRUE(sendPage(&so)); });
        EXPECT_EQ(host.SpoolStream().find("RasterObject"), std::string::npos);
        EXPECT_NE(std::find(traces.begin(), traces.end(), "OEMUNI:  (ImageProcessing) src is NULL\r\n"), traces.end());
        EXPECT_NE(std::find(traces.begin(), traces.end(), "ERROR OEMUNI:  (ImageProcessing) the page is left out\r\n"),
                  traces.end());
    }
    // A paper of 10 mm across: no raster.
    {
        Host& host = Start(100, kPaperLength);
        std::vector<PageSurface> pages{RandomPage(kW, kH, 17)};
        const auto traces = TracesOf([&] { EXPECT_TRUE(host.PrintDocument(u"narrow", pages)); });
        EXPECT_EQ(host.SpoolStream().find("RasterObject"), std::string::npos);
        bool refused = false;
        for (const auto& t : traces) refused = refused || t.rfind("ERROR OEMUNI:  (PageRasterSize)", 0) == 0;
        EXPECT_TRUE(refused);
    }
}

TEST_P(RenderPipelinePageTest, TheJbigFileIsNamedAfterTheSurfaceAndRemoved) {
    Host& host = Start();
    std::vector<PageSurface> pages{RandomPage(kW, kH, 18)};
    const auto traces = TracesOf([&] { EXPECT_TRUE(host.PrintDocument(u"named", pages)); });
    std::string named;
    for (const auto& t : traces)
        if (t.rfind("OEMUNI:  (SaveBitmap)szSaveJbg = C:\\Windows\\Temp\\", 0) == 0) named = t;
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named.substr(named.size() - 7), ".jbg \r\n");
    const std::string path = named.substr(std::string("OEMUNI:  (SaveBitmap)szSaveJbg = ").size());
    std::string bytes;
    EXPECT_FALSE(tz::machine::ReadWholeFile(tz::machine::HostPathA(path.substr(0, path.size() - 3)), bytes));
}

// ---- watermarks ---------------------------------------------------------------------

constexpr char16_t kC16kBitmap[] = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\WaterMarkC16K.bmp";

TEST_P(RenderPipelinePageTest, VisibleWatermarkLaysTheBitmapRowsFromTheTop) {
    Host& host = Start();
    OEMDEV& oem = Oem(host);
    oem.wm.printing = 1;
    oem.wm.placement = 0;
    // 62 bytes passed over, then rows of the raster's 20 bytes, the top row first.
    std::string file(62 + 20 * 5, '\0');
    file[62 + 20 * 3 + 2] = static_cast<char>(0x80);  // row 3, pixel 16
    file[62 + 20 * 0 + 19] = static_cast<char>(0x01);  // row 0, pixel 159
    WriteMachineFile(kC16kBitmap, file);
    PageSurface page(kW, kH);
    page.SetPixel(kW - 1, 40, true);  // raster pixel 0 of row 40 from the top
    const Decoded d = PrintOne(host, page);
    ASSERT_EQ(d.planes.size(), 1u);
    EXPECT_EQ(Compare(d.planes[0], kPlaneWidth, kH,
                      [](LONG x, LONG y) { return (x == 16 && y == 3) || (x == 159 && y == 0) || (x == 0 && y == 40); }),
              "");
}

TEST_P(RenderPipelinePageTest, VisibleWatermarkWithoutItsBitmapLeavesAnEmptyFile) {
    Host& host = Start();
    OEMDEV& oem = Oem(host);
    oem.wm.printing = 1;
    oem.wm.placement = 0;
    const PageSurface page = RandomPage(kW, kH, 19);
    std::vector<PageSurface> pages{page};
    const auto traces = TracesOf([&] { EXPECT_TRUE(host.PrintDocument(u"mark", pages)); });
    EXPECT_NE(std::find(traces.begin(), traces.end(), "OEMUNI:  (Save_Bitmap2)wm.printing == 1\r\n"), traces.end());
    std::string bytes = "x";
    ASSERT_TRUE(tz::machine::ReadWholeFile(
        tz::machine::HostPathA("C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\WaterMarkC16K.bmp"), bytes));
    EXPECT_TRUE(bytes.empty());
    const auto parsed = tz::jobstream::ParseJobStream(host.SpoolStream());
    ASSERT_EQ(parsed.stream.pages.size(), 1u);
    tz::jobstream::Bitmap plane;
    ASSERT_FALSE(tz::jobstream::DecodePlane(parsed.stream.pages[0].black, plane).has_value());
    EXPECT_EQ(Compare(plane, kPlaneWidth, kH, [&](LONG x, LONG y) { return x < kW && page.IsBlack(kW - 1 - x, y); }), "");
}

TEST_P(RenderPipelinePageTest, HiddenWatermarkOnTheFirstPageOnly) {
    // 77.8 x 30 mm: 1601 x 472 pixels, rows of 204 bytes; the strip starts at byte 54.
    Host& host = Start(778, 300);
    OEMDEV& oem = Oem(host);
    oem.wm.printing = 1;
    oem.wm.placement = 1;
    oem.wm.firstonly = 1;
    oem.wm.text[0] = u'A';  // 0x41: bits 0 1 0 0 0 0 0 1
    oem.wm.text[1] = 0;
    std::vector<PageSurface> pages{RandomPage(1601, 472, 20), RandomPage(1601, 472, 21)};
    const Decoded d = Print(host, pages);
    ASSERT_EQ(d.planes.size(), 2u);
    // The whole page lies in the 600 white rows; raster rows 299 and 300 are
    // rows 172 and 171 from the top.
    const std::vector<LONG> bars = {51, 52, 49, 46, 47, 44, 42, 40, 38, 36, 33, 34};
    EXPECT_EQ(Compare(d.planes[0], 1632, 472,
                      [&](LONG x, LONG y) {
                          return (y == 171 || y == 172) && std::find(bars.begin(), bars.end(), x / 8) != bars.end();
                      }),
              "");
    // The second page goes out as drawn.
    EXPECT_EQ(Compare(d.planes[1], 1632, 472, [&](LONG x, LONG y) { return x < 1601 && pages[1].IsBlack(1600 - x, y); }), "");
}

TEST_P(RenderPipelinePageTest, EveryTileOfTheFirstPageCarriesAFirstPageMark) {
    Host& host = Start(778, 300);
    OEMDEV& oem = Oem(host);
    oem.wm.printing = 1;
    oem.wm.placement = 1;
    oem.wm.firstonly = 1;
    oem.wm.text[0] = 0;
    oem.Poster = 1;
    std::vector<PageSurface> pages{PageSurface(1601, 472), PageSurface(1601, 472)};
    const Decoded d = Print(host, pages);
    ASSERT_EQ(d.planes.size(), 4u);
    // The start bar alone (bytes 51 and 52 of rows 171 and 172) on both tiles of page 1.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Compare(d.planes[i], 1632, 472,
                          [](LONG x, LONG y) { return (y == 171 || y == 172) && (x / 8 == 51 || x / 8 == 52); }),
                  "")
            << i;
    for (size_t i = 2; i < 4; ++i) EXPECT_EQ(d.planes[i].CountSetPixels(), 0u) << i;
}

INSTANTIATE_TEST_SUITE_P(Builds, RenderPipelinePageTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render::pipeline
