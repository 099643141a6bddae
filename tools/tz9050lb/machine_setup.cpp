#include "tools/tz9050lb/machine_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tools/tz9050lb/driver_setup.h"

namespace tz::cli {

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

namespace {

// Copies a package data file into the machine unless it is there already.
bool InstallDataFile(const std::string& fileName, const std::u16string& windowsFolder) {
    const std::string target = tz::machine::HostPath(windowsFolder + u"\\" + tz::text::Utf8ToUtf16(fileName));
    std::string bytes;
    if (tz::machine::ReadWholeFile(target, bytes)) return true;
    if (!tz::machine::ReadWholeFile(ProgramDirectory() + "/" + fileName, bytes)) return false;
    return tz::machine::WriteFileAtomic(target, bytes);
}

// A program of the package in the program folder, where the installation
// puts it (the print system starts the print log recorder from there after
// every job, the installation and the log-on start the status monitor): a
// link to the built program (which finds its libraries beside itself).
bool InstallProgram(const std::string& program) {
    const std::string target =
        tz::machine::HostPath(tz::machine::ProgramFolder() + u"\\" + tz::text::Utf8ToUtf16(program));
    struct stat st {};
    if (target.empty() || ::lstat(target.c_str(), &st) == 0) return !target.empty();
    const std::string built = ProgramDirectory() + "/" + program;
    if (::stat(built.c_str(), &st) != 0) return true;  // not built here: the machine goes without it
    return tz::machine::MakeParentDirs(target) && ::symlink(built.c_str(), target.c_str()) == 0;
}

// The print log of one build, as the installation leaves it: the shipped
// database copied into the print log folder (an existing one keeps its
// rows) and its path in [FAX] PrintLog of the build's shared settings file.
bool InstallPrintLog(const std::string& databaseFile, const std::u16string& settingsFile) {
    const std::u16string folder = u"C:\\PrintLog";
    if (!InstallDataFile(databaseFile, folder)) return false;
    const std::u16string settings = tz::machine::ProgramFolder() + u"\\" + settingsFile;
    WCHAR current[MAX_PATH] = {};
    if (GetPrivateProfileStringW(u"FAX", u"PrintLog", u"", current, MAX_PATH, settings.c_str()) > 0) return true;
    const std::u16string database = folder + u"\\" + tz::text::Utf8ToUtf16(databaseFile);
    return tz::machine::MakeParentDirs(tz::machine::HostPath(settings)) &&
           WritePrivateProfileStringW(u"FAX", u"PrintLog", database.c_str(), settings.c_str());
}


std::optional<tz::spooler::PrinterRecord> FindQueue(const std::u16string& name) {
    for (const auto& p : tz::spooler::Printers())
        if (p.name == name) return p;
    return std::nullopt;
}

// A queue as the installation adds it, in place of one of that name with
// another driver.
bool AddQueue(const std::u16string& name, const std::u16string& driver, const std::u16string& port) {
    const auto existing = FindQueue(name);
    if (existing && existing->driverName == driver) return true;
    std::u16string queue = name;
    if (existing) {
        HANDLE h = nullptr;
        if (!OpenPrinterW(queue.data(), &h, nullptr)) return false;
        const bool deleted = DeletePrinter(h);
        ClosePrinter(h);
        if (!deleted) return false;
    }
    std::u16string driverName = driver;
    std::u16string portName = port;
    std::u16string processor = u"winprint";
    PRINTER_INFO_2W info{};
    info.pPrinterName = queue.data();
    info.pPortName = portName.data();
    info.pDriverName = driverName.data();
    info.pComment = driverName.data();
    info.pPrintProcessor = processor.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (h == nullptr) return GetLastError() == ERROR_PRINTER_ALREADY_EXISTS;
    ClosePrinter(h);
    return true;
}

// The mark of a machine whose printers the package's setup wizard installs.
std::string PackageMark() { return tz::machine::StatePath("installed-by-package"); }

bool ProvisionRoot(std::string& error) {
    if (tz::machine::Root().empty()) {
        error = "no machine root: set TZ9050LB_MACHINE to a folder";
        return false;
    }
    if (!tz::machine::Provision()) {
        error = "cannot create the machine root " + tz::machine::Root() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool PrepareMachineForPackage(std::string& error) {
    if (!ProvisionRoot(error)) return false;
    const SetupLock lock;
    if (!lock.held()) {
        error = "cannot lock the machine " + tz::machine::Root() + " for its set-up";
        return false;
    }
    std::string mark;
    if (tz::machine::ReadWholeFile(PackageMark(), mark)) return true;
    if (!tz::machine::WriteFileAtomic(
            PackageMark(), "The printers of this machine are installed and removed by the package's setup wizard "
                           "(tz9050lb setup), not by the command line.\n")) {
        error = "cannot write " + PackageMark() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PrepareMachine(std::string& error) {
    if (!ProvisionRoot(error)) return false;
    // A machine whose printers the setup wizard installs keeps what the
    // wizard left (or removed).
    std::string mark;
    if (tz::machine::ReadWholeFile(PackageMark(), mark)) return true;
    // The drivers and queues as the installation sets them up, one program
    // at a time: each build's monitor and driver from the files beside this
    // program; the USB queue on the first USB port, the network queue on the
    // port named by the address of the printer simulator's default. A queue
    // of an older machine root, made with one driver name for both builds,
    // is set up anew.
    const SetupLock lock;
    if (!lock.held()) {
        error = "cannot lock the machine " + tz::machine::Root() + " for its set-up";
        return false;
    }
    if (!InstallDrivers(ProgramDirectory(), error)) return false;
    const tz::spooler::PrinterRecord queues[] = {{u"TZ9050LB", u"TZ9050LB", u"USB001", u""},
                                                 {u"TZ9050LB_NET", u"TZ9050LB_NET", u"127.0.0.1", u""}};
    for (const auto& queue : queues) {
        if (!AddQueue(queue.name, queue.driverName, queue.portName)) {
            error = "cannot set up the queue " + tz::text::Utf16ToUtf8(queue.name) + " (error " +
                    std::to_string(GetLastError()) + ")";
            return false;
        }
    }
    const std::u16string driverFolder = tz::machine::DriverDirectory(tz::machine::DefaultEnvironment()) + u"\\3";
    const std::u16string x86Folder = tz::machine::DriverDirectory(u"Windows NT x86") + u"\\3";
    for (const char* file : {"TZ9050LB_RES.DAT", "TZ9050LB_NET_RES.DAT"}) {
        if (!InstallDataFile(file, driverFolder) || !InstallDataFile(file, x86Folder)) {
            error = std::string("cannot install the driver data file ") + file + " from " + ProgramDirectory();
            return false;
        }
    }
    if (!InstallPrintLog("TZ9050LB_PLg.MDB", u"TZ9050LB_SMD.DAT") ||
        !InstallPrintLog("TZ9050LB_NET_PLg.MDB", u"TZ9050LB_NET_SMD.DAT")) {
        error = "cannot install the print log database from " + ProgramDirectory();
        return false;
    }
    if (!InstallProgram("TZ9050LB_EXEPrintLog.DLL") || !InstallProgram("TZ9050LB_NET_EXEPrintLog.DLL")) {
        error = "cannot install the print log recorder in the program folder";
        return false;
    }
    if (!InstallProgram("TZ9050LB_PSM.EXE") || !InstallProgram("TZ9050LB_NET_PSM.EXE")) {
        error = "cannot install the status monitor in the program folder";
        return false;
    }
    return true;
}

}  // namespace tz::cli
