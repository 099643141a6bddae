// Status selection: event lists in, the shown row, the severe flag, the
// pop-up and what the printer was sent out. Rows and priorities worked out
// by hand from the status table.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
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
        // Loading the reply and running the guarded query fills printer.Events() with the parsed
        // records; clearing requests afterwards leaves only what SelectStatus itself sends, which
        // the GoNextPage test counts exactly.
        printer.SetStatus(reply);
        printer.QueryStatusGuarded();
        printer.requests.clear();
        return SelectStatus(view, printer.Events(), state, *store, printer, window);
    }
};

// One table-driven case: the reply and two view settings go in, and the row, shown code, severe
// flag, pop-up and message name are expected out.
struct SelectCase {
    const char* name;
    const char* reply;
    int job;             // [DRVSPA] Printing
    int16_t warnErr;     // [DRVDRV] WarnErr
    size_t row;          // shown row
    uint16_t shownCode;  // the window's shown code
    // Expected value of state.severe after the selection.
    bool severe;
    // True when exactly one "popup" action is expected, false when none.
    bool popup;
    // Looked up through kStatusTable[row].message, so a right row with a wrong message index still
    // fails.
    const char* message;
};

TEST_F(StatusSelectTest, EventListsToTheShownRow) {
    // Rows index kStatusTable, checked line by line in the StatusTable test below. The shown code
    // need not be the reply's code: "3076 without a job" expects row 50 and code 6376, while with
    // jobFlag 1 it keeps row 49 and 3076. "code 8 alone" is severe yet has no pop-up, so severity
    // and pop-up are separate results. "WarnErr 0 with 2012" shows code 1, the ready row's code,
    // which is not in the reply.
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
        {"ready code 10 without a row", "10,a,;", 0, 1, 1, 10, false, false, "V_READY"},
        {"ready codes 20 and 21", "21,a,;20,b,;", 0, 1, 1, 21, false, false, "V_READY"},
        {"printing on another port", "6,a,;", 0, 1, 17, 6, false, false, "V_PRT_OTHER_PORT"},
        {"code 0 is no status code", "0,a,;", 0, 1, 69, 0, false, true, "V_UNKNOWN_ERROR"},
        {"6207 takes the drum-low row", "6207,a,;", 0, 1, 24, 6207, false, true, "V_N_END_OPC"},
        {"fingerprint success pops up", "6176,a,;", 0, 1, 91, 6176, false, true, "V_FINGER_IDENTIFYSUCCESS"},
        {"WarnErr 0 with 2010 while printing", "1001,a,;2010,b,;", 1, 0, 10, 1001, false, false, "V_PRINTING"},
        {"WarnErr 0 with 2012 without a job", "2012,a,;", 0, 0, 1, 1, false, false, "V_READY"},
        {"WarnErr 0 keeps a fatal record 0", "3063,a,;2010,b,;", 1, 0, 57, 3063, true, true, "V_FATAL_ERROR"},
        {"WarnErr 1 shows the paper warning", "1001,a,;2010,b,;", 1, 1, 19, 2010, true, true, "V_INCOR_PAPER_WR"},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh view and state for each case, so no lastShownCode carries over and silences a
        // pop-up the case expects.
        view = StatusView{};
        state = MonitorState{};
        view.jobFlag = c.job;
        view.notice.WarnErr = c.warnErr;
        // Cleared so Count sees only this case's window actions.
        window.actions.clear();
        const size_t row = Select(c.reply);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(view.shownCode, c.shownCode);
        EXPECT_EQ(state.severe, c.severe);
        EXPECT_EQ(window.Count("popup"), c.popup ? 1 : 0);
        EXPECT_STREQ(kMessageNames[kStatusTable[row].message], c.message);
    }
}

// window.actions is not cleared between these calls, so the counts add up: a repeat of 3004 leaves
// one pop-up, and the different code 3019 makes two.
TEST_F(StatusSelectTest, PopsUpOnceForTheSameCode) {
    view.jobFlag = 1;
    EXPECT_EQ(Select("1001,a,;3004,b,;"), 32u);
    EXPECT_EQ(Select("1001,a,;3004,b,;"), 32u);
    EXPECT_EQ(window.Count("popup"), 1);
    // The selection records the code it showed; a repeat is compared against this value.
    EXPECT_EQ(state.lastShownCode, 3004);
    // A new code pops it up again.
    EXPECT_EQ(Select("3019,b,;"), 34u);
    EXPECT_EQ(window.Count("popup"), 2);
}

TEST_F(StatusSelectTest, AlertModeNeverPopsUp) {
    // In alert mode not even the 3004 pop-up of the first table case appears: the window gets no
    // actions at all.
    view.alert = true;
    EXPECT_EQ(Select("3004,b,;"), 32u);
    EXPECT_TRUE(window.actions.empty());
}

TEST_F(StatusSelectTest, NoFindKeepsTheRowOnScreen) {
    view.shownRow = 45;
    // No scan takes 16 or 17, so the row already on screen (45) stays, while shownCode still takes
    // the first record's code and severe stays false.
    EXPECT_EQ(Select("16,a,;17,b,;"), 45u);
    EXPECT_EQ(view.shownCode, 16);
    EXPECT_FALSE(state.severe);
    // A fingerprint result without a row pops up with the unknown-error row
    // but leaves the shown row.
    EXPECT_EQ(Select("6007,a,;"), 45u);
    // One pop-up in all, because the 16/17 selection above added none and the window was not
    // cleared.
    EXPECT_EQ(window.Count("popup"), 1);
}

// Nothing on screen yet (row 0): a code that no scan takes shows the row
// that its pop-up used, not an empty window.
TEST_F(StatusSelectTest, NoFindWithNothingOnScreenShowsRecordZerosRow) {
    // 7777 has no row, so FindStatusRow gives 69 (as for 9999 in LookupsAndRanks); with shownRow
    // 0, that row is both popped up and shown.
    EXPECT_EQ(Select("7777,a,;"), 69u);
    EXPECT_EQ(window.Count("popup"), 1);
    view.shownRow = 0;
    // 16 matches table row 4, so from an empty screen the record's own row is shown, where the
    // same code kept row 45 in the test above.
    EXPECT_EQ(Select("16,a,;"), 4u);
}

// The ready scan takes the codes 0 to 6, each as the only record and behind
// a code no scan takes; 7 and 8 are not its codes.
TEST_F(StatusSelectTest, TheReadyScanTakesCodesZeroToSix) {
    // The scan answers the index of the matching record, or -1: alone a code 0 to 6 gives 0, and
    // behind record 16 it gives 1. Expecting 1 relies on the second ParseReply replacing the list
    // from the first rather than appending to it.
    for (uint16_t code = 0; code <= 8; ++code) {
        SCOPED_TRACE(code);
        const std::string record = std::to_string(code) + ",a,;";
        ReplyList events{};
        ParseReply(events, record.c_str(), record.size());
        EXPECT_EQ(ScanReadyFamily(events), code <= 6 ? 0 : -1);
        const std::string behind = "16,b,;" + record;
        ParseReply(events, behind.c_str(), behind.size());
        EXPECT_EQ(ScanReadyFamily(events), code <= 6 ? 1 : -1);
    }
}

TEST_F(StatusSelectTest, GoNextPageGoesOutOnceAndItsReplyLeavesTheList) {
    view.jobFlag = 1;
    view.notice.WarnErr = 0;
    // The scripted answer carries a cover code; the expected row 10 shows this record never
    // decides the selection.
    printer.Answer("GoNextPage?", "3004,cover,;");
    EXPECT_EQ(Select("2010,a,;3069,b,;1001,c,;"), 10u);  // V_PRINTING, not the reply's cover
    // Exactly one request, with this exact text, although the list holds three records.
    EXPECT_EQ(printer.requests, std::vector<std::string>{"GoNextPage?/3"});
    // After the selection the list is three 1001 records, and the reply's 3004 record was never
    // added to it.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(printer.Events().records[i].code, 1001);
    EXPECT_EQ(printer.Events().count, 3);
}

// Each case changes one notice field from its default. Shown code 1 means the ready row replaced
// the hidden code. The expectations show CommErr shows 5001 by default, ConfErr hides 5002 until
// set to 1, and TonerLow 0 hides both 2006 and 6206, matching the notice column of rows 23 and 26.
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
    // Marking the notice stores TonerLow "1"; from then on 2006 is no longer reported, and the
    // ready row, or printing with a job, takes its place.
    EXPECT_TRUE(MarkTonerLowNoticed(*store, 2006));
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "1");
    EXPECT_EQ(Select("2006,a,;"), 1u);  // ready in its place
    EXPECT_FALSE(IsDriverReportedCode(2006, view.notice, *store));
    view.jobFlag = 1;
    EXPECT_EQ(Select("2006,a,;"), 10u);  // printing in its place

    // The same day a window opening keeps the mark.
    DailyMarks(*store, true);
    EXPECT_EQ(Select("2006,a,;"), 10u);
    // The mark outlives a change of day until DailyMarks runs again, as when the window opens.
    AdvanceDays(1);
    EXPECT_EQ(Select("2006,a,;"), 10u);  // not before the window opens again
    DailyMarks(*store, true);
    EXPECT_EQ(Setting("DRVSET", "Day"), "16");
    // Only DailyMarks after the day changed clears the mark, and row 23 comes back.
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "0");
    EXPECT_EQ(Select("2006,a,;"), 23u);
}

TEST_F(StatusSelectTest, DailyMarksResetOnlyOnANewDate) {
    // With the stored day, month and year set as here, the first DailyMarks keeps both marks. Once
    // only the year differs, the call rewrites the year and clears both marks, so the year takes
    // part in the comparison along with day and month.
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
    // Each result of DailyMarks is expected as written here: true on these first calls, false once
    // the marks have just been reset.
    EXPECT_FALSE(DailyMarks(*store, false));
    // Only the toner-low codes are marked: 2007 is refused and the mark stays, while 6206, the
    // non-genuine toner-low code, sets it like 2006.
    EXPECT_FALSE(MarkTonerLowNoticed(*store, 2007));
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "0");
    EXPECT_TRUE(MarkTonerLowNoticed(*store, 6206));
    EXPECT_EQ(Setting("DRVSET", "TonerLow"), "1");
}

TEST_F(StatusSelectTest, GenuineTonerValueZeroMakesTonerLowNonGenuine) {
    // With the stored genuine-toner value 0, toner low 2006 selects the non-genuine row 26 (6206)
    // instead of row 23.
    store->Values().genuineToner = 0;
    EXPECT_EQ(Select("2006,a,;"), 26u);
}

TEST_F(StatusSelectTest, DriverReportedCodes) {
    // Under the default notice settings each code here counts as reported by the driver; the codes
    // in the second list do not. Code 8 is reported while 0, 1 and 4 are not.
    const uint16_t reported[] = {8,    2008, 2010, 2012, 3000, 3016, 3026, 3038, 3063, 3066, 3068, 3069, 3071,
                                 3074, 3076, 3171, 3172, 4000, 4001, 5001, 5003, 6212, 6338, 6365, 6366, 6368};
    for (uint16_t code : reported) EXPECT_TRUE(IsDriverReportedCode(code, view.notice, *store)) << code;
    const uint16_t asked[] = {0, 1, 4, 1001, 2007, 2011, 3004, 3019, 3067, 3070, 3075, 5004, 6018};
    for (uint16_t code : asked) EXPECT_FALSE(IsDriverReportedCode(code, view.notice, *store)) << code;
    NoticeSettings always;
    always.TonerLow = 1;
    // With TonerLow 1 the code 2006 is not reported, whereas 6206 is under the defaults.
    EXPECT_FALSE(IsDriverReportedCode(2006, always, *store));
    EXPECT_TRUE(IsDriverReportedCode(6206, view.notice, *store));
}

// Every row of the status table as the monitor's table of codes gives it:
// code, severity, notice setting, the buttons while a job prints, message.
TEST(StatusTable, EveryRowAsTheTableOfCodesGivesIt) {
    // Mirrors one StatusRow in readable form: names for severity and notice, button ids as text.
    struct Row {
        size_t row;
        uint16_t code;
        const char* severity;
        const char* notice;
        const char* buttons;  // the ids shown, in order
        uint16_t message;
        const char* name;
    };
    const Row rows[] = {
        {0, 0, "normal", "", "1427", 0, "V_READY"},
        {1, 1, "normal", "", "1427", 0, "V_READY"},
        {2, 3, "normal", "", "1427", 0, "V_READY"},
        {3, 8, "normal", "", "1427", 0, "V_READY"},
        {4, 16, "normal", "", "1427", 0, "V_READY"},
        {5, 17, "normal", "", "1427", 0, "V_READY"},
        {6, 2, "normal", "", "1426 1427", 1, "V_PRINTING"},
        {7, 4, "normal", "", "1426 1427", 2, "V_CANCEL"},
        {8, 5, "normal", "", "1426 1427", 1, "V_PRINTING"},
        {9, 9, "normal", "", "1426 1427", 1, "V_PRINTING"},
        {10, 1001, "normal", "", "1426 1427", 1, "V_PRINTING"},
        {11, 1005, "normal", "", "1426 1427", 1, "V_PRINTING"},
        {12, 1010, "normal", "", "1427", 50, "V_PRINTER_BUSY"},
        {13, 1011, "normal", "", "1427", 50, "V_PRINTER_BUSY"},
        {14, 1012, "warning", "", "1427", 56, "V_INSTALL_TONER"},
        {15, 1003, "normal", "", "1426 1427", 3, "V_WARMINGUP"},
        {16, 2009, "normal", "", "1427", 4, "V_POWER_SAVE"},
        {17, 6, "normal", "", "1427", 5, "V_PRT_OTHER_PORT"},
        {18, 1002, "normal", "", "1427", 5, "V_PRT_OTHER_PORT"},
        {19, 2010, "warning", "WarnErr", "1426 1427", 6, "V_INCOR_PAPER_WR"},
        {20, 3069, "warning", "WarnErr", "1426 1427", 6, "V_INCOR_PAPER_WR"},
        {21, 2012, "warning", "WarnErr", "1426 1427", 7, "V_NOT_ALL_PRINT"},
        {22, 6212, "error", "", "1425 1426", 7, "V_NOT_ALL_PRINT"},
        {23, 2006, "warning", "TonerLow", "1426 1427", 9, "V_N_END_TONER"},
        {24, 2007, "warning", "OtherLow", "1426 1427", 10, "V_N_END_OPC"},
        {25, 2011, "warning", "", "1426 1427", 11, "V_N_GENUINE_INST"},
        {26, 6206, "warning", "TonerLow", "1426 1427", 13, "V_N_END_NONTONER"},
        {27, 3038, "error", "", "1424 1426", 15, "V_NO_MEMORY"},
        {28, 6338, "error", "", "1425 1426", 15, "V_NO_MEMORY"},
        {29, 2008, "error", "", "1424 1426", 16, "V_SIZE_TYPE_ERR"},
        {30, 3026, "error", "", "1424 1426", 16, "V_SIZE_TYPE_ERR"},
        {31, 3016, "error", "", "1424 1426", 45, "V_INCORRECT_MEDI"},
        {32, 3004, "error", "", "1426 1427", 17, "V_COVER_OPEN"},
        {33, 3070, "error", "", "1426 1427", 18, "V_JAM_PRINT"},
        {34, 3019, "error", "", "1424 1426", 19, "V_FEED_JAM"},
        {35, 3020, "error", "", "1426", 20, "V_FEED_JAM_PAP"},
        {36, 6319, "error", "", "1427", 20, "V_FEED_JAM_PAP"},
        {37, 6320, "error", "", "1427", 20, "V_FEED_JAM_PAP"},
        {38, 3025, "error", "", "1426 1427", 21, "V_JAM_OUTPUT"},
        {39, 3078, "error", "", "1425 1426", 47, "V_CST_N_PAPER"},
        {40, 3079, "error", "", "1426", 48, "V_MAN_N_PAPER"},
        {41, 6378, "error", "", "1425 1426", 49, "V_AUTO_N_PAPER"},
        {42, 6379, "error", "", "1425 1426", 49, "V_AUTO_N_PAPER"},
        {43, 5012, "error", "", "1426 1427", 22, "V_OUTPUT_C_OPEN"},
        {44, 3009, "error", "", "1426 1427", 23, "V_TONER_OUT_ERR"},
        {45, 3010, "error", "", "1426 1427", 44, "V_DRUM_END"},
        {46, 3030, "error", "", "1426 1427", 24, "V_NO_CARTRIGE"},
        {47, 3075, "error", "", "1426 1427", 25, "V_TONER_ID_ERR"},
        {48, 3077, "error", "", "1426 1427", 26, "V_TONER_RW_ERR"},
        {49, 3076, "error", "", "1424 1426", 27, "V_NGENUINE_TONER"},
        {50, 6376, "error", "", "1427", 27, "V_NGENUINE_TONER"},
        {51, 3071, "error", "", "1426 1427", 32, "V_LSU_ERROR_002"},
        {52, 3072, "error", "", "1426 1427", 31, "V_LSU_ERROR_001"},
        {53, 3171, "error", "", "1426 1427", 34, "V_BLSU_ERROR_002"},
        {54, 3172, "error", "", "1426 1427", 33, "V_BLSU_ERROR_001"},
        {55, 3073, "error", "", "1426 1427", 29, "V_TEMP_ERROR_001"},
        {56, 3074, "error", "", "1426 1427", 30, "V_TEMP_ERROR_002"},
        {57, 3063, "error", "", "1426 1427", 46, "V_FATAL_ERROR"},
        {58, 3064, "error", "", "1426 1427", 46, "V_FATAL_ERROR"},
        {59, 3000, "error", "", "1426 1427", 35, "V_PRT_INTERRUPT"},
        {60, 3065, "error", "", "1426 1427", 35, "V_PRT_INTERRUPT"},
        {61, 3066, "error", "", "1426 1427", 35, "V_PRT_INTERRUPT"},
        {62, 3068, "error", "", "1426 1427", 35, "V_PRT_INTERRUPT"},
        {63, 6368, "error", "", "1425 1426", 35, "V_PRT_INTERRUPT"},
        {64, 4000, "error", "", "1426 1427", 35, "V_PRT_INTERRUPT"},
        {65, 5013, "warning", "", "1427", 36, "V_ERR_OTHER_PC"},
        {66, 5014, "warning", "", "1427", 38, "V_ERR_OTHER_PORT"},
        {67, 6006, "normal", "", "1426 1427", 1, "V_PRINTING"},
        {68, 6102, "normal", "", "1426 1427", 1, "V_PRINTING"},
        {69, 6365, "error", "", "1427", 39, "V_UNKNOWN_ERROR"},
        {70, 6366, "error", "", "1427", 39, "V_UNKNOWN_ERROR"},
        {71, 5001, "error", "CommErr", "1427", 40, "V_COMM_ERROR"},
        {72, 8, "error", "CommErr", "1427", 40, "V_COMM_ERROR"},
        {73, 5002, "error", "ConfErr", "1427", 41, "V_S_CONFIRM_ERR"},
        {74, 5003, "error", "", "1427", 42, "V_DIFF_DEVICE"},
        {75, 5004, "normal", "", "1427", 43, "V_SEARCHING"},
        {76, 1013, "normal", "", "1427", 51, "V_TEST_MODE"},
        {77, 4001, "error", "", "1427", 52, "V_TEST_MODE_ERR"},
        {78, 6000, "normal", "", "1427", 58, "V_FINGER_OK"},
        {79, 6001, "error", "", "1427", 59, "V_FINGER_FAIL"},
        {80, 6002, "normal", "", "1427", 60, "V_FINGER_NEEDSWEEP"},
        {81, 6018, "error", "", "1426 1427", 61, "V_FINGER_ERRORIDENTIFY"},
        {82, 6019, "error", "", "1426 1427", 62, "V_FINGER_TEMPLATEEMPTY"},
        {83, 6020, "error", "", "1426 1427", 63, "V_FINGER_TEMPLATENOTEMPTY"},
        {84, 6021, "error", "", "1426 1427", 64, "V_FINGER_ALLTEMPLATEEMPTY"},
        {85, 6022, "error", "", "1426 1427", 65, "V_FINGER_EMPTYIDNOEXIST"},
        {86, 6025, "error", "", "1426 1427", 66, "V_FINGER_DUPLICATIONID"},
        {87, 6033, "error", "", "1426 1427", 67, "V_FINGER_BADQUALITY"},
        {88, 6035, "error", "", "1426 1427", 68, "V_FINGER_TIMEOUT"},
        {89, 6065, "error", "", "1426 1427", 69, "V_FINGER_FPCANCEL"},
        {90, 6096, "error", "", "1426 1427", 70, "V_FINGER_INVALIDTEMPNO"},
        {91, 6176, "normal", "", "1426 1427", 71, "V_FINGER_IDENTIFYSUCCESS"},
        {92, 6177, "normal", "", "1426 1427", 72, "V_FINGER_REGISTERSUCCESS"},
        {93, 6178, "normal", "", "1426 1427", 73, "V_FINGER_DELETESINGLESUCCESS"},
        {94, 6179, "normal", "", "1426 1427", 74, "V_FINGER_DELETEALLSUCCESS"},
        {95, 6244, "normal", "", "1427", 75, "V_FINGER_NEEDRELEASE"},
        {96, 6245, "error", "", "1426 1427", 76, "V_FINGER_UARTERROR"},
    };
    // Checked first, so the loop below cannot index past kStatusTable.
    ASSERT_EQ(std::size(rows), kStatusRowCount);
    // at() throws on a misspelled name, failing the test instead of comparing against a default 0.
    const std::map<std::string, uint8_t> severities{{"normal", kNormal}, {"error", kError}, {"warning", kWarning}};
    const std::map<std::string, uint8_t> notices{{"", 0},
                                                 {"CommErr", kNoticeCommErr},
                                                 {"ConfErr", kNoticeConfErr},
                                                 {"WarnErr", kNoticeWarnErr},
                                                 {"TonerLow", kNoticeTonerLow},
                                                 {"OtherLow", kNoticeOtherLow}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& want = rows[i];
        SCOPED_TRACE(want.row);
        // Keeps the written row numbers true: an inserted or dropped line fails here and stops the
        // loop.
        ASSERT_EQ(want.row, i);
        const StatusRow& got = kStatusTable[i];
        EXPECT_EQ(got.code, want.code);
        EXPECT_EQ(got.severity, severities.at(want.severity));
        EXPECT_EQ(got.notice, notices.at(want.notice));
        std::string shown;
        // The four button flags map by position to kButtonIds, joined by single spaces in flag
        // order, to compare with the text column.
        for (size_t b = 0; b < 4; ++b)
            if (got.buttons[b]) shown += (shown.empty() ? "" : " ") + std::to_string(kButtonIds[b]);
        EXPECT_EQ(shown, want.buttons);
        EXPECT_EQ(got.message, want.message);
        // Asserted before kMessageNames is indexed with it.
        ASSERT_LT(got.message, kMessageCount);
        EXPECT_STREQ(kMessageNames[got.message], want.name);
    }
}

TEST(StatusTable, LookupsAndRanks) {
    // Code 0 resolves to row 69, like an unknown code, even though row 0 carries code 0.
    EXPECT_EQ(FindStatusRow(0), 69u) << "code 0 is no status code: row 0 is never looked up";
    EXPECT_EQ(FindStatusRow(1), 1u);
    EXPECT_EQ(FindStatusRow(10), 1u) << "ready codes without a row: the ready row";
    // Code 8 has rows 3 and 72, and the lookup gives the first.
    EXPECT_EQ(FindStatusRow(8), 3u);  // the first of its two rows
    EXPECT_EQ(kStatusTable[72].code, 8);
    EXPECT_EQ(FindStatusRow(5012), 43u);
    EXPECT_EQ(FindStatusRow(6245), 96u);
    EXPECT_EQ(FindStatusRow(9999), 69u);
    EXPECT_STREQ(kMessageNames[76], "V_FINGER_UARTERROR");
    for (const StatusRow& row : kStatusTable) EXPECT_LT(row.message, kMessageCount) << row.code;
    // StatusPriority values as the table gives them: 3038 ranks 1, 6245 ranks 26, and 1001 gets 0.
    EXPECT_EQ(StatusPriority(3038), 1);
    EXPECT_EQ(StatusPriority(6245), 26);
    EXPECT_EQ(StatusPriority(1001), 0);
}

}  // namespace
