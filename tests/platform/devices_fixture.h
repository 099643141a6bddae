// A machine with USB printers for the tests of the device tree, the
// device-set calls and the driver update: simulated printers (the printer
// simulator, run in the test) and kernel printers over a sysfs tree of the
// test's own, and the registry read back through the registry calls.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/base.h"
#include "tests/support/machine_fixture.h"
#include "tools/printer/simulator.h"

namespace tz::test {

class DevicesTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A simulated TZ9050LB of that name, present until stopped.
    void StartPrinter(const std::string& name);
    void StopPrinter(const std::string& name);
    // A kernel printer lp<n>: its USB device (vendor, product, revision and
    // serial, none when empty) and interface; present while its node is.
    void AddKernelPrinter(int n, const char* vendor, const char* product, const char* revision, const char* iface,
                          const std::string& serial = "");
    void RemoveKernelNode(int n);
    void RestoreKernelNode(int n);
    // What was written to the node of lp<n>.
    std::string KernelNodeBytes(int n) const;

    // The tree brought up to date as a program does it: the root located,
    // then enumerated again.
    static void Reenumerate();

    // HKEY_LOCAL_MACHINE read back.
    static bool KeyExists(const std::u16string& path);
    static bool Text(const std::u16string& path, const char16_t* value, std::u16string& text);
    static std::u16string Text(const std::u16string& path, const char16_t* value);
    static bool Dword(const std::u16string& path, const char16_t* value, DWORD& number);
    static std::vector<std::u16string> Strings(const std::u16string& path, const char16_t* value);

    static std::u16string EnumKey(const std::u16string& instance);
    // The printing interface's key of an interface instance below DeviceClasses.
    static std::u16string PrintInterfaceKey(const std::u16string& interfaceInstance);
    static std::u16string CompanionInterfaceKey(const std::u16string& interfaceInstance);
    // The port number in the printing interface's Device Parameters; 0 when none.
    static DWORD PortNumber(const std::u16string& interfaceInstance);

private:
    std::string sysfs_;
    std::string dev_;
    std::map<std::string, std::unique_ptr<tz::printer::Simulator>> printers_;
};

}  // namespace tz::test
