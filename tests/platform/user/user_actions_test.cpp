// The actions runner: each action on a test dialog and sheet, the dump's
// form, the errors that stop a run with exit status 2, and the switch
// through the environment.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/user/actions.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "platform/user/propsheet.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using namespace tz::test;

// Reads the file as raw bytes. If the file cannot be opened, it returns an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ActionsTest : public UserTest {
protected:
    // The base's root() is used for the dump file of this test.
    std::string DumpPath() { return root() + "/dump.txt"; }
    // The test dialog, prepared as a program would, run on `actions` until
    // they run out.
    void RunOnTestDialog(const std::string& actions) {
        // The push button is disabled here, so the death cases can hit "the control is disabled".
        // The combo box and list get two items and one item.
        HWND dlg = OpenTestDialog();
        SendDlgItemMessageW(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
        SendDlgItemMessageW(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"B5"));
        SendDlgItemMessageW(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"一"));
        EnableWindow(GetDlgItem(dlg, kPush), FALSE);
        tz::user::actions::UseActions(actions, DumpPath());
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    }
};

TEST_F(ActionsTest, ActionsDriveTheControlsAndTheDumpShowsThem) {
    // A line that starts with # is skipped, and a trailing comment is cut from a click. A type
    // takes the rest of its line as the text, comment sign included. In the dump, 106 shows 12
    // because the control does not keep the letter, and the backslash is escaped.
    RunOnTestDialog(
        "# the user's part\n"
        "click 102\n"
        "   click 104   # the second radio button\n"
        "type 105 C:\\dir # not a comment\n"
        "type 106 1a2\n"
        "select 108 1\n"
        "dump\n");
    EXPECT_EQ(ReadAll(DumpPath()),
              "window 测试对话框\n"
              "101\tcheck\t手动\t\n"
              "102\tcheck\t自动\tchecked\n"
              "103\tradio\t左上\t\n"
              "104\tradio\t中间\tchecked\n"
              "105\tedit\tC:\\\\dir # not a comment\t\n"
              "106\tedit\t12\t\n"
              "107\tscrollbar\t\t\n"
              "108\tcombo\tB5\t\n"
              "\tA4\n"
              "\tB5\n"
              "109\tlist\t\t\n"
              "\t一\n"
              "111\tedit\t\t\n"
              "110\tupdown\t\t\n"
              "112\tbutton\t编辑(&E)\tdisabled\n"
              "113\townerdraw\t\t\n"
              "114\tstatic\t输出纸张尺寸\thidden\n"
              "115\ttree\t\t\n");
    // When the actions ran out the user closed the dialog: IDCANCEL.
    EXPECT_EQ(log.back(), "command 2 0");
}

// A dump while a menu is open lists its items with their ids, which the
// next click chooses; without a dump the click chooses all the same.
TEST_F(ActionsTest, ADumpWhileAMenuIsOpenListsItsItems) {
    // Menu 301 has one popup. Inside it are 401, a separator, a sub-popup 403 holding a checked
    // 404, and a grayed 402.
    tz::user::RegisterMenuTemplate(
        TestModule(), {301,
                       {{0,
                         u"托盘",
                         MF_POPUP,
                         {{401, u"打开", 0, {}},
                          {0, u"", MF_SEPARATOR, {}},
                          {403, u"选项", MF_POPUP, {{404, u"提示", MF_CHECKED, {}}}},
                          {402, u"退出", MF_GRAYED, {}}}}}});
    HWND dlg = OpenTestDialog();
    HMENU bar = LoadMenuW(TestModule(), MAKEINTRESOURCEW(301));
    HMENU popup = GetSubMenu(bar, 0);
    ASSERT_NE(popup, nullptr);
    // Each TrackPopupMenu call consumes one click. The dump is taken while the first menu is open.
    tz::user::actions::UseActions("dump\nclick 401\nclick 401\n", DumpPath());
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, dlg, nullptr), 401);
    EXPECT_EQ(ReadAll(DumpPath()),
              "menu\n"
              "401\tmenuitem\t打开\t\n"
              "separator\n"
              "403\tmenuitem\t选项\t\n"
              "\t404\tmenuitem\t提示\tchecked\n"
              "402\tmenuitem\t退出\tdisabled\n");
    // The second call is answered by the second click, with no dump in between.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, dlg, nullptr), 401) << "no dump before it";
    EXPECT_TRUE(DestroyMenu(bar));
    DestroyWindow(dlg);
}

TEST_F(ActionsTest, TextsAreEscapedInTheDump) {
    HWND dlg = OpenTestDialog();
    // Tab, CR, LF and backslash each come out as a backslash escape in the dump.
    SetDlgItemTextW(dlg, kEdit, u"a\tb\r\nc\\");
    std::string dump = tz::user::actions::DumpWindows();
    EXPECT_NE(dump.find("105\tedit\ta\\tb\\r\\nc\\\\\t\n"), std::string::npos) << dump;
}

int g_ticks = 0;
void CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

TEST_F(ActionsTest, WaitLetsTheTimersRun) {
    g_ticks = 0;
    HWND dlg = OpenTestDialog();
    // The timer fires every 300 ms, so a wait of 1000 lets it run at 300, 600 and 900.
    SetTimer(dlg, 1, 300, CountTick);
    DWORD start = GetTickCount();
    tz::user::actions::UseActions("wait 1000\n", DumpPath());
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    EXPECT_EQ(g_ticks, 3);  // at +300, +600 and +900
    // The clock advances by exactly the waited time.
    EXPECT_EQ(GetTickCount() - start, 1000u);
}

// While the program waits for its queue, the actions go on at their times:
// the click after `wait 1000` wakes the wait then, not at its end; when the
// actions have run out, the wait sleeps its time with the user still there.
TEST_F(ActionsTest, TheUserActsAtOnceWhileTheProgramWaitsForItsQueue) {
    HWND dlg = OpenTestDialog();
    tz::user::actions::UseActions("wait 1000\nclick 101\n", DumpPath());
    const DWORD start = GetTickCount();
    DWORD heardAt = 0;
    // Waits in the program's own way until 5000 ms have passed on the clock. It records when the
    // first command was logged.
    while (GetTickCount() - start < 5000) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
            continue;
        }
        const DWORD passed = GetTickCount() - start;
        // This wait ends early when the click arrives at 1000 ms. After that no actions are left,
        // and it sleeps out the rest.
        if (passed < 5000) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000 - passed, QS_ALLINPUT);
        if (!log.empty() && heardAt == 0) heardAt = GetTickCount() - start;
    }
    EXPECT_EQ(log, std::vector<std::string>{"command 101 0"});
    EXPECT_EQ(heardAt, 1000u);
    EXPECT_EQ(GetTickCount() - start, 5000u);
    EXPECT_TRUE(IsWindowVisible(dlg));
    DestroyWindow(dlg);
}

// The push button asks a yes/no question and writes the answer's number into the edit. OK and
// Cancel end the dialog with their ids.
INT_PTR AskingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_COMMAND && LOWORD(wParam) == kPush) {
        int answer = MessageBoxW(dlg, u"确定要恢复默认值吗?", u"其他选项", MB_YESNO);
        SetDlgItemInt(dlg, kEdit, static_cast<UINT>(answer), FALSE);
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

TEST_F(ActionsTest, AnswerOkAndCancelReachTheMessageBoxAndTheDialog) {
    // The push button is enabled in this dialog, so the click brings up the box. "answer yes"
    // closes the box with IDYES (6), and ok ends the dialog.
    tz::user::actions::UseActions("click 112\ndump\nanswer yes\ndump\nok\n", DumpPath());
    EXPECT_EQ(DialogBoxParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), nullptr, AskingProc, 0), IDOK);
    std::string dump = ReadAll(DumpPath());
    // The first dump shows the box over the dialog, its text and buttons.
    EXPECT_NE(dump.find("window 其他选项\n-1\tstatic\t确定要恢复默认值吗?\t\n6\tbutton\t是(&Y)\t\n7\tbutton\t否(&N)\t\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("105\tedit\t6\t\n"), std::string::npos) << dump;  // IDYES, in the second dump
}

// Checking 102 marks the page as changed, which enables the sheet's Apply button.
INT_PTR SheetPage(HWND page, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_COMMAND && LOWORD(wParam) == kAutoCheck)
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
    return FALSE;
}

TEST_F(ActionsTest, PagesAndTheSheetsButtons) {
    // A second page (template 122) titled 关于 is made, so that page can be chosen by its title.
    tz::user::DialogTemplate second{122, WS_CHILD, u"关于", 0, 0, 100, 50, u"MS Shell Dlg", 8,
                                    {{1222, u"Static", SS_LEFT, u"版本1.4.3.0", 60, 30, 150, 8}}};
    tz::user::RegisterDialogTemplate(TestModule(), second);
    // The steps are: go to 关于 and dump, return to the test page, check 102 to enable Apply, press
    // Apply, dump again, then OK.
    tz::user::actions::UseActions("page 关于\ndump\npage 200\nclick 102\napply\ndump\nok\n", DumpPath());
    PROPSHEETPAGEW pages[2]{};
    WORD ids[2] = {kTestTemplate, 122};
    for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].hInstance = TestModule();
        pages[i].pszTemplate = MAKEINTRESOURCEW(ids[i]);
        pages[i].pfnDlgProc = SheetPage;
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE;
    h.pszCaption = u"打印首选项";
    h.nPages = 2;
    h.ppsp = pages;
    EXPECT_EQ(PropertySheetW(&h), 1);
    std::string dump = ReadAll(DumpPath());
    // The first dump stops at the next "window". It shows only the current page's controls, plus
    // OK, Cancel and the still disabled Apply.
    EXPECT_EQ(dump.substr(0, dump.find("window", 1)),
              "window 打印首选项\n"
              "1222\tstatic\t版本1.4.3.0\t\n"
              "1\tbutton\t确定\t\n"
              "2\tbutton\t取消\t\n"
              "12321\tbutton\t应用(&A)\tdisabled\n");
    EXPECT_NE(dump.find("102\tcheck\t自动\tchecked\n"), std::string::npos) << dump;
    // Apply was pressed: disabled again.
    EXPECT_NE(dump.rfind("12321\tbutton\t应用(&A)\tdisabled\n"), dump.find("12321")) << dump;
}

// The DeathTest suffix lets gtest run these before other tests.
class ActionsDeathTest : public ActionsTest {};

TEST_F(ActionsDeathTest, AnActionThatCannotBeDoneStopsTheRun) {
    // The threadsafe style re-runs the test binary for each death test, instead of forking this
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* actions;
        const char* message;
    };
    // Errors name the line counted from 1, blank lines included, with any trailing comment cut
    // off. Parentheses are escaped because the message is a regular expression.
    const Case cases[] = {
        {"click 102\nclick 999\n", "actions: line 2: click 999: no control 999"},
        {"click 999   # a button that is not there\n", "actions: line 1: click 999: no control 999"},
        {"answer ok\n", "actions: line 1: answer ok: no message box is open"},
        {"select 108 5\n", "actions: line 1: select 108 5: position 5 is out of range \\(2 items\\)"},
        {"click 112\n", "actions: line 1: click 112: the control is disabled"},
        {"type 114 x\n", "actions: line 1: type 114 x: the control is hidden"},
        {"click 105\n", "actions: line 1: click 105: an edit cannot be clicked"},
        {"apply\n", "actions: line 1: apply: the dialog has no apply button"},
        {"page 122\n", "actions: line 1: page 122: no property sheet is open"},
        {"\nfrobnicate 3\n", "actions: line 2: frobnicate 3: unknown action"},
        {"scroll 107 sideways\n", "actions: line 1: scroll 107 sideways: a control id and lineup"},
        {"wait soon\n", "actions: line 1: wait soon: milliseconds are needed"},
        {"ok now\n", "actions: line 1: ok now: takes nothing more"},
        {"tray 840 wiggle\n", "actions: line 1: tray 840 wiggle: an icon id and lbuttonup"},
        {"tray 840 rbuttonup\n", "actions: line 1: tray 840 rbuttonup: no notification-area icon 840"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        EXPECT_EXIT(RunOnTestDialog(c.actions), testing::ExitedWithCode(2), c.message);
    }
}

// Only the environment chooses actions here: the model is reset, so no backend has been picked
// yet.
TEST_F(ActionsDeathTest, TheEnvironmentSwitchesEveryProgramToActions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string actions = root() + "/actions.txt";
    std::ofstream(actions) << "click 102\ndump\n";
    // The actions run out, which cancels the dialog, and the dump must show 102 checked. Exit 7
    // proves that both happened.
    EXPECT_EXIT(
        {
            tz::user::ResetModel();  // no backend chosen yet: the environment decides
            tz::user::RegisterDialogTemplate(TestModule(), TestTemplate());
            setenv("TZ9050LB_UI_ACTIONS", actions.c_str(), 1);
            setenv("TZ9050LB_UI_DUMP", DumpPath().c_str(), 1);
            INT_PTR result = DialogBoxParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), nullptr, AskingProc, 0);
            std::string dump = ReadAll(DumpPath());
            bool checked = dump.find("102\tcheck\t自动\tchecked\n") != std::string::npos;
            std::exit(result == IDCANCEL && checked ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
    unsetenv("TZ9050LB_UI_ACTIONS");
    // The file is rewritten so that its second line names a control that does not exist. The run
    // set up through the environment must also stop with status 2.
    std::ofstream(actions) << "click 102\nclick 0\n";
    EXPECT_EXIT(
        {
            tz::user::ResetModel();
            tz::user::RegisterDialogTemplate(TestModule(), TestTemplate());
            setenv("TZ9050LB_UI_ACTIONS", actions.c_str(), 1);
            DialogBoxParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), nullptr, AskingProc, 0);
            std::exit(0);
        },
        testing::ExitedWithCode(2), "actions: line 2: click 0: no control 0");
}

}  // namespace
