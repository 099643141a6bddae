/*
 * Builds and tears down the machine each installation test runs on, and answers tests' questions
 * about it. SetUp runs on top of MachineTest: it installs a user model with nobody at the screen,
 * starts the virtual clock, provisions Windows 10 x64, mounts the package folder as E:, and enters
 * it with the 32-bit image. TearDown ends machine processes first, then drops the printer
 * simulator and puts the user model, image, clock and base machine back. Exists maps Windows paths
 * to host paths; PresentDevices reads the device lists; Started searches the process table files
 * under the root.
 */
#include "tests/setup/install_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/devices/cfgmgr.h"
#include "platform/devices/setupapi.h"
#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/current_directory.h"
#include "platform/process/image.h"
#include "platform/process/processes.h"
#include "platform/provision/provision.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/user/model.h"
#include "tests/support/nobody_at_the_screen.h"

namespace tz::test {

// Located relative to the build's binary directory, so it follows wherever the build is placed.
std::string InstallTest::PackageFolder() { return std::string(TZ_BIN_DIR) + "/../package"; }

void InstallTest::SetUp() {
    // Runs first, so the steps below act on the machine it prepares.
    MachineTest::SetUp();
    // The engine's waits look at the message queue; a test that plays the
    // user sets its own.
    tz::user::SetBackend(std::make_unique<NobodyAtTheScreen>());
    UseInstallClock();
    UseWindows("10.0.19045", "x64");
    // A fatal failure here stops SetUp, and the test body is then not run.
    ASSERT_TRUE(tz::machine::MountDrive(u'E', PackageFolder()));
    // Must come after mounting: it changes to E:\, which exists only once the drive is mounted.
    ASSERT_TRUE(EnterPackage());
}

void InstallTest::UseInstallClock() { tz::clock::UseVirtual({{2026, 12, 3, 16, 9, 30, 0, 0}, 1000}); }

bool InstallTest::EnterPackage() {
    // If E: is not there, the image is not played and the caller sees false.
    if (!SetCurrentDirectoryA("E:\\")) return false;
    tz::process::test::PlayImage(32);
    return true;
}

void InstallTest::TearDown() {
    // Machine processes are ended before the simulator and the backends they may use are taken
    // away.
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
    // A failed assertion here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(tz::provision::ProvisionMachine(profile));
}

bool InstallTest::Exists(const std::u16string& windowsPath) const {
    struct stat st {};
    const std::string host = tz::machine::HostPath(windowsPath);
    // A path that maps to no host path counts as absent. stat succeeds for folders as well as
    // files.
    return !host.empty() && ::stat(host.c_str(), &st) == 0;
}

bool InstallTest::Exists(const std::string& windowsPathCp936) const {
    // Converted from the CP936 code page first, so names written in the wizard's encoding are
    // found.
    return Exists(tz::text::Cp936ToUtf16(windowsPathCp936));
}

void InstallTest::PlugInPrinter() {
    printer = std::make_unique<tz::printer::Simulator>(tz::printer::SimulatorOptions{});
    std::string error;
    ASSERT_TRUE(printer->Start(error)) << error;
}

std::vector<InstallTest::PresentDevice> InstallTest::PresentDevices(const std::string& hardwareId) {
    std::vector<PresentDevice> devices;
    // Every present device of every class; on failure the list comes back empty.
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return devices;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        char ids[1024] = {};
        // The hardware ids come back as a multi-string. std::string stops at the first zero, so
        // only the first id is compared, and it must match exactly.
        if (!SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(ids),
                                               sizeof ids, nullptr) ||
            std::string(ids) != hardwareId)
            continue;
        PresentDevice device;
        ULONG status = 0;
        // ~0 marks a status that could not be read, so it is never mistaken for a real problem
        // number.
        if (CM_Get_DevNode_Status(&status, &device.problem, info.DevInst, 0) != CR_SUCCESS) device.problem = ~0u;
        char driver[MAX_PATH] = {};
        HKEY key = nullptr;
        if (SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_DRIVER, nullptr, reinterpret_cast<BYTE*>(driver),
                                              sizeof driver, nullptr) &&
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver).c_str(),
                          0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            char path[MAX_PATH] = {};
            // One byte short of the zeroed buffer, so a value stored without its ending zero is
            // still terminated.
            DWORD size = sizeof path - 1;
            if (RegQueryValueExA(key, "InfPath", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size) ==
                ERROR_SUCCESS)
                device.infPath = path;
            RegCloseKey(key);
        }
        // A device whose driver key cannot be read is still listed, with infPath left empty.
        devices.push_back(device);
    }
    SetupDiDestroyDeviceInfoList(set);
    return devices;
}

bool InstallTest::Started(const std::string& program) const {
    std::error_code ec;
    // The error_code form means a missing processes folder gives no entries instead of throwing,
    // and the result is false.
    for (const auto& entry : std::filesystem::directory_iterator(root() + "/processes", ec)) {
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        // A substring match, so part of a path is enough.
        if (text.str().find(program) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tz::test
