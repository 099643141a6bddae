// The status window (USB build) through the window model: its opening and
// refresh on the virtual clock, pop-ups and their place, the decision
// buttons and what they write and send, the ways out and the tray icon, the
// job values, the order page and the browser start.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "monitor/window/monitor_browser.h"
#include "monitor/window/monitor_resources.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/user/icon_resources.h"
#include "platform/user/notify_icon.h"
#include "tests/monitor/monitor_window_fixture.h"

namespace {

using tz::test::MonitorWindowTest;

// Counts the tray icons registered right now; the ways out are checked by this reaching zero after
// the window ends.
size_t IconCount() { return tz::user::NotifyIcons().size(); }

// Headless: a 1280 x 1024 screen, work area to 984 (a 40-pixel task bar);
// dialog 140 is 300 x 190 units of 6 x 13 base units: 450 x 309 pixels.
constexpr LONG kPlacedLeft = 1280 - 450;
// Worked out: left 1280 - 450 = 830 puts the window's right edge on the screen's right edge, and
// top 1024 - 309 - 40 - 30 = 645 puts its bottom at 954, 30 pixels above the task bar's top at
// 984.
constexpr LONG kPlacedTop = 1024 - 309 - 40 - 30;

// On a ready printer the window opens shown, so visibility and the tray icon are read in the first
// step, before the tick that hides it; the second step posts IDCANCEL as the ESC key does.
TEST_F(MonitorWindowTest, ReadyStartIsVisibleThenHidesAndEscEndsWithoutIcon) {
    printer.SetStatus("1,Ready,;");
    bool visibleFirst = false;
    std::vector<tz::user::NotifyIcon> icons;
    tz::user::IconImage image;
    bool hiddenAfterTick = false;
    // Run answers DoModal's result, which the ways out are told apart by: IDCANCEL for ESC, IDOK
    // for alert mode closing itself, 0 for WM_QUIT.
    const INT_PTR result = Run({
        [&](CMonitorDlg& dlg) {
            visibleFirst = Visible(dlg, 0);
            icons = tz::user::NotifyIcons();
            // The image is taken only if an icon and its image exist; otherwise it stays default
            // and the size assertions below fail rather than read absent pixels.
            if (!icons.empty() && tz::user::IconImageOf(icons[0].icon)) image = *tz::user::IconImageOf(icons[0].icon);
            NextTick();
        },
        [&](CMonitorDlg& dlg) {
            hiddenAfterTick = !Visible(dlg, 0);
            ::PostMessageW(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        },
    });
    EXPECT_TRUE(visibleFirst);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].id, IDI_TRAY);
    EXPECT_EQ(icons[0].callbackMessage, WM_USER + 5);
    EXPECT_EQ(icons[0].tip, u"TZ9050LB状态监视");
    // Icon 840's large image: clear corner, the sheet above the body, the
    // slot and the lamp.
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, 32);
    // Pixels are indexed row * 32 + column, so 6 * 32 + 16 = 208 is row 6, column 16; the corner's
    // zero alpha makes it clear.
    EXPECT_EQ(image.pixels[0], 0x00000000u);
    EXPECT_EQ(image.pixels[6 * 32 + 16], 0xFFFFFFFFu);
    EXPECT_EQ(image.pixels[21 * 32 + 16], 0xFF303840u);
    EXPECT_EQ(image.pixels[16 * 32 + 25], 0xFF20B040u);
    EXPECT_TRUE(hiddenAfterTick);
    // The USB build writes its ready line into the driver data; the network build's test checks
    // the shipped text stays instead.
    EXPECT_EQ(DriverData("FW_MSG", "V_READYi1"), Gbk("打印机就绪"));
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(IconCount(), 0u) << "ESC leaves no icon behind";
    EXPECT_EQ(Setting("DRVMSG", "msgResult"), "0");
    EXPECT_EQ(Setting("DRVMSG", "msgWorking"), "0");
}

// The first step hides the window with its close button and switches the printer to a jam before
// the tick, so the pop-up is caused by a new code seen while hidden.
TEST_F(MonitorWindowTest, NewJamWhileHiddenPopsUpOnceTopmostAboveTheTaskBar) {
    SetSetting("DRVSPA", "Printing", "1");
    SetSetting("JobInfo", "Copies", "2");
    SetSetting("JobInfo", "PaperSource", "1");
    // PaperSize 0 and PaperSource 1 are the job values read back below as A4 and the paper tray;
    // no resolution keys gives the 600 x 600 default.
    SetSetting("JobInfo", "PaperSize", "0");
    printer.SetStatus("1001,Printing,;");
    struct Seen {
        bool visible, topmost;
        RECT place;
        std::u16string title, copies, quality, paper, source, type;
        bool continueShown, retryShown, cancelShown;
    } popped{};
    bool hiddenAgain = false;
    bool stillHidden = false;
    Run({
        [&](CMonitorDlg& dlg) {
            EXPECT_TRUE(Visible(dlg, 0));
            // Click answers an empty string on success in every test here, so a non-empty answer
            // fails the step.
            EXPECT_EQ(tz::user::Click(dlg.GetDlgItem(IDC_CLOSE)), "");
            printer.SetStatus("3019,Jam,;");
            NextTick();
        },
        [&](CMonitorDlg& dlg) {
            popped.visible = Visible(dlg, 0);
            popped.topmost = Topmost(dlg);
            ::GetWindowRect(dlg.m_hWnd, &popped.place);
            popped.title = Text(dlg, IDC_TITLE);
            popped.copies = Text(dlg, IDC_COPIES);
            popped.quality = Text(dlg, IDC_QUALITY);
            popped.paper = Text(dlg, IDC_PAPER_SIZE);
            popped.source = Text(dlg, IDC_PAPER_SOURCE);
            popped.type = Text(dlg, IDC_PAPER_TYPE);
            popped.continueShown = Visible(dlg, IDC_CONTINUE);
            popped.retryShown = Visible(dlg, IDC_RETRY);
            popped.cancelShown = Visible(dlg, IDC_CANCEL_JOB);
            ::SendMessageW(dlg.m_hWnd, WM_CLOSE, 0, 0);
            hiddenAgain = !Visible(dlg, 0);
            // Another tick with the same jam code still showing: the third step checks that the
            // pop-up is keyed to a change of code.
            NextTick();
        },
        [&](CMonitorDlg& dlg) { stillHidden = !Visible(dlg, 0); },
    });
    EXPECT_TRUE(popped.visible);
    EXPECT_TRUE(popped.topmost);
    EXPECT_EQ(popped.place.left, kPlacedLeft);
    EXPECT_EQ(popped.place.top, kPlacedTop);
    EXPECT_EQ(popped.title, u"进纸卡纸");
    EXPECT_EQ(popped.copies, u"2");
    EXPECT_EQ(popped.quality, u"600x600 dpi");
    EXPECT_EQ(popped.paper, u"A4");
    EXPECT_EQ(popped.source, u"纸仓");
    EXPECT_EQ(popped.type, u"普通纸");
    EXPECT_TRUE(popped.continueShown);
    EXPECT_FALSE(popped.retryShown);
    EXPECT_TRUE(popped.cancelShown);
    EXPECT_TRUE(hiddenAgain);
    EXPECT_TRUE(stillHidden) << "the same jam does not pop up again";
}

// Each decision button on the status that offers it: the command sent (the
// scripted printer records the tries it was asked with) and the decision
// written for the drivers.
TEST_F(MonitorWindowTest, DecisionButtonsSendTheirCommandsAndWriteTheDecision) {
    struct Case {
        const char* status;
        int button;
        const char* command;
        const char* result;
    };
    const Case cases[] = {
        {"3076,Toner,;", IDC_CONTINUE, "ContinuePrint?/3", "1"},
        {"3019,Jam,;", IDC_CONTINUE, "RetryCurrentPage?/3", "0"},
        {"3078,NoPaper,;", IDC_RETRY, "RetryCurrentPage?/3", "0"},
        {"3019,Jam,;", IDC_CANCEL_JOB, "CancelJob?/3", "68"},
    };
    // Each case runs its own window over the same scripted printer and settings files, so
    // everything a case depends on is written again first.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.button));
        SetSetting("DRVSPA", "Printing", "1");
        SetSetting("DRVMSG", "msgCode", "1001");
        SetSetting("DRVMSG", "msgRun", "1");
        // Cleared so the previous case's remembered code cannot stop this case's window from
        // showing its buttons.
        state = tz::monitor::MonitorState{};
        printer.SetStatus(c.status);
        std::vector<std::string> sent;
        Run({[&](CMonitorDlg& dlg) {
            EXPECT_TRUE(Visible(dlg, c.button));
            // Cleared after the opening refresh, so only the click's traffic is recorded: the
            // command first, with 3 tries, then a status request with 1.
            printer.requests.clear();
            EXPECT_EQ(tz::user::Click(dlg.GetDlgItem(c.button)), "");
            sent = printer.requests;
        }});
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), c.command);
        EXPECT_EQ(sent.back(), "Status?/1") << "a refresh follows at once";
        EXPECT_EQ(Setting("DRVMSG", "msgResult"), c.result);
        // msgRun is set to 1 before each case so that its turning 0 shows the decision was
        // written; msgCode keeps its value.
        EXPECT_EQ(Setting("DRVMSG", "msgRun"), "0");
        EXPECT_EQ(Setting("DRVMSG", "msgCode"), "1001");
    }
}

// A printer that answers only after 3.5 s: the user's input is taken while
// the window waits for it, and ESC ends the window within a second.
TEST_F(MonitorWindowTest, EscEndsTheWindowWhileASlowPrinterIsAsked) {
    printer.SetStatus("1,Ready,;");
    DWORD asked = 0;
    DWORD pressed = 0;
    const INT_PTR result = Run({
        [&](CMonitorDlg&) {
            // The next exchange answers only after 3500 ms of the clock, and actsWhilePolled lets
            // the next step run from the window's pumping wait inside that exchange.
            printer.AnswerAfter(3500);
            user->actsWhilePolled = true;
            NextTick();
            // Taken after NextTick returns but before the loop's next wait, so it marks the moment
            // the slow status request starts.
            asked = GetTickCount();
        },
        [&](CMonitorDlg& dlg) {
            pressed = GetTickCount();
            ::PostMessageW(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        },
    });
    EXPECT_LT(pressed - asked, 3500u) << "the user acted while the printer was asked";
    EXPECT_EQ(result, IDCANCEL);
    // The window does not sit out the rest of the exchange after ESC: well under the 3500 ms the
    // printer would still take.
    EXPECT_LT(GetTickCount() - pressed, 1000u);
    EXPECT_EQ(IconCount(), 0u);
}

// A decision taken while a slow printer is asked is written at once; its
// command goes out after the exchange that runs, and no refresh starts
// while one runs, though the timer comes due meanwhile.
TEST_F(MonitorWindowTest, ADecisionDuringASlowExchangeIsWrittenAtOnceAndSentAfterIt) {
    SetSetting("DRVSPA", "Printing", "1");
    SetSetting("DRVMSG", "msgRun", "1");
    printer.SetStatus("3019,Jam,;");
    std::vector<std::string> duringExchange;
    std::string resultDuringExchange;
    size_t statusRequests = 0;
    Run({
        [&](CMonitorDlg& dlg) {
            // The jam with a job printing offers the cancel button; requests are cleared so the
            // slow exchange's status request is the first recorded.
            EXPECT_TRUE(Visible(dlg, IDC_CANCEL_JOB));
            printer.requests.clear();
            printer.AnswerAfter(3500);
            user->actsWhilePolled = true;
            NextTick();
        },
        [&](CMonitorDlg& dlg) {
            EXPECT_EQ(tz::user::Click(dlg.GetDlgItem(IDC_CANCEL_JOB)), "");
            // Read inside the exchange: the decision reaches the settings file before the printer
            // has answered.
            resultDuringExchange = Setting("DRVMSG", "msgResult");
            duringExchange = printer.requests;
            NextTick();  // the timer comes due while the exchange runs
        },
        [&](CMonitorDlg&) {
            // Counted over the whole run; the tick in the second step came due mid-exchange and
            // must not have added a second status request.
            statusRequests = std::count(printer.requests.begin(), printer.requests.end(), "Status?/1");
            user->actsWhilePolled = false;
        },
    });
    EXPECT_EQ(resultDuringExchange, "68");
    // At the click only the running exchange's status request exists; the cancel command is queued
    // behind it, as requests[1] shows afterwards.
    EXPECT_EQ(duringExchange, (std::vector<std::string>{"Status?/1"})) << "nothing sent in the middle of an exchange";
    EXPECT_EQ(statusRequests, 1u) << "no second refresh while one runs";
    ASSERT_GE(printer.requests.size(), 2u);
    EXPECT_EQ(printer.requests[0], "Status?/1");
    EXPECT_EQ(printer.requests[1], "CancelJob?/3");
}

// The refresh timer is 3000 ms: 2999 ms after the opening nothing more is
// asked, one millisecond later one status request.
TEST_F(MonitorWindowTest, TheStatusIsAskedEveryThreeSeconds) {
    printer.SetStatus("1,Ready,;");
    std::vector<std::string> before;
    Run({
        [&](CMonitorDlg&) {
            // Cleared after the opening refresh, so the request counted below can only come from
            // the timer.
            printer.requests.clear();
            tz::clock::Advance(2999);
        },
        [&](CMonitorDlg&) {
            before = printer.requests;
            // The empty third step gives the loop one more wait, in which the now-due timer fires
            // before Run ends.
            tz::clock::Advance(1);
        },
        [&](CMonitorDlg&) {},
    });
    EXPECT_TRUE(before.empty());
    EXPECT_EQ(printer.requests, (std::vector<std::string>{"Status?/1"}));
}

// Button 1425 on the codes whose page the driver prints again writes
// msgResult "2" and sends nothing.
TEST_F(MonitorWindowTest, RetryOnACodeOfAPageToPrintAgainWrites2) {
    // msgCode alone picks the case here, without a printer status; msgResult is emptied so the 2
    // must come from the click.
    for (const char* code : {"6212", "6338", "6368"}) {
        SCOPED_TRACE(code);
        SetSetting("DRVSPA", "Printing", "1");
        SetSetting("DRVMSG", "msgCode", code);
        SetSetting("DRVMSG", "msgResult", "");
        state = tz::monitor::MonitorState{};
        std::vector<std::string> sent;
        Run({[&](CMonitorDlg& dlg) {
            EXPECT_TRUE(Visible(dlg, IDC_RETRY));
            printer.requests.clear();
            EXPECT_EQ(tz::user::Click(dlg.GetDlgItem(IDC_RETRY)), "");
            sent = printer.requests;
        }});
        EXPECT_EQ(Setting("DRVMSG", "msgResult"), "2");
        // The decision for these codes is left to the driver, so the one request seen is the
        // refresh every decision is followed by.
        EXPECT_EQ(sent, (std::vector<std::string>{"Status?/1"})) << "only the refresh that follows a decision";
    }
}

TEST_F(MonitorWindowTest, MismatchAndEscSendsThePageDeleteAndEnds) {
    SetSetting("DRVSPA", "Printing", "1");
    // With code 2008 as the driver's message, ESC is not just a way out: it sends the page delete
    // with 3 tries and writes 8.
    SetSetting("DRVMSG", "msgCode", "2008");
    const INT_PTR result = Run({[&](CMonitorDlg& dlg) {
        printer.requests.clear();
        ::PostMessageW(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(printer.requests, std::vector<std::string>{"MismatchPageDelete?/3"});
    EXPECT_EQ(Setting("DRVMSG", "msgResult"), "8");
    EXPECT_EQ(IconCount(), 0u);
}

TEST_F(MonitorWindowTest, AlertModeClosesItselfWhenReadyAgain) {
    printer.SetStatus("3004,Cover,;");
    // An optional tells apart a second step that never ran from one that found the window hidden.
    std::optional<bool> poppedUp;  // unset: the second step never ran
    const INT_PTR result = Run(
        {
            [&](CMonitorDlg& dlg) {
                ::ShowWindow(dlg.m_hWnd, SW_HIDE);
                printer.SetStatus("3019,Jam,;");
                NextTick();
            },
            [&](CMonitorDlg& dlg) {
                poppedUp = Visible(dlg, 0);
                printer.SetStatus("1,Ready,;");
                // Ready again: alert mode ends the modal loop with IDOK during this tick, so the
                // third step must never run.
                NextTick();
            },
            [&](CMonitorDlg&) { ADD_FAILURE() << "the window is still open"; },
        },
        true);
    EXPECT_EQ(poppedUp, false) << "alert mode never pops itself up";
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Setting("DRVMSG", "msgResult"), "0");
    EXPECT_EQ(IconCount(), 0u);
}

TEST_F(MonitorWindowTest, TrayIconOpensTheWindowAndItsMenuEndsTheProgram) {
    printer.SetStatus("1,Ready,;");
    bool shownByDoubleClick = false;
    // Set before Run, so the scripted user answers the tray menu with the exit item instead of
    // dismissing it.
    user->menuChoice = ID_TRAY_EXIT;
    const INT_PTR result = Run({
        [&](CMonitorDlg& dlg) {
            ::ShowWindow(dlg.m_hWnd, SW_HIDE);
            EXPECT_TRUE(tz::user::ClickNotifyIcon(dlg.m_hWnd, IDI_TRAY, WM_LBUTTONDBLCLK));
        },
        [&](CMonitorDlg& dlg) {
            shownByDoubleClick = Visible(dlg, 0);
            EXPECT_TRUE(tz::user::ClickNotifyIcon(dlg.m_hWnd, IDI_TRAY, WM_RBUTTONUP));
        },
        [&](CMonitorDlg&) { ADD_FAILURE() << "the window is still open"; },
    });
    EXPECT_TRUE(shownByDoubleClick);
    // menusShown keeps only each menu's first item, so this one entry means exactly one menu was
    // shown and its first item was the open item.
    EXPECT_EQ(user->menusShown, std::vector<std::u16string>{u"打开"});
    // The exit item ends the loop by WM_QUIT, not by EndDialog, so DoModal answers 0.
    EXPECT_EQ(result, 0) << "ended by WM_QUIT";
    EXPECT_EQ(IconCount(), 0u);
}

// [JobInfo] is written by every user's programs: values outside the tables
// show the fallback text and never index past them.
TEST_F(MonitorWindowTest, JobValuesFromJobInfo) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> keys;
        std::u16string quality, paper, source, type;
    };
    const Case cases[] = {
        {"defaults", {}, u"600x600 dpi", u"A4", u"自动", u"普通纸"},
        {"1200 dpi, custom size", {{"xResolution", "1"}, {"yResolution", "1200"}, {"PaperSize", "25"}},
         u"1200x1200 dpi", u"自定义纸张尺寸", u"自动", u"普通纸"},
        {"last named row, zoomed", {{"PaperSize", "0"}, {"ZoomOptions", "1"}, {"ZoomPaperSize", "21"}}, u"600x600 dpi",
         u"A3W", u"自动", u"普通纸"},
        {"manual feed, thick", {{"PaperSource", "2"}, {"PaperType", "1"}}, u"600x600 dpi", u"A4", u"手动进纸",
         u"Thick-Wide"},
        {"out of every table",
         {{"PaperSize", "-5"}, {"PaperSource", "70000"}, {"PaperType", "-1"}},
         u"600x600 dpi",
         u"自定义纸张尺寸",
         u"",
         u""},
        {"huge size", {{"PaperSize", "4294967295"}}, u"600x600 dpi", u"自定义纸张尺寸", u"自动", u"普通纸"},
    };
    // A printing job and a printing status make the window show the job values; each case's values
    // are read after one tick.
    SetSetting("DRVSPA", "Printing", "1");
    printer.SetStatus("1001,Printing,;");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null key deletes the whole [JobInfo] section, so keys of an earlier case do not leak
        // into this one.
        WritePrivateProfileStringA("JobInfo", nullptr, nullptr, store->SettingsFile().c_str());
        // Each case writes only the keys it changes; all others fall back to the defaults of the
        // first case.
        for (const auto& [key, value] : c.keys) SetSetting("JobInfo", key, value);
        std::u16string quality, paper, source, type;
        Run({
            [&](CMonitorDlg&) { NextTick(); },
            [&](CMonitorDlg& dlg) {
                quality = Text(dlg, IDC_QUALITY);
                paper = Text(dlg, IDC_PAPER_SIZE);
                source = Text(dlg, IDC_PAPER_SOURCE);
                type = Text(dlg, IDC_PAPER_TYPE);
            },
        });
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(paper, c.paper);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(type, c.type);
    }
}

TEST_F(MonitorWindowTest, TonerLowOpensTheOrderPageOnceADay) {
    SetSetting("DRVDRV", "NoOrderAuto", "0");
    SetSetting("DRVSET", "PopupOrder", "0");
    printer.SetStatus("2006,TonerLow,;");
    // The opener logs one "COUNT|ARG|" line per start, so a single argument equal to the order
    // page address gives this line.
    const std::string opened = "1|" + DriverData("WEBSITE", "current") + "|";
    // PopupOrder 0 with NoOrderAuto 0 allows the start; the tick's refresh sees toner low, opens
    // the page and records the day by writing 1.
    Run({[&](CMonitorDlg&) { NextTick(); }, [&](CMonitorDlg&) {}});
    EXPECT_EQ(BrowserStarts(1), std::vector<std::string>{opened});
    EXPECT_EQ(Setting("DRVSET", "PopupOrder"), "1");

    // A second window the same day sees toner low again but starts nothing.
    Run({[&](CMonitorDlg&) { NextTick(); }});
    EXPECT_EQ(BrowserStarts(1).size(), 1u) << "not again the same day";

    AdvanceDays(1);
    // No steps: the opening refresh alone, on the next day, starts the browser once more.
    Run({});
    // Waiting for a third start that must never come also catches a second
    // start of the first day that the check above was too early to see.
    EXPECT_EQ(BrowserStarts(3), (std::vector<std::string>{opened, opened})) << "again on a later day, only once a day";
}

// The address comes from a file others can write: only http and https
// addresses start the browser, always as its one argument.
TEST_F(MonitorWindowTest, BrowserStartsOnlyWebAddressesAsOneArgument) {
    struct Case {
        std::string address;
        bool started;
    };
    // Rejected: a quote, a space, a backslash, other schemes, no host, the empty address and one
    // of 19 + 250 = 269 characters.
    const Case cases[] = {
        {"https://www.kestro.com.cn/supplies/TZ9050LB?a=1&b=2", true},
        {"HTTP://example.com/x;y", true},
        {"http://example.com/\" & calc.exe", false},
        {"http://example.com/a b", false},
        {"http://example.com/a\\", false},
        {"file:///C:/Windows/system32/calc.exe", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"", false},
        {"http://example.com/" + std::string(250, 'a'), false},
    };
    // The opener's log accumulates over the cases, so the expected count of lines grows only with
    // accepted addresses.
    size_t starts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Trace output is captured around each call: an accepted start writes none, a rejected one
        // exactly one message naming the reason.
        tz::debug::StartCapture();
        EXPECT_EQ(tz::monitor::StartBrowser(c.address), c.started);
        const std::vector<tz::debug::Message> trace = tz::debug::StopCapture();
        if (c.started) {
            ++starts;
            const std::vector<std::string> lines = BrowserStarts(starts);
            ASSERT_EQ(lines.size(), starts);
            EXPECT_EQ(lines.back(), "1|" + c.address + "|");
            EXPECT_TRUE(trace.empty());
        } else {
            ASSERT_EQ(trace.size(), 1u);
            EXPECT_NE(trace[0].Utf8().find("not an http or https address"), std::string::npos);
        }
    }
    // Checked again at the end so that no rejected address wrote a start line after its own check.
    EXPECT_EQ(BrowserStarts(starts).size(), starts);
}

// Which browser the command line names: App Paths of the system's browser,
// else of the other one, else the fixed path (which is not registered here,
// so the start fails).
TEST_F(MonitorWindowTest, BrowserCommandLineFollowsAppPaths) {
    const std::string address = "http://example.com/";
    // The browser's path is quoted and the address follows it unquoted, after one space.
    EXPECT_EQ(tz::monitor::BrowserCommandLine(address),
              "\"C:\\Program Files\\Internet Explorer\\Iexplore.exe\" " + address);
    // With the registered browser's key gone the fixed path is named, which gives the same text
    // here.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE"),
              ERROR_SUCCESS);
    EXPECT_EQ(tz::monitor::BrowserCommandLine(address),
              "\"C:\\Program Files\\Internet Explorer\\Iexplore.exe\" " + address);
    EXPECT_FALSE(tz::monitor::StartBrowser(address));

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Netscape.exe",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // sizeof includes the terminating null, so the REG_SZ value is stored with its end marker.
    static const char16_t kPath[] = u"D:\\Net";
    ASSERT_EQ(RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(kPath), sizeof kPath),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The Path value joined with the key's name forms the program's path: D:\Net plus
    // Netscape.exe.
    EXPECT_EQ(tz::monitor::BrowserCommandLine(address), "\"D:\\Net\\Netscape.exe\" " + address);
    EXPECT_TRUE(tz::monitor::StartBrowser(address));
    EXPECT_EQ(BrowserStarts(1), std::vector<std::string>{"1|" + address + "|"});
}

// The picture of control 1401 by the shown row's severity. The control is
// 70 x 62 units (105 x 101 pixels), so the 75 x 60 picture sits at (15, 20);
// its point (47, 50) lies inside the disc or triangle, off the symbol.
TEST_F(MonitorWindowTest, SeverityPictureFollowsTheShownRow) {
    struct Case {
        const char* status;
        // A comparison value without alpha, unlike the tray icon's pixels above.
        uint32_t inside;  // 0x00RRGGBB
    };
    const Case cases[] = {
        {"1,Ready,;", 0x1E9646},        // green disc
        {"3019,Jam,;", 0xCD2323},       // red disc
        {"2006,TonerLow,;", 0xF5AF14},  // amber triangle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        printer.SetStatus(c.status);
        tz::user::Picture picture;
        Run({[&](CMonitorDlg& dlg) { picture = tz::user::PictureOf(dlg.GetDlgItem(IDC_PICTURE)); }});
        ASSERT_EQ(picture.width, 105);
        ASSERT_EQ(picture.height, 101);
        // Row-major lookup: the checked point (15 + 47, 20 + 50) is index 70 * 105 + 62 = 7412.
        const auto at = [&](LONG x, LONG y) { return picture.pixels[static_cast<size_t>(y * picture.width + x)]; };
        EXPECT_EQ(at(15 + 47, 20 + 50), c.inside);
        EXPECT_EQ(at(15, 20), 0xF0F0F0u) << "the picture's corner is the face colour";
        EXPECT_EQ(at(5, 5), 0xF0F0F0u) << "outside the picture";
    }
}

TEST_F(MonitorWindowTest, OrderButtonNeedsAnOrderPageAddress) {
    printer.SetStatus("1,Ready,;");
    // One address and the empty one; each iteration rewrites the driver data's order page address
    // before opening a fresh window.
    for (const char* address : {"https://www.kestro.com.cn/supplies/TZ9050LB", ""}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(WritePrivateProfileStringA("WEBSITE", "current", address, store->DriverDataFile().c_str()));
        bool enabled = false;
        Run({[&](CMonitorDlg& dlg) { enabled = ::IsWindowEnabled(dlg.GetDlgItem(IDC_ORDER)) != FALSE; }});
        // Enabled exactly when the address is non-empty; the network build's test shows that build
        // keeps the template's enabled button.
        EXPECT_EQ(enabled, *address != 0);
    }
}

}  // namespace
