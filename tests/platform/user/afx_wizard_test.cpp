// A wizard on the application framework, as a setup program makes one: an
// application whose main window is a CPropertySheet in wizard mode with
// three pages of its own (a welcome, a page whose one-shot timer runs work
// with a wait that dispatches messages and asks for an address in a dialog,
// and a finish page). Routing by OnWizardNext's answer, the buttons each
// page sets, the sheet's Cancel hidden or disabled, the finish text, and the
// actions runner's next, back, finish and await with their refusals.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/property_sheet.h"
#include "platform/machine/clock.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/controls.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using tz::user::DialogItem;
using Log = std::vector<std::string>;

// Template ids of the three pages and the address dialog. RegisterTemplates registers each one
// under its id, and the pages and CAddressDlg load them by that id, so the two must agree.
constexpr UINT kWelcome = 301, kWork = 302, kDone = 303, kAddressDialog = 310;
// Control ids inside those templates. kAddress is the IP address control of the address dialog,
// which the action scripts name as 1031. kKeepOpen is the done page's check box that makes
// OnWizardFinish refuse.
constexpr int kRestart = 3011, kStepLine = 3020, kProgress = 3021, kAddressLine = 3022, kKeepOpen = 3031,
              kAddress = 1031;

// What the program did, for the tests to read.
struct Program {
    // Index passed to CTestSheet's constructor as the page shown first; 2 opens the wizard on the
    // done page.
    UINT startPage = 0;
    // The routing test's cases show the effect: -1 keeps the welcome page, 0 goes on to the work
    // page, and a template id such as kDone jumps to that page.
    LRESULT welcomeNext = 0;  // OnWizardNext's answer on the welcome page
    // Every page hook appends a line here through Heard, so the tests can compare the exact order
    // of activation, leaving, cancelling and finishing.
    Log heard;
    // Whatever the sheet's DoModal returned: ID_WIZFINISH when a Finish was accepted, IDCANCEL
    // when the user left without one.
    INT_PTR result = 0;
    // With the default of 1000, one run of the work takes 3000 ms of tick count. 40000 stretches
    // the work well past the time an await waits for the user.
    DWORD stepMs = 1000;  // each of the work's three steps waits this long
    // Tick counts taken at the start and the end of OnTimer's work. Only their difference is
    // checked, on the machine's clock.
    DWORD workStarted = 0, workEnded = 0;
    // Filled by CAddressDlg::OnOK from the IP control, with the first field in [0].
    BYTE address[4] = {};
    // Recorded in OnOK: true when the main window was disabled while the modal address dialog was
    // open.
    bool ownerDisabledInDialog = false;
};
// Set only between AfxWizardTest's SetUp and TearDown. Every page and dialog reads and writes
// through it, so their hooks must not run outside a test.
Program* g_program = nullptr;

void Heard(const std::string& line) { g_program->heard.push_back(line); }

// The program's own wait: it dispatches what comes until the tick count has
// moved by `ms`, polling without sleeping.
void WaitPumping(DWORD ms) {
    // The start is read once. The unsigned subtraction on the next line still gives the elapsed
    // time if the DWORD count wraps.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        // PM_NOREMOVE only looks at the queue, and GetMessageW then takes the message. An empty
        // queue therefore never blocks, and the loop goes on reading the clock.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // GetMessageW returns zero for WM_QUIT. The wait then returns at once, with the quit
            // message already taken off the queue.
            if (!GetMessageW(&msg, nullptr, 0, 0)) return;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Modal dialog that copies the four fields of its IP address control into a four-byte buffer owned
// by the caller when OK is pressed.
class CAddressDlg : public CDialog {
public:
    // bytes must point at four writable bytes that outlive the dialog; the work page passes
    // Program::address.
    explicit CAddressDlg(BYTE* bytes) : CDialog(AfxGetInstanceHandle(), kAddressDialog), bytes_(bytes) {}

protected:
    // The bytes and the owner check are written before the fill check. A refused OK therefore
    // still leaves the partly entered address in the buffer, and the dialog stays open.
    void OnOK() override {
        DWORD packed = 0;
        // The return value is the number of fields that hold a value. With "10..0.1", as the
        // actions test types, it is below 4.
        const auto filled = ::SendMessageW(GetDlgItem(kAddress), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed));
        bytes_[0] = FIRST_IPADDRESS(packed);
        bytes_[1] = SECOND_IPADDRESS(packed);
        bytes_[2] = THIRD_IPADDRESS(packed);
        bytes_[3] = FOURTH_IPADDRESS(packed);
        // The main window is the sheet while CWizardApp's DoModal runs, so AfxGetMainWnd is not
        // null here.
        g_program->ownerDisabledInDialog = !::IsWindowEnabled(AfxGetMainWnd()->m_hWnd);
        // When a field is empty, the dialog warns in a message box and returns without
        // CDialog::OnOK. The actions test closes the box with "answer ok" and then types again.
        if (filled < 4) {
            AfxMessageBox("IP\xca\xe4\xc8\xeb\xb4\xed\xce\xf3", MB_ICONWARNING);  // IP输入错误
            return;
        }
        CDialog::OnOK();
    }

private:
    BYTE* bytes_;
};

// First page. Its answer to Next comes from program.welcomeNext, and it allows Cancel.
class CWelcomePage : public CPropertyPage {
public:
    CWelcomePage() : CPropertyPage(kWelcome) {}
    BOOL OnSetActive() override {
        Heard("welcome active");
        // GetParent is the sheet because CTestSheet added this page with AddPage. Only Next is
        // offered, so Back is disabled and Finish is hidden, as the button test checks.
        static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_NEXT);
        return CPropertyPage::OnSetActive();
    }
    LRESULT OnWizardNext() override {
        Heard("welcome next");
        return g_program->welcomeNext;
    }
    // Returning TRUE lets the wizard end; the cancel test expects IDCANCEL right after "welcome
    // cancel".
    BOOL OnQueryCancel() override {
        Heard("welcome cancel");
        return TRUE;
    }
    // Only the SetActivePage test expects this line. The logs of the tests that leave by Next do
    // not contain it.
    BOOL OnKillActive() override {
        Heard("welcome left");
        return CPropertyPage::OnKillActive();
    }
};

// The work starts from a timer, so OnSetActive returns and the page appears before the long work
// runs.
class CWorkPage : public CPropertyPage {
public:
    CWorkPage() : CPropertyPage(kWork) {}

protected:
    BOOL OnInitDialog() override {
        // Range 0..30 with a step of 10, so each of the three steps advances the bar by 10. The
        // dumps show 10 during step 2 and 30 at the end.
        CPropertyPage::OnInitDialog();
        ::SendMessageW(GetDlgItem(kProgress), PBM_SETRANGE, 0, MAKELPARAM(0, 30));
        ::SendMessageW(GetDlgItem(kProgress), PBM_SETSTEP, 10, 0);
        return TRUE;
    }
    BOOL OnSetActive() override {
        Heard("work active");
        auto* sheet = static_cast<CPropertySheet*>(GetParent());
        // Back and Next are both disabled, and Cancel too, for as long as the work runs. The death
        // tests expect next and cancel to be refused then.
        sheet->SetWizardButtons(0);
        ::EnableWindow(sheet->GetDlgItem(IDCANCEL), FALSE);
        ::SendMessageW(GetDlgItem(kProgress), PBM_SETPOS, 0, 0);
        // Each activation resets the bar and starts timer 1 anew, so going Back and then Next runs
        // the whole work again, as the actions test does.
        SetTimer(1, 100);
        return CPropertyPage::OnSetActive();
    }
    const MessageMapEntry* GetMessageMap() const override {
        // Sends WM_TIMER to OnTimer; the zero entry ends the map.
        static const MessageMapEntry map[] = {{WM_TIMER, 0, MapHandler(&CWorkPage::OnTimer)}, {0, 0, nullptr}};
        return map;
    }

private:
    LRESULT OnTimer(WPARAM id, LPARAM) {
        // Only timer 1 counts. It is killed before the work starts, because the work pumps
        // messages and further ticks would start the work again inside itself.
        if (id != 1) return 0;
        KillTimer(1);
        Heard("work runs");
        g_program->workStarted = GetTickCount();
        for (int step = 1; step <= 3; ++step) {
            // The step text is set before its wait. During the wait of step N the line shows step
            // N, while the bar still shows step N-1 (for example "第2步" with 10).
            SetDlgItemText(kStepLine, ("\xb5\xda" + std::to_string(step) + "\xb2\xbd").c_str());  // 第N步
            WaitPumping(g_program->stepMs);
            ::SendMessageW(GetDlgItem(kProgress), PBM_STEPIT, 0, 0);
            // After step 1's wait and advance, the modal address dialog opens and the work waits
            // inside DoModal. The address it returns is written to the address line.
            if (step == 1) {
                CAddressDlg dialog(g_program->address);
                dialog.DoModal();
                const BYTE* a = g_program->address;
                SetDlgItemText(kAddressLine, (std::to_string(a[0]) + "." + std::to_string(a[1]) + "." +
                                              std::to_string(a[2]) + "." + std::to_string(a[3]))
                                                 .c_str());
            }
        }
        // The test expects exactly three times stepMs between workStarted and this value.
        g_program->workEnded = GetTickCount();
        auto* sheet = static_cast<CPropertySheet*>(GetParent());
        ::EnableWindow(sheet->GetDlgItem(IDCANCEL), TRUE);
        // Cancel, Back and Next come back only here, which is what "await next" waits for.
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        Heard("work done");
        return 0;
    }
};

// Last page: Finish only, the sheet's Cancel hidden, and its own Finish text. Checking kKeepOpen
// makes Finish refuse.
class CDonePage : public CPropertyPage {
public:
    CDonePage() : CPropertyPage(kDone) {}
    BOOL OnSetActive() override {
        Heard("done active");
        auto* sheet = static_cast<CPropertySheet*>(GetParent());
        sheet->SetWizardButtons(PSWIZB_FINISH);
        ::ShowWindow(sheet->GetDlgItem(IDCANCEL), SW_HIDE);
        sheet->SetFinishText("\xcd\xea\xb3\xc9");  // 完成
        return CPropertyPage::OnSetActive();
    }
    BOOL OnWizardFinish() override {
        const bool keep = IsDlgButtonChecked(m_hWnd, kKeepOpen) == BST_CHECKED;
        Heard(keep ? "finish refused" : "finish");
        // FALSE keeps the wizard open and logs "finish refused". The button test checks that the
        // sheet is still visible, then unchecks the box and finishes.
        return !keep;
    }
    // None of the logs the shown tests expect contain this line.
    void OnReset() override { Heard("done reset"); }
};

// The pages are members, so they live exactly as long as the sheet. Wizard mode is set in the
// constructor, before DoModal.
class CTestSheet : public CPropertySheet {
public:
    // 安装向导
    CTestSheet() : CPropertySheet("\xb0\xb2\xd7\xb0\xcf\xf2\xb5\xbc", nullptr, g_program->startPage) {
        // The order of AddPage gives indices 0, 1 and 2, which SetActivePage, GetPage and
        // SheetPages()[2] use.
        AddPage(&welcome_);
        AddPage(&work_);
        AddPage(&done_);
        SetWizardMode();
    }

protected:
    // CWizardApp sets m_pMainWnd before DoModal, so every expected log begins with "sheet made,
    // main window yes".
    BOOL OnInitDialog() override {
        Heard(std::string("sheet made, main window ") + (AfxGetMainWnd() == this ? "yes" : "no"));
        return TRUE;
    }

private:
    CWelcomePage welcome_;
    CWorkPage work_;
    CDonePage done_;
};

// Registers all four templates on the module. This must happen before the sheet or the dialog is
// created.
void RegisterTemplates(HINSTANCE module) {
    // Pages are child controls inside the sheet; only the address dialog is a popup with a
    // caption.
    const DWORD page = WS_CHILD | DS_CONTROL | DS_SETFONT;
    tz::user::RegisterDialogTemplate(
        module, {static_cast<WORD>(kWelcome), page, u"欢迎", 0, 0, 240, 120, u"宋体", 9,
                 {DialogItem{3010, u"Static", SS_LEFT, u"欢迎使用安装向导", 10, 10, 200, 10},
                  DialogItem{kRestart, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"立即重新启动", 10, 30, 100, 10}}});
    tz::user::RegisterDialogTemplate(
        module, {static_cast<WORD>(kWork), page, u"安装", 0, 0, 240, 120, u"宋体", 9,
                 {DialogItem{kStepLine, u"Static", SS_LEFT, u"", 10, 10, 200, 10},
                  DialogItem{kProgress, PROGRESS_CLASSW, 0, u"", 10, 30, 200, 10},
                  DialogItem{kAddressLine, u"Static", SS_LEFT, u"", 10, 50, 200, 10}}});
    tz::user::RegisterDialogTemplate(
        module, {static_cast<WORD>(kDone), page, u"完成", 0, 0, 240, 120, u"宋体", 9,
                 {DialogItem{3030, u"Static", SS_LEFT, u"安装完成", 10, 10, 200, 10},
                  DialogItem{kKeepOpen, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"保持打开", 10, 30, 100, 10}}});
    tz::user::RegisterDialogTemplate(
        module, {static_cast<WORD>(kAddressDialog), WS_POPUP | WS_CAPTION | DS_SETFONT, u"设置网络打印机", 0, 0, 187,
                 90, u"宋体", 9,
                 {DialogItem{-1, u"Static", SS_LEFT, u"请输入网络打印机IP地址：", 10, 10, 150, 10},
                  DialogItem{kAddress, WC_IPADDRESSW, WS_TABSTOP, u"", 10, 30, 100, 14},
                  DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"确定", 30, 65, 50, 14},
                  DialogItem{IDCANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"取消", 100, 65, 50, 14}}});
}

class CWizardApp : public CWinApp {
public:
    // The whole wizard runs modally inside InitInstance. Returning FALSE skips Run's message loop,
    // and RunProgram still expects an exit code of 0.
    BOOL InitInstance() override {
        RegisterTemplates(AfxGetInstanceHandle());
        CTestSheet sheet;
        m_pMainWnd = &sheet;
        g_program->result = sheet.DoModal();
        // Cleared before the sheet on the stack is destroyed, so the main window pointer is left
        // pointing at nothing only while it is null.
        m_pMainWnd = nullptr;
        return FALSE;
    }
};

// Points g_program at this test's Program for the time of each test.
class AfxWizardTest : public tz::test::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        g_program = &program;
    }
    void TearDown() override {
        g_program = nullptr;
        UserTest::TearDown();
    }
    // Runs the program to its end, on the scripted user's steps or on
    // actions (with their dumps in dump()).
    void RunProgram() {
        // The CWinApp on the stack is the one AfxWinMain uses, so it must stay alive during the
        // call.
        CWizardApp app;
        char name[] = "TestSetup.exe";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(AfxWinMain(1, argv), 0);
    }
    void RunOnActions(const std::string& actions) {
        // The dump path is the same file that dump() reads back.
        tz::user::actions::UseActions(actions, root() + "/dump.txt");
        RunProgram();
    }
    std::string dump() {
        std::ifstream in(root() + "/dump.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Takes the first top-level window as the sheet. This holds while the wizard is the first
    // window open.
    static HWND Sheet() { return tz::user::TopLevelWindows().front(); }
    static int ActiveTemplate() {
        // The index of the active page in the sheet's list of templates gives the template id of
        // the page shown.
        return tz::user::SheetPageTemplates(Sheet())[static_cast<size_t>(tz::user::ActivePage(Sheet()))];
    }
    static std::string Click(int id) { return tz::user::Click(GetDlgItem(Sheet(), id)); }
    Program program;
};

TEST_F(AfxWizardTest, TheWelcomePagesAnswerToNextRoutesTheWizard) {
    struct Case {
        LRESULT answer;
        UINT shown;  // the template shown after Next
    };
    const Case cases[] = {{-1, kWelcome}, {0, kWork}, {kDone, kDone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Reset for each case, so heard and result do not carry over from one case to the next.
        program = Program{};
        program.welcomeNext = c.answer;
        UINT shown = 0;
        // The first step presses Next and the second reads which page is shown. The result check
        // then expects the run to end with IDCANCEL.
        Script({[&] { EXPECT_EQ(Click(ID_WIZNEXT), ""); }, [&] { shown = static_cast<UINT>(ActiveTemplate()); }});
        RunProgram();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(program.result, IDCANCEL) << "the user left without finishing";
    }
}

TEST_F(AfxWizardTest, EachPageSetsItsButtonsAndTheSheetsCancel) {
    // Jumps straight from the welcome page to the done page, so the work page is never activated.
    program.welcomeNext = kDone;
    HWND sheet = nullptr;
    Script({[&] {
                sheet = Sheet();
                EXPECT_TRUE(tz::user::IsWizard(sheet));
                EXPECT_EQ(GetDlgItem(sheet, IDHELP), nullptr) << "no help without PSH_HASHELP";
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, ID_WIZBACK)));
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, ID_WIZNEXT)));
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, ID_WIZFINISH)));
                EXPECT_EQ(Click(ID_WIZNEXT), "");
            },
            [&] {
                // Finish with its text, Back and Next gone, Cancel hidden.
                for (int id : {ID_WIZBACK, ID_WIZNEXT, IDCANCEL}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, id)));
                HWND finish = GetDlgItem(sheet, ID_WIZFINISH);
                EXPECT_TRUE(IsWindowVisible(finish));
                EXPECT_TRUE(IsWindowEnabled(finish));
                EXPECT_EQ(tz::user::ShownText(finish), u"完成");
                // SheetPages(sheet)[2] is the done page. Checking its box makes the next Finish
                // refused.
                EXPECT_EQ(tz::user::Click(GetDlgItem(tz::user::SheetPages(sheet)[2], kKeepOpen)), "");
                EXPECT_EQ(Click(ID_WIZFINISH), "");
                EXPECT_TRUE(IsWindowVisible(sheet)) << "the page kept the wizard open";
            },
            [&] {
                // A second click on the auto check box clears it again, so this Finish is
                // accepted.
                EXPECT_EQ(tz::user::Click(GetDlgItem(tz::user::SheetPages(sheet)[2], kKeepOpen)), "");
                EXPECT_EQ(Click(ID_WIZFINISH), "");
            }});
    RunProgram();
    EXPECT_EQ(program.result, ID_WIZFINISH);
    EXPECT_EQ(program.heard, (Log{"sheet made, main window yes", "welcome active", "welcome next", "done active",
                                  "finish refused", "finish"}));
}

// The whole way through on actions: the work page's timer runs its three
// steps with waits that dispatch messages; `await` sees the address dialog
// that the work opens, and the Next that it enables at its end.
TEST_F(AfxWizardTest, ActionsStepThroughTheWizardWhileItsWorkRuns) {
    // "10..0.1" leaves a field empty, so OK brings up the warning and "answer ok" closes it. "wait
    // 500" falls inside step 2's wait. After back and next the work runs again with 192.168.1.20.
    RunOnActions(
        "dump\n"
        "next\n"
        "await 1031\n"
        "dump\n"
        "type 1031 10..0.1\n"
        "ok\n"
        "answer ok\n"
        "type 1031 10.0.0.1\n"
        "ok\n"
        "wait 500\n"
        "dump\n"
        "await next\n"
        "dump\n"
        "back\n"
        "next\n"
        "await 1031\n"
        "type 1031 192.168.1.20\n"
        "ok\n"
        "await next\n"
        "next\n"
        "dump\n"
        "finish\n");
    EXPECT_EQ(program.result, ID_WIZFINISH);
    EXPECT_EQ(program.heard,
              (Log{"sheet made, main window yes", "welcome active", "welcome next", "work active", "work runs",
                   "work done", "welcome active", "welcome next", "work active", "work runs", "work done",
                   "done active", "finish"}));
    // The work ran twice, but workStarted and workEnded are overwritten on the second run, so this
    // measures that run alone.
    EXPECT_EQ(program.workEnded - program.workStarted, 3000u) << "three waits of 1000 ms on the machine's clock";
    // The second run's address overwrites the first one.
    const BYTE expected[4] = {192, 168, 1, 20};
    EXPECT_EQ(std::vector<BYTE>(program.address, program.address + 4), std::vector<BYTE>(expected, expected + 4));
    EXPECT_TRUE(program.ownerDisabledInDialog) << "the dialog is owned by the main window";

    const std::string d = dump();
    // The sheet's buttons as dumped on the welcome page: Back disabled, Finish disabled and
    // hidden, and Cancel (id 2) enabled.
    const std::string sheetButtons =
        "12323\tbutton\t< 上一步(&B)\tdisabled\n"
        "12324\tbutton\t下一步(&N) >\t\n"
        "12325\tbutton\t完成\tdisabled hidden\n"
        "2\tbutton\t取消\t\n";
    EXPECT_NE(d.find("window 安装向导\n3010\tstatic\t欢迎使用安装向导\t\n3011\tcheck\t立即重新启动\t\n" + sheetButtons),
              std::string::npos)
        << d;
    // The work waits for the address: its first step done, the sheet's buttons off.
    EXPECT_NE(d.find("3020\tstatic\t第1步\t\n3021\tprogress\t10\t\n3022\tstatic\t\t\n"
                     "12323\tbutton\t< 上一步(&B)\tdisabled\n12324\tbutton\t下一步(&N) >\tdisabled\n"
                     "12325\tbutton\t完成\tdisabled hidden\n2\tbutton\t取消\tdisabled\n"
                     "window 设置网络打印机\n-1\tstatic\t请输入网络打印机IP地址：\t\n1031\tipaddress\t...\t\n"),
              std::string::npos)
        << d;
    // The user acts while the work waits between its steps.
    EXPECT_NE(d.find("3020\tstatic\t第2步\t\n3021\tprogress\t10\t\n3022\tstatic\t10.0.0.1\t\n"
                     "12323\tbutton\t< 上一步(&B)\tdisabled\n"),
              std::string::npos)
        << d;
    // Dumped after "await next": the bar is at 30 and Back and Next are enabled again.
    EXPECT_NE(d.find("3020\tstatic\t第3步\t\n3021\tprogress\t30\t\n3022\tstatic\t10.0.0.1\t\n"
                     "12323\tbutton\t< 上一步(&B)\t\n12324\tbutton\t下一步(&N) >\t\n"),
              std::string::npos)
        << d;
    // The done page: Back and Next hidden, Finish enabled, and Cancel hidden.
    EXPECT_NE(d.find("3030\tstatic\t安装完成\t\n3031\tcheck\t保持打开\t\n"
                     "12323\tbutton\t< 上一步(&B)\tdisabled hidden\n12324\tbutton\t下一步(&N) >\tdisabled hidden\n"
                     "12325\tbutton\t完成\t\n2\tbutton\t取消\thidden\n"),
              std::string::npos)
        << d;
}

// The time the program works does not count against an `await`: two steps
// of 40 s each pass before Next comes, longer than an await waits for the
// user.
TEST_F(AfxWizardTest, AnAwaitLastsAsLongAsTheProgramWorks) {
    // Three steps of 40000 ms each, so 120000 ms pass between start and end.
    program.stepMs = 40000;
    RunOnActions("next\nawait 1031\ntype 1031 10.0.0.1\nok\nawait next\nnext\nfinish\n");
    EXPECT_EQ(program.result, ID_WIZFINISH);
    EXPECT_EQ(program.workEnded - program.workStarted, 120000u);
}

// Headless, the texts of the controls asked for are told as they change:
// the work page's step line and the address line, not the welcome text.
TEST_F(AfxWizardTest, ActionsEchoTheLinesAskedForAsTheyChange) {
    // An empty dump path writes no dump file.
    tz::user::actions::UseActions("next\nawait 1031\ntype 1031 10.0.0.1\nok\nawait next\nnext\nfinish\n", "");
    // Texts of these ids are echoed with the prefix "setup" when they change. 3010 keeps its
    // template text, so it never appears.
    tz::user::actions::EchoTexts("setup", {kStepLine, kAddressLine, 3010});
    testing::internal::CaptureStdout();
    RunProgram();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "setup: 第1步\nsetup: 10.0.0.1\nsetup: 第2步\nsetup: 第3步\n");
    EXPECT_EQ(program.result, ID_WIZFINISH);
}

// The program moves between the pages itself, and names the sheet anew.
TEST_F(AfxWizardTest, TheSheetsPagesAsTheProgramSeesThem) {
    // Index 2 opens the wizard on the done page.
    program.startPage = 2;
    auto sheet = [] { return static_cast<CPropertySheet*>(AfxGetMainWnd()); };
    // Room for 32 characters, cut down to the count that GetWindowTextW returns.
    std::u16string title(32, u'\0');
    Script({[&] {
        EXPECT_EQ(ActiveTemplate(), static_cast<int>(kDone)) << "the start page the sheet was made with";
        EXPECT_EQ(sheet()->GetPageCount(), 3);
        EXPECT_EQ(sheet()->GetActiveIndex(), 2);
        EXPECT_EQ(sheet()->GetActivePage(), sheet()->GetPage(2));
        EXPECT_EQ(sheet()->GetPageIndex(sheet()->GetPage(1)), 1);
        EXPECT_EQ(sheet()->GetPage(3), nullptr);
        EXPECT_EQ(sheet()->GetPage(0)->GetParent(), sheet());
        // Moving to index 0 logs "welcome active". Moving back to 2 logs "welcome left" and "done
        // active". Index 3 is out of range, so the call returns FALSE and logs nothing.
        EXPECT_TRUE(sheet()->SetActivePage(0));
        EXPECT_EQ(ActiveTemplate(), static_cast<int>(kWelcome));
        EXPECT_TRUE(sheet()->SetActivePage(sheet()->GetPage(2)));
        EXPECT_EQ(sheet()->GetActiveIndex(), 2);
        EXPECT_FALSE(sheet()->SetActivePage(3));
        sheet()->SetTitle("\xcd\xea\xb3\xc9");  // 完成
        title.resize(static_cast<size_t>(GetWindowTextW(sheet()->m_hWnd, title.data(), 32)));
        EXPECT_EQ(Click(ID_WIZFINISH), "");
    }});
    RunProgram();
    EXPECT_EQ(title, u"完成");
    EXPECT_EQ(program.result, ID_WIZFINISH);
    EXPECT_EQ(program.heard, (Log{"sheet made, main window yes", "done active", "welcome active", "welcome left",
                                  "done active", "finish"}));
}

// The name ends in DeathTest, which gtest treats as a death test suite and runs before other
// tests.
class AfxWizardDeathTest : public AfxWizardTest {};

TEST_F(AfxWizardDeathTest, WizardActionsThatCannotBeDoneStopTheRun) {
    // The threadsafe style runs each death test in a fresh run of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* actions;
        const char* message;
    };
    const Case cases[] = {
        {"back\n", "actions: line 1: back: the control is disabled"},
        {"finish\n", "actions: line 1: finish: the control is hidden"},
        {"next\nnext\n", "actions: line 2: next: the control is disabled"},
        // Half a second into the work, while it waits between its steps.
        {"next\nwait 500\nnext\n", "actions: line 3: next: the control is disabled"},
        {"next\ncancel\n", "actions: line 2: cancel: the sheet's Cancel is disabled"},
        {"next\nawait 1031\nanswer ok\n", "actions: line 3: answer ok: no message box is open"},
        {"await\n", "actions: line 1: await: a control id, next, back or finish is needed"},
        {"await soon\n", "actions: line 1: await soon: a control id, next, back or finish is needed"},
        {"next 2\n", "actions: line 1: next 2: takes nothing more"},
        // What never comes: on the welcome page, and after the work is done.
        {"await 999\n", "actions: line 1: await 999: it did not come in 60 s of waiting for the user"},
        {"next\nawait 1031\ntype 1031 10.0.0.1\nok\nawait 999\n",
         "actions: line 5: await 999: it did not come in 60 s of waiting for the user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        // Each refused action must stop the process with exit code 2 and a message matching the
        // case's text.
        EXPECT_EXIT(RunOnActions(c.actions), testing::ExitedWithCode(2), c.message);
    }
    // Next while only an ordinary dialog is open must stop the run. std::exit(0) would fail the
    // expected exit code of 2 if the dialog returned.
    EXPECT_EXIT(
        {
            tz::user::actions::UseActions("next\n", "");
            DialogBoxParamW(tz::test::TestModule(), MAKEINTRESOURCEW(tz::test::kTestTemplate), nullptr, nullptr, 0);
            std::exit(0);
        },
        testing::ExitedWithCode(2), "actions: line 1: next: no wizard is open");
}

TEST_F(AfxWizardTest, CancelOnTheWelcomePageAsksThePageAndEndsTheWizard) {
    RunOnActions("cancel\n");
    EXPECT_EQ(program.result, IDCANCEL);
    EXPECT_EQ(program.heard, (Log{"sheet made, main window yes", "welcome active", "welcome cancel"}));
}

// Calls a setup program makes at its start, with a message box answered by Cancel.
TEST_F(AfxWizardTest, TheApplicationsCallsAtItsStart) {
    struct App : CWinApp {
        BOOL InitInstance() override {
            INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
            ok = InitCommonControlsEx(&icc) != FALSE;
            AfxEnableControlContainer();
            SetRegistryKey("\xd3\xa6\xd3\xc3\xb3\xcc\xd0\xf2");  // 应用程序
            answer = AfxMessageBox("\xb0\xb2\xc8\xab", MB_OKCANCEL);  // 安全
            return FALSE;
        }
        bool ok = false;
        int answer = 0;
    } app;
    std::string caption;
    Script({[&] {
        // The message box is taken as the last top-level window.
        HWND box = tz::user::TopLevelWindows().back();
        std::u16string text(64, u'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(box, text.data(), 64)));
        caption = tz::text::Utf16ToUtf8(text);
        EXPECT_EQ(tz::user::Click(GetDlgItem(box, IDCANCEL)), "");
    }});
    // The caption and the profile name are this file name without its directory and extension.
    char name[] = "C:\\setup\\TZ9050LBSetup.exe";
    char* argv[] = {name, nullptr};
    // Even though InitInstance returns FALSE, AfxWinMain exits with 0.
    EXPECT_EQ(AfxWinMain(1, argv), 0);
    EXPECT_TRUE(app.ok);
    EXPECT_EQ(app.answer, IDCANCEL);
    EXPECT_EQ(caption, "TZ9050LBSetup") << "the application is named by its program file";
    EXPECT_STREQ(app.m_pszRegistryKey, "\xd3\xa6\xd3\xc3\xb3\xcc\xd0\xf2");
    EXPECT_STREQ(app.m_pszProfileName, "TZ9050LBSetup");
}

}  // namespace
