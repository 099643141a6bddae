// The job calls of the spooler: the spool file of each document, and its
// hand-over to the road to the printer (job_road.cpp) at the end of the
// document.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/services/services.h"
#include "platform/spooler/language_monitor.h"
#include "platform/spooler/printing.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/text/text.h"

namespace tz::spooler {
namespace {

// The document a printer handle is spooling.
struct OpenDocument {
    std::u16string printer;
    DWORD jobId = 0;
    int fd = -1;
    std::string path;
    size_t uncheckedBytes = 0;  // written since the queue was last asked for a cancel
    int recordLock = -1;        // the job record of its build, held (TakeJobRecord)
};

// The package's jobs keep their record in the [PRINT] section of their
// build's shared settings file, from the plug-in's StartDoc until the
// language monitor's print log recorder has read it at the job's end. So a
// job of a build owns that record from StartDocPrinter until its
// EndDocPrinter is over, and the next job of the build starts when it is
// free (a lock file of the spool folder, which goes with a process that
// dies). A record held longer than kRecordWait is taken all the same, so a
// printer that waits for the user does not fail the next job.
constexpr auto kRecordWait = std::chrono::seconds(120);
constexpr auto kRecordPoll = std::chrono::milliseconds(20);

int TakeJobRecord(const PrinterRecord& printer) {
    if (printer.driverName != u"TZ9050LB" && !IsNetworkDriver(printer.driverName)) return -1;
    const std::u16string settings = SettingsFileOf(printer);
    const std::u16string file = settings.substr(settings.find_last_of(u'\\') + 1);
    const std::string path =
        tz::machine::HostPath(tz::machine::SystemDirectory() + u"\\spool\\PRINTERS\\" + file + u".record");
    if (path.empty() || !tz::machine::MakeParentDirs(path)) return -1;
    const int fd = tz::machine::beneath::Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + kRecordWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kRecordPoll);
    return fd;
}

void ReleaseJobRecord(int fd) {
    if (fd >= 0) ::close(fd);
}

// How much a writer spools between two looks for a cancel: often enough to
// stop a long job soon, seldom enough to cost nothing next to the writes.
constexpr size_t kCancelCheckBytes = 1 << 20;

std::mutex g_lock;
std::map<const void*, OpenDocument>& Documents() {
    static std::map<const void*, OpenDocument> documents;
    return documents;
}

using internal::Fail;

// The error of a store or spool file that could not be written, from the
// host's error number: a folder or file the user may not write, or a full
// disk; `otherwise` for any other cause.
DWORD WriteError(int error, DWORD otherwise) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        default: return otherwise;
    }
}

bool IsCancelled(const std::u16string& printer, DWORD jobId) {
    for (const auto& job : Jobs(printer))
        if (job.id == jobId) return (job.status & JOB_STATUS_DELETING) != 0;
    return true;
}

}  // namespace

std::string SpoolFilePath(DWORD jobId) {
    char name[32];
    std::snprintf(name, sizeof name, "%05u.SPL", jobId);
    return tz::machine::HostPath(tz::machine::SystemDirectory() + u"\\spool\\PRINTERS\\" +
                                 tz::text::Utf8ToUtf16(name));
}

}  // namespace tz::spooler

// Every failure answers the job id 0 (Fail's FALSE).
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    using namespace tz::spooler;
    if (!tz::services::SpoolerRunning()) return Fail(RPC_S_SERVER_UNAVAILABLE);
    bool server = false;
    std::u16string name;
    PrinterRecord printer;
    if (!internal::HandleTarget(hPrinter, server, name) || server) return Fail(ERROR_INVALID_HANDLE);
    if (const DWORD error = internal::FindPrinter(name, printer)) return Fail(error);
    if (printer.status & PRINTER_STATUS_PENDING_DELETION) return Fail(ERROR_PRINTER_DELETED);
    if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
    if (pDocInfo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (Documents().count(hPrinter) != 0) return Fail(ERROR_INVALID_PRINTER_STATE);
    }
    const int record = TakeJobRecord(printer);
    const tz::machine::Profile profile = tz::machine::ReadProfile();
    JobRecord job;
    job.document = info->pDocName != nullptr ? info->pDocName : u"";
    job.userName = tz::text::Utf8ToUtf16(profile.userName);
    job.machineName = u"\\\\" + tz::text::Utf8ToUtf16(profile.computerName);
    job.status = JOB_STATUS_SPOOLING;
    errno = 0;
    const DWORD id = AddJob(printer.name, job);
    if (id == 0) {
        const int error = errno;
        ReleaseJobRecord(record);
        return Fail(WriteError(error, ERROR_NOT_ENOUGH_MEMORY));
    }

    OpenDocument doc;
    doc.printer = printer.name;
    doc.jobId = id;
    doc.path = SpoolFilePath(id);
    // Made anew below the root: whatever was planted at its name (a link, a
    // second name of another file) is replaced, never written through.
    if (doc.path.empty() || !tz::machine::MakeParentDirs(doc.path) ||
        (tz::machine::beneath::Unlink(doc.path) != 0 && errno != ENOENT) ||
        (doc.fd = tz::machine::beneath::Open(doc.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) <
            0) {
        const int error = errno;
        RemoveJob(printer.name, id);
        ReleaseJobRecord(record);
        return Fail(WriteError(error, ERROR_DISK_FULL));
    }
    doc.recordLock = record;
    std::lock_guard<std::mutex> hold(g_lock);
    Documents()[hPrinter] = doc;
    return id;
}

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    using namespace tz::spooler;
    if (pcWritten != nullptr) *pcWritten = 0;
    if (!tz::services::SpoolerRunning()) return Fail(RPC_S_SERVER_UNAVAILABLE);
    OpenDocument doc;
    bool check = false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = Documents().find(hPrinter);
        if (it == Documents().end()) return Fail(ERROR_SPL_NO_STARTDOC);
        it->second.uncheckedBytes += cbBuf;
        check = it->second.uncheckedBytes >= kCancelCheckBytes;
        if (check) it->second.uncheckedBytes = 0;
        doc = it->second;
    }
    if (pcWritten == nullptr || (pBuf == nullptr && cbBuf > 0)) return Fail(ERROR_INVALID_PARAMETER);
    if (check && IsCancelled(doc.printer, doc.jobId)) return Fail(ERROR_PRINT_CANCELLED);
    const auto* p = static_cast<const char*>(pBuf);
    DWORD done = 0;
    while (done < cbBuf) {
        const ssize_t n = ::write(doc.fd, p + done, cbBuf - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *pcWritten = done;
            return Fail(ERROR_DISK_FULL);
        }
        done += static_cast<DWORD>(n);
    }
    *pcWritten = done;
    return TRUE;
}

BOOL EndDocPrinter(HANDLE hPrinter) {
    using namespace tz::spooler;
    if (!tz::services::SpoolerRunning()) return Fail(RPC_S_SERVER_UNAVAILABLE);
    OpenDocument doc;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = Documents().find(hPrinter);
        if (it == Documents().end()) return Fail(ERROR_SPL_NO_STARTDOC);
        doc = it->second;
        Documents().erase(it);
    }
    const bool written = ::close(doc.fd) == 0;
    PrinterRecord printer;
    DWORD code = ERROR_SUCCESS;
    bool printed = false;
    if (!written) {
        code = ERROR_DISK_FULL;
    } else if (IsCancelled(doc.printer, doc.jobId)) {
        code = ERROR_PRINT_CANCELLED;
    } else if (const DWORD missing = internal::FindPrinter(doc.printer, printer)) {
        code = missing;
    } else {
        printed = internal::CarryJob(printer, doc.jobId, doc.path, code);
    }
    tz::machine::beneath::Unlink(doc.path);
    RemoveJob(doc.printer, doc.jobId);
    ReleaseJobRecord(doc.recordLock);
    if (!printed) return Fail(code);
    return TRUE;
}

namespace tz::spooler {
namespace {

BOOL SetJobOf(HANDLE hPrinter, DWORD JobId, DWORD Level, DWORD Command) {
    bool server = false;
    std::u16string name;
    if (!internal::HandleTarget(hPrinter, server, name) || server) return Fail(ERROR_INVALID_HANDLE);
    if (Level != 0) return Fail(ERROR_INVALID_LEVEL);
    if (Command != JOB_CONTROL_CANCEL && Command != JOB_CONTROL_DELETE) return Fail(ERROR_INVALID_PARAMETER);
    if (!ChangeJob(name, JobId, [](JobRecord& job) { job.status |= JOB_STATUS_DELETING; }))
        return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;
}

}  // namespace
}  // namespace tz::spooler

BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE /*pJob*/, DWORD Command) {
    using namespace tz::spooler;
    if (!tz::services::SpoolerRunning()) return Fail(RPC_S_SERVER_UNAVAILABLE);
    if (const DWORD error = tz::fault::Take("SetJobW")) return Fail(error);
    return SetJobOf(hPrinter, JobId, Level, Command);
}

BOOL SetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE /*pJob*/, DWORD Command) {
    using namespace tz::spooler;
    if (!internal::SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("SetJobA")) return Fail(error);
    return SetJobOf(hPrinter, JobId, Level, Command);
}
