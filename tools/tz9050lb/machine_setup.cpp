/*
 * Helpers that the commands use to reach the machine: finding the program's own folder,
 * provisioning the machine root, checking a version text, and asking the spooler which package
 * printers, drivers or queues it holds. PrepareMachineRoot explains a failure only after
 * provisioning has failed, by probing the root with RootFailure. The queue helpers each open a
 * printer handle and close it again before returning.
 */
#include "tools/tz9050lb/machine_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"

namespace tz::cli {

// readlink writes no terminating NUL, so only its n bytes are used. For example,
// "/opt/tz/bin/tz9050lb" gives "/opt/tz/bin". A failed readlink, or a path without a slash, gives
// ".".
std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

namespace {

// Why the machine root cannot be made or written into.
std::string RootFailure(const std::string& root) {
    // The causes are checked in order: the folders cannot be made, stat fails, the root is no
    // folder, the root is not writable, a folder inside is not writable. The first one that holds
    // is returned. Files inside the root are not checked; only folders are.
    std::error_code failure;
    std::filesystem::create_directories(root, failure);
    if (failure) return failure.message();
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (::access(root.c_str(), W_OK) != 0) return std::strerror(errno);
    // The root may be written, a folder or file inside it not: the first
    // that may not is named.
    for (auto it = std::filesystem::recursive_directory_iterator(root, failure);
         !failure && it != std::filesystem::recursive_directory_iterator(); it.increment(failure)) {
        // An is_directory failure sets `failure`, which ends the loop at its next test.
        if (it->is_directory(failure) && ::access(it->path().c_str(), W_OK) != 0)
            return it->path().string() + ": " + std::strerror(errno);
    }
    return "a file or folder inside it could not be written";
}

}  // namespace

bool PrepareMachineRoot(std::string& error) {
    // An empty root fails before provisioning is tried. RootFailure runs only after
    // ProvisionMachine has failed, and its text explains why.
    if (tz::machine::Root().empty()) {
        error = "no machine root: set TZ9050LB_MACHINE to a folder";
        return false;
    }
    if (!tz::provision::ProvisionMachine()) {
        error = "cannot create the machine root " + tz::machine::Root() + ": " + RootFailure(tz::machine::Root());
        return false;
    }
    return true;
}

bool IsWindowsVersion(const std::string& text) {
    size_t parts = 0;
    size_t digits = 0;
    for (const char c : text) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 9) {
            ++digits;
        } else {
            return false;
        }
    }
    return digits > 0 && (parts == 1 || parts == 2);
}

std::string PackageInstallation() {
    // Installed printers are searched first, so a queue is named ahead of a driver alone. Driver
    // names are compared exactly, case included. Drivers are then tried one at a time across the
    // three environments, and the first driver found is the one returned.
    const std::u16string drivers[] = {u"TZ9050LB", u"TZ9050LB_NET"};
    for (const auto& printer : tz::spooler::Printers())
        for (const std::u16string& driver : drivers)
            if (printer.driverName == driver) return "the printer " + tz::text::Utf16ToUtf8(printer.name);
    for (const std::u16string& driver : drivers) {
        for (const char16_t* environment : {u"Windows x64", u"Windows NT x86", u"Windows IA64"}) {
            tz::spooler::DriverRecord found;
            if (tz::spooler::FindDriver(driver, environment, found))
                return "the driver " + tz::text::Utf16ToUtf8(driver) + " for " + tz::text::Utf16ToUtf8(environment);
        }
    }
    return {};
}

bool IsPrinterInstalled(const std::u16string& printer) {
    std::u16string name = printer;
    HANDLE handle = nullptr;
    // OpenPrinterW takes a non-const name, so the copy `name` is passed.
    if (!OpenPrinterW(name.data(), &handle, nullptr)) return false;
    ClosePrinter(handle);
    return true;
}

bool QueueOf(const std::u16string& printer, std::u16string& driver, std::u16string& port) {
    std::u16string name = printer;
    HANDLE handle = nullptr;
    if (!OpenPrinterW(name.data(), &handle, nullptr)) return false;
    DWORD needed = 0;
    // This first call passes no buffer and only fills `needed` with the size of the
    // PRINTER_INFO_2W record. If needed stays 0, read is false and driver and port keep their old
    // values. A null name field becomes "".
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    const bool read = needed != 0 && GetPrinterW(handle, 2, buffer.data(), needed, &needed);
    if (read) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        driver = info->pDriverName != nullptr ? info->pDriverName : u"";
        port = info->pPortName != nullptr ? info->pPortName : u"";
    }
    ClosePrinter(handle);
    return read;
}

std::string NotInstalledMessage(const std::u16string& printer) {
    return "the printer " + tz::text::Utf16ToUtf8(printer) +
           " is not installed on this machine; install it with: tz9050lb setup";
}

}  // namespace tz::cli
