// The progress bar and the IP address control: their messages, a user's
// typing into the address and what the parent hears of it; how a parent's
// WM_CTLCOLOR* answer and WM_SETFONT decide a control's look; the check of
// InitCommonControlsEx.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/controls.h"
#include "platform/user/painting.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using namespace tz::test;

// Resource id under which SetUp registers the dialog template; CreateDialogParamW finds the
// template by this id in TestModule().
constexpr WORD kControlsTemplate = 220;
// Control ids of the template's items; ControlsProc's colour answers and the tests look controls
// up by these.
constexpr int kProgress = 401, kAddress = 402, kClearLabel = 403, kWhiteLabel = 404, kPlainLabel = 405,
              kCellLabel = 406, kBox = 407, kField = 408;

// Points at the running test's `heard` between SetUp and TearDown; while it is null, ControlsProc
// records nothing, so messages sent after TearDown never reach a destroyed vector.
std::vector<std::string>* g_heard = nullptr;
// -1 matches no field, since fields are numbered 0 to 3, so by default the parent leaves every
// typed value as it is; SetUp resets it because these globals outlive each test.
int g_replaceField = -1, g_replaceValue = 0;  // the parent's choice in IPN_FIELDCHANGED

// Dialog procedure of the controls dialog: it records EN_CHANGE commands and IPN_FIELDCHANGED
// notifications as strings, may overwrite one field's value, and answers WM_CTLCOLOR* per control
// id with a text colour, a background mode or colour, and a brush.
INT_PTR ControlsProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        // Records "change <id>", e.g. "change 402" after each field change the address control
        // reports; other command codes are accepted without a record.
        if (g_heard && HIWORD(wParam) == EN_CHANGE) g_heard->push_back("change " + std::to_string(LOWORD(wParam)));
        return TRUE;
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMIPADDRESS*>(lParam);
        // Any other notification code gets FALSE, leaving the default handling.
        if (nm->hdr.code != IPN_FIELDCHANGED) return FALSE;
        // Example record: the user puts 7 into the third field of control 402, giving "field 2 7
        // from 402"; a blank field is reported with the value -1.
        if (g_heard)
            g_heard->push_back("field " + std::to_string(nm->iField) + " " + std::to_string(nm->iValue) + " from " +
                               std::to_string(nm->hdr.idFrom));
        // Writing iValue back is how the parent proposes a different value;
        // TheParentMayPutAnotherValueIntoTheField shows the control takes it only inside the
        // field's range.
        if (nm->iField == g_replaceField) nm->iValue = g_replaceValue;
        return TRUE;
    }
    // A check box and a static both arrive as WM_CTLCOLORSTATIC and an edit as WM_CTLCOLOREDIT;
    // both go through the same id switch.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
        auto dc = reinterpret_cast<HDC>(wParam);
        switch (GetDlgCtrlID(reinterpret_cast<HWND>(lParam))) {
        case kClearLabel:
        case kBox:
            // White text on no background: with NULL_BRUSH and TRANSPARENT nothing is filled, so
            // TextLookOf reports transparent and not filled.
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
        case kWhiteLabel:
        case kField:
            // A solid white brush fills the control's background while the background mode stays
            // opaque.
            SetTextColor(dc, RGB(0, 0, 128));
            return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
        case kCellLabel:
            // Only the background colour is set: the brush is hollow but the mode stays opaque, so
            // the text cells are filled with this grey and the text keeps the default black.
            SetBkColor(dc, RGB(195, 195, 195));
            return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
        default:
            // FALSE gives the control the dialog's default look: black text, opaque, nothing
            // filled.
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// Each test gets a modeless dialog built from kControlsTemplate, with the progress bar and the IP
// address control already looked up; `heard` collects what ControlsProc recorded.
class CommonControlsTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        using tz::user::DialogItem;
        // The caption given here is the caption the address control's warning boxes carry, as the
        // expected warnings in the typing test show.
        tz::user::RegisterDialogTemplate(
            TestModule(), {kControlsTemplate, WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, u"设置网络打印机", 0, 0,
                           187, 90, u"宋体", 9,
                           {
                               DialogItem{kProgress, PROGRESS_CLASSW, 0, u"", 10, 10, 160, 10},
                               DialogItem{kAddress, WC_IPADDRESSW, WS_TABSTOP, u"", 10, 30, 100, 14},
                               DialogItem{kClearLabel, u"Static", SS_LEFT, u"  1.欢迎", 10, 50, 60, 10},
                               DialogItem{kWhiteLabel, u"Static", SS_LEFT, u"说明", 80, 50, 60, 10},
                               DialogItem{kPlainLabel, u"Static", SS_LEFT, u"请输入网络打印机IP地址：", 10, 62, 90, 10},
                               DialogItem{kCellLabel, u"Static", SS_LEFT, u"  2.安装", 110, 62, 60, 10},
                               DialogItem{kBox, u"Button", BS_AUTOCHECKBOX, u"立即重新启动计算机", 10, 74, 90, 10},
                               DialogItem{kField, u"Edit", ES_AUTOHSCROLL, u"", 110, 74, 60, 12},
                           }});
        g_heard = &heard;
        g_replaceField = -1;
        // Created only after g_heard is set, so messages sent while the dialog is built can
        // already be recorded.
        dlg = CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(kControlsTemplate), nullptr, ControlsProc, 0);
        ASSERT_NE(dlg, nullptr);
        progress = GetDlgItem(dlg, kProgress);
        address = GetDlgItem(dlg, kAddress);
    }
    void TearDown() override {
        // Cleared before the base TearDown so that nothing sent while the model is reset writes
        // into `heard`.
        g_heard = nullptr;
        UserTest::TearDown();
    }
    // SendMessageW with wParam and lParam defaulting to 0.
    LRESULT Send(HWND control, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageW(control, msg, wParam, lParam);
    }
    std::vector<std::string> heard;
    HWND dlg = nullptr;
    HWND progress = nullptr;
    HWND address = nullptr;
};

// A table of messages sent in order to one bar; each row gives the answer expected and the
// position PBM_GETPOS reads right after it.
TEST_F(CommonControlsTest, ProgressBarKeepsItsPositionInItsRange) {
    struct Step {
        const char* what;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        int pos;  // afterwards
    };
    // Trace: STEPIT from 70 by 35 gives 105, past 100, so it wraps by the range's width to 5; once
    // the range is -10..300 and the step -40, 20 - 40 = -20 lies below -10 and wraps by 310 to
    // 290. SETRANGE answers the old range as MAKELONG(low, high), SETPOS and DELTAPOS the old
    // position, SETSTEP the old step.
    const Step steps[] = {
        {"a fresh bar is at 0", PBM_GETPOS, 0, 0, 0, 0},
        {"its range is 0 ...", PBM_GETRANGE, TRUE, 0, 0, 0},
        {"... to 100", PBM_GETRANGE, FALSE, 0, 100, 0},
        {"set answers the old position", PBM_SETPOS, 40, 0, 0, 40},
        {"beyond the range: its end", PBM_SETPOS, 150, 0, 40, 100},
        {"a delta", PBM_DELTAPOS, static_cast<WPARAM>(-30), 0, 100, 70},
        {"a delta below the start", PBM_DELTAPOS, static_cast<WPARAM>(-500), 0, 70, 0},
        {"the step was 10", PBM_SETSTEP, 35, 0, 10, 0},
        {"a step", PBM_STEPIT, 0, 0, 0, 35},
        {"another", PBM_STEPIT, 0, 0, 35, 70},
        {"past the end it starts again", PBM_STEPIT, 0, 0, 70, 5},
        {"a narrower range takes the position in", PBM_SETRANGE, 0, MAKELPARAM(20, 50), MAKELONG(0, 100), 20},
        {"a 32-bit range answers the old one", PBM_SETRANGE32, static_cast<WPARAM>(-10), 300, MAKELONG(20, 50), 20},
        {"its low limit", PBM_GETRANGE, TRUE, 0, -10, 20},
        {"a step back", PBM_SETSTEP, static_cast<WPARAM>(-40), 0, 35, 20},
        {"below the start it goes round from the end", PBM_STEPIT, 0, 0, 20, 290},
        {"the position in the wide range", PBM_SETPOS, 299, 0, 290, 299},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(Send(progress, s.msg, s.wParam, s.lParam), s.answer);
        EXPECT_EQ(Send(progress, PBM_GETPOS), s.pos);
    }
    PBRANGE range{};
    // Given a PBRANGE pointer, GETRANGE fills both limits and still answers the one wParam chose,
    // here the high limit 300.
    EXPECT_EQ(Send(progress, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 300);
    EXPECT_EQ(range.iLow, -10);
    EXPECT_EQ(range.iHigh, 300);
    EXPECT_TRUE(heard.empty()) << "a progress bar tells its parent nothing";
    // The bar's shown text is its position in decimal; the dump lists each control as id, kind and
    // text, tab separated.
    EXPECT_EQ(tz::user::ShownText(progress), u"299");
    EXPECT_NE(tz::user::actions::DumpWindows().find("401\tprogress\t299\t\n"), std::string::npos);
}

TEST_F(CommonControlsTest, AddressMessagesSetAndReadTheFieldsWithoutNotifying) {
    // Filled with all ones first, so the check below shows GETADDRESS writes 0 for a blank control
    // rather than leaving the buffer as it was.
    DWORD packed = 0xFFFFFFFF;
    EXPECT_TRUE(Send(address, IPM_ISBLANK));
    // GETADDRESS answers the count of non-blank fields: 0 here, 4 after SETADDRESS.
    EXPECT_EQ(Send(address, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed)), 0);
    EXPECT_EQ(packed, 0u);
    // A blank address shows only its three dots.
    EXPECT_EQ(tz::user::ShownText(address), u"...");

    Send(address, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 0, 10));
    EXPECT_FALSE(Send(address, IPM_ISBLANK));
    EXPECT_EQ(Send(address, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed)), 4);
    // MAKEIPADDRESS puts the first field in the top byte, so 192, 168, 0, 10 pack to 0xC0A8000A,
    // which the FIRST..FOURTH macros take apart again.
    EXPECT_EQ(packed, 0xC0A8000Au);
    EXPECT_EQ(FIRST_IPADDRESS(packed), 192);
    EXPECT_EQ(SECOND_IPADDRESS(packed), 168);
    EXPECT_EQ(THIRD_IPADDRESS(packed), 0);
    EXPECT_EQ(FOURTH_IPADDRESS(packed), 10);
    WCHAR text[32]{};
    EXPECT_EQ(GetWindowTextW(address, text, 32), 12);
    EXPECT_EQ(std::u16string(text), u"192.168.0.10");
    // A buffer of 5 holds 4 characters and the terminator; the answer counts the characters
    // copied.
    EXPECT_EQ(GetWindowTextW(address, text, 5), 4) << "cut to the buffer";
    EXPECT_EQ(std::u16string(text), u"192.");

    Send(address, IPM_CLEARADDRESS);
    EXPECT_TRUE(Send(address, IPM_ISBLANK));
    // A null lParam is accepted, and the answer is still the count of filled fields, here 0.
    EXPECT_EQ(Send(address, IPM_GETADDRESS, 0, 0), 0) << "without a place for the address";
    EXPECT_TRUE(heard.empty()) << "the program's own settings are not the user's changes";

    // Fields are numbered 0 to 3, and a range whose low end is above its high end is refused with
    // FALSE; 1..223 for field 0 is accepted.
    EXPECT_FALSE(Send(address, IPM_SETRANGE, 4, MAKEIPRANGE(0, 10))) << "no fifth field";
    EXPECT_FALSE(Send(address, IPM_SETRANGE, 1, MAKEIPRANGE(200, 100))) << "low above high";
    EXPECT_TRUE(Send(address, IPM_SETRANGE, 0, MAKEIPRANGE(1, 223)));
    // IPM_SETFOCUS with field 2 gives the address control the keyboard focus.
    Send(address, IPM_SETFOCUS, 2);
    EXPECT_EQ(GetFocus(), address);
}

// The user reads the message box open over the test's dialog ("caption:
// text") and clicks its OK.
std::string AnswerBox(HWND dlg) {
    // The first top-level window other than the dialog is taken as the box and clicked OK whatever
    // it says; "no box" comes back when only the dialog is open.
    for (HWND w : tz::user::TopLevelWindows()) {
        if (w == dlg) continue;
        WCHAR caption[64]{}, text[128]{};
        GetWindowTextW(w, caption, 64);
        // The box's message is read from its IDC_STATIC child.
        GetDlgItemTextW(w, IDC_STATIC, text, 128);
        EXPECT_EQ(tz::user::Click(GetDlgItem(w, IDOK)), "");
        return tz::text::Utf16ToUtf8(caption) + ": " + tz::text::Utf16ToUtf8(text);
    }
    return "no box";
}

TEST_F(CommonControlsTest, TypingAnAddressFillsTheFieldsAsWindowsDoes) {
    // Only field 0 is narrowed; fields 1 to 3 keep 0..255, the range their warnings name.
    Send(address, IPM_SETRANGE, 0, MAKEIPRANGE(1, 223));
    struct Case {
        const char* typed;
        const char16_t* shown;
        int filled;
        DWORD packed;
        std::vector<std::string> heard;  // the parent, starting from 1.1.1.1
        // The refusal text Type is expected to answer; empty when the typing is taken.
        const char* refused = "";
        std::vector<std::string> warned = {};  // the boxes the user answered, in order
    };
    const Case cases[] = {
        {"192.168.0.1", u"192.168.0.1", 4, 0xC0A80001,
         {"field 0 192 from 402", "change 402", "field 1 168 from 402", "change 402", "field 2 0 from 402",
          "change 402"}},
        {"1.1.7.1", u"1.1.7.1", 4, 0x01010701, {"field 2 7 from 402", "change 402"}},
        {"10..0.1", u"10..0.1", 3, 0x0A000001,
         {"field 0 10 from 402", "change 402", "field 1 -1 from 402", "change 402", "field 2 0 from 402",
          "change 402"}},
        {"1.2", u"1.2..", 2, 0x01020000,
         {"field 1 2 from 402", "change 402", "field 2 -1 from 402", "change 402", "field 3 -1 from 402",
          "change 402"}},
        {"", u"...", 0, 0,
         {"field 0 -1 from 402", "change 402", "field 1 -1 from 402", "change 402", "field 2 -1 from 402",
          "change 402", "field 3 -1 from 402", "change 402"}},
        // Out of the range the value typed is told to the parent, the user is
        // warned, then the range's nearer end is set.
        {"1.300.1.1", u"1.255.1.1", 4, 0x01FF0101, {"field 1 300 from 402", "change 402"}, "",
         {"设置网络打印机: 300 不是有效项。请指定一个介于 0 和 255 之间的值。"}},
        {"0.1.1.1", u"1.1.1.1", 4, 0x01010101, {"field 0 0 from 402", "change 402"}, "",  // field 0 starts at 1
         {"设置网络打印机: 0 不是有效项。请指定一个介于 1 和 223 之间的值。"}},
        {"230.1.1.1", u"223.1.1.1", 4, 0xDF010101, {"field 0 230 from 402", "change 402"}, "",
         {"设置网络打印机: 230 不是有效项。请指定一个介于 1 和 223 之间的值。"}},
        {"999.1.999.1", u"223.1.255.1", 4, 0xDF01FF01,
         {"field 0 999 from 402", "change 402", "field 2 999 from 402", "change 402"}, "",
         {"设置网络打印机: 999 不是有效项。请指定一个介于 1 和 223 之间的值。",
          "设置网络打印机: 999 不是有效项。请指定一个介于 0 和 255 之间的值。"}},
        {"223.1.255.0", u"223.1.255.0", 4, 0xDF01FF00,
         {"field 0 223 from 402", "change 402", "field 2 255 from 402", "change 402", "field 3 0 from 402",
          "change 402"}},  // the ends of the ranges are in them
        {"010.1.1.001", u"10.1.1.1", 4, 0x0A010101, {"field 0 10 from 402", "change 402"}},
        {"1a.1.1.1 ", u"1.1.1.1", 4, 0x01010101, {}},  // what is not a digit is not taken
        {"1.1.1.1.1", u"1.1.1.1", 4, 0x01010101, {}, "an IP address has four fields"},
        {"1234.1.1.1", u"1.1.1.1", 4, 0x01010101, {}, "a field of an IP address takes at most three digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Setting the address by message reports nothing to the parent; `heard` is cleared
        // afterwards so it holds the typing's reports alone.
        Send(address, IPM_SETADDRESS, 0, MAKEIPADDRESS(1, 1, 1, 1));
        heard.clear();
        std::vector<std::string> warned;
        steps.clear();
        // Four answering steps, more than the two boxes any case opens; Idle runs one per wait,
        // and the next case's clear drops those left over.
        for (size_t i = 0; i < 4; ++i) steps.push_back([&] { warned.push_back(AnswerBox(dlg)); });
        // Type answers "" when everything was taken, otherwise the refusal's text.
        EXPECT_EQ(tz::user::Type(address, tz::text::Utf8ToUtf16(c.typed)), c.refused);
        EXPECT_EQ(tz::user::ShownText(address), c.shown);
        DWORD packed = 0;
        EXPECT_EQ(Send(address, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed)), c.filled);
        EXPECT_EQ(packed, c.packed);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(warned, c.warned);
        // Every warning box was answered and closed, leaving the dialog as the only top-level
        // window.
        EXPECT_EQ(tz::user::TopLevelWindows().size(), 1u) << "no box stays open";
    }
}

// The parent's replacement for field 3 is taken when it lies in 0..255 and dropped otherwise; it
// can also correct an out-of-range typed value or fill a blank field.
TEST_F(CommonControlsTest, TheParentMayPutAnotherValueIntoTheField) {
    struct Case {
        const char* typed;
        int replacement;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"1.1.1.9", 77, u"1.1.1.77"},    // within the range: taken
        {"1.1.1.9", 300, u"1.1.1.9"},    // out of it: the typed value stays
        {"1.1.1.400", 12, u"1.1.1.12"},  // a typed value out of range the parent puts right
        {"1.1.1.", 0, u"1.1.1.0"},       // a blank field the parent fills
    };
    // Only field 3 is replaced; the replacement travels back through ControlsProc's NMIPADDRESS.
    g_replaceField = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Send(address, IPM_SETADDRESS, 0, MAKEIPADDRESS(1, 1, 1, 1));
        g_replaceValue = c.replacement;
        EXPECT_EQ(tz::user::Type(address, tz::text::Utf8ToUtf16(c.typed)), "");
        EXPECT_EQ(tz::user::ShownText(address), c.shown);
    }
}

TEST_F(CommonControlsTest, ActionsTypeAnAddressAndTheDumpShowsIt) {
    // The actions script types into control 402 and then dumps the windows into the file; the loop
    // dispatches messages until GetMessageW answers 0.
    tz::user::actions::UseActions("type 402 10..0.1\ndump\n", root() + "/dump.txt");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    std::ifstream in(root() + "/dump.txt");
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The dump keeps the blank second field as two dots side by side and lists the untouched
    // progress bar at 0.
    EXPECT_NE(dump.find("401\tprogress\t0\t\n402\tipaddress\t10..0.1\t\n"), std::string::npos) << dump;
}

TEST_F(CommonControlsTest, TheParentsColourAnswerAndTheFontMakeTheLook) {
    // A bold font of height 16; WM_SETFONT hands it to one label, and the DeleteObject at the end
    // shows the control did not delete it.
    HFONT bold = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "");
    SendMessageW(GetDlgItem(dlg, kClearLabel), WM_SETFONT, reinterpret_cast<WPARAM>(bold), TRUE);
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, kClearLabel), WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(bold));
    // A control never sent WM_SETFONT answers 0, meaning it draws in the dialog's font.
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, kPlainLabel), WM_GETFONT, 0, 0), 0) << "the dialog's font";
    struct Case {
        int id;
        DWORD color;
        bool transparent;
        bool filled;
        DWORD background;
        HFONT font;
    };
    // The look expected from ControlsProc's answer for each control; the background is compared
    // only when the control is filled.
    const Case cases[] = {
        {kClearLabel, RGB(255, 255, 255), true, false, 0, bold},         // hollow brush, transparent mode
        {kWhiteLabel, RGB(0, 0, 128), false, true, RGB(255, 255, 255), nullptr},  // a solid brush
        {kPlainLabel, RGB(0, 0, 0), false, false, 0, nullptr},           // no answer: the dialog's
        {kCellLabel, RGB(0, 0, 0), false, true, RGB(195, 195, 195), nullptr},  // hollow but opaque: the cells
        {kBox, RGB(255, 255, 255), true, false, 0, nullptr},             // a check box asks as a static
        {kField, RGB(0, 0, 128), false, true, RGB(255, 255, 255), nullptr},  // an edit asks WM_CTLCOLOREDIT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const tz::user::TextLook look = tz::user::TextLookOf(GetDlgItem(dlg, c.id));
        EXPECT_EQ(look.color, c.color);
        EXPECT_EQ(look.transparent, c.transparent);
        EXPECT_EQ(look.filled, c.filled);
        if (c.filled) {
            EXPECT_EQ(look.background, c.background);
        }
        EXPECT_EQ(look.font, c.font);
        // Disabled, the text is grey whatever the parent set; the background
        // and the font stay.
        EnableWindow(GetDlgItem(dlg, c.id), FALSE);
        const tz::user::TextLook disabled = tz::user::TextLookOf(GetDlgItem(dlg, c.id));
        // Disabled text is this grey even where the parent chose white or navy.
        EXPECT_EQ(disabled.color, RGB(109, 109, 109));
        EXPECT_EQ(disabled.transparent, c.transparent);
        EXPECT_EQ(disabled.filled, c.filled);
        if (c.filled) {
            EXPECT_EQ(disabled.background, c.background);
        }
        EXPECT_EQ(disabled.font, c.font);
        EnableWindow(GetDlgItem(dlg, c.id), TRUE);
        EXPECT_EQ(tz::user::TextLookOf(GetDlgItem(dlg, c.id)).color, c.color) << "enabled again";
    }
    // The dialog is destroyed first; DeleteObject then answering TRUE shows the font was still the
    // caller's to delete.
    DestroyWindow(dlg);
    EXPECT_TRUE(DeleteObject(bold)) << "the font stays the caller's";
}

// InitCommonControlsEx accepts a record only when lStructSize is exactly
// sizeof(INITCOMMONCONTROLSEX), failing one byte short or four over, and only with known class
// flags; another bit or a null pointer answers FALSE.
TEST_F(CommonControlsTest, InitCommonControlsExChecksItsRecord) {
    struct Case {
        DWORD size;
        DWORD flags;
        BOOL answer;
    };
    const Case cases[] = {
        {sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES, TRUE},
        {sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_INTERNET_CLASSES | ICC_LINK_CLASS, TRUE},
        {sizeof(INITCOMMONCONTROLSEX) - 1, ICC_WIN95_CLASSES, FALSE},
        {sizeof(INITCOMMONCONTROLSEX) + 4, ICC_WIN95_CLASSES, FALSE},
        {sizeof(INITCOMMONCONTROLSEX), 0x10000, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const INITCOMMONCONTROLSEX icc{c.size, c.flags};
        EXPECT_EQ(InitCommonControlsEx(&icc), c.answer);
    }
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
    // After InitCommonControls a progress bar can be created by class name, and KindOf tells it
    // apart from the dialog's address control.
    InitCommonControls();
    HWND bar = CreateWindowExW(0, PROGRESS_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 100, 10, dlg, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(tz::user::KindOf(bar), tz::user::Kind::Progress);
    EXPECT_EQ(tz::user::KindOf(address), tz::user::Kind::IpAddress);
}

}  // namespace
