// The device tree of the machine: the nodes that Plug and Play makes of the
// present USB printers (platform/devices/usb_devices.h), and the registry
// keys (HKEY_LOCAL_MACHINE) in which Windows keeps them.
//
// A present USB printer interface with the ids "USB\VID_v&PID_p&REV_r&MI_i"
// is, as Windows sees a composite USB device, up to four nodes:
//   - the whole device "USB\VID_v&PID_p\<serial>" (hardware ids
//     "USB\VID_v&PID_p&REV_r", "USB\VID_v&PID_p"; class USB, its driver
//     built in: usbccgp);
//   - interface 0, the companion function, when the printing interface is
//     another one: "USB\VID_v&PID_p&MI_00\<instance>" (hardware ids with
//     "&MI_00"), without a driver until one is installed;
//   - the printing interface "<its first id less &REV_r>\<instance>", its
//     ids as the device gives them (class USB, built-in driver usbprint);
//   - its printer "USBPRINT\<model>\<instance>" (hardware ids
//     "USBPRINT\<model>", "<model>"; class Printer, no driver until one is
//     installed), <model> "KESTRO_TZ9050LB" for VID_5B7E&PID_1201.
// <serial> and <instance> are the device's serial and the instance part of
// its device path (usb_devices.h), in upper case. A printing interface whose
// first id is no USB id of a vendor and product, or names no interface (no
// "&MI_i"), is a device of its own: the printing interface and its printer.
//
// Keys, below SYSTEM\CurrentControlSet:
//   Enum\<instance id>: HardwareID, CompatibleIDs (REG_MULTI_SZ), DeviceDesc,
//     Mfg, Class, ClassGUID, Service, ConfigFlags (0x40 while no driver is
//     installed) and Driver "{class guid}\NNNN" once one is;
//   Control\Class\{GUID}\NNNN: the driver key (InfPath, InfSection,
//     ProviderName, DriverDesc, MatchingDeviceId);
//   Control\DeviceClasses\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\##?#<the
//     instance id, "\" as "#">#{28d78fad-...}: the printing interface
//     (DeviceInstance; "#" with SymbolicLink; "#\Device Parameters" with
//     "Port Number" REG_DWORD, "Base Name" "USB", "Port Description"), and
//     the companion interface likewise under
//     {6BDD1FC6-810F-11D0-BEC7-08002BE2092F} (no Device Parameters); each
//     has "#\Control" with "Linked" REG_DWORD 1 only while the device is
//     present.
// The USB port monitor gives a printing interface its port number when it
// first appears: the lowest number that no interface of the class has,
// from 1; it stays in its Device Parameters, and the port "USB%03d" of
// that number reaches the device.
//
// An update brings the keys up to date with the present devices: new
// devices are entered (a node whose built-in driver key is gone gets it
// again), the ids of present ones refreshed, the Control keys of devices
// that are gone removed; the Enum keys of devices that are gone stay. It
// reads the hive once, and writes it once when something changed.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/devices/usb_devices.h"

namespace tz::devices {

inline constexpr char16_t kRootInstanceId[] = u"HTREE\\ROOT\\0";

// A present node of the tree.
struct DeviceNode {
    std::u16string instanceId;
    std::u16string parentId;
    std::vector<std::u16string> hardwareIds;
    std::vector<std::u16string> compatibleIds;
    // The node that stands for the whole USB device it belongs to.
    std::u16string physicalDeviceId;
    bool printingInterface = false;
    // The USB printer it belongs to, and the port number of its printing
    // interface.
    UsbPrinter printer;
    DWORD portNumber = 0;
};

// Brings the keys up to date and gives the present nodes, device by device
// in the order of usb_devices.h, each device's nodes in the order above.
// False with the registry's error as last error when the keys cannot be
// read or written.
TZ_EXPORT bool UpdateDeviceTree(std::vector<DeviceNode>& present);

// The present nodes as the update gives them, without looking at the keys
// (port numbers 0).
TZ_EXPORT std::vector<DeviceNode> PresentDeviceNodes();

// The present device whose printing interface has the port number; false
// when none has.
TZ_EXPORT bool UsbPortDevice(DWORD portNumber, UsbPrinter& device);

// A device instance handle (DEVINST) of this process for an instance id,
// the same for the same id (without regard to case); 1 is the root.
TZ_EXPORT DWORD DevInstOf(const std::u16string& instanceId);
// The instance id of a handle given out; false for any other value.
TZ_EXPORT bool InstanceOfDevInst(DWORD devInst, std::u16string& instanceId);

}  // namespace tz::devices
