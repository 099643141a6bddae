/*
 * Installs the two builds' language monitors and printer drivers through the spooler's calls, and
 * skips what the machine already holds from the same files. InstallDrivers walks kBuilds in order.
 * For each build, InstallMonitor runs before InstallDriver, because the driver record names that
 * monitor. The first failure stops the walk and leaves its message in error. FilesOf decides the
 * driver's file set from what the build folder holds. SameFile compares installed copies by size
 * and modification time, and CopyFile stamps the build file's times on each copy so that the next
 * comparison matches. SetupLock holds a file lock under the machine's system directory for as long
 * as it lives.
 */
#include "tools/tz9050lb/driver_setup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/profile/ini_file.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"

namespace tz::cli {

// The lock file sits under the machine's system directory, so every program using that machine
// root competes for the same lock.
struct SetupLock::Held {
    tz::profile::FileLock lock{tz::machine::SystemDirectory() + u"\\spool\\package-setup"};
};

// The lock is taken when Held is built; held() reports whether it was actually got.
SetupLock::SetupLock() : held_(new Held) {}
SetupLock::~SetupLock() { delete held_; }
bool SetupLock::held() const { return held_->lock.held(); }

namespace {

// model is the driver's name and the prefix of each of its files; monitor is the spooler name of
// the language monitor, which an installed driver's record must carry for InstallDriver to skip
// it.
struct Build {
    const char* model;
    const char16_t* monitor;
};
constexpr Build kBuilds[] = {
    {"TZ9050LB", u"TZ9050LB Language Monitor"},
    {"TZ9050LB_NET", u"TZ9050LB_NET MONITOR Language Monitor"},
};

// The driver's files by their role, bare names of the build folder.
struct DriverFiles {
    // Bare names in the build folder; callers add the folder or the target directory.
    std::string driverPath, dataFile, configFile, helpFile;
    std::vector<std::string> dependents;
    // Lists each file to copy once. When the build has no GPD, dataFile is the model's RES.DAT,
    // which is also a dependent, so that dependent is skipped here; it stays in the dependents
    // registered with the spooler.
    std::vector<std::string> All() const {
        std::vector<std::string> all = {driverPath, dataFile, configFile};
        if (!helpFile.empty()) all.push_back(helpFile);
        for (const auto& d : dependents)
            if (d != dataFile) all.push_back(d);
        return all;
    }
};

// True only for an existing regular file: a directory gives false even though stat itself
// succeeded.
bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode); }

// Only the help file and the STDNAMES GPD depend on what the folder holds; the other names are
// always listed, so a missing one surfaces later as CopyFile's "cannot read".
DriverFiles FilesOf(const std::string& folder, const std::string& model) {
    struct stat st {};
    const auto present = [&](const std::string& name) { return Stat(folder + "/" + name, st); };
    DriverFiles files;
    files.driverPath = model + "_UNIDRV.DLL";
    files.configFile = model + "_UNIDRVUI.DLL";
    if (present(model + "_UNIDRV.HLP")) files.helpFile = model + "_UNIDRV.HLP";
    files.dependents.push_back(model + "_UNIRES.DLL");
    if (present(model + "_STDNAMES.GPD")) files.dependents.push_back(model + "_STDNAMES.GPD");
    files.dependents.push_back(model + "_RES.DAT");
    files.dependents.push_back(model + "_DRV.DLL");
    files.dependents.push_back(model + "_PUI.DLL");
    files.dependents.push_back(model + "_DRV.INI");
    // Without X_DRV.GPD the data file falls back to X_RES.DAT.
    files.dataFile = present(model + "_DRV.GPD") ? model + "_DRV.GPD" : model + "_RES.DAT";
    return files;
}

// Whether the machine's copy is the build's file (a copy keeps its size
// and modification time).
bool SameFile(const std::string& built, const std::u16string& installed) {
    struct stat a {};
    struct stat b {};
    // Nanoseconds are compared too, which holds because CopyFile sets the copy's times with
    // utimensat from the build file's stat.
    return Stat(built, a) && Stat(tz::machine::HostPath(installed), b) && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads the whole built file, writes it atomically to the target's host path, then gives it the
// build file's access and modification times. On failure error names the file that could not be
// read or copied.
bool CopyFile(const std::string& built, const std::u16string& target, std::string& error) {
    std::string bytes;
    struct stat st {};
    const std::string host = tz::machine::HostPath(target);
    if (!Stat(built, st) || !tz::machine::ReadWholeFile(built, bytes)) {
        error = "cannot read " + built;
        return false;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // If utimensat fails, the copy has already been written but the call still reports failure.
    if (!tz::machine::WriteFileAtomic(host, bytes) || ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        error = "cannot copy " + built + " to " + tz::text::Utf16ToUtf8(target);
        return false;
    }
    return true;
}

std::u16string Wide(const std::string& s) { return tz::text::Utf8ToUtf16(s); }

bool InstallMonitor(const std::string& folder, const Build& build, std::string& error) {
    const std::string dll = std::string(build.model) + "_PLM.DLL";
    // The spooler loads monitors from the native system folder.
    const std::u16string target = tz::machine::SystemDirectory() + u"\\" + Wide(dll);
    tz::spooler::MonitorRecord monitor;
    const bool installed = tz::spooler::FindMonitor(build.monitor, monitor);
    // The monitor is registered and its DLL unchanged: nothing to do.
    if (installed && SameFile(folder + "/" + dll, target)) return true;
    if (!CopyFile(folder + "/" + dll, target, error)) return false;
    // A monitor the spooler already knows only needs its new DLL; AddMonitorW runs only for an
    // unregistered one.
    if (installed) return true;
    std::u16string name = build.monitor;
    std::u16string environment = tz::machine::DefaultEnvironment();
    std::u16string dllName = Wide(dll);
    // MONITOR_INFO_2W takes non-const pointers, hence the local strings, which outlive the call.
    MONITOR_INFO_2W info{name.data(), environment.data(), dllName.data()};
    // ERROR_PRINT_MONITOR_ALREADY_INSTALLED also counts as success.
    if (AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) ||
        GetLastError() == ERROR_PRINT_MONITOR_ALREADY_INSTALLED)
        return true;
    error = "cannot add the monitor " + tz::text::Utf16ToUtf8(name) + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

bool InstallDriver(const std::string& folder, const Build& build, std::string& error) {
    const DriverFiles files = FilesOf(folder, build.model);
    const std::u16string environment = tz::machine::DefaultEnvironment();
    tz::spooler::DriverRecord driver;
    // The driver is left alone only when it exists with this build's monitor and every file
    // matches the copy in its installed folder. That folder is driverPath up to and including its
    // last backslash.
    if (tz::spooler::FindDriver(Wide(build.model), environment, driver) && driver.monitorName == build.monitor) {
        const std::u16string installed = driver.driverPath.substr(0, driver.driverPath.rfind(u'\\') + 1);
        bool current = true;
        // current short-circuits, so the files after the first mismatch are not compared.
        for (const auto& file : files.All()) current = current && SameFile(folder + "/" + file, installed + Wide(file));
        if (current) return true;
    }
    WCHAR directory[MAX_PATH];
    DWORD needed = 0;
    // The files are copied into this directory, and AddPrinterDriverW moves them from there into
    // the version folder.
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory,
                                    &needed)) {
        error = "no printer driver directory (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const std::u16string base = std::u16string(directory) + u"\\";
    for (const auto& file : files.All())
        if (!CopyFile(folder + "/" + file, base + Wide(file), error)) return false;

    std::u16string name = Wide(build.model);
    std::u16string env = environment;
    std::u16string driverPath = base + Wide(files.driverPath);
    std::u16string dataFile = base + Wide(files.dataFile);
    std::u16string configFile = base + Wide(files.configFile);
    std::u16string helpFile = files.helpFile.empty() ? u"" : base + Wide(files.helpFile);
    std::u16string dependents;
    // pDependentFiles is a run of bare names, each ended by a NUL. The string's own terminator
    // adds the second NUL that closes the run.
    for (const auto& file : files.dependents) dependents += Wide(file) + u'\0';
    std::u16string monitor = build.monitor;
    DRIVER_INFO_3W info{};
    // Registers a version 3 driver.
    info.cVersion = 3;
    info.pName = name.data();
    info.pEnvironment = env.data();
    info.pDriverPath = driverPath.data();
    info.pDataFile = dataFile.data();
    info.pConfigFile = configFile.data();
    // Without a help file the field is null rather than an empty string.
    info.pHelpFile = helpFile.empty() ? nullptr : helpFile.data();
    info.pDependentFiles = dependents.data();
    info.pMonitorName = monitor.data();
    if (AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) return true;
    error = "cannot add the printer driver " + std::string(build.model) + " (error " + std::to_string(GetLastError()) +
            ")";
    return false;
}

}  // namespace

// Stops at the first build that fails; builds installed before it stay installed.
bool InstallDrivers(const std::string& buildFolder, std::string& error) {
    for (const Build& build : kBuilds)
        if (!InstallMonitor(buildFolder, build, error) || !InstallDriver(buildFolder, build, error)) return false;
    return true;
}

}  // namespace tz::cli
