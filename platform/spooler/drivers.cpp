// The spooler's printer drivers and language monitors: their stores and the
// calls over them (platform/spooler/drivers.h).
#include "platform/spooler/drivers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <set>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/profile/ini_file.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/text/text.h"

namespace tz::spooler {

using namespace internal;

namespace {

// Name of the driver directory's subfolder into which AddDriver moves a driver's files; it matches
// the only cVersion that AddDriver accepts.
constexpr char16_t kVersionFolder[] = u"3";
// DriversOf compares pEnvironment to this with SameAsciiNoCase, so "ALL" also lists the drivers of
// every environment.
constexpr char16_t kAllEnvironments[] = u"all";

// Writes a DWORD in decimal as UTF-16, as stored under Version and used in the DependentFileN
// keys; 12 becomes u"12".
std::u16string Decimal(DWORD v) { return tz::text::Utf8ToUtf16(std::to_string(v)); }

// A null pointer becomes an empty string, so the checks below treat an absent member and an empty
// one alike.
std::u16string Text(LPCWSTR s) { return s == nullptr ? std::u16string() : std::u16string(s); }

// A name that a store's section can carry: no line break, no "]", no blank
// at either end, and no backslash (which parts a driver's section name).
bool IsKeepableName(const std::u16string& name) {
    // For example "Laser 5" passes, while " Laser", "Laser]" and "Office\\Laser" fail.
    return !name.empty() && name.front() != u' ' && name.back() != u' ' && !HasLineBreak(name) &&
           name.find_first_of(u"]\\") == std::u16string::npos;
}

// A file name without a folder, which stays in the folder it is joined to.
bool IsBareFileName(const std::u16string& name) {
    // "a.dll" passes, while "..", "sub\\a.dll", "C:a.dll" and "a/b" fail, so a name joined to the
    // driver directory cannot reach outside it.
    return !name.empty() && name != u"." && name != u".." && !HasLineBreak(name) &&
           name.find_first_of(u"\\/:") == std::u16string::npos;
}

bool IsRegularFile(const std::u16string& windowsPath) {
    // An empty host path counts as no file; directories and other non-regular entries fail the
    // S_ISREG test.
    const std::string host = tz::machine::HostPath(windowsPath);
    struct stat st {};
    return !host.empty() && tz::machine::beneath::Stat(host, st, false) == 0 && S_ISREG(st.st_mode);
}

// ---- stores -------------------------------------------------------------------

bool ReadMonitors(std::vector<MonitorRecord>& monitors) {
    // Cleared first, so a failed read leaves the caller with no monitors rather than stale ones.
    monitors.clear();
    std::vector<tz::profile::IniSection> sections;
    if (!ReadStore(MonitorsFile(), sections)) return Fail(ERROR_ACCESS_DENIED);
    for (auto& section : sections) {
        MonitorRecord m;
        m.environment = section.Value(u"Environment");
        m.dllName = section.Value(u"Driver");
        // Each section's name is the monitor's name; its Environment and Driver keys give the
        // environment and the DLL.
        m.name = std::move(section.name);
        monitors.push_back(std::move(m));
    }
    return true;
}

bool WriteMonitors(const std::vector<MonitorRecord>& monitors) {
    std::vector<Section> sections;
    // The store is rewritten whole from this list, so both callers hold the monitors lock and pass
    // back the full list they read.
    for (const auto& m : monitors) sections.push_back({m.name, {{u"Environment", m.environment}, {u"Driver", m.dllName}}});
    return WriteStore(MonitorsFile(), sections);
}

bool WriteDrivers(const std::vector<DriverRecord>& drivers) {
    std::vector<Section> sections;
    // Section values keep only c_str() pointers to these key names. A deque's push_back leaves
    // earlier elements in place, so every pointer stays valid until WriteStore runs, which a
    // vector's reallocation would not ensure.
    std::deque<std::u16string> keys;  // the dependent files' key names, alive until written
    for (const auto& d : drivers) {
        // The section is named "environment\\name"; ReadDrivers splits it at the first backslash,
        // which is why IsKeepableName refuses a backslash in the driver name.
        Section section{d.environment + u"\\" + d.name,
                        {{u"Version", Decimal(d.version)},
                         {u"DriverPath", d.driverPath},
                         {u"DataFile", d.dataFile},
                         {u"ConfigFile", d.configFile},
                         {u"HelpFile", d.helpFile}}};
        // Dependent files are keyed DependentFile1, DependentFile2, and so on in list order;
        // ReadDrivers reads them back up to the first missing number.
        for (size_t i = 0; i < d.dependentFiles.size(); ++i) {
            keys.push_back(u"DependentFile" + Decimal(static_cast<DWORD>(i + 1)));
            section.values.push_back({keys.back().c_str(), d.dependentFiles[i]});
        }
        // MonitorName and DefaultDataType are written even when empty.
        section.values.push_back({u"MonitorName", d.monitorName});
        section.values.push_back({u"DefaultDataType", d.defaultDataType});
        sections.push_back(std::move(section));
    }
    return WriteStore(DriversFile(), sections);
}

// A driver is keyed by name and environment together: one name can be installed once for each
// environment.
bool SameDriver(const DriverRecord& d, const std::u16string& name, const std::u16string& environment) {
    return SameName(d.name, name) && SameName(d.environment, environment);
}

// The server argument: only the local one.
bool IsLocalServer(LPCWSTR pName) { return pName == nullptr || *pName == 0; }

// ---- answers --------------------------------------------------------------------

// The strings of a DRIVER_INFO_3, in the form of the call.
template <typename Text>
struct DriverTexts {
    // UTF-16 for the W calls, code page 936 for the A calls; dependentFiles holds the whole
    // null-separated list as one string.
    Text name, environment, driverPath, dataFile, configFile, helpFile, dependentFiles, monitorName, defaultDataType;
};
// The second parameter only selects the overload: AnswerDrivers passes Text(), so the form follows
// the answer's string type.
DriverTexts<std::u16string> TextsOf(const DriverRecord& d, const std::u16string&) {
    return {d.name,     d.environment, d.driverPath,  d.dataFile,        d.configFile,
            d.helpFile, MultiString(d.dependentFiles), d.monitorName, d.defaultDataType};
}
// Every string is converted to code page 936; the dependents get a '\0' after each, so
// {"a.dll","b.dll"} becomes "a.dll\0b.dll\0", 12 characters.
DriverTexts<std::string> TextsOf(const DriverRecord& d, const std::string&) {
    const auto n = [](const std::u16string& s) { return tz::text::Utf16ToCp936(s); };
    std::string dependents;
    for (const auto& file : d.dependentFiles) dependents += n(file) + '\0';
    return {n(d.name),     n(d.environment), n(d.driverPath),  n(d.dataFile),       n(d.configFile),
            n(d.helpFile), dependents,       n(d.monitorName), n(d.defaultDataType)};
}

// Packs the drivers as DRIVER_INFO_3W (PackedBuffer) or DRIVER_INFO_3A
// (PackedBufferA); the members that a driver does not have are null. The
// name, environment and the three required files are always there.
template <typename Info, typename Packed, typename Text>
BOOL AnswerDrivers(const std::vector<DriverRecord>& drivers, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
    // The converted strings are kept so that the ones counted here are exactly the ones packed
    // below.
    std::vector<DriverTexts<Text>> texts;
    size_t units = 0;
    for (const auto& d : drivers) {
        texts.push_back(TextsOf(d, Text()));
        const auto& t = texts.back();
        // The five members that are always packed take size()+1 units each, counting a terminator;
        // a name "P" takes 2.
        for (const Text* s : {&t.name, &t.environment, &t.driverPath, &t.dataFile, &t.configFile})
            units += s->size() + 1;
        // Optional members count only when non-empty, matching the null pointers of the optional
        // lambda below; the 12-character dependents string above counts 13.
        for (const Text* s : {&t.helpFile, &t.dependentFiles, &t.monitorName, &t.defaultDataType})
            if (!s->empty()) units += s->size() + 1;
    }
    // The answer holds one Info per driver plus the counted string units; out works out the bytes
    // needed and whether cbBuf holds them.
    Packed out(buffer, cbBuf, drivers.size() * sizeof(Info), units);
    // A size beyond a DWORD cannot be reported through pcbNeeded, so it is refused before anything
    // is written.
    if (out.Needed() > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = static_cast<DWORD>(out.Needed());
    // pcbNeeded is set before the fit test, so a caller whose buffer is too small learns the size
    // from the failing call; an empty list succeeds without touching the buffer.
    if (drivers.empty()) return TRUE;
    if (!out.Fits()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < drivers.size(); ++i) {
        const auto& t = texts[i];
        // An empty optional string becomes a null pointer and takes no space, as counted above.
        const auto optional = [&](const Text& s) { return s.empty() ? nullptr : out.PutString(s); };
        Info r{};
        // ReadDrivers gives 3 when a record has no Version key.
        r.cVersion = drivers[i].version;
        r.pName = out.PutString(t.name);
        r.pEnvironment = out.PutString(t.environment);
        r.pDriverPath = out.PutString(t.driverPath);
        r.pDataFile = out.PutString(t.dataFile);
        r.pConfigFile = out.PutString(t.configFile);
        r.pHelpFile = optional(t.helpFile);
        r.pDependentFiles = optional(t.dependentFiles);
        r.pMonitorName = optional(t.monitorName);
        r.pDefaultDataType = optional(t.defaultDataType);
        // The record, with its string pointers filled, is copied into slot i of the records block.
        out.PutRecord(i * sizeof r, &r, sizeof r);
    }
    return TRUE;
}

// The driver of a printer handle's printer in the environment.
BOOL DriverOfPrinter(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPDWORD pcbNeeded, DriverRecord& driver) {
    bool server = false;
    std::u16string name;
    PrinterRecord printer;
    // The handle must name a printer; a server handle is refused with ERROR_INVALID_HANDLE.
    if (!HandleTarget(hPrinter, server, name) || server) return Fail(ERROR_INVALID_HANDLE);
    // FindPrinter returns zero on success and otherwise the error to report.
    if (const DWORD error = FindPrinter(name, printer)) return Fail(error);
    // Level and pcbNeeded are checked only after the handle and the printer, so a bad handle is
    // reported ahead of a bad level.
    if (Level != 3) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // A null or empty environment means the machine's default environment.
    const std::u16string environment = CanonicalEnvironment(pEnvironment);
    if (environment.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
    std::vector<DriverRecord> drivers;
    // ReadDrivers has already set the error.
    if (!ReadDrivers(drivers)) return FALSE;
    for (auto& d : drivers) {
        // The first record that has the printer's driver name in this environment; a driver
        // installed only for another environment gives ERROR_UNKNOWN_PRINTER_DRIVER.
        if (SameDriver(d, printer.driverName, environment)) {
            driver = std::move(d);
            return TRUE;
        }
    }
    return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
}

// The installed drivers of the environment ("all": every one).
BOOL DriversOf(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPDWORD pcbNeeded, LPDWORD pcReturned,
               std::vector<DriverRecord>& listed) {
    // Only the local server is served: a null or empty pName.
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_PARAMETER);
    if (Level != 3) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    // "all" is matched before canonicalizing, since CanonicalEnvironment would refuse it; a null
    // pEnvironment still means the default environment.
    const bool all = pEnvironment != nullptr && tz::text::SameAsciiNoCase(std::u16string(pEnvironment), kAllEnvironments);
    const std::u16string environment = all ? std::u16string() : CanonicalEnvironment(pEnvironment);
    if (!all && environment.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
    std::vector<DriverRecord> drivers;
    // Both callers pass an empty vector, which is appended to and not cleared.
    if (!ReadDrivers(drivers)) return FALSE;
    for (auto& d : drivers)
        if (all || SameName(d.environment, environment)) listed.push_back(std::move(d));
    return TRUE;
}

// ---- adding a driver ---------------------------------------------------------------

// The bare name of a file that the caller gave as a full path in the
// driver directory; false when it is not there.
bool FileInDirectory(const std::u16string& path, const std::u16string& directory, std::u16string& name) {
    // Split at the last backslash: "D\\drv.dll" with directory "D" gives "drv.dll", while
    // "D\\sub\\drv.dll" compares "D\\sub" with "D" and fails, so a file must lie directly in the
    // directory.
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos || !SameName(path.substr(0, slash), directory)) return false;
    name = path.substr(slash + 1);
    // The remaining name must be bare and must exist as a regular file there.
    return IsBareFileName(name) && IsRegularFile(directory + u"\\" + name);
}

DWORD MoveIntoVersionFolder(const std::u16string& directory, const std::u16string& name) {
    const std::string from = tz::machine::HostPath(directory + u"\\" + name);
    // The target is the version subfolder of the same directory, under the same file name.
    const std::string to = tz::machine::HostPath(directory + u"\\" + kVersionFolder + u"\\" + name);
    // Creates the version subfolder when it is missing.
    if (from.empty() || to.empty() || !tz::machine::MakeParentDirs(to)) return ERROR_PATH_NOT_FOUND;
    // errno is read right after the rename: ENOSPC becomes ERROR_DISK_FULL, any other failure
    // ERROR_ACCESS_DENIED.
    if (tz::machine::beneath::Rename(from, to) != 0) return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Checks every argument and file before taking any lock, then moves the files into the version
// subfolder, then rewrites the drivers store.
BOOL AddDriver(const DRIVER_INFO_3W& info) {
    const std::u16string name = Text(info.pName);
    // Only version 3 is accepted, and the driver, data and config paths must be given; the help
    // file, dependents, monitor and data type may be left out.
    if (info.cVersion != 3 || !IsKeepableName(name) || info.pDriverPath == nullptr || info.pDataFile == nullptr ||
        info.pConfigFile == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string environment = CanonicalEnvironment(info.pEnvironment);
    if (environment.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
    const std::u16string directory = tz::machine::DriverDirectory(environment);
    // Dependent files are given as bare names within the driver directory, unlike the other files,
    // which are full paths.
    const std::vector<std::u16string> dependents = SplitMultiString(info.pDependentFiles);
    for (const auto& file : dependents)
        if (!IsBareFileName(file)) return Fail(ERROR_INVALID_PARAMETER);
    // Both are kept in the store as values, so a line break in either is refused.
    if (HasLineBreak(Text(info.pMonitorName)) || HasLineBreak(Text(info.pDefaultDataType)))
        return Fail(ERROR_INVALID_PARAMETER);

    // Every file must lie in the driver directory, where the installer put it.
    std::u16string driverFile, dataFile, configFile, helpFile;
    // A null or empty pHelpFile leaves helpFile empty, and no help file is installed.
    if (!FileInDirectory(info.pDriverPath, directory, driverFile) ||
        !FileInDirectory(info.pDataFile, directory, dataFile) ||
        !FileInDirectory(info.pConfigFile, directory, configFile) ||
        (info.pHelpFile != nullptr && *info.pHelpFile != 0 && !FileInDirectory(info.pHelpFile, directory, helpFile)))
        return Fail(ERROR_FILE_NOT_FOUND);
    // Every file is checked before any is moved, so a missing file fails the call with nothing
    // moved.
    for (const auto& file : dependents)
        if (!IsRegularFile(directory + u"\\" + file)) return Fail(ERROR_FILE_NOT_FOUND);

    // The monitor stays installed while the driver is added (lock order:
    // monitors, then drivers).
    const tz::profile::FileLock monitorsLock(MonitorsFile());
    if (!monitorsLock.held()) return Fail(ERROR_ACCESS_DENIED);
    const std::u16string monitorName = Text(info.pMonitorName);
    DriverRecord driver;
    if (!monitorName.empty()) {
        MonitorRecord monitor;
        // The monitor must be installed under this name; FindMonitor reads the store again while
        // the monitors lock is held.
        if (!FindMonitor(monitorName, monitor)) return Fail(ERROR_UNKNOWN_PRINT_MONITOR);
        // The stored record's spelling of the monitor name is kept, not the caller's.
        driver.monitorName = monitor.name;
    }
    const tz::profile::FileLock driversLock(DriversFile());
    std::vector<DriverRecord> drivers;
    // The drivers are read under the drivers lock, so the read, the change and the write below
    // form one step for every caller that takes this lock.
    if (!driversLock.held() || !ReadDrivers(drivers)) return Fail(ERROR_ACCESS_DENIED);

    // Names are recorded folded, so a file named twice, as data file and config file alike, is
    // moved once; a second rename would find nothing at the source.
    std::set<std::u16string> moved;
    std::vector<std::u16string> files = {driverFile, dataFile, configFile};
    if (!helpFile.empty()) files.push_back(helpFile);
    files.insert(files.end(), dependents.begin(), dependents.end());
    for (const auto& file : files) {
        if (!moved.insert(FoldedName(file)).second) continue;
        if (const DWORD error = MoveIntoVersionFolder(directory, file)) return Fail(error);
    }

    // Installed paths are the driver directory, the version subfolder and the bare name.
    const std::u16string installed = directory + u"\\" + kVersionFolder + u"\\";
    driver.name = name;
    driver.environment = environment;
    driver.version = 3;
    driver.driverPath = installed + driverFile;
    driver.dataFile = installed + dataFile;
    driver.configFile = installed + configFile;
    if (!helpFile.empty()) driver.helpFile = installed + helpFile;
    for (const auto& file : dependents) driver.dependentFiles.push_back(installed + file);
    driver.defaultDataType = Text(info.pDefaultDataType);
    bool replaced = false;
    // Every record with the same name and environment is replaced, so installing again updates the
    // record instead of adding a second one.
    for (auto& d : drivers) {
        if (SameDriver(d, name, environment)) {
            d = driver;
            replaced = true;
        }
    }
    if (!replaced) drivers.push_back(driver);
    return WriteDrivers(drivers) ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

}  // namespace

namespace internal {

// Both stores lie in the spool folder of the system directory.
std::u16string MonitorsFile() { return tz::machine::SystemDirectory() + u"\\spool\\monitors.ini"; }
std::u16string DriversFile() { return tz::machine::SystemDirectory() + u"\\spool\\drivers.ini"; }

// Returns the canonical spelling, so "windows X64" gives "Windows x64"; any other name gives an
// empty result, which the callers report as ERROR_INVALID_ENVIRONMENT.
std::u16string CanonicalEnvironment(LPCWSTR environment) {
    if (environment == nullptr || *environment == 0) return tz::machine::DefaultEnvironment();
    for (const char16_t* known : {u"Windows x64", u"Windows NT x86"})
        if (tz::text::SameAsciiNoCase(std::u16string(environment), known)) return known;
    return u"";
}

bool ReadDrivers(std::vector<DriverRecord>& drivers) {
    drivers.clear();
    std::vector<tz::profile::IniSection> sections;
    if (!ReadStore(DriversFile(), sections)) return Fail(ERROR_ACCESS_DENIED);
    for (auto& section : sections) {
        // Split at the first backslash into environment and driver name, the reverse of
        // WriteDrivers' section name.
        const size_t slash = section.name.find(u'\\');
        // A section without a backslash is not a driver record and is skipped.
        if (slash == std::u16string::npos) continue;
        DriverRecord d;
        d.environment = section.name.substr(0, slash);
        d.name = section.name.substr(slash + 1);
        // A missing Version reads as 3.
        d.version = section.IntValue(u"Version", 3);
        d.driverPath = section.Value(u"DriverPath");
        d.dataFile = section.Value(u"DataFile");
        d.configFile = section.Value(u"ConfigFile");
        d.helpFile = section.Value(u"HelpFile");
        // Stops at the first empty key: with DependentFile1 and DependentFile2 present and
        // DependentFile3 missing, two files are read, and a gap in the numbers ends the list.
        for (DWORD i = 1;; ++i) {
            std::u16string file = section.Value(u"DependentFile" + Decimal(i));
            if (file.empty()) break;
            d.dependentFiles.push_back(std::move(file));
        }
        d.monitorName = section.Value(u"MonitorName");
        d.defaultDataType = section.Value(u"DefaultDataType");
        drivers.push_back(std::move(d));
    }
    return true;
}

}  // namespace internal

// Reads the whole store and hands back the first record matching both name and environment.
bool FindDriver(const std::u16string& name, const std::u16string& environment, DriverRecord& found) {
    std::vector<DriverRecord> drivers;
    if (!ReadDrivers(drivers)) return false;
    for (auto& d : drivers) {
        if (SameDriver(d, name, environment)) {
            found = std::move(d);
            return true;
        }
    }
    return false;
}

// AddDriver calls this while it holds the monitors lock.
bool FindMonitor(const std::u16string& name, MonitorRecord& found) {
    std::vector<MonitorRecord> monitors;
    if (!ReadMonitors(monitors)) return false;
    for (auto& m : monitors) {
        if (SameName(m.name, name)) {
            found = std::move(m);
            return true;
        }
    }
    return false;
}

}  // namespace tz::spooler

using tz::spooler::internal::Fail;
using tz::spooler::internal::SpoolerAnswers;
using tz::spooler::internal::Wide;

BOOL AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors) {
    using namespace tz::spooler;
    // When SpoolerAnswers gives false, nothing else runs and the call returns FALSE.
    if (!SpoolerAnswers()) return FALSE;
    // An error that tz::fault::Take hands back for this call's name is returned before any
    // argument is checked.
    if (const DWORD error = tz::fault::Take("AddMonitor")) return Fail(error);
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_PARAMETER);
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (pMonitors == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto* info = reinterpret_cast<const MONITOR_INFO_2W*>(pMonitors);
    const std::u16string name = Text(info->pName);
    const std::u16string dll = Text(info->pDLLName);
    // The DLL must be a bare file name, since it is loaded from the system directory.
    if (!IsKeepableName(name) || !IsBareFileName(dll)) return Fail(ERROR_INVALID_PARAMETER);
    // A monitor serves the spooler of the machine's own environment.
    const std::u16string environment = internal::CanonicalEnvironment(info->pEnvironment);
    // Any environment other than the default, including an unknown one that canonicalizes to
    // empty, is refused.
    if (environment != tz::machine::DefaultEnvironment()) return Fail(ERROR_INVALID_ENVIRONMENT);

    const tz::profile::FileLock lock(internal::MonitorsFile());
    std::vector<MonitorRecord> monitors;
    if (!lock.held() || !ReadMonitors(monitors)) return Fail(ERROR_ACCESS_DENIED);
    // A second monitor under an existing name is refused.
    for (const auto& m : monitors)
        if (internal::SameName(m.name, name)) return Fail(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
    // The spooler is a native program: its system folder is never redirected.
    LANGUAGE_MONITOR table{};
    // The module is loaded before the monitor is recorded; when loading fails, its error is
    // returned and the store is left unchanged.
    const std::string module = tz::machine::HostPath(tz::machine::SystemDirectory() + u"\\" + dll);
    if (const DWORD error = internal::LoadMonitorModule(module, table)) return Fail(error);
    // The record keeps the canonical environment and the bare DLL name.
    monitors.push_back({name, environment, dll});
    return WriteMonitors(monitors) ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

BOOL AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors) {
    if (!SpoolerAnswers()) return FALSE;
    // A bad level or null info goes on to AddMonitorW with null arguments, so the wide call's
    // fault check and errors apply unchanged.
    if (Level != 2 || pMonitors == nullptr) return AddMonitorW(nullptr, Level, nullptr);
    const auto* info = reinterpret_cast<const MONITOR_INFO_2A*>(pMonitors);
    std::u16string server = Wide(pName);
    std::u16string name = Wide(info->pName);
    std::u16string environment = Wide(info->pEnvironment);
    std::u16string dll = Wide(info->pDLLName);
    // A member the caller left null stays null; the widened strings live until AddMonitorW
    // returns.
    MONITOR_INFO_2W wide{info->pName != nullptr ? name.data() : nullptr,
                         info->pEnvironment != nullptr ? environment.data() : nullptr,
                         info->pDLLName != nullptr ? dll.data() : nullptr};
    return AddMonitorW(pName != nullptr ? server.data() : nullptr, Level, reinterpret_cast<LPBYTE>(&wide));
}

BOOL DeleteMonitorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("DeleteMonitor")) return Fail(error);
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string environment = internal::CanonicalEnvironment(pEnvironment);
    if (environment.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
    if (pMonitorName == nullptr || *pMonitorName == 0) return Fail(ERROR_INVALID_PARAMETER);

    const tz::profile::FileLock monitorsLock(internal::MonitorsFile());
    std::vector<MonitorRecord> monitors;
    if (!monitorsLock.held() || !ReadMonitors(monitors)) return Fail(ERROR_ACCESS_DENIED);
    // The monitor must match both the name and the canonical environment.
    auto it = monitors.begin();
    while (it != monitors.end() &&
           !(internal::SameName(it->name, pMonitorName) && internal::SameName(it->environment, environment)))
        ++it;
    if (it == monitors.end()) return Fail(ERROR_UNKNOWN_PRINT_MONITOR);
    const tz::profile::FileLock driversLock(internal::DriversFile());
    std::vector<DriverRecord> drivers;
    if (!driversLock.held() || !internal::ReadDrivers(drivers)) return Fail(ERROR_ACCESS_DENIED);
    // Any driver, in any environment, that names this monitor keeps it installed.
    for (const auto& d : drivers)
        if (internal::SameName(d.monitorName, it->name)) return Fail(ERROR_PRINT_MONITOR_IN_USE);
    monitors.erase(it);
    return WriteMonitors(monitors) ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

BOOL DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName) {
    if (!SpoolerAnswers()) return FALSE;
    std::u16string server = Wide(pName), environment = Wide(pEnvironment), monitor = Wide(pMonitorName);
    return DeleteMonitorW(pName != nullptr ? server.data() : nullptr,
                          pEnvironment != nullptr ? environment.data() : nullptr,
                          pMonitorName != nullptr ? monitor.data() : nullptr);
}

BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("AddPrinterDriver")) return Fail(error);
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_PARAMETER);
    if (Level != 3) return Fail(ERROR_INVALID_LEVEL);
    if (pDriverInfo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // AddDriver checks the members of the structure.
    return AddDriver(*reinterpret_cast<const DRIVER_INFO_3W*>(pDriverInfo));
}

BOOL AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo) {
    if (!SpoolerAnswers()) return FALSE;
    // A bad level or null info goes on with null arguments, so AddPrinterDriverW reports the same
    // errors as the wide call.
    if (Level != 3 || pDriverInfo == nullptr) return AddPrinterDriverW(nullptr, Level, nullptr);
    const auto* a = reinterpret_cast<const DRIVER_INFO_3A*>(pDriverInfo);
    // Each string widened; a member the caller left null stays null.
    std::vector<std::u16string> texts;
    // widen runs at most eight times, so this reserve keeps push_back from reallocating; a
    // reallocation could move short strings and leave the earlier pointers dangling.
    texts.reserve(9);
    const auto widen = [&](LPCSTR s) -> LPWSTR {
        if (s == nullptr) return nullptr;
        texts.push_back(Wide(s));
        return texts.back().data();
    };
    std::u16string dependents;
    if (a->pDependentFiles != nullptr) {
        // Walks the A multi-string up to its empty entry, widening each string; the u16string's
        // own terminator after the last '\0' ends the wide list with two nulls.
        for (LPCSTR p = a->pDependentFiles; *p != 0; p += std::strlen(p) + 1) dependents += Wide(p) + u'\0';
    }
    DRIVER_INFO_3W w{};
    w.cVersion = a->cVersion;
    w.pName = widen(a->pName);
    w.pEnvironment = widen(a->pEnvironment);
    w.pDriverPath = widen(a->pDriverPath);
    w.pDataFile = widen(a->pDataFile);
    w.pConfigFile = widen(a->pConfigFile);
    w.pHelpFile = widen(a->pHelpFile);
    // A null list stays null; a list whose first entry is empty becomes an empty wide list.
    w.pDependentFiles = a->pDependentFiles != nullptr ? dependents.data() : nullptr;
    w.pMonitorName = widen(a->pMonitorName);
    w.pDefaultDataType = widen(a->pDefaultDataType);
    std::u16string server = Wide(pName);
    return AddPrinterDriverW(pName != nullptr ? server.data() : nullptr, Level, reinterpret_cast<LPBYTE>(&w));
}

BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("GetPrinterDriver")) return Fail(error);
    DriverRecord driver;
    if (!DriverOfPrinter(hPrinter, pEnvironment, Level, pcbNeeded, driver)) return FALSE;
    // A one-driver list; DriverOfPrinter has already checked pcbNeeded for null.
    return AnswerDrivers<DRIVER_INFO_3W, internal::PackedBuffer, std::u16string>({driver}, pDriverInfo, cbBuf,
                                                                                  pcbNeeded);
}

BOOL GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("GetPrinterDriver")) return Fail(error);
    // The environment is widened, and a null one stays null so it still means the default
    // environment.
    const std::u16string environment = Wide(pEnvironment);
    DriverRecord driver;
    if (!DriverOfPrinter(hPrinter, pEnvironment != nullptr ? environment.c_str() : nullptr, Level, pcbNeeded, driver))
        return FALSE;
    return AnswerDrivers<DRIVER_INFO_3A, internal::PackedBufferA, std::string>({driver}, pDriverInfo, cbBuf, pcbNeeded);
}

BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("EnumPrinterDrivers")) return Fail(error);
    std::vector<DriverRecord> drivers;
    if (!DriversOf(pName, pEnvironment, Level, pcbNeeded, pcReturned, drivers)) return FALSE;
    // On any failure, including a buffer too small, pcReturned keeps the 0 set by DriversOf; it
    // gets the count only once packing succeeds.
    if (!AnswerDrivers<DRIVER_INFO_3W, internal::PackedBuffer, std::u16string>(drivers, pDriverInfo, cbBuf, pcbNeeded))
        return FALSE;
    *pcReturned = static_cast<DWORD>(drivers.size());
    return TRUE;
}

BOOL EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("EnumPrinterDrivers")) return Fail(error);
    const std::u16string server = Wide(pName), environment = Wide(pEnvironment);
    std::vector<DriverRecord> drivers;
    // Null pointers stay null, so a null server still means the local one.
    if (!DriversOf(pName != nullptr ? server.c_str() : nullptr, pEnvironment != nullptr ? environment.c_str() : nullptr,
                   Level, pcbNeeded, pcReturned, drivers))
        return FALSE;
    if (!AnswerDrivers<DRIVER_INFO_3A, internal::PackedBufferA, std::string>(drivers, pDriverInfo, cbBuf, pcbNeeded))
        return FALSE;
    *pcReturned = static_cast<DWORD>(drivers.size());
    return TRUE;
}

BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("DeletePrinterDriver")) return Fail(error);
    if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string environment = internal::CanonicalEnvironment(pEnvironment);
    if (environment.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
    if (pDriverName == nullptr || *pDriverName == 0) return Fail(ERROR_INVALID_PARAMETER);

    // Lock order: drivers, then printers, so that no printer is added with
    // the driver while it goes.
    const tz::profile::FileLock driversLock(internal::DriversFile());
    std::vector<DriverRecord> drivers;
    if (!driversLock.held() || !internal::ReadDrivers(drivers)) return Fail(ERROR_ACCESS_DENIED);
    auto it = drivers.begin();
    while (it != drivers.end() && !SameDriver(*it, pDriverName, environment)) ++it;
    if (it == drivers.end()) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    // The machine's printers print with the drivers of its own environment.
    if (environment == tz::machine::DefaultEnvironment()) {
        // The printers lock is taken while the drivers lock is still held.
        const tz::profile::FileLock printersLock(internal::PrintersFile());
        std::vector<PrinterRecord> printers;
        if (!printersLock.held() || !internal::ReadPrinters(printers)) return Fail(ERROR_ACCESS_DENIED);
        for (const auto& p : printers)
            if (internal::SameName(p.driverName, it->name)) return Fail(ERROR_PRINTER_DRIVER_IN_USE);
        drivers.erase(it);
        return WriteDrivers(drivers) ? TRUE : Fail(ERROR_ACCESS_DENIED);
    }
    // A driver of another environment is removed without looking at the printers.
    drivers.erase(it);
    return WriteDrivers(drivers) ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

BOOL DeletePrinterDriverA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName) {
    if (!SpoolerAnswers()) return FALSE;
    // Each string is widened, and a null one is passed on as null.
    std::u16string server = Wide(pName), environment = Wide(pEnvironment), driver = Wide(pDriverName);
    return DeletePrinterDriverW(pName != nullptr ? server.data() : nullptr,
                                pEnvironment != nullptr ? environment.data() : nullptr,
                                pDriverName != nullptr ? driver.data() : nullptr);
}
