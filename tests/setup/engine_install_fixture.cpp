/*
 * Sets up two engine print drivers, one for USB and one for the network, that share the fixture's
 * print-log folder answer, then installs through them the way page 4 does. The remaining helpers
 * read the machine back afterwards: spooler printers, the default printer, WIN.INI, the Run key,
 * local ports and running processes. SetUp runs the base setup first, creates the log folder and
 * attaches it to both drivers; TearDown clears the global InstallBoth flag before the base
 * teardown.
 */
#include "tests/setup/engine_install_fixture.h"

#include <algorithm>

#include "platform/process/processes.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"

namespace tz::test {

void EngineInstallTest::SetUp() {
    InstallTest::SetUp();
    // The assertion fails if the folder already exists, since CreateDirectoryA does not succeed on
    // an existing directory.
    ASSERT_TRUE(CreateDirectoryA(folder.folder.c_str(), nullptr));
    usb.AttachLogFolder(&folder);
    network.AttachLogFolder(&folder);
    // The global flag is cleared on both sides of each test so a value set by one test cannot
    // reach the next.
    setup::InstallBoth = false;
}

void EngineInstallTest::TearDown() {
    setup::InstallBoth = false;
    InstallTest::TearDown();
}

int EngineInstallTest::InstallUsb() {
    // Plugs a printer in only if the test has not already done so; ClassifyOs runs before the
    // presence check and the install.
    if (!printer) PlugInPrinter();
    usb.ClassifyOs();
    EXPECT_TRUE(usb.IsPrinterDevicePresent());
    return usb.RunInstall(setup::kUsbBuild);
}

int EngineInstallTest::InstallNetwork(BYTE a, BYTE b, BYTE c, BYTE d) {
    network.ClassifyOs();
    network.SetIpPortName(a, b, c, d);
    // A nonzero result from adding the port is returned at once, and RunInstall is not called.
    if (const int result = network.AddIpPort()) return result;
    return network.RunInstall(setup::kNetworkBuild);
}

std::vector<std::string> EngineInstallTest::PrinterNames() {
    DWORD needed = 0;
    DWORD count = 0;
    // The first call only learns the buffer size; a needed size of 0 means nothing to list, and
    // the empty result is returned. Names are sorted so tests can compare whole lists.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::vector<std::string> names;
    if (needed == 0 || !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
        return names;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) names.push_back(printers[i].pPrinterName);
    std::sort(names.begin(), names.end());
    return names;
}

std::string EngineInstallTest::DefaultPrinter() {
    char name[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    return GetDefaultPrinterA(name, &size) ? name : "";
}

std::string EngineInstallTest::WinIni(const char* section, const char* key) {
    char value[MAX_PATH] = {};
    GetProfileStringA(section, key, "<missing>", value, MAX_PATH);
    return value;
}

bool EngineInstallTest::HasRunValue(const char* name) {
    HKEY run = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &run) !=
        ERROR_SUCCESS)
        return false;
    const bool there = RegQueryValueExA(run, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(run);
    return there;
}

std::vector<std::string> EngineInstallTest::Ports() {
    std::vector<std::string> ports;
    for (const auto& port : tz::spooler::LocalPorts()) ports.push_back(tz::text::Utf16ToUtf8(port));
    return ports;
}

void EngineInstallTest::AddPort(const std::string& name) {
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE monitor = nullptr;
    char monitorName[] = ",XcvMonitor Local Port";
    // OpenPrinterA takes a non-const name, hence the writable array above.
    ASSERT_TRUE(OpenPrinterA(monitorName, &monitor, &defaults));
    const std::u16string wide = tz::text::Utf8ToUtf16(name);
    DWORD needed = 0;
    DWORD status = 0;
    // The port name goes as a wide string with its terminator, in bytes: (characters + 1) × 2.
    EXPECT_TRUE(XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(const_cast<char16_t*>(wide.c_str())),
                         static_cast<DWORD>((wide.size() + 1) * 2), nullptr, 0, &needed, &status));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS)) << name;
    ClosePrinter(monitor);
}

bool EngineInstallTest::Running(const char* programFile) {
    // Matching a suffix that starts with a backslash keeps "Instavo.exe" from matching an image
    // such as "XInstavo.exe".
    const std::u16string file = u"\\" + tz::text::Utf8ToUtf16(programFile);
    for (const auto& process : tz::process::RunningProcesses()) {
        const std::u16string& image = process.image;
        if (image.size() >= file.size() && image.compare(image.size() - file.size(), file.size(), file) == 0)
            return true;
    }
    return false;
}

}  // namespace tz::test
