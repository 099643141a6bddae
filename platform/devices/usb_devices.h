// The USB printer devices of the machine, as the device-set calls and the
// device file calls see them. Two kinds:
//   - simulated printers registered in the machine root: a folder
//     devices/usb/<name>/ with a text file hardware_id (one id a line, the
//     first the one compared) and a Unix stream socket port on which the
//     printer listens; a folder whose socket accepts no connection is a
//     device that is not present;
//   - the kernel's USB printers: <sysfs>/class/usbmisc/lp<N>, whose device
//     link is the USB interface (bInterfaceNumber) below the USB device
//     (idVendor, idProduct, bcdDevice), with the node <dev>/usb/lp<N>.
// Simulated printers come first, in the order of their names, then the
// kernel's, in the order of their numbers.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

namespace tz::devices {

struct UsbPrinter {
    // The hardware ids, the first the most specific:
    // "USB\VID_5B7E&PID_1201&REV_0001&MI_01", "USB\VID_5B7E&PID_1201&MI_01".
    std::vector<std::string> hardwareIds;
    // The interface's device path, "\\?\usb#vid_5b7e&pid_1201&mi_01#<instance>#{28d78fad-...}".
    std::string devicePath;
    // <instance> of the path: "sim&<name>" of a simulated printer, "lp<N>"
    // of the kernel's.
    std::string instance;
    // The USB device's serial number: the simulated printer's name, the
    // kernel device's serial (sysfs "serial"), else its "lp<N>".
    std::string serial;
    // What an open connects to: the socket of a simulated printer, or the
    // kernel's device node.
    std::string hostPath;
    bool simulated = false;
};

// The present USB printer interfaces, in device-set order.
TZ_EXPORT std::vector<UsbPrinter> PresentUsbPrinters();
// The device of a device path (compared without regard to case).
TZ_EXPORT bool FindUsbPrinter(const std::string& devicePath, UsbPrinter& found);

// Where the kernel's devices are read: $TZ9050LB_SYSFS_ROOT or /sys, and
// $TZ9050LB_DEV_ROOT or /dev, unless set here (empty: back to those).
TZ_EXPORT void SetKernelRoots(const std::string& sysfsRoot, const std::string& devRoot);

// The machine root's folder of simulated USB printers, and of one of them.
TZ_EXPORT std::string SimulatedDevicesFolder();
TZ_EXPORT std::string SimulatedDeviceFolder(const std::string& name);

}  // namespace tz::devices
