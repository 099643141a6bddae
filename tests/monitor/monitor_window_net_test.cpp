// The status window of the network build: its tray tip, the printer's state
// from WIN.INI Connect and [DRVMSG] msgCode, no ready-line write, and the
// order button left as the template has it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/window/monitor_resources.h"
#include "platform/profile/profile.h"
#include "platform/user/notify_icon.h"
#include "tests/monitor/monitor_window_fixture.h"

namespace {

using tz::test::MonitorWindowTest;

TEST_F(MonitorWindowTest, NetworkBuildWindow) {
    ASSERT_TRUE(WriteProfileStringA("DRVSTM_TZ9050LB_NET", "Connect", "1"));
    SetSetting("DRVMSG", "msgCode", "1");
    // No order page address: the USB build would disable the order button.
    ASSERT_TRUE(WritePrivateProfileStringA("WEBSITE", "current", "", store->DriverDataFile().c_str()));
    std::vector<tz::user::NotifyIcon> icons;
    bool visibleFirst = false, hiddenAfterTick = false, orderEnabled = false;
    bool disconnectedShown = false, disconnectedTopmost = false;
    std::u16string disconnectedTitle;
    Run({
        [&](CMonitorDlg& dlg) {
            icons = tz::user::NotifyIcons();
            visibleFirst = Visible(dlg, 0);
            orderEnabled = ::IsWindowEnabled(dlg.GetDlgItem(IDC_ORDER)) != FALSE;
            NextTick();
        },
        [&](CMonitorDlg& dlg) {
            hiddenAfterTick = !Visible(dlg, 0);
            // The printer is lost while a job prints: shown topmost.
            ASSERT_TRUE(WriteProfileStringA("DRVSTM_TZ9050LB_NET", "Connect", "0"));
            SetSetting("DRVSPA", "Printing", "1");
            NextTick();
        },
        [&](CMonitorDlg& dlg) {
            disconnectedShown = Visible(dlg, 0);
            disconnectedTopmost = Topmost(dlg);
            disconnectedTitle = Text(dlg, IDC_TITLE);
        },
    });
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, u"TZ9050LB_NET状态监视");
    EXPECT_TRUE(visibleFirst);
    EXPECT_TRUE(orderEnabled);
    EXPECT_TRUE(hiddenAfterTick);
    EXPECT_EQ(DriverData("FW_MSG", "V_READYi1"), Gbk("打印机已准备好，可以打印。")) << "the shipped text stays";
    EXPECT_TRUE(disconnectedShown);
    EXPECT_TRUE(disconnectedTopmost);
    EXPECT_EQ(disconnectedTitle, u"通信错误");
}

}  // namespace
