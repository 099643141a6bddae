// The status window of the monitor program, run as a process against the
// simulated printer and headless on a file of actions: visible at first,
// hidden once the printer stays ready; on a jam while a job prints it shows
// the jam and the job's values and its button makes the printer go on; its
// cancel button ends the spooler's job, printed through the queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "monitor/velk_usb.h"
#include "platform/spooler/language_monitor.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/machine/machine.h"
#include "tests/monitor/psm_process_fixture.h"

namespace {

class MonitorWindowProgramTest : public tz::test::PsmProcessTest {
protected:
    void SetUp() override {
        PsmProcessTest::SetUp();
        StartPrinter();
    }
    // Runs the monitor's window mode on `actions`; answers the dumps.
    std::string RunMonitor(const std::string& actions) { return RunPsm({"STM"}, actions); }
    void SetPrinter(const char* name) {
        tz::printer::PrinterState state{};
        std::string error;
        ASSERT_TRUE(tz::printer::ParseState(name, state));
        ASSERT_TRUE(tz::printer::SetPrinterState("TZ9050LB", state, error)) << error;
    }
    // The last code of the printer's status reply, once it differs from
    // `old` (or when it does not in time).
    static uint16_t LastCodeOtherThan(uint16_t old) {
        CVelkUsb usb;
        if (usb.OpenDevice(1) != 1) return 0;
        uint16_t code = old;
        tz::test::Eventually([&] {
            if (usb.QueryPrinter("Status?", 1)) code = usb.m_reply.records[usb.m_reply.count - 1].code;
            return code != old;
        });
        return code;
    }
};

TEST_F(MonitorWindowProgramTest, ReadyWindowHidesAfterItsSecondRefresh) {
    const std::string dump = RunMonitor("dump\nwait 3200\ndump\n");
    // Visible at first (one dump), hidden after the tick (nothing more).
    EXPECT_EQ(dump.find("window TZ9050LB状态监视"), dump.rfind("window TZ9050LB状态监视")) << dump;
    EXPECT_NE(dump.find("1402\tstatic\t打印机就绪"), std::string::npos) << dump;
    EXPECT_EQ(DriverData("FW_MSG", "V_READYi1"), Gbk("打印机就绪"));
}

TEST_F(MonitorWindowProgramTest, TrayMenuExitEndsTheProgramAtOnce) {
    // The second dump is never reached: "退出" ends the program, not the end
    // of the actions.
    const std::string dump = RunMonitor("dump\ntray 840 rbuttonup\ndump\nclick 32774\ndump\n");
    EXPECT_NE(dump.find("tray 840\tTZ9050LB状态监视\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("menu\n32776\tmenuitem\t打开\t\n32774\tmenuitem\t退出\t\n"), std::string::npos)
        << "the open tray menu's items: " << dump;
    EXPECT_EQ(dump.find("window TZ9050LB状态监视"), dump.rfind("window TZ9050LB状态监视")) << dump;
    EXPECT_EQ(Setting("DRVMSG", "msgWorking"), "1") << "closing the window at the end of the actions would write 0";
}

TEST_F(MonitorWindowProgramTest, JamWhilePrintingShowsTheJobAndItsButtonMakesThePrinterGoOn) {
    SetPrinter("jam");
    ASSERT_EQ(LastCodeOtherThan(1), 3019);
    SetSetting("DRVSPA", "Printing", "1");
    SetSetting("JobInfo", "Copies", "3");
    SetSetting("JobInfo", "xResolution", "1");
    SetSetting("JobInfo", "yResolution", "1200");
    SetSetting("JobInfo", "PaperSize", "4");
    SetSetting("JobInfo", "PaperSource", "2");
    const std::string dump = RunMonitor("wait 3200\ndump\nclick 1424\n");
    for (const char* line : {"1402\tstatic\t进纸卡纸", "1414\tstatic\t3", "1417\tstatic\t1200x1200 dpi",
                             "1419\tstatic\tB5", "1421\tstatic\t手动进纸", "1423\tstatic\t普通纸"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    EXPECT_NE(LastCodeOtherThan(3019), 3019) << "the jam is cleared by RetryCurrentPage?";
    EXPECT_EQ(Setting("DRVMSG", "msgResult"), "0");
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "1001");
}

TEST_F(MonitorWindowProgramTest, CancelOnAJamEndsThePrintingJobAndEscEndsTheProgram) {
    const std::string tool = std::string(TZ_BIN_DIR) + "/tz9050lb";
    // A page of noise, whose job is too large to wait whole in the
    // connection's buffers: a jammed printer takes the job's first statement
    // and then waits, and the job stays printing until something ends it.
    const std::string page = root() + "/page.pbm";
    std::string noise = "P4\n1744 2480\n";
    uint32_t seed = 1;
    for (size_t i = 0; i < 1744 / 8 * 2480; ++i) noise += static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    ASSERT_TRUE(tz::machine::WriteFileAtomic(page, noise));
    SetPrinter("jam");
    // The USB write that the printer does not take ends at the device
    // timeout, the monitor's run is well within it.
    setenv("TZ9050LB_DEVICE_TIMEOUT_MS", "6000", 1);
    const int print = tz::test::StartProcess({tool, "print", "--paper", "A5", page, page}, root(), "");
    unsetenv("TZ9050LB_DEVICE_TIMEOUT_MS");
    ASSERT_GT(print, 0);
    ASSERT_TRUE(tz::test::Eventually([&] {
        const auto jobs = tz::spooler::Jobs(u"TZ9050LB");
        return !jobs.empty() && (jobs[0].status & JOB_STATUS_PRINTING) != 0 && Setting("DRVSPA", "Printing") == "1";
    }));

    const std::string dump = RunMonitor("dump\nclick 1426\nwait 500\ncancel\nwait 100\ndump\n");
    EXPECT_NE(dump.find("1402\tstatic\t进纸卡纸"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("window TZ9050LB状态监视"), dump.rfind("window TZ9050LB状态监视"))
        << "ESC ended the program before the second dump\n" << dump;

    // "CancelJob?" made the printer cancel; the monitor cancelled the
    // spooler's job on the printer's code 4, and the print ends cancelled.
    const auto jobs = tz::spooler::Jobs(u"TZ9050LB");
    EXPECT_TRUE(jobs.empty() || (jobs[0].status & JOB_STATUS_DELETING) != 0);
    EXPECT_EQ(tz::test::WaitProcess(print), 1);
    EXPECT_TRUE(tz::spooler::Jobs(u"TZ9050LB").empty());
    EXPECT_EQ(Setting("PRINT", "PrintResult"), tz::text::Utf16ToCp936(tz::spooler::kPrintResultCancelled));
    EXPECT_EQ(Setting("DRVMSG", "msgResult"), "0") << "ESC answers 0 after the decision";
    EXPECT_EQ(Setting("DRVMSG", "msgWorking"), "0");
}

}  // namespace
