// Quendra.exe, the 64-bit installer that the 32-bit wizard starts on a
// 64-bit Windows: one forced update with the INF's last driver node covers
// every present printer; without a printer, without the INF or with a
// driver node it cannot read nothing is installed; its exit code is 0 on
// every path.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/events.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/setup/install_fixture.h"
#include "tools/printer/simulator.h"

namespace tz::test {
namespace {

class QuendraTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        // The wizard's own Plug-and-Play install: the vendor library stands back.
        WriteProfileStringA("R7Setup", "AUTOSELECT", "1");
    }
    void TearDown() override {
        printers_.clear();
        InstallTest::TearDown();
    }
    void PlugIn(const std::string& name) {
        tz::printer::SimulatorOptions options;
        options.name = name;
        printers_.push_back(std::make_unique<tz::printer::Simulator>(options));
        std::string error;
        ASSERT_TRUE(printers_.back()->Start(error)) << error;
    }
    // Runs Quendra from the package's folder with `directory` as its current
    // directory, as the wizard does; its exit code.
    static DWORD Quendra(const char* directory) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        char commandLine[] = "\"E:\\pc\\amd64\\Quendra.exe\"";
        if (!CreateProcessA("E:\\pc\\amd64\\Quendra.exe", commandLine, nullptr, nullptr, FALSE, 0, nullptr, directory,
                            &startup, &process))
            return GetLastError() | 0x80000000u;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    }
    static std::vector<std::pair<std::u16string, std::u16string>> Queues() {
        std::vector<std::pair<std::u16string, std::u16string>> queues;
        for (const auto& p : tz::spooler::Printers()) queues.emplace_back(p.name, p.portName);
        return queues;
    }
    std::vector<std::unique_ptr<tz::printer::Simulator>> printers_;
};

TEST_F(QuendraTest, OneUpdateInstallsEveryPresentPrinter) {
    PlugIn("TZ9050LB");
    PlugIn("TZ9050LB-2");
    EXPECT_EQ(Quendra("E:\\"), 0u);
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 2u);
    EXPECT_EQ(queues[0], std::make_pair(std::u16string(u"TZ9050LB"), std::u16string(u"USB001")));
    EXPECT_EQ(queues[1].second, u"USB002");
    EXPECT_TRUE(Exists(u"C:\\Windows\\inf\\oem0.inf") || Exists(u"C:\\Windows\\inf\\oem1.inf"));
}

TEST_F(QuendraTest, WithoutAPrinterOrWithoutTheInfNothingIsInstalledAndTheExitCodeIsZero) {
    EXPECT_EQ(Quendra("E:\\"), 0u);
    EXPECT_TRUE(Queues().empty());
    PlugIn("TZ9050LB");
    EXPECT_EQ(Quendra("E:\\pc"), 0u);  // no INF in that folder
    EXPECT_TRUE(Queues().empty());
}

// A copy of the package's USB build (its INF and the files the INF names)
// in a folder of the machine, with a driver node before the printer's whose
// hardware and compatible ids do not fit the detail record Quendra reads
// nodes into (1024 bytes, of which the ids get 220).
TEST_F(QuendraTest, ADriverNodeWhoseDetailCannotBeReadInstallsNothing) {
    const std::string package = PackageFolder();
    for (const char* folder : {"pc", "pc/amd64"})
        for (const auto& entry : std::filesystem::directory_iterator(package + "/" + folder)) {
            if (!entry.is_regular_file()) continue;
            std::string bytes;
            ASSERT_TRUE(tz::machine::ReadWholeFile(entry.path().string(), bytes));
            std::string windows = std::string("C:\\Source\\") + folder + "\\" + entry.path().filename().string();
            for (char& c : windows) c = c == '/' ? '\\' : c;
            WriteMachineFile(tz::text::Cp936ToUtf16(windows), bytes);
        }
    std::string inf;
    ASSERT_TRUE(tz::machine::ReadWholeFile(package + "/TZ9050LB_PrinterINF.INF", inf));
    const std::string models = "[KESTRO.NTamd64]";
    const size_t at = inf.find(models);
    ASSERT_NE(at, std::string::npos);
    std::string longNode = "\r\n%MODEL%=TZ9050LB_Install,USB\\VID_5B7E&PID_9999&REV_0001";
    for (int i = 0; i < 4; ++i)
        longNode += ",USB\\VID_5B7E&PID_9999&REV_0001&MI_0" + std::to_string(i) + "&CLASS_07&SUBCLASS_01&PROT_02";
    std::string damaged = inf;
    damaged.insert(at + models.size(), longNode);
    WriteMachineFile(u"C:\\Source\\TZ9050LB_PrinterINF.INF", damaged);
    PlugIn("TZ9050LB");

    EXPECT_EQ(Quendra("C:\\Source"), 0u);
    EXPECT_TRUE(Queues().empty());

    // The same folder with the package's own INF installs the printer.
    WriteMachineFile(u"C:\\Source\\TZ9050LB_PrinterINF.INF", inf);
    EXPECT_EQ(Quendra("C:\\Source"), 0u);
    EXPECT_EQ(Queues().size(), 1u);
}

}  // namespace
}  // namespace tz::test
