// The common property sheet: pages added through the function block, and
// the item tree page driven by a user (the actions runner), with the item
// callback's reasons and answers.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cpsui/common_sheet.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using namespace tz::test;

// Recorder for ItemCallback: SetUp points it at the fixture's `calls` and TearDown clears it, so
// the callback may only run while a test of CpsuiTest is running.
std::vector<std::string>* g_calls = nullptr;

// Logs each callback as a short reason name, and answers one case itself: when 方向 is set to its
// second choice (横向), it moves item 3 to its second source and reports the change.
LONG ItemCallback(PCPSUICBPARAM param) {
    static const char* const reasons[] = {"sel", "push", "ecb", "dlgproc", "undo", "extpush", "apply",
                                          "focus", "reverted", "about", "setactive", "killactive"};
    // The names follow the CPSUICB_REASON values in order, from SEL_CHANGED through KILLACTIVE, so
    // Reason indexes the table directly.
    std::string line = reasons[param->Reason];
    // For selection and extended check box changes the line also carries the item's name and its
    // selection before the change, for example "sel 份数 1".
    if (param->Reason == CPSUICB_REASON_SEL_CHANGED || param->Reason == CPSUICB_REASON_ECB_CHANGED)
        line += " " + tz::text::Utf16ToUtf8(param->pCurItem->pName) + " " + std::to_string(param->OldSel);
    g_calls->push_back(line);
    // The sheet must hand back the UserData that Ui() set, unchanged.
    EXPECT_EQ(param->UserData, 55u);
    // Landscape makes the paper come by hand: another item changes.
    if (param->Reason == CPSUICB_REASON_SEL_CHANGED && param->pCurItem == &param->pOptItem[1] &&
        param->pCurItem->Sel == 1) {
        // Item 3 is 纸张来源, whose list is `source`, so Sel 1 picks 手动进纸; it has no OPTIF_CALLBACK,
        // so this change makes no callback of its own.
        param->pOptItem[3].Sel = 1;
        param->pOptItem[3].Flags |= OPTIF_CHANGED;
        // Tells the sheet that items flagged OPTIF_CHANGED were altered here, so the dump after it
        // shows 纸张来源 as 手动进纸.
        return CPSUICB_ACTION_OPTIF_CHANGED;
    }
    return CPSUICB_ACTION_NONE;
}

// Builds a six-item tree whose OPTITEMs point at OPTTYPEs, which point into the OPTPARAM vectors.
// These are members filled once in SetUp and never resized afterwards, so the raw pointers stay
// valid for the whole test.
class CpsuiTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        g_calls = &calls;
        auto param = [](const char16_t* text) {
            OPTPARAM p{};
            p.cbSize = sizeof p;
            p.pData = const_cast<LPWSTR>(text);
            return p;
        };
        orientation = {param(u"纵向"), param(u"横向")};
        // For an up-down arrow, the first OPTPARAM's text is the unit shown after the number (the
        // dump shows "5份"). The second OPTPARAM carries the range in IconID and lParam, here 1 to
        // 999.
        copies = {param(u"份"), param(u"")};
        copies[1].IconID = 1;
        copies[1].lParam = 999;
        source = {param(u"自动选择"), param(u"手动进纸")};
        watermark = {param(u"无"), param(u"机密")};
        // Count comes from the vector's size and pOptParam from its data, so the vector must not
        // change after this.
        auto type = [](BYTE t, std::vector<OPTPARAM>& params) {
            OPTTYPE o{};
            o.cbSize = sizeof o;
            o.Type = t;
            o.Count = static_cast<WORD>(params.size());
            o.pOptParam = params.data();
            return o;
        };
        // Index order matters: items refer to types[0] through types[3] by address.
        types = {type(TVOT_2STATES, orientation), type(TVOT_UDARROW, copies), type(TVOT_LISTBOX, source),
                 type(TVOT_COMBOBOX, watermark)};
        // The extended check box hangs on 水印 (item 4); checking it gives the ecb reason with
        // OldSel 0.
        ecb = EXTCHKBOX{sizeof(EXTCHKBOX), 0, const_cast<LPWSTR>(u"仅首页"), nullptr, nullptr, 0, {}, {}};
        auto item = [](const char16_t* name, BYTE level, DWORD flags, LONG sel, OPTTYPE* t) {
            OPTITEM i{};
            i.cbSize = sizeof i;
            i.Level = level;
            i.Flags = flags;
            i.pName = const_cast<LPWSTR>(name);
            i.Sel = sel;
            i.pOptType = t;
            return i;
        };
        // Item 0 is a level 0 heading with no type, and the rest are its children. Only 方向, 份数 and
        // 水印 call back. The hidden item is left out of the tree dump.
        items = {item(u"文档选项", 0, 0, 0, nullptr),
                 item(u"方向", 1, OPTIF_CALLBACK, 0, &types[0]),
                 item(u"份数", 1, OPTIF_CALLBACK, 1, &types[1]),
                 item(u"纸张来源", 1, 0, 0, &types[2]),
                 item(u"水印", 1, OPTIF_CALLBACK, 0, &types[3]),
                 item(u"隐藏项", 1, OPTIF_HIDE, 0, &types[0])};
        items[4].pExtChkBox = &ecb;
    }
    void TearDown() override {
        g_calls = nullptr;
        UserTest::TearDown();
    }
    // The structure points at the fixture's items, so the fixture must outlive every sheet that is
    // built from it.
    COMPROPSHEETUI Ui() {
        COMPROPSHEETUI ui{};
        ui.cbSize = sizeof ui;
        ui.UserData = 55;
        ui.pfnCallBack = ItemCallback;
        ui.pOptItem = items.data();
        ui.cOptItem = static_cast<WORD>(items.size());
        ui.pOptItemName = const_cast<LPWSTR>(u"文档选项");
        return ui;
    }
    std::vector<std::string> calls;
    std::vector<OPTPARAM> orientation, copies, source, watermark;
    std::vector<OPTTYPE> types;
    EXTCHKBOX ecb{};
    std::vector<OPTITEM> items;
};

TEST_F(CpsuiTest, TheFunctionBlockAddsPagesAndKeepsResults) {
    tz::cpsui::Sheet sheet(u"打印首选项");
    // The argument comes back as lParamInit, and the block starts with no pages.
    PROPSHEETUI_INFO info = sheet.Info(7);
    EXPECT_EQ(info.lParamInit, 7);
    EXPECT_EQ(info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0), 0);
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.hInstance = TestModule();
    psp.pszTemplate = MAKEINTRESOURCEW(kTestTemplate);
    // A plain page yields a nonzero handle.
    LONG_PTR first = info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&psp), 0);
    EXPECT_NE(first, 0);
    COMPROPSHEETUI ui = Ui();
    DWORD added = 0;
    // An item tree page yields its own handle and writes the number of pages it added (1) through
    // the second argument.
    LONG_PTR tree = info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW,
                                         reinterpret_cast<LPARAM>(&ui), reinterpret_cast<LPARAM>(&added));
    EXPECT_NE(tree, 0);
    EXPECT_NE(tree, first);
    EXPECT_EQ(added, 1u);
    // A null page is refused with 0 and is not counted, so the count stays at 2.
    EXPECT_EQ(info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, 0, 0), 0);
    EXPECT_EQ(info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0), 2);
    // Setting a result works only on a handle the block gave out. It returns 1 here, and the sheet
    // keeps the value for ResultOf.
    EXPECT_EQ(info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_SET_RESULT, tree, 1), 1);
    EXPECT_EQ(sheet.ResultOf(reinterpret_cast<HANDLE>(tree)), 1);
    // 999 was never handed out, so it is refused, as is the unknown function 77 below.
    EXPECT_EQ(info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_SET_RESULT, 999, 1), 0);
    EXPECT_EQ(info.pfnComPropSheet(info.hComPropSheet, 77, 0, 0), 0);
}

TEST_F(CpsuiTest, TheItemTreeShowsTheItemsAndCallsBack) {
    tz::cpsui::Sheet sheet(u"打印首选项");
    PROPSHEETUI_INFO info = sheet.Info(0);
    COMPROPSHEETUI ui = Ui();
    info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&ui), 0);
    std::string dump = root() + "/dump.txt";
    // In the tree, position 0 is the heading 文档选项, so positions 1, 2 and 4 are 方向, 份数 and 水印.
    // Scrolling line up raises 份数 from 1 to 2, and typing 5 moves it from 2 to 5.
    tz::user::actions::UseActions(
        "select 1000 1\n"    // 方向
        "click 1004\n"       // 横向
        "select 1000 2\n"    // 份数
        "scroll 1007 lineup\n"
        "type 1006 5\n"
        "select 1000 4\n"    // 水印
        "click 1010\n"
        "dump\n"
        "ok\n",
        dump);
    // OK closes the sheet with 1.
    EXPECT_EQ(sheet.Show(nullptr), 1);
    EXPECT_EQ(items[1].Sel, 1);
    EXPECT_EQ(items[2].Sel, 5);
    EXPECT_EQ(items[3].Sel, 1);  // by the callback
    EXPECT_TRUE(items[4].Flags & OPTIF_ECB_CHECKED);
    EXPECT_TRUE(items[2].Flags & OPTIF_CHANGED);
    // Showing the page gives setactive first, and OK gives killactive then apply. 纸张来源 has no
    // entry, because only the callback changed it.
    EXPECT_EQ(calls, (std::vector<std::string>{"setactive", "sel 方向 0", "sel 份数 1", "sel 份数 2", "ecb 水印 0",
                                               "killactive", "apply"}));
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    const std::string shown = text.str();
    // The tree's own line shows the item now selected (水印). Below it, 1001 and 1002 are the editor
    // for that item: a caption and a combo box that lists its choices.
    EXPECT_NE(shown.find("window 打印首选项\n"
                         "1000\ttree\t水印: 无\t\n"
                         "\t文档选项\n"
                         "\t\t方向: 横向\n"
                         "\t\t份数: 5份\n"
                         "\t\t纸张来源: 手动进纸\n"
                         "\t\t水印: 无\n"
                         "1001\tstatic\t更改“水印”设置:\t\n"
                         "1002\tcombo\t无\t\n"
                         "\t无\n"
                         "\t机密\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("1010\tcheck\t仅首页\tchecked\n"), std::string::npos) << shown;
}

TEST_F(CpsuiTest, NoApplyExitKeepsTheSheetOpen) {
    tz::cpsui::Sheet sheet(u"打印首选项");
    PROPSHEETUI_INFO info = sheet.Info(0);
    COMPROPSHEETUI ui = Ui();
    // A captureless lambda converts to the function pointer. It records nothing, so `calls` stays
    // empty in this test.
    ui.pfnCallBack = [](PCPSUICBPARAM p) -> LONG {
        return p->Reason == CPSUICB_REASON_APPLYNOW ? CPSUICB_ACTION_NO_APPLY_EXIT : CPSUICB_ACTION_NONE;
    };
    info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&ui), 0);
    tz::user::actions::UseActions("ok\ndump\n", root() + "/dump.txt");
    // Answering apply with NO_APPLY_EXIT keeps the sheet open after OK, so the dump still finds it
    // and the end of the actions cancels it.
    EXPECT_EQ(sheet.Show(nullptr), 0);  // OK did not close it; the run's end cancelled it
}

}  // namespace
