// The device tree that Plug and Play makes of the present USB printers: the
// nodes of a printer and their keys, the port numbers of the printing
// interfaces and what stays of a printer that went away, and the port
// USBnnn reaching the printer with that number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/devices/cfgmgr.h"
#include "platform/spooler/port.h"
#include "tests/platform/devices_fixture.h"

namespace tz::test {
namespace {

// The four instance ids of the simulated printer TZ9050LB: the whole device, its interface 0 node,
// its interface 1 node and the printer node below interface 1. The tests use them both as Enum key
// paths and as Locate targets.
const std::u16string kWhole = u"USB\\VID_5B7E&PID_1201\\TZ9050LB";
const std::u16string kCompanion = u"USB\\VID_5B7E&PID_1201&MI_00\\SIM&TZ9050LB";
const std::u16string kInterface = u"USB\\VID_5B7E&PID_1201&MI_01\\SIM&TZ9050LB";
const std::u16string kPrinter = u"USBPRINT\\KESTRO_TZ9050LB\\SIM&TZ9050LB";

using DeviceTreeTest = DevicesTest;

// Driver values are relative to Control\Class, so this turns one into a full path that the
// fixture's readers open below HKEY_LOCAL_MACHINE.
std::u16string DriverKeyOf(const std::u16string& driver) {
    // "{guid}\NNNN" below Control\Class.
    return u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver;
}

// Returns 0 for any result but CR_SUCCESS, so a node that is not found compares equal to 0. With
// the normal flag an away device is not found, and CM_LOCATE_DEVNODE_PHANTOM also finds it.
DEVINST Locate(const std::u16string& instance, ULONG flags = CM_LOCATE_DEVNODE_NORMAL) {
    DEVINST node = 0;
    return CM_Locate_DevNodeW(&node, instance.c_str(), flags) == CR_SUCCESS ? node : 0;
}

TEST_F(DeviceTreeTest, APrinterIsTheWholeDeviceItsTwoInterfacesAndItsPrinterEachWithItsKeys) {
    StartPrinter("TZ9050LB");
    Reenumerate();

    // The fields hold references to the constants and to root, which all live to the end of the
    // test.
    struct Node {
        const std::u16string& instance;
        std::vector<std::u16string> hardwareIds;
        const char16_t* className;  // nullptr: none before a driver is installed
        const char16_t* service;
        const std::u16string& parent;
        DWORD configFlags;
    };
    // CM_Get_Parent of the whole device must give the node that Locate finds for this id.
    const std::u16string root = u"HTREE\\ROOT\\0";
    const Node nodes[] = {
        {kWhole, {u"USB\\VID_5B7E&PID_1201&REV_0001", u"USB\\VID_5B7E&PID_1201"}, u"USB", u"usbccgp", root, 0},
        {kCompanion, {u"USB\\VID_5B7E&PID_1201&REV_0001&MI_00", u"USB\\VID_5B7E&PID_1201&MI_00"}, nullptr, nullptr,
         kWhole, 0x40},
        {kInterface, {u"USB\\VID_5B7E&PID_1201&REV_0001&MI_01", u"USB\\VID_5B7E&PID_1201&MI_01"}, u"USB", u"usbprint",
         kWhole, 0},
        {kPrinter, {u"USBPRINT\\KESTRO_TZ9050LB", u"KESTRO_TZ9050LB"}, u"Printer", nullptr, kInterface, 0x40},
    };
    for (const Node& n : nodes) {
        // The narrowing copy keeps the low byte of each char16_t, which is enough to label
        // failures with these ASCII ids.
        SCOPED_TRACE(std::string(n.instance.begin(), n.instance.end()));
        const std::u16string key = EnumKey(n.instance);
        EXPECT_EQ(Strings(key, u"HardwareID"), n.hardwareIds);
        // Only the USBPRINT node lacks CompatibleIDs; every USB node must have them.
        EXPECT_EQ(Strings(key, u"CompatibleIDs").empty(), n.instance == kPrinter) << "USB nodes have their class ids";
        EXPECT_NE(Text(key, u"DeviceDesc"), u"<none>");
        EXPECT_EQ(Text(key, u"Class"), n.className != nullptr ? n.className : u"<none>");
        EXPECT_EQ(Text(key, u"Service"), n.service != nullptr ? n.service : u"<none>");
        // Seeded with 7 so that an expected 0 can only come from a value that was actually read.
        DWORD flags = 7;
        EXPECT_TRUE(Dword(key, u"ConfigFlags", flags));
        EXPECT_EQ(flags, n.configFlags);

        // A built-in driver has its driver key; the others have none yet,
        // which the configuration manager tells as problem 28.
        const std::u16string driver = Text(key, u"Driver");
        ULONG status = 0;
        // Seeded with 99 so that an expected 0 must come from CM_Get_DevNode_Status.
        ULONG problem = 99;
        const DEVINST node = Locate(n.instance);
        ASSERT_NE(node, 0u);
        ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, node, 0), CR_SUCCESS);
        if (n.service != nullptr) {
            // 39 characters are the 38 of a braced GUID plus the backslash before the instance
            // number.
            EXPECT_EQ(driver.substr(0, 39), u"{36fc9e60-c465-11cf-8056-444553540000}\\");
            // The whole device's driver came from usb.inf, and the printing interface's from
            // usbprint.inf.
            EXPECT_EQ(Text(DriverKeyOf(driver), u"InfPath"), n.service == std::u16string(u"usbccgp") ? u"usb.inf"
                                                                                                       : u"usbprint.inf");
            EXPECT_EQ(problem, 0u);
            // The mask lets other status bits vary while demanding a loaded, started driver with
            // no problem.
            EXPECT_EQ(status & (DN_DRIVER_LOADED | DN_STARTED | DN_HAS_PROBLEM), DN_DRIVER_LOADED | DN_STARTED);
        } else {
            EXPECT_EQ(driver, u"<none>");
            EXPECT_EQ(problem, CM_PROB_FAILED_INSTALL);
            // A node without a driver must not be started and must carry the problem flag.
            // DN_DRIVER_LOADED is left out of this mask.
            EXPECT_EQ(status & (DN_STARTED | DN_HAS_PROBLEM), DN_HAS_PROBLEM);
        }
        DEVINST parent = 0;
        ASSERT_EQ(CM_Get_Parent(&parent, node, 0), CR_SUCCESS);
        EXPECT_EQ(parent, Locate(n.parent));
    }
    // The two nodes with drivers must not share a driver key.
    EXPECT_NE(Text(EnumKey(kWhole), u"Driver"), Text(EnumKey(kInterface), u"Driver")) << "one driver key a device";

    // The interfaces: the printing one with its port, the companion's.
    const std::u16string printing = PrintInterfaceKey(kInterface);
    EXPECT_EQ(Text(printing, u"DeviceInstance"), kInterface);
    // The only printer present gets the lowest number, 1.
    EXPECT_EQ(PortNumber(kInterface), 1u);
    // Base Name together with Port Number gives the port name: USB with 1 is the port USB001 that
    // the last test opens.
    EXPECT_EQ(Text(printing + u"\\#\\Device Parameters", u"Base Name"), u"USB");
    EXPECT_EQ(Text(printing + u"\\#\\Device Parameters", u"Port Description"), u"TZ9050LB");
    DWORD linked = 0;
    EXPECT_TRUE(Dword(printing + u"\\#\\Control", u"Linked", linked));
    EXPECT_EQ(linked, 1u);
    const std::u16string companion = CompanionInterfaceKey(kCompanion);
    EXPECT_EQ(Text(companion, u"DeviceInstance"), kCompanion);
    // Only the presence of Linked is checked for the companion. Its value is not compared again.
    EXPECT_TRUE(Dword(companion + u"\\#\\Control", u"Linked", linked));
    EXPECT_FALSE(KeyExists(companion + u"\\#\\Device Parameters")) << "only a printing interface has a port";
}

TEST_F(DeviceTreeTest, PortNumbersAreTheLowestFreeAndStayWithTheirDeviceWhileItIsAway) {
    // Builds the printing interface (MI_01) instance id of a simulated printer from its name.
    const auto interfaceOf = [](const char16_t* name) {
        return u"USB\\VID_5B7E&PID_1201&MI_01\\SIM&" + std::u16string(name);
    };
    StartPrinter("A");
    Reenumerate();
    StartPrinter("B");
    Reenumerate();
    EXPECT_EQ(PortNumber(interfaceOf(u"A")), 1u);
    EXPECT_EQ(PortNumber(interfaceOf(u"B")), 2u);

    // A goes: its Control key goes with it, its Enum keys and its number stay.
    StopPrinter("A");
    Reenumerate();
    EXPECT_FALSE(KeyExists(PrintInterfaceKey(interfaceOf(u"A")) + u"\\#\\Control"));
    EXPECT_FALSE(KeyExists(CompanionInterfaceKey(u"USB\\VID_5B7E&PID_1201&MI_00\\SIM&A") + u"\\#\\Control"));
    EXPECT_TRUE(KeyExists(PrintInterfaceKey(interfaceOf(u"B")) + u"\\#\\Control"));
    EXPECT_TRUE(KeyExists(EnumKey(u"USB\\VID_5B7E&PID_1201\\A")));
    EXPECT_TRUE(KeyExists(EnumKey(interfaceOf(u"A"))));
    // The number stays in Device Parameters while the device is away.
    EXPECT_EQ(PortNumber(interfaceOf(u"A")), 1u);
    EXPECT_EQ(Locate(interfaceOf(u"A")), 0u) << "a device that is away is no present node";
    EXPECT_NE(Locate(interfaceOf(u"A"), CM_LOCATE_DEVNODE_PHANTOM), 0u);
    ULONG status = 0;
    ULONG problem = 0;
    // A node found only as a phantom has no status and gives CR_NO_SUCH_DEVINST.
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, Locate(interfaceOf(u"A"), CM_LOCATE_DEVNODE_PHANTOM), 0),
              CR_NO_SUCH_DEVINST);

    // A new device while A is away gets the next free number, not A's.
    StartPrinter("C");
    Reenumerate();
    // The number is 3 because 1 stays reserved for the absent A and 2 belongs to B.
    EXPECT_EQ(PortNumber(interfaceOf(u"C")), 3u);

    // A comes back to its number, and its Control key with it.
    StartPrinter("A");
    Reenumerate();
    EXPECT_EQ(PortNumber(interfaceOf(u"A")), 1u);
    DWORD linked = 0;
    EXPECT_TRUE(Dword(PrintInterfaceKey(interfaceOf(u"A")) + u"\\#\\Control", u"Linked", linked));
    EXPECT_EQ(linked, 1u);
}

// A Control key written for an absent device is dropped by the next enumeration, while its port
// number stays.
TEST_F(DeviceTreeTest, AControlKeyMadeForADeviceThatIsAwayGoesAtTheNextEnumeration) {
    StartPrinter("TZ9050LB");
    Reenumerate();
    StopPrinter("TZ9050LB");
    Reenumerate();
    // What the installation does on a machine whose printer is not connected.
    const std::u16string control = PrintInterfaceKey(kInterface) + u"\\#\\Control";
    HKEY key = nullptr;
    // Creates the key and any missing parents, the way an installation would.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, control.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    // 4 is the size of the DWORD.
    ASSERT_EQ(RegSetValueExW(key, u"Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    Reenumerate();
    EXPECT_FALSE(KeyExists(control));
    EXPECT_EQ(PortNumber(kInterface), 1u);
}

// For kernel printers, the whole device's instance is its serial when one is given, or else LPn.
// Interface and printer nodes always use LPn. Hex ids come out in capitals.
TEST_F(DeviceTreeTest, KernelPrintersGetIdsFromTheirVendorProductSerialAndNumber) {
    AddKernelPrinter(0, "04b8", "0005", "0100", "01", "X123");
    AddKernelPrinter(1, "5b7e", "1201", "0001", "01");
    // With interface "00" the device has one interface node, MI_00, and it is the printing one.
    AddKernelPrinter(2, "1a86", "7584", "0264", "00");  // printing on interface 0: no companion
    Reenumerate();

    struct Case {
        std::u16string instance;
        std::vector<std::u16string> hardwareIds;
    };
    const Case present[] = {
        {u"USB\\VID_04B8&PID_0005\\X123", {u"USB\\VID_04B8&PID_0005&REV_0100", u"USB\\VID_04B8&PID_0005"}},
        {u"USB\\VID_04B8&PID_0005&MI_00\\LP0", {u"USB\\VID_04B8&PID_0005&REV_0100&MI_00", u"USB\\VID_04B8&PID_0005&MI_00"}},
        {u"USB\\VID_04B8&PID_0005&MI_01\\LP0", {u"USB\\VID_04B8&PID_0005&REV_0100&MI_01", u"USB\\VID_04B8&PID_0005&MI_01"}},
        {u"USBPRINT\\VID_04B8&PID_0005\\LP0", {u"USBPRINT\\VID_04B8&PID_0005", u"VID_04B8&PID_0005"}},
        {u"USB\\VID_5B7E&PID_1201\\LP1", {u"USB\\VID_5B7E&PID_1201&REV_0001", u"USB\\VID_5B7E&PID_1201"}},
        {u"USBPRINT\\KESTRO_TZ9050LB\\LP1", {u"USBPRINT\\KESTRO_TZ9050LB", u"KESTRO_TZ9050LB"}},
        {u"USB\\VID_1A86&PID_7584\\LP2", {u"USB\\VID_1A86&PID_7584&REV_0264", u"USB\\VID_1A86&PID_7584"}},
        {u"USB\\VID_1A86&PID_7584&MI_00\\LP2", {u"USB\\VID_1A86&PID_7584&REV_0264&MI_00", u"USB\\VID_1A86&PID_7584&MI_00"}},
    };
    for (const Case& c : present) {
        SCOPED_TRACE(std::string(c.instance.begin(), c.instance.end()));
        EXPECT_EQ(Strings(EnumKey(c.instance), u"HardwareID"), c.hardwareIds);
        EXPECT_NE(Locate(c.instance), 0u);
    }
    EXPECT_EQ(Text(EnumKey(u"USB\\VID_1A86&PID_7584&MI_00\\LP2"), u"Service"), u"usbprint")
        << "interface 0 is the printing one";
    // All three are found in one enumeration, so the numbers run 1, 2, 3 in the order lp0, lp1,
    // lp2.
    EXPECT_EQ(PortNumber(u"USB\\VID_04B8&PID_0005&MI_01\\LP0"), 1u);
    EXPECT_EQ(PortNumber(u"USB\\VID_5B7E&PID_1201&MI_01\\LP1"), 2u);
    EXPECT_EQ(PortNumber(u"USB\\VID_1A86&PID_7584&MI_00\\LP2"), 3u);
}

TEST_F(DeviceTreeTest, ThePortReachesTheDeviceWhoseInterfaceHasItsNumber) {
    // lp1 first, then lp0: the numbers follow their coming, not the order
    // in which the devices are listed.
    AddKernelPrinter(1, "5b7e", "1201", "0001", "01");
    // lp0's dev node is removed before the enumeration, so only lp1 is found and gets 1. lp0 is
    // restored afterwards with no number yet.
    AddKernelPrinter(0, "5b7e", "1201", "0001", "01");
    RemoveKernelNode(0);
    Reenumerate();
    RestoreKernelNode(0);

    // Gives "sent", or else the error text from Open or Write.
    const auto send = [](const char16_t* port, const std::string& bytes) {
        std::string error;
        auto opened = tz::spooler::Port::Open(port, error);
        if (!opened) return error;
        return opened->Write(bytes.data(), bytes.size(), error) ? std::string("sent") : error;
    };
    EXPECT_EQ(send(u"USB001", "one"), "sent");
    EXPECT_EQ(send(u"USB002", "two"), "sent");
    EXPECT_EQ(KernelNodeBytes(1), "one");
    EXPECT_EQ(KernelNodeBytes(0), "two");
    EXPECT_EQ(PortNumber(u"USB\\VID_5B7E&PID_1201&MI_01\\LP0"), 2u) << "the port's open entered the new device";

    // With lp1 away its port reaches nothing, and lp0 keeps its own.
    RemoveKernelNode(1);
    // With lp1's dev node gone, the open fails with an error that names the port.
    EXPECT_EQ(send(u"USB001", "lost"), "no USB printer device for port USB001");
    EXPECT_EQ(send(u"USB002", "more"), "sent");
    // No device has number 3, so USB003 reaches nothing.
    EXPECT_EQ(send(u"USB003", "none"), "no USB printer device for port USB003");
    EXPECT_EQ(KernelNodeBytes(0), "more");
}

}  // namespace
}  // namespace tz::test
