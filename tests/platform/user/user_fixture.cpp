/*
 * Prepares each user-model test: SetUp gives it a virtual clock, an empty window model, a
 * ScriptedUser backend fed from the test's `steps`, the registered test template and TestProc
 * logging into the test's `log`. TearDown undoes these in reverse order. OpenTestDialog creates
 * the template's dialog modeless with TestProc, which turns each message it handles into a short
 * string such as "command 105 0".
 */
#include "tests/platform/user/user_fixture.h"

#include "platform/machine/clock.h"
#include "platform/text/text.h"

namespace tz::test {

namespace {

// Set only between SetUp and TearDown; while it is null TestProc answers FALSE to everything, so
// nothing is logged into a finished test.
std::vector<std::string>* g_log = nullptr;

INT_PTR TestProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!g_log) return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        // Logs the creation parameter, e.g. "init 7" for OpenTestDialog's dialog.
        g_log->push_back("init " + std::to_string(lParam));
        return TRUE;
    case WM_COMMAND:
        g_log->push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        return TRUE;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The code is cast to int so negative notification codes print with a minus sign; FALSE
        // leaves the default handling to go on.
        g_log->push_back("notify " + std::to_string(hdr->idFrom) + " " + std::to_string(static_cast<int>(hdr->code)));
        return FALSE;
    }
    case WM_CONTEXTMENU:
        g_log->push_back("contextmenu " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wParam))));
        return TRUE;
    case WM_HELP:
        g_log->push_back("help " + std::to_string(reinterpret_cast<HELPINFO*>(lParam)->iCtrlId));
        return TRUE;
    case WM_VSCROLL:
    case WM_HSCROLL:
        // Logs direction, scroll code, position and the sending control's id, e.g. "vscroll <code>
        // <pos> 107".
        g_log->push_back(std::string(msg == WM_VSCROLL ? "vscroll " : "hscroll ") + std::to_string(LOWORD(wParam)) +
                         " " + std::to_string(HIWORD(wParam)) + " " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(lParam))));
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

tz::user::DialogTemplate TestTemplate() {
    using tz::user::DialogItem;
    tz::user::DialogTemplate t{kTestTemplate, WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, u"测试对话框", 0, 0, 200, 150,
                               u"MS Shell Dlg", 8, {}};
    t.items = {
        DialogItem{kCheck, u"Button", BS_CHECKBOX | WS_TABSTOP, u"手动", 10, 10, 60, 10},
        DialogItem{kAutoCheck, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"自动", 80, 10, 60, 10},
        DialogItem{kRadioA, u"Button", BS_AUTORADIOBUTTON | WS_GROUP, u"左上", 10, 25, 40, 10},
        DialogItem{kRadioB, u"Button", BS_AUTORADIOBUTTON, u"中间", 60, 25, 40, 10},
        DialogItem{kEdit, u"Edit", ES_AUTOHSCROLL | WS_GROUP, u"", 10, 40, 60, 14},
        DialogItem{kNumber, u"Edit", ES_NUMBER, u"", 80, 40, 30, 14},
        DialogItem{kScroll, u"ScrollBar", SBS_VERT, u"", 110, 40, 10, 14},
        DialogItem{kCombo, u"ComboBox", CBS_DROPDOWNLIST, u"", 10, 60, 80, 60},
        DialogItem{kList, u"ListBox", LBS_NOTIFY, u"", 100, 60, 80, 30},
        DialogItem{kSpinBuddy, u"Edit", ES_NUMBER, u"", 10, 80, 30, 14},
        DialogItem{kSpin, u"msctls_updown32", UDS_AUTOBUDDY | UDS_SETBUDDYINT, u"", 40, 80, 10, 14},
        DialogItem{kPush, u"Button", BS_PUSHBUTTON, u"编辑(&E)", 10, 100, 50, 14},
        DialogItem{kOwnerDrawn, u"Button", BS_OWNERDRAW, u"", 140, 10, 50, 40},
        DialogItem{kHiddenLabel, u"Static", SS_LEFT, u"输出纸张尺寸", 10, 120, 80, 8, true},
        DialogItem{kTree, u"SysTreeView32", TVS_HASLINES, u"", 100, 95, 90, 50},
    };
    return t;
}

void UserTest::SetUp() {
    MachineTest::SetUp();
    // The clock stays virtual from here until UseReal in TearDown.
    tz::clock::UseVirtual({SYSTEMTIME{2026, 12, 2, 15, 9, 0, 0, 0}, 1000});
    tz::user::ResetModel();
    // The backend holds a pointer to this test's `steps`, so steps added by Script or pushed
    // directly are the ones it runs.
    tz::user::SetBackend(std::make_unique<ScriptedUser>(&steps));
    tz::user::RegisterDialogTemplate(TestModule(), TestTemplate());
    g_log = &log;
}

void UserTest::TearDown() {
    g_log = nullptr;
    tz::user::ResetModel();
    tz::clock::UseReal();
    MachineTest::TearDown();
}

void UserTest::Script(std::vector<std::function<void()>> s) {
    // Appended after any steps still queued, not replacing them.
    for (auto& step : s) steps.push_back(std::move(step));
}

HWND UserTest::OpenTestDialog() {
    HWND dlg = CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), nullptr, TestProc, 7);
    // Cleared after creation, so "init 7" and anything sent while the dialog was built are dropped
    // and the log starts with what the test causes.
    log.clear();
    return dlg;
}

}  // namespace tz::test
