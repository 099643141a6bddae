// Plug and Play's pass for the present devices, as Windows makes it when a
// device appears: every INF of the driver store (oem<n>.inf, by number,
// driver_store.h) is offered to the present devices whose hardware or
// compatible ids its models name, and a device takes it as a driver update
// without force takes it (UpdateDriverForPlugAndPlayDevices, newdev.h, the
// same code): unless the driver it has fits it as well or better (the same
// driver, or one matched by an earlier id of the device). The INF's files
// come from below the folder it was stored from. Its class installer runs
// in the calling process, the printer's vendor setup library with it
// (class_installer.h). The process must be a 64-bit one on a 64-bit
// machine, as for the update.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

namespace tz::devices {

// A device that took a driver of the store.
struct PlugAndPlayInstall {
    std::u16string instanceId;
    std::u16string description;  // the driver's, which names a printer's driver and queue
    std::u16string className;    // the INF's setup class
    std::u16string queue;        // a printer's queue, made or kept for it ("" for another class)
};

// Runs the pass; `installed` gets the devices that took a driver, in the
// order they took it. 0, or the error of the first installation that
// failed (the others are made all the same).
TZ_EXPORT DWORD RunPlugAndPlayPass(std::vector<PlugAndPlayInstall>& installed);

}  // namespace tz::devices
