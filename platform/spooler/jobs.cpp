// The print queues, and the spooler's printer and job calls.
//
// The queues of all printers are one INI file,
// C:\Windows\system32\spool\jobs.ini: a section [Job <id>] for each job,
// in queue order, with its printer, document, user, machine, status and page
// counts, and a section [Queue] whose NextJobId gives every job of the
// machine an id of its own.
// The file is rewritten as a whole (temporary file, then rename) under the
// store's lock, which orders the writers of all processes, so that no two
// jobs get one id. A job also names the process that spools it; a job still
// spooling whose process has ended is dropped.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/profile/ini_file.h"
#include "platform/services/services.h"
#include "platform/spooler/printing.h"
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

// The process that spools a job: its id and its start time (clock ticks
// after boot), which tell it apart from a later process of the same id.
struct Owner {
    DWORD pid = 0;  // 0: not known (a job written by hand)
    uint64_t started = 0;
};

// The start time of a running process; 0 when there is none of that id.
uint64_t StartTimeOf(DWORD pid) {
    std::string stat;
    if (!tz::machine::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat, 4096)) return 0;
    // Field 22; the command name (field 2) may hold blanks and parentheses.
    size_t at = stat.rfind(')');
    for (int field = 2; at != std::string::npos && field < 22; ++field) at = stat.find(' ', at + 1);
    return at == std::string::npos ? 0 : std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

Owner ThisProcess() {
    const auto pid = static_cast<DWORD>(::getpid());
    return Owner{pid, StartTimeOf(pid)};
}

// A job still being spooled whose process has ended will never be finished.
bool IsAbandoned(const JobRecord& job, const Owner& owner) {
    if (owner.pid == 0 || (job.status & JOB_STATUS_SPOOLING) == 0) return false;
    const uint64_t started = StartTimeOf(owner.pid);
    return started == 0 || started != owner.started;
}

struct QueuedJob {
    std::u16string printer;  // the printer's name as stored
    JobRecord job;
    Owner owner;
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

DWORD DwordOf(const std::u16string& text) {
    DWORD value = 0;
    return ParseDword(text, value) ? value : 0;
}

uint64_t TicksOf(const std::u16string& text) {
    uint64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9' || v > (UINT64_MAX - 9) / 10) return 0;
        v = v * 10 + static_cast<uint64_t>(c - u'0');
    }
    return v;
}

std::u16string Decimal(uint64_t v) { return tz::text::Utf8ToUtf16(std::to_string(v)); }

// The queues as stored, without the jobs abandoned by ended processes. False
// when the store is there but cannot be read.
bool ReadQueues(Queues& queues) {
    queues = Queues();
    std::vector<tz::profile::IniSection> sections;
    if (!ReadStore(JobsFile(), sections)) return Fail(ERROR_ACCESS_DENIED);
    const size_t prefix = std::char_traits<char16_t>::length(kJobPrefix);
    DWORD highest = 0;
    for (auto& section : sections) {
        const std::u16string& name = section.name;
        if (SameName(name, kQueueSection)) {
            DWORD next = 0;
            if (ParseDword(section.Value(u"NextJobId"), next) && next != 0) queues.nextId = next;
            continue;
        }
        DWORD id = 0;
        if (name.size() <= prefix || !SameName(name.substr(0, prefix), kJobPrefix) ||
            !ParseDword(name.substr(prefix), id) || id == 0)
            continue;
        QueuedJob q;
        q.printer = section.Value(u"Printer");
        q.job.id = id;
        q.job.document = section.Value(u"Document");
        q.job.userName = section.Value(u"UserName");
        q.job.machineName = section.Value(u"MachineName");
        q.job.status = DwordOf(section.Value(u"Status"));
        q.job.totalPages = DwordOf(section.Value(u"TotalPages"));
        q.job.pagesPrinted = DwordOf(section.Value(u"PagesPrinted"));
        q.owner.pid = DwordOf(section.Value(u"ProcessId"));
        q.owner.started = TicksOf(section.Value(u"ProcessStarted"));
        if (IsAbandoned(q.job, q.owner)) {
            // Its process will never end the job: the spool file goes with it.
            tz::machine::beneath::Unlink(SpoolFilePath(id));
            continue;
        }
        highest = std::max(highest, id);
        queues.jobs.push_back(std::move(q));
    }
    // The counter runs ahead of every queued id, even when it was edited by
    // hand; NewJobId skips what is still taken after a wrap.
    if (queues.nextId <= highest && highest != 0xFFFFFFFFu) queues.nextId = highest + 1;
    return true;
}

bool WriteQueues(const Queues& queues) {
    std::vector<Section> sections;
    sections.reserve(queues.jobs.size() + 1);
    sections.push_back({kQueueSection, {{u"NextJobId", Decimal(queues.nextId)}}});
    for (const auto& q : queues.jobs) {
        Section section{kJobPrefix + Decimal(q.job.id),
                        {{u"Printer", q.printer},
                         {u"Document", q.job.document},
                         {u"UserName", q.job.userName},
                         {u"MachineName", q.job.machineName},
                         {u"Status", Decimal(q.job.status)},
                         {u"TotalPages", Decimal(q.job.totalPages)},
                         {u"PagesPrinted", Decimal(q.job.pagesPrinted)}}};
        if (q.owner.pid != 0) {
            section.values.push_back({u"ProcessId", Decimal(q.owner.pid)});
            section.values.push_back({u"ProcessStarted", Decimal(q.owner.started)});
        }
        sections.push_back(std::move(section));
    }
    return WriteStore(JobsFile(), sections);
}

// The id for a new job: the counter, or the next one after it that no queued
// job holds (ids wrap from 4294967295 to 1; 0 is never an id).
bool NewJobId(const Queues& queues, DWORD& id) {
    std::unordered_set<DWORD> used;
    for (const auto& q : queues.jobs) used.insert(q.job.id);
    id = queues.nextId == 0 ? 1 : queues.nextId;
    for (size_t tries = 0; used.count(id) != 0; ++tries) {
        if (tries > used.size()) return false;
        id = id == 0xFFFFFFFFu ? 1 : id + 1;
    }
    return true;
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

// The printers that the enumeration lists: not those pending deletion. A
// pending one whose last handle went with an ended process goes now.
std::vector<PrinterRecord> ListedPrinters() {
    std::vector<PrinterRecord> printers = Printers();
    const auto pending = [](const PrinterRecord& p) { return (p.status & PRINTER_STATUS_PENDING_DELETION) != 0; };
    if (std::any_of(printers.begin(), printers.end(), pending)) {
        const HandleGuard guard;
        for (const auto& p : printers)
            if (guard.held() && pending(p)) CompletePendingDeletion(p.name);
    }
    printers.erase(std::remove_if(printers.begin(), printers.end(), pending), printers.end());
    for (auto& own : ProcessQueues()) {
        const auto named = [&](const PrinterRecord& p) { return SameName(p.name, own.printer.name); };
        if (std::none_of(printers.begin(), printers.end(), named)) printers.push_back(std::move(own.printer));
    }
    return printers;
}

// The queues for an answer, the process's own printers' after the
// machine's; none of the machine's when the store cannot be read.
Queues ReadQueuesForAnswer() {
    Queues queues;
    ReadQueues(queues);
    for (auto& own : ProcessQueues())
        for (auto& job : own.jobs) queues.jobs.push_back({own.printer.name, std::move(job), Owner{}});
    return queues;
}

// ---- the answers of the calls ---------------------------------------------------

size_t Chars(const std::u16string& s) { return s.size() + 1; }

// The strings of a printer's level 2 record, in the form of the call: UTF-16
// for the W forms, code page 936 for the A forms.
template <typename Text>
struct PrinterTexts {
    Text name, port, driver, comment, processor, datatype;
};
PrinterTexts<std::u16string> TextsOf(const PrinterRecord& p, const std::u16string&) {
    return {p.name, p.portName, p.driverName, p.comment, kPrintProcessor, kDatatype};
}
// A string in the form of the answer of a call that packs with Packed.
template <typename Packed>
auto InForm(const std::u16string& s) {
    if constexpr (std::is_same_v<Packed, PackedBufferA>)
        return tz::text::Utf16ToCp936(s);
    else
        return s;
}
PrinterTexts<std::string> TextsOf(const PrinterRecord& p, const std::string&) {
    const auto n = [](const std::u16string& s) { return tz::text::Utf16ToCp936(s); };
    return {n(p.name), n(p.portName), n(p.driverName), n(p.comment), n(kPrintProcessor), n(kDatatype)};
}

// Answers the printers with the protocol of the enumeration calls, as
// PRINTER_INFO_2W (Packed: PackedBuffer) or PRINTER_INFO_2A (PackedBufferA).
template <typename Info, typename Packed, typename Text>
BOOL AnswerPrinters(const std::vector<PrinterRecord>& printers, const Queues& queues, LPBYTE buffer, DWORD cbBuf,
                    LPDWORD pcbNeeded) {
    std::vector<PrinterTexts<Text>> texts;
    size_t units = 0;
    for (const auto& p : printers) {
        texts.push_back(TextsOf(p, Text()));
        const auto& t = texts.back();
        for (const Text* s : {&t.name, &t.port, &t.driver, &t.comment, &t.processor, &t.datatype})
            units += s->size() + 1;
    }
    Packed out(buffer, cbBuf, printers.size() * sizeof(Info), units);
    if (out.Needed() > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = static_cast<DWORD>(out.Needed());
    if (printers.empty()) return TRUE;
    if (!out.Fits()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < printers.size(); ++i) {
        const auto& t = texts[i];
        Info r{};
        r.pPrinterName = out.PutString(t.name);
        r.pPortName = out.PutString(t.port);
        r.pDriverName = out.PutString(t.driver);
        r.pComment = out.PutString(t.comment);
        r.pPrintProcessor = out.PutString(t.processor);
        r.pDatatype = out.PutString(t.datatype);
        r.Status = printers[i].status;
        r.cJobs = JobCount(queues, printers[i].name);
        out.PutRecord(i * sizeof r, &r, sizeof r);
    }
    return TRUE;
}

BOOL AnswerPrintersW(const std::vector<PrinterRecord>& printers, const Queues& queues, LPBYTE buffer, DWORD cbBuf,
                     LPDWORD pcbNeeded) {
    return AnswerPrinters<PRINTER_INFO_2W, PackedBuffer, std::u16string>(printers, queues, buffer, cbBuf, pcbNeeded);
}
BOOL AnswerPrintersA(const std::vector<PrinterRecord>& printers, const Queues& queues, LPBYTE buffer, DWORD cbBuf,
                     LPDWORD pcbNeeded) {
    return AnswerPrinters<PRINTER_INFO_2A, PackedBufferA, std::string>(printers, queues, buffer, cbBuf, pcbNeeded);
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
    if (FindProcessPrinter(name, printer)) return TRUE;
    if (const DWORD error = FindPrinter(name, printer)) return Fail(error);  // deleted since it was opened
    return TRUE;
}

// The members that both levels of a job record have, with the strings of
// the call's form (Packed: PackedBuffer for the W form, PackedBufferA for
// the A form).
template <typename Info, typename Packed>
Info PackJob(Packed& out, const PrinterTexts<std::u16string>& printer, const JobRecord& j, DWORD position) {
    Info r{};
    r.JobId = j.id;
    r.pPrinterName = out.PutString(InForm<Packed>(printer.name));
    r.pMachineName = out.PutString(InForm<Packed>(j.machineName));
    r.pUserName = out.PutString(InForm<Packed>(j.userName));
    r.pDocument = out.PutString(InForm<Packed>(j.document));
    r.pDatatype = out.PutString(InForm<Packed>(kDatatype));
    r.Status = j.status;
    r.Position = position;
    r.TotalPages = j.totalPages;
    r.PagesPrinted = j.pagesPrinted;
    return r;
}

// The jobs of an enumeration call, at level 1 (Info1) or 2 (Info2).
template <typename Info1, typename Info2, typename Packed>
BOOL AnswerJobs(const PrinterRecord& printer, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (Level != 1 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;

    // Positions FirstJob .. FirstJob + NoJobs - 1 (0-based) of the queue.
    const std::vector<JobRecord> queue = Jobs(printer.name);
    const size_t first = FirstJob < queue.size() ? FirstJob : queue.size();
    const size_t count = std::min<size_t>(NoJobs, queue.size() - first);

    const PrinterTexts<std::u16string> texts = TextsOf(printer, std::u16string());
    const auto units = [](const std::u16string& s) { return InForm<Packed>(s).size() + 1; };
    size_t stringUnits = 0;
    for (size_t i = first; i < first + count; ++i) {
        const auto& j = queue[i];
        stringUnits += units(texts.name) + units(j.machineName) + units(j.userName) + units(j.document) +
                       units(kDatatype) + (Level == 2 ? units(texts.driver) : 0);
    }
    const size_t recordSize = Level == 1 ? sizeof(Info1) : sizeof(Info2);
    Packed out(pJob, cbBuf, count * recordSize, stringUnits);
    if (out.Needed() > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = static_cast<DWORD>(out.Needed());
    if (count == 0) return TRUE;
    if (!out.Fits()) return Fail(ERROR_INSUFFICIENT_BUFFER);

    for (size_t i = 0; i < count; ++i) {
        const DWORD position = static_cast<DWORD>(first + i + 1);
        if (Level == 1) {
            const Info1 r = PackJob<Info1>(out, texts, queue[first + i], position);
            out.PutRecord(i * sizeof r, &r, sizeof r);
        } else {
            Info2 r = PackJob<Info2>(out, texts, queue[first + i], position);
            r.pDriverName = out.PutString(InForm<Packed>(texts.driver));
            out.PutRecord(i * sizeof r, &r, sizeof r);
        }
    }
    *pcReturned = static_cast<DWORD>(count);
    return TRUE;
}

}  // namespace

std::vector<JobRecord> Jobs(const std::u16string& printer) {
    std::vector<JobRecord> jobs;
    for (auto& q : ReadQueuesForAnswer().jobs)
        if (SameName(q.printer, printer)) jobs.push_back(std::move(q.job));
    return jobs;
}

// Every change reads, changes and writes the queues under the store's lock.
DWORD AddJob(const std::u16string& printer, const JobRecord& job) {
    if (!IsStorable(job)) return 0;
    DWORD own = 0;
    if (ChangeProcessQueue(printer, [&](ProcessQueue& q) {
            q.jobs.push_back(job);
            q.jobs.back().id = own = q.nextId;
            q.nextId = q.nextId == 0xFFFFFFFFu ? 1 : q.nextId + 1;
        }))
        return own;
    PrinterRecord p;
    if (FindPrinter(printer, p) != ERROR_SUCCESS) return 0;
    if (p.status & PRINTER_STATUS_PENDING_DELETION) return 0;  // no new job
    const tz::profile::FileLock lock(JobsFile());
    Queues queues;
    DWORD id = 0;
    if (!lock.held() || !ReadQueues(queues) || !NewJobId(queues, id)) return 0;
    QueuedJob q{p.name, job, ThisProcess()};
    q.job.id = id;
    queues.nextId = id == 0xFFFFFFFFu ? 1 : id + 1;
    queues.jobs.push_back(q);
    return WriteQueues(queues) ? id : 0;
}

bool UpdateJob(const std::u16string& printer, const JobRecord& job) {
    if (!IsStorable(job)) return false;
    const tz::profile::FileLock lock(JobsFile());
    Queues queues;
    if (!lock.held() || !ReadQueues(queues)) return false;
    for (auto& q : queues.jobs) {
        if (q.job.id == job.id && SameName(q.printer, printer)) {
            q.job = job;
            return WriteQueues(queues);
        }
    }
    return false;
}

bool ChangeJob(const std::u16string& printer, DWORD id, const std::function<void(JobRecord&)>& change) {
    bool changed = false;
    if (ChangeProcessQueue(printer, [&](ProcessQueue& q) {
            for (auto& job : q.jobs) {
                if (job.id != id) continue;
                change(job);
                job.id = id;
                changed = true;
            }
        }))
        return changed;
    const tz::profile::FileLock lock(JobsFile());
    Queues queues;
    if (!lock.held() || !ReadQueues(queues)) return false;
    for (auto& q : queues.jobs) {
        if (q.job.id == id && SameName(q.printer, printer)) {
            change(q.job);
            q.job.id = id;
            return IsStorable(q.job) && WriteQueues(queues);
        }
    }
    return false;
}

bool RemoveJob(const std::u16string& printer, DWORD id) {
    bool removed = false;
    if (ChangeProcessQueue(printer, [&](ProcessQueue& q) {
            const auto it = std::find_if(q.jobs.begin(), q.jobs.end(), [&](const JobRecord& j) { return j.id == id; });
            removed = it != q.jobs.end();
            if (removed) q.jobs.erase(it);
        }))
        return removed;
    {
        const tz::profile::FileLock lock(JobsFile());
        Queues queues;
        if (!lock.held() || !ReadQueues(queues)) return false;
        auto it = queues.jobs.begin();
        while (it != queues.jobs.end() && !(it->job.id == id && SameName(it->printer, printer))) ++it;
        if (it == queues.jobs.end()) return false;
        queues.jobs.erase(it);
        if (!WriteQueues(queues)) return false;
    }
    // The last job of a printer pending deletion without handles takes it along.
    PrinterRecord p;
    if (FindPrinter(printer, p) == ERROR_SUCCESS && (p.status & PRINTER_STATUS_PENDING_DELETION)) {
        const HandleGuard guard;
        if (guard.held()) CompletePendingDeletion(p.name);
    }
    return true;
}

}  // namespace tz::spooler

using tz::spooler::internal::Fail;

BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
    if (!tz::services::SpoolerRunning()) return Fail(RPC_S_SERVER_UNAVAILABLE);
    if (const DWORD error = tz::fault::Take("EnumPrintersW")) return Fail(error);
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    // Only the local print server: there is no network to name another one.
    if ((Flags & PRINTER_ENUM_NAME) && Name != nullptr && *Name != 0) return Fail(ERROR_INVALID_NAME);

    // Other kinds (connections, network) have no printers on this machine.
    std::vector<tz::spooler::PrinterRecord> printers;
    if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) printers = tz::spooler::ListedPrinters();
    if (!tz::spooler::AnswerPrintersW(printers, tz::spooler::ReadQueuesForAnswer(), pPrinterEnum, cbBuf, pcbNeeded))
        return FALSE;
    *pcReturned = static_cast<DWORD>(printers.size());
    return TRUE;
}

BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
    if (!tz::spooler::internal::SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("EnumPrintersA")) return Fail(error);
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if ((Flags & PRINTER_ENUM_NAME) && Name != nullptr && *Name != 0) return Fail(ERROR_INVALID_NAME);
    std::vector<tz::spooler::PrinterRecord> printers;
    if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) printers = tz::spooler::ListedPrinters();
    if (!tz::spooler::AnswerPrintersA(printers, tz::spooler::ReadQueuesForAnswer(), pPrinterEnum, cbBuf, pcbNeeded))
        return FALSE;
    *pcReturned = static_cast<DWORD>(printers.size());
    return TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!tz::services::SpoolerRunning()) return Fail(RPC_S_SERVER_UNAVAILABLE);
    if (const DWORD error = tz::fault::Take("GetPrinterW")) return Fail(error);
    tz::spooler::PrinterRecord printer;
    if (!tz::spooler::PrinterOfHandle(hPrinter, printer)) return FALSE;
    if (Level != 2 && Level != 5) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (Level == 5) return tz::spooler::AnswerPrinter5(printer, pPrinter, cbBuf, pcbNeeded);
    return tz::spooler::AnswerPrintersW({printer}, tz::spooler::ReadQueuesForAnswer(), pPrinter, cbBuf, pcbNeeded);
}

BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!tz::spooler::internal::SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("GetPrinterA")) return Fail(error);
    tz::spooler::PrinterRecord printer;
    if (!tz::spooler::PrinterOfHandle(hPrinter, printer)) return FALSE;
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return tz::spooler::AnswerPrintersA({printer}, tz::spooler::ReadQueuesForAnswer(), pPrinter, cbBuf, pcbNeeded);
}

BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
               LPDWORD pcbNeeded, LPDWORD pcReturned) {
    using namespace tz::spooler;
    if (!tz::services::SpoolerRunning()) return Fail(RPC_S_SERVER_UNAVAILABLE);
    if (const DWORD error = tz::fault::Take("EnumJobsW")) return Fail(error);
    PrinterRecord printer;
    if (!PrinterOfHandle(hPrinter, printer)) return FALSE;
    return AnswerJobs<JOB_INFO_1W, JOB_INFO_2W, internal::PackedBuffer>(printer, FirstJob, NoJobs, Level, pJob,
                                                                         cbBuf, pcbNeeded, pcReturned);
}

BOOL EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
               LPDWORD pcbNeeded, LPDWORD pcReturned) {
    using namespace tz::spooler;
    if (!internal::SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("EnumJobsA")) return Fail(error);
    PrinterRecord printer;
    if (!PrinterOfHandle(hPrinter, printer)) return FALSE;
    return AnswerJobs<JOB_INFO_1A, JOB_INFO_2A, internal::PackedBufferA>(printer, FirstJob, NoJobs, Level, pJob,
                                                                          cbBuf, pcbNeeded, pcReturned);
}
