// The printer drivers and language monitors of the machine's spooler, with
// the Windows calls that install, answer and remove them.
//
// Stores (INI files under the stores' FileLocks, as the printers):
//   - C:\Windows\system32\spool\monitors.ini: a section a monitor, named as
//     the monitor, with its Environment and Driver (the DLL's bare name);
//   - C:\Windows\system32\spool\drivers.ini: a section a driver and
//     environment, named "<environment>\<driver name>" (as the spooler's
//     Environments\<env>\Drivers key), with Version, DriverPath, DataFile,
//     ConfigFile, HelpFile, DependentFile1, DependentFile2, ... (the
//     installed files' full paths in the version folder "3"), MonitorName
//     and DefaultDataType.
// A store that is there but cannot be read fails the call
// (ERROR_ACCESS_DENIED); it is never taken for an empty one.
//
// Every call first asks whether the spooler service runs
// (tz::services::SpoolerRunning): RPC_S_SERVER_UNAVAILABLE while it does
// not. pName (the server) must be null or empty: the local server
// (ERROR_INVALID_PARAMETER otherwise). A null or empty environment is the
// machine's own; another one than "Windows x64" and "Windows NT x86":
// ERROR_INVALID_ENVIRONMENT. The A forms take and answer code page 936.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

struct MONITOR_INFO_2W {
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDLLName;
};
struct MONITOR_INFO_2A {
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDLLName;
};

struct DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;  // names, each ended by a zero, the list by one more
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
};
struct DRIVER_INFO_3A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
    LPSTR pHelpFile;
    LPSTR pDependentFiles;
    LPSTR pMonitorName;
    LPSTR pDefaultDataType;
};

// Level 2, for the machine's own environment only: the monitor pName whose
// DLL pDLLName (a bare file name) lies in the machine's native system
// folder, C:\Windows\system32 as the 64-bit spooler sees it, never the view
// of a 32-bit program (ERROR_MOD_NOT_FOUND when it is not there). The DLL
// is loaded as the spooler loads a monitor: a file that is no module gives
// ERROR_BAD_EXE_FORMAT, a module without the language monitor's export
// (platform/spooler/monitor_module.h) ERROR_PROC_NOT_FOUND. A monitor of
// that name already: ERROR_PRINT_MONITOR_ALREADY_INSTALLED. Fault injection
// name: "AddMonitor".
TZ_EXPORT BOOL AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors);
TZ_EXPORT BOOL AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors);
// ERROR_UNKNOWN_PRINT_MONITOR when there is no such monitor,
// ERROR_PRINT_MONITOR_IN_USE while an installed driver names it. Fault
// injection name: "DeleteMonitor".
TZ_EXPORT BOOL DeleteMonitorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName);
TZ_EXPORT BOOL DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName);

// Level 3, cVersion 3 (ERROR_INVALID_PARAMETER otherwise, and for a missing
// name, driver path, data file or configuration file). pDriverPath,
// pDataFile, pConfigFile and pHelpFile (which may be null) are full paths in
// the environment's driver directory (GetPrinterDriverDirectory), the
// dependent files bare names there (a name with a path:
// ERROR_INVALID_PARAMETER); a file that is not there: ERROR_FILE_NOT_FOUND.
// The monitor, when one is named, must be installed
// (ERROR_UNKNOWN_PRINT_MONITOR). The files are then moved into the driver
// directory's version folder "3", replacing the files there, and the driver
// is kept with its paths in "3"; a driver of that name and environment is
// replaced (an upgrade). Fault injection name: "AddPrinterDriver".
TZ_EXPORT BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
TZ_EXPORT BOOL AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo);
// Level 3: the driver of the handle's printer in the environment, as
// installed, the dependent files as full paths; with the two-call buffer
// protocol (ERROR_INSUFFICIENT_BUFFER and the size needed). A printer whose
// driver is not installed there: ERROR_UNKNOWN_PRINTER_DRIVER. Optional
// members that the driver does not have are null.
TZ_EXPORT BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                 LPDWORD pcbNeeded);
TZ_EXPORT BOOL GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                 LPDWORD pcbNeeded);
// Level 3: the installed drivers of the environment ("all": of every
// environment), in the order they were first installed.
TZ_EXPORT BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                   LPDWORD pcbNeeded, LPDWORD pcReturned);
TZ_EXPORT BOOL EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                   LPDWORD pcbNeeded, LPDWORD pcReturned);
// Removes the driver from the store; its files stay where they are.
// ERROR_UNKNOWN_PRINTER_DRIVER when there is no such driver,
// ERROR_PRINTER_DRIVER_IN_USE while a printer (pending deletion or not)
// uses it. Fault injection name: "DeletePrinterDriver".
TZ_EXPORT BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName);
TZ_EXPORT BOOL DeletePrinterDriverA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName);

namespace tz::spooler {

// A driver as installed (the members of DRIVER_INFO_3).
struct DriverRecord {
    std::u16string name;
    std::u16string environment;
    DWORD version = 3;
    std::u16string driverPath;
    std::u16string dataFile;
    std::u16string configFile;
    std::u16string helpFile;
    std::vector<std::u16string> dependentFiles;  // full paths
    std::u16string monitorName;
    std::u16string defaultDataType;
};
struct MonitorRecord {
    std::u16string name;
    std::u16string environment;
    std::u16string dllName;  // bare name, in the native system folder
};

// The installed driver of that name (without regard to case) for the
// environment; false when there is none or the store cannot be read.
TZ_EXPORT bool FindDriver(const std::u16string& name, const std::u16string& environment, DriverRecord& found);
TZ_EXPORT bool FindMonitor(const std::u16string& name, MonitorRecord& found);

}  // namespace tz::spooler
