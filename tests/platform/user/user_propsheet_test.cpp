// Property sheets: the notifications of showing, leaving, applying and
// cancelling pages, Apply's state, and wizards' steps.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/user/propsheet.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using tz::test::UserTest;
using Log = std::vector<std::string>;

// Template ids of the three pages; each is also its page's lParam, so the log names pages by them.
constexpr WORD kPageA = 113, kPageB = 122, kPageC = 130;
// The check box that each page template holds; clicking it makes the page report a change to its
// sheet.
constexpr int kPageCheck = 1550;

Log* g_heard = nullptr;
// A pair that has no entry is answered with 0.
std::map<std::pair<int, UINT>, LONG_PTR> g_answers;  // (template, code) -> DWLP_MSGRESULT

// Short names for the log; any notification not listed logs as "other".
const char* CodeName(UINT code) {
    switch (code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_HELP: return "help";
    case PSN_WIZBACK: return "wizback";
    case PSN_WIZNEXT: return "wiznext";
    case PSN_WIZFINISH: return "wizfinish";
    case PSN_QUERYCANCEL: return "querycancel";
    default: return "other";
    }
}

INT_PTR PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // WM_INITDIALOG carries the page's PROPSHEETPAGEW; its lParam is kept in GWLP_USERDATA so
        // that later notifications can name the page.
        auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        SetWindowLongPtrW(page, GWLP_USERDATA, psp->lParam);
        g_heard->push_back("init " + std::to_string(psp->lParam));
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == kPageCheck) {
        // PSM_CHANGED goes to the sheet, the page's parent, and enables Apply.
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        return TRUE;
    }
    if (msg != WM_NOTIFY) return FALSE;
    auto* nm = reinterpret_cast<PSHNOTIFY*>(lParam);
    int id = static_cast<int>(GetWindowLongPtrW(page, GWLP_USERDATA));
    std::string line = std::string(CodeName(nm->hdr.code)) + " " + std::to_string(id);
    // A non-zero lParam marks an apply that closes the sheet ("ok", from OK); zero marks the Apply
    // button ("now").
    if (nm->hdr.code == PSN_APPLY) line += nm->lParam ? " ok" : " now";
    g_heard->push_back(line);
    auto answer = g_answers.find({id, nm->hdr.code});
    // A dialog procedure's return value only says the message was handled, so the answer to the
    // notification is set in DWLP_MSGRESULT.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, answer == g_answers.end() ? 0 : answer->second);
    return TRUE;
}

tz::user::DialogTemplate PageTemplate(WORD id, const char16_t* caption, short cx, short cy) {
    return {id, WS_CHILD | DS_CONTROL, caption, 0, 0, cx, cy, u"MS Shell Dlg", 8,
            {{kPageCheck, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"手动双面打印", 11, 15, 64, 10}}};
}

class SheetTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        g_heard = &log;
        g_answers.clear();
        for (auto t : {PageTemplate(kPageA, u"其他选项", 350, 337), PageTemplate(kPageB, u"关于", 320, 200),
                       PageTemplate(kPageC, u"第三页", 300, 150)})
            tz::user::RegisterDialogTemplate(tz::test::TestModule(), t);
    }
    void TearDown() override {
        g_heard = nullptr;
        UserTest::TearDown();
    }
    // Builds three pages on the stack and runs the sheet modally; it returns PropertySheetW's
    // result.
    INT_PTR Run(DWORD flags = 0) {
        PROPSHEETPAGEW pages[3]{};
        WORD ids[3] = {kPageA, kPageB, kPageC};
        for (int i = 0; i < 3; ++i) {
            pages[i].dwSize = sizeof(PROPSHEETPAGEW);
            // Only page A uses its pszTitle as the tab text and asks for help; pages B and C keep
            // their template captions.
            pages[i].dwFlags = i == 0 ? PSP_USETITLE | PSP_HASHELP : 0;
            pages[i].hInstance = tz::test::TestModule();
            pages[i].pszTemplate = MAKEINTRESOURCEW(ids[i]);
            pages[i].pszTitle = u"其他设置";
            pages[i].pfnDlgProc = PageProc;
            pages[i].lParam = ids[i];
        }
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_PROPSHEETPAGE | flags;
        h.pszCaption = u"TZ9050LB 打印首选项";
        h.nPages = 3;
        h.ppsp = pages;
        return PropertySheetW(&h);
    }
    // The sheet is the newest top-level window while it is open.
    HWND Sheet() { return tz::user::TopLevelWindows().back(); }
    HWND Button(int id) { return GetDlgItem(Sheet(), id); }
};

TEST_F(SheetTest, PagesAreMadeWhenFirstShownAndToldOfEveryStep) {
    Script({[&] {
                EXPECT_EQ(tz::user::SheetPageTitles(Sheet()),
                          (std::vector<std::u16string>{u"其他设置", u"关于", u"第三页"}));
                // Page B has not been shown yet, so no window exists for it.
                EXPECT_EQ(tz::user::SheetPages(Sheet())[1], nullptr);
                EXPECT_FALSE(IsWindowEnabled(Button(ID_APPLY_NOW)));
                EXPECT_NE(Button(IDHELP), nullptr);  // the first page has help
                // ChoosePage and Click return an empty string on success and a reason otherwise.
                EXPECT_EQ(tz::user::ChoosePage(Sheet(), 1), "");
            },
            [&] {
                EXPECT_EQ(tz::user::ChoosePage(Sheet(), 0), "");
                HWND page = tz::user::SheetPages(Sheet())[0];
                EXPECT_EQ(tz::user::Click(GetDlgItem(page, kPageCheck)), "");
                EXPECT_TRUE(IsWindowEnabled(Button(ID_APPLY_NOW)));
                EXPECT_EQ(tz::user::Click(Button(ID_APPLY_NOW)), "");
                EXPECT_FALSE(IsWindowEnabled(Button(ID_APPLY_NOW)));
                EXPECT_EQ(tz::user::Click(Button(IDHELP)), "");
            },
            [&] { EXPECT_EQ(tz::user::Click(Button(IDOK)), ""); }});
    EXPECT_EQ(Run(), 1);
    // Apply first sends PSN_KILLACTIVE to the active page, then PSN_APPLY to each page made so
    // far, in order; page C was never shown and hears nothing.
    EXPECT_EQ(log, (Log{"init 113", "setactive 113",                      // the start page
                        "killactive 113", "init 122", "setactive 122",    // the second tab
                        "killactive 122", "setactive 113",                // back
                        "killactive 113", "apply 113 now", "apply 122 now",  // Apply: pages made so far
                        "help 113",                                       //
                        "killactive 113", "apply 113 ok", "apply 122 ok"}));
    EXPECT_TRUE(tz::user::TopLevelWindows().empty());
}

TEST_F(SheetTest, APageThatRefusesKeepsTheSheetWhereItIs) {
    // A TRUE answer to PSN_KILLACTIVE refuses to leave page A, so both the tab change and the
    // first OK stop at the killactive.
    g_answers[{kPageA, PSN_KILLACTIVE}] = TRUE;
    Script({[&] {
        EXPECT_EQ(tz::user::ChoosePage(Sheet(), 1), "");
        EXPECT_EQ(tz::user::ActivePage(Sheet()), 0);
        EXPECT_EQ(tz::user::Click(Button(IDOK)), "");
        EXPECT_EQ(tz::user::TopLevelWindows().size(), 1u);  // still open
        g_answers.clear();
        // This answer to PSN_APPLY keeps the sheet open after OK and page A active.
        g_answers[{kPageA, PSN_APPLY}] = PSNRET_INVALID_NOCHANGEPAGE;
        EXPECT_EQ(tz::user::Click(Button(IDOK)), "");
        EXPECT_EQ(tz::user::TopLevelWindows().size(), 1u);
    }});
    // Then the user is gone: Cancel resets every page made.
    EXPECT_EQ(Run(), 0);
    // A cancelled sheet returns 0; PSN_QUERYCANCEL and PSN_RESET go only to page A, the only page
    // ever made.
    EXPECT_EQ(log, (Log{"init 113", "setactive 113", "killactive 113", "killactive 113", "killactive 113",
                        "apply 113 ok", "querycancel 113", "reset 113"}));
}

TEST_F(SheetTest, AWizardStepsByItsPagesAnswers) {
    // Answering PSN_WIZNEXT with a template id makes the wizard go to that page, here C, skipping
    // B.
    g_answers[{kPageA, PSN_WIZNEXT}] = kPageC;  // skip the second page
    Script({[&] {
                // A wizard has no Apply button.
                EXPECT_EQ(Button(ID_APPLY_NOW), nullptr);
                EXPECT_EQ(tz::user::ChoosePage(Sheet(), 1), "a wizard's pages are not chosen by tab");
                EXPECT_EQ(tz::user::Click(Button(ID_WIZNEXT)), "");
                // Finish without Next hides Next and shows Finish in its place.
                SendMessageW(Sheet(), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
                EXPECT_FALSE(IsWindowVisible(Button(ID_WIZNEXT)));
                EXPECT_TRUE(IsWindowVisible(Button(ID_WIZFINISH)));
            },
            [&] { EXPECT_EQ(tz::user::Click(Button(ID_WIZFINISH)), ""); }});
    EXPECT_EQ(Run(PSH_WIZARD), 1);
    EXPECT_EQ(log, (Log{"init 113", "setactive 113", "wiznext 113", "init 130", "setactive 130", "wizfinish 130"}));
}

TEST_F(SheetTest, PageHandlesCopyTheDescriptionWithWhatFollowsIt) {
    struct Extended {
        PROPSHEETPAGEW psp;
        int extra;
    } ext{};
    // dwSize covers the whole struct, the int after the PROPSHEETPAGEW included, so the page
    // handle copies the extra field too.
    ext.psp.dwSize = sizeof ext;
    ext.psp.hInstance = tz::test::TestModule();
    ext.psp.pszTemplate = MAKEINTRESOURCEW(kPageA);
    ext.psp.pfnDlgProc = PageProc;
    ext.extra = 77;
    HPROPSHEETPAGE h = CreatePropertySheetPageW(&ext.psp);
    ASSERT_NE(h, nullptr);
    // The copy is taken at creation, so changing the original afterwards leaves 77 in the handle.
    ext.extra = 0;
    EXPECT_EQ(reinterpret_cast<const Extended*>(PropertySheetPageOf(h))->extra, 77);
    EXPECT_TRUE(DestroyPropertySheetPage(h));
    PROPSHEETPAGEW tooSmall{};
    // A dwSize of 8 is smaller than the description, so no page is made.
    tooSmall.dwSize = 8;
    EXPECT_EQ(CreatePropertySheetPageW(&tooSmall), nullptr);
}

}  // namespace
