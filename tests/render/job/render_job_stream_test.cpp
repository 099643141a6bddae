// The page stream of a whole (non-banded) page: the page block statement by
// statement, one spool write each, its echo in the debug trace, the black
// plane as JBIG-KIT encodes the page, chunked at 32768 bytes, and the fixed
// blank colour plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/render/job/job_fixture.h"

namespace tz::test::render::job {
namespace {

using Lines = std::vector<std::string>;

// The spool writes of a whole page's block, counted data shown by size.
Lines PageBlock(const PluginBuild& b, const std::string& first, const std::string& top, const std::string& left,
                uint32_t width, uint32_t height, const std::vector<size_t>& chunks) {
    Lines out;
    const Lines place = {first, Key(b, "Origin.Top") + "=" + top + ";", Key(b, "Origin.Left") + "=" + left + ";"};
    const Lines size = {Key(b, "RasterObject.Width") + "=" + std::to_string(width) + ";",
                        Key(b, "RasterObject.Height") + "=" + std::to_string(height) + ";"};
    if (IsNet(b)) {
        out = {"NET.RasterObject.Compression=JBIG;", "NET.RasterObject.Planes=000000,1P0000;",
               "NET.RasterObject.BitsPerPixel=1;"};
        out.insert(out.end(), place.begin(), place.end());
        out.insert(out.end(), size.begin(), size.end());
    } else {
        out = place;
        out.push_back("RasterObject.Compression=JBIG;");
        out.insert(out.end(), size.begin(), size.end());
        out.push_back("RasterObject.Planes=000000,1P0000;RasterObject.BitsPerPixel=1;");
    }
    for (size_t n : chunks) out.push_back(Key(b, "RasterObject.Data#") + std::to_string(n) + "=<" + std::to_string(n) + " bytes>;");
    out.push_back(Key(b, "NumberOfDots=1740;"));
    out.push_back(Key(b, "Event=EndofPlane;"));
    out.push_back(Key(b, "RasterObject.RedData#128=<128 bytes>;"));
    out.push_back(Key(b, "Event=EndOfPage;"));
    return out;
}

// The echo of a whole page's block: every statement but the black data, the
// colour plane by its prefix.
Lines PageBlockEchoes(const PluginBuild& b, const Lines& block) {
    Lines out;
    for (const std::string& s : block) {
        if (s.rfind(Key(b, "RasterObject.Data#"), 0) == 0) continue;
        if (s.rfind(Key(b, "RasterObject.RedData#"), 0) == 0)
            out.push_back(EchoOf(Key(b, "RasterObject.RedData#128=")));
        else
            out.push_back(EchoOf(s));
    }
    return out;
}

class RenderJobStreamTest : public RenderJobTest {
protected:
    // Sends one page and hands back its spool writes and traces.
    void SendOne(Host& host, PageSurface& page, std::vector<std::string>* traces = nullptr) {
        host.SpoolWrites().clear();
        std::vector<PageSurface> pages{page};
        const auto t = TracesOf([&] { RunJob(host, u"Page", pages); });
        if (traces != nullptr) *traces = t;
    }
};

TEST_P(RenderJobStreamTest, AWholePageIsOneBlockOfSingleWriteStatements) {
    Host& host = StartHost();
    Oem(host).ManuDblPrtFlag = 0;
    Oem(host).DSided = 0;
    Oem(host).TopMargin = 5;
    Oem(host).LeftMargin = -3;
    PageSurface page = PatternPage(96, 40);
    const Plane sent = SentPlaneOf(page, kA4);
    const std::vector<uint8_t> black = sent.Jbig();
    ASSERT_LT(black.size(), 32768u);

    std::vector<std::string> traces;
    SendOne(host, page, &traces);
    const Lines block = PageBlock(Build(), Key(Build(), "Sides=OneSided;"), "+50", "-30", 4960, 7016, {black.size()});
    EXPECT_EQ(ShownWrites(host.SpoolWrites()), block);
    EXPECT_EQ(Echoes(traces), PageBlockEchoes(Build(), block));

    const auto parsed = ParseStream(host);
    ASSERT_TRUE(parsed.ok()) << parsed.error->message;
    ASSERT_EQ(parsed.stream.pages.size(), 1u);
    const auto& p = parsed.stream.pages[0];
    EXPECT_TRUE(p.finished);
    EXPECT_EQ(parsed.stream.network, IsNet(Build()));
    EXPECT_EQ(p.black.bytes, black) << "the page's black plane as JBIG-KIT encodes it";
    EXPECT_EQ(p.color.bytes, ReferenceBlankPlane()) << "the colour plane of a monochrome page";
    EXPECT_EQ(p.color.bytes.size(), 128u);
    tz::jobstream::Bitmap decoded;
    ASSERT_FALSE(tz::jobstream::DecodePlane(p.black, decoded).has_value());
    EXPECT_EQ(PlaneDifferences(decoded, sent), "");
}

// The blank plane's bytes as JBIG-KIT's header and empty stripes lay them out.
TEST(RenderJobBlankPlane, IsTheFixedWhitePageOfJbigKit) {
    const std::vector<uint8_t>& blank = ReferenceBlankPlane();
    std::vector<uint8_t> expected = {0, 0, 1, 0, 0x00, 0x00, 0x12, 0xE0, 0x00, 0x00, 0x1A, 0xDA,
                                     0x00, 0x00, 0x00, 0x80, 0x08, 0x00, 0x03, 0x1C};
    for (int i = 0; i < 54; ++i) expected.insert(expected.end(), {0xFF, 0x02});
    EXPECT_EQ(blank, expected);
}

struct SidesCase {
    const char* name;
    SHORT dsided, edge, top, left;
    const char* sides;
    const char* topText;
    const char* leftText;
};

TEST_P(RenderJobStreamTest, SidesAndOriginsOpenTheBlock) {
    const SidesCase cases[] = {
        {"one-sided, no margins", 0, 0, 0, 0, "OneSided", "+0", "+0"},
        {"long edge", 1, 0, 5, 5, "TwoSidedLongEdge", "+50", "+50"},
        {"short edge", 1, 1, -3, 12, "TwoSidedShortEdge", "-30", "+120"},
        {"edge without two-sided", 0, 1, -1, -3, "OneSided", "-10", "-30"},
        {"any two-sided value", 7, 3, 1, 0, "TwoSidedShortEdge", "+10", "+0"},
    };
    Host& host = StartHost();
    PageSurface page = PatternPage(32, 4);
    const size_t n = SentPlaneOf(page, kA4).Jbig().size();
    for (const SidesCase& c : cases) {
        SCOPED_TRACE(c.name);
        Oem(host).ManuDblPrtFlag = 0;
        Oem(host).DSided = c.dsided;
        Oem(host).ds_edge = c.edge;
        Oem(host).TopMargin = c.top;
        Oem(host).LeftMargin = c.left;
        SendOne(host, page);
        EXPECT_EQ(ShownWrites(host.SpoolWrites()),
                  PageBlock(Build(), Key(Build(), "Sides=") + c.sides + ";", c.topText, c.leftText, 4960, 7016, {n}));
    }
}

// A sent A4 plane of exactly `target` JBIG bytes: random pixels from its
// top in raster order, as many as it takes (each adds about a bit).
Plane PlaneOfJbigSize(size_t target) {
    auto plane = [&](size_t count, uint32_t seed) {
        return Plane{kA4, NoisePlane(kA4.width, kA4.height, count, seed)};
    };
    for (uint32_t seed = 1; seed < 20; ++seed) {
        size_t lo = target * 6, hi = target * 12;  // size(lo) <= target < size(hi)
        if (plane(lo, seed).Jbig().size() > target || plane(hi, seed).Jbig().size() <= target) continue;
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            (plane(mid, seed).Jbig().size() <= target ? lo : hi) = mid;
        }
        for (size_t n = lo > 8 ? lo - 8 : 0; n <= lo + 8; ++n) {
            Plane candidate = plane(n, seed);
            if (candidate.Jbig().size() == target) return candidate;
        }
    }
    return Plane{kA4, {}};
}

// The black plane leaves in chunks of 32768 bytes and a last smaller one,
// each chunk one write with its prefix and ';'.
TEST_P(RenderJobStreamTest, BlackPlaneIsChunkedAt32768Bytes) {
    const std::map<size_t, std::vector<size_t>> cases = {
        {32767, {32767}},
        {32768, {32768}},
        {32769, {32768, 1}},
        {65537, {32768, 32768, 1}},
    };
    Host& host = StartHost();
    Oem(host).ManuDblPrtFlag = 0;
    Oem(host).DSided = 0;
    Oem(host).TopMargin = 0;
    Oem(host).LeftMargin = 0;
    for (const auto& [bytes, chunks] : cases) {
        SCOPED_TRACE(bytes);
        const Plane sent = PlaneOfJbigSize(bytes);
        ASSERT_FALSE(sent.bits.empty()) << "no plane of that JBIG size found";
        PageSurface page = PageFromSentPlane(sent);
        const std::vector<uint8_t> black = sent.Jbig();
        ASSERT_EQ(black.size(), bytes);

        SendOne(host, page);
        EXPECT_EQ(ShownWrites(host.SpoolWrites()),
                  PageBlock(Build(), Key(Build(), "Sides=OneSided;"), "+0", "+0", 4960, 7016, chunks));
        const auto parsed = ParseStream(host);
        ASSERT_TRUE(parsed.ok()) << parsed.error->message;
        ASSERT_EQ(parsed.stream.pages.size(), 1u);
        EXPECT_EQ(parsed.stream.pages[0].black.bytes, black);
        tz::jobstream::Bitmap decoded;
        ASSERT_FALSE(tz::jobstream::DecodePlane(parsed.stream.pages[0].black, decoded).has_value());
        EXPECT_EQ(PlaneDifferences(decoded, sent), "");
    }
}

// Whatever the page's size, its black pixels arrive, in the page raster of
// its paper; on Letter (4958 pixels wide) the plane is 4960 wide and the
// last two columns are white.
TEST_P(RenderJobStreamTest, ThePagesBlackPixelsArrive) {
    struct SizeCase {
        PaperRaster paper;
        LONG width, height;
    };
    const SizeCase sizes[] = {{kA4, 4960, 7016}, {kA4, 13, 5},  {kA4, 31, 2},         {kA4, 33, 3},
                              {kA4, 1, 1},       {kA4, 64, 1},  {kLetter, 4958, 6458}, {kLetter, 100, 7}};
    Host& host = StartHost();
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on paper " +
                     std::to_string(c.paper.dmPaperSize));
        host.PublicDevmode().dmPaperSize = c.paper.dmPaperSize;
        PageSurface page = PatternPage(c.width, c.height);
        const Plane sent = SentPlaneOf(page, c.paper);
        SendOne(host, page);
        const auto parsed = ParseStream(host);
        ASSERT_TRUE(parsed.ok()) << parsed.error->message;
        ASSERT_EQ(parsed.stream.pages.size(), 1u);
        const auto& p = parsed.stream.pages[0];
        EXPECT_EQ(p.black.bytes, sent.Jbig());
        EXPECT_EQ(p.width, c.paper.Xd());
        EXPECT_EQ(p.height, static_cast<uint32_t>(c.paper.height));
        tz::jobstream::Bitmap decoded;
        ASSERT_FALSE(tz::jobstream::DecodePlane(p.black, decoded).has_value());
        EXPECT_EQ(PlaneDifferences(decoded, sent), "");
        if (c.paper.width == 4958 && c.width == 4958)
            for (uint32_t y = 0; y < decoded.height; y += 97) {
                EXPECT_TRUE(decoded.Pixel(0, y)) << "the page's last column, row " << y;
                EXPECT_FALSE(decoded.Pixel(4958, y) || decoded.Pixel(4959, y)) << "padding, row " << y;
            }
    }
}

// A user-defined paper of a size the page hook knows by name prints in that
// paper's raster; other sizes print in the raster of their own size,
// (W - 100) x 600 / 254 by (L - 100) x 600 / 254, also sizes that the
// DEVMODE's paper lookup would name.
TEST_P(RenderJobStreamTest, UserDefinedPaperOfANamedSizeTakesItsRaster) {
    struct Case {
        SHORT w, l;
        uint32_t width, height;  // the plane's width is rounded up to 32
    };
    const Case cases[] = {
        {2032, 2667, 4576, 6060},  // row 8: 9120 x 12120 at 1200 dpi
        {2099, 3299, 4832, 7653},  // row 12: 9636 x 15306
        {1397, 2159, 3072, 4863},  // 3063 x 4863
        {1759, 2500, 3936, 5669},  // 3918 x 5669
    };
    Host& host = StartHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.l));
        host.PublicDevmode().dmPaperSize = DMPAPER_USER;
        host.PublicDevmode().dmPaperWidth = c.w;
        host.PublicDevmode().dmPaperLength = c.l;
        PageSurface page = PatternPage(8, 8);
        SendOne(host, page);
        const auto parsed = ParseStream(host);
        ASSERT_TRUE(parsed.ok()) << parsed.error->message;
        ASSERT_EQ(parsed.stream.pages.size(), 1u);
        EXPECT_EQ(parsed.stream.pages[0].width, c.width);
        EXPECT_EQ(parsed.stream.pages[0].height, c.height);
    }
}

// A page that UNIDRV rendered in bands has been sent by the banding road:
// SendPage adds nothing, and the next page without bands is sent again.
TEST_P(RenderJobStreamTest, SendPageAfterBandsSendsNothing) {
    Host& host = StartHost();
    PageSurface page = PatternPage(32, 4);
    SURFOBJ so = host.SurfaceFor(page);
    POINTL origin{0, 0};
    host.SpoolWrites().clear();
    ASSERT_TRUE(HookOf<PFN_DrvStartPage>(host, INDEX_DrvStartPage)(&so));
    ASSERT_TRUE(HookOf<PFN_DrvStartBanding>(host, INDEX_DrvStartBanding)(&so, &origin));
    EXPECT_TRUE(HookOf<PFN_DrvSendPage>(host, INDEX_DrvSendPage)(&so));
    EXPECT_EQ(host.SpoolWrites(), Lines{});
    ASSERT_TRUE(HookOf<PFN_DrvStartPage>(host, INDEX_DrvStartPage)(&so));
    EXPECT_TRUE(HookOf<PFN_DrvSendPage>(host, INDEX_DrvSendPage)(&so));
    const auto parsed = ParseStream(host);
    ASSERT_TRUE(parsed.ok()) << parsed.error->message;
    EXPECT_EQ(parsed.stream.pages.size(), 1u);
}

// The blank even page that closes an odd manual-duplex job: the same block
// with the blank plane as both planes, echoed but for its first statement.
TEST_P(RenderJobStreamTest, BlankEvenPageClosesAnOddManualDuplexJob) {
    Host& host = StartHost();
    Oem(host).ManuDblPrtFlag = 1;
    Oem(host).TopMargin = -2;
    Oem(host).LeftMargin = 4;
    PageSurface page = PatternPage(64, 8);
    const size_t n = SentPlaneOf(page, kA4).Jbig().size();
    std::vector<std::string> traces;
    SendOne(host, page, &traces);  // no spooler count: a total of 1, so every page is odd and closed

    Lines expected = PageBlock(Build(), Key(Build(), "Event=OddPage;"), "-20", "+40", 4960, 7016, {n});
    const Lines blank = {
        Key(Build(), "Event=EvenPage;"),
        Key(Build(), "Origin.Top=-20;"),
        Key(Build(), "Origin.Left=+40;"),
        Key(Build(), "RasterObject.Compression=JBIG;"),
        Key(Build(), "RasterObject.Width=4960;"),
        Key(Build(), "RasterObject.Height=7016;"),
        Key(Build(), "RasterObject.Planes=000000,1P0000;RasterObject.BitsPerPixel=1;"),
        Key(Build(), "RasterObject.Data#128=<128 bytes>;"),
        Key(Build(), "NumberOfDots=1740;"),
        Key(Build(), "Event=EndofPlane;"),
        Key(Build(), "RasterObject.RedData#128=<128 bytes>;"),
        Key(Build(), "Event=EndOfPage;"),
    };
    Lines echoes = PageBlockEchoes(Build(), expected);
    for (size_t i = 1; i < blank.size(); ++i) {
        const std::string& s = blank[i];
        const size_t cut = s.find("=<");
        echoes.push_back(EchoOf(cut == std::string::npos ? s : s.substr(0, cut + 1)));
    }
    expected.insert(expected.end(), blank.begin(), blank.end());
    EXPECT_EQ(ShownWrites(host.SpoolWrites()), expected);
    EXPECT_EQ(Echoes(traces), echoes);

    const auto parsed = ParseStream(host);
    ASSERT_TRUE(parsed.ok()) << parsed.error->message;
    ASSERT_EQ(parsed.stream.pages.size(), 2u);
    EXPECT_EQ(parsed.stream.pages[1].black.bytes, ReferenceBlankPlane());
    EXPECT_EQ(parsed.stream.pages[1].color.bytes, ReferenceBlankPlane());
}

// The document start and the page that was sent leave the surface white;
// the document start also resets the reserved fields of the private DEVMODE.
TEST_P(RenderJobStreamTest, StartDocAndSendPageLeaveTheSurfaceWhite) {
    Host& host = StartHost();
    OEMDEV& oem = Oem(host);
    oem.Reserved20 = 0x12345678;
    oem.Reserved24 = 0x9ABC;
    std::fill(std::begin(oem.Reserved32), std::end(oem.Reserved32), BYTE{0x11});
    auto allWhite = [](PageSurface& s) {
        return std::all_of(s.Bits().begin(), s.Bits().end(), [](BYTE b) { return b == 0xFF; });
    };

    PageSurface device = PatternPage(45, 7);  // drawn on before the document starts
    SURFOBJ deviceSurface = host.SurfaceFor(device);
    std::u16string name = u"White";
    ASSERT_TRUE(HookOf<PFN_DrvStartDoc>(host, INDEX_DrvStartDoc)(&deviceSurface, name.data(), 1));
    EXPECT_TRUE(allWhite(device));
    EXPECT_EQ(oem.Reserved20, 0u);
    EXPECT_EQ(oem.Reserved24, 0u);
    EXPECT_TRUE(std::all_of(std::begin(oem.Reserved32), std::end(oem.Reserved32), [](BYTE b) { return b == 0xFF; }));

    PageSurface page = PatternPage(45, 7);
    const Plane sent = SentPlaneOf(page, kA4);
    SURFOBJ so = host.SurfaceFor(page);
    ASSERT_TRUE(HookOf<PFN_DrvStartPage>(host, INDEX_DrvStartPage)(&so));
    ASSERT_TRUE(HookOf<PFN_DrvSendPage>(host, INDEX_DrvSendPage)(&so));
    EXPECT_TRUE(allWhite(page));
    ASSERT_TRUE(HookOf<PFN_DrvEndDoc>(host, INDEX_DrvEndDoc)(&deviceSurface, 0));

    const auto parsed = ParseStream(host);
    ASSERT_TRUE(parsed.ok()) << parsed.error->message;
    ASSERT_EQ(parsed.stream.pages.size(), 1u);
    tz::jobstream::Bitmap decoded;
    ASSERT_FALSE(tz::jobstream::DecodePlane(parsed.stream.pages[0].black, decoded).has_value());
    EXPECT_EQ(PlaneDifferences(decoded, sent), "") << "the page was sent before it was cleared";

    // A surface whose cjBits holds 3 of its 7 rows of 8 bytes: the clear
    // stops at its end.
    PageSurface cut = PatternPage(45, 7);
    const std::vector<BYTE> drawn(cut.Bits().begin(), cut.Bits().end());
    SURFOBJ cutSurface = host.SurfaceFor(cut);
    cutSurface.cjBits = 24;
    ASSERT_TRUE(HookOf<PFN_DrvStartDoc>(host, INDEX_DrvStartDoc)(&cutSurface, name.data(), 2));
    EXPECT_TRUE(std::all_of(cut.Bits().begin(), cut.Bits().begin() + 24, [](BYTE b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(cut.Bits().begin() + 24, cut.Bits().end(), drawn.begin() + 24));
    ASSERT_TRUE(HookOf<PFN_DrvEndDoc>(host, INDEX_DrvEndDoc)(&cutSurface, 0));
}

// The host's own document road: the page drawn before the job starts is the
// page that arrives.
TEST_P(RenderJobStreamTest, PrintDocumentSendsTheDrawnPages) {
    Host& host = StartHost();
    std::vector<PageSurface> pages{PatternPage(64, 8), PatternPage(32, 4)};
    const std::vector<Plane> sent = {SentPlaneOf(pages[0], kA4), SentPlaneOf(pages[1], kA4)};
    ASSERT_TRUE(host.PrintDocument(u"Drawn", pages)) << host.Error();
    const auto parsed = ParseStream(host);
    ASSERT_TRUE(parsed.ok()) << parsed.error->message;
    ASSERT_EQ(parsed.stream.pages.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        tz::jobstream::Bitmap decoded;
        ASSERT_FALSE(tz::jobstream::DecodePlane(parsed.stream.pages[i].black, decoded).has_value());
        EXPECT_EQ(PlaneDifferences(decoded, sent[i]), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RenderJobStreamTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render::job
