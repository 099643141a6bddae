// The system's font dialog driven as a user drives it: the start from a
// LOGFONT, a chosen face, style, size, effects and colour coming back,
// Cancel changing nothing, and the size limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/user/font_dialog.h"
#include "platform/user/painting.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using namespace tz::test;

// ChooseFontW runs on the test's thread while the scripted steps run inside its modal loop, one
// per wait; the helpers reach the dialog and its items by the common dialog control ids.
class FontDialogTest : public UserTest {
protected:
    // The start that the watermark editor passes: screen fonts, effects, a
    // LOGFONT to start from and the mark's colour.
    CHOOSEFONTW Start(LOGFONTW* lf, COLORREF colour) {
        // Zeroed, so every field not set here, including the size limits and the hook, starts at
        // 0.
        CHOOSEFONTW cf{};
        cf.lStructSize = sizeof(cf);
        cf.lpLogFont = lf;
        cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
        cf.rgbColors = colour;
        return cf;
    }
    static LOGFONTW Font(const char16_t* face, LONG height, LONG weight, BYTE italic) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfItalic = italic;
        lf.lfCharSet = ANSI_CHARSET;
        std::u16string name(face);
        // The record is zeroed, so the copied face stays terminated as long as it is shorter than
        // the array.
        std::copy(name.begin(), name.end(), lf.lfFaceName);
        return lf;
    }
    // The latest modal window: the font dialog, or a message box it opened on top.
    static HWND Dialog() { return tz::user::ModalWindows().back(); }
    static HWND Item(int id) { return GetDlgItem(Dialog(), id); }
    static std::u16string Shown(int id) { return tz::user::ShownText(Item(id)); }
    // The position of a text among a list's items, -1 when it is not there.
    static int Position(int id, const std::u16string& text) {
        std::vector<tz::user::Item> items = tz::user::Items(Item(id));
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].text == text) return static_cast<int>(i);
        return -1;
    }
    static bool Says(HWND box, const std::u16string& text) {
        for (HWND child : tz::user::Children(box))
            if (tz::user::ShownText(child) == text) return true;
        return false;
    }
};

TEST_F(FontDialogTest, TheChosenFaceStyleSizeEffectsAndColourComeBack) {
    LOGFONTW lf = Font(u"Arial", -96, FW_DONTCARE, 0);
    CHOOSEFONTW cf = Start(&lf, RGB(128, 128, 128));
    tz::user::Picture sampleBefore, sampleAfter;
    Script({[&] {
                // The caption is two characters long.
                EXPECT_EQ(GetWindowTextLengthW(Dialog()), 2) << "字体";
                // The package's faces first, then the installed families.
                std::vector<tz::user::Item> faces = tz::user::Items(Item(lst1));
                ASSERT_GT(faces.size(), 4u);
                EXPECT_EQ(faces[0].text, u"Arial");
                EXPECT_EQ(faces[1].text, u"宋体");
                EXPECT_EQ(faces[2].text, u"黑体");
                EXPECT_EQ(faces[3].text, u"Times New Roman");
                EXPECT_EQ(Shown(edt1), u"Arial");
                EXPECT_EQ(Shown(lst2), u"常规");
                // -96 pixels at 96 dots per inch is 96 × 72 / 96 = 72 points.
                EXPECT_EQ(Shown(edt3), u"72") << "-96 pixels at 96 dots per inch";
                EXPECT_EQ(Shown(lst3), u"72");
                EXPECT_EQ(Shown(cmb4), u"灰色");
                EXPECT_TRUE(IsWindowVisible(Item(chx2)));
                sampleBefore = tz::user::PictureOf(Item(stc5));
                // Item 2 of the faces and item 3 of the styles; the results below show them as the
                // third face and bold italic.
                EXPECT_EQ(tz::user::Select(Item(lst1), 2), "");
                EXPECT_EQ(tz::user::Select(Item(lst2), 3), "");
                EXPECT_EQ(tz::user::Type(Item(edt3), u"36"), "");
                // chx2 controls lfUnderline, while chx1 follows lfStrikeOut in the next test.
                EXPECT_EQ(tz::user::Click(Item(chx2)), "");
                // The colour is picked by its text rather than by a fixed place in the list.
                EXPECT_EQ(tz::user::Select(Item(cmb4), Position(cmb4, u"红色")), "");
            },
            [&] {
                EXPECT_EQ(Shown(edt1), u"黑体");
                EXPECT_EQ(Shown(lst3), u"36") << "a typed size in the list is chosen there";
                sampleAfter = tz::user::PictureOf(Item(stc5));
                EXPECT_EQ(tz::user::Click(Item(IDOK)), "");
            }});
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"黑体");
    // 36 points become -36 × 96 / 72 = -48 pixels, and iPointSize is in tenths, 360.
    EXPECT_EQ(lf.lfHeight, -48);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET) << "the rest stays";
    EXPECT_EQ(cf.iPointSize, 360);
    EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
    EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE | ITALIC_FONTTYPE);

    // The sample is drawn, and drawn again in the new font and colour.
    ASSERT_FALSE(sampleBefore.pixels.empty());
    auto count = [](const tz::user::Picture& p, uint32_t colour) {
        return std::count(p.pixels.begin(), p.pixels.end(), colour);
    };
    // Pixels are 0xRRGGBB values: the grey of RGB(128,128,128) appears before and not after, and
    // red appears after.
    EXPECT_GT(count(sampleBefore, 0x808080u), 0);
    EXPECT_EQ(count(sampleAfter, 0x808080u), 0);
    EXPECT_GT(count(sampleAfter, 0xFF0000u), 0);
}

TEST_F(FontDialogTest, CancelChangesNothingAndAnUnlistedColourIsKept) {
    // -20 pixels are 20 × 72 / 96 = 15 points, a size the list lacks, so lst3 shows nothing.
    LOGFONTW lf = Font(u"宋体", -20, FW_BOLD, 1);
    lf.lfStrikeOut = 1;
    const LOGFONTW before = lf;
    CHOOSEFONTW cf = Start(&lf, RGB(1, 2, 3));
    Script({[&] {
        EXPECT_EQ(Shown(edt1), u"宋体");
        EXPECT_EQ(Shown(lst2), u"粗偏斜体");
        EXPECT_EQ(Shown(edt3), u"15");
        EXPECT_EQ(Shown(lst3), u"") << "15 is not a listed size";
        EXPECT_TRUE(tz::user::IsChecked(Item(chx1)));
        EXPECT_EQ(Shown(cmb4), u"自定义");
        // A face is chosen before Cancel to show that Cancel drops it.
        EXPECT_EQ(tz::user::Select(Item(lst1), 0), "");
        EXPECT_EQ(tz::user::Click(Item(IDCANCEL)), "");
    }});
    EXPECT_FALSE(ChooseFontW(&cf));
    // Cancel is not an error: the extended error stays 0.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(std::memcmp(&lf, &before, sizeof(lf)), 0);
    EXPECT_EQ(cf.rgbColors, RGB(1, 2, 3));

    // Untouched and confirmed, the colour outside the standard ones comes back as it was.
    Script({[&] { EXPECT_EQ(tz::user::Click(Item(IDOK)), ""); }});
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(cf.rgbColors, RGB(1, 2, 3));
    // The unchanged 15 points come back as 150 tenths.
    EXPECT_EQ(cf.iPointSize, 150);
    EXPECT_EQ(lf.lfStrikeOut, 1);

    // A positive height made from points, as the watermark editor makes it, shows those points.
    lf = Font(u"Arial", 72 * 96 / 72, FW_DONTCARE, 0);
    Script({[&] { EXPECT_EQ(Shown(edt3), u"72"); }});
    // The step returns without clicking; with no steps left Idle answers false and the dialog ends
    // as cancelled.
    EXPECT_FALSE(ChooseFontW(&cf)) << "the user is gone: cancelled";

    // Without CF_INITTOLOGFONTSTRUCT the dialog starts from no font, and
    // Cancel still leaves the caller's as it was.
    cf.Flags &= ~static_cast<DWORD>(CF_INITTOLOGFONTSTRUCT);
    const LOGFONTW kept = lf;
    Script({[&] { EXPECT_EQ(tz::user::Click(Item(IDCANCEL)), ""); }});
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(std::memcmp(&lf, &kept, sizeof(lf)), 0);
}

// Limits of 10..30 narrow the size list and make OK refuse a typed size outside them with a
// message box; 30 itself is taken.
TEST_F(FontDialogTest, SizesOutsideTheLimitsAreRefusedUntilCorrected) {
    LOGFONTW lf = Font(u"Arial", -16, FW_NORMAL, 0);
    CHOOSEFONTW cf = Start(&lf, 0);
    cf.Flags |= CF_LIMITSIZE;
    cf.nSizeMin = 10;
    cf.nSizeMax = 30;
    HWND fontDialog = nullptr;
    Script({[&] {
                fontDialog = Dialog();
                std::vector<tz::user::Item> sizes = tz::user::Items(Item(lst3));
                ASSERT_EQ(sizes.size(), 11u) << "10 to 28 of the usual sizes";
                EXPECT_EQ(sizes.front().text, u"10");
                EXPECT_EQ(sizes.back().text, u"28");
                // Typing 200 is accepted as text; the limit is checked only when OK is clicked.
                EXPECT_EQ(tz::user::Type(Item(edt3), u"200"), "");
                EXPECT_EQ(tz::user::Click(Item(IDOK)), "");
            },
            [&] {
                HWND box = Dialog();
                // The box is the new top modal window, not the font dialog.
                ASSERT_NE(box, fontDialog);
                EXPECT_TRUE(Says(box, u"大小必须介于 10 和 30 磅之间。"));
                EXPECT_EQ(tz::user::Click(GetDlgItem(box, IDOK)), "");
            },
            [&] {
                ASSERT_EQ(Dialog(), fontDialog) << "the dialog stays open";
                // 9 is below the minimum, so the next OK opens the box again and the fourth step
                // answers it.
                EXPECT_EQ(tz::user::Type(Item(edt3), u"9"), "");
                EXPECT_EQ(tz::user::Click(Item(IDOK)), "");
            },
            [&] { EXPECT_EQ(tz::user::Click(GetDlgItem(Dialog(), IDOK)), ""); },
            [&] {
                EXPECT_EQ(tz::user::Type(Item(edt3), u"30"), "");
                EXPECT_EQ(tz::user::Click(Item(IDOK)), "");
            }});
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(cf.iPointSize, 300);
    // 30 points give -30 × 96 / 72 = -40 pixels.
    EXPECT_EQ(lf.lfHeight, -40);

    struct Refusal {
        const char* what;
        std::function<void(CHOOSEFONTW&)> spoil;
        DWORD error;
    };
    const std::vector<Refusal> refusals = {
        {"size of the structure", [](CHOOSEFONTW& c) { c.lStructSize = 40; }, CDERR_STRUCTSIZE},
        {"no LOGFONT", [](CHOOSEFONTW& c) { c.lpLogFont = nullptr; }, CDERR_INITIALIZATION},
        {"a hook", [](CHOOSEFONTW& c) { c.Flags |= CF_ENABLEHOOK; }, CDERR_INITIALIZATION},
        {"maximum below minimum", [](CHOOSEFONTW& c) { c.nSizeMax = 9; }, CFERR_MAXLESSTHANMIN},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // Each refusal spoils a copy of the record that just succeeded, so exactly one thing is
        // wrong at a time.
        CHOOSEFONTW spoilt = cf;
        r.spoil(spoilt);
        EXPECT_FALSE(ChooseFontW(&spoilt));
        EXPECT_EQ(CommDlgExtendedError(), r.error);
        // A refused record opens no window, and the extended error says which check failed.
        EXPECT_TRUE(tz::user::ModalWindows().empty()) << "nothing was shown";
    }
    // A null record fails with CDERR_INITIALIZATION.
    EXPECT_FALSE(ChooseFontW(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

}  // namespace
