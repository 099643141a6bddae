// A whole refresh of the status window's logic over the protocol object and
// the USB transport against the simulated printer, in each of its states:
// the row shown, the severe flag, the buttons and the title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/ppl_z4.h"
#include "monitor/status_refresh.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/support/processes.h"
#include "tools/printer/simulator.h"

namespace {

using namespace tz::monitor;

class RefreshSimulatorTest : public tz::test::MonitorTest {
protected:
    // Waits until the running printer took its new state: its status reply
    // ends with `lastCode`.
    static bool ReachedState(CVelkUsb& usb, uint16_t lastCode) {
        return tz::test::Eventually([&] {
            return usb.QueryPrinter("Status?", 1) && usb.m_reply.records[usb.m_reply.count - 1].code == lastCode;
        });
    }
};

TEST_F(RefreshSimulatorTest, RefreshShowsEachStateOfTheSimulatedPrinter) {
    InstallDriverData();
    tz::printer::Simulator simulator(tz::printer::SimulatorOptions{});
    std::string error;
    ASSERT_TRUE(simulator.Start(error)) << error;
    CVelkUsb usb;
    CPPL_Z4 link(usb);
    ASSERT_EQ(usb.OpenDevice(1), 1);

    struct Case {
        const char* state;  // of the simulator; "gone": stopped
        uint16_t lastCode;  // of its status reply
        int job;            // [DRVSPA] Printing
        size_t row;
        bool severe;
        std::vector<bool> buttons;  // 1424, 1425, 1426, 1427
        const char* title;          // UTF-8
    };
    // Without a running paper source report the source is automatic, so an
    // empty cassette is the "no paper anywhere" row of 6378.
    const Case cases[] = {
        {"ready", 1, 0, 1, false, {false, false, false, true}, "打印机就绪"},
        {"paper-out", 3078, 1, 41, true, {false, true, true, false}, "缺纸"},
        {"jam", 3019, 1, 34, true, {true, false, true, false}, "进纸卡纸"},
        {"cover-open", 3004, 1, 32, true, {false, false, true, true}, "前盖打开"},
        {"toner-low", 2006, 0, 23, false, {false, false, false, true}, "墨粉不足"},
        {"toner-out", 3009, 1, 44, true, {false, false, true, true}, "墨粉用尽"},
        {"mismatch", 2008, 1, 29, true, {true, false, true, false}, "纸张尺寸或类型错误"},
        {"manual-duplex", 3079, 1, 40, true, {false, false, true, false}, "手动进纸器缺纸"},
        {"gone", 0, 1, 71, true, {false, false, false, true}, "通信错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        if (std::string(c.state) == "gone") {
            simulator.Stop();
        } else {
            tz::printer::PrinterState state{};
            ASSERT_TRUE(tz::printer::ParseState(c.state, state));
            ASSERT_TRUE(tz::printer::SetPrinterState("TZ9050LB", state, error)) << error;
            ASSERT_TRUE(ReachedState(usb, c.lastCode));
        }
        SetSetting("DRVSPA", "Printing", std::to_string(c.job));
        view = StatusView{};
        state = MonitorState{};
        StatusRefresh(view, state, link.Store(), link, window).UpdateInformation();
        EXPECT_EQ(view.shownRow, c.row);
        EXPECT_EQ(state.severe, c.severe);
        EXPECT_EQ(std::vector<bool>(view.buttonShown, view.buttonShown + 4), c.buttons);
        EXPECT_EQ(view.message.title, Gbk(c.title));
    }
    EXPECT_FALSE(link.Usable()) << "a printer gone leaves the transport unusable";
}

}  // namespace
