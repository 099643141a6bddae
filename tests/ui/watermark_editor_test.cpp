// The watermark editor as a user works it: opened by "编辑(&E)" of the
// "其他选项" page in Printing Preferences, editing the watermark record of the
// page's working DEVMODE, previewing it in its owner-drawn button and writing
// the six watermark bitmaps on OK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "platform/base/base.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"
#include "platform/user/model.h"
#include "platform/user/propsheet.h"
#include "tests/platform/user/user_fixture.h"
#include "tests/ui/scripted_ui_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace tz::test::ui {
namespace {

using Step = std::function<void()>;

constexpr int kEditButton = 1158;
constexpr int kWatermarkBox = 1157;
constexpr int kPreview = 1294;

const char* const kBitmapNames[] = {"WaterMarkA4.bmp",      "WaterMarkB5.bmp",      "WaterMarkC16K.bmp",
                                    "WaterMarkA4_1200.bmp", "WaterMarkB5_1200.bmp", "WaterMarkC16K_1200.bmp"};
constexpr size_t kBitmapSizes[] = {4384702, 3288958, 3651710, 17538622, 13155646, 14597502};

class WatermarkEditorTest : public ScriptedUiTest {
protected:
    // The innermost modal window: the editor while it is open, else the
    // sheet.
    static HWND Top() { return TopModal(); }
    static HWND Control(int id) { return GetDlgItem(Top(), id); }
    static Step Click(int id) {
        return [id] { EXPECT_EQ(tz::user::Click(Control(id)), "") << "control " << id; };
    }
    static Step Type(int id, std::u16string text) {
        return [id, text] { EXPECT_EQ(tz::user::Type(Control(id), text), "") << "control " << id; };
    }
    static Step Scroll(int id, WORD code) {
        return [id, code] { EXPECT_EQ(tz::user::Scroll(Control(id), code), "") << "control " << id; };
    }
    // Answers the message box that is open; its text goes to `text`.
    static Step Answer(int button, std::u16string* text = nullptr) {
        return [button, text] {
            HWND box = Top();
            if (text != nullptr)
                for (HWND child : tz::user::Children(box)) *text += tz::user::ShownText(child) + u"|";
            EXPECT_EQ(tz::user::Click(GetDlgItem(box, button)), "") << "answer " << button;
        };
    }

    // Opens Printing Preferences with the watermark on (else "编辑(&E)" is
    // disabled), clicks "编辑(&E)" on the "其他选项" page,
    // does `steps` in the editor and leaves it with `end` (IDOK, IDCANCEL or
    // 0 for nothing); then the sheet's OK.
    void RunEditor(tz::unidrv::UiHost& host, std::vector<Step> steps, int end = IDCANCEL) {
        Mark(host).printing = 1;
        PROPSHEETUI_INFO info = host.SheetBlock(PROPSHEETUI_REASON_INIT);
        ASSERT_EQ(host.DocumentPropertySheets(info, 0), S_OK);
        const std::vector<PROPSHEETPAGEW> pages = host.AddedPages();
        steps_.push_back([] {
            HWND sheet = Top();
            page_ = tz::user::SheetPages(sheet)[static_cast<size_t>(tz::user::ActivePage(sheet))];
            EXPECT_EQ(tz::user::Click(GetDlgItem(page_, kEditButton)), "");
        });
        for (auto& s : steps) steps_.push_back(std::move(s));
        if (end != 0) steps_.push_back(Click(end));
        steps_.push_back([] { EXPECT_EQ(tz::user::Click(GetDlgItem(Top(), IDOK)), ""); });
        ShowSheet(pages);
        EXPECT_TRUE(steps_.empty()) << "every step ran";
        steps_.clear();
    }
    static OEMMARK& Mark(tz::unidrv::UiHost& host) {
        return reinterpret_cast<OEMDEV*>(host.PrivateDevmode().data())->wm;
    }
    static std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
    std::string BitmapPath(size_t i) const {
        return tz::machine::HostPath(std::u16string(kProgramFolder) + Wide(kBitmapNames[i]));
    }

    static inline HWND page_ = nullptr;
};

void SetText(WCHAR* field, size_t room, const std::u16string& text) {
    const size_t n = std::min(room - 1, text.size());
    std::copy_n(text.begin(), n, field);
    field[n] = 0;
}

TEST_P(WatermarkEditorTest, EditsAndSpinBarsKeepTheirRanges) {
    struct Case {
        const char* what;
        std::function<void(OEMMARK&)> start;  // the record before the editor opens
        std::vector<Step> steps;
        std::function<void(const OEMMARK&)> expect;
    };
    const std::u16string twenty = u"一二三四五六七八九十一二三四五六七八九十";
    const std::vector<Case> cases = {
        {"size 3 stores 5", nullptr, {Type(1302, u"3")}, [](const OEMMARK& m) { EXPECT_EQ(m.fontsize, 5); }},
        {"size 200 stores 150", nullptr, {Type(1302, u"200")}, [](const OEMMARK& m) { EXPECT_EQ(m.fontsize, 150); }},
        {"size edit takes 3 digits", nullptr, {Type(1302, u"1000")},
         [](const OEMMARK& m) { EXPECT_EQ(m.fontsize, 100); }},
        {"size spin above 150 wraps to 5", [](OEMMARK& m) { m.fontsize = 150; }, {Scroll(1303, SB_LINEUP)},
         [](const OEMMARK& m) { EXPECT_EQ(m.fontsize, 5); }},
        {"size spin below 5 wraps to 150", [](OEMMARK& m) { m.fontsize = 5; }, {Scroll(1303, SB_LINEDOWN)},
         [](const OEMMARK& m) { EXPECT_EQ(m.fontsize, 150); }},
        {"size page up", [](OEMMARK& m) { m.fontsize = 72; }, {Scroll(1303, SB_PAGEUP)},
         [](const OEMMARK& m) { EXPECT_EQ(m.fontsize, 82); }},
        {"angle 359 up gives 0", [](OEMMARK& m) { m.angle = 359; }, {Scroll(1325, SB_LINEUP)},
         [](const OEMMARK& m) { EXPECT_EQ(m.angle, 0); }},
        {"angle 0 down gives 359", [](OEMMARK& m) { m.angle = 0; }, {Scroll(1325, SB_LINEDOWN)},
         [](const OEMMARK& m) { EXPECT_EQ(m.angle, 359); }},
        {"angle 400 typed stores 359", nullptr, {Type(1324, u"400")},
         [](const OEMMARK& m) { EXPECT_EQ(m.angle, 359); }},
        {"brightness 100 up gives 0", [](OEMMARK& m) { m.intensity = 100; }, {Scroll(1309, SB_LINEUP)},
         [](const OEMMARK& m) { EXPECT_EQ(m.intensity, 0); }},
        {"brightness 0 down gives 100", [](OEMMARK& m) { m.intensity = 0; }, {Scroll(1309, SB_LINEDOWN)},
         [](const OEMMARK& m) { EXPECT_EQ(m.intensity, 100); }},
        {"brightness page down", [](OEMMARK& m) { m.intensity = 50; }, {Scroll(1309, SB_PAGEDOWN)},
         [](const OEMMARK& m) { EXPECT_EQ(m.intensity, 40); }},
        {"a 21st character restores the 20", nullptr, {Type(1297, twenty), Type(1297, twenty + u"X")},
         [twenty](const OEMMARK& m) { EXPECT_EQ(std::u16string(m.text), twenty); }},
        {"styles and first page toggle", nullptr, {Click(1311), Click(1312), Click(1313), Click(1312), Click(1295)},
         [](const OEMMARK& m) {
             EXPECT_EQ(m.underline, 1);
             EXPECT_EQ(m.bold, 0);
             EXPECT_EQ(m.italic, 1);
             EXPECT_EQ(m.firstonly, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tz::unidrv::UiHost& host = DefaultedUi();
        if (c.start) c.start(Mark(host));
        RunEditor(host, c.steps);
        c.expect(Mark(host));
    }
}

// The font dialog (its controls: styles 1121, size edit 1154, colour 1139,
// strikeout 1040) starts from the record and gives it back what is chosen,
// its size clamped to 5..150; its Cancel leaves the record but for the size
// that "&字体设置" read from the size edit.
TEST_P(WatermarkEditorTest, TheFontDialogSetsFaceSizeStylesAndColour) {
    struct Case {
        const char* what;
        std::vector<Step> dialog;  // in the font dialog, after it opened
        std::function<void(const OEMMARK&)> expect;
    };
    const std::vector<Case> cases = {
        {"chosen", std::vector<Step>{Type(1154, u"36"), [] { EXPECT_EQ(tz::user::Select(Control(1120), 3), ""); },
                             [] { EXPECT_EQ(tz::user::Select(Control(1139), 9), ""); }, Click(1040), Click(IDOK)},
         [](const OEMMARK& m) {
             EXPECT_EQ(m.fontsize, 36);
             EXPECT_EQ(std::u16string(m.fontname), u"Times New Roman");
             EXPECT_EQ(m.fontcolor, 0x0000FFu) << "red";
             EXPECT_EQ(m.strikeout, 1);
             EXPECT_EQ(m.bold, 1) << "the bold start style was kept";
             EXPECT_EQ(m.italic, 0);
         }},
        {"a regular weight clears bold", std::vector<Step>{[] { EXPECT_EQ(tz::user::Select(Control(1121), 0), ""); },
                                                   Click(IDOK)},
         [](const OEMMARK& m) {
             EXPECT_EQ(m.bold, 0);
             EXPECT_EQ(m.fontsize, 30) << "the size as it started";
         }},
        {"bold italic", std::vector<Step>{[] { EXPECT_EQ(tz::user::Select(Control(1121), 3), ""); }, Click(IDOK)},
         [](const OEMMARK& m) {
             EXPECT_EQ(m.bold, 1);
             EXPECT_EQ(m.italic, 1);
         }},
        {"size 200 stores 150", std::vector<Step>{Type(1154, u"200"), Click(IDOK)},
         [](const OEMMARK& m) { EXPECT_EQ(m.fontsize, 150); }},
        {"size 3 stores 5", std::vector<Step>{Type(1154, u"3"), Click(IDOK)},
         [](const OEMMARK& m) { EXPECT_EQ(m.fontsize, 5); }},
        {"cancelled", std::vector<Step>{Type(1154, u"99"), [] { EXPECT_EQ(tz::user::Select(Control(1121), 0), ""); },
                                [] { EXPECT_EQ(tz::user::Select(Control(1139), 0), ""); }, Click(IDCANCEL)},
         [](const OEMMARK& m) {
             EXPECT_EQ(m.fontsize, 30) << "the size typed before the dialog opened";
             EXPECT_EQ(m.bold, 1);
             EXPECT_EQ(m.fontcolor, 0x030201u);
             EXPECT_EQ(std::u16string(m.fontname), u"Arial");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tz::unidrv::UiHost& host = DefaultedUi();
        OEMMARK& wm = Mark(host);
        wm.bold = 1;
        wm.fontcolor = RGB(1, 2, 3);
        std::vector<Step> steps = {Type(1302, u"30"), Click(1300)};
        steps.insert(steps.end(), c.dialog.begin(), c.dialog.end());
        std::u16string shownSize;
        bool boldShown = false;
        steps.push_back([&] {
            shownSize = tz::user::ShownText(Control(1302));
            boldShown = tz::user::IsChecked(Control(1312));
        });
        RunEditor(host, steps);
        c.expect(wm);
        EXPECT_EQ(shownSize, tz::text::Format(u"%d", wm.fontsize)) << "the editor shows the size";
        EXPECT_EQ(boldShown, wm.bold != 0);
    }
}

TEST_P(WatermarkEditorTest, ControlsFollowTheType) {
    tz::unidrv::UiHost& host = DefaultedUi();
    OEMMARK& wm = Mark(host);
    wm.type = 1;  // a bitmap mark made elsewhere, without its file
    wm.format = 3;
    struct Shown {
        bool text, size, imageGroup, brightness, firstOnly, typeBitmap, textLabel;
    };
    auto look = [](Shown& s) {
        return [&s] {
            s = Shown{IsWindowVisible(Control(1297)) != 0,   IsWindowVisible(Control(1302)) != 0,
                      IsWindowVisible(Control(1332)) != 0,   IsWindowEnabled(Control(1308)) != 0,
                      IsWindowEnabled(Control(1295)) != 0,   IsWindowVisible(Control(1293)) != 0,
                      IsWindowVisible(Control(1296)) != 0};
        };
    };
    Shown bitmap{}, text{};
    RunEditor(host, {look(bitmap), Click(1292), look(text)});
    EXPECT_FALSE(bitmap.text);
    EXPECT_FALSE(bitmap.size);
    EXPECT_FALSE(bitmap.textLabel) << "the labels go with their controls";
    EXPECT_TRUE(bitmap.imageGroup);
    EXPECT_FALSE(bitmap.brightness) << "no file: no brightness";
    EXPECT_FALSE(bitmap.firstOnly);
    EXPECT_FALSE(bitmap.typeBitmap) << "the bitmap radio is never shown";
    EXPECT_TRUE(text.text);
    EXPECT_TRUE(text.size);
    EXPECT_TRUE(text.textLabel);
    EXPECT_FALSE(text.imageGroup);
    EXPECT_TRUE(text.brightness);
    EXPECT_EQ(wm.type, 0);
}

TEST_P(WatermarkEditorTest, DefaultsRefillEveryControl) {
    tz::unidrv::UiHost& host = DefaultedUi();
    OEMMARK& wm = Mark(host);
    wm.placement = 1;
    wm.xoffset = 7;
    std::u16string size, text, face;
    RunEditor(host, {Type(1297, u"机密"), Type(1302, u"30"), Click(1312), Type(1324, u"10"), Click(1336), [&] {
                         size = tz::user::ShownText(Control(1302));
                         text = tz::user::ShownText(Control(1297));
                         face = tz::user::ShownText(Control(1299));
                     }});
    EXPECT_EQ(wm.placement, 0) << "the defaults make the watermark visible";
    EXPECT_EQ(std::u16string(wm.text), u"Confidential");
    EXPECT_EQ(std::u16string(wm.fontname), u"Arial");
    EXPECT_EQ(wm.fontsize, 72);
    EXPECT_EQ(wm.angle, 55);
    EXPECT_EQ(wm.intensity, 50);
    EXPECT_EQ(wm.bold, 0);
    EXPECT_EQ(wm.xoffset, 0);
    EXPECT_EQ(wm.fontcolor, 0x808080u);
    EXPECT_EQ(size, u"72");
    EXPECT_EQ(text, u"Confidential");
    EXPECT_EQ(face, u"Arial");
}

// A text of more than 20 characters in a record from another program is cut
// to 20 before the edit shows it (else the edit's change handler puts it
// back for ever).
TEST_P(WatermarkEditorTest, ALongForeignTextIsCutTo20) {
    tz::unidrv::UiHost& host = DefaultedUi();
    OEMMARK& wm = Mark(host);
    SetText(wm.text, std::size(wm.text), u"abcdefghijklmnopqrstuvwxyz0123");
    std::u16string shown;
    RunEditor(host, {[&] { shown = tz::user::ShownText(Control(1297)); }, Type(1297, u"abcdefghijklmnopqrstu")});
    EXPECT_EQ(shown, u"abcdefghijklmnopqrst");
    EXPECT_EQ(std::u16string(wm.text), u"abcdefghijklmnopqrst");
}

// The text preview is drawn into the owner-drawn button's picture: framed
// in black, the text in the bitmaps' colour (grey 128 at brightness 50 is
// 214), small, centred, and turned with the angle.
TEST_P(WatermarkEditorTest, TheTextPreviewShowsTheTextAtItsAngle) {
    tz::unidrv::UiHost& host = DefaultedUi();
    struct Drawn {
        tz::user::Picture picture;
        int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1, other = 0;
    };
    auto look = [](Drawn& d) {
        return [&d] {
            d.picture = tz::user::PictureOf(Control(kPreview));
            for (LONG y = 1; y + 1 < d.picture.height; ++y)
                for (LONG x = 1; x + 1 < d.picture.width; ++x) {
                    const uint32_t p = d.picture.pixels[static_cast<size_t>(y * d.picture.width + x)];
                    if (p == 0xFFFFFF) continue;
                    if (p != 0xD6D6D6) ++d.other;
                    d.x0 = std::min<int>(d.x0, x), d.x1 = std::max<int>(d.x1, x);
                    d.y0 = std::min<int>(d.y0, y), d.y1 = std::max<int>(d.y1, y);
                }
        };
    };
    Drawn flat, turned;
    RunEditor(host, {Type(1324, u"0"), look(flat), Type(1324, u"90"), look(turned)});
    ASSERT_GT(flat.picture.width, 100);
    ASSERT_GT(flat.picture.height, 100);
    const auto& px = flat.picture.pixels;
    EXPECT_EQ(px.front(), 0u) << "the frame is black";
    EXPECT_EQ(px.back(), 0u);
    EXPECT_EQ(flat.other, 0) << "only the text colour inside the frame";
    EXPECT_EQ(turned.other, 0);
    ASSERT_GE(flat.x1, 0) << "the text shows";
    ASSERT_GE(turned.x1, 0);
    EXPECT_NE(flat.picture.pixels, turned.picture.pixels);
    EXPECT_GT(flat.x1 - flat.x0, flat.y1 - flat.y0) << "level text is wider than high";
    EXPECT_GT(turned.y1 - turned.y0, turned.x1 - turned.x0) << "turned text runs upwards";
    EXPECT_LE(std::abs((flat.x0 + flat.x1) / 2 - flat.picture.width / 2), 2) << "centred";
    EXPECT_LE(std::abs((turned.y0 + turned.y1) / 2 - turned.picture.height / 2), 2) << "centred on the turn";
}

// The ink of a picture within its box, a string a row ('#' ink, '.' not).
using Ink = std::vector<std::string>;
Ink InkIn(const std::function<bool(int, int)>& inked, int width, int height) {
    int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inked(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    Ink ink;
    for (int y = y0; y <= y1; ++y) {
        std::string row;
        for (int x = x0; x <= x1; ++x) row += inked(x, y) ? '#' : '.';
        ink.push_back(row);
    }
    return ink;
}

// The ink of a text drawn level on white with a font of that height and
// width, Arial.
Ink InkOf(const std::u16string& text, LONG height, LONG width) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 400, -100, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, section);
    const RECT all{0, 0, 400, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 20, 20, text.c_str(), static_cast<int>(text.size()));
    const size_t stride = (400 * 3 + 3) / 4 * 4;
    const Ink ink = InkIn(
        [&](int x, int y) {
            const BYTE* p = static_cast<const BYTE*>(bits) + stride * static_cast<size_t>(y) + 3 * static_cast<size_t>(x);
            return !(p[0] == 255 && p[1] == 255 && p[2] == 255);
        },
        400, 100);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    return ink;
}

// The text preview's font is small: height b + 8 and width b / 2 + 4 for
// b = size / 10, so the default size 72 draws with a font of 15 by 7.
TEST_P(WatermarkEditorTest, TheTextPreviewsFontAtSize72Is15By7) {
    tz::unidrv::UiHost& host = DefaultedUi();
    tz::user::Picture picture;
    RunEditor(host, {Type(1324, u"0"), [&] { picture = tz::user::PictureOf(Control(kPreview)); }});
    // Inside the frame.
    const Ink preview = InkIn(
        [&](int x, int y) {
            return x > 0 && y > 0 && x + 1 < picture.width && y + 1 < picture.height &&
                   picture.pixels[static_cast<size_t>(y * picture.width + x)] != 0xFFFFFF;
        },
        picture.width, picture.height);
    ASSERT_FALSE(preview.empty()) << "the text shows";
    EXPECT_EQ(preview, InkOf(u"Confidential", 15, 7));
    // The ink tells those sizes from their neighbours.
    EXPECT_NE(preview, InkOf(u"Confidential", 16, 7));
    EXPECT_NE(preview, InkOf(u"Confidential", 14, 7));
    EXPECT_NE(preview, InkOf(u"Confidential", 15, 8));
}

// A bitmap mark previews its file fitted to the button (format 1), its
// colours put through the tone table (identity at brightness 50); a file
// that cannot be read leaves the framed white area.
TEST_P(WatermarkEditorTest, TheBitmapPreviewShowsTheMarksFile) {
    // A 2 x 2 24-bit image, bottom-up: blue, green, red bytes; rows of 8.
    std::string bmp = "BM";
    auto put = [&bmp](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(54 + 16, 4), put(0, 4), put(54, 4);
    put(40, 4), put(2, 4), put(2, 4), put(1, 2), put(24, 2), put(0, 4), put(16, 4);
    bmp.append(16, '\0');  // resolutions and colour counts
    for (int row = 0; row < 2; ++row) put(0xFF0000, 3), put(0xFF0000, 3), put(0, 2);  // red pixels
    WriteMachineFile(u"C:\\marks\\red.bmp", bmp);
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "file" : "no file");
        tz::unidrv::UiHost& host = DefaultedUi();
        OEMMARK& wm = Mark(host);
        wm.type = 1;
        wm.format = 1;
        SetText(wm.file, std::size(wm.file), readable ? u"C:\\marks\\red.bmp" : u"C:\\marks\\none.bmp");
        tz::user::Picture picture;
        RunEditor(host, {[&] { picture = tz::user::PictureOf(Control(kPreview)); }});
        ASSERT_GT(picture.width, 10);
        const size_t middle = static_cast<size_t>(picture.height / 2 * picture.width + picture.width / 2);
        EXPECT_EQ(picture.pixels[middle], readable ? 0xFF0000u : 0xFFFFFFu);
        EXPECT_EQ(picture.pixels.front(), 0u) << "the frame is black";
    }
}

// OK with an empty text asks message 605; the bitmaps are written first
// either way. Yes ends the editor and turns printing off, so the page's box
// is cleared; No keeps the editor open.
TEST_P(WatermarkEditorTest, AnEmptyTextAsksMessage605) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        for (size_t i = 0; i < 6; ++i) std::filesystem::remove(BitmapPath(i));
        tz::unidrv::UiHost& host = DefaultedUi();
        OEMMARK& wm = Mark(host);
        bool editorOpen = false, boxChecked = true;
        std::vector<Step> steps = {Type(1297, u""), Click(IDOK), Answer(yes ? IDYES : IDNO), [&] {
                                       editorOpen = GetDlgItem(Top(), kPreview) != nullptr;
                                       boxChecked = tz::user::IsChecked(GetDlgItem(page_, kWatermarkBox));
                                   }};
        RunEditor(host, steps, yes ? 0 : IDCANCEL);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(std::filesystem::file_size(BitmapPath(i)), kBitmapSizes[i]) << kBitmapNames[i];
        EXPECT_EQ(editorOpen, !yes);
        EXPECT_EQ(wm.printing, yes ? 0 : 1);
        EXPECT_EQ(boxChecked, !yes);
    }
}

// OK writes the six files in the order A4, B5, 16K, then the same at 1200
// dpi: the n-th file to be put in place is the one whose rename fails. A
// file that cannot be written keeps its old bytes; the user is told with the
// driver data file's message 615 and the watermark no longer prints, so no
// page carries the old text as if it were the new one.
TEST_P(WatermarkEditorTest, OkWritesTheSixFilesInOrderAndReportsOneNotWritten) {
    WriteDataFile(kX64Folder, "[DLG_MSG]\r\nT615=Not saved\r\nI616=The watermark was not saved.\r\n");
    for (size_t failing = 0; failing < 6; ++failing) {
        SCOPED_TRACE(kBitmapNames[failing]);
        for (size_t i = 0; i < 6; ++i) WriteMachineFile(std::u16string(kProgramFolder) + Wide(kBitmapNames[i]), "old");
        tz::unidrv::UiHost& host = DefaultedUi();
        std::u16string message;
        bool boxChecked = true;
        tz::fault::Arm("MoveFileEx", ERROR_ACCESS_DENIED, 1, static_cast<int>(failing));
        RunEditor(host, {Type(1297, u"TZ"), Click(IDOK), Answer(IDOK, &message),
                         [&] { boxChecked = tz::user::IsChecked(GetDlgItem(page_, kWatermarkBox)); }},
                  0);
        tz::fault::ClearAll();
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(std::filesystem::file_size(BitmapPath(i)), i == failing ? 3 : kBitmapSizes[i]) << kBitmapNames[i];
        EXPECT_NE(message.find(u"The watermark was not saved."), std::u16string::npos);
        EXPECT_EQ(Mark(host).printing, 0);
        EXPECT_FALSE(boxChecked);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, WatermarkEditorTest, testing::Values(kUsbUi, kNetUi), UiBuildName);

}  // namespace
}  // namespace tz::test::ui
