// Banded pages through the plug-in's exports, as UNIDRV bands them: the
// plane files, where the band pixels land in the decoded planes, text under
// colour, the watermarks and the zoom of banded pages, and pages left out
// when something they need cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/oemdev.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/unidrv/host.h"
#include "render/oempdev.h"
#include "tests/render/job/job_fixture.h"
#include "tests/render/plane_compare.h"
#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"

namespace tz::test::render::banded {
namespace {

using tz::jobstream::Bitmap;
using tz::unidrv::BandSurface;
using tz::unidrv::Document;
using tz::unidrv::Host;
using tz::unidrv::PageBanding;
using tz::unidrv::PageSurface;
using tz::unidrv::TextRun;

constexpr ULONG kBlack = 0x000000;
constexpr ULONG kRed = 0x0000FF;  // 0x00BBGGRR

// An application page drawn band by band: filled rectangles (page
// coordinates), then text runs.
struct Fill {
    RECTL rect;
    ULONG rgb;
};
class BandedDocument : public Document {
public:
    SIZEL size{};
    PageBanding banding{};
    std::vector<Fill> fills;
    std::vector<TextRun> text;
    size_t pages = 1;

    size_t PageCount() const override { return pages; }
    PageBanding Banding(size_t) const override { return banding; }
    void DrawPage(size_t, PageSurface&) override {}
    SIZEL PageSize(size_t) const override { return size; }
    void DrawBand(size_t, POINTL origin, BandSurface& band) override {
        for (const Fill& f : fills)
            band.Fill({f.rect.left - origin.x, f.rect.top - origin.y, f.rect.right - origin.x, f.rect.bottom - origin.y},
                      f.rgb);
    }
    std::vector<TextRun> Text(size_t) const override { return text; }
};

bool Inside(const RECTL& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A Temp file of the build: "C:\Windows\Temp\<Nic?>name".
std::u16string TempFile(const PluginBuild& build, const std::u16string& name, bool nicInNet = true) {
    return u"C:\\Windows\\Temp\\" + std::u16string(job::IsNet(build) && nicInNet ? u"Nic" : u"") + name;
}
bool Exists(const std::u16string& windowsPath) {
    std::string bytes;
    return tz::machine::ReadWholeFile(tz::machine::HostPath(windowsPath), bytes);
}
std::string Bytes(const std::u16string& windowsPath) {
    std::string bytes;
    tz::machine::ReadWholeFile(tz::machine::HostPath(windowsPath), bytes);
    return bytes;
}

// The file's bytes once it holds `size` of them: a band's planes reach their
// files on a worker while the next band is drawn. Gives up after 10 s.
std::string BytesOnceGrown(const std::u16string& windowsPath, size_t size) {
    std::string bytes;
    for (int wait = 0; wait < 1000; ++wait) {
        bytes = Bytes(windowsPath);
        if (bytes.size() >= size) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return bytes;
}

using tz::test::Compare;

struct Printed {
    tz::jobstream::ParseResult parsed;
    std::vector<Bitmap> black, color;  // decoded planes by page (colour only when it is not the blank one)
};

class BandedPageTest : public RenderBuildTest {
protected:
    Host& Start(bool color) {
        Host& host = EnabledHost(Build());
        DEVMODEW& dm = host.PublicDevmode();
        dm.dmColor = color ? DMCOLOR_COLOR : 1;
        dm.dmPaperSize = DMPAPER_A4;  // colour: 17 bands at 600 dpi
        dm.dmPrintQuality = 600;
        dm.dmYResolution = 600;
        OEMDEV& oem = Oem(host);
        oem.PrintQuality = 600;
        oem.TopMargin = 0;
        oem.LeftMargin = 0;
        return host;
    }
    static OEMDEV& Oem(Host& host) { return *reinterpret_cast<OEMDEV*>(host.PrivateDevmode().data()); }
    static POEMPDEV Record(Host& host) { return static_cast<POEMPDEV>(host.DevObj().pdevOEM); }

    Printed Print(Host& host, BandedDocument& doc) {
        EXPECT_TRUE(host.PrintDocument(u"banded", doc)) << host.Error();
        Printed out;
        out.parsed = tz::jobstream::ParseJobStream(host.SpoolStream());
        EXPECT_TRUE(out.parsed.ok()) << (out.parsed.error ? out.parsed.error->message : "");
        EXPECT_EQ(out.parsed.stream.network, job::IsNet(Build()));
        for (const auto& page : out.parsed.stream.pages) {
            EXPECT_TRUE(page.finished);
            Bitmap black, color;
            if (!page.black.empty()) {
                EXPECT_FALSE(tz::jobstream::DecodePlane(page.black, black).has_value());
            }
            if (!page.color.empty()) {
                EXPECT_FALSE(tz::jobstream::DecodePlane(page.color, color).has_value());
            }
            out.black.push_back(black);
            out.color.push_back(color);
        }
        return out;
    }
    // The plane files and the JBIG files are all gone after a page.
    void ExpectTempFilesGone() {
        for (const auto& name : {u"TempRedelseFile.bmp", u"TempRedFile.bmp", u"RedFile001.jbg", u"RedelseFile001.jbg"})
            EXPECT_FALSE(Exists(TempFile(Build(), name))) << tz::text::Utf16ToUtf8(name);
        EXPECT_FALSE(Exists(u"C:\\Windows\\Temp\\RedelseFile001.jbg"));
    }
};

// ---- where the pixels land ----------------------------------------------------------

TEST_P(BandedPageTest, ColourPageCarriesBlackAndRedAreasInPlace) {
    for (const bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "tall bands" : "wide bands");
        Host& host = Start(true);
        BandedDocument doc;
        // Wide: 64 x 68 in bands of 64 x 4; tall: 68 x 64 in bands of 4 x 64.
        // Either way the page's planes are 64 wide and 4 x 17 = 68 rows.
        doc.size = tall ? SIZEL{68, 64} : SIZEL{64, 68};
        doc.banding = {true, BMF_24BPP, 17, tall};
        const RECTL blackArea{4, 10, 12, 20}, redArea{40, 30, 56, 46};
        doc.fills = {{blackArea, kBlack}, {redArea, kRed}};
        // Two glyphs of 8 x 8 at (20, 50) and (30, 50).
        doc.text = {TextRun{{20, 50}, u"AB", kBlack, 10, 10}};
        const RECTL glyphs[] = {{20, 50, 28, 58}, {30, 50, 38, 58}};
        const Printed p = Print(host, doc);
        ASSERT_EQ(p.parsed.stream.pages.size(), 1u);
        const auto& page = p.parsed.stream.pages[0];
        EXPECT_EQ(page.width, 64u);
        EXPECT_EQ(page.height, 68u);
        EXPECT_EQ(page.numberOfDots, 1640u);
        EXPECT_EQ(page.side, tz::jobstream::PageSide::OneSided);
        // A wide band's rows end up mirrored, a tall band's pixels turned.
        auto pageAt = [&](LONG px, LONG py, auto test) { return tall ? test(py, px) : test(63 - px, py); };
        auto black = [&](LONG x, LONG y) { return Inside(blackArea, x, y) || Inside(glyphs[0], x, y) || Inside(glyphs[1], x, y); };
        auto red = [&](LONG x, LONG y) { return Inside(redArea, x, y); };
        EXPECT_EQ(Compare(p.black[0], 64, 68, [&](LONG x, LONG y) { return pageAt(x, y, black); }), "");
        EXPECT_EQ(Compare(p.color[0], 64, 68, [&](LONG x, LONG y) { return pageAt(x, y, red); }), "");
        ExpectTempFilesGone();
        EXPECT_EQ(Record(host)->pTextSnapshot, nullptr);
        EXPECT_EQ(Record(host)->bBanding, 0);
    }
}

TEST_P(BandedPageTest, MonochromePageMirrorsWideBandsTurnsTallOnesAndDarkensWithinEachBand) {
    for (const bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "tall bands" : "wide bands");
        Host& host = Start(false);
        Oem(host).Brightness = 1;
        BandedDocument doc;
        // Three bands: wide 64 x 6 of a 64 x 18 page, tall 6 x 64 of an 18 x 64 page.
        doc.size = tall ? SIZEL{18, 64} : SIZEL{64, 18};
        doc.banding = {true, BMF_1BPP, 3, tall};
        // One pixel in the last plane row of the first band, one inside it.
        const POINTL edge = tall ? POINTL{5, 10} : POINTL{10, 5};
        const POINTL inner = tall ? POINTL{2, 30} : POINTL{30, 2};
        doc.fills = {{{edge.x, edge.y, edge.x + 1, edge.y + 1}, kBlack}, {{inner.x, inner.y, inner.x + 1, inner.y + 1}, kBlack}};
        const Printed p = Print(host, doc);
        ASSERT_EQ(p.parsed.stream.pages.size(), 1u);
        const auto& page = p.parsed.stream.pages[0];
        EXPECT_EQ(page.width, 64u);
        EXPECT_EQ(page.height, 18u);
        EXPECT_EQ(page.numberOfDots, 1740u);
        EXPECT_EQ(page.color.bytes.size(), 128u);  // the blank colour plane
        // Plane pixels: wide (63 - x, y), tall (y, x); Dark adds the right
        // neighbour and the pixel below, but not below the band's last row.
        const std::vector<std::pair<LONG, LONG>> want = tall
            ? std::vector<std::pair<LONG, LONG>>{{10, 5}, {11, 5}, {30, 2}, {31, 2}, {30, 3}}
            : std::vector<std::pair<LONG, LONG>>{{53, 5}, {54, 5}, {33, 2}, {34, 2}, {33, 3}};
        EXPECT_EQ(Compare(p.black[0], 64, 18,
                          [&](LONG x, LONG y) { return std::find(want.begin(), want.end(), std::make_pair(x, y)) != want.end(); }),
                  "");
        ExpectTempFilesGone();
    }
}

// Text drawn through the TextOut hook and then painted over in red: the
// pixel is red, and its black comes from the text snapshot.
TEST_P(BandedPageTest, ColourOverTextGetsBothBits) {
    Host& host = Start(true);
    host.SetBandOrigins({{0, 0}});  // one band of 64 x 4, then (-1, -1)
    BandSurface band(64, 4, BMF_24BPP);
    SURFOBJ so = host.SurfaceFor(band);
    POINTL origin{};
    ASSERT_TRUE(reinterpret_cast<PFN_DrvStartBanding>(host.Hook(INDEX_DrvStartBanding))(&so, &origin));
    // One glyph cell of 10 x 4 at x 8: a black block of 8 x 4.
    std::u16string chars = u"X";
    STROBJ str{};
    str.cGlyphs = 1;
    str.ulCharInc = 10;
    str.rclBkGround = {8, 0, 18, 4};
    str.pwszOrg = chars.data();
    FONTOBJ font{};
    CLIPOBJ clip{};
    BRUSHOBJ fore{};
    fore.iSolidColor = kBlack;
    BRUSHOBJ opaque{};
    POINTL org{8, 0};
    ASSERT_TRUE(reinterpret_cast<PFN_DrvTextOut>(host.Hook(INDEX_DrvTextOut))(&so, &str, &font, &clip, nullptr, nullptr,
                                                                            &fore, &opaque, &org, MIX{0x0D0D}));
    band.Fill({12, 0, 20, 4}, kRed);
    ASSERT_TRUE(reinterpret_cast<PFN_DrvNextBand>(host.Hook(INDEX_DrvNextBand))(&so, &origin));
    EXPECT_EQ(origin.x, -1);
    EXPECT_EQ(origin.y, -1);

    const auto parsed = tz::jobstream::ParseJobStream(host.SpoolStream());
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed.stream.pages.size(), 1u);
    Bitmap black, color;
    ASSERT_FALSE(tz::jobstream::DecodePlane(parsed.stream.pages[0].black, black).has_value());
    ASSERT_FALSE(tz::jobstream::DecodePlane(parsed.stream.pages[0].color, color).has_value());
    // Page x lands on plane pixel 63 - x; rows 4 to 67 never came and are white.
    EXPECT_EQ(Compare(black, 64, 68, [](LONG x, LONG y) { return y < 4 && 63 - x >= 8 && 63 - x < 16; }), "");
    EXPECT_EQ(Compare(color, 64, 68, [](LONG x, LONG y) { return y < 4 && 63 - x >= 12 && 63 - x < 20; }), "");
}

// The contrast text read at the document start sets the exponent of the
// separation. A grey of 128 everywhere (not a colour candidate) becomes
// 255 x (128 / 255)^e and is dithered black where the threshold is at least
// that level: e 1.0 gives 128 and 8 of the 16 cells, 1.5 gives 90 (10
// cells), 2.0 gives 64 (12), 2.5 gives 45 (13), 3.0 gives 32 (14), 0.5 gives
// 180 (5). Texts outside "0.0" .. "3.0", or not of the form d or d.d, give
// 1.0, and so does "0.0": an exponent of 0 would make the page blank.
TEST_P(BandedPageTest, ContrastTextsGiveTheirExponents) {
    struct Case {
        const char16_t* text;
        size_t cells;
    };
    const Case cases[] = {{u"1.5", 10}, {u"3.0", 14}, {u"3", 14},   {u"3.1", 8},  {u"abc", 8}, {u"0", 8},
                          {u"2", 12},   {u"", 8},     {u"2.5", 13}, {u"0.5", 5},  {u"0.0", 8}, {u"1.0", 8},
                          {u"2.", 8},   {u"1.05", 8}, {u"00", 8},  {u"0.00", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.text));
        Host& host = Start(true);
        OEMDEV& oem = Oem(host);
        oem.Contrast = 1;
        std::fill(std::begin(oem.ContrastValue), std::end(oem.ContrastValue), WCHAR{0});
        std::copy_n(c.text, std::char_traits<char16_t>::length(c.text), oem.ContrastValue);
        BandedDocument doc;
        doc.size = SIZEL{64, 68};
        doc.banding = {true, BMF_24BPP, 17, false};
        doc.fills = {{{0, 0, 64, 68}, 0x808080}};
        const Printed p = Print(host, doc);
        ASSERT_EQ(p.black.size(), 1u);
        EXPECT_EQ(p.black[0].CountSetPixels(), 64u * 68u * c.cells / 16);
        EXPECT_EQ(p.color[0].CountSetPixels(), 0u);
    }
}

// The end of a document asks for a new page total; a banded page that comes
// without a document start takes it at its band start. No job is queued, so
// the count is 0 and the total 1: the manual-duplex page is odd and the
// blank even page closes it.
TEST_P(BandedPageTest, BandStartWithoutADocumentStartTakesThePageTotal) {
    Host& host = Start(false);
    Oem(host).ManuDblPrtFlag = 1;
    BandedDocument doc;
    doc.size = SIZEL{64, 4};
    doc.banding = {true, BMF_1BPP, 1, false};
    Print(host, doc);
    host.SpoolWrites().clear();

    host.SetBandOrigins({{0, 0}});
    BandSurface band(64, 4, BMF_1BPP);
    SURFOBJ so = host.SurfaceFor(band);
    POINTL origin{};
    ASSERT_TRUE(reinterpret_cast<PFN_DrvStartBanding>(host.Hook(INDEX_DrvStartBanding))(&so, &origin));
    ASSERT_TRUE(reinterpret_cast<PFN_DrvNextBand>(host.Hook(INDEX_DrvNextBand))(&so, &origin));
    const auto parsed = tz::jobstream::ParseJobStream(host.SpoolStream());
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(job::PageLetters(parsed.stream), "Ob");
}

// ---- plane files --------------------------------------------------------------------

TEST_P(BandedPageTest, PlaneFilesGetTheirHeaderAndGrowBandByBand) {
    Host& host = Start(true);
    host.SetBandOrigins({{0, 0}, {0, 4}});
    BandSurface band(64, 4, BMF_24BPP);
    SURFOBJ so = host.SurfaceFor(band);
    POINTL origin{};
    ASSERT_TRUE(reinterpret_cast<PFN_DrvStartBanding>(host.Hook(INDEX_DrvStartBanding))(&so, &origin));
    // W 64, H 4 x 17 = 68, rows of 8 bytes: 62 + 544 = 606 bytes.
    const std::string header("\x42\x4D\x5E\x02\0\0\0\0\0\0\x3E\0\0\0"
                             "\x28\0\0\0\x40\0\0\0\x44\0\0\0\x01\0\x01\0"
                             "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                             "\xFF\xFF\xFF\0\0\0\0\0",
                             62);
    const std::u16string blackFile = TempFile(Build(), u"TempRedelseFile.bmp");
    const std::u16string colorFile = TempFile(Build(), u"TempRedFile.bmp");
    EXPECT_EQ(Bytes(blackFile), header);
    EXPECT_EQ(Bytes(colorFile), header);

    band.Fill({0, 0, 8, 1}, kBlack);  // band row 0, pixels 0 to 7
    ASSERT_TRUE(reinterpret_cast<PFN_DrvNextBand>(host.Hook(INDEX_DrvNextBand))(&so, &origin));
    EXPECT_EQ(origin.y, 4);
    std::string grown = header + std::string(32, '\0');
    EXPECT_EQ(BytesOnceGrown(colorFile, grown.size()), grown);
    grown[62] = static_cast<char>(0xFF);  // stored unmirrored: the page writer mirrors the rows
    EXPECT_EQ(BytesOnceGrown(blackFile, grown.size()), grown);
    EXPECT_TRUE(host.SpoolStream().empty());

    ASSERT_TRUE(reinterpret_cast<PFN_DrvNextBand>(host.Hook(INDEX_DrvNextBand))(&so, &origin));
    EXPECT_EQ(origin.x, -1);
    EXPECT_EQ(tz::jobstream::ParseJobStream(host.SpoolStream()).stream.pages.size(), 1u);
    ExpectTempFilesGone();
}

TEST_P(BandedPageTest, MonochromeJobHasOnlyTheBlackPlaneFile) {
    Host& host = Start(false);
    host.SetBandOrigins({{0, 0}});
    BandSurface band(64, 6, BMF_1BPP);
    SURFOBJ so = host.SurfaceFor(band);
    POINTL origin{};
    ASSERT_TRUE(reinterpret_cast<PFN_DrvStartBanding>(host.Hook(INDEX_DrvStartBanding))(&so, &origin));
    EXPECT_EQ(Bytes(TempFile(Build(), u"TempRedelseFile.bmp")).size(), 62u);
    EXPECT_FALSE(Exists(TempFile(Build(), u"TempRedFile.bmp")));
}

// ---- watermarks ---------------------------------------------------------------------

TEST_P(BandedPageTest, HiddenStripOnAColourPageClearsTheColourUnderIt) {
    Host& host = Start(true);
    OEMDEV& oem = Oem(host);
    oem.wm.printing = 1;
    oem.wm.placement = 1;
    oem.wm.text[0] = u'A';
    oem.wm.text[1] = 0;
    BandedDocument doc;
    // 1400 x 306 in 17 bands of 1400 x 18: rows of 176 bytes, the strip in
    // rows 6 and 7, every row within the last 600.
    doc.size = {1400, 306};
    doc.banding = {true, BMF_24BPP, 17, false};
    doc.fills = {{{0, 0, 1400, 306}, kRed}};
    const Printed p = Print(host, doc);
    ASSERT_EQ(p.black.size(), 1u);
    // 600 dpi bars from 150 bytes before the row end: the mark at 23 and 24,
    // then 0 1 0 0 0 0 0 1.
    const std::vector<LONG> bars = {23, 24, 21, 18, 19, 16, 14, 12, 10, 8, 5, 6};
    EXPECT_EQ(Compare(p.black[0], 1408, 306,
                      [&](LONG x, LONG y) { return (y == 6 || y == 7) && std::find(bars.begin(), bars.end(), x / 8) != bars.end(); }),
              "");
    EXPECT_EQ(p.color[0].CountSetPixels(), 0u);
}

TEST_P(BandedPageTest, VisibleWatermarkOnTheFirstPageLeavesTheColourAlone) {
    Host& host = Start(true);
    OEMDEV& oem = Oem(host);
    oem.wm.printing = 1;
    oem.wm.placement = 0;
    oem.wm.firstonly = 1;
    // 600 dpi A4: WaterMarkA4.bmp; its byte 62 + k lands on plane byte k.
    std::string bitmap(62 + 8 * 68, '\0');
    bitmap[62] = static_cast<char>(0x80);              // plane (0, 0)
    bitmap[62 + 8 * 67 + 7] = static_cast<char>(0x01);  // plane (63, 67)
    WriteMachineFile(u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\WaterMarkA4.bmp", bitmap);
    BandedDocument doc;
    doc.size = {64, 68};
    doc.banding = {true, BMF_24BPP, 17, false};
    doc.fills = {{{0, 0, 64, 68}, kRed}};
    doc.pages = 2;
    const Printed p = Print(host, doc);
    ASSERT_EQ(p.black.size(), 2u);
    EXPECT_EQ(Compare(p.black[0], 64, 68, [](LONG x, LONG y) { return (x == 0 && y == 0) || (x == 63 && y == 67); }), "");
    EXPECT_EQ(p.black[1].CountSetPixels(), 0u);  // first page only
    for (const Bitmap& color : p.color) EXPECT_EQ(color.CountSetPixels(), 64u * 68u);
}

// ---- zoom ---------------------------------------------------------------------------

TEST_P(BandedPageTest, ZoomedMonochromePages) {
    struct Case {
        SHORT ratio;
        std::vector<Fill> fills;
        std::function<bool(LONG, LONG)> want;  // plane pixel
    };
    const Case cases[] = {
        // 130 percent: zh 24 > 18, so the image starts 5 rows in, where the
        // black begins; the 13 rows there fill output rows 0 to 16, and the
        // last row, which would need a 14th, stays white.
        {130, {{{0, 5, 64, 18}, kBlack}}, [](LONG, LONG y) { return y <= 16; }},
        // 50 percent, not centred: 32 x 16 at the first rows, moved to the
        // row end. Page (1, 0) is plane 62, output 31, then 63; page (40, 9)
        // is plane (23, 9), output (12, 5), then (44, 5).
        {50, {{{1, 0, 2, 1}, kBlack}, {{40, 9, 41, 10}, kBlack}},
         [](LONG x, LONG y) { return (x == 63 && y == 0) || (x == 44 && y == 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        Host& host = Start(false);
        OEMDEV& oem = Oem(host);
        oem.ZoomOptions = 1;
        oem.ZoomPaperSize = DMPAPER_A4;
        oem.ZoomRatio = c.ratio;
        oem.ZoomTo = 1;
        BandedDocument doc;
        doc.size = {64, 18};
        doc.banding = {true, BMF_1BPP, 3, false};
        doc.fills = c.fills;
        const Printed p = Print(host, doc);
        ASSERT_EQ(p.black.size(), 1u);
        EXPECT_EQ(Compare(p.black[0], 64, 18, c.want), "");
    }
}

// ---- pages left out -----------------------------------------------------------------

TEST_P(BandedPageTest, PageIsLeftOutWholeWhenAFileItNeedsCannotBeOpened) {
    struct Case {
        const char* what;
        bool color;
        std::u16string held;  // opened by the test without sharing while the page prints
        bool visibleMark;
    };
    const Case cases[] = {
        {"black plane file", true, TempFile(Build(), u"TempRedelseFile.bmp"), false},
        {"colour plane file", true, TempFile(Build(), u"TempRedFile.bmp"), false},
        {"watermark bitmap", false, u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\WaterMarkA4.bmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host& host = Start(c.color);
        if (c.visibleMark) {
            Oem(host).wm.printing = 1;
            Oem(host).wm.placement = 0;
        }
        BandedDocument doc;
        doc.size = {64, 68};
        doc.banding = {true, c.color ? BMF_24BPP : BMF_1BPP, c.color ? 17 : 3, false};
        doc.fills = {{{0, 0, 30, 30}, kBlack}};
        HANDLE held = CreateFileW(c.held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // The job fails, and says why.
        const auto traces = TracesOf([&] { EXPECT_FALSE(host.PrintDocument(u"banded", doc)); });
        EXPECT_NE(host.Error().find("sharing violation"), std::string::npos) << host.Error();
        CloseHandle(held);
        EXPECT_NE(std::find(traces.begin(), traces.end(), "OEMUNI:  (ImageManage) CreatFile Error \r\n"), traces.end());
        EXPECT_TRUE(host.SpoolStream().empty()) << "no statement of the page";
        EXPECT_EQ(job::Setting(Build(), "PRINT", "PageNum"), "0");
        EXPECT_EQ(Record(host)->pTextSnapshot, nullptr);
        for (const auto& name : {u"TempRedelseFile.bmp", u"TempRedFile.bmp"})
            if (TempFile(Build(), name) != c.held) {
                EXPECT_FALSE(Exists(TempFile(Build(), name))) << "plane file left";
            }

        // Once the file can be had again, the next job prints its page.
        host.SpoolWrites().clear();
        EXPECT_TRUE(host.PrintDocument(u"again", doc));
        EXPECT_EQ(tz::jobstream::ParseJobStream(host.SpoolStream()).stream.pages.size(), 1u);
        EXPECT_EQ(job::Setting(Build(), "PRINT", "PageNum"), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, BandedPageTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render::banded
