// Snapshots of the machine's processes.
#include "platform/process/toolhelp.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/process/process_internal.h"
#include "platform/process/processes.h"
#include "platform/text/text.h"

namespace tz::process {
namespace {

// Set by default in each Snapshot and checked by Take, so a handle found in the map whose record
// lacks it is refused with ERROR_INVALID_HANDLE.
constexpr uint32_t kSnapshotMagic = 0x50414E53;  // "SNAP"

// The process list copied when the snapshot was made, and the index of the record that the next
// Process32Next call fills.
struct Snapshot {
    uint32_t magic = kSnapshotMagic;
    std::vector<RunningProcess> processes;
    size_t next = 0;
};

// Guards the snapshot map and each snapshot's cursor; creation, Take and CloseSnapshot all hold it
// while they touch them.
std::mutex g_lock;
// Built on first use, so it exists whatever order other files' static objects start in. The key is
// the snapshot's own address, which is also the handle given out.
std::map<const void*, std::unique_ptr<Snapshot>>& Snapshots() {
    static std::map<const void*, std::unique_ptr<Snapshot>> snapshots;
    return snapshots;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The text after the last backslash or slash, or the whole path when it has neither:
// "C:\Tools\Run.exe" gives "Run.exe".
std::u16string FileNameOf(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Fills the record of the snapshot's process at `first` (0) or the next one.
template <typename Entry, typename Name>
BOOL Take(HANDLE h, Entry* entry, bool first, Name name) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Snapshots().find(h);
    if (it == Snapshots().end() || it->second->magic != kSnapshotMagic) return Fail(ERROR_INVALID_HANDLE);
    if (entry == nullptr || entry->dwSize < sizeof(Entry)) return Fail(ERROR_BAD_LENGTH);
    Snapshot& s = *it->second;
    // Process32First puts the cursor back to 0, so a walk can restart however far Next has gone.
    if (first) s.next = 0;
    if (s.next >= s.processes.size()) return Fail(ERROR_NO_MORE_FILES);
    const RunningProcess& p = s.processes[s.next++];
    const DWORD size = entry->dwSize;
    // Only sizeof(Entry) bytes are cleared, whatever dwSize says. The fields not filled below
    // (usage, heap, module, flags) read 0. dwSize is saved first and put back.
    std::memset(entry, 0, sizeof(Entry));
    entry->dwSize = size;
    entry->th32ProcessID = p.id;
    entry->cntThreads = p.threads;
    entry->th32ParentProcessID = p.parentId;
    entry->pcPriClassBase = 8;
    const auto text = name(FileNameOf(p.image));
    // At most MAX_PATH - 1 units are copied, so the last unit of szExeFile keeps the 0 from the
    // memset and the name stays terminated.
    const size_t count = std::min(text.size(), static_cast<size_t>(MAX_PATH - 1));
    std::memcpy(entry->szExeFile, text.data(), count * sizeof(text[0]));
    return TRUE;
}

std::string Narrow(const std::u16string& s) { return tz::text::Utf16ToCp936(s); }
std::u16string Wide(const std::u16string& s) { return s; }

}  // namespace

namespace detail {
// Erasing the entry frees the record; false when the handle is no snapshot in the map.
bool CloseSnapshot(HANDLE handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    return Snapshots().erase(handle) != 0;
}
}  // namespace detail

}  // namespace tz::process

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
    if ((dwFlags & TH32CS_SNAPPROCESS) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_unique<tz::process::Snapshot>();
    // The list is taken once, here, so every walk of this handle sees the processes as they were
    // at creation.
    snapshot->processes = tz::process::RunningProcesses();
    // The record's address serves as the handle; it stays the same after the move because moving
    // the unique_ptr does not move the Snapshot.
    HANDLE key = snapshot.get();
    std::lock_guard<std::mutex> hold(tz::process::g_lock);
    tz::process::Snapshots()[key] = std::move(snapshot);
    return key;
}

BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    return tz::process::Take(hSnapshot, lppe, true, tz::process::Narrow);
}

BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    return tz::process::Take(hSnapshot, lppe, false, tz::process::Narrow);
}

BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
    return tz::process::Take(hSnapshot, lppe, true, tz::process::Wide);
}

BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
    return tz::process::Take(hSnapshot, lppe, false, tz::process::Wide);
}
