// The class installers that run for a device after a driver update wrote its
// driver key (platform/devices/newdev.h), by the class of the driver's INF:
//   - Printer: the printer class installer (printer_class_installer.cpp):
//     the driver's files, the language monitor, the printer driver and a
//     queue on the device's USB port;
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

// 0 or the error that failed the installation.
DWORD RunClassInstaller(const ClassInstall& install);

}  // namespace tz::devices
