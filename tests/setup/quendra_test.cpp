// Quendra.exe, the 64-bit installer that the 32-bit wizard starts on a
// 64-bit Windows: one forced update with the INF's last driver node covers
// every present printer; without a printer or without the INF nothing is
// installed; its exit code is 0 on every path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/machine/events.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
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

}  // namespace
}  // namespace tz::test
