// The package's print drivers put on a machine as a small installation does,
// through the spooler's calls: each build's language monitor module copied
// into the native system folder and added (AddMonitorW), its driver files
// copied into the printer driver directory and added (AddPrinterDriverW),
// which moves them into the version folder "3".
//
// The files come from a build folder, where the build leaves them under
// their Windows names: TZ9050LB_PLM.DLL (the monitor "TZ9050LB Language
// Monitor"); the driver "TZ9050LB" with TZ9050LB_UNIDRV.DLL (driver path),
// TZ9050LB_UNIDRVUI.DLL (configuration file), TZ9050LB_UNIDRV.HLP (help
// file), the GPD TZ9050LB_DRV.GPD (data file), and the dependent files
// TZ9050LB_UNIRES.DLL, TZ9050LB_STDNAMES.GPD, TZ9050LB_RES.DAT,
// TZ9050LB_DRV.DLL, TZ9050LB_PUI.DLL and TZ9050LB_DRV.INI; the network
// build's names carry "_NET" after the model, its monitor is "TZ9050LB_NET
// MONITOR Language Monitor". The help file, the GPD and the STDNAMES file
// are left out of the driver when the build folder has none; the driver
// data file is then the data file.
#pragma once

#include <string>

namespace tz::cli {

// Holds the machine's set-up lock (a FileLock of the machine) for its
// lifetime, so that two programs setting up one fresh machine do it one
// after the other.
class SetupLock {
public:
    SetupLock();
    ~SetupLock();
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;
    bool held() const;

private:
    struct Held;
    Held* held_;
};

// Installs both builds' monitor and driver from `buildFolder` unless the
// machine has them installed already from the same files (same size and
// modification time, which the copies keep). The caller holds the
// SetupLock. False with a message naming what failed.
bool InstallDrivers(const std::string& buildFolder, std::string& error);

}  // namespace tz::cli
