// The class installers that run for a device after a driver update wrote its
// driver key (platform/devices/newdev.h), by the class of the driver's INF:
//   - Printer: the printer class installer. The install section's files are
//     copied from below the INF's folder ([SourceDisksNames],
//     [SourceDisksFiles]; a file not listed there lies in the folder
//     itself) to their [DestinationDirs] (66000 and none: the spooler's
//     driver directory; 66002 and 11: the native system folder), the
//     language monitor's DLL always into the native system folder; the
//     language monitor is added (AddMonitor level 2, "already installed"
//     is fine); the driver, named by the node's description, is added
//     (AddPrinterDriver level 3, the machine's environment; without a
//     DependentFiles list every other file copied into the driver directory
//     is a dependent file); and a queue on the device's port "USB%03d"
//     (AddPrinter level 2, print processor winprint) named by the node's
//     description, "<name> (副本 n)" with the lowest n free when a queue
//     has that name already, unless a queue prints on that port with that
//     driver. The INF's VendorSetup ("dll,entry") is recorded in the
//     device's driver key, VendorSetup and VendorSetupPrinter (the queue),
//     and the entry is called (void, no arguments) in this process from the
//     library loaded from the driver's version folder "3" or the native
//     system folder, the library freed after; a library or entry that is
//     missing leaves the installation successful.
//   - any other class (Image, the companion function): nothing more, the
//     driver key is the installation.
// Not part of the platform's interface.
#pragma once

#include <string>

#include "platform/base/base.h"
#include "platform/devices/inf.h"

namespace tz::devices {

struct ClassInstall {
    std::u16string instanceId;
    DWORD portNumber = 0;       // of the USB printer the device belongs to
    std::u16string className;   // the INF's class
    std::u16string sourceInf;   // the INF's Windows path as the update was given it
    const InfFile* inf = nullptr;
    InfPlatform platform;
    InfDriverNode node;
    std::u16string actualSection;  // the node's install section for the platform
};

// 0 or the error that failed the installation; `queue` gets the printer
// queue made or kept for the device ("" for another class).
DWORD RunClassInstaller(const ClassInstall& install, std::u16string& queue);

}  // namespace tz::devices
