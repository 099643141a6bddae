// The network build's installation through the engine, as page 4 drives
// it: the port named by the address the dialog reads, the port added to the
// Local Port monitor, the folder question, the default printer when both
// builds are installed, and the Start-menu shortcuts it makes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/user/controls.h"
#include "platform/user/model.h"
#include "platform/user/user.h"
#include "setup/common/ansi_text.h"
#include "tests/setup/engine_install_fixture.h"

namespace tz::test {
namespace {

class NetInstallTest : public EngineInstallTest {
protected:
    bool InGroup(const std::string& link) { return Exists(std::string(kStartMenuGroup) + "\\" + link); }
};

TEST_F(NetInstallTest, ThePortIsNamedInDecimalByTheFourBytesTheAddressControlGives) {
    // What a user types into the dialog's address control, how many fields
    // it reports filled (the dialog takes only four), and the port name
    // those bytes give.
    const struct {
        const char16_t* typed;
        LRESULT filled;
        const char* port;
    } rows[] = {
        {u"192.168.1.100", 4, "192.168.1.100"},
        {u"001.02.3.004", 4, "1.2.3.4"},  // no leading zeros
        {u"0.0.0.0", 4, "0.0.0.0"},
        {u"255.255.255.255", 4, "255.255.255.255"},
        {u"300.1.256.999", 4, "255.1.255.255"},  // a field out of range is held at 255
        {u"10..0.1", 3, "10.0.0.1"},             // an empty field reads as 0
        {u"192.168", 2, "192.168.0.0"},
        {u"printer", 0, "0.0.0.0"},
        {u"1.2.3.4.5", 0, "0.0.0.0"},  // a fifth field is refused: nothing typed
    };
    HWND parent = CreateWindowExW(0, u"Static", u"address", WS_POPUP | WS_VISIBLE, 0, 0, 200, 50, nullptr, nullptr, nullptr, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(row.typed));
        HWND control =
            CreateWindowExW(0, WC_IPADDRESSW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 150, 14, parent, nullptr, nullptr, nullptr);
        ASSERT_NE(control, nullptr);
        tz::user::Type(control, row.typed);
        DWORD packed = 0;
        EXPECT_EQ(SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed)), row.filled);
        EXPECT_EQ(network.SetIpPortName(FIRST_IPADDRESS(packed), SECOND_IPADDRESS(packed), THIRD_IPADDRESS(packed),
                                        FOURTH_IPADDRESS(packed)),
                  0);
        EXPECT_EQ(network.PortName(), row.port);
        DestroyWindow(control);
    }
    DestroyWindow(parent);
}

TEST_F(NetInstallTest, ThePortIsAddedOnceAndAPortThatExistsCountsAsAdded) {
    network.SetIpPortName(10, 0, 0, 7);
    ASSERT_EQ(network.AddIpPort(), 0);
    EXPECT_EQ(Ports(), std::vector<std::string>{"10.0.0.7"});
    EXPECT_EQ(WinIni("DRVSTM_TZ9050LB_NET", "PrintPortInUse"), "10.0.0.7");
    // The monitor answers that the port exists: still 0, still one port.
    WriteProfileStringA("DRVSTM_TZ9050LB_NET", "PrintPortInUse", nullptr);
    EXPECT_EQ(network.AddIpPort(), 0);
    EXPECT_EQ(Ports(), std::vector<std::string>{"10.0.0.7"});
    EXPECT_EQ(WinIni("DRVSTM_TZ9050LB_NET", "PrintPortInUse"), "10.0.0.7");
}

TEST_F(NetInstallTest, APortTheSpoolerRefusesIsTheResultAndIsNotRecorded) {
    const struct {
        const char* call;  // the call that fails, by its fault name
        DWORD error;
    } rows[] = {
        {"OpenPrinterW", ERROR_ACCESS_DENIED},
        {"XcvData", ERROR_ACCESS_DENIED},
        {"XcvData", ERROR_NOT_ENOUGH_MEMORY},
    };
    network.SetIpPortName(10, 0, 0, 8);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        tz::fault::Arm(row.call, row.error);
        EXPECT_EQ(network.AddIpPort(), static_cast<int>(row.error));
        EXPECT_TRUE(Ports().empty());
        EXPECT_EQ(WinIni("DRVSTM_TZ9050LB_NET", "PrintPortInUse"), "<missing>");
    }
}

TEST_F(NetInstallTest, TheNetworkPrinterIsInstalledOnItsPortWithItsSettings) {
    ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
    EXPECT_EQ(folder.asked, std::vector<int>{1}) << "the folder asked for with the network flag";
    const auto queues = tz::spooler::Printers();
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[0].name, u"TZ9050LB_NET");
    EXPECT_EQ(queues[0].portName, u"127.0.0.1");
    EXPECT_EQ(queues[0].driverName, u"TZ9050LB_NET");
    EXPECT_EQ(DefaultPrinter(), "TZ9050LB_NET");
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } settings[] = {
        {"TZ9050LB_NETSetup", "STM", "1"},      {"TZ9050LB_NETSetup", "Driver", "0"},
        {"DRVSTM_TZ9050LB_NET", "StmInUse", "0"}, {"DRVSTM_TZ9050LB_NET", "Connect", "1"},
        {"DRVSTM_TZ9050LB_NET", "PgmCode", "0"},  {"DRVSTM_TZ9050LB_NET", "PrintPortInUse", "127.0.0.1"},
        // No Plug-and-Play installation to hold back.
        {"R7Setup", "AUTOSELECT", "<missing>"},
    };
    for (const auto& s : settings) EXPECT_EQ(WinIni(s.section, s.key), s.value) << s.section << " " << s.key;
    char printLog[MAX_PATH] = {};
    GetPrivateProfileStringA("FAX", "PrintLog", "", printLog, MAX_PATH,
                             (std::string(kProgramFolder) + "\\TZ9050LB_NET_SMD.DAT").c_str());
    EXPECT_STREQ(printLog, "C:\\PrintLog\\TZ9050LB_NET_PLg.MDB");
    EXPECT_TRUE(Exists(std::string(printLog)));
    EXPECT_TRUE(HasRunValue("TZ9050LB_NETPrinterState"));
    EXPECT_TRUE(Running("TZ9050LB_NET_PSM.EXE"));
}

// The engine's waits look at the message queue; in a test's process nobody
// is at the screen, and no window system comes in, whose threads would run
// on while the test program exits, whatever the machine's display.
TEST_F(NetInstallTest, AnInstallationInATestLoadsNoWindowSystem) {
    ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
    EXPECT_EQ(::dlopen(TZ_BIN_DIR "/libtzuiqt.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

TEST_F(NetInstallTest, BothBuildsInOneRunLeaveTheUsbPrinterTheDefaultAndClearTheFlag) {
    ASSERT_EQ(InstallUsb(), 0);
    ASSERT_EQ(DefaultPrinter(), "TZ9050LB");
    setup::InstallBoth = true;
    ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
    EXPECT_EQ(PrinterNames(), (std::vector<std::string>{"TZ9050LB", "TZ9050LB_NET"}));
    EXPECT_EQ(DefaultPrinter(), "TZ9050LB");
    EXPECT_FALSE(setup::InstallBoth);

    // A later run that installs the network build alone makes it the default.
    ASSERT_EQ(network.RunUninstall(setup::kNetworkBuild), 0);
    ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
    EXPECT_EQ(DefaultPrinter(), "TZ9050LB_NET");
}

// The print-log folder question ends otherwise than with OK (its dialog did
// not open): nothing of the build is installed.
TEST_F(NetInstallTest, AFolderQuestionThatDoesNotEndWithOkInstallsNothing) {
    folder.answer = setup::kLogFolderNotChosen;
    network.ClassifyOs();
    EXPECT_EQ(network.RunInstall(setup::kNetworkBuild), 0xE000);
    EXPECT_EQ(folder.asked, std::vector<int>{1});
    setup::CPrintDriver alone;  // no folder question attached at all
    alone.ClassifyOs();
    EXPECT_EQ(alone.RunInstall(setup::kNetworkBuild), 0xE000);

    EXPECT_TRUE(PrinterNames().empty());
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(Exists(std::string(kProgramFolder) + "\\TZ9050LB_NET_PSM.EXE"));
    EXPECT_FALSE(HasRunValue("TZ9050LB_NETPrinterState"));
}

TEST_F(NetInstallTest, TheToolShortcutsAreMadeOnlyWithoutAUsbPrinter) {
    const std::string manual = setup::Ansi("TZ9050LB_使用说明书.pdf.lnk");
    const std::string networkMonitor = setup::Ansi("TZ9050LB_NET状态监视.lnk");
    ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
    EXPECT_TRUE(InGroup(manual));
    EXPECT_TRUE(InGroup(networkMonitor));
    ASSERT_EQ(network.RunUninstall(setup::kNetworkBuild), 0);
    EXPECT_FALSE(Exists(std::string(kStartMenuGroup)));

    // With the USB printer there, the network build adds its monitor's
    // shortcut alone: a tool link the user removed stays removed.
    ASSERT_EQ(InstallUsb(), 0);
    ASSERT_TRUE(InGroup(manual));
    ASSERT_TRUE(DeleteFileA((std::string(kStartMenuGroup) + "\\" + manual).c_str()));
    ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
    EXPECT_TRUE(InGroup(networkMonitor));
    EXPECT_TRUE(InGroup(setup::Ansi("TZ9050LB状态监视.lnk")));
    EXPECT_FALSE(InGroup(manual));
}

}  // namespace
}  // namespace tz::test
