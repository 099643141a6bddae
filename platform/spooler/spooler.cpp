// The print spooler: printer handles, forms and the driver directory.
//
// The printers and forms are INI files inside the machine, where the spooler
// keeps its state (C:\Windows\system32\spool\printers.ini and forms.ini),
// read and written through the profile functions. A store is rewritten as a
// whole: built in a temporary file beside it, then renamed over it, so that
// a reader never sees half a store.
#include "platform/spooler/spooler.h"

#include "platform/spooler/spooler_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/profile/ini_file.h"
#include "platform/profile/profile.h"
#include "platform/services/services.h"
#include "platform/text/text.h"

namespace tz::spooler {
namespace {

// ---- names -----------------------------------------------------------------

// Case folding for names: ASCII, Latin-1, Greek, Cyrillic and the full-width
// Latin letters (the scripts of code page 936 that have case).
char16_t FoldCase(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<char16_t>(c - 0x20);
    if (c == 0x03C2) return 0x03A3;  // final sigma
    if (c >= 0x03B1 && c <= 0x03C9) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
    return c;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

namespace internal {

bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

bool HasLineBreak(const std::u16string& s) {
    return s.find(u'\r') != std::u16string::npos || s.find(u'\n') != std::u16string::npos;
}

}  // namespace internal

using namespace internal;

namespace {

// A name that an INI section header carries unchanged.
bool IsStorableName(const std::u16string& name) {
    return !name.empty() && !IsBlank(name.front()) && !IsBlank(name.back()) && !HasLineBreak(name) &&
           name.find(u']') == std::u16string::npos;
}

// The value as written, quoted when the reader would otherwise drop blanks or
// quotes at its ends.
std::u16string Quoted(const std::u16string& value) {
    if (value.empty()) return value;
    const auto edge = [](char16_t c) { return IsBlank(c) || c == u'"'; };
    if (edge(value.front()) || edge(value.back())) return u"\"" + value + u"\"";
    return value;
}

// ---- INI stores -------------------------------------------------------------

std::u16string FormsFile() { return tz::machine::SystemDirectory() + u"\\spool\\forms.ini"; }

bool FileExists(const std::u16string& windowsPath) {
    const std::string host = tz::machine::HostPath(windowsPath);
    struct stat st;
    return !host.empty() && ::stat(host.c_str(), &st) == 0;
}


}  // namespace

namespace internal {

std::u16string PrintersFile() { return tz::machine::SystemDirectory() + u"\\spool\\printers.ini"; }

std::u16string FoldedName(const std::u16string& name) {
    std::u16string folded = name;
    for (auto& c : folded) c = FoldCase(c);
    return folded;
}

bool ReadStore(const std::u16string& file, std::vector<tz::profile::IniSection>& sections) {
    std::vector<tz::profile::IniSection> all;
    sections.clear();
    const tz::profile::IniRead read = tz::profile::ReadIniFile(file, all);
    if (read == tz::profile::IniRead::kUnreadable) return false;
    // Names are the spooler's: one name once, compared without regard to case.
    std::unordered_set<std::u16string> seen;
    for (auto& section : all)
        if (!section.name.empty() && seen.insert(FoldedName(section.name)).second)
            sections.push_back(std::move(section));
    return true;
}

// Replaces the whole store. The file is code page 936, or UTF-16 (a file
// that starts with a byte-order mark) when a name or value needs Unicode.
bool WriteStore(const std::u16string& file, const std::vector<Section>& sections) {
    std::vector<tz::profile::IniSection> out;
    out.reserve(sections.size());
    for (const auto& section : sections) {
        tz::profile::IniSection s{section.name, {}};
        for (const auto& kv : section.values) s.values.emplace_back(kv.first, Quoted(kv.second));
        out.push_back(std::move(s));
    }
    return tz::profile::WriteIniFile(file, out);
}

}  // namespace internal

namespace {

std::u16string Decimal(long long v) { return tz::text::Utf8ToUtf16(std::to_string(v)); }

}  // namespace

namespace internal {

// False when the store is there but cannot be read: never taken for an
// empty one.
bool ReadPrinters(std::vector<PrinterRecord>& printers) {
    printers.clear();
    std::vector<tz::profile::IniSection> sections;
    if (!ReadStore(PrintersFile(), sections)) return Fail(ERROR_ACCESS_DENIED);
    for (auto& section : sections) {
        PrinterRecord p;
        p.driverName = section.Value(u"DriverName");
        p.portName = section.Value(u"PortName");
        p.comment = section.Value(u"Comment");
        p.status = section.IntValue(u"Status", 0) & PRINTER_STATUS_PENDING_DELETION;
        p.name = std::move(section.name);
        printers.push_back(std::move(p));
    }
    return true;
}

bool WritePrinters(const std::vector<PrinterRecord>& printers) {
    std::vector<Section> sections;
    for (const auto& p : printers) {
        Section section{p.name, {{u"DriverName", p.driverName}, {u"PortName", p.portName}, {u"Comment", p.comment}}};
        if (p.status != 0) section.values.push_back({u"Status", Decimal(p.status)});
        sections.push_back(std::move(section));
    }
    return WriteStore(PrintersFile(), sections);
}

bool IsStorablePrinter(const PrinterRecord& p) {
    // Windows printer names carry neither backslashes nor commas.
    return IsStorableName(p.name) && p.name.find_first_of(u"\\,") == std::u16string::npos &&
           !HasLineBreak(p.driverName) && !HasLineBreak(p.portName) && !HasLineBreak(p.comment);
}

}  // namespace internal

namespace {

// The forms; a machine without the store has the built-in ones (the spooler
// always has forms). False when the store is there but cannot be read.
bool ReadForms(std::vector<FormRecord>& forms) {
    forms.clear();
    const std::u16string file = FormsFile();
    if (!FileExists(file)) {
        forms = BuiltinForms();
        return true;
    }
    std::vector<tz::profile::IniSection> sections;
    if (!ReadStore(file, sections)) return Fail(ERROR_ACCESS_DENIED);
    for (auto& section : sections) {
        FormRecord f;
        f.flags = section.IntValue(u"Flags", 0);
        f.width = static_cast<LONG>(section.IntValue(u"Width", 0));
        f.length = static_cast<LONG>(section.IntValue(u"Length", 0));
        f.name = std::move(section.name);
        forms.push_back(std::move(f));
    }
    return true;
}

bool WriteForms(const std::vector<FormRecord>& forms) {
    std::vector<Section> sections;
    for (const auto& f : forms)
        sections.push_back({f.name, {{u"Flags", Decimal(f.flags)}, {u"Width", Decimal(f.width)},
                                     {u"Length", Decimal(f.length)}}});
    return WriteStore(FormsFile(), sections);
}

// ---- handles -----------------------------------------------------------------

constexpr uint32_t kHandleMagic = 0x4C4F4F50;  // "POOL"

struct PrinterHandle {
    uint32_t magic = kHandleMagic;
    bool server = false;       // the local print server
    std::u16string printer;    // the printer's name as stored
    int presence = -1;         // the shared flock on the printer's handles file
    std::u16string monitor;    // a port monitor's handle (",XcvMonitor NAME"): the monitor's name
    DWORD access = 0;          // what the opener asked for (PRINTER_DEFAULTS)
};

std::mutex g_handleLock;
std::set<const void*>& LiveHandles() {
    static std::set<const void*> live;
    return live;
}

// Looks the handle up among the live ones before touching it, so that a
// stale or foreign pointer is refused without being dereferenced.
bool IsLive(HANDLE h) {
    if (h == nullptr) return false;
    std::lock_guard<std::mutex> hold(g_handleLock);
    if (LiveHandles().count(h) == 0) return false;
    const auto* handle = static_cast<const PrinterHandle*>(h);
    return handle->magic == kHandleMagic && handle->monitor.empty();
}

// The file whose shared flocks are the open handles of a printer: the
// printer's name, folded to one case, with every byte of its UTF-8 form but
// letters, digits, '-' and '_' as %XX. A long name (a printer's may have 220
// characters, each up to 9 bytes so) keeps its beginning and gets the hash
// of the whole name, so that it fits a file name.
std::string PresenceFile(const std::u16string& printer) {
    static const char kHex[] = "0123456789ABCDEF";
    constexpr size_t kKept = 96;
    const std::string folded = tz::text::Utf16ToUtf8(FoldedName(printer));
    std::string name;
    for (const unsigned char c : folded) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += kHex[c >> 4];
            name += kHex[c & 15];
        }
    }
    if (name.size() > kKept) {
        uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
        for (const unsigned char c : folded) hash = (hash ^ c) * 0x100000001B3u;
        name.resize(kKept);
        name += '~';
        for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 15];
    }
    return tz::machine::StatePath("spooler/handles/" + name + ".open");
}

int OpenPresence(const std::u16string& printer) {
    const std::string path = PresenceFile(printer);
    if (path.empty() || !tz::machine::MakeParentDirs(path)) return -1;
    return tz::machine::beneath::Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int Flock(int fd, int operation) {
    int result;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

HANDLE NewHandle(bool server, std::u16string printer, int presence = -1) {
    auto* h = new PrinterHandle;
    h->server = server;
    h->printer = std::move(printer);
    h->presence = presence;
    std::lock_guard<std::mutex> hold(g_handleLock);
    LiveHandles().insert(h);
    return h;
}

HANDLE NewMonitorHandle(std::u16string monitor, DWORD access) {
    auto* h = new PrinterHandle;
    h->server = true;
    h->monitor = std::move(monitor);
    h->access = access;
    std::lock_guard<std::mutex> hold(g_handleLock);
    LiveHandles().insert(h);
    return h;
}

}  // namespace

namespace internal {

HandleGuard::HandleGuard() {
    const std::string path = tz::machine::StatePath("spooler/handles/guard");
    if (path.empty() || !tz::machine::MakeParentDirs(path)) return;
    fd_ = tz::machine::beneath::Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0 && Flock(fd_, LOCK_EX) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

HandleGuard::~HandleGuard() {
    if (fd_ >= 0) ::close(fd_);
}

bool OtherHandlesOpen(const std::u16string& printer, HANDLE self) {
    int own = -1;
    if (self != nullptr) {
        std::lock_guard<std::mutex> hold(g_handleLock);
        if (LiveHandles().count(self) != 0) own = static_cast<const PrinterHandle*>(self)->presence;
    }
    if (own >= 0) {
        // Turning this handle's shared lock into an exclusive one succeeds
        // only while no other handle holds one; the guard keeps every other
        // handle from coming or going meanwhile, so the shared lock is
        // simply taken again.
        const bool alone = Flock(own, LOCK_EX | LOCK_NB) == 0;
        Flock(own, LOCK_SH);
        return !alone;
    }
    const int probe = OpenPresence(printer);
    if (probe < 0) return true;  // cannot tell: taken as in use
    const bool alone = Flock(probe, LOCK_EX | LOCK_NB) == 0;
    ::close(probe);
    return !alone;
}

bool ErasePrinter(const std::u16string& printer) {
    {
        const tz::profile::FileLock lock(PrintersFile());
        std::vector<PrinterRecord> printers;
        if (!lock.held() || !ReadPrinters(printers)) return false;
        auto it = printers.begin();
        while (it != printers.end() && !SameName(it->name, printer)) ++it;
        if (it == printers.end()) return false;
        printers.erase(it);
        if (!WritePrinters(printers)) return false;
    }
    // The handles file of the printer goes with it; no handle holds it now.
    if (const std::string path = PresenceFile(printer); !path.empty()) tz::machine::beneath::Unlink(path);
    // The default printer is gone: the machine has none until one is set.
    WCHAR device[MAX_PATH] = {};
    GetProfileStringW(u"windows", u"device", u"", device, MAX_PATH);
    const std::u16string current = device;
    if (SameName(current.substr(0, current.find(u',')), printer)) WriteProfileStringW(u"windows", u"device", nullptr);
    return true;
}

void CompletePendingDeletion(const std::u16string& printer) {
    PrinterRecord found;
    if (FindPrinter(printer, found) != ERROR_SUCCESS || (found.status & PRINTER_STATUS_PENDING_DELETION) == 0) return;
    if (OtherHandlesOpen(found.name, nullptr) || !Jobs(found.name).empty()) return;
    ErasePrinter(found.name);
}

HANDLE OpenPrinterHandle(const std::u16string& storedName) {
    const int presence = OpenPresence(storedName);
    if (presence < 0 || Flock(presence, LOCK_SH) != 0) {
        if (presence >= 0) ::close(presence);
        Fail(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return NewHandle(false, storedName, presence);
}

}  // namespace internal

namespace internal {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool SpoolerAnswers() {
    if (tz::services::SpoolerRunning()) return true;
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return false;
}

std::u16string MultiString(const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const auto& name : names) {
        list += name;
        list += u'\0';
    }
    return list;
}

std::vector<std::u16string> SplitMultiString(LPCWSTR list) {
    std::vector<std::u16string> names;
    if (list == nullptr) return names;
    while (*list != 0) {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

std::u16string Wide(LPCSTR narrow) { return narrow == nullptr ? std::u16string() : tz::text::Cp936ToUtf16(narrow); }

bool HandleTarget(HANDLE handle, bool& server, std::u16string& printer) {
    if (handle == nullptr) return false;
    std::lock_guard<std::mutex> hold(g_handleLock);
    if (LiveHandles().count(handle) == 0) return false;
    const auto* h = static_cast<const PrinterHandle*>(handle);
    if (h->magic != kHandleMagic || !h->monitor.empty()) return false;
    server = h->server;
    printer = h->printer;
    return true;
}

namespace {

// The port monitors registered so far, by the names they spell themselves.
std::vector<const char16_t*>& XcvMonitors() {
    static std::vector<const char16_t*> monitors;
    return monitors;
}

}  // namespace

bool RegisterXcvMonitor(const char16_t* name) {
    XcvMonitors().push_back(name);
    return true;
}

std::u16string XcvMonitorName(const std::u16string& name) {
    for (const char16_t* monitor : XcvMonitors())
        if (SameName(name, monitor)) return monitor;
    return u"";
}

bool MonitorHandleTarget(HANDLE handle, std::u16string& monitor, DWORD& access) {
    if (handle == nullptr) return false;
    std::lock_guard<std::mutex> hold(g_handleLock);
    if (LiveHandles().count(handle) == 0) return false;
    const auto* h = static_cast<const PrinterHandle*>(handle);
    if (h->magic != kHandleMagic || h->monitor.empty()) return false;
    monitor = h->monitor;
    access = h->access;
    return true;
}

DWORD FindPrinter(const std::u16string& name, PrinterRecord& found) {
    std::vector<PrinterRecord> printers;
    if (!ReadPrinters(printers)) return ERROR_ACCESS_DENIED;
    for (auto& p : printers) {
        if (SameName(p.name, name)) {
            found = std::move(p);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_INVALID_PRINTER_NAME;
}

PackedBuffer::PackedBuffer(LPBYTE buffer, DWORD cbBuf, size_t recordBytes, size_t stringChars)
    : buffer_(buffer), cbBuf_(cbBuf) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(buffer);
    usable_ = cbBuf == 0 ? 0 : cbBuf - ((begin + cbBuf) % 2);
    stringTop_ = usable_;
    needed_ = recordBytes + stringChars * sizeof(WCHAR);
    if (stringChars > 0 && begin % 2 != 0) ++needed_;
}

bool PackedBuffer::Fits() const { return buffer_ != nullptr && cbBuf_ >= needed_ && usable_ >= needed_; }

LPWSTR PackedBuffer::PutString(const std::u16string& s) {
    const size_t bytes = (s.size() + 1) * sizeof(WCHAR);
    stringTop_ -= bytes;
    std::memcpy(buffer_ + stringTop_, s.c_str(), bytes);
    return reinterpret_cast<LPWSTR>(buffer_ + stringTop_);
}

void PackedBuffer::PutRecord(size_t offset, const void* record, size_t size) {
    std::memcpy(buffer_ + offset, record, size);
}

PackedBufferA::PackedBufferA(LPBYTE buffer, DWORD cbBuf, size_t recordBytes, size_t stringBytes)
    : buffer_(buffer), cbBuf_(cbBuf), needed_(recordBytes + stringBytes), stringTop_(cbBuf) {}

LPSTR PackedBufferA::PutString(const std::string& s) {
    stringTop_ -= s.size() + 1;
    std::memcpy(buffer_ + stringTop_, s.c_str(), s.size() + 1);
    return reinterpret_cast<LPSTR>(buffer_ + stringTop_);
}

void PackedBufferA::PutRecord(size_t offset, const void* record, size_t size) {
    std::memcpy(buffer_ + offset, record, size);
}

}  // namespace internal

std::vector<PrinterRecord> Printers() {
    std::vector<PrinterRecord> printers;
    ReadPrinters(printers);  // a store that cannot be read shows no printers (last error set)
    return printers;
}

// Every change of a store reads, changes and writes it under the store's
// lock, so that changes of several processes at once all stay.
bool AddPrinter(const PrinterRecord& printer) {
    if (!IsStorablePrinter(printer)) return false;
    const tz::profile::FileLock lock(PrintersFile());
    std::vector<PrinterRecord> printers;
    if (!lock.held() || !ReadPrinters(printers)) return false;
    bool replaced = false;
    for (auto& p : printers) {
        if (SameName(p.name, printer.name)) {
            p = printer;
            replaced = true;
            break;
        }
    }
    if (!replaced) printers.push_back(printer);
    return WritePrinters(printers);
}

bool DeletePrinter(const std::u16string& name) {
    {
        const tz::profile::FileLock lock(PrintersFile());
        std::vector<PrinterRecord> printers;
        if (!lock.held() || !ReadPrinters(printers)) return false;
        auto it = printers.begin();
        while (it != printers.end() && !SameName(it->name, name)) ++it;
        if (it == printers.end()) return false;
        printers.erase(it);
        if (!WritePrinters(printers)) return false;
    }
    // Its queue goes with it, so that a new printer of the same name starts empty.
    for (const JobRecord& job : Jobs(name)) RemoveJob(name, job.id);
    return true;
}

std::vector<FormRecord> Forms() {
    std::vector<FormRecord> forms;
    ReadForms(forms);  // a store that cannot be read shows no forms (last error set)
    return forms;
}

bool SetForms(const std::vector<FormRecord>& forms) {
    for (size_t i = 0; i < forms.size(); ++i) {
        if (!IsStorableName(forms[i].name)) return false;
        for (size_t j = 0; j < i; ++j)
            if (SameName(forms[i].name, forms[j].name)) return false;
    }
    const tz::profile::FileLock lock(FormsFile());
    return lock.held() && WriteForms(forms);
}

bool AddForm(const FormRecord& form) {
    if (!IsStorableName(form.name)) return false;
    const tz::profile::FileLock lock(FormsFile());
    std::vector<FormRecord> forms;
    if (!lock.held() || !ReadForms(forms)) return false;
    for (const auto& f : forms)
        if (SameName(f.name, form.name)) return false;  // form names are unique
    forms.push_back(form);
    return WriteForms(forms);
}

std::vector<FormRecord> BuiltinForms() {
    struct Entry {
        const char16_t* name;
        LONG width;
        LONG length;
    };
    static const Entry kForms[] = {
        {u"Letter", 215900, 279400},
        {u"Letter Small", 215900, 279400},
        {u"Tabloid", 279400, 431800},
        {u"Ledger", 431800, 279400},
        {u"Legal", 215900, 355600},
        {u"Statement", 139700, 215900},
        {u"Executive", 184150, 266700},
        {u"A3", 297000, 420000},
        {u"A4", 210000, 297000},
        {u"A4 Small", 210000, 297000},
        {u"A5", 148000, 210000},
        {u"B4 (JIS)", 257000, 364000},
        {u"B5 (JIS)", 182000, 257000},
        {u"Folio", 215900, 330200},
        {u"Quarto", 215000, 275000},
        {u"10x14", 254000, 355600},
        {u"11x17", 279400, 431800},
        {u"Note", 215900, 279400},
        {u"Envelope #9", 98425, 225425},
        {u"Envelope #10", 104775, 241300},
        {u"Envelope DL", 110000, 220000},
        {u"Envelope C5", 162000, 229000},
        {u"Envelope C3", 324000, 458000},
        {u"Envelope C4", 229000, 324000},
        {u"Envelope C6", 114000, 162000},
        {u"Envelope C65", 114000, 229000},
        {u"Envelope B4", 250000, 353000},
        {u"Envelope B5", 176000, 250000},
        {u"Envelope B6", 176000, 125000},
        {u"Envelope", 110000, 230000},
        {u"Envelope Monarch", 98425, 190500},
        {u"6 3/4 Envelope", 92075, 165100},
        {u"US Std Fanfold", 377825, 279400},
        {u"German Std Fanfold", 215900, 304800},
        {u"German Legal Fanfold", 215900, 330200},
        {u"B4 (ISO)", 250000, 353000},
        {u"Japanese Postcard", 100000, 148000},
        {u"A6", 105000, 148000},
    };
    std::vector<FormRecord> forms;
    for (const auto& e : kForms) forms.push_back(FormRecord{e.name, FORM_BUILTIN, e.width, e.length});
    return forms;
}

int OpenHandleCount() {
    std::lock_guard<std::mutex> hold(g_handleLock);
    return static_cast<int>(LiveHandles().size());
}

}  // namespace tz::spooler

using tz::spooler::internal::Fail;

BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSW* pDefault) {
    if (!tz::services::SpoolerRunning()) {
        if (phPrinter != nullptr) *phPrinter = nullptr;
        return Fail(RPC_S_SERVER_UNAVAILABLE);
    }
    if (const DWORD error = tz::fault::Take("OpenPrinterW")) {
        if (phPrinter != nullptr) *phPrinter = nullptr;
        return Fail(error);
    }
    if (phPrinter == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *phPrinter = nullptr;
    if (pPrinterName == nullptr || *pPrinterName == 0) {
        *phPrinter = tz::spooler::NewHandle(true, u"");
        return TRUE;
    }
    // A port monitor of the local server: ",XcvMonitor NAME". No printer
    // name holds a comma, so nothing else that starts with one is there.
    const std::u16string name = pPrinterName;
    if (name.front() == u',') {
        constexpr std::u16string_view kMonitorPrefix = u",XcvMonitor ";
        if (name.compare(0, kMonitorPrefix.size(), kMonitorPrefix) != 0) return Fail(ERROR_INVALID_PRINTER_NAME);
        const std::u16string monitor = tz::spooler::internal::XcvMonitorName(name.substr(kMonitorPrefix.size()));
        if (monitor.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
        *phPrinter = tz::spooler::NewMonitorHandle(monitor, pDefault != nullptr ? pDefault->DesiredAccess : 0);
        return TRUE;
    }
    tz::spooler::PrinterRecord printer;
    // A printer of this process alone has no handles that others could see.
    if (tz::spooler::internal::FindProcessPrinter(name, printer)) {
        *phPrinter = tz::spooler::NewHandle(false, printer.name);
        return TRUE;
    }
    const tz::spooler::internal::HandleGuard guard;
    if (!guard.held()) return Fail(ERROR_ACCESS_DENIED);
    if (const DWORD error = tz::spooler::internal::FindPrinter(pPrinterName, printer)) return Fail(error);
    if (printer.status & PRINTER_STATUS_PENDING_DELETION) return Fail(ERROR_INVALID_PRINTER_NAME);
    *phPrinter = tz::spooler::internal::OpenPrinterHandle(printer.name);
    return *phPrinter != nullptr;
}

BOOL OpenPrinterA(LPSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSA* pDefault) {
    if (!tz::spooler::internal::SpoolerAnswers()) {
        if (phPrinter != nullptr) *phPrinter = nullptr;
        return FALSE;
    }
    // The access asked for goes along; the data type and DEVMODE are not kept.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, pDefault != nullptr ? pDefault->DesiredAccess : 0};
    PRINTER_DEFAULTSW* wide = pDefault != nullptr ? &defaults : nullptr;
    if (pPrinterName == nullptr) return OpenPrinterW(nullptr, phPrinter, wide);
    std::u16string name = tz::spooler::internal::Wide(pPrinterName);
    return OpenPrinterW(name.data(), phPrinter, wide);
}

BOOL ClosePrinter(HANDLE hPrinter) {
    if (const DWORD error = tz::fault::Take("ClosePrinter")) return Fail(error);
    auto* h = static_cast<tz::spooler::PrinterHandle*>(hPrinter);
    {
        std::lock_guard<std::mutex> hold(tz::spooler::g_handleLock);
        if (h == nullptr || tz::spooler::LiveHandles().erase(h) == 0 || h->magic != tz::spooler::kHandleMagic)
            return Fail(ERROR_INVALID_HANDLE);
    }
    h->magic = 0;
    if (h->presence >= 0) {
        // The last handle of a printer pending deletion takes it along.
        const tz::spooler::internal::HandleGuard guard;
        ::close(h->presence);
        if (guard.held()) tz::spooler::internal::CompletePendingDeletion(h->printer);
    }
    delete h;
    return TRUE;
}

BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!tz::services::SpoolerRunning()) return Fail(RPC_S_SERVER_UNAVAILABLE);
    if (const DWORD error = tz::fault::Take("EnumFormsW")) return Fail(error);
    if (!tz::spooler::IsLive(hPrinter)) return Fail(ERROR_INVALID_HANDLE);
    if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;

    // The forms are the server's: every handle sees the same ones.
    std::vector<tz::spooler::FormRecord> forms;
    if (!tz::spooler::ReadForms(forms)) return FALSE;
    size_t chars = 0;
    for (const auto& f : forms) chars += f.name.size() + 1;
    tz::spooler::internal::PackedBuffer out(pForm, cbBuf, forms.size() * sizeof(FORM_INFO_1W), chars);
    if (out.Needed() > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = static_cast<DWORD>(out.Needed());
    if (forms.empty()) return TRUE;
    if (!out.Fits()) return Fail(ERROR_INSUFFICIENT_BUFFER);

    for (size_t i = 0; i < forms.size(); ++i) {
        const auto& f = forms[i];
        FORM_INFO_1W record{};
        record.Flags = f.flags;
        record.pName = out.PutString(f.name);
        record.Size = SIZEL{f.width, f.length};
        record.ImageableArea = RECTL{0, 0, f.width, f.length};
        out.PutRecord(i * sizeof(FORM_INFO_1W), &record, sizeof record);
    }
    *pcReturned = static_cast<DWORD>(forms.size());
    return TRUE;
}

BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!tz::services::SpoolerRunning()) return Fail(RPC_S_SERVER_UNAVAILABLE);
    if (const DWORD error = tz::fault::Take("GetPrinterDriverDirectoryW")) return Fail(error);
    if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Only the local server: there is no network to reach another one.
    if (pName != nullptr && *pName != 0) return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string environment =
        (pEnvironment == nullptr || *pEnvironment == 0) ? tz::machine::DefaultEnvironment() : pEnvironment;
    const std::u16string directory = tz::machine::DriverDirectory(environment);
    if (directory.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
    if (Level != 1) return Fail(ERROR_INVALID_LEVEL);

    // The spooler's driver directories always exist.
    if (const std::string host = tz::machine::HostPath(directory); !host.empty())
        tz::machine::MakeParentDirs(host + "/");

    const size_t needed = (directory.size() + 1) * sizeof(WCHAR);
    *pcbNeeded = static_cast<DWORD>(needed);
    if (pDriverDirectory == nullptr || cbBuf < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(pDriverDirectory, directory.c_str(), needed);
    return TRUE;
}

BOOL GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                                LPDWORD pcbNeeded) {
    using tz::spooler::internal::Wide;
    if (!tz::spooler::internal::SpoolerAnswers()) return FALSE;
    if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::u16string name = Wide(pName);
    std::u16string environment = Wide(pEnvironment);
    WCHAR directory[MAX_PATH];
    DWORD wideNeeded = 0;
    if (!GetPrinterDriverDirectoryW(pName != nullptr ? name.data() : nullptr,
                                    pEnvironment != nullptr ? environment.data() : nullptr, Level,
                                    reinterpret_cast<LPBYTE>(directory), sizeof directory, &wideNeeded))
        return FALSE;
    const std::string narrow = tz::text::Utf16ToCp936(directory);
    *pcbNeeded = static_cast<DWORD>(narrow.size() + 1);
    if (pDriverDirectory == nullptr || cbBuf < *pcbNeeded) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(pDriverDirectory, narrow.c_str(), narrow.size() + 1);
    return TRUE;
}
