// Printing Preferences and the printer's properties as UNIDRV shows them
// with the UI plug-in, driven by a file of actions: the tree of document
// options and the plug-in's page write the DEVMODE, OK keeps it for the
// user, and the next sheet starts from it.
#include <gtest/gtest.h>

#include <string>

#include "common/oemdev.h"
#include "platform/spooler/user_devmode.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/model.h"
#include "tests/ui/ui_fixture.h"

namespace tz::test::ui {
namespace {

class UiSheetsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        tz::user::ResetModel();
        dump_ = root() + "/dump.txt";
    }
    void TearDown() override {
        tz::user::ResetModel();
        UiTest::TearDown();
    }
    tz::unidrv::UiHost& Opened() {
        tz::unidrv::UiHost& host = DefaultedUi();
        host.LoadUserDefaults();
        return host;
    }
    void Act(const std::string& actions) { tz::user::actions::UseActions(actions, dump_); }
    std::string Dump() {
        std::string text;
        tz::machine::ReadWholeFile(dump_, text);
        return text;
    }
    const OEMDEV& Record(tz::unidrv::UiHost& host) {
        return *reinterpret_cast<const OEMDEV*>(host.PrivateDevmode().data());
    }

private:
    std::string dump_;
};

TEST_P(UiSheetsTest, PreferencesAreKeptForTheUserAndShownAgain) {
    {
        tz::unidrv::UiHost& host = Opened();
        // The tree: orientation landscape; the page: green and black, zoom 150.
        Act("page 高级\nselect 1000 2\nclick 1004\npage 113\nclick 1543\nclick 1133\ntype 1137 150\nok\n");
        EXPECT_EQ(host.ShowDocumentSheet(), 1);
        EXPECT_EQ(host.PublicDevmode().dmOrientation, 2);
        EXPECT_EQ(Record(host).Orientation, 2) << "the tree's items reach OEMDEV through the plug-in";
        EXPECT_EQ(Record(host).ColorMode, 1);
        EXPECT_EQ(Record(host).ZoomRatio, 150);
    }
    tz::spooler::UserDevmode kept;
    ASSERT_TRUE(tz::spooler::LoadUserDevmode(Build().printer, kept));
    EXPECT_EQ(kept.privateDm.size(), kRecordSize);

    tz::unidrv::UiHost& again = Opened();
    EXPECT_EQ(Record(again).ColorMode, 1) << "the kept record is the next sheet's";
    EXPECT_EQ(again.PublicDevmode().dmOrientation, 2);
    Act("page 113\ndump\ncancel\n");
    EXPECT_EQ(again.ShowDocumentSheet(), 0);
    const std::string dump = Dump();
    EXPECT_NE(dump.find("1543\tradio\t绿黑打印\tchecked"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1137\tedit\t150\t"), std::string::npos) << dump;
}

TEST_P(UiSheetsTest, CancelKeepsNothing) {
    tz::unidrv::UiHost& host = Opened();
    Act("page 113\nclick 1543\ncancel\n");
    EXPECT_EQ(host.ShowDocumentSheet(), 0);
    tz::spooler::UserDevmode kept;
    EXPECT_FALSE(tz::spooler::LoadUserDevmode(Build().printer, kept));
}

TEST_P(UiSheetsTest, ThePrintersPropertiesShowTheGeneralAndAboutPages) {
    tz::unidrv::UiHost& host = Opened();
    Act("dump\npage 122\ndump\nok\n");
    EXPECT_EQ(host.ShowDeviceSheet(), 1);
    const std::string dump = Dump();
    EXPECT_NE(dump.find("101\tedit\t" + tz::text::Utf16ToUtf8(Build().printer) + "\t"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1222\tstatic\tKESTRO红黑激光打印机\t"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1223\tstatic\t版本1.4.3.0\t"), std::string::npos) << dump;
}

// The fingerprint page opens locked; the administrator logs in (a wrong
// password is refused with its message), changes the password (a repetition
// that differs is refused), and the next log-in takes the new password.
TEST_P(UiSheetsTest, TheAdministratorLogsInAndChangesThePassword) {
    std::string shipped;  // the built data file, with the shipped passwords
    ASSERT_TRUE(tz::machine::ReadWholeFile(std::string(TZ_BIN_DIR) + "/" + tz::text::Utf16ToUtf8(Build().dataFile), shipped));
    WriteDataFile(kX64Folder, shipped);
    {
        tz::unidrv::UiHost& host = Opened();
        Act("page 112\ndump\nclick 1126\ntype 1530 1234\nclick 1531\ndump\nanswer ok\ntype 1530 9518\nclick 1531\n"
            "click 1539\ntype 1533 9518\ntype 1534 abc\ntype 1535 abd\nclick 1536\ndump\nanswer ok\n"
            "type 1535 abc\nclick 1536\ndump\nanswer ok\ndump\nok\n");
        EXPECT_EQ(host.ShowDeviceSheet(), 1);
        const std::string dump = Dump();
        EXPECT_NE(dump.find("1522\tbutton\t删除\tdisabled"), std::string::npos) << "locked at first: " << dump;
        EXPECT_NE(dump.find("window 密码错误\n-1\tstatic\t密码错误，请重新输入"), std::string::npos) << dump;
        EXPECT_NE(dump.find("-1\tstatic\t两次密码输入不一致，请重新输入"), std::string::npos) << dump;
        EXPECT_NE(dump.find("-1\tstatic\t密码修改成功"), std::string::npos) << dump;
        EXPECT_NE(dump.rfind("1522\tbutton\t删除\t\n"), std::string::npos) << "unlocked after the log-in: " << dump;
    }
    tz::unidrv::UiHost& again = Opened();
    Act("page 112\nclick 1126\ntype 1530 abc\nclick 1531\ndump\ncancel\n");
    again.ShowDeviceSheet();
    EXPECT_NE(Dump().find("1522\tbutton\t删除\t\n"), std::string::npos) << "the new password logs in: " << Dump();
}

INSTANTIATE_TEST_SUITE_P(, UiSheetsTest, ::testing::Values(kUsbUi, kNetUi), UiBuildName);

}  // namespace
}  // namespace tz::test::ui
