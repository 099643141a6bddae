// The companion driver of the printer's interface 0 (CScanDriver): updated
// only while the function has no driver, in the wizard's process on 32-bit
// Windows and by Instavo.exe on 64-bit Windows, 61166 without the printer;
// and its removal, which deletes the keys that name the printer's device
// and no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "setup/engine/driver.h"
#include "setup/engine/scan_driver.h"
#include "tests/setup/install_fixture.h"
#include "tools/printer/simulator.h"

namespace tz::test {
namespace {

// HKLM paths end in a backslash so that names can be appended to them directly.
constexpr char kEnumUsb[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
constexpr char kClass[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
constexpr char kImageInterfaces[] =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\";

class CompanionTest : public InstallTest {
protected:
    // The problem number of the present interface-0 function; ~0 when
    // there is none.
    static ULONG CompanionProblem() {
        // The last present match is taken if there are several. A problem number of 0 is what the
        // tests read as a working driver, so ~0 keeps "no function" apart from it.
        const auto functions = PresentDevices("USB\\VID_5B7E&PID_1201&REV_0001&MI_00");
        return functions.empty() ? ~0u : functions.back().problem;
    }
    static bool HasKey(const std::string& path) {
        HKEY key = nullptr;
        // Any failure to open counts as the key being absent.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    static void SetText(const std::string& path, const char* name, const std::string& value) {
        HKEY key = nullptr;
        // Creates any missing keys on the path. The stored size includes the terminating null, and
        // the result of the value write is not checked.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
    static std::vector<std::string> Subkeys(const std::string& path) {
        std::vector<std::string> names;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
        char name[MAX_PATH];
        // Enumeration stops at the first failure, which includes the end of the list; a key that
        // cannot be opened gives an empty list.
        for (DWORD i = 0; RegEnumKeyA(key, i, name, MAX_PATH) == ERROR_SUCCESS; ++i) names.emplace_back(name);
        RegCloseKey(key);
        return names;
    }
    static std::string Text(const std::string& path, const char* name) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "";
        char value[MAX_PATH] = {};
        // One byte is kept back so that the zero-filled buffer stays terminated even for a value
        // stored without its null. A missing key, a missing value or one too long all give "".
        DWORD size = sizeof value - 1;
        const LSTATUS read = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(key);
        return read == ERROR_SUCCESS ? value : "";
    }

    setup::CScanDriver companion;
};

TEST_F(CompanionTest, On32BitWindowsTheFunctionGetsItsDriverOnceAndAWorkingOneIsLeftAlone) {
    // Without this call the machine takes the 64-bit path through Instavo.exe, as the next test
    // shows.
    UseWindows("6.1.7601", "x86");
    PlugInPrinter();
    ASSERT_TRUE(companion.IsCompanionDevicePresent());
    // A nonzero problem beforehand proves that the 0 checked after RunCompanionInstall comes from
    // that call.
    ASSERT_NE(CompanionProblem(), 0u) << "no driver before the installation";
    EXPECT_EQ(companion.RunCompanionInstall(0), 0);
    EXPECT_EQ(CompanionProblem(), 0u);
    EXPECT_FALSE(Started("Instavo.exe"));

    // Working now: an update would fail, and none is made.
    tz::fault::Arm("UpdateDriverForPlugAndPlayDevices", ERROR_ACCESS_DENIED);
    EXPECT_EQ(companion.InstallLocal(), 0);
    EXPECT_EQ(tz::fault::Take("UpdateDriverForPlugAndPlayDevices"), ERROR_ACCESS_DENIED) << "the update was not called";
}

TEST_F(CompanionTest, On64BitWindowsInstavoInstallsTheDriver) {
    PlugInPrinter();
    EXPECT_EQ(companion.RunCompanionInstall(0), 0);
    // Started from the package on drive E:, in its amd64 folder.
    EXPECT_TRUE(Started("E:\\pc\\amd64\\Instavo.exe"));
    EXPECT_EQ(CompanionProblem(), 0u);
}

TEST_F(CompanionTest, WithoutThePrinterThereIsNothingToInstall) {
    EXPECT_FALSE(companion.IsCompanionDevicePresent());
    // Both entry points report kUsbPortNotFound when no printer is plugged in.
    EXPECT_EQ(companion.InstallLocal(), setup::kUsbPortNotFound);
    EXPECT_EQ(companion.RunCompanionInstall(0), setup::kUsbPortNotFound);
    EXPECT_FALSE(Started("Instavo.exe"));
}

TEST_F(CompanionTest, RemovalDeletesTheKeysOfThePrintersDeviceAndNoOthers) {
    UseWindows("6.1.7601", "x86");
    PlugInPrinter();
    ASSERT_EQ(companion.RunCompanionInstall(0), 0);
    // The function's Enum key, without the REV part of the hardware ID; exactly one instance is
    // expected under it.
    const std::string function = std::string(kEnumUsb) + "VID_5B7E&PID_1201&MI_00";
    const std::vector<std::string> instances = Subkeys(function);
    ASSERT_EQ(instances.size(), 1u);
    // The instance's Driver value names its subkey under the Class key; that key must exist before
    // removal so that its absence afterwards means something.
    const std::string driverKey = Text(function + "\\" + instances[0], "Driver");
    ASSERT_FALSE(driverKey.empty());
    ASSERT_TRUE(HasKey(kClass + driverKey));
    ASSERT_TRUE(HasKey("SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\KESTRO_TZ9050LB"));

    // Another device of the maker, with a driver key and an interface of the class.
    const std::string otherDriver = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0042";
    // Decoys from the same vendor ID but another product ID, plus a second USBPRINT device.
    // Removal must leave all of them, which shows it matches the printer's own device and not
    // every device of the maker.
    SetText(std::string(kEnumUsb) + "VID_5B7E&PID_0005&MI_00\\7&1&0", "Driver", otherDriver);
    SetText(kClass + otherDriver, "DriverDesc", "another scanner");
    const std::string otherInterface =
        std::string(kImageInterfaces) + "##?#USB#VID_5B7E&PID_0005&MI_00#7&1&0#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
    SetText(otherInterface, "DeviceInstance", "USB\\VID_5B7E&PID_0005&MI_00\\7&1&0");
    SetText("SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\KESTRO_OTHER\\1", "Class", "Printer");
    // A stale instance of the function whose Driver names a whole class.
    SetText(function + "\\STALE", "Driver", "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}");

    companion.RemoveLocal();

    EXPECT_FALSE(HasKey(function));
    EXPECT_FALSE(HasKey(kClass + driverKey));
    // With no USB print queue left, the printer's parent USB device key is removed as well.
    EXPECT_FALSE(HasKey(std::string(kEnumUsb) + "VID_5B7E&PID_1201")) << "no USB queue: the whole device goes too";
    EXPECT_FALSE(HasKey("SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\KESTRO_TZ9050LB"));
    // No registered interface of the image class may still name the removed function.
    for (const std::string& name : Subkeys(kImageInterfaces))
        EXPECT_EQ(name.find("VID_5B7E&PID_1201&MI_00"), std::string::npos) << name;

    EXPECT_TRUE(HasKey(std::string(kEnumUsb) + "VID_5B7E&PID_0005&MI_00\\7&1&0"));
    EXPECT_EQ(Text(kClass + otherDriver, "DriverDesc"), "another scanner");
    EXPECT_TRUE(HasKey(otherInterface));
    EXPECT_TRUE(HasKey("SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\KESTRO_OTHER\\1"));
}

}  // namespace
}  // namespace tz::test
