// The road of a job from its spool file to the printer, and the printer
// data of a port: through the language monitor module of the printer's
// driver when one is installed, else straight through the port.
//
// A monitor module is loaded once per process, from a path that leads to a
// regular file below the machine root (no link leads the load out of the
// machine), and stays loaded for the life of the process, as the spooler
// keeps its monitors.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/services/services.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/language_monitor.h"
#include "platform/spooler/monitor_module.h"
#include "platform/spooler/port.h"
#include "platform/spooler/printing.h"
#include "platform/spooler/spooler_internal.h"

namespace tz::spooler {
namespace {

constexpr size_t kPiece = 64 * 1024;
constexpr auto kCancelCheckEvery = std::chrono::milliseconds(200);

std::mutex g_modulesLock;
// The language monitors loaded in this process, by the host path of their module.
std::map<std::string, LANGUAGE_MONITOR>& LoadedMonitors() {
    static std::map<std::string, LANGUAGE_MONITOR> loaded;
    return loaded;
}

bool Cancelled(const std::u16string& printer, DWORD jobId) {
    for (const auto& job : Jobs(printer))
        if (job.id == jobId) return (job.status & JOB_STATUS_DELETING) != 0;
    return true;  // deleted from the queue
}

void MarkJob(const std::u16string& printer, DWORD jobId, DWORD clear, DWORD set) {
    ChangeJob(printer, jobId, [&](JobRecord& job) {
        job.status = (job.status & ~clear) | set;
        if (set & JOB_STATUS_PRINTED) job.pagesPrinted = job.totalPages;
    });
}

// The spool file read back, reached below the root without following a
// link at its name, so no planted link makes a job of a file outside.
class SpoolFile {
public:
    explicit SpoolFile(const std::string& path)
        : fd_(tz::machine::beneath::Open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SpoolFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;
    bool operator!() const { return fd_ < 0; }
    explicit operator bool() const { return fd_ >= 0; }
    // Up to `size` bytes: 0 at the end or on an error (Bad() tells which).
    size_t Read(char* buffer, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd_, buffer + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) bad_ = true;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }
    bool Bad() const { return bad_; }

private:
    int fd_;
    bool bad_ = false;
};

// Sends the spool file piece by piece through `write`, looking for a cancel
// every 200 ms. False with the code when it stopped: ERROR_PRINT_CANCELLED,
// the write's error, or ERROR_NOT_READY when the file could not be read
// (`unreadable`).
template <typename Write>
bool SendSpoolFile(const std::u16string& printer, DWORD jobId, SpoolFile& in, Write write, DWORD& code,
                   bool& unreadable) {
    unreadable = !in;
    if (unreadable) {
        code = ERROR_NOT_READY;
        return false;
    }
    auto lastCancelCheck = std::chrono::steady_clock::now() - kCancelCheckEvery;
    std::vector<char> piece(kPiece);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCancelCheck >= kCancelCheckEvery) {
            lastCancelCheck = now;
            if (Cancelled(printer, jobId)) {
                code = ERROR_PRINT_CANCELLED;
                return false;
            }
        }
        const size_t got = in.Read(piece.data(), piece.size());
        if (got == 0) break;
        if (!write(piece.data(), got, code)) return false;
    }
    if (in.Bad()) {
        unreadable = true;
        code = ERROR_NOT_READY;
        return false;
    }
    return true;
}

bool CarryThroughMonitor(const LANGUAGE_MONITOR& monitor, const PrinterRecord& printer, DWORD jobId,
                         SpoolFile& in, DWORD& code) {
    HANDLE port = nullptr;
    if (!monitor.pfnStartDocPort(printer.name.c_str(), printer.portName.c_str(), jobId, &port)) {
        code = GetLastError() != 0 ? GetLastError() : ERROR_NOT_READY;
        MarkJob(printer.name, jobId, JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING, JOB_STATUS_ERROR);
        return false;
    }
    bool unreadable = false;
    SendSpoolFile(
        printer.name, jobId, in,
        [&](const char* bytes, size_t size, DWORD& error) {
            DWORD written = 0;
            if (monitor.pfnWritePort(port, bytes, static_cast<DWORD>(size), &written)) return true;
            error = GetLastError();
            return false;
        },
        code, unreadable);
    // The monitor learns of a spool file that could not be read from the job.
    if (unreadable) MarkJob(printer.name, jobId, 0, JOB_STATUS_ERROR);
    if (monitor.pfnEndDocPort(port)) return true;
    code = GetLastError() != 0 ? GetLastError() : ERROR_NOT_READY;
    return false;
}

bool CarryStraight(const PrinterRecord& printer, DWORD jobId, SpoolFile& in, DWORD& code) {
    std::string error;
    std::unique_ptr<Port> port = in ? Port::Open(printer.portName, error) : nullptr;
    bool ok = false;
    if (in && !port) {
        code = ERROR_NOT_READY;
    } else {
        if (port) port->SetStopCheck([&] { return Cancelled(printer.name, jobId); });
        bool unreadable = false;
        ok = SendSpoolFile(
            printer.name, jobId, in,
            [&](const char* bytes, size_t size, DWORD& failure) {
                if (port->Write(bytes, size, error)) return true;
                failure = Cancelled(printer.name, jobId) ? ERROR_PRINT_CANCELLED : ERROR_NOT_READY;
                return false;
            },
            code, unreadable);
    }
    port.reset();
    const DWORD final = ok ? JOB_STATUS_PRINTED : code == ERROR_PRINT_CANCELLED ? JOB_STATUS_DELETING : JOB_STATUS_ERROR;
    MarkJob(printer.name, jobId, JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING, final);
    return ok;
}

PrinterDataResponder& Responder() {
    static PrinterDataResponder responder;
    return responder;
}

}  // namespace

void SetPrinterDataResponder(PrinterDataResponder responder) { Responder() = std::move(responder); }

bool AnswerFromTestPrinter(const std::u16string& valueName, DWORD& result) {
    if (!Responder()) return false;
    result = Responder()(valueName);
    return true;
}

namespace internal {

void* OpenMachineModule(const std::string& hostPath, DWORD& error, std::string& why) {
    error = ERROR_SUCCESS;
    const int fd = hostPath.empty() ? -1 : tz::machine::beneath::Open(hostPath, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        error = ERROR_MOD_NOT_FOUND;
        why = "no module " + hostPath;
        return nullptr;
    }
    ::close(fd);
    // Reached below the root, the path leads to no file outside it.
    void* module = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* text = ::dlerror();
        error = ERROR_BAD_EXE_FORMAT;
        why = hostPath + ": " + (text != nullptr ? text : "not a module");
    }
    return module;
}

DWORD LoadMonitorModule(const std::string& hostPath, LANGUAGE_MONITOR& table) {
    std::lock_guard<std::mutex> hold(g_modulesLock);
    if (const auto it = LoadedMonitors().find(hostPath); it != LoadedMonitors().end()) {
        table = it->second;
        return ERROR_SUCCESS;
    }
    DWORD error = ERROR_SUCCESS;
    std::string why;
    void* module = OpenMachineModule(hostPath, error, why);
    if (module == nullptr) return error;
    const auto initialize =
        reinterpret_cast<PFN_InitializeLanguageMonitor>(::dlsym(module, kInitializeLanguageMonitor));
    LANGUAGE_MONITOR loaded{};
    loaded.cbSize = sizeof loaded;
    if (initialize == nullptr || !initialize(&loaded) || loaded.pfnStartDocPort == nullptr ||
        loaded.pfnWritePort == nullptr || loaded.pfnEndDocPort == nullptr || loaded.pfnGetPrinterDataFromPort == nullptr) {
        ::dlclose(module);
        return ERROR_PROC_NOT_FOUND;
    }
    LoadedMonitors().emplace(hostPath, loaded);
    table = loaded;
    return ERROR_SUCCESS;
}

bool MonitorOfDriver(const std::u16string& driverName, LANGUAGE_MONITOR& table, DWORD& error) {
    error = ERROR_SUCCESS;
    DriverRecord driver;
    MonitorRecord monitor;
    if (!FindDriver(driverName, tz::machine::DefaultEnvironment(), driver) || driver.monitorName.empty() ||
        !FindMonitor(driver.monitorName, monitor))
        return false;
    error = LoadMonitorModule(tz::machine::HostPath(tz::machine::SystemDirectory() + u"\\" + monitor.dllName), table);
    return error == ERROR_SUCCESS;
}

bool CarryJob(const PrinterRecord& printer, DWORD jobId, const std::string& spoolFile, DWORD& code) {
    code = ERROR_SUCCESS;
    LANGUAGE_MONITOR monitor{};
    DWORD loadError = ERROR_SUCCESS;
    const bool throughMonitor = MonitorOfDriver(printer.driverName, monitor, loadError);
    MarkJob(printer.name, jobId, JOB_STATUS_SPOOLING, JOB_STATUS_PRINTING);
    if (loadError != ERROR_SUCCESS) {
        // The monitor of the driver is installed but its module cannot be loaded.
        code = loadError;
        MarkJob(printer.name, jobId, JOB_STATUS_PRINTING, JOB_STATUS_ERROR);
        return false;
    }
    SpoolFile in(spoolFile);
    return throughMonitor ? CarryThroughMonitor(monitor, printer, jobId, in, code)
                          : CarryStraight(printer, jobId, in, code);
}

}  // namespace internal
}  // namespace tz::spooler

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
    using namespace tz::spooler;
    if (!tz::services::SpoolerRunning()) return RPC_S_SERVER_UNAVAILABLE;
    bool server = false;
    std::u16string name;
    PrinterRecord printer;
    if (!internal::HandleTarget(hPrinter, server, name) || server) return ERROR_INVALID_HANDLE;
    if (const DWORD error = internal::FindPrinter(name, printer)) return error;
    if (pValueName == nullptr || pcbNeeded == nullptr) return ERROR_INVALID_PARAMETER;
    if (const DWORD error = tz::fault::Take("GetPrinterData")) return error;
    LANGUAGE_MONITOR monitor{};
    DWORD loadError = ERROR_SUCCESS;
    if (!internal::MonitorOfDriver(printer.driverName, monitor, loadError))
        return loadError != ERROR_SUCCESS ? loadError : ERROR_NOT_SUPPORTED;
    return monitor.pfnGetPrinterDataFromPort(printer.name.c_str(), printer.portName.c_str(), pValueName, pType, pData,
                                             nSize, pcbNeeded);
}
