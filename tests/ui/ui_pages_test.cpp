// The plug-in's property pages in the window model, as a user works them:
// the "其他选项" page of Printing Preferences and the about page of the
// printer's properties, shown in a property sheet with the pages that the
// plug-in added at the sheet's initialisation.
#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "platform/machine/clock.h"
#include "platform/user/help.h"
#include "platform/user/model.h"
#include "platform/user/propsheet.h"
#include "tests/platform/user/user_fixture.h"
#include "tests/ui/scripted_ui_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace tz::test::ui {
namespace {

using Step = std::function<void()>;

// The window helpers look the sheet and its active page up again on each call, so a step built
// before the sheet exists still finds the page that is active when the step runs.
class UiPagesTest : public ScriptedUiTest {
protected:

    // The sheet's pages as the plug-in adds them at INIT.
    std::vector<PROPSHEETPAGEW> Pages(tz::unidrv::UiHost& host, bool document) {
        // Calling the sheet entry point once with the INIT block is what makes the plug-in add its
        // pages. A failed check is only recorded, and the pages added so far are still returned.
        PROPSHEETUI_INFO info = host.SheetBlock(PROPSHEETUI_REASON_INIT);
        EXPECT_EQ(document ? host.DocumentPropertySheets(info, 0) : host.DevicePropertySheets(info, 0), S_OK);
        EXPECT_NE(info.Result, 0u) << "the last page was added";
        return host.AddedPages();
    }
    // Shows the pages in a modal sheet while the user does `steps`, then OK.
    INT_PTR RunSheet(const std::vector<PROPSHEETPAGEW>& pages, std::vector<Step> steps, bool ok = true) {
        // The user's steps go to the queue first, and the OK or Cancel click goes last, so the
        // sheet closes only after every step has run. The tests compare the return value with 1
        // after OK.
        for (auto& s : steps) steps_.push_back(std::move(s));
        steps_.push_back([ok] { ClickSheetButton(ok ? IDOK : IDCANCEL); });
        return ShowSheet(pages);
    }
    static HWND Sheet() { return TopModal(); }
    static HWND Page() {
        HWND sheet = Sheet();
        // A negative index means no page is active. Page then gives null instead of indexing the
        // list of pages.
        const int active = tz::user::ActivePage(sheet);
        return active < 0 ? nullptr : tz::user::SheetPages(sheet)[static_cast<size_t>(active)];
    }
    // Only the active page is searched, so an id that exists only on another page is not found.
    static HWND Control(int id) { return GetDlgItem(Page(), id); }
    // Click, Type, Scroll and Select in the model report a failure as a non-empty text and success
    // as an empty one.
    static void ClickSheetButton(int id) { EXPECT_EQ(tz::user::Click(GetDlgItem(Sheet(), id)), ""); }
    // Each step captures its id and text by value, because the step runs later, after this factory
    // has returned.
    static Step Click(int id) {
        return [id] { EXPECT_EQ(tz::user::Click(Control(id)), "") << "control " << id; };
    }
    static Step Type(int id, std::u16string text) {
        return [id, text] { EXPECT_EQ(tz::user::Type(Control(id), text), "") << "control " << id; };
    }
    static Step Scroll(int id, WORD code, int times) {
        return [id, code, times] {
            for (int i = 0; i < times; ++i) EXPECT_EQ(tz::user::Scroll(Control(id), code), "");
        };
    }
    // The private DEVMODE's bytes are read as the OEMDEV record. The tests write through this
    // reference before a sheet and read through it afterwards, so they use it as the host's own
    // record.
    OEMDEV& Record(tz::unidrv::UiHost& host) { return *reinterpret_cast<OEMDEV*>(host.PrivateDevmode().data()); }
};

// Clicking 1133 switches zoom on, which sets ZoomOptions to 1. A typed ratio is clamped to
// 50..200, and text that is not a number gives back 100. A line scroll moves the ratio by 1 and a
// page scroll by 10. For example, 195 plus two pages is 215, which becomes 200; 58 minus three
// pages and a line ends at 50.
TEST_P(UiPagesTest, TheZoomRatioStaysWithin50And200) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int ratio;
    };
    const std::vector<Case> cases = {
        {"typed 300", {Click(1133), Type(1137, u"300")}, 200},
        {"typed 20", {Click(1133), Type(1137, u"20")}, 50},
        {"typed 125", {Click(1133), Type(1137, u"125")}, 125},
        {"typed text", {Click(1133), Type(1137, u"1x")}, 100},
        {"a step up", {Click(1133), Scroll(1138, SB_LINEUP, 1)}, 101},
        {"a step down", {Click(1133), Scroll(1138, SB_LINEDOWN, 1)}, 99},
        {"a page up", {Click(1133), Scroll(1138, SB_PAGEUP, 1)}, 110},
        {"a page down", {Click(1133), Scroll(1138, SB_PAGEDOWN, 1)}, 90},
        {"a page up and a step down", {Click(1133), Scroll(1138, SB_PAGEUP, 1), Scroll(1138, SB_LINEDOWN, 1)}, 109},
        {"past 200", {Click(1133), Type(1137, u"195"), Scroll(1138, SB_PAGEUP, 2)}, 200},
        {"past 50", {Click(1133), Type(1137, u"58"), Scroll(1138, SB_PAGEDOWN, 3), Scroll(1138, SB_LINEDOWN, 1)}, 50},
    };
    // Each case loads a new host with the default record, whose ratio is 100, so the cases do not
    // affect one another. The fixture keeps every host until TearDown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tz::unidrv::UiHost& host = DefaultedUi();
        EXPECT_EQ(RunSheet(Pages(host, true), c.steps), 1);
        EXPECT_EQ(Record(host).ZoomRatio, c.ratio);
        EXPECT_EQ(Record(host).ZoomOptions, 1);
    }
}

TEST_P(UiPagesTest, ControlsActOnTheRecord) {
    tz::unidrv::UiHost& host = DefaultedUi();
    OEMDEV& dev = Record(host);
    dev.ZoomRatio = 150;  // zoom is off: the page shows and keeps 100
    // The letterhead, the watermark type and the x resolution are set away from their defaults
    // here, so the checks after the sheet show what the page changed.
    dev.lh.printing = 1;
    dev.wm.type = 1;
    dev.xResolution = 1;
    // The sheet takes the print quality from the public DEVMODE.
    host.PublicDevmode().dmPrintQuality = 1200;
    host.PublicDevmode().dmYResolution = 1200;
    std::u16string shownRatio;
    bool zoomControlsEnabled = true;
    // The first step reads the ratio field and its enabled state before any click, while zoom is
    // still off.
    RunSheet(Pages(host, true), {[&] {
                                     shownRatio = tz::user::ShownText(Control(1137));
                                     zoomControlsEnabled = IsWindowEnabled(Control(1137)) != 0;
                                 },
                                 Click(1157), Click(1161), Click(1543), Click(1550), Click(1553),
                                 Type(1556, u"2.5000000000001")});
    EXPECT_EQ(shownRatio, u"100");
    EXPECT_FALSE(zoomControlsEnabled);
    EXPECT_EQ(dev.ZoomRatio, 100);
    EXPECT_EQ(dev.wm.printing, 1);
    EXPECT_EQ(dev.lh.printing, 0) << "the watermark switches the letterhead off";
    EXPECT_EQ(dev.wm.placement, 1);
    EXPECT_EQ(dev.wm.type, 0) << "a hidden watermark is a text";
    EXPECT_EQ(dev.ColorMode, 1);
    EXPECT_EQ(dev.ManuDblPrtFlag, 1);
    EXPECT_EQ(dev.Contrast, 1);
    EXPECT_EQ(std::u16string(dev.ContrastValue), u"2.5000000") << "cut to nine characters";

    // The defaults button, then Cancel: the record keeps what the page wrote.
    RunSheet(Pages(host, true), {Click(1169)}, false);
    EXPECT_EQ(dev.wm.printing, 0);
    EXPECT_EQ(dev.wm.placement, 0);
    EXPECT_EQ(dev.lh.placement, 1);
    EXPECT_EQ(dev.ColorMode, 0);
    EXPECT_EQ(dev.ManuDblPrtFlag, 0);
    EXPECT_EQ(dev.Contrast, 0);
    EXPECT_EQ(std::u16string(dev.ContrastValue), u"1.0");
    EXPECT_EQ(dev.xResolution, 0);
    EXPECT_EQ(dev.PrintQuality, 1200) << "the defaults leave the print quality";
    EXPECT_EQ(dev.yResolution, 1200);
}

TEST_P(UiPagesTest, TheOutputPaperListSetsTheZoomPaperAndRatio) {
    // Form sizes are in thousandths of a millimetre, so this user form is 100 x 150 mm. It becomes
    // the last of the 18 list items.
    ASSERT_TRUE(tz::spooler::AddForm({u"Mine", FORM_USER, 100000, 150000}));
    tz::unidrv::UiHost& host = DefaultedUi();
    std::vector<tz::user::Item> items;
    // The list is hidden: only a program chooses from it.
    RunSheet(Pages(host, true), {Click(1133), [&] {
                                     items = tz::user::Items(Control(1135));
                                     // The model refuses a choice in the hidden list, so the
                                     // selection is made with messages instead. CB_SETCURSEL sends
                                     // no notification, which is why CBN_SELENDOK is posted to the
                                     // page by hand.
                                     EXPECT_NE(tz::user::Select(Control(1135), 1), "");
                                     SendMessageW(Control(1135), CB_SETCURSEL, 1, 0);  // A5
                                     SendMessageW(Page(), WM_COMMAND, MAKEWPARAM(1135, CBN_SELENDOK),
                                                  reinterpret_cast<LPARAM>(Control(1135)));
                                 }});
    ASSERT_EQ(items.size(), 18u);
    EXPECT_EQ(items[0].text, u"A4 210 x 297 mm");
    EXPECT_EQ(items[17].text, u"Mine");
    // 11 is DMPAPER_A5. Both quotients in the comment below truncate to 70: 148000/2100 and
    // 210000/2970.
    EXPECT_EQ(Record(host).ZoomPaperSize, 11);
    EXPECT_EQ(Record(host).ZoomRatio, 70);  // 1480 x 100 / 2100, 2100 x 100 / 2970
}

TEST_P(UiPagesTest, ActivationCopiesTheSharedFieldsEachWay) {
    tz::unidrv::UiHost& host = DefaultedUi();
    std::vector<PROPSHEETPAGEW> pages = Pages(host, true);  // takes the public DEVMODE's copies
    Record(host).Copies = 3;
    Record(host).PaperSource = 1;  // the source item's selection 2, as the document items keep it
    // The sheet runs with no steps, so only activating the page and pressing OK move the fields.
    RunSheet(pages, {});
    EXPECT_EQ(host.PublicDevmode().dmCopies, 3) << "the 其他选项 page brings OEMDEV into the public DEVMODE";
    EXPECT_EQ(host.PublicDevmode().dmDefaultSource, 7) << "the public paper source stays a bin";

    pages = Pages(host, false);  // the fingerprint page, then the about page
    host.PublicDevmode().dmCopies = 5;
    // Only the last two pages are shown, so the fingerprint page is the one that activates first.
    RunSheet(std::vector<PROPSHEETPAGEW>(pages.end() - 2, pages.end()), {});
    EXPECT_EQ(Record(host).Copies, 5) << "the fingerprint page brings the public DEVMODE into OEMDEV";
}

// The about page draws its picture resource stretched over control 1221:
// 32 x 32 pixels over 45 x 49 (30 x 30 dialog units at 6 x 13), each pixel
// from the one it lands on.
TEST_P(UiPagesTest, TheAboutPageDrawsItsPictureOverTheOwnerDrawnControl) {
    tz::unidrv::UiHost& host = DefaultedUi();
    const std::vector<PROPSHEETPAGEW> pages = Pages(host, false);
    tz::user::Picture picture;
    // The picture is read in the second step, after a first step that does nothing.
    RunSheet(std::vector<PROPSHEETPAGEW>(pages.end() - 1, pages.end()),
             {[] {}, [&] { picture = tz::user::PictureOf(Control(1221)); }});
    ASSERT_EQ(picture.width, 45);
    ASSERT_EQ(picture.height, 49);
    struct Spot {
        LONG x, y;
        uint32_t colour;
        const char* what;
    };
    const Spot spots[] = {
        {0, 0, 0xF0F0F0u, "the face around the printer"},
        {22, 7, 0x000000u, "the black line on the sheet"},
        {22, 20, 0xC80000u, "the red band of the body"},
        {22, 17, 0x969696u, "the grey body"},
        {44, 48, 0xF0F0F0u, "the face below the tray"},
    };
    // Pixels are stored row by row, at index y * width + x. For example, the spot (44, 48) is
    // index 48 * 45 + 44 = 2204, the last of the 2205 pixels.
    for (const Spot& s : spots)
        EXPECT_EQ(picture.pixels[static_cast<size_t>(s.y * picture.width + s.x)], s.colour) << s.what;
}

TEST_P(UiPagesTest, TheHelpButtonOpensContext1003) {
    // The help file named in the data file is looked for in system32, as the expected path below
    // shows.
    WriteDataFile(kX64Folder, "[FILENAME]\r\nFN_DRV_HLP=A.HLP\r\n");
    for (const bool document : {true, false}) {
        tz::unidrv::UiHost& host = DefaultedUi();
        // Help requests build up across both sheets, so each sheet must add exactly one request to
        // the count taken before it.
        const size_t before = tz::user::HelpRequests().size();
        RunSheet(Pages(host, document), {[] { ClickSheetButton(IDHELP); }});
        const auto requests = tz::user::HelpRequests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().file, u"C:\\Windows\\system32\\A.HLP");
        EXPECT_EQ(requests.back().context, 1003u);
    }
}

// Two sheets of two queues at once: each page writes its own record.
TEST_P(UiPagesTest, TwoSheetsKeepTheirOwnRecords) {
    tz::unidrv::UiHost& first = DefaultedUi();
    tz::unidrv::UiHost& second = DefaultedUi();
    const std::vector<PROPSHEETPAGEW> firstPages = Pages(first, true);
    const std::vector<PROPSHEETPAGEW> secondPages = Pages(second, true);
    // Two modeless sheets with one page each stay open together. Their controls are clicked
    // directly, without a step queue.
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    header.nPages = 1;
    header.ppsp = firstPages.data();
    // With PSH_MODELESS, PropertySheetW returns the sheet's window rather than a result code.
    HWND a = reinterpret_cast<HWND>(PropertySheetW(&header));
    header.ppsp = secondPages.data();
    HWND b = reinterpret_cast<HWND>(PropertySheetW(&header));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    HWND pageA = tz::user::SheetPages(a)[0];
    EXPECT_EQ(tz::user::Click(GetDlgItem(pageA, 1543)), "");
    EXPECT_EQ(tz::user::Click(GetDlgItem(pageA, 1133)), "");
    EXPECT_EQ(Record(first).ColorMode, 1);
    EXPECT_EQ(Record(first).ZoomOptions, 1);
    EXPECT_EQ(Record(second).ColorMode, 0) << "the second sheet's record is its own";
    EXPECT_EQ(Record(second).ZoomOptions, 0);
    // Modeless sheets outlive the call that made them, so the test destroys both itself.
    DestroyWindow(a);
    DestroyWindow(b);
}

// Both builds run every test, and UiBuildName gives each instance the build's name as its suffix.
INSTANTIATE_TEST_SUITE_P(, UiPagesTest, ::testing::Values(kUsbUi, kNetUi), UiBuildName);

}  // namespace
}  // namespace tz::test::ui
