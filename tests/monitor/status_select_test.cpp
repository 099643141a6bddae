// Status selection: event lists in, the shown row, the severe flag, the
// pop-up and what the printer was sent out. Rows and priorities worked out
// by hand from the status table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/daily_marks.h"
#include "monitor/status_select.h"
#include "monitor/status_table.h"
#include "tests/monitor/monitor_fixture.h"

namespace {

using namespace tz::monitor;

class StatusSelectTest : public tz::test::MonitorTest {
protected:
    // Runs one selection on the event list of `reply` (as the printer sends
    // it) and answers the row.
    size_t Select(const std::string& reply) {
        printer.SetStatus(reply);
        printer.QueryStatusGuarded();
        printer.requests.clear();
        return SelectStatus(view, printer.Events(), state, *store, printer, window);
    }
};

struct SelectCase {
    const char* name;
    const char* reply;
    int job;             // [DRVSPA] Printing
    int16_t warnErr;     // [DRVDRV] WarnErr
    size_t row;          // shown row
    uint16_t shownCode;  // the window's shown code
    bool severe;
    bool popup;
    const char* message;
};

TEST_F(StatusSelectTest, EventListsToTheShownRow) {
    const SelectCase cases[] = {
        {"printing with the cover open", "1001,a,;3004,b,;", 1, 1, 32, 3004, true, true, "V_COVER_OPEN"},
        {"feed jam beats jam at the feed slot", "3020,a,;3019,b,;", 0, 1, 34, 3019, true, true, "V_FEED_JAM"},
        {"drum end beats cover open", "3004,a,;3010,b,;", 0, 1, 45, 3010, true, true, "V_DRUM_END"},
        {"equal priority: the earlier record", "6320,a,;3020,b,;", 0, 1, 37, 6320, true, true, "V_FEED_JAM_PAP"},
        {"code 8 alone: severe, shown as ready", "8,a,;", 0, 1, 3, 8, true, false, "V_READY"},
        {"severe scan before the ranks", "3004,a,;4000,b,;", 0, 1, 64, 4000, true, true, "V_PRT_INTERRUPT"},
        {"other port turns 3065 into 6365", "3065,a,;6,b,;", 0, 1, 69, 6365, true, true, "V_UNKNOWN_ERROR"},
        {"3076 without a job", "3076,a,;", 0, 1, 50, 6376, true, true, "V_NGENUINE_TONER"},
        {"3076 while printing", "3076,a,;", 1, 1, 49, 3076, true, true, "V_NGENUINE_TONER"},
        {"toner low on non-genuine toner", "2006,a,;2011,b,;", 0, 1, 26, 6206, false, true, "V_N_END_NONTONER"},
        {"3078 on the automatic source", "3078,a,;", 1, 1, 41, 6378, true, true, "V_AUTO_N_PAPER"},
        {"warming up is a warning-scan find", "1003,a,;", 1, 1, 15, 1003, false, false, "V_WARMINGUP"},
        {"1012 before the other warnings", "2007,a,;1012,b,;", 0, 1, 14, 1012, false, true, "V_INSTALL_TONER"},
        {"ready code 10 without a row", "10,a,;", 0, 1, 0, 10, false, false, "V_READY"},
        {"ready codes 20 and 21", "21,a,;20,b,;", 0, 1, 0, 21, false, false, "V_READY"},
        {"6207 takes the drum-low row", "6207,a,;", 0, 1, 24, 6207, false, true, "V_N_END_OPC"},
        {"fingerprint success pops up", "6176,a,;", 0, 1, 91, 6176, false, true, "V_FINGER_IDENTIFYSUCCESS"},
        {"WarnErr 0 with 2010 while printing", "1001,a,;2010,b,;", 1, 0, 10, 1001, false, false, "V_PRINTING"},
        {"WarnErr 0 with 2012 without a job", "2012,a,;", 0, 0, 1, 1, false, false, "V_READY"},
        {"WarnErr 0 keeps a fatal record 0", "3063,a,;2010,b,;", 1, 0, 57, 3063, true, true, "V_FATAL_ERROR"},
        {"WarnErr 1 shows the paper warning", "1001,a,;2010,b,;", 1, 1, 19, 2010, true, true, "V_INCOR_PAPER_WR"},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        view = StatusView{};
        state = MonitorState{};
        view.jobFlag = c.job;
        view.notice.WarnErr = c.warnErr;
        window.actions.clear();
        const size_t row = Select(c.reply);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(view.shownCode, c.shownCode);
        EXPECT_EQ(state.severe, c.severe);
        EXPECT_EQ(window.Count("popup"), c.popup ? 1 : 0);
        EXPECT_STREQ(kMessageNames[kStatusTable[row].message], c.message);
    }
}

TEST_F(StatusSelectTest, PopsUpOnceForTheSameCode) {
    view.jobFlag = 1;
    EXPECT_EQ(Select("1001,a,;3004,b,;"), 32u);
    EXPECT_EQ(Select("1001,a,;3004,b,;"), 32u);
    EXPECT_EQ(window.Count("popup"), 1);
    EXPECT_EQ(state.lastShownCode, 3004);
    // A new code pops it up again.
    EXPECT_EQ(Select("3019,b,;"), 34u);
    EXPECT_EQ(window.Count("popup"), 2);
}

TEST_F(StatusSelectTest, AlertModeNeverPopsUp) {
    view.alert = true;
    EXPECT_EQ(Select("3004,b,;"), 32u);
    EXPECT_TRUE(window.actions.empty());
}

TEST_F(StatusSelectTest, NoFindKeepsTheRowOnScreen) {
    view.shownRow = 45;
    EXPECT_EQ(Select("16,a,;17,b,;"), 45u);
    EXPECT_EQ(view.shownCode, 16);
    EXPECT_FALSE(state.severe);
    // A fingerprint result without a row pops up with the unknown-error row
    // but leaves the shown row.
    EXPECT_EQ(Select("6007,a,;"), 45u);
    EXPECT_EQ(window.Count("popup"), 1);
}

TEST_F(StatusSelectTest, GoNextPageGoesOutOnceAndItsReplyLeavesTheList) {
    view.jobFlag = 1;
    view.notice.WarnErr = 0;
    printer.Answer("GoNextPage?", "3004,cover,;");
    EXPECT_EQ(Select("2010,a,;3069,b,;1001,c,;"), 10u);  // V_PRINTING, not the reply's cover
    EXPECT_EQ(printer.requests, std::vector<std::string>{"GoNextPage?/3"});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(printer.Events().records[i].code, 1001);
    EXPECT_EQ(printer.Events().count, 3);
}

TEST_F(StatusSelectTest, NoticeSettingsHideTheirRows) {
    struct Case {
        const char* reply;
        NoticeSettings notice;
        uint16_t shownCode;
    };
    NoticeSettings noComm;
    noComm.CommErr = 0;
    NoticeSettings noOther;
    noOther.OtherLow = 0;
    NoticeSettings noToner;
    noToner.TonerLow = 0;
    NoticeSettings confOn;
    confOn.ConfErr = 1;
    const Case cases[] = {
        {"5001,a,;", noComm, 1},     {"5001,a,;", NoticeSettings{}, 5001}, {"2007,a,;", noOther, 1},
        {"2006,a,;", noToner, 1},    {"5002,a,;", NoticeSettings{}, 1},    {"5002,a,;", confOn, 5002},
        {"6206,a,;", noToner, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        view.notice = c.notice;
        Select(c.reply);
        EXPECT_EQ(view.shownCode, c.shownCode);
    }
}

TEST_F(StatusSelectTest, TonerLowOnceADay) {
    // TonerLow 2: shown until dismissed, then hidden until a later day.
    DailyMarks(*store, true);
    EXPECT_EQ(Select("2006,a,;"), 23u);
    EXPECT_TRUE(IsDriverReportedCode(2006, view.notice, *store));
    EXPECT_TRUE(MarkTonerLowNoticed(*store, 2006));
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "1");
    EXPECT_EQ(Select("2006,a,;"), 1u);  // ready in its place
    EXPECT_FALSE(IsDriverReportedCode(2006, view.notice, *store));
    view.jobFlag = 1;
    EXPECT_EQ(Select("2006,a,;"), 10u);  // printing in its place

    // The same day a window opening keeps the mark.
    DailyMarks(*store, true);
    EXPECT_EQ(Select("2006,a,;"), 10u);
    AdvanceDays(1);
    EXPECT_EQ(Select("2006,a,;"), 10u);  // not before the window opens again
    DailyMarks(*store, true);
    EXPECT_EQ(Setting("DRVSET", "Day"), "16");
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "0");
    EXPECT_EQ(Select("2006,a,;"), 23u);
}

TEST_F(StatusSelectTest, DailyMarksResetOnlyOnANewDate) {
    SetSetting("DRVSET", "PopupOrder", "1");
    SetSetting("DRVSET", "TonerLow", "1");
    SetSetting("DRVSET", "Year", "2026");
    SetSetting("DRVSET", "Month", "12");
    SetSetting("DRVSET", "Day", "15");
    EXPECT_TRUE(DailyMarks(*store, true));
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "1");
    EXPECT_EQ(Setting("DRVSET", "PopupOrder"), "1");
    EXPECT_TRUE(DailyMarks(*store, false));
    SetSetting("DRVSET", "Year", "2025");  // same day and month, another year
    EXPECT_TRUE(DailyMarks(*store, true));
    EXPECT_EQ(Setting("DRVSET", "Year"), "2026");
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "0");
    EXPECT_EQ(Setting("DRVSET", "PopupOrder"), "0");
    EXPECT_FALSE(DailyMarks(*store, false));
    EXPECT_FALSE(MarkTonerLowNoticed(*store, 2007));
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "0");
    EXPECT_TRUE(MarkTonerLowNoticed(*store, 6206));
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "1");
}

TEST_F(StatusSelectTest, GenuineTonerValueZeroMakesTonerLowNonGenuine) {
    store->Values().genuineToner = 0;
    EXPECT_EQ(Select("2006,a,;"), 26u);
}

TEST_F(StatusSelectTest, DriverReportedCodes) {
    const uint16_t reported[] = {8,    2008, 2010, 2012, 3000, 3016, 3026, 3038, 3063, 3066, 3068, 3069, 3071,
                                 3074, 3076, 3171, 3172, 4000, 4001, 5001, 5003, 6212, 6338, 6365, 6366, 6368};
    for (uint16_t code : reported) EXPECT_TRUE(IsDriverReportedCode(code, view.notice, *store)) << code;
    const uint16_t asked[] = {0, 1, 4, 1001, 2007, 2011, 3004, 3019, 3067, 3070, 3075, 5004, 6018};
    for (uint16_t code : asked) EXPECT_FALSE(IsDriverReportedCode(code, view.notice, *store)) << code;
    NoticeSettings always;
    always.TonerLow = 1;
    EXPECT_FALSE(IsDriverReportedCode(2006, always, *store));
    EXPECT_TRUE(IsDriverReportedCode(6206, view.notice, *store));
}

TEST(StatusTable, LookupsAndRanks) {
    EXPECT_EQ(FindStatusRow(0), 0u);
    EXPECT_EQ(FindStatusRow(8), 3u);  // the first of its two rows
    EXPECT_EQ(kStatusTable[72].code, 8);
    EXPECT_EQ(FindStatusRow(5012), 43u);
    EXPECT_EQ(FindStatusRow(6245), 96u);
    EXPECT_EQ(FindStatusRow(9999), 69u);
    EXPECT_STREQ(kMessageNames[76], "V_FINGER_UARTERROR");
    for (const StatusRow& row : kStatusTable) EXPECT_LT(row.message, kMessageCount) << row.code;
    EXPECT_EQ(StatusPriority(3038), 1);
    EXPECT_EQ(StatusPriority(6245), 26);
    EXPECT_EQ(StatusPriority(1001), 0);
}

}  // namespace
