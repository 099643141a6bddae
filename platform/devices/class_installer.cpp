// The class installers (class_installer.h). The printer class installer
// goes through the spooler's installation calls.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/devices/class_installer.h"
#include "platform/devices/device_keys.h"
#include "platform/machine/machine.h"
#include "platform/process/modules.h"
#include "platform/registry/hive_edit.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"

namespace tz::devices {
namespace {

namespace k = tz::devices::keys;
using tz::text::SameAsciiNoCase;

// Directory ids of the INF format that a printer driver's files go to.
constexpr DWORD kWindowsDir = 10;
constexpr DWORD kSystemDir = 11;
constexpr DWORD kDriversDir = 12;
constexpr DWORD kPrinterDriverDir = 66000;
constexpr DWORD kPrintProcessorDir = 66001;
constexpr DWORD kPrinterSystemDir = 66002;

// The folder (Windows path, as the 64-bit spooler sees it) of a directory
// id; false for one a printer driver does not use.
bool DestinationFolder(DWORD id, const std::u16string& driverDirectory, std::u16string& folder) {
    switch (id) {
        case 0:  // no [DestinationDirs] for the list: the driver directory
        case kPrinterDriverDir: folder = driverDirectory; return true;
        case kSystemDir:
        case kPrinterSystemDir: folder = tz::machine::SystemDirectory(); return true;
        case kWindowsDir: folder = tz::machine::WindowsDirectory(); return true;
        case kDriversDir: folder = tz::machine::SystemDirectory() + u"\\drivers"; return true;
        case kPrintProcessorDir: {
            const std::u16string environment = tz::machine::DefaultEnvironment();
            folder = tz::machine::SystemDirectory() + u"\\spool\\prtprocs\\" +
                     (SameAsciiNoCase(environment, std::u16string(u"Windows x64")) ? u"x64" : u"W32X86");
            return true;
        }
        default: return false;
    }
}

// Copies a file of the INF's source (as the caller sees it) to the machine.
DWORD CopyDriverFile(const std::u16string& source, const std::u16string& target) {
    std::string bytes;
    const std::string from = tz::machine::FileHostPath(source);
    if (from.empty() || !tz::machine::ReadWholeFile(from, bytes)) return ERROR_FILE_NOT_FOUND;
    const std::string to = tz::machine::HostPath(target);
    if (to.empty() || !tz::machine::MakeParentDirs(to) || !tz::machine::WriteFileAtomic(to, bytes))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

struct Queue {
    std::u16string name, port, driver;
};

DWORD LocalQueues(std::vector<Queue>& queues) {
    DWORD needed = 0;
    DWORD count = 0;
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return GetLastError();
    if (needed == 0) return ERROR_SUCCESS;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return GetLastError();
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    const auto text = [](LPCWSTR s) { return s != nullptr ? std::u16string(s) : std::u16string(); };
    for (DWORD i = 0; i < count; ++i)
        queues.push_back({text(printers[i].pPrinterName), text(printers[i].pPortName), text(printers[i].pDriverName)});
    return ERROR_SUCCESS;
}

// The INF's vendor setup entry is recorded in the device's driver key
// ("VendorSetup" = "dll,entry", "VendorSetupPrinter" = the queue).
DWORD RecordVendorSetup(const std::u16string& instanceId, const InfInstall& install, const std::u16string& queue) {
    if (install.vendorSetupDll.empty()) return ERROR_SUCCESS;
    const LSTATUS status = tz::registry::EditHive(HKEY_LOCAL_MACHINE, [&](tz::registry::HiveView& view) {
        const std::u16string driverKey = k::DriverKey(view.Text(k::EnumKey(instanceId), u"Driver"));
        if (driverKey.empty()) return;
        view.SetValue(driverKey, tz::registry::HiveValue::Sz(
                                     u"VendorSetup", install.vendorSetupDll + u"," + install.vendorSetupEntry));
        view.SetValue(driverKey, tz::registry::HiveValue::Sz(u"VendorSetupPrinter", queue));
    });
    return static_cast<DWORD>(status);
}

// Calls the vendor setup entry, void (void), in this process, from the
// library where the installation put it: the driver's version folder or the
// native system folder. A library that is not there or does not load, or an
// entry it does not have, leaves the installation successful: Windows only
// logs it.
void RunVendorSetup(const InfInstall& install, const std::u16string& driverDirectory) {
    if (install.vendorSetupDll.empty() || install.vendorSetupEntry.empty()) return;
    for (const std::u16string& folder : {driverDirectory + u"\\3", tz::machine::SystemDirectory()}) {
        const std::u16string path = folder + u"\\" + install.vendorSetupDll;
        const std::string host = tz::machine::FileHostPath(path);
        if (host.empty() || ::access(host.c_str(), F_OK) != 0) continue;
        HMODULE library = LoadLibraryW(path.c_str());
        if (library == nullptr) return;
        const std::string entry = tz::text::Utf16ToCp936(install.vendorSetupEntry);
        if (const FARPROC found = GetProcAddress(library, entry.c_str()))
            reinterpret_cast<void (*)()>(found)();
        FreeLibrary(library);
        return;
    }
}

// The printer is installed: its vendor setup recorded and run.
DWORD FinishPrinter(const std::u16string& instanceId, const InfInstall& install, const std::u16string& queue,
                    const std::u16string& driverDirectory) {
    if (const DWORD e = RecordVendorSetup(instanceId, install, queue)) return e;
    RunVendorSetup(install, driverDirectory);
    return ERROR_SUCCESS;
}

DWORD InstallPrinter(const ClassInstall& job, std::u16string& queue) {
    const InfInstall install = job.inf->Install(job.actualSection);
    WCHAR directory[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory,
                                    &needed))
        return GetLastError();
    const std::u16string driverDirectory = directory;
    const size_t slash = job.sourceInf.find_last_of(u"\\/");
    const std::u16string sourceFolder = slash == std::u16string::npos ? std::u16string() : job.sourceInf.substr(0, slash);

    // The files, from where [SourceDisksFiles] puts them below the INF's folder.
    std::vector<std::u16string> inDriverDirectory;
    for (const InfCopyFile& file : install.copyFiles) {
        std::u16string folder;
        const bool monitor = SameAsciiNoCase(file.name, install.languageMonitorDll);
        if (monitor)
            folder = tz::machine::SystemDirectory();
        else if (!DestinationFolder(file.directoryId, driverDirectory, folder))
            return ERROR_INVALID_PARAMETER;
        if (!file.subfolder.empty()) folder += u"\\" + file.subfolder;
        std::u16string relative;
        if (!job.inf->SourcePath(file.name, job.platform, relative)) relative = file.name;
        if (const DWORD e = CopyDriverFile(sourceFolder + u"\\" + relative, folder + u"\\" + file.name)) return e;
        if (folder == driverDirectory) inDriverDirectory.push_back(file.name);
    }

    std::u16string environment = tz::machine::DefaultEnvironment();
    std::u16string monitorName = install.languageMonitorName;
    if (!monitorName.empty()) {
        std::u16string dll = install.languageMonitorDll;
        MONITOR_INFO_2W monitor{monitorName.data(), environment.data(), dll.data()};
        if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)) &&
            GetLastError() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED)
            return GetLastError();
    }

    // Without a DependentFiles list, every file in the driver directory but
    // the four named ones is a dependent file.
    std::vector<std::u16string> dependent = install.dependentFiles;
    if (dependent.empty())
        for (const std::u16string& name : inDriverDirectory)
            if (!SameAsciiNoCase(name, install.driverFile) && !SameAsciiNoCase(name, install.dataFile) &&
                !SameAsciiNoCase(name, install.configFile) && !SameAsciiNoCase(name, install.helpFile))
                dependent.push_back(name);
    std::u16string dependentList;
    for (const std::u16string& name : dependent) dependentList += name + u'\0';
    dependentList += u'\0';
    const auto inDirectory = [&](const std::u16string& name) {
        return name.empty() ? std::u16string() : driverDirectory + u"\\" + name;
    };
    std::u16string driverName = job.node.description;
    std::u16string driverPath = inDirectory(install.driverFile);
    std::u16string dataFile = inDirectory(install.dataFile);
    std::u16string configFile = inDirectory(install.configFile);
    std::u16string helpFile = inDirectory(install.helpFile);
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pEnvironment = environment.data();
    driver.pDriverPath = driverPath.empty() ? nullptr : driverPath.data();
    driver.pDataFile = dataFile.empty() ? nullptr : dataFile.data();
    driver.pConfigFile = configFile.empty() ? nullptr : configFile.data();
    driver.pHelpFile = helpFile.empty() ? nullptr : helpFile.data();
    driver.pDependentFiles = dependentList.data();
    driver.pMonitorName = monitorName.empty() ? nullptr : monitorName.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) return GetLastError();

    // A queue on the device's port, unless one prints there with this driver.
    char port[16];
    std::snprintf(port, sizeof port, "USB%03u", static_cast<unsigned>(job.portNumber));
    std::u16string portName = tz::text::Cp936ToUtf16(port);
    std::vector<Queue> queues;
    if (const DWORD e = LocalQueues(queues)) return e;
    for (const Queue& q : queues) {
        if (SameAsciiNoCase(q.port, portName) && SameAsciiNoCase(q.driver, driverName)) {
            queue = q.name;
            return FinishPrinter(job.instanceId, install, queue, driverDirectory);
        }
    }
    std::u16string queueName = driverName;
    for (unsigned copy = 1;; ++copy) {
        bool taken = false;
        for (const Queue& q : queues) taken = taken || SameAsciiNoCase(q.name, queueName);
        if (!taken) break;
        queueName = driverName + u" (\u526F\u672C " + tz::text::Cp936ToUtf16(std::to_string(copy)) + u")";
    }
    std::u16string processor = u"winprint";
    PRINTER_INFO_2W printer{};
    printer.pPrinterName = queueName.data();
    printer.pPortName = portName.data();
    printer.pDriverName = driverName.data();
    printer.pPrintProcessor = processor.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    if (added == nullptr) return GetLastError();
    ClosePrinter(added);
    queue = queueName;
    return FinishPrinter(job.instanceId, install, queue, driverDirectory);
}

}  // namespace

DWORD RunClassInstaller(const ClassInstall& job, std::u16string& queue) {
    queue.clear();
    if (SameAsciiNoCase(job.className, std::u16string(u"Printer"))) return InstallPrinter(job, queue);
    return ERROR_SUCCESS;  // the driver key is the installation
}

}  // namespace tz::devices
