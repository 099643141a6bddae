// One refresh in the network build: WIN.INI Connect and [DRVMSG] msgCode
// stand in for the printer, which the monitor cannot reach itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/status_refresh.h"
#include "platform/profile/profile.h"
#include "tests/monitor/monitor_fixture.h"

namespace {

using namespace tz::monitor;

// Installs the driver data before each test so message texts exist. Refresh builds a StatusRefresh
// over the shared view, state, store, printer and window, so each test reads its results from
// those objects after the call.
class NetStatusRefreshTest : public tz::test::MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        InstallDriverData();
    }
    StatusRefresh Refresh() { return StatusRefresh(view, state, *store, printer, window); }
    // Connect lives in the network build's own WIN.INI section, not in [DRVSTM].
    static void SetConnect(const char* value) {
        ASSERT_TRUE(WriteProfileStringA("DRVSTM_TZ9050LB_NET", "Connect", value));
    }
};

TEST_F(NetStatusRefreshTest, FilesAndSectionsOfTheNetworkBuild) {
    EXPECT_EQ(store->SettingsFile(), "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_NET_SMD.DAT");
    EXPECT_NE(store->DriverDataFile().find("\\3\\TZ9050LB_NET_RES.DAT"), std::string::npos);
    ASSERT_TRUE(WriteProfileStringA("TZ9050LB_NETSetup", "STM", "1"));
    EXPECT_EQ(store->ReadAutoContinue(), 0);
}

struct NetCase {
    const char* name;
    const char* connect;  // WIN.INI Connect, or null
    const char* sending;
    const char* code;  // [DRVMSG] msgCode, or null
    int job;
    size_t row;
    bool queried;
};

// With no Connect key, or with Connect 0, the result is row 71 and the printer is never asked,
// whatever msgCode says. With Connect 1 and msgSending 0, the printer is asked once and the row
// comes from msgCode: 3004 gives 32, and a missing msgCode gives the ready row 1. With msgSending
// 1, the code 6018 is shown as it is (row 81) and nothing is sent.
TEST_F(NetStatusRefreshTest, EventFromConnectAndMsgCode) {
    const NetCase cases[] = {
        {"no Connect: no communication", nullptr, "0", "3004", 0, 71, false},
        {"Connect 0", "0", "0", "1", 0, 71, false},
        {"connected, ready by default", "1", "0", nullptr, 0, 1, true},
        {"connected, the driver side's code", "1", "0", "3004", 1, 32, true},
        {"command in flight", "1", "1", "6018", 0, 81, false},
    };
    for (const NetCase& c : cases) {
        SCOPED_TRACE(c.name);
        view = StatusView{};
        printer.requests.clear();
        // A null value deletes the key, so the first case runs with no Connect at all. The msgCode
        // write works the same way.
        ASSERT_TRUE(WriteProfileStringA("DRVSTM_TZ9050LB_NET", "Connect", c.connect));
        SetSetting("DRVMSG", "msgSending", c.sending);
        SetSetting("DRVSPA", "Printing", std::to_string(c.job));
        ASSERT_TRUE(WritePrivateProfileStringA("DRVMSG", "msgCode", c.code, store->SettingsFile().c_str()));
        Refresh().UpdateInformation();
        EXPECT_EQ(view.shownRow, c.row);
        EXPECT_EQ(printer.requests.size(), c.queried ? 1u : 0u);
    }
}

// A msgCode of 0 is written back to the settings file as 1 and shown as ready.
TEST_F(NetStatusRefreshTest, CodeZeroBecomesOne) {
    SetConnect("1");
    SetSetting("DRVMSG", "msgCode", "0");
    Refresh().UpdateInformation();
    EXPECT_EQ(view.shownRow, 1) << "shown as the ready code it becomes";
    EXPECT_EQ(view.message.title, Gbk("打印机就绪"));
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "1");
}

// The second unchanged ready refresh hides the window once and writes the network build's own
// ready line. Then, while printing, a second refresh with the unchanged 1001 leaves the "2" placed
// in view.copies, which shows the window was not filled anew.
TEST_F(NetStatusRefreshTest, UnchangedReadyHidesWithoutTheReadyLine) {
    SetConnect("1");
    SetSetting("DRVMSG", "msgCode", "1");
    StatusRefresh refresh = Refresh();
    refresh.UpdateInformation();
    refresh.UpdateInformation();
    EXPECT_EQ(window.Count("hide"), 1);
    EXPECT_EQ(DriverData("FW_MSG", "V_READYi1"), Gbk("打印机已准备好，可以打印。"));
    // While printing an unchanged status is never shown anew.
    SetSetting("DRVSPA", "Printing", "1");
    SetSetting("DRVMSG", "msgCode", "1001");
    refresh.UpdateInformation();
    view.copies = "2";
    refresh.UpdateInformation();
    EXPECT_EQ(view.copies, "2");
}

// A jam while printing gives row 34, shows none of the four buttons, and sets view.topmost without
// any topmost window action. With Connect 0, the communication error (row 71) shows button 3 and
// issues exactly one topmost action.
TEST_F(NetStatusRefreshTest, ButtonsAndStackingWhilePrinting) {
    SetSetting("DRVSPA", "Printing", "1");
    SetConnect("1");
    SetSetting("DRVMSG", "msgCode", "3019");
    Refresh().UpdateInformation();
    EXPECT_EQ(view.shownRow, 34);
    // Only 1427 follows the row (1424 and 1426 keep their state).
    for (bool shown : view.buttonShown) EXPECT_FALSE(shown);
    EXPECT_TRUE(view.topmost);
    EXPECT_EQ(window.Count("topmost"), 0);

    SetConnect("0");
    Refresh().UpdateInformation();
    EXPECT_EQ(view.shownRow, 71);
    EXPECT_TRUE(view.buttonShown[3]);
    EXPECT_EQ(window.Count("topmost"), 1);
}

}  // namespace
