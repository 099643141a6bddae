// The watermark bitmaps and the tone map: the map's worked values, the font
// and colour of the bitmaps, the file layout, and the writer's bytes against
// a reference that renders the whole surface and reduces every pixel.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "tests/support/machine_fixture.h"
#include "ui/tone_curve.h"
#include "ui/watermark_bitmap.h"

namespace tz::test::ui {
namespace {

std::vector<BYTE> ToneMap(SHORT contrast, SHORT lightness) {
    std::vector<BYTE> table(256);
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<BYTE>(i);
    BuildToneCurve(table.data(), 256, contrast, lightness);
    return table;
}

TEST(ToneCurve, WorkedValuesAndSigns) {
    const std::vector<BYTE> light50 = ToneMap(0, 50);
    const struct {
        int level, mapped;
    } worked[] = {{0, 153}, {64, 188}, {128, 214}, {192, 236}, {255, 255}};
    for (const auto& w : worked) EXPECT_EQ(light50[static_cast<size_t>(w.level)], w.mapped) << w.level;

    const std::vector<BYTE> identity = ToneMap(0, 0);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(identity[static_cast<size_t>(v)], v);

    // Worked from the map's definition: contrast 50 gives the factor
    // f = 50 x 5 x 128000 / 100000 = 320, densities -64 at the middle and
    // 576 at both ends, sums of steps -500 and 500. Level 64 (t = 16640)
    // lies between cum[32] = 16285 and cum[33] = 16694 and is nearer 33;
    // level 192 (t = 49408) between cum[222] = 49250 and cum[223] = 49664,
    // nearer 222. Ties go to k, the first sum past t from below, the last
    // below it from above: lightness 50, level 5 (t = 1536) is 202 from
    // cum[156] = 1334 and from cum[157] = 1738, so 157; contrast 50, level
    // 130 (t = 33536) is 54 from cum[161] = 33482 and cum[162] = 33590, so
    // 161, and level 189 (t = 48640) 202 from cum[220] = 48438 and cum[221] =
    // 48842, so 220.
    const std::vector<BYTE> contrast50 = ToneMap(50, 0);
    const struct {
        const std::vector<BYTE>* map;
        int level, mapped;
    } byHand[] = {{&contrast50, 64, 33}, {&contrast50, 192, 222}, {&light50, 5, 157},
                  {&contrast50, 130, 161}, {&contrast50, 189, 220}};
    for (const auto& w : byHand)
        EXPECT_EQ((*w.map)[static_cast<size_t>(w.level)], w.mapped)
            << (w.map == &light50 ? "lightness 50" : "contrast 50") << " at " << w.level;

    // Lightness lightens or darkens every level; contrast steepens or
    // flattens about the middle.
    const std::vector<BYTE> lighter = ToneMap(0, 30), darker = ToneMap(0, -30);
    const std::vector<BYTE> steeper = ToneMap(50, 0), flatter = ToneMap(-50, 0);
    for (size_t v = 1; v < 255; ++v) {
        EXPECT_GT(lighter[v], v) << v;
        EXPECT_LT(darker[v], v) << v;
    }
    EXPECT_LT(steeper[64], 64);
    EXPECT_GT(steeper[192], 192);
    EXPECT_GT(flatter[64], 64);
    EXPECT_LT(flatter[192], 192);
    for (size_t v = 1; v < 256; ++v) ASSERT_GE(light50[v], light50[v - 1]) << v;

    // Beyond -100..100 the map is that of the limit (no overflow).
    EXPECT_EQ(ToneMap(0, 32767), ToneMap(0, 100));
    EXPECT_EQ(ToneMap(-32768, -32768), ToneMap(-100, -100));
    // Only `count` bytes change.
    BYTE part[4] = {0, 64, 128, 128};
    BuildToneCurve(part, 3, 0, 50);
    EXPECT_EQ(part[0], 153);
    EXPECT_EQ(part[2], 214);
    EXPECT_EQ(part[3], 128);
}

OEMMARK DefaultMark() {
    OEMMARK wm{};
    wm.intensity = 50;
    const std::u16string text = u"Confidential", face = u"Arial";
    std::copy(text.begin(), text.end(), wm.text);
    std::copy(face.begin(), face.end(), wm.fontname);
    wm.fontsize = 72;
    wm.fontcolor = RGB(128, 128, 128);
    wm.angle = 55;
    return wm;
}

void SetText(OEMMARK& wm, const std::u16string& text) {
    std::memset(wm.text, 0, sizeof wm.text);
    std::copy(text.begin(), text.end(), wm.text);
}

TEST(WatermarkFont, SizeRuleAndFields) {
    OEMMARK wm = DefaultMark();
    const struct {
        SHORT size;
        LONG height, width;
    } sizes[] = {{72, 390, 195}, {5, 222, 111}, {150, 585, 292},
                 // sizes from a foreign DEVMODE count as the nearest limit
                 {0, 222, 111}, {-32768, 222, 111}, {151, 585, 292}, {32767, 585, 292}};
    for (const auto& s : sizes) {
        wm.fontsize = s.size;
        const LOGFONTW lf = WatermarkLogFont(wm);
        EXPECT_EQ(lf.lfHeight, s.height) << s.size;
        EXPECT_EQ(lf.lfWidth, s.width) << s.size;
    }
    wm.bold = 1;
    wm.italic = 1;
    wm.strikeout = 1;
    const std::u16string longFace(32, u'F');  // the whole field but its terminator
    std::copy(longFace.begin(), longFace.end(), wm.fontname);
    const LOGFONTW lf = WatermarkLogFont(wm);
    EXPECT_EQ(lf.lfEscapement, 550);
    EXPECT_EQ(lf.lfOrientation, 0);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfStrikeOut, 1);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(std::u16string(lf.lfFaceName), std::u16string(31, u'F'));
    EXPECT_EQ(WatermarkLogFont(DefaultMark()).lfWeight, FW_NORMAL);
}

// The default grey 128 at brightness 50 becomes 214; at 100 the colour stays;
// a brightness outside 0..100 counts as the nearest limit.
TEST(WatermarkColour, ToneMapOfTheBrightness) {
    OEMMARK wm = DefaultMark();
    EXPECT_EQ(WatermarkTextColor(wm), RGB(214, 214, 214));
    wm.fontcolor = RGB(0, 64, 255);
    EXPECT_EQ(WatermarkTextColor(wm), RGB(153, 188, 255));
    wm.intensity = 100;
    EXPECT_EQ(WatermarkTextColor(wm), RGB(0, 64, 255));
    wm.intensity = 250;
    EXPECT_EQ(WatermarkTextColor(wm), RGB(0, 64, 255));
    wm.intensity = 0;
    const COLORREF palest = WatermarkTextColor(wm);
    wm.intensity = -300;
    EXPECT_EQ(WatermarkTextColor(wm), palest);
    EXPECT_EQ(WatermarkIntensity(wm), 0);
}

// The threshold matrix at the file's coordinates.
constexpr BYTE kM[4][4] = {{56, 168, 104, 40}, {120, 200, 248, 184}, {152, 216, 232, 136}, {8, 72, 88, 24}};

struct Reference {
    std::vector<BYTE> data;  // the pixel data the file must hold
    long glyphPixels = 0;    // pixels the text touched
    long blackPixels = 0;
};

// The slow way: the whole surface drawn at once, every pixel reduced.
Reference RenderWhole(const WatermarkBitmapFile& f, const OEMMARK& wm) {
    Reference ref;
    const size_t rowBytes = static_cast<size_t>((f.width + 31) / 32) * 4;
    ref.data.assign(rowBytes * static_cast<size_t>(f.height), 0);
    HDC info = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(info);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), f.width, f.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, section);
    const LOGFONTW lf = WatermarkLogFont(wm);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const RECT all{0, 0, f.width, f.height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, WatermarkTextColor(wm));
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    size_t n = 0;
    while (n < 121 && wm.text[n] != 0) ++n;
    TextOutW(dc, f.anchorX, f.anchorY, wm.text, static_cast<int>(n));
    const size_t stride = ((static_cast<size_t>(f.width) * 24 + 31) / 32) * 4;
    for (LONG y = 0; y < f.height; ++y) {
        const BYTE* row = static_cast<const BYTE*>(bits) + stride * static_cast<size_t>(f.height - 1 - y);
        for (LONG x = 0; x < f.width; ++x) {
            const BYTE* p = row + 3 * x;
            if (p[0] != 255 || p[1] != 255 || p[2] != 255) ++ref.glyphPixels;
            const int l = (306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10;
            const LONG k = f.width - 1 - x;
            if (l <= kM[(f.height - 1 - y) % 4][k % 4]) {
                ref.data[static_cast<size_t>(y) * rowBytes + k / 8] |= static_cast<BYTE>(0x80 >> (k % 8));
                ++ref.blackPixels;
            }
        }
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(section);
    DeleteDC(dc);
    DeleteDC(info);
    return ref;
}

class WatermarkBitmap : public tz::test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        ASSERT_NE(tz::machine::HostPath(kFolder), "");
        std::filesystem::create_directories(tz::machine::HostPath(kFolder));
    }
    void TearDown() override {
        EXPECT_EQ(tz::gdi::LiveObjectCount(), 0);
        EXPECT_EQ(tz::files::OpenFileCount(), 0);
        MachineTest::TearDown();
    }
    static std::string Read(const WCHAR* name) {
        std::string bytes;
        if (!tz::machine::ReadWholeFile(tz::machine::HostPath(WatermarkBitmapFilePath(name)), bytes)) return "<missing>";
        return bytes;
    }
    static bool Exists(const std::u16string& path) { return std::filesystem::exists(tz::machine::HostPath(path)); }
    static constexpr const char16_t* kFolder = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB";
};

TEST_F(WatermarkBitmap, PathIsInTheProgramFolder) {
    EXPECT_EQ(WatermarkBitmapFilePath(u"WaterMarkA4.bmp"),
              u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\WaterMarkA4.bmp");
}

uint32_t U32(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t U16(const std::string& b, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// An empty text: six white files of the full sizes with the fixed header.
TEST_F(WatermarkBitmap, EmptyTextGivesSixWhiteFilesOfFullSize) {
    OEMMARK wm = DefaultMark();
    SetText(wm, u"");
    const uint32_t sizes[6] = {4384702, 3288958, 3651710, 17538622, 13155646, 14597502};
    for (int i = 0; i < 6; ++i) {
        const WatermarkBitmapFile& f = kWatermarkBitmapFiles[i];
        ASSERT_TRUE(WriteWatermarkBitmap(f, wm)) << i;
        const std::string b = Read(f.name);
        ASSERT_EQ(b.size(), sizes[i]) << i;
        EXPECT_EQ(U16(b, 0), 0x4D42);
        EXPECT_EQ(U32(b, 2), sizes[i]);
        EXPECT_EQ(U32(b, 6), 0u);  // both reserved words
        EXPECT_EQ(U32(b, 10), 62u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(static_cast<LONG>(U32(b, 18)), f.width);
        EXPECT_EQ(static_cast<LONG>(U32(b, 22)), f.height);
        EXPECT_EQ(U16(b, 26), 1);
        EXPECT_EQ(U16(b, 28), 1);
        for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(U32(b, at), 0u) << at;
        EXPECT_EQ(U32(b, 54), 0x00FFFFFFu);  // white
        EXPECT_EQ(U32(b, 58), 0u);           // black
        EXPECT_EQ(b.find_first_not_of('\0', 62), std::string::npos) << i;
    }
    EXPECT_FALSE(Exists(WatermarkBitmapFilePath(u"WaterMarkA4.bmp.tmp")));
}

// The writer, drawing the text's box only, gives the bytes of the whole
// surface drawn and reduced pixel by pixel, on small surfaces: angles,
// styles, Chinese text in a Latin face, text cut by the edges, colours.
TEST_F(WatermarkBitmap, BoxRendererEqualsTheWholeSurface) {
    struct Case {
        const char* what;
        WatermarkBitmapFile file;
        std::u16string text;
        SHORT size, angle, intensity;
        COLORREF color;
        CHAR bold, italic, underline, strikeout;
    };
    const Case cases[] = {
        {"default", {u"T1.bmp", 1024, 768, 500, 300}, u"Confidential", 72, 55, 50, RGB(128, 128, 128), 0, 0, 0, 0},
        {"flat, black", {u"T2.bmp", 1024, 512, 512, 40}, u"Confidential", 5, 0, 100, RGB(0, 0, 0), 0, 0, 0, 0},
        {"chinese in arial", {u"T3.bmp", 1536, 640, 760, 100}, u"机密文件 Top", 20, 0, 30, RGB(200, 0, 0), 0, 0, 0, 0},
        {"styles", {u"T4.bmp", 1280, 1280, 640, 500}, u"Styled", 40, 135, 70, RGB(0, 0, 255), 1, 1, 1, 1},
        {"cut at the corner", {u"T5.bmp", 512, 384, 500, -100}, u"Corner", 72, 300, 0, RGB(0, 0, 0), 0, 0, 0, 0},
        {"upside down", {u"T6.bmp", 800, 640, 400, 600}, u"ABCDEFGHIJKLMNOPQRST", 5, 180, 90, RGB(64, 64, 64),
         0, 0, 0, 0},
        {"steep", {u"T7.bmp", 640, 1600, 300, 1400}, u"Vertical", 150, 89, 100, RGB(10, 90, 30), 1, 0, 0, 0},
        {"off the surface", {u"T8.bmp", 256, 256, 5000, 5000}, u"Gone", 72, 0, 100, RGB(0, 0, 0), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        OEMMARK wm = DefaultMark();
        SetText(wm, c.text);
        wm.fontsize = c.size;
        wm.angle = c.angle;
        wm.intensity = c.intensity;
        wm.fontcolor = c.color;
        wm.bold = c.bold;
        wm.italic = c.italic;
        wm.underline = c.underline;
        wm.strikeout = c.strikeout;
        // The same mark again on a second file, as the six files of one mark
        // follow each other: other size, the reference point moved by
        // amounts that change its byte and threshold phases.
        const WatermarkBitmapFile second{u"T0.bmp", c.file.width + 32, c.file.height + 7, c.file.anchorX + 13,
                                         c.file.anchorY + 6};
        for (const WatermarkBitmapFile& f : {c.file, second}) {
            ASSERT_TRUE(WriteWatermarkBitmap(f, wm)) << c.what;
            const Reference ref = RenderWhole(f, wm);
            const std::string b = Read(f.name);
            ASSERT_EQ(b.size(), 62 + ref.data.size()) << c.what;
            const std::string want(ref.data.begin(), ref.data.end());
            size_t differ = 0;
            while (differ < want.size() && b[62 + differ] == want[differ]) ++differ;
            EXPECT_EQ(differ, want.size()) << c.what << (&f == &second ? " (second file)" : "")
                                           << ": first difference at data byte " << differ;
            if (std::string(c.what) != "off the surface") {
                EXPECT_GT(ref.blackPixels, 100) << c.what;
            }
        }
    }
}

// The black pixels of a written file: the bits set in its pixel data.
long FileBlackPixels(const std::string& file) {
    long black = 0;
    for (size_t i = 62; i < file.size(); ++i) black += std::popcount(static_cast<unsigned char>(file[i]));
    return black;
}

// The default watermark as the writer writes it: grey 214 leaves 3 of the
// 16 thresholds (216, 232, 248) at or above it, so about 3 of every 16
// glyph pixels are black.
TEST_F(WatermarkBitmap, DefaultWatermarkIsAboutThreeSixteenthsBlack) {
    const WatermarkBitmapFile f{u"Default.bmp", 1200, 1200, 600, 300};
    const Reference ref = RenderWhole(f, DefaultMark());
    ASSERT_GT(ref.glyphPixels, 20000);
    ASSERT_TRUE(WriteWatermarkBitmap(f, DefaultMark()));
    EXPECT_NEAR(static_cast<double>(FileBlackPixels(Read(f.name))) / ref.glyphPixels, 3.0 / 16, 0.01);
}

// The luminance (306 red + 601 green + 117 blue) / 1024 of a text colour
// next to a threshold decides how many of the 16 thresholds make a glyph
// pixel black: RGB(0, 155, 255) is 120, black at 9 of them (120 included);
// RGB(3, 205, 0) is 121, black at 8. (Weights 299/587/114 would make the
// second 118, red and blue swapped the first 167.)
TEST_F(WatermarkBitmap, LuminanceWeightsAtAThreshold) {
    const struct {
        COLORREF color;
        double share;
    } cases[] = {{RGB(0, 155, 255), 9.0 / 16}, {RGB(3, 205, 0), 8.0 / 16}};
    for (const auto& c : cases) {
        OEMMARK wm = DefaultMark();
        wm.fontcolor = c.color;
        wm.intensity = 100;  // the colour as it is
        wm.bold = 1;
        const WatermarkBitmapFile f{u"Luminance.bmp", 1200, 1200, 600, 300};
        const Reference ref = RenderWhole(f, wm);
        ASSERT_GT(ref.glyphPixels, 20000);
        ASSERT_TRUE(WriteWatermarkBitmap(f, wm));
        EXPECT_NEAR(static_cast<double>(FileBlackPixels(Read(f.name))) / ref.glyphPixels, c.share, 0.02)
            << std::hex << c.color;
    }
}

// The top-right 8 pixels of row 0 as GDI draws a black text with its
// reference point at (x, y) on a 64 x 8 surface: right-most pixel in the most
// significant bit.
BYTE TopRightPixels(const OEMMARK& wm, LONG x, LONG y) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -8, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, section);
    const RECT all{0, 0, 64, 8};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const LOGFONTW lf = WatermarkLogFont(wm);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    TextOutW(dc, x, y, wm.text, 8);
    BYTE pixels = 0;
    for (int k = 0; k < 8; ++k)
        if (static_cast<const BYTE*>(bits)[3 * (63 - k)] == 0) pixels |= static_cast<BYTE>(0x80 >> k);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    return pixels;
}

// The first data byte holds the rendered page's top-right 8 pixels,
// right-most first: a black text placed so that a stem's edge falls among
// those pixels (black is always black) decides each bit.
TEST_F(WatermarkBitmap, FirstByteIsTheTopRightPixelsRightMostFirst) {
    OEMMARK wm = DefaultMark();
    SetText(wm, u"IIIIIIII");
    wm.intensity = 100;
    wm.fontcolor = RGB(0, 0, 0);
    wm.fontsize = 150;
    wm.angle = 0;
    // A place where the 8 pixels are mixed and read differently the other
    // way round.
    LONG x = 0;
    BYTE expected = 0;
    for (; x < 200; ++x) {
        expected = TopRightPixels(wm, x, -200);
        BYTE reversed = 0;
        for (int k = 0; k < 8; ++k)
            if (expected & (0x80 >> k)) reversed |= static_cast<BYTE>(1 << k);
        if (expected != 0 && expected != 0xFF && expected != reversed) break;
    }
    ASSERT_LT(x, 200);
    const WatermarkBitmapFile f{u"Corner.bmp", 64, 8, x, -200};
    ASSERT_TRUE(WriteWatermarkBitmap(f, wm));
    EXPECT_EQ(static_cast<BYTE>(Read(f.name)[62]), expected);
}

// A file that cannot be written is reported with its error, the old file
// stays whole and no temporary file is left.
TEST_F(WatermarkBitmap, FailuresAreReportedAndKeepTheOldFile) {
    const WatermarkBitmapFile& a4 = kWatermarkBitmapFiles[0];
    const std::u16string path = WatermarkBitmapFilePath(a4.name);
    const std::u16string temporary = path + u".tmp";
    OEMMARK wm = DefaultMark();
    ASSERT_TRUE(WriteWatermarkBitmap(a4, wm));
    const std::string old = Read(a4.name);
    SetText(wm, u"New text");

    // A job reading the file, opened as the rendering plug-in opens it.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_FALSE(WriteWatermarkBitmap(a4, wm));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(reader);
    EXPECT_EQ(Read(a4.name), old);
    EXPECT_FALSE(Exists(temporary));

    tz::fault::Arm("WriteFile", ERROR_DISK_FULL, 1, 3);  // the pixel data
    SetLastError(0);
    EXPECT_FALSE(WriteWatermarkBitmap(a4, wm));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(Read(a4.name), old);
    EXPECT_FALSE(Exists(temporary));

    tz::fault::Arm("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(WriteWatermarkBitmap(a4, wm));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Read(a4.name), old);

    // Then it is written, replacing the old one.
    EXPECT_TRUE(WriteWatermarkBitmap(a4, wm));
    EXPECT_NE(Read(a4.name), old);
    EXPECT_EQ(Read(a4.name).size(), old.size());

    // No program folder (a machine without the package's folder): the
    // create's error, and nothing made.
    std::filesystem::remove_all(tz::machine::HostPath(kFolder));
    SetLastError(0);
    EXPECT_FALSE(WriteWatermarkBitmap(kWatermarkBitmapFiles[1], wm));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(tz::machine::HostPath(kFolder)));
}

}  // namespace
}  // namespace tz::test::ui
