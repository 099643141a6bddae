// One refresh of the status window without widgets (USB build): the event
// list's source, the selection, hide and redisplay, the order page, the
// buttons, and the tick with its job values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/status_refresh.h"
#include "monitor/status_table.h"
#include "platform/machine/clock.h"
#include "platform/profile/profile.h"
#include "tests/monitor/monitor_fixture.h"

namespace {

using namespace tz::monitor;

// Buttons copies the four buttonShown flags into a vector so a whole row can be compared. WinIni
// reads a [DRVSTM] key from WIN.INI and returns "<missing>" when the key is absent.
class StatusRefreshTest : public tz::test::MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        InstallDriverData();
    }
    StatusRefresh Refresh() { return StatusRefresh(view, state, *store, printer, window); }
    std::vector<bool> Buttons() const { return std::vector<bool>(view.buttonShown, view.buttonShown + 4); }
    static std::string WinIni(const char* key) {
        char value[32] = {};
        GetProfileStringA("DRVSTM", key, "<missing>", value, sizeof value);
        return value;
    }
};

// row is the status row expected in view.shownRow. buttons lists the four buttonShown flags in
// order. popup tells whether the window must pop up once.
struct PrinterStateCase {
    const char* state;
    const char* reply;  // the printer's "Status?" reply; empty: no answer
    int job;
    size_t row;
    const char* title;  // UTF-8
    std::vector<bool> buttons;
    bool topmost;  // the stacking a refresh sets while a job prints
    bool popup;
};

// Each state is a first refresh that asks "Status?/1" once and never hides. The same code can give
// different rows by job: 3076 is row 50 with no job and row 49 while printing. Topmost is set only
// for some states while a job prints, and every state except ready and printing pops up. The fatal
// title has the code line added after "\r\n".
TEST_F(StatusRefreshTest, EachPrinterStateShowsItsStatus) {
    const PrinterStateCase cases[] = {
        {"ready", "1,Ready,;", 0, 1, "打印机就绪", {false, false, false, true}, false, false},
        {"printing", "1001,Printing,;", 1, 10, "正在打印", {false, false, true, true}, false, false},
        {"paper out, automatic source", "3078,NoPaper,;", 1, 41, "缺纸", {false, true, true, false}, true, true},
        {"feed jam", "3019,Jam,;", 1, 34, "进纸卡纸", {true, false, true, false}, true, true},
        {"cover open, no job", "3004,Cover,;", 0, 32, "前盖打开", {false, false, false, true}, false, true},
        {"non-genuine toner, no job", "3076,Toner,;", 0, 50, "非原装墨粉盒", {false, false, false, true}, false, true},
        {"non-genuine toner while printing", "3076,Toner,;", 1, 49, "非原装墨粉盒", {true, false, true, false}, true,
         true},
        {"toner low", "2006,TonerLow,;", 0, 23, "墨粉不足", {false, false, false, true}, false, true},
        {"fatal error", "3063,Fatal,;", 1, 57, "打印机严重错误\r\n错误代码：3063", {false, false, true, true}, true,
         true},
        {"no answer", "", 0, 71, "通信错误", {false, false, false, true}, false, true},
        {"no answer while printing", "", 1, 71, "通信错误", {false, false, false, true}, true, true},
    };
    for (const PrinterStateCase& c : cases) {
        SCOPED_TRACE(c.state);
        // Resetting the view, state, window actions and requests makes every case a first refresh,
        // so no earlier case counts as an unchanged status.
        view = StatusView{};
        state = MonitorState{};
        window.actions.clear();
        printer.requests.clear();
        SetSetting("DRVSPA", "Printing", std::to_string(c.job));
        printer.SetStatus(c.reply);
        Refresh().UpdateInformation();
        EXPECT_EQ(printer.requests, std::vector<std::string>{"Status?/1"});
        EXPECT_EQ(view.shownRow, c.row);
        EXPECT_EQ(view.message.title, Gbk(c.title));
        EXPECT_EQ(Buttons(), c.buttons);
        EXPECT_EQ(view.topmost, c.topmost);
        EXPECT_EQ(window.Count("popup"), c.popup ? 1 : 0);
        EXPECT_EQ(window.Count("hide"), 0);
        EXPECT_EQ(view.collation, "  ");
    }
}

// The first ready refresh neither hides the window nor touches V_READYi1, which still reads "x".
// The second, unchanged one hides the window once and writes the shipped ready line over it.
TEST_F(StatusRefreshTest, ReadyTwiceHidesAndWritesTheReadyLine) {
    ASSERT_TRUE(WritePrivateProfileStringA("FW_MSG", "V_READYi1", "x", store->DriverDataFile().c_str()));
    printer.SetStatus("1,Ready,;");
    StatusRefresh refresh = Refresh();
    refresh.UpdateInformation();
    EXPECT_EQ(view.shownRow, 1);
    EXPECT_EQ(window.Count("hide"), 0);
    EXPECT_EQ(DriverData("FW_MSG", "V_READYi1"), "x");
    refresh.UpdateInformation();
    EXPECT_EQ(window.Count("hide"), 1);
    EXPECT_EQ(DriverData("FW_MSG", "V_READYi1"), Gbk("打印机就绪"));
}

// A second communication error in a row hides the window, just as a second ready does.
TEST_F(StatusRefreshTest, CommunicationErrorTwiceHides) {
    printer.SetStatus("");
    StatusRefresh refresh = Refresh();
    refresh.UpdateInformation();
    EXPECT_EQ(view.shownRow, 71);
    refresh.UpdateInformation();
    EXPECT_EQ(window.Count("hide"), 1);
}

struct SourceCase {
    const char* name;
    int16_t port;
    const char* sending;  // [DRVMSG] msgSending, or null
    const char* code;     // [DRVMSG] msgCode, or null
    bool asks;            // the printer is asked
    size_t row;
};

// Port number 0 gives row 74 without asking. With msgSending 1, msgCode is shown as it is (6018
// gives 81), or row 10 when msgCode is missing. With msgSending 0, code 3016 gives row 31 without
// asking, but 3004 asks the printer, whose ready reply gives row 1. With no msgSending key, 2006
// gives row 23 without asking.
TEST_F(StatusRefreshTest, WhereTheEventListComesFrom) {
    const SourceCase cases[] = {
        {"port number 0: different device", 0, nullptr, nullptr, false, 74},
        {"command in flight: msgCode as it is", 1, "1", "6018", false, 81},
        {"command in flight without a code", 1, "1", nullptr, false, 10},
        {"driver-reported code", 1, "0", "3016", false, 31},
        {"any other code asks the printer", 1, "0", "3004", true, 1},
        {"toner low not yet noticed today", 1, nullptr, "2006", false, 23},
    };
    printer.SetStatus("1,Ready,;");
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        view = StatusView{};
        view.portNumber = c.port;
        printer.requests.clear();
        SetSetting("DRVMSG", "msgSending", c.sending ? c.sending : "0");
        // A null code deletes msgCode, so that case reads the key's default.
        ASSERT_TRUE(WritePrivateProfileStringA("DRVMSG", "msgCode", c.code, store->SettingsFile().c_str()));
        Refresh().UpdateInformation();
        EXPECT_EQ(printer.requests.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(view.shownRow, c.row);
    }
}

// A record whose code is no status code (0, no digits, past 16 bits) shows
// the unknown-error row, never an empty window.
TEST_F(StatusRefreshTest, ARecordWithoutAStatusCodeShowsTheUnknownError) {
    // 0, a code with no digits, 65536 and 65537 all give row 69 with one popup. Cut to 16 bits,
    // 65536 would become 0 and 65537 would become the ready code 1, so both must be listed.
    for (const char* reply : {"0,Zero,;", "Busy,Text,;", "65536,Big,;", "65537,Big,;"}) {
        SCOPED_TRACE(reply);
        view = StatusView{};
        state = MonitorState{};
        window.actions.clear();
        printer.SetStatus(reply);
        Refresh().UpdateInformation();
        EXPECT_EQ(view.shownRow, 69);
        EXPECT_EQ(view.message.title, Gbk("未知错误"));
        EXPECT_EQ(view.message.text, Gbk("打印机发生未知错误。\r\n请关闭打印机电源，稍后重新打开。\r\n"));
        EXPECT_EQ(window.Count("popup"), 1);
    }
    // A code that has no row of its own, at the first refresh.
    view = StatusView{};
    // Only the view is reset here. 7777 has no row of its own and still falls to row 69.
    printer.SetStatus("7777,Odd,;");
    Refresh().UpdateInformation();
    EXPECT_EQ(view.shownRow, 69);
    EXPECT_EQ(view.message.title, Gbk("未知错误"));

    // msgCode "0" is the fingerprint page's "no code": while a command is in
    // flight it shows as the key's default, printing.
    view = StatusView{};
    SetSetting("DRVMSG", "msgSending", "1");
    SetSetting("DRVMSG", "msgCode", "0");
    Refresh().UpdateInformation();
    EXPECT_EQ(view.shownRow, 10);
    EXPECT_EQ(view.message.title, Gbk("正在打印"));
}

// A msgSending "1" that its holder never gave back (the properties were
// killed during a fingerprint command) holds the printer for a minute from
// when it is first seen, no longer: then the printer is asked again.
TEST_F(StatusRefreshTest, AStaleSendingFlagNoLongerKeepsThePrinterUnasked) {
    // Up to 60000 ms after the flag is first seen the printer stays unasked, and at 61000 ms it is
    // asked. The jam reply then gives row 34, while msgSending stays "1". Afterwards a
    // msgSendingTime of "0" replaces the first-seen time, so the printer is asked at once.
    printer.SetStatus("3019,Jam,;");
    SetSetting("DRVMSG", "msgSending", "1");
    SetSetting("DRVMSG", "msgCode", "6018");
    Refresh().UpdateInformation();
    EXPECT_TRUE(printer.requests.empty());
    EXPECT_EQ(view.shownRow, 81);
    tz::clock::Advance(60 * 1000);
    Refresh().UpdateInformation();
    EXPECT_TRUE(printer.requests.empty()) << "within its bound the flag holds";
    tz::clock::Advance(1000);
    Refresh().UpdateInformation();
    EXPECT_EQ(printer.requests, (std::vector<std::string>{"Status?/1"}));
    EXPECT_EQ(view.shownRow, 34);
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "1") << "the monitor does not take the flag over";

    // A flag whose time is that of its holder ages from that time.
    printer.requests.clear();
    SetSetting("DRVMSG", "msgSending", "1");
    SetSetting("DRVMSG", "msgSendingTime", "0");
    Refresh().UpdateInformation();
    EXPECT_EQ(printer.requests.size(), 1u) << "a time long past";
}

// A DrvDrv value of "2" runs its sequence just as "1" does, and "0" runs nothing. Each flag that
// was run is reset to "0". The order is always Init, Cmd, Drv, then the status query, whatever
// order the flags were written in. With msgSending 1, nothing is sent and DrvCmd stays "1" for a
// later refresh.
TEST_F(StatusRefreshTest, RequestFlagsRunTheirSequencesAndAreCleared) {
    ASSERT_TRUE(WriteProfileStringA("DRVSTM", "DrvInit", "1"));
    ASSERT_TRUE(WriteProfileStringA("DRVSTM", "DrvDrv", "2"));
    ASSERT_TRUE(WriteProfileStringA("DRVSTM", "DrvCmd", "0"));
    printer.SetStatus("1,Ready,;");
    Refresh().UpdateInformation();
    EXPECT_EQ(printer.requests, (std::vector<std::string>{"RunDrvInit", "RunDrvDrv", "Status?/1"}));
    EXPECT_EQ(WinIni("DrvInit"), "0");
    EXPECT_EQ(WinIni("DrvDrv"), "0");
    EXPECT_EQ(WinIni("DrvCmd"), "0");
    // All three set: initialise, batch, driver query, in this order.
    for (const char* flag : {"DrvDrv", "DrvCmd", "DrvInit"}) ASSERT_TRUE(WriteProfileStringA("DRVSTM", flag, "1"));
    printer.requests.clear();
    Refresh().UpdateInformation();
    EXPECT_EQ(printer.requests, (std::vector<std::string>{"RunDrvInit", "RunDrvCmd", "RunDrvDrv", "Status?/1"}));
    for (const char* flag : {"DrvInit", "DrvCmd", "DrvDrv"}) EXPECT_EQ(WinIni(flag), "0") << flag;
    // While a command is in flight the flags wait.
    ASSERT_TRUE(WriteProfileStringA("DRVSTM", "DrvCmd", "1"));
    SetSetting("DRVMSG", "msgSending", "1");
    printer.requests.clear();
    Refresh().UpdateInformation();
    EXPECT_TRUE(printer.requests.empty());
    EXPECT_EQ(WinIni("DrvCmd"), "1");
}

// In alert mode the cover-open row shows with no window action at all, not even a popup. The
// printing status only ends the window with one "end" action and leaves row 32 on show.
TEST_F(StatusRefreshTest, AlertModeEndsOnReadyOrPrintingAndNeverPopsUp) {
    view.alert = true;
    printer.SetStatus("3004,Cover,;");
    Refresh().UpdateInformation();
    EXPECT_EQ(view.shownRow, 32);
    EXPECT_TRUE(window.actions.empty());
    printer.SetStatus("1001,Printing,;");
    Refresh().UpdateInformation();
    EXPECT_EQ(window.actions, std::vector<std::string>{"end"});
    EXPECT_EQ(view.shownRow, 32);  // the window ends showing what it showed
}

// PrepareOpening(false) leaves orderPageDone at 0 on a day the page has not opened. Toner low
// opens the browser once and writes PopupOrder 1, and a later drum low (row 24) does not open it
// again. A fresh view the same day finds it done, AdvanceDays(1) makes it 0 again, and NoOrderAuto
// 1 marks it done.
TEST_F(StatusRefreshTest, OrderPageOpensOnceOnSupplyLow) {
    ASSERT_TRUE(WritePrivateProfileStringA("WEBSITE", "current", "http://shop.example/toner",
                                           store->DriverDataFile().c_str()));
    StatusRefresh refresh = Refresh();
    refresh.PrepareOpening(false);
    EXPECT_EQ(view.orderPageDone, 0);
    printer.SetStatus("2006,TonerLow,;");
    refresh.UpdateInformation();
    EXPECT_EQ(window.Count("browser http://shop.example/toner"), 1);
    EXPECT_EQ(Setting("DRVSET", "PopupOrder"), "1");
    printer.SetStatus("1,Ready,;");
    refresh.UpdateInformation();
    printer.SetStatus("2007,Drum,;");
    refresh.UpdateInformation();
    EXPECT_EQ(view.shownRow, 24);
    EXPECT_EQ(window.Count("browser http://shop.example/toner"), 1);

    // A window opened later the same day keeps it shut; a new day opens it.
    view = StatusView{};
    refresh.PrepareOpening(false);
    EXPECT_EQ(view.orderPageDone, 1);
    AdvanceDays(1);
    refresh.PrepareOpening(false);
    EXPECT_EQ(view.orderPageDone, 0);
    SetSetting("DRVDRV", "NoOrderAuto", "1");
    refresh.PrepareOpening(false);
    EXPECT_EQ(view.orderPageDone, 1);
}

// Each code of toner or drum low opens the order page, and no other does.
TEST_F(StatusRefreshTest, OrderPageOpensForEachSupplyLowCode) {
    ASSERT_TRUE(WritePrivateProfileStringA("WEBSITE", "current", "http://shop.example/toner",
                                           store->DriverDataFile().c_str()));
    struct Case {
        const char* reply;
        bool opens;
    };
    // A reply with several records opens the page if any one of them is a supply-low code.
    const Case cases[] = {
        {"2006,TonerLow,;", true},      {"2007,DrumLow,;", true},   {"2006,TonerLow,;2011,Foreign,;", true},  // 6206
        {"6207,DrumLow,;", true},       {"2011,Foreign,;", false},  {"3009,TonerOut,;", false},
        {"3010,DrumEnd,;", false},      {"1,Ready,;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        view = StatusView{};
        state = MonitorState{};
        window.actions.clear();
        // PopupOrder is reset before each case so an earlier case's opening does not mark the page
        // done for this one.
        SetSetting("DRVSET", "PopupOrder", "0");
        StatusRefresh refresh = Refresh();
        refresh.PrepareOpening(false);
        printer.SetStatus(c.reply);
        refresh.UpdateInformation();
        EXPECT_EQ(window.Count("browser http://shop.example/toner"), c.opens ? 1 : 0);
        EXPECT_EQ(Setting("DRVSET", "PopupOrder"), c.opens ? "1" : "0");
    }
}

// An unchanged printing status is shown anew, which clears the "3" marker, while repeatCounter is
// below 2. Once the counter is set to 2, nine refreshes keep the marker and raise the counter to
// 11, and the tenth shows anew and resets it to 0. A status change resets the counter from 5 to 0
// and shows at once.
TEST_F(StatusRefreshTest, PrintingRedisplaysUntilHiddenTwice) {
    SetSetting("DRVSPA", "Printing", "1");
    printer.SetStatus("1001,Printing,;");
    StatusRefresh refresh = Refresh();
    refresh.UpdateInformation();
    view.copies = "3";
    refresh.UpdateInformation();  // unchanged, counter below 2: shown anew
    EXPECT_EQ(view.copies, "");

    view.repeatCounter = 2;  // the user hid the window twice
    for (int i = 0; i < 9; ++i) {
        view.copies = "3";
        refresh.UpdateInformation();
        EXPECT_EQ(view.copies, "3") << i;
    }
    EXPECT_EQ(view.repeatCounter, 11);
    refresh.UpdateInformation();
    EXPECT_EQ(view.copies, "");
    EXPECT_EQ(view.repeatCounter, 0);

    // A change resets the counter and shows at once.
    view.repeatCounter = 5;
    printer.SetStatus("3004,Cover,;");
    view.copies = "3";
    refresh.UpdateInformation();
    EXPECT_EQ(view.copies, "");
    EXPECT_EQ(view.repeatCounter, 0);
}

// An unusable printer makes the tick search for the device once. Once found, its ready status
// shows, the job values get their defaults (600x600 dpi, 1 copy, A4) and the tick returns false.
// With refreshGuard set, the tick sends nothing; after MonitorTime is changed to 5 it returns true
// once and then false. A printer that cannot be found is searched for at every tick (searches go
// from 1 to 3) and shows row 71, and a usable one is not searched for.
TEST_F(StatusRefreshTest, TickSearchesTheDeviceAndFillsTheJobValues) {
    printer.SetUsable(false);
    printer.SetStatus("1,Ready,;");
    StatusRefresh refresh = Refresh();
    EXPECT_FALSE(refresh.RefreshTick());
    EXPECT_EQ(printer.deviceSearches, 1);
    EXPECT_EQ(view.shownRow, 1);  // found again: its status shows
    EXPECT_EQ(view.quality, "600x600 dpi");
    EXPECT_EQ(view.copies, "1");
    EXPECT_EQ(view.paperSource, Gbk("自动"));
    EXPECT_EQ(view.paperType, Gbk("普通纸"));
    EXPECT_EQ(view.paperSize, "A4");

    state.refreshGuard = true;  // a refresh is running: the tick only rereads MonitorTime
    SetSetting("DRVDRV", "MonitorTime", "5");
    printer.requests.clear();
    EXPECT_TRUE(refresh.RefreshTick());
    EXPECT_TRUE(printer.requests.empty());
    EXPECT_FALSE(refresh.RefreshTick());

    // A printer that stays away: no communication, and a search at every tick.
    state.refreshGuard = false;
    printer.SetFindable(false);
    printer.SetUsable(false);
    refresh.RefreshTick();
    refresh.RefreshTick();
    EXPECT_EQ(printer.deviceSearches, 3);
    EXPECT_EQ(view.shownRow, 71);
    printer.SetUsable(true);
    refresh.RefreshTick();
    EXPECT_EQ(printer.deviceSearches, 3);  // usable: no search
}

struct JobCase {
    std::vector<std::pair<const char*, const char*>> jobInfo;
    const char* quality;
    const char* paperSize;
    const char* source;  // UTF-8
    const char* type;
};

// A resolution of x 1 and y 1200 gives "1200x1200 dpi", and the default is 600x600. PaperSize 25
// and 22 give the custom size, and 21 gives A3W. ZoomOptions 1 makes ZoomPaperSize 5 (LETTER) win
// over PaperSize 0. PaperSource 7 gives an empty source.
TEST_F(StatusRefreshTest, JobValuesFromJobInfo) {
    const JobCase cases[] = {
        {{{"xResolution", "1"}, {"yResolution", "1200"}, {"PaperSize", "25"}},
         "1200x1200 dpi", "自定义纸张尺寸", "自动", "普通纸"},
        {{{"PaperSize", "21"}, {"PaperSource", "1"}, {"PaperType", "1"}}, "600x600 dpi", "A3W", "纸仓", "Thick-Wide"},
        {{{"ZoomOptions", "1"}, {"ZoomPaperSize", "5"}, {"PaperSize", "0"}, {"PaperSource", "2"}, {"PaperType", "3"}},
         "600x600 dpi", "LETTER", "手动进纸", "投影胶片"},
        {{{"PaperSize", "22"}, {"PaperSource", "7"}, {"PaperType", "2"}}, "600x600 dpi", "自定义纸张尺寸", "",
         "Thick-Narrow"},
    };
    for (const JobCase& c : cases) {
        // A null key deletes the whole [JobInfo] section, so no key from the previous case is left
        // behind.
        ASSERT_TRUE(WritePrivateProfileStringA("JobInfo", nullptr, nullptr, store->SettingsFile().c_str()));
        for (const auto& [key, value] : c.jobInfo) SetSetting("JobInfo", key, value);
        Refresh().FillJobValues();
        EXPECT_EQ(view.quality, c.quality);
        EXPECT_EQ(view.paperSize, Gbk(c.paperSize));
        EXPECT_EQ(view.paperSource, Gbk(c.source));
        EXPECT_EQ(view.paperType, Gbk(c.type));
    }
}

// Opening with a job and true writes msgWorking 1, sets jobFlag to 1, keeps popupPending at 0 and
// writes [DRVSET] Day as 15 under the test clock. A second opening with alert set and false sets
// popupPending to 1 and orderPageDone to 1.
TEST_F(StatusRefreshTest, OpeningMarksTheWindowWorking) {
    SetSetting("DRVSPA", "Printing", "1");
    view.popupPending = 0;
    Refresh().PrepareOpening(true);
    EXPECT_EQ(Setting("DRVMSG", "msgWorking"), "1");
    EXPECT_EQ(view.jobFlag, 1);
    EXPECT_EQ(view.popupPending, 0);  // starts minimised
    EXPECT_EQ(Setting("DRVSET", "Day"), "15");
    view.alert = true;
    Refresh().PrepareOpening(false);
    EXPECT_EQ(view.popupPending, 1);
    EXPECT_EQ(view.orderPageDone, 1);
}

}  // namespace
