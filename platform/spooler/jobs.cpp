// The print queues, and the spooler's printer and job calls.
//
// The queues of all printers are one INI file,
// C:\Windows\system32\spool\jobs.ini: a section [Job <id>] for each job,
// in queue order, with its printer, document, user, machine, status and page
// counts, and a section [Queue] whose NextJobId gives every job of the
// machine an id of its own.
// The file is rewritten as a whole (temporary file, then rename); a lock
// file in the machine root orders the readers and writers of all processes,
// so that no two jobs get one id.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/text/text.h"

namespace tz::spooler {
namespace {

using namespace internal;

constexpr char16_t kQueueSection[] = u"Queue";
constexpr char16_t kJobPrefix[] = u"Job ";
constexpr char16_t kPrintProcessor[] = u"winprint";
constexpr char16_t kDatatype[] = u"RAW";

std::u16string JobsFile() { return tz::machine::SystemDirectory() + u"\\spool\\jobs.ini"; }

// Holds the lock file while a queue is read or changed.
class QueueLock {
public:
    explicit QueueLock(int operation) {
        const std::string path = tz::machine::StatePath("spool-jobs.lock");
        if (path.empty() || !tz::machine::MakeParentDirs(path)) return;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0 && ::flock(fd_, operation) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~QueueLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct QueuedJob {
    std::u16string printer;  // the printer's name as stored
    JobRecord job;
};

struct Queues {
    DWORD nextId = 1;
    std::vector<QueuedJob> jobs;  // every printer's, in queue order
};

bool ParseDword(const std::u16string& text, DWORD& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + static_cast<uint64_t>(c - u'0');
    }
    if (v > 0xFFFFFFFFu) return false;
    value = static_cast<DWORD>(v);
    return true;
}

DWORD ReadDword(const std::u16string& file, const std::u16string& section, const char16_t* key) {
    DWORD value = 0;
    return ParseDword(ReadString(file, section, key), value) ? value : 0;
}

std::u16string Decimal(DWORD v) { return tz::text::Utf8ToUtf16(std::to_string(v)); }

Queues ReadQueues() {
    const std::u16string file = JobsFile();
    Queues queues;
    DWORD highest = 0;
    for (const auto& name : SectionNames(file)) {
        DWORD id = 0;
        const size_t prefix = std::char_traits<char16_t>::length(kJobPrefix);
        if (name.size() <= prefix || !SameName(name.substr(0, prefix), kJobPrefix) ||
            !ParseDword(name.substr(prefix), id) || id == 0)
            continue;
        QueuedJob q;
        q.printer = ReadString(file, name, u"Printer");
        q.job.id = id;
        q.job.document = ReadString(file, name, u"Document");
        q.job.userName = ReadString(file, name, u"UserName");
        q.job.machineName = ReadString(file, name, u"MachineName");
        q.job.status = ReadDword(file, name, u"Status");
        q.job.totalPages = ReadDword(file, name, u"TotalPages");
        q.job.pagesPrinted = ReadDword(file, name, u"PagesPrinted");
        if (id > highest) highest = id;
        queues.jobs.push_back(std::move(q));
    }
    DWORD next = 0;
    if (ParseDword(ReadString(file, kQueueSection, u"NextJobId"), next) && next != 0) queues.nextId = next;
    // An id is never given twice, even when the counter was edited by hand.
    if (queues.nextId <= highest && highest != 0xFFFFFFFFu) queues.nextId = highest + 1;
    return queues;
}

bool WriteQueues(const Queues& queues) {
    std::vector<Section> sections;
    sections.push_back({kQueueSection, {{u"NextJobId", Decimal(queues.nextId)}}});
    for (const auto& q : queues.jobs) {
        sections.push_back({kJobPrefix + Decimal(q.job.id),
                            {{u"Printer", q.printer},
                             {u"Document", q.job.document},
                             {u"UserName", q.job.userName},
                             {u"MachineName", q.job.machineName},
                             {u"Status", Decimal(q.job.status)},
                             {u"TotalPages", Decimal(q.job.totalPages)},
                             {u"PagesPrinted", Decimal(q.job.pagesPrinted)}}});
    }
    return WriteStore(JobsFile(), sections);
}

bool IsStorable(const JobRecord& job) {
    return !HasLineBreak(job.document) && !HasLineBreak(job.userName) && !HasLineBreak(job.machineName);
}

DWORD JobCount(const Queues& queues, const std::u16string& printer) {
    DWORD n = 0;
    for (const auto& q : queues.jobs)
        if (SameName(q.printer, printer)) ++n;
    return n;
}

Queues ReadQueuesLocked() {
    QueueLock lock(LOCK_SH);
    return lock.held() ? ReadQueues() : Queues();
}

// ---- the answers of the calls ---------------------------------------------------

size_t Chars(const std::u16string& s) { return s.size() + 1; }

size_t PrinterChars(const PrinterRecord& p) {
    return Chars(p.name) + Chars(p.portName) + Chars(p.driverName) + Chars(p.comment) +
           Chars(kPrintProcessor) + Chars(kDatatype);
}

PRINTER_INFO_2W PackPrinter(PackedBuffer& out, const PrinterRecord& p, DWORD jobs) {
    PRINTER_INFO_2W r{};
    r.pPrinterName = out.PutString(p.name);
    r.pPortName = out.PutString(p.portName);
    r.pDriverName = out.PutString(p.driverName);
    r.pComment = out.PutString(p.comment);
    r.pPrintProcessor = out.PutString(kPrintProcessor);
    r.pDatatype = out.PutString(kDatatype);
    r.cJobs = jobs;
    return r;
}

// Answers the printers with the protocol of the enumeration calls.
BOOL AnswerPrinters(const std::vector<PrinterRecord>& printers, const Queues& queues, LPBYTE buffer, DWORD cbBuf,
                    LPDWORD pcbNeeded) {
    size_t chars = 0;
    for (const auto& p : printers) chars += PrinterChars(p);
    PackedBuffer out(buffer, cbBuf, printers.size() * sizeof(PRINTER_INFO_2W), chars);
    if (out.Needed() > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = static_cast<DWORD>(out.Needed());
    if (printers.empty()) return TRUE;
    if (!out.Fits()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < printers.size(); ++i) {
        const PRINTER_INFO_2W r = PackPrinter(out, printers[i], JobCount(queues, printers[i].name));
        out.PutRecord(i * sizeof r, &r, sizeof r);
    }
    return TRUE;
}

// Level 5: the printer's name and port, with the spooler's default
// timeouts (15 s for a device not selected, 45 s between retries).
BOOL AnswerPrinter5(const PrinterRecord& p, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
    PackedBuffer out(buffer, cbBuf, sizeof(PRINTER_INFO_5W), Chars(p.name) + Chars(p.portName));
    *pcbNeeded = static_cast<DWORD>(out.Needed());
    if (!out.Fits()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    PRINTER_INFO_5W r{};
    r.pPrinterName = out.PutString(p.name);
    r.pPortName = out.PutString(p.portName);
    r.DeviceNotSelectedTimeout = 15000;
    r.TransmissionRetryTimeout = 45000;
    out.PutRecord(0, &r, sizeof r);
    return TRUE;
}

// The printer a handle is open on, for the calls that need a printer.
BOOL PrinterOfHandle(HANDLE hPrinter, PrinterRecord& printer) {
    bool server = false;
    std::u16string name;
    if (!HandleTarget(hPrinter, server, name) || server) return Fail(ERROR_INVALID_HANDLE);
    if (!FindPrinter(name, printer)) return Fail(ERROR_INVALID_PRINTER_NAME);  // deleted since it was opened
    return TRUE;
}

}  // namespace

std::vector<JobRecord> Jobs(const std::u16string& printer) {
    std::vector<JobRecord> jobs;
    for (auto& q : ReadQueuesLocked().jobs)
        if (SameName(q.printer, printer)) jobs.push_back(std::move(q.job));
    return jobs;
}

DWORD AddJob(const std::u16string& printer, const JobRecord& job) {
    PrinterRecord p;
    if (!IsStorable(job) || !FindPrinter(printer, p)) return 0;
    QueueLock lock(LOCK_EX);
    if (!lock.held()) return 0;
    Queues queues = ReadQueues();
    QueuedJob q{p.name, job};
    q.job.id = queues.nextId;
    queues.nextId = queues.nextId == 0xFFFFFFFFu ? 1 : queues.nextId + 1;
    queues.jobs.push_back(q);
    return WriteQueues(queues) ? q.job.id : 0;
}

bool UpdateJob(const std::u16string& printer, const JobRecord& job) {
    if (!IsStorable(job)) return false;
    QueueLock lock(LOCK_EX);
    if (!lock.held()) return false;
    Queues queues = ReadQueues();
    for (auto& q : queues.jobs) {
        if (q.job.id == job.id && SameName(q.printer, printer)) {
            q.job = job;
            return WriteQueues(queues);
        }
    }
    return false;
}

bool RemoveJob(const std::u16string& printer, DWORD id) {
    QueueLock lock(LOCK_EX);
    if (!lock.held()) return false;
    Queues queues = ReadQueues();
    for (auto it = queues.jobs.begin(); it != queues.jobs.end(); ++it) {
        if (it->job.id == id && SameName(it->printer, printer)) {
            queues.jobs.erase(it);
            return WriteQueues(queues);
        }
    }
    return false;
}

}  // namespace tz::spooler

using tz::spooler::internal::Fail;

BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
    if (const DWORD error = tz::fault::Take("EnumPrintersW")) return Fail(error);
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    // Only the local print server: there is no network to name another one.
    if ((Flags & PRINTER_ENUM_NAME) && Name != nullptr && *Name != 0) return Fail(ERROR_INVALID_NAME);

    // Other kinds (connections, network) have no printers on this machine.
    std::vector<tz::spooler::PrinterRecord> printers;
    if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) printers = tz::spooler::Printers();
    if (!tz::spooler::AnswerPrinters(printers, tz::spooler::ReadQueuesLocked(), pPrinterEnum, cbBuf, pcbNeeded))
        return FALSE;
    *pcReturned = static_cast<DWORD>(printers.size());
    return TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (const DWORD error = tz::fault::Take("GetPrinterW")) return Fail(error);
    tz::spooler::PrinterRecord printer;
    if (!tz::spooler::PrinterOfHandle(hPrinter, printer)) return FALSE;
    if (Level != 2 && Level != 5) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (Level == 5) return tz::spooler::AnswerPrinter5(printer, pPrinter, cbBuf, pcbNeeded);
    return tz::spooler::AnswerPrinters({printer}, tz::spooler::ReadQueuesLocked(), pPrinter, cbBuf, pcbNeeded);
}

BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
               LPDWORD pcbNeeded, LPDWORD pcReturned) {
    using tz::spooler::Chars;
    if (const DWORD error = tz::fault::Take("EnumJobsW")) return Fail(error);
    tz::spooler::PrinterRecord printer;
    if (!tz::spooler::PrinterOfHandle(hPrinter, printer)) return FALSE;
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;

    // Positions FirstJob .. FirstJob + NoJobs - 1 (0-based) of the queue.
    const std::vector<tz::spooler::JobRecord> queue = tz::spooler::Jobs(printer.name);
    const size_t first = FirstJob < queue.size() ? FirstJob : queue.size();
    const size_t count = std::min<size_t>(NoJobs, queue.size() - first);

    size_t chars = 0;
    for (size_t i = first; i < first + count; ++i) {
        const auto& j = queue[i];
        chars += Chars(printer.name) + Chars(j.machineName) + Chars(j.userName) + Chars(j.document) +
                 Chars(tz::spooler::kDatatype) + Chars(printer.driverName);
    }
    tz::spooler::internal::PackedBuffer out(pJob, cbBuf, count * sizeof(JOB_INFO_2W), chars);
    if (out.Needed() > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = static_cast<DWORD>(out.Needed());
    if (count == 0) return TRUE;
    if (!out.Fits()) return Fail(ERROR_INSUFFICIENT_BUFFER);

    for (size_t i = 0; i < count; ++i) {
        const auto& j = queue[first + i];
        JOB_INFO_2W r{};
        r.JobId = j.id;
        r.pPrinterName = out.PutString(printer.name);
        r.pMachineName = out.PutString(j.machineName);
        r.pUserName = out.PutString(j.userName);
        r.pDocument = out.PutString(j.document);
        r.pDatatype = out.PutString(tz::spooler::kDatatype);
        r.pDriverName = out.PutString(printer.driverName);
        r.Status = j.status;
        r.Position = static_cast<DWORD>(first + i + 1);
        r.TotalPages = j.totalPages;
        r.PagesPrinted = j.pagesPrinted;
        out.PutRecord(i * sizeof r, &r, sizeof r);
    }
    *pcReturned = static_cast<DWORD>(count);
    return TRUE;
}
