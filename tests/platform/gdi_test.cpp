// The GDI stand-in: objects and their handles, text placed by the alignment
// and turned by the escapement, face matching with the fallback for Chinese,
// metrics, fills, frames and block transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/text/text.h"

namespace {

// A memory context over a white 24-bit section, bottom-up.
class Canvas {
public:
    Canvas(LONG width, LONG height, WORD bits = 24) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = width;
        bmi.bmiHeader.biHeight = height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = bits;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        bitmap_ = CreateDIBSection(dc_, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
        pixels_ = static_cast<BYTE*>(pixels);
        old_ = SelectObject(dc_, bitmap_);
        stride_ = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
        pixel_ = bits / 8;
        const RECT all{0, 0, width, height};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        if (font_ != nullptr) DeleteObject(SelectObject(dc_, oldFont_));
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    void Font(const LOGFONTW& lf) {
        HFONT font = CreateFontIndirectW(&lf);
        if (font_ == nullptr)
            oldFont_ = SelectObject(dc_, font);
        else
            DeleteObject(SelectObject(dc_, font));
        font_ = font;
    }
    COLORREF At(LONG x, LONG y) const {
        const BYTE* p = pixels_ + stride_ * static_cast<size_t>(height_ - 1 - y) + static_cast<size_t>(x) * pixel_;
        return RGB(p[2], p[1], p[0]);
    }
    // The pixels that are not white.
    std::vector<POINT> Ink() const {
        std::vector<POINT> ink;
        for (LONG y = 0; y < height_; ++y)
            for (LONG x = 0; x < width_; ++x)
                if (At(x, y) != RGB(255, 255, 255)) ink.push_back({x, y});
        return ink;
    }
    RECT InkBox() const {
        RECT box{width_, height_, -1, -1};
        for (const POINT& p : Ink()) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x + 1);
            box.bottom = std::max(box.bottom, p.y + 1);
        }
        return box;
    }

private:
    LONG width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
    BYTE* pixels_ = nullptr;
    size_t stride_ = 0;
    size_t pixel_ = 3;
};

LOGFONTW Font(LONG height, const std::u16string& face, LONG escapement = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return lf;
}

void Text(HDC dc, int x, int y, const std::u16string& s) { TextOutW(dc, x, y, s.c_str(), static_cast<int>(s.size())); }

class GdiTest : public testing::Test {
protected:
    void SetUp() override { live_ = tz::gdi::LiveObjectCount(); }
    void TearDown() override { EXPECT_EQ(tz::gdi::LiveObjectCount(), live_) << "a test left a GDI object"; }
    int live_ = 0;
};

// Arial's advance widths (font units of 2048), which the metric-compatible
// face shares: C 1479, o n d e a 1139, f t 569, i l 455; with a character
// height of 2048 pixels one unit is one pixel. The cell is the face's win
// ascent and descent, 1854 + 434.
TEST_F(GdiTest, ArialMetricsAndExtent) {
    Canvas canvas(8, 8);
    canvas.Font(Font(-2048, u"Arial"));
    SIZE size{};
    const std::u16string text = u"Confidential";
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), text.c_str(), static_cast<int>(text.size()), &size));
    EXPECT_EQ(size.cx, 1479 + 4 * 1139 + 2 * 569 + 3 * 455 + 2 * 1139);
    EXPECT_EQ(size.cy, 1854 + 434);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 2288);
    EXPECT_EQ(tm.tmAscent, 1854);
    EXPECT_EQ(tm.tmDescent, 434);
    EXPECT_EQ(tm.tmInternalLeading, 2288 - 2048);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);

    // A positive height is the cell; a width stretches to that average.
    LOGFONTW lf = Font(390, u"Arial");
    canvas.Font(lf);
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 390);
    EXPECT_EQ(tm.tmAscent, 316);  // 1854 x 390 / 2288, rounded
    EXPECT_EQ(tm.tmDescent, 74);
    SIZE natural{};
    GetTextExtentPoint32W(canvas.dc(), u"WWWW", 4, &natural);
    lf.lfWidth = tm.tmAveCharWidth * 2;
    canvas.Font(lf);
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    EXPECT_EQ(tm.tmAveCharWidth, lf.lfWidth);
    SIZE wide{};
    GetTextExtentPoint32W(canvas.dc(), u"WWWW", 4, &wide);
    EXPECT_NEAR(wide.cx, natural.cx * 2, 4);
    EXPECT_EQ(wide.cy, 390);
}

// TA_CENTER | TA_TOP: the reference point is the middle of the advance on
// the top of the cell, so an "H" (ink from the baseline up) sits centred
// below it, its foot on the baseline at the cell's ascent.
TEST_F(GdiTest, CentreTopPlacesTheText) {
    Canvas canvas(400, 300);
    canvas.Font(Font(100, u"Arial"));
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas.dc(), &tm);
    SetTextAlign(canvas.dc(), TA_CENTER | TA_TOP);
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    SetBkMode(canvas.dc(), TRANSPARENT);
    Text(canvas.dc(), 200, 40, u"HH");
    const RECT ink = canvas.InkBox();
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 200, 2);
    EXPECT_EQ(ink.bottom, 40 + tm.tmAscent);
    // The face's capital height is 1409 units of its 2288-unit cell.
    EXPECT_NEAR(ink.bottom - ink.top, 1409.0 * 100 / 2288, 1);
    for (const POINT& p : canvas.Ink()) ASSERT_EQ(canvas.At(p.x, p.y), RGB(0, 0, 0));
}

// TA_CENTER puts the text where TA_LEFT puts it at x - extent / 2 (the
// half width rounded down), pixel for pixel, for extents odd and even.
TEST_F(GdiTest, CentreIsLeftAtHalfTheExtentBefore) {
    const struct {
        const char16_t* text;
        LONG height;
    } cases[] = {{u"HH", 100}, {u"Confidential", 72}, {u"i", 41}, {u"机密 Top", 60}, {u"W.", 33}};
    bool odd = false, even = false;
    for (const auto& c : cases) {
        SIZE extent{};
        Canvas left(500, 160), centre(500, 160);
        for (Canvas* canvas : {&left, &centre}) {
            canvas->Font(Font(c.height, u"Arial"));
            SetTextColor(canvas->dc(), RGB(0, 0, 0));
            SetBkMode(canvas->dc(), TRANSPARENT);
        }
        const std::u16string text = c.text;
        ASSERT_TRUE(GetTextExtentPoint32W(left.dc(), text.c_str(), static_cast<int>(text.size()), &extent));
        (extent.cx % 2 ? odd : even) = true;
        SetTextAlign(left.dc(), TA_LEFT | TA_TOP);
        Text(left.dc(), 250 - extent.cx / 2, 20, text);
        SetTextAlign(centre.dc(), TA_CENTER | TA_TOP);
        Text(centre.dc(), 250, 20, text);
        ASSERT_FALSE(left.Ink().empty());
        for (LONG y = 0; y < 160; ++y)
            for (LONG x = 0; x < 500; ++x)
                ASSERT_EQ(centre.At(x, y), left.At(x, y)) << tz::text::Utf16ToUtf8(text) << " at " << x << "," << y;
    }
    EXPECT_TRUE(odd && even) << "extents of both kinds";
}

// The escapement turns the baseline counter-clockwise about the reference
// point: at 90 degrees the text reads upwards, its top to the left, so the
// foot of an "H" lies at x + ascent; at 45 degrees the ink's middle lies on
// the turned line through the reference point.
TEST_F(GdiTest, EscapementTurnsTheBaselineCounterClockwise) {
    TEXTMETRICW tm{};
    {
        Canvas canvas(400, 400);
        canvas.Font(Font(100, u"Arial", 900));
        GetTextMetricsW(canvas.dc(), &tm);
        SetTextAlign(canvas.dc(), TA_CENTER | TA_TOP);
        SetBkMode(canvas.dc(), TRANSPARENT);
        Text(canvas.dc(), 100, 200, u"HHHH");
        const RECT ink = canvas.InkBox();
        EXPECT_EQ(ink.right, 100 + tm.tmAscent);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 200, 2);
        EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);  // tall: the text runs up
    }
    {
        // An "L" turned by 90 degrees from (200, 300) on its baseline: it runs
        // upwards from just above y 300, its foot bar along x 200 and its stem
        // (the start of the text) across the bottom rows.
        Canvas canvas(400, 400);
        canvas.Font(Font(100, u"Arial", 900));
        SetTextAlign(canvas.dc(), TA_LEFT | TA_BASELINE);
        SetBkMode(canvas.dc(), TRANSPARENT);
        Text(canvas.dc(), 200, 300, u"L");
        const RECT ink = canvas.InkBox();
        EXPECT_LE(ink.right, 201);
        EXPECT_GE(ink.right, 198);
        EXPECT_LE(ink.bottom, 300);
        EXPECT_GT(ink.bottom, 285);
        EXPECT_LT(ink.top, 270);
        auto inked = [&](LONG y) {
            int n = 0;
            for (LONG x = 0; x < 400; ++x) n += canvas.At(x, y) != RGB(255, 255, 255);
            return n;
        };
        EXPECT_GT(inked(ink.bottom - 2), 50);  // the stem
        EXPECT_LT(inked(ink.top + 2), 15);     // the end of the foot bar
    }
    {
        Canvas canvas(600, 600);
        canvas.Font(Font(100, u"Arial", 450));
        SetTextAlign(canvas.dc(), TA_CENTER | TA_BASELINE);
        SetBkMode(canvas.dc(), TRANSPARENT);
        Text(canvas.dc(), 300, 300, u"HHHHHH");
        double sx = 0, sy = 0;
        const auto ink = canvas.Ink();
        for (const POINT& p : ink) {
            sx += p.x + 0.5;
            sy += p.y + 0.5;
        }
        // The middle of the ink: half the capital height above the baseline,
        // turned by 45 degrees.
        const double up = 1467.0 * 100 / 2048 / 2 * (2048.0 / 2288);
        EXPECT_NEAR(sx / ink.size(), 300 - up * std::sin(M_PI / 4), 3);
        EXPECT_NEAR(sy / ink.size(), 300 - up * std::cos(M_PI / 4), 3);
        const RECT box = canvas.InkBox();
        EXPECT_GT(box.right - box.left, 200);  // runs up to the right
        EXPECT_GT(box.bottom - box.top, 200);
        EXPECT_EQ(canvas.At(box.right - 3, box.bottom - 3), RGB(255, 255, 255));  // lower right corner empty
    }
}

// Chinese text in a Latin face draws from the face that has the characters,
// on the same baseline and with the same advances as in that face itself.
TEST_F(GdiTest, ChineseTextInArialFallsBackToTheChineseFace) {
    const std::u16string text = u"机密文件";
    Canvas arial(400, 120), chinese(400, 120);
    arial.Font(Font(80, u"Arial"));
    chinese.Font(Font(80, u"WenQuanYi Zen Hei"));
    for (Canvas* c : {&arial, &chinese}) {
        SetTextAlign(c->dc(), TA_LEFT | TA_BASELINE);
        SetBkMode(c->dc(), TRANSPARENT);
        Text(c->dc(), 10, 90, text);
    }
    const auto ink = arial.Ink();
    EXPECT_GT(ink.size(), 1000u);
    for (LONG y = 0; y < 120; ++y)
        for (LONG x = 0; x < 400; ++x) ASSERT_EQ(arial.At(x, y), chinese.At(x, y)) << x << " " << y;
    SIZE a{}, c{};
    GetTextExtentPoint32W(arial.dc(), text.c_str(), 4, &a);
    GetTextExtentPoint32W(chinese.dc(), text.c_str(), 4, &c);
    EXPECT_EQ(a.cx, c.cx);
    EXPECT_EQ(a.cy, 80);
    // A character no face has still advances (the missing glyph).
    GetTextExtentPoint32W(arial.dc(), u"\xE000", 1, &a);
    EXPECT_GT(a.cx, 0);
}

// An opaque background fills the text's cell, advance by height; underline
// and strikeout run the whole advance; bold is heavier than regular.
TEST_F(GdiTest, BackgroundLinesAndWeight) {
    Canvas canvas(200, 100);
    canvas.Font(Font(40, u"Arial"));
    SetBkColor(canvas.dc(), RGB(255, 0, 0));
    SetBkMode(canvas.dc(), OPAQUE);
    SIZE space{};
    GetTextExtentPoint32W(canvas.dc(), u"  ", 2, &space);
    Text(canvas.dc(), 20, 30, u"  ");
    const RECT box = canvas.InkBox();
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.top, 30);
    EXPECT_EQ(box.right, 20 + space.cx);
    EXPECT_EQ(box.bottom, 30 + 40);
    EXPECT_EQ(canvas.At(25, 40), RGB(255, 0, 0));

    auto inkOf = [](LONG weight, BYTE underline, BYTE strike) {
        Canvas c(300, 100);
        LOGFONTW lf = Font(60, u"Arial");
        lf.lfWeight = weight;
        lf.lfUnderline = underline;
        lf.lfStrikeOut = strike;
        c.Font(lf);
        SetBkMode(c.dc(), TRANSPARENT);
        SetTextAlign(c.dc(), TA_LEFT | TA_BASELINE);
        Text(c.dc(), 10, 60, u"i i");
        return std::make_pair(c.Ink().size(), c.InkBox());
    };
    const auto regular = inkOf(FW_NORMAL, 0, 0);
    const auto bold = inkOf(FW_BOLD, 0, 0);
    EXPECT_GT(bold.first, regular.first * 5 / 4);
    const auto underlined = inkOf(FW_NORMAL, 1, 0);
    EXPECT_GT(underlined.second.bottom, 60);  // below the baseline
    EXPECT_GT(underlined.first, regular.first);
    const auto struck = inkOf(FW_NORMAL, 0, 1);
    EXPECT_EQ(struck.second.bottom, regular.second.bottom);
    EXPECT_GT(struck.first, regular.first);
}

TEST_F(GdiTest, HandlesAndSelection) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(dc, brush);
    EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(brush));  // still selected
    EXPECT_EQ(SelectObject(dc, old), brush);
    EXPECT_TRUE(DeleteObject(brush));
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // stock objects stay
    EXPECT_NE(GetStockObject(BLACK_PEN), nullptr);
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);

    // A LOGFONT comes back as it was given.
    LOGFONTW lf = Font(72, u"Arial", 550);
    lf.lfItalic = 1;
    HFONT font = CreateFontIndirectW(&lf);
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
    EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof(LOGFONTW)));
    EXPECT_EQ(back.lfEscapement, 550);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"Arial");
    DeleteObject(font);

    // Only the display exists; a memory context has the stock 1 x 1 bitmap and
    // draws nothing into it.
    EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
    HDC display = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1);
    const RECT r{0, 0, 10, 10};
    EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
    EXPECT_TRUE(TextOutW(dc, 0, 0, u"x", 1));
    DeleteDC(display);
    DeleteDC(dc);
}

// The narrow font calls put every argument into its field of the LOGFONT
// and take the face name in code page 936; no face name is the system's
// sans serif.
TEST_F(GdiTest, NarrowFontCallsAndTheFaceWithoutAName) {
    HFONT made = CreateFontA(-13, 7, 900, 450, FW_BOLD, TRUE, FALSE, TRUE, GB2312_CHARSET, 3, 2, 1,
                             VARIABLE_PITCH | FF_SWISS, "\xcb\xce\xcc\xe5");  // 宋体
    ASSERT_NE(made, nullptr);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(made, sizeof lf, &lf), static_cast<int>(sizeof lf));
    DeleteObject(made);
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_EQ(lf.lfWidth, 7);
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_EQ(lf.lfOrientation, 450);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfStrikeOut, 1);
    EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(lf.lfOutPrecision, 3);
    EXPECT_EQ(lf.lfClipPrecision, 2);
    EXPECT_EQ(lf.lfQuality, 1);
    EXPECT_EQ(lf.lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"宋体");

    LOGFONTA narrow{};
    narrow.lfHeight = 20;
    narrow.lfWeight = FW_NORMAL;
    narrow.lfPitchAndFamily = FF_ROMAN;
    std::copy_n("\xba\xda\xcc\xe5", 4, narrow.lfFaceName);  // 黑体
    made = CreateFontIndirectA(&narrow);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(GetObjectW(made, sizeof lf, &lf), static_cast<int>(sizeof lf));
    DeleteObject(made);
    EXPECT_EQ(lf.lfHeight, 20);
    EXPECT_EQ(lf.lfPitchAndFamily, FF_ROMAN);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"黑体");
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);

    // A bold Swiss font of 16 without a face draws as the sans serif does.
    auto inkOf = [](HFONT font) {
        Canvas c(120, 40);
        HGDIOBJ old = SelectObject(c.dc(), font);
        TEXTMETRICW tm{};
        GetTextMetricsW(c.dc(), &tm);
        Text(c.dc(), 4, 4, u"Step 1");
        SelectObject(c.dc(), old);
        DeleteObject(font);
        return std::make_pair(tm, c.Ink());
    };
    const auto faceless = inkOf(CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, ""));
    const auto sans =
        inkOf(CreateFontW(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, u"sans-serif"));
    EXPECT_EQ(faceless.first.tmHeight, 16);
    EXPECT_GE(faceless.first.tmWeight, FW_BOLD);
    ASSERT_FALSE(faceless.second.empty());
    ASSERT_EQ(faceless.second.size(), sans.second.size());
    for (size_t i = 0; i < sans.second.size(); ++i) {
        EXPECT_EQ(faceless.second[i].x, sans.second[i].x);
        EXPECT_EQ(faceless.second[i].y, sans.second[i].y);
    }
}

// What a brush is (GetObjectW) and the background a context draws text on.
TEST_F(GdiTest, BrushesAndTheBackgroundTellWhatTheyAre) {
    struct Case {
        const char* what;
        HBRUSH brush;
        UINT style;
        COLORREF color;
    };
    HBRUSH solid = CreateSolidBrush(RGB(12, 34, 56));
    const Case cases[] = {
        {"solid", solid, BS_SOLID, RGB(12, 34, 56)},
        {"stock white", static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), BS_SOLID, RGB(255, 255, 255)},
        {"hollow", static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)), BS_NULL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LOGBRUSH lb{99, 99, 99};
        EXPECT_EQ(GetObjectW(c.brush, 0, nullptr), static_cast<int>(sizeof lb));
        ASSERT_EQ(GetObjectW(c.brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
        EXPECT_EQ(lb.lbStyle, c.style);
        EXPECT_EQ(lb.lbColor, c.color);
        EXPECT_EQ(lb.lbHatch, 0u);
    }
    LOGBRUSH small{};
    SetLastError(0);
    EXPECT_EQ(GetObjectW(solid, sizeof small - 1, &small), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    DeleteObject(solid);

    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, RGB(1, 2, 3));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
    DeleteDC(dc);
    EXPECT_EQ(GetBkMode(dc), 0);
    EXPECT_EQ(GetBkColor(dc), CLR_INVALID);
}

TEST_F(GdiTest, SectionsRefuseWhatTheyCannotHold) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 4;
    bmi.bmiHeader.biHeight = 4;
    bmi.bmiHeader.biPlanes = 1;
    void* bits = reinterpret_cast<void*>(1);
    for (const WORD depth : {1, 8, 16}) {
        bmi.bmiHeader.biBitCount = depth;
        SetLastError(0);
        EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << depth;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(bits, nullptr);
    }
    // A section goes into one context at a time.
    Canvas canvas(4, 4);
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, canvas.bitmap()), nullptr);
    DeleteDC(other);
}

// Fills exclude the right and bottom edges; frames are one pixel inside;
// Rectangle fills with the brush and outlines with the pen.
TEST_F(GdiTest, FillsAndFrames) {
    Canvas canvas(8, 6);
    const RECT r{1, 1, 5, 4};
    FillRect(canvas.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT f{0, 0, 8, 6};
    FrameRect(canvas.dc(), &f, red);
    auto code = [&](LONG x, LONG y) {
        const COLORREF c = canvas.At(x, y);
        return c == RGB(255, 0, 0) ? 'R' : c == RGB(0, 0, 0) ? 'K' : c == RGB(255, 255, 255) ? '.' : '?';
    };
    const char* expected[] = {"RRRRRRRR", "RKKKK..R", "RKKKK..R", "RKKKK..R", "R......R", "RRRRRRRR"};
    for (LONG y = 0; y < 6; ++y) {
        std::string row;
        for (LONG x = 0; x < 8; ++x) row += code(x, y);
        EXPECT_EQ(row, expected[y]) << y;
    }
    HGDIOBJ oldBrush = SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldPen = SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    Rectangle(canvas.dc(), 2, 1, 7, 5);
    const char* boxed[] = {"RRRRRRRR", "RKKKKKKR", "RKK...KR", "RKK...KR", "R.KKKKKR", "RRRRRRRR"};
    for (LONG y = 0; y < 6; ++y) {
        std::string row;
        for (LONG x = 0; x < 8; ++x) row += code(x, y);
        EXPECT_EQ(row, boxed[y]) << y;
    }
    SelectObject(canvas.dc(), oldPen);
    SelectObject(canvas.dc(), oldBrush);
    DeleteObject(red);
}

// A 1-bit bottom-up picture doubled onto the section, then halved back and
// copied: the source rectangle's y counts from the picture's bottom row.
TEST_F(GdiTest, StretchAndCopy) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } bmi{};
    bmi.header.biSize = sizeof(BITMAPINFOHEADER);
    bmi.header.biWidth = 3;
    bmi.header.biHeight = 2;
    bmi.header.biPlanes = 1;
    bmi.header.biBitCount = 1;
    bmi.colours[0] = {255, 255, 255, 0};
    bmi.colours[1] = {0, 0, 255, 0};  // red
    // Stored bottom row first: bottom "R.R", top ".R.".
    const BYTE bits[8] = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    Canvas canvas(8, 6);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(&bmi);
    EXPECT_EQ(StretchDIBits(canvas.dc(), 1, 1, 6, 4, 0, 0, 3, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
    auto row = [&](const Canvas& c, LONG y, LONG w) {
        std::string s;
        for (LONG x = 0; x < w; ++x) s += c.At(x, y) == RGB(255, 0, 0) ? 'R' : '.';
        return s;
    };
    EXPECT_EQ(row(canvas, 0, 8), "........");
    EXPECT_EQ(row(canvas, 1, 8), "...RR...");
    EXPECT_EQ(row(canvas, 2, 8), "...RR...");
    EXPECT_EQ(row(canvas, 3, 8), ".RR..RR.");
    EXPECT_EQ(row(canvas, 4, 8), ".RR..RR.");
    // Only the bottom row of the picture (y 0 from the bottom, height 1).
    Canvas bottom(3, 1);
    StretchDIBits(bottom.dc(), 0, 0, 3, 1, 0, 0, 3, 1, bits, info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(row(bottom, 0, 3), "R.R");

    Canvas small(3, 2);
    EXPECT_TRUE(StretchBlt(small.dc(), 0, 0, 3, 2, canvas.dc(), 1, 1, 6, 4, SRCCOPY));
    EXPECT_EQ(row(small, 0, 3), ".R.");
    EXPECT_EQ(row(small, 1, 3), "R.R");
    Canvas copy(4, 2);
    EXPECT_TRUE(BitBlt(copy.dc(), 1, 0, 3, 2, small.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(row(copy, 0, 4), "..R.");
    EXPECT_EQ(row(copy, 1, 4), ".R.R");
    EXPECT_FALSE(BitBlt(copy.dc(), 0, 0, 1, 1, small.dc(), 0, 0, 0x00EE0086));  // only SRCCOPY
}

}  // namespace
