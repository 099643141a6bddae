// The status monitor program run as a process against the machine root:
// one instance at a time, the run modes of its command line with and
// without a printer, the port name, and the WIN.INI keys at start and exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/mutex.h"
#include "platform/profile/profile.h"
#include "tests/monitor/psm_process_fixture.h"

namespace {

class PsmProgramTest : public tz::test::PsmProcessTest {
protected:
    // Runs the program with its arguments, the user looking once and gone;
    // true when it showed its window.
    bool Run(const std::vector<std::string>& args, bool network = false) {
        return RunPsm(args, "dump\n", network).find("window TZ9050LB") != std::string::npos;
    }
    // The same, the program started as the installation and the log-on
    // start do: from the program folder, its command line the quoted path
    // and the arguments.
    bool RunInstalled(const std::vector<std::string>& args) {
        EXPECT_TRUE(tz::machine::WriteFileAtomic(actions_, "dump\n"));
        tz::machine::WriteFileAtomic(dump_, "");
        std::vector<std::string> argv{std::string(TZ_BIN_DIR) + "/tz9050lb", "monitor", "--"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(tz::test::RunProcess(argv, root(), "").status, 0);
        std::string dump;
        tz::machine::ReadWholeFile(dump_, dump);
        return dump.find("window TZ9050LB") != std::string::npos;
    }
    static std::string WinIni(const char* section, const char* key) {
        char value[64] = {};
        GetProfileStringA(section, key, "<missing>", value, sizeof value);
        return value;
    }
    static void SetWinIni(const char* section, const char* key, const char* value) {
        WriteProfileStringA(section, key, value);
    }
};

TEST_F(PsmProgramTest, ModesOfTheCommandLineWithAndWithoutAPrinter) {
    struct Case {
        std::vector<std::string> args;
        bool printer;
        bool window;
        bool initialised;  // [DRVGET] FWVersion written
        const char* msgCmd;
    };
    const Case cases[] = {
        // As the installation and the log-on start it: the quoted path alone,
        // whose last blank leaves "(X8" of "Program Files (x86)".
        {{}, true, true, false, "<missing>"},
        {{"STM"}, true, true, false, "<missing>"},
        {{"STM", ""}, true, true, false, "49"},  // the line ends with a blank
        {{"ini"}, true, false, true, "<missing>"},
        {{"JBG"}, true, false, false, "<missing>"},
        {{"DRV"}, true, false, true, "<missing>"},
        {{"ALE"}, false, true, false, "<missing>"},  // no printer: the plain window
        {{"CMD"}, false, true, false, "<missing>"},
        {{"INI"}, false, false, false, "<missing>"},  // runs and fails at its first request
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.args.empty() ? std::string("(none)") : c.args[0]) + (c.printer ? " with printer" : ""));
        if (c.printer) StartPrinter();
        tz::machine::WriteFileAtomic(tz::machine::HostPathA(store->SettingsFile()), "");
        WriteProfileStringA("DRVSTM", nullptr, nullptr);  // each case writes its own keys
        EXPECT_EQ(RunInstalled(c.args), c.window);
        EXPECT_EQ(Setting("DRVGET", "FWVersion") != "<missing>", c.initialised);
        EXPECT_EQ(Setting("DRVMSG", "msgCmd"), c.msgCmd);
        EXPECT_EQ(WinIni("DRVSTM", "Connect"), c.printer ? "1" : "0");
        EXPECT_EQ(WinIni("DRVSTM", "StmInUse"), "0");
        EXPECT_EQ(WinIni("DRVSTM", "PgmCode"), "0");
        simulator_.reset();
    }
}

TEST_F(PsmProgramTest, PortNameDecidesTheSearch) {
    StartPrinter();
    struct Case {
        const char* zPort;
        const char* connect;
    };
    const Case cases[] = {{"USB001", "1"}, {"LPT1:", "0"}, {"NONE", "1"}, {"USB", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zPort);
        SetSetting("DRVSPA", "zPort", c.zPort);
        WriteProfileStringA("DRVSTM", nullptr, nullptr);
        Run({"JBG"});
        EXPECT_EQ(WinIni("DRVSTM", "Connect"), c.connect);
    }
}

TEST_F(PsmProgramTest, ASecondInstanceEndsAtOnceAndLeavesTheKeysOfTheFirst) {
    StartPrinter();
    HANDLE first = CreateMutexW(nullptr, FALSE, u"TZ9050LB_PSM_1.EXE");
    ASSERT_NE(first, nullptr);
    SetWinIni("DRVSTM", "StmInUse", "1");
    SetWinIni("DRVSTM", "PgmCode", "7");
    SetWinIni("DRVSTM", "Connect", "untouched");
    EXPECT_FALSE(Run({"INI"}));
    EXPECT_EQ(WinIni("DRVSTM", "StmInUse"), "1");
    EXPECT_EQ(WinIni("DRVSTM", "PgmCode"), "7");
    EXPECT_EQ(WinIni("DRVSTM", "Connect"), "untouched");
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "<missing>") << "the printer is not touched";
    CloseHandle(first);

    Run({"INI"});
    EXPECT_EQ(WinIni("DRVSTM", "StmInUse"), "0");
    EXPECT_EQ(WinIni("DRVSTM", "PgmCode"), "0");
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "V1.4.3");
}

TEST_F(PsmProgramTest, NetworkBuildActsOnlyInItsWindowModes) {
    StartPrinter();
    // What the installation wrote, marked: only the build's own in-use
    // keys change.
    SetWinIni("DRVSTM_TZ9050LB_NET", "Connect", "untouched");
    SetWinIni("DRVSTM", "StmInUse", "untouched");
    EXPECT_FALSE(Run({"CMD"}, true));
    EXPECT_FALSE(Run({"INI"}, true));
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "<missing>");
    EXPECT_EQ(WinIni("DRVSTM_TZ9050LB_NET", "StmInUse"), "0");
    EXPECT_EQ(WinIni("DRVSTM_TZ9050LB_NET", "PgmCode"), "0");
    EXPECT_EQ(WinIni("DRVSTM_TZ9050LB_NET", "Connect"), "untouched");
    EXPECT_EQ(WinIni("DRVSTM", "StmInUse"), "untouched");
    EXPECT_TRUE(Run({}, true));
}

TEST_F(PsmProgramTest, TheCommandLineStartsTheInstalledMonitor) {
    StartPrinter();
    const std::string tool = std::string(TZ_BIN_DIR) + "/tz9050lb";
    EXPECT_EQ(tz::test::RunProcess({tool, "monitor", "ini"}, root(), "").status, 0);
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "V1.4.3");
    EXPECT_EQ(WinIni("DRVSTM", "Connect"), "1");
    // From the program folder, where the installation puts it.
    struct stat installed {};
    EXPECT_EQ(::stat(tz::machine::HostPathA("C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_PSM.EXE").c_str(),
                     &installed),
              0);
    EXPECT_EQ(tz::test::RunProcess({tool, "monitor", "--net", "CMD"}, root(), "").status, 0);
    EXPECT_EQ(WinIni("DRVSTM_TZ9050LB_NET", "StmInUse"), "0");
    EXPECT_EQ(tz::test::RunProcess({tool, "monitor", "--bogus"}, root(), "").status, 2);
}

}  // namespace
