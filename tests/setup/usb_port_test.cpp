// Which USB port the installation finds for the printer: the port number of
// the printer's printing interface among the USB printing interfaces of the
// machine, an interface the system keeps linked before one the step marks
// linked itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "setup/engine/driver.h"
#include "tests/setup/install_fixture.h"

namespace tz::test {
namespace {

constexpr char kInterfaces[] =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

class UsbPortTest : public InstallTest {
protected:
    // An interface of the printing class: its port number, and whether the
    // system keeps it linked (a Control key with Linked = 1).
    void Interface(const std::string& name, DWORD portNumber, bool linked) {
        const std::string key = std::string(kInterfaces) + "\\" + name + "\\#";
        SetDword(key + "\\Device Parameters", "Port Number", portNumber);
        if (linked) SetDword(key + "\\Control", "Linked", 1);
    }
    static void SetDword(const std::string& path, const char* name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static bool HasKey(const std::string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    // The port found on a machine of that Windows, or the code.
    std::string Find(const char* version) {
        UseWindows(version, "x64");
        setup::CPrintDriver installer;
        installer.ClassifyOs();
        const int result = installer.FindUsbPort();
        return result == 0 ? installer.PortName() : std::to_string(result);
    }
};

constexpr char kPrinter[] = "##?#USB#VID_5B7E&PID_1201&MI_01#7&1a2b3c&0&0001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
constexpr char kOtherPrinter[] =
    "##?#USB#VID_5B7E&PID_0005&MI_00#7&99&0&0001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

TEST_F(UsbPortTest, ThePrintersPortNumberNamesTheUsbPort) {
    const struct {
        DWORD number;
        const char* port;
    } rows[] = {{1, "USB001"}, {12, "USB012"}, {130, "USB130"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.port);
        Interface(kPrinter, row.number, true);
        EXPECT_EQ(Find("6.1.7601"), row.port);
    }
}

TEST_F(UsbPortTest, WithoutTheLinkedInterfaceOfThePrinterNoPortIsFound) {
    Interface(kOtherPrinter, 3, true);  // another model
    EXPECT_EQ(Find("6.1.7601"), "61166");
    // Up to Windows XP an interface without its Control key is not linked.
    Interface(kPrinter, 4, false);
    EXPECT_EQ(Find("5.1.2600"), "61166");
}

TEST_F(UsbPortTest, FromWindows7OnTheStepMarksAnInterfaceLinkedButPrefersOneTheSystemKeepsLinked) {
    // A stale interface of another socket, without a Control key, comes first.
    Interface("##?#USB#VID_5B7E&PID_1201&MI_01#7&0&0&0002#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", 2, false);
    Interface(kPrinter, 5, true);
    EXPECT_EQ(Find("6.1.7601"), "USB005");
    EXPECT_TRUE(HasKey(std::string(kInterfaces) +
                       "\\##?#USB#VID_5B7E&PID_1201&MI_01#7&0&0&0002#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\#\\Control"));
}

TEST_F(UsbPortTest, OnlyOnOsCodesAboveNineTheStepMarksAnUnlinkedInterfaceLinked) {
    const struct {
        const char* version;
        const char* architecture;
        bool marked;  // the Control key created with Linked = 1
    } rows[] = {
        {"5.1.2600", "x86", false},   // XP, code 6
        {"5.2.3790", "x86", false},   // Server 2003, code 5
        {"6.0.6002", "x64", false},   // Vista x64, code 8
        {"5.2.3790", "x64", true},    // XP x64, code 13
        {"6.1.7601", "x86", true},    // Windows 7, code 10
        {"10.0.19045", "x64", true},  // Windows 10 x64, code 11
    };
    const std::string control = std::string(kInterfaces) + "\\" + kPrinter + "\\#\\Control";
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.version) + " " + row.architecture);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kInterfaces);
        Interface(kPrinter, 9, false);
        UseWindows(row.version, row.architecture);
        setup::CPrintDriver installer;
        // As the installation classifies the system before it looks for the port.
        installer.ClassifyOs();
        installer.PrepareNames(setup::kUsbBuild);
        const int result = installer.FindUsbPort();
        EXPECT_EQ(HasKey(control), row.marked);
        EXPECT_EQ(result == 0 ? installer.PortName() : std::to_string(result), row.marked ? "USB009" : "61166");
    }
}

TEST_F(UsbPortTest, AnInterfaceTheStepMarkedIsTakenWhenNoneIsLinked) {
    Interface(kPrinter, 7, false);
    EXPECT_EQ(Find("6.1.7601"), "USB007");
}

}  // namespace
}  // namespace tz::test
