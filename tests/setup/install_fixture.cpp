#include "tests/setup/install_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/process/current_directory.h"
#include "platform/process/image.h"
#include "platform/process/processes.h"
#include "platform/text/text.h"
#include "platform/user/model.h"
#include "tests/support/nobody_at_the_screen.h"

namespace tz::test {

std::string InstallTest::PackageFolder() { return std::string(TZ_BIN_DIR) + "/../package"; }

void InstallTest::SetUp() {
    MachineTest::SetUp();
    // The engine's waits look at the message queue; a test that plays the
    // user sets its own.
    tz::user::SetBackend(std::make_unique<NobodyAtTheScreen>());
    UseInstallClock();
    UseWindows("10.0.19045", "x64");
    ASSERT_TRUE(tz::machine::MountDrive(u'E', PackageFolder()));
    ASSERT_TRUE(EnterPackage());
}

void InstallTest::UseInstallClock() { tz::clock::UseVirtual({{2026, 12, 3, 16, 9, 30, 0, 0}, 1000}); }

bool InstallTest::EnterPackage() {
    if (!SetCurrentDirectoryA("E:\\")) return false;
    tz::process::test::PlayImage(32);
    return true;
}

void InstallTest::TearDown() {
    tz::process::EndMachineProcesses(0);
    printer.reset();
    tz::user::ResetModel();
    tz::process::test::Restore();
    tz::clock::UseReal();
    MachineTest::TearDown();
}

void InstallTest::UseWindows(const std::string& version, const std::string& architecture) {
    tz::machine::Profile profile;
    profile.osVersion = version;
    profile.architecture = architecture;
    ASSERT_TRUE(tz::machine::WriteProfile(profile));
    ASSERT_TRUE(tz::machine::Provision(profile));
}

bool InstallTest::Exists(const std::u16string& windowsPath) const {
    struct stat st {};
    const std::string host = tz::machine::HostPath(windowsPath);
    return !host.empty() && ::stat(host.c_str(), &st) == 0;
}

bool InstallTest::Exists(const std::string& windowsPathCp936) const {
    return Exists(tz::text::Cp936ToUtf16(windowsPathCp936));
}

void InstallTest::PlugInPrinter() {
    printer = std::make_unique<tz::printer::Simulator>(tz::printer::SimulatorOptions{});
    std::string error;
    ASSERT_TRUE(printer->Start(error)) << error;
}

bool InstallTest::Started(const std::string& program) const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root() + "/processes", ec)) {
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        if (text.str().find(program) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tz::test
