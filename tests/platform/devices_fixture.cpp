#include "tests/platform/devices_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/devices/cfgmgr.h"
#include "platform/devices/device_files.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/usb_devices.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"

namespace tz::test {
namespace {

// Parent directories are made first. Binary mode keeps the "\n" as written, and an existing file
// is overwritten.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Uses two calls: the first gets the size, the second fills data. If the key fails to open, type
// and data are left untouched.
bool Query(const std::u16string& path, const char16_t* value, DWORD& type, std::vector<BYTE>& data) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    bool ok = RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    data.resize(size);
    ok = ok && RegQueryValueExW(key, value, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// instance is taken by value, so its backslashes are replaced in a copy. For example,
// USB\VID_5B7E&PID_1201&MI_01\SIM&A becomes ##?#USB#VID_5B7E&PID_1201&MI_01#SIM&A followed by the
// suffix.
std::u16string InterfaceKey(const char16_t* interfaceClass, const char16_t* suffix, std::u16string instance) {
    for (char16_t& c : instance)
        if (c == u'\\') c = u'#';
    return std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\") + interfaceClass + u"\\##?#" +
           instance + suffix;
}

}  // namespace

void DevicesTest::SetUp() {
    // The base setup runs first, because root() is used right after it.
    MachineTest::SetUp();
    sysfs_ = root() + "/sysfs";
    dev_ = root() + "/dev";
    // class/usbmisc exists from the start, before any AddKernelPrinter.
    std::filesystem::create_directories(sysfs_ + "/class/usbmisc");
    tz::devices::SetKernelRoots(sysfs_, dev_);
}

void DevicesTest::TearDown() {
    // The simulators are destroyed before the open counts are checked.
    printers_.clear();
    tz::devices::SetKernelRoots("", "");
    EXPECT_EQ(tz::devices::OpenDeviceSetCount(), 0);
    EXPECT_EQ(tz::devices::OpenDeviceCount(), 0);
    MachineTest::TearDown();
}

void DevicesTest::StartPrinter(const std::string& name) {
    tz::printer::SimulatorOptions options;
    options.name = name;
    auto printer = std::make_unique<tz::printer::Simulator>(options);
    std::string error;
    // A failed ASSERT returns from this function, so a printer that fails to start is not stored.
    ASSERT_TRUE(printer->Start(error)) << error;
    // Starting a name that is already running replaces the earlier simulator and destroys it.
    printers_[name] = std::move(printer);
}

void DevicesTest::StopPrinter(const std::string& name) { printers_.erase(name); }

void DevicesTest::AddKernelPrinter(int n, const char* vendor, const char* product, const char* revision,
                                   const char* iface, const std::string& serial) {
    // For example, n = 1 with iface "01" gives .../devices/usb1/1-1 and the interface directory
    // .../1-1:1.01.
    const std::string device = sysfs_ + "/devices/usb1/1-" + std::to_string(n);
    const std::string interface = device + "/1-" + std::to_string(n) + ":1." + iface;
    WriteText(device + "/idVendor", std::string(vendor) + "\n");
    WriteText(device + "/idProduct", std::string(product) + "\n");
    WriteText(device + "/bcdDevice", std::string(revision) + "\n");
    // Without a serial file, the whole device's instance ends in LPn.
    if (!serial.empty()) WriteText(device + "/serial", serial + "\n");
    WriteText(interface + "/bInterfaceNumber", std::string(iface) + "\n");
    const std::string entry = sysfs_ + "/class/usbmisc/lp" + std::to_string(n);
    std::filesystem::create_directories(entry);
    // create_directory_symlink throws if the link exists, so each n can be added once per test.
    std::filesystem::create_directory_symlink(interface, entry + "/device");
    // The dev node starts as an empty file.
    RestoreKernelNode(n);
}

void DevicesTest::RemoveKernelNode(int n) { std::filesystem::remove(dev_ + "/usb/lp" + std::to_string(n)); }

void DevicesTest::RestoreKernelNode(int n) { WriteText(dev_ + "/usb/lp" + std::to_string(n), ""); }

// A missing node gives an empty string.
std::string DevicesTest::KernelNodeBytes(int n) const {
    std::ifstream in(dev_ + "/usb/lp" + std::to_string(n), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A null id locates the root. The synchronous flag means the tree and registry are updated when
// the call returns.
void DevicesTest::Reenumerate() {
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
    ASSERT_EQ(CM_Reenumerate_DevNode(root, CM_REENUMERATE_SYNCHRONOUS), CR_SUCCESS);
}

bool DevicesTest::KeyExists(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool DevicesTest::Text(const std::u16string& path, const char16_t* value, std::u16string& text) {
    DWORD type = 0;
    std::vector<BYTE> data;
    // A value under 2 bytes has no room for the terminator. The last char16_t is dropped as the
    // terminator, so 10 bytes give 4 characters.
    if (!Query(path, value, type, data) || type != REG_SZ || data.size() < 2) return false;
    text.assign(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2 - 1);
    return true;
}

std::u16string DevicesTest::Text(const std::u16string& path, const char16_t* value) {
    std::u16string text;
    return Text(path, value, text) ? text : u"<none>";
}

bool DevicesTest::Dword(const std::u16string& path, const char16_t* value, DWORD& number) {
    DWORD type = 0;
    std::vector<BYTE> data;
    // Only a REG_DWORD of exactly 4 bytes is read. On failure number keeps its previous value.
    if (!Query(path, value, type, data) || type != REG_DWORD || data.size() != 4) return false;
    number = *reinterpret_cast<const DWORD*>(data.data());
    return true;
}

std::vector<std::u16string> DevicesTest::Strings(const std::u16string& path, const char16_t* value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    std::vector<std::u16string> strings;
    // Returns an empty list for a missing value or one of another type.
    if (!Query(path, value, type, data) || type != REG_MULTI_SZ) return strings;
    const auto* p = reinterpret_cast<const char16_t*>(data.data());
    const auto* end = p + data.size() / 2;
    // Stops at the empty string that ends the list, or at the end of the data.
    while (p < end && *p != 0) {
        strings.emplace_back(p);
        p += strings.back().size() + 1;
    }
    return strings;
}

std::u16string DevicesTest::EnumKey(const std::u16string& instance) {
    return u"SYSTEM\\CurrentControlSet\\Enum\\" + instance;
}

std::u16string DevicesTest::PrintInterfaceKey(const std::u16string& interfaceInstance) {
    return InterfaceKey(u"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", u"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
                        interfaceInstance);
}

std::u16string DevicesTest::CompanionInterfaceKey(const std::u16string& interfaceInstance) {
    // This class appears in capitals in the class key and in lower case in the suffix.
    return InterfaceKey(u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", u"#{6bdd1fc6-810f-11d0-bec7-08002be2092f}",
                        interfaceInstance);
}

DWORD DevicesTest::PortNumber(const std::u16string& interfaceInstance) {
    DWORD number = 0;
    // Gives 0 when there is no Port Number. No assigned port has 0, since numbers start at 1.
    return Dword(PrintInterfaceKey(interfaceInstance) + u"\\#\\Device Parameters", u"Port Number", number) ? number : 0;
}

}  // namespace tz::test
