// The window model through its messages: the Windows rules the programs
// lean on, dialogs, the queue and timers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/events.h"
#include "platform/machine/files.h"
#include "platform/text/text.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/help.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "platform/user/model.h"
#include "platform/user/notify_icon.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using tz::test::UserTest;
using namespace tz::test;
using Log = std::vector<std::string>;

// Formats a WM_COMMAND entry the way the fixture's log holds it, "command <id> <code>", so a case
// can state its expected log from the control id and the notification code alone.
std::string Cmd(int id, WORD code) { return "command " + std::to_string(id) + " " + std::to_string(code); }

// The buffer holds 64 WCHARs, which is at most 63 characters plus the terminator, so expected
// texts must stay shorter than that.
std::u16string TextOf(HWND dlg, int id) {
    WCHAR buffer[64];
    GetDlgItemTextW(dlg, id, buffer, 64);
    return buffer;
}

// Each rule: what the program or the user does, what the dialog hears and
// what the control holds afterwards.
TEST_F(UserTest, WindowsRulesOfTheControls) {
    // One row of the table: `act` runs against a freshly opened dialog, `heard` is the whole log
    // expected after it, in order, and `holds` checks the control's state afterwards.
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        Log heard;
        std::function<bool(HWND)> holds;
    };
    // Cases share nothing. Each gets its own dialog, so a text limit, a check or a range set in
    // one case never reaches the next.
    const std::vector<Case> cases = {
        {"setting an edit's text sends EN_CHANGE", [](HWND d) { SetDlgItemTextW(d, kEdit, u"150"); },
         {Cmd(kEdit, EN_CHANGE)}, [](HWND d) { return TextOf(d, kEdit) == u"150"; }},
        {"CheckDlgButton sends nothing", [](HWND d) { CheckDlgButton(d, kCheck, BST_CHECKED); }, {},
         [](HWND d) { return IsDlgButtonChecked(d, kCheck) == BST_CHECKED; }},
        {"a text limit does not restrict the program",
         [](HWND d) {
             // The limit of 3 is set first, yet the five-character text goes in whole. The only
             // thing heard is the one EN_CHANGE from the text, since the limit message itself adds
             // nothing to the log.
             SendDlgItemMessageW(d, kEdit, EM_LIMITTEXT, 3, 0);
             SetDlgItemTextW(d, kEdit, u"12345");
         },
         {Cmd(kEdit, EN_CHANGE)}, [](HWND d) { return TextOf(d, kEdit) == u"12345"; }},
        {"a text limit restricts typing",
         [](HWND d) {
             // With a limit of 3, typing "300x" keeps "300" and refuses the fourth character with
             // EN_MAXTEXT. The accepted characters are told as one EN_UPDATE and EN_CHANGE pair,
             // not one pair per character. Type still answers "", so a refused character is not an
             // error of the call.
             SendDlgItemMessageW(d, kEdit, EM_LIMITTEXT, 3, 0);
             EXPECT_EQ(tz::user::Type(GetDlgItem(d, kEdit), u"300x"), "");
         },
         {Cmd(kEdit, EN_UPDATE), Cmd(kEdit, EN_CHANGE), Cmd(kEdit, EN_MAXTEXT)},
         [](HWND d) { return TextOf(d, kEdit) == u"300"; }},
        {"a number edit refuses what is not a digit",
         [](HWND d) { EXPECT_EQ(tz::user::Type(GetDlgItem(d, kNumber), u"1a2"), ""); },
         {Cmd(kNumber, EN_UPDATE), Cmd(kNumber, EN_CHANGE)}, [](HWND d) { return TextOf(d, kNumber) == u"12"; }},
        {"a click on a plain check box does not check it",
         [](HWND d) { EXPECT_EQ(tz::user::Click(GetDlgItem(d, kCheck)), ""); }, {Cmd(kCheck, BN_CLICKED)},
         [](HWND d) { return IsDlgButtonChecked(d, kCheck) == BST_UNCHECKED; }},
        {"a click on an auto check box checks it first",
         [](HWND d) { EXPECT_EQ(tz::user::Click(GetDlgItem(d, kAutoCheck)), ""); }, {Cmd(kAutoCheck, BN_CLICKED)},
         [](HWND d) { return IsDlgButtonChecked(d, kAutoCheck) == BST_CHECKED; }},
        {"a click on a radio button clears its group",
         [](HWND d) {
             // Radio A is checked by the program first, which logs nothing. Clicking B must then
             // leave A unchecked, because both lie in the group kRadioA..kRadioB.
             CheckRadioButton(d, kRadioA, kRadioB, kRadioA);
             EXPECT_EQ(tz::user::Click(GetDlgItem(d, kRadioB)), "");
         },
         {Cmd(kRadioB, BN_CLICKED)},
         [](HWND d) { return !IsDlgButtonChecked(d, kRadioA) && IsDlgButtonChecked(d, kRadioB); }},
        {"CB_SETCURSEL sends nothing",
         [](HWND d) {
             // Neither the added strings nor the selection set by the program produce a
             // notification. Index 1 is "B5", the later string in both insertion and alphabetical
             // order.
             SendDlgItemMessageW(d, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
             SendDlgItemMessageW(d, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"B5"));
             SendDlgItemMessageW(d, kCombo, CB_SETCURSEL, 1, 0);
         },
         {}, [](HWND d) { return SendDlgItemMessageW(d, kCombo, CB_GETCURSEL, 0, 0) == 1; }},
        {"a user's choice sends CBN_SELENDOK and CBN_SELCHANGE",
         [](HWND d) {
             // A user's choice of position 1 sends CBN_SELENDOK before CBN_SELCHANGE. The combo's
             // window text then reads the chosen item, "B5".
             SendDlgItemMessageW(d, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
             SendDlgItemMessageW(d, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"B5"));
             EXPECT_EQ(tz::user::Select(GetDlgItem(d, kCombo), 1), "");
         },
         {Cmd(kCombo, CBN_SELENDOK), Cmd(kCombo, CBN_SELCHANGE)},
         [](HWND d) { return TextOf(d, kCombo) == u"B5"; }},
        {"a list box with LBS_NOTIFY tells a user's choice",
         [](HWND d) {
             // The list holds one item, so position 0 is its only valid choice.
             SendDlgItemMessageW(d, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"一"));
             EXPECT_EQ(tz::user::Select(GetDlgItem(d, kList), 0), "");
         },
         {Cmd(kList, LBN_SELCHANGE)}, [](HWND d) { return SendDlgItemMessageW(d, kList, LB_GETCURSEL, 0, 0) == 0; }},
        {"a scroll bar's arrow sends its code, then SB_ENDSCROLL; the bar does not move itself",
         [](HWND d) { EXPECT_EQ(tz::user::Scroll(GetDlgItem(d, kScroll), SB_LINEUP), ""); },
         {"vscroll 0 0 107", "vscroll 8 0 107"},
         [](HWND d) { return SendDlgItemMessageW(d, kScroll, SBM_GETPOS, 0, 0) == 0; }},
        {"an up-down arrow asks, moves, writes its buddy and scrolls",
         [](HWND d) {
             // The range is 0 to 10 and the position is 4. Setting the position already writes the
             // buddy, which gives the first EN_CHANGE. SB_LINEUP then raises the value to 5, which
             // gives the second EN_CHANGE and "5" in the buddy. The arrow ends with two vscroll
             // entries carrying position 5, with codes 4 and 8: SB_THUMBPOSITION and SB_ENDSCROLL.
             SendDlgItemMessageW(d, kSpin, UDM_SETRANGE32, 0, 10);
             SendDlgItemMessageW(d, kSpin, UDM_SETPOS32, 0, 4);
             EXPECT_EQ(tz::user::Scroll(GetDlgItem(d, kSpin), SB_LINEUP), "");
         },
         {Cmd(kSpinBuddy, EN_CHANGE), "notify 110 -722", Cmd(kSpinBuddy, EN_CHANGE), "vscroll 4 5 110",
          "vscroll 8 5 110"},
         [](HWND d) { return TextOf(d, kSpinBuddy) == u"5"; }},
        {"an up-down control stops at the end of its range",
         [](HWND d) {
             // At the top of the range, position 10 of 0..10, the arrow still sends its
             // notification asking to move. Nothing follows it: no buddy rewrite, no vscroll, and
             // the position stays 10. Scroll's answer is not checked here.
             SendDlgItemMessageW(d, kSpin, UDM_SETRANGE32, 0, 10);
             SendDlgItemMessageW(d, kSpin, UDM_SETPOS32, 0, 10);
             tz::user::Scroll(GetDlgItem(d, kSpin), SB_LINEUP);
         },
         {Cmd(kSpinBuddy, EN_CHANGE), "notify 110 -722"},
         [](HWND d) { return SendDlgItemMessageW(d, kSpin, UDM_GETPOS32, 0, 0) == 10; }},
        {"BM_CLICK is a user's click", [](HWND d) { SendDlgItemMessageW(d, kAutoCheck, BM_CLICK, 0, 0); },
         {Cmd(kAutoCheck, BN_CLICKED)}, [](HWND d) { return IsDlgButtonChecked(d, kAutoCheck) == BST_CHECKED; }},
        {"a push button's click", [](HWND d) { EXPECT_EQ(tz::user::Click(GetDlgItem(d, kPush)), ""); },
         {Cmd(kPush, BN_CLICKED)}, [](HWND) { return true; }},
        {"a disabled control cannot be clicked",
         [](HWND d) {
             // A disabled control refuses the click with an error text. Nothing is logged and the
             // auto check box stays unchecked.
             EnableWindow(GetDlgItem(d, kAutoCheck), FALSE);
             EXPECT_EQ(tz::user::Click(GetDlgItem(d, kAutoCheck)), "the control is disabled");
         },
         {}, [](HWND d) { return IsDlgButtonChecked(d, kAutoCheck) == BST_UNCHECKED; }},
        {"a hidden control cannot be clicked",
         [](HWND d) {
             // Hiding the push button makes Click refuse it with its own error text, and nothing
             // reaches the dialog.
             ShowWindow(GetDlgItem(d, kPush), SW_HIDE);
             EXPECT_EQ(tz::user::Click(GetDlgItem(d, kPush)), "the control is hidden");
         },
         {}, [](HWND d) { return !IsWindowVisible(GetDlgItem(d, kPush)); }},
        {"a list position out of range is refused",
         [](HWND d) { EXPECT_EQ(tz::user::Select(GetDlgItem(d, kCombo), 0), "position 0 is out of range (0 items)"); },
         {}, [](HWND d) { return SendDlgItemMessageW(d, kCombo, CB_GETCURSEL, 0, 0) == CB_ERR; }},
    };
    // The log is compared whole right after `act`. So it must hold nothing from the dialog's
    // opening, and any extra or reordered notification fails the case. SCOPED_TRACE names the
    // failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND dlg = OpenTestDialog();
        ASSERT_NE(dlg, nullptr);
        c.act(dlg);
        EXPECT_EQ(log, c.heard);
        EXPECT_TRUE(c.holds(dlg));
        DestroyWindow(dlg);
    }
}

// GetDlgItemInt accepts leading spaces but rejects trailing letters and empty text. A minus sign
// is accepted only when isSigned is set. The unsigned limit 4294967295 is read, while one more
// overflows and fails. Signed, 2147483648 is one past INT_MAX and fails. Every failure returns 0
// with translated FALSE.
TEST_F(UserTest, GetDlgItemIntReadsDecimalNumbersOnly) {
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    };
    const Case cases[] = {
        {u"123", FALSE, 123, TRUE},   {u"  42", FALSE, 42, TRUE},     {u"12a", FALSE, 0, FALSE},
        {u"", FALSE, 0, FALSE},       {u"-5", TRUE, static_cast<UINT>(-5), TRUE},
        {u"-5", FALSE, 0, FALSE},     {u"4294967295", FALSE, 4294967295u, TRUE},
        {u"4294967296", FALSE, 0, FALSE}, {u"2147483648", TRUE, 0, FALSE},
    };
    HWND dlg = OpenTestDialog();
    for (const Case& c : cases) {
        SetDlgItemTextW(dlg, kEdit, c.text);
        // 2 is neither TRUE nor FALSE, so the check below proves that the call wrote the flag on
        // success and on failure alike.
        BOOL translated = 2;
        // The text is converted to UTF-8 only so that gtest can print which row failed.
        EXPECT_EQ(GetDlgItemInt(dlg, kEdit, &translated, c.isSigned), c.value) << tz::text::Utf16ToUtf8(c.text);
        EXPECT_EQ(translated, c.translated) << tz::text::Utf16ToUtf8(c.text);
    }
    // The unsigned value of -7 with bSigned TRUE is written back as "-7", not as its unsigned
    // reading.
    SetDlgItemInt(dlg, kEdit, static_cast<UINT>(-7), TRUE);
    EXPECT_EQ(TextOf(dlg, kEdit), u"-7");
}

TEST_F(UserTest, NarrowTextsAreCodePage936AndNeverCutInsideACharacter) {
    HWND dlg = OpenTestDialog();
    SetDlgItemTextA(dlg, kEdit, "\xCB\xAE\xD3\xA1");  // 水印
    EXPECT_EQ(TextOf(dlg, kEdit), u"水印");
    char out[8];
    // A 4-byte buffer leaves 3 bytes before the terminator. The first character takes 2 of them,
    // and the second would need 2 more with only 1 left. So only the first character is copied,
    // and the return counts 2 bytes.
    EXPECT_EQ(GetDlgItemTextA(dlg, kEdit, out, 4), 2u);  // room for one character and a half
    EXPECT_STREQ(out, "\xCB\xAE");
    // 8 bytes fit all 4 bytes of the two characters plus the terminator.
    EXPECT_EQ(GetDlgItemTextA(dlg, kEdit, out, 8), 4u);
    EXPECT_STREQ(out, "\xCB\xAE\xD3\xA1");
    // A count of 2 allows one character plus the terminator, so one WCHAR is returned even though
    // `small` has room for three.
    WCHAR small[3];
    EXPECT_EQ(GetWindowTextW(GetDlgItem(dlg, kEdit), small, 2), 1);
    EXPECT_EQ(std::u16string(small), u"水");
}

TEST_F(UserTest, ATemplatePlacesItsControlsInDialogUnits) {
    HWND dlg = OpenTestDialog();
    // "MS Shell Dlg" 8 headless: 6 x 13 pixels a base unit, so x * 6 / 4 and y * 13 / 8.
    RECT place = tz::user::PlaceInParent(GetDlgItem(dlg, kOwnerDrawn));
    // 16.25 gives 16 while 243.75 gives 244 below, so the scaling rounds to the nearest pixel
    // rather than truncating.
    EXPECT_EQ(place.left, 210);
    EXPECT_EQ(place.top, 16);   // 10 * 13 / 8 = 16.25
    EXPECT_EQ(place.right, 285);
    EXPECT_EQ(place.bottom, 81);  // 16 + 40 * 13 / 8 = 16 + 65
    RECT client;
    GetClientRect(dlg, &client);
    // The client width of 300 pixels is 200 dialog units times 6 / 4.
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 244);  // 150 * 13 / 8 = 243.75
    RECT units{4, 8, 40, 16};
    // Traced: left 4 * 6 / 4 = 6, top 8 * 13 / 8 = 13, right 40 * 6 / 4 = 60, bottom 16 * 13 / 8 =
    // 26.
    ASSERT_TRUE(MapDialogRect(dlg, &units));
    EXPECT_EQ(units.left, 6);
    EXPECT_EQ(units.top, 13);
    EXPECT_EQ(units.right, 60);
    EXPECT_EQ(units.bottom, 26);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kHiddenLabel)));
    EXPECT_EQ(tz::user::KindOf(GetDlgItem(dlg, kOwnerDrawn)), tz::user::Kind::OwnerDraw);
    // Template 999 is not in the test module. Creation fails with a null window and
    // ERROR_RESOURCE_NAME_NOT_FOUND, and no window is left.
    EXPECT_EQ(CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(999), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(UserTest, TreeItemsInsertSelectAndTell) {
    HWND dlg = OpenTestDialog();
    HWND tree = GetDlgItem(dlg, kTree);
    // Each insert appends with TVI_LAST under `parent` and stores `param` as the item's lParam.
    // The text is only read, and the const_cast exists because pszText is declared as a writable
    // pointer.
    auto insert = [&](HTREEITEM parent, const char16_t* text, LPARAM param) {
        TVINSERTSTRUCTW ins{};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.pszText = const_cast<LPWSTR>(text);
        ins.item.lParam = param;
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    };
    HTREEITEM root = insert(TVI_ROOT, u"文档选项", 1);
    insert(root, u"纸张", 2);
    HTREEITEM zoom = insert(root, u"缩放", 3);
    ASSERT_NE(zoom, nullptr);
    // Items flattens the tree depth-first: the root, then 纸张, then 缩放. That makes index 2 the
    // second child, at depth 1.
    auto items = tz::user::Items(tree);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].text, u"缩放");
    EXPECT_EQ(items[2].depth, 1);
    // Selecting by the flat index 2 sends exactly one TVN_SELCHANGEDW notification. It makes 缩放
    // the caret item that TVM_GETNEXTITEM reports.
    EXPECT_EQ(tz::user::Select(tree, 2), "");
    EXPECT_EQ(log, (Log{"notify 115 " + std::to_string(static_cast<int>(TVN_SELCHANGEDW))}));
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), zoom);
    WCHAR text[16];
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_PARAM;
    item.hItem = zoom;
    item.pszText = text;
    item.cchTextMax = 16;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::u16string(text), u"缩放");
    EXPECT_EQ(item.lParam, 3);
    // Deleting the root removes its children as well and clears the selection, so the caret query
    // then answers 0.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(root));
    EXPECT_TRUE(tz::user::Items(tree).empty());
    EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
}

// A hidden window of a program's own class, as a recorder keeps one.
std::vector<std::string>* g_heard = nullptr;
// While g_heard is null the procedure only does default handling, so windows of these classes
// outliving a test record nothing. Returning 0 from WM_CREATE lets creation go on. WM_APP with
// wParam 2 posts a quit with exit code 5. WM_DESTROY is recorded and still passes to
// DefWindowProcW.
LRESULT HiddenProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!g_heard) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        g_heard->push_back("create " + std::to_string(reinterpret_cast<intptr_t>(cs->lpCreateParams)));
        return 0;
    }
    if (msg == WM_APP) {
        g_heard->push_back("app " + std::to_string(wParam));
        if (wParam == 2) PostQuitMessage(5);
        return 0;
    }
    if (msg == WM_TIMER) {
        g_heard->push_back("timer " + std::to_string(wParam) + " at " + std::to_string(GetTickCount()));
        return 0;
    }
    if (msg == WM_DESTROY) g_heard->push_back("destroy");
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(UserTest, AHiddenWindowHearsItsCreationAndItsQueue) {
    std::vector<std::string> heard;
    g_heard = &heard;
    WNDCLASSW wc{};
    wc.lpfnWndProc = HiddenProc;
    wc.hInstance = TestModule();
    wc.lpszClassName = u"TZRecorderWnd";
    ASSERT_NE(RegisterClassW(&wc), 0);
    // The second registration of the same class fails with 0 and ERROR_CLASS_ALREADY_EXISTS.
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // The class was registered as "TZRecorderWnd" and is found under lower case, so class names
    // match without regard to case. The 42 passed here arrives as lpCreateParams in WM_CREATE.
    HWND hwnd = CreateWindowExW(0, u"tzrecorderwnd", u"", 0, 0, 0, 0, 0, nullptr, nullptr, TestModule(),
                                reinterpret_cast<LPVOID>(42));
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"create 42"}));  // before CreateWindowExW returned
    EXPECT_FALSE(IsWindowVisible(hwnd));
    PostMessageW(hwnd, WM_APP, 1, 0);
    PostMessageW(hwnd, WM_APP, 2, 0);
    PostMessageW(hwnd, WM_APP, 3, 0);  // after the quit: never read
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    // "app 3" is heard, so the quit posted while "app 2" was handled is returned only after the
    // message already queued behind it. GetMessageW then answers 0, leaving WM_QUIT and its exit
    // code 5 in `msg`.
    EXPECT_EQ(heard, (std::vector<std::string>{"create 42", "app 1", "app 2", "app 3"}));
    // Destruction sends WM_DESTROY at once, and the handle is no longer a window afterwards.
    DestroyWindow(hwnd);
    EXPECT_EQ(heard.back(), "destroy");
    EXPECT_FALSE(IsWindow(hwnd));
    // An unregistered class name fails creation with ERROR_CANNOT_FIND_WND_CLASS.
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // Resetting the pointer returns HiddenProc to plain default handling before `heard` goes out
    // of scope.
    g_heard = nullptr;
}

TEST_F(UserTest, TimersFireOnTheVirtualClockWhileTheUserWaits) {
    std::vector<std::string> heard;
    g_heard = &heard;
    WNDCLASSW wc{};
    wc.lpfnWndProc = HiddenProc;
    wc.lpszClassName = u"TimerWnd";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"TimerWnd", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Clearing drops the "create 0" entry, so only timer entries are compared below.
    heard.clear();
    // The period restarts from the time the timer fired, 1450 + 300 = 1750, not from the due time
    // of 1300.
    SetTimer(hwnd, 7, 300, nullptr);
    // The user waits 1000 ms in two steps and is gone; the clock starts at 1000.
    Script({[] { Sleep(450); }, [] { Sleep(550); }});
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    // Due at 1300; the first wait passes it (1450); from there every 300 ms:
    // 1750 is passed by the second wait (2000), which fires once; then the
    // user is gone, and a hidden window is nothing a user could close: the
    // loop ends with the window still there.
    EXPECT_EQ(heard, (std::vector<std::string>{"timer 7 at 1450", "timer 7 at 2000"}));
    EXPECT_TRUE(IsWindow(hwnd));
    // KillTimer succeeds because timer 7 is still set after the loop; firing never removes it.
    EXPECT_TRUE(KillTimer(hwnd, 7));
    g_heard = nullptr;
}

// A user who clicks the test dialog's push button once, when the clock has
// reached `at`, and otherwise lets the program's wait sleep.
class ClickingUser : public tz::user::Backend {
public:
    // `at` is an absolute tick count, or empty for a user who never clicks.
    ClickingUser(HWND button, std::optional<DWORD> at) : button_(button), at_(at) {}
    // Answers false on every call.
    bool Idle(DWORD) override { return false; }
    // While a click is pending, the wait is cut so the user wakes exactly at the click time. With
    // a 500 ms wait and a click due in 200, it sleeps 200, and the next call clicks. The signed
    // difference makes a time already passed, even across the tick counter's wrap, come out as
    // zero or below. Resetting `at_` before clicking means the click happens once, and later waits
    // only sleep.
    void AwaitInput(DWORD waitMs) override {
        if (at_) {
            const auto left = static_cast<int32_t>(*at_ - GetTickCount());
            if (left <= 0) {
                at_.reset();
                tz::user::Click(button_);
                return;
            }
            waitMs = std::min(waitMs, static_cast<DWORD>(left));
        }
        Sleep(waitMs);
    }

private:
    HWND button_;
    std::optional<DWORD> at_;
};

TEST_F(UserTest, AWaitForInputSleepsUntilAMessageATimerTheUserOrItsEnd) {
    const HWND dlg = OpenTestDialog();
    // `moved` is also the sleep total, which shows that the wait spends its time asleep rather
    // than stepping the clock.
    const struct {
        const char* name;
        UINT postMessage;  // 0: none
        bool postQuit;
        UINT timerMs;                 // 0: no timer
        std::optional<DWORD> clickAt;  // after the wait's start
        DWORD result;
        DWORD moved;  // milliseconds of the clock, all of them asleep
    } rows[] = {
        {"nothing comes", 0, false, 0, {}, WAIT_TIMEOUT, 500},
        {"a message is queued", WM_APP, false, 0, {}, WAIT_OBJECT_0, 0},
        {"the quit is posted", 0, true, 0, {}, WAIT_OBJECT_0, 0},
        {"a timer comes due", 0, false, 120, {}, WAIT_OBJECT_0, 120},
        {"a timer due after the end", 0, false, 800, {}, WAIT_TIMEOUT, 500},
        {"the user clicks", 0, false, 0, 200, WAIT_OBJECT_0, 200},
        {"the user clicks before a timer", 0, false, 300, 200, WAIT_OBJECT_0, 200},
    };
    // Traced per row: with nothing coming the wait times out at 500. A queued message or quit
    // returns at once. A 120 ms timer wakes it at 120, while an 800 ms timer lies past the 500
    // limit. A click at 200 wins over a timer at 300.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DWORD start = GetTickCount();
        const uint64_t slept = tz::clock::SleptMilliseconds();
        std::optional<DWORD> clickAt;
        // The row's offset becomes an absolute tick from this row's start.
        if (row.clickAt) clickAt = start + *row.clickAt;
        tz::user::SetBackend(std::make_unique<ClickingUser>(GetDlgItem(dlg, kPush), clickAt));
        if (row.postMessage) PostMessageW(dlg, row.postMessage, 0, 0);
        if (row.postQuit) PostQuitMessage(0);
        if (row.timerMs) SetTimer(dlg, 1, row.timerMs, nullptr);
        // The log is cleared after the posts, so the only thing it can hold afterwards is the
        // click, which Click delivers to the dialog from inside the wait. The posted WM_APP itself
        // is not dispatched by the wait.
        log.clear();
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT), row.result);
        EXPECT_EQ(GetTickCount() - start, row.moved);
        EXPECT_EQ(tz::clock::SleptMilliseconds() - slept, row.moved);
        // The user's click reached the dialog within the wait; nothing else did.
        EXPECT_EQ(log, row.clickAt ? Log{Cmd(kPush, BN_CLICKED)} : Log{});
        // The timer is killed and the queue drained, including a posted quit. Otherwise the next
        // row's wait would return at once on leftovers.
        KillTimer(dlg, 1);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // The queue is the thread's own: no handle can be waited for with it.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // The call fails with WAIT_FAILED and ERROR_NOT_SUPPORTED even for an event that is already
    // signalled.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 500, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // A wake mask other than QS_ALLINPUT is refused the same way.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, 0x0008), WAIT_FAILED);  // QS_POSTMESSAGE alone
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    CloseHandle(event);
    DestroyWindow(dlg);
}

// IDOK ends the dialog with 11 and IDCANCEL with 22. The push button asks a yes/no question and
// writes the answer's numeric value into the edit. Returning FALSE for everything else leaves
// those messages to default dialog handling.
INT_PTR ModalProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dlg, LOWORD(wParam) == IDOK ? 11 : 22);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == kPush) {
        int answer = MessageBoxW(dlg, u"确定要恢复默认值吗?", u"其他选项", MB_YESNO | MB_ICONQUESTION);
        SetDlgItemInt(dlg, kEdit, static_cast<UINT>(answer), FALSE);
        return TRUE;
    }
    return FALSE;
}

TEST_F(UserTest, AModalDialogDisablesItsOwnerAndEndsWithItsResult) {
    HWND owner = OpenTestDialog();
    ShowWindow(owner, SW_SHOW);
    HWND modal = nullptr;
    // Each step runs when a modal loop waits for the user. The second step runs inside the message
    // box that the first step's click opened, and the third after that box has returned.
    Script({[&] {
                EXPECT_FALSE(IsWindowEnabled(owner));
                // ModalWindows lists the modal windows open, innermost last, so back() is the
                // dialog just opened.
                modal = tz::user::ModalWindows().back();
                EXPECT_EQ(tz::user::Click(GetDlgItem(owner, kPush)), "the control is disabled");
                EXPECT_EQ(tz::user::Click(GetDlgItem(modal, kPush)), "");
            },
            [&] {
                // The message box is the innermost modal window now.
                HWND box = tz::user::ModalWindows().back();
                EXPECT_NE(box, modal);
                EXPECT_FALSE(IsWindowEnabled(modal));
                EXPECT_EQ(tz::user::Click(GetDlgItem(box, IDNO)), "");
            },
            [&] {
                // IDNO is 7.
                EXPECT_EQ(TextOf(modal, kEdit), u"7");  // IDNO
                // The test template has no IDOK control, so the dialog can only be ended here by
                // the program's own WM_COMMAND.
                EXPECT_EQ(tz::user::Click(GetDlgItem(modal, IDOK)), "no such control");
                SendMessageW(modal, WM_COMMAND, IDOK, 0);
            }});
    // The 11 shows that the IDOK path ended the dialog. The owner is enabled again once it
    // returns.
    EXPECT_EQ(DialogBoxParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), owner, ModalProc, 0), 11);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(modal));
    // A missing template answers -1 without running a loop.
    EXPECT_EQ(DialogBoxParamW(TestModule(), MAKEINTRESOURCEW(998), owner, ModalProc, 0), -1);
}

TEST_F(UserTest, AModalDialogThatCannotBeMadeAnswersMinusOneWithTheErrorAndShowsNothing) {
    HWND owner = OpenTestDialog();
    ShowWindow(owner, SW_SHOW);
    bool userAsked = false;
    Script({[&] { userAsked = true; }});
    // The armed fault makes the next DialogBoxParam fail with ERROR_NOT_ENOUGH_MEMORY.
    tz::fault::Arm("DialogBoxParam", ERROR_NOT_ENOUGH_MEMORY);
    // Clearing first means the check below sees the error set by the failing call and not one left
    // from earlier.
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), owner, ModalProc, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // Failing before any loop means the scripted step was never run, the owner was never disabled,
    // and only the owner is open.
    EXPECT_FALSE(userAsked);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(tz::user::TopLevelWindows().size(), 1u);
    // One failure only: the next dialog runs.
    EXPECT_EQ(DialogBoxParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), owner, ModalProc, 0), 22);
}

TEST_F(UserTest, WhenTheUserIsGoneDialogsAndMessageBoxesAreClosed) {
    // No steps: the dialog is cancelled as its close box does (WM_CLOSE -> IDCANCEL).
    EXPECT_EQ(DialogBoxParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), nullptr, ModalProc, 0), 22);
    // With no user, each box answers as its closing would: IDOK when it has only OK, IDNO for
    // yes/no, and IDCANCEL whenever Cancel is offered.
    EXPECT_EQ(MessageBoxW(nullptr, u"文本", u"标题", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"文本", u"标题", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"文本", u"标题", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "\xCE\xC4", nullptr, MB_YESNOCANCEL), IDCANCEL);
    // Every dialog and box is gone once it has answered.
    EXPECT_TRUE(tz::user::TopLevelWindows().empty());
}

TEST_F(UserTest, WindowLongsKeepUserDataAndTheDialogResult) {
    HWND dlg = OpenTestDialog();
    // The first write returns the previous value, 0, because a new window's user data starts
    // empty.
    EXPECT_EQ(SetWindowLongPtrW(dlg, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(dlg, GWLP_USERDATA), 1234);
    // DWLP_USER and DWLP_MSGRESULT are separate slots; writing one leaves the other as read back.
    SetWindowLongPtrW(dlg, DWLP_USER, 99);
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, -1);
    EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_USER), 99);
    EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_MSGRESULT), -1);
    EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(dlg, kEdit), GWLP_ID), kEdit);
    // Placing above or below topmost windows sets or clears WS_EX_TOPMOST in the extended style.
    ASSERT_TRUE(SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SetWindowPos(dlg, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // The work area is fixed at 1280 by 984 pixels.
    EXPECT_EQ(work.right, 1280);
    EXPECT_EQ(work.bottom, 984);
    DestroyWindow(dlg);
    // After destruction the read answers 0 with ERROR_INVALID_WINDOW_HANDLE. Only the error tells
    // this 0 apart from a stored 0.
    EXPECT_EQ(GetWindowLongPtrW(dlg, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(UserTest, NotifyIconsHelpAndPopupMenus) {
    HWND dlg = OpenTestDialog();
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = dlg;
    nid.uID = 1;
    nid.uFlags = NIF_MESSAGE | NIF_TIP;
    nid.uCallbackMessage = WM_APP + 1;
    std::u16string tip = u"打印机就绪";
    // The tip is copied without a terminator; it is still terminated because `nid` was
    // zero-initialized and the five characters fit.
    std::copy(tip.begin(), tip.end(), nid.szTip);
    // Modifying an icon not yet added fails, and adding the same window and id twice fails the
    // second time.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &nid));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid));
    ASSERT_EQ(tz::user::NotifyIcons().size(), 1u);
    EXPECT_EQ(tz::user::NotifyIcons()[0].tip, u"打印机就绪");
    // The click posts the icon's callback message to the window, with the mouse message as lParam.
    EXPECT_TRUE(tz::user::ClickNotifyIcon(dlg, 1, WM_RBUTTONUP));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1);
    EXPECT_EQ(msg.lParam, static_cast<LPARAM>(WM_RBUTTONUP));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    EXPECT_TRUE(tz::user::NotifyIcons().empty());

    // Pairs of control id and context id, ended by 0, 0.
    static const DWORD table[] = {1111, 1021, 1112, 1021, 0, 0};
    WinHelpW(GetDlgItem(dlg, kEdit), u"C:\\Windows\\Help\\TZ9050LB.HLP", HELP_WM_HELP,
             reinterpret_cast<ULONG_PTR>(table));
    HWND edit = GetDlgItem(dlg, kEdit);
    // Changing GWLP_ID makes the same edit control id 1112, so the lookup now finds context 1021.
    SetWindowLongPtrW(edit, GWLP_ID, 1112);
    WinHelpW(edit, u"C:\\Windows\\Help\\TZ9050LB.HLP", HELP_WM_HELP,
             reinterpret_cast<ULONG_PTR>(table));
    // HELP_CONTEXT passes its context straight through without any table.
    WinHelpA(dlg, "TZ9050LB.HLP", HELP_CONTEXT, 1003);
    auto help = tz::user::HelpRequests();
    ASSERT_EQ(help.size(), 3u);
    EXPECT_EQ(help[0].context, 0u);  // control 105 is not in the table
    EXPECT_EQ(help[1].context, 1021u);
    EXPECT_EQ(help[2].command, HELP_CONTEXT);
    EXPECT_EQ(help[2].context, 1003u);

    tz::user::RegisterMenuTemplate(TestModule(), {300, {{0, u"托盘", MF_POPUP, {{401, u"显示", 0, {}}, {0, u"", MF_SEPARATOR, {}}, {402, u"退出", 0, {}}}}}});
    HMENU bar = LoadMenuW(TestModule(), MAKEINTRESOURCEW(300));
    HMENU popup = GetSubMenu(bar, 0);
    ASSERT_NE(popup, nullptr);
    // The count includes the separator, so 402 sits at index 2.
    EXPECT_EQ(GetMenuItemCount(popup), 3);
    // EnableMenuItem returns the item's previous state: 0, enabled.
    EXPECT_EQ(EnableMenuItem(popup, 402, MF_GRAYED), 0u);
    EXPECT_EQ(tz::user::MenuItems(popup)[2].flags & MF_GRAYED, MF_GRAYED);
    // No user choice: nothing is chosen.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, dlg, nullptr), 0);
    EXPECT_TRUE(DestroyMenu(bar));
}

}  // namespace
