// The process token's privileges and the recorded restart requests.
#include "platform/process/tokens.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/machine/machine.h"
#include "platform/process/process_internal.h"
#include "platform/process/process_table.h"
#include "platform/process/processes.h"
#include "platform/text/text.h"

namespace tz::process {
namespace {

// The tag placed in each Token, so that AdjustTokenPrivileges can check that a handle found in the
// map is a token record.
constexpr uint32_t kTokenMagic = 0x4E4B4F54;  // "TOKN"

// An entry that is not held can still be looked up by name, but adjusting it reports
// ERROR_NOT_ALL_ASSIGNED.
struct Privilege {
    const char* name;
    DWORD luid;
    bool held;            // an administrator's token holds it
    bool enabledAtStart;  // enabled by default
};

// The privileges of Windows with their well-known LUIDs.
constexpr Privilege kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2, false, false},
    {"SeAssignPrimaryTokenPrivilege", 3, false, false},
    {"SeLockMemoryPrivilege", 4, false, false},
    {"SeIncreaseQuotaPrivilege", 5, true, false},
    {"SeMachineAccountPrivilege", 6, false, false},
    {"SeTcbPrivilege", 7, false, false},
    {"SeSecurityPrivilege", 8, true, false},
    {"SeTakeOwnershipPrivilege", 9, true, false},
    {"SeLoadDriverPrivilege", 10, true, false},
    {"SeSystemProfilePrivilege", 11, true, false},
    {"SeSystemtimePrivilege", 12, true, false},
    {"SeProfileSingleProcessPrivilege", 13, true, false},
    {"SeIncreaseBasePriorityPrivilege", 14, true, false},
    {"SeCreatePagefilePrivilege", 15, true, false},
    {"SeCreatePermanentPrivilege", 16, false, false},
    {"SeBackupPrivilege", 17, true, false},
    {"SeRestorePrivilege", 18, true, false},
    {"SeShutdownPrivilege", 19, true, false},
    {"SeDebugPrivilege", 20, true, false},
    {"SeAuditPrivilege", 21, false, false},
    {"SeSystemEnvironmentPrivilege", 22, true, false},
    {"SeChangeNotifyPrivilege", 23, true, true},
    {"SeRemoteShutdownPrivilege", 24, true, false},
    {"SeUndockPrivilege", 25, true, false},
    {"SeSyncAgentPrivilege", 26, false, false},
    {"SeEnableDelegationPrivilege", 27, false, false},
    {"SeManageVolumePrivilege", 28, true, false},
    {"SeImpersonatePrivilege", 29, true, true},
    {"SeCreateGlobalPrivilege", 30, true, true},
    {"SeTrustedCredManAccessPrivilege", 31, false, false},
    {"SeRelabelPrivilege", 32, false, false},
    {"SeIncreaseWorkingSetPrivilege", 33, true, false},
    {"SeTimeZonePrivilege", 34, true, false},
    {"SeCreateSymbolicLinkPrivilege", 35, true, false},
};
constexpr size_t kPrivilegeCount = sizeof kPrivileges / sizeof kPrivileges[0];
// The LUID of SeShutdownPrivilege in the table above; ExitWindowsEx looks the privilege up by this
// value.
constexpr DWORD kShutdownLuid = 19;

// Indexed like kPrivileges; there is one instance for the process, shared by every token handle
// and guarded by g_lock.
struct TokenState {
    bool held[kPrivilegeCount];
    bool enabled[kPrivilegeCount];
};

TokenState StartState() {
    TokenState s{};
    for (size_t i = 0; i < kPrivilegeCount; ++i) {
        s.held[i] = kPrivileges[i].held;
        s.enabled[i] = kPrivileges[i].enabledAtStart;
    }
    return s;
}

// A token handle is the address of its Token; the map in Tokens() owns the record until CloseToken
// erases the entry.
struct Token {
    uint32_t magic = kTokenMagic;
    DWORD access = 0;
};

// Guards both State() and Tokens().
std::mutex g_lock;
TokenState& State() {
    static TokenState state = StartState();
    return state;
}
std::map<const void*, std::unique_ptr<Token>>& Tokens() {
    static std::map<const void*, std::unique_ptr<Token>> tokens;
    return tokens;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The position of a LUID in kPrivileges, or -1 when its high part is non-zero or its low part
// matches no entry.
int IndexOf(const LUID& luid) {
    if (luid.HighPart != 0) return -1;
    for (size_t i = 0; i < kPrivilegeCount; ++i)
        if (kPrivileges[i].luid == luid.LowPart) return static_cast<int>(i);
    return -1;
}

// The null-pointer check comes first, so a null LUID with a remote system name reports
// ERROR_INVALID_PARAMETER.
BOOL Lookup(bool localMachine, const std::string& name, PLUID luid) {
    if (luid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!localMachine) return Fail(RPC_S_SERVER_UNAVAILABLE);
    for (const Privilege& p : kPrivileges) {
        if (tz::text::SameAsciiNoCase(name, std::string(p.name))) {
            luid->LowPart = p.luid;
            luid->HighPart = 0;
            return TRUE;
        }
    }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

std::string RequestsPath() { return tz::machine::StatePath("exit_windows.txt"); }

// Prefers the image path kept for the process, else the host path of the running executable;
// readlink writes no terminating zero, so its count gives the length, and a failed read gives an
// empty text.
std::string ProgramOfThisProcess() {
    const std::u16string image = detail::OwnImagePath();
    if (!image.empty()) return tz::text::Utf16ToUtf8(image);
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Eight upper-case hex digits after a 0x prefix: 6 becomes "0x00000006".
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

namespace detail {

// Resets every privilege to the start state; existing token handles stay valid and see the reset.
void RestoreTokenPrivileges() {
    std::lock_guard<std::mutex> hold(g_lock);
    State() = StartState();
}

// Answers whether the handle was a token; the Token record is freed with its map entry.
bool CloseToken(HANDLE handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    return Tokens().erase(handle) != 0;
}

}  // namespace detail

std::vector<ExitWindowsRequest> ExitWindowsRequests() {
    std::vector<ExitWindowsRequest> requests;
    std::string bytes;
    // A failed read gives no requests.
    if (!tz::machine::ReadWholeFile(RequestsPath(), bytes, 1 << 20)) return requests;
    ExitWindowsRequest current;
    bool open = false;
    size_t pos = 0;
    // Runs until pos passes the size, so a last line without a newline is still read; each line is
    // split at its first '='.
    while (pos <= bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = line.find('=');
        // A line without '=' ends a block, and a block is kept only when one of its lines had '=',
        // so runs of blank lines add nothing.
        if (eq == std::string::npos) {
            if (open) requests.push_back(current);
            current = ExitWindowsRequest();
            open = false;
            continue;
        }
        const std::string name = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        open = true;
        // Flags and Reason are parsed with base 0 so that the written 0x form reads back as hex,
        // while ProcessId is decimal; unknown names are skipped but still open a block.
        if (name == "Flags") current.flags = static_cast<UINT>(std::strtoul(value.c_str(), nullptr, 0));
        else if (name == "Reason") current.reason = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 0));
        else if (name == "Program") current.program = tz::text::Utf8ToUtf16(value);
        else if (name == "ProcessId") current.processId = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    }
    if (open) requests.push_back(current);
    return requests;
}

}  // namespace tz::process

using tz::process::Fail;

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle) {
    using namespace tz::process;
    // The checks run in order: injected fault, null out pointer, a handle of a known process, and
    // then this process only.
    if (const DWORD error = tz::fault::Take("OpenProcessToken")) return Fail(error);
    if (TokenHandle == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    int bits = 0;
    if (!detail::BitsOfProcess(ProcessHandle, bits)) return Fail(ERROR_INVALID_HANDLE);
    if (!detail::IsThisProcess(ProcessHandle)) return Fail(ERROR_ACCESS_DENIED);
    auto token = std::make_unique<Token>();
    // MAXIMUM_ALLOWED is granted TOKEN_ALL_ACCESS; any other mask is kept as given.
    token->access = DesiredAccess == MAXIMUM_ALLOWED ? TOKEN_ALL_ACCESS : DesiredAccess;
    HANDLE key = token.get();
    // The record is made before the lock is taken; the map takes ownership, and the record's
    // address is the handle.
    std::lock_guard<std::mutex> hold(g_lock);
    Tokens()[key] = std::move(token);
    *TokenHandle = key;
    return TRUE;
}

BOOL LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
    if (lpName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // A null or empty system name means this machine; any other name fails with
    // RPC_S_SERVER_UNAVAILABLE.
    return tz::process::Lookup(lpSystemName == nullptr || *lpSystemName == '\0', lpName, lpLuid);
}

BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid) {
    if (lpName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return tz::process::Lookup(lpSystemName == nullptr || *lpSystemName == u'\0',
                               tz::text::Utf16ToUtf8(lpName), lpLuid);
}

BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                           DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
    using namespace tz::process;
    if (const DWORD error = tz::fault::Take("AdjustTokenPrivileges")) return Fail(error);
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Tokens().find(TokenHandle);
    // The handle must be a key of the map whose record carries the tag; a closed handle fails.
    if (it == Tokens().end() || it->second->magic != kTokenMagic) return Fail(ERROR_INVALID_HANDLE);
    const DWORD access = it->second->access;
    if ((access & TOKEN_ADJUST_PRIVILEGES) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (PreviousState != nullptr && (access & TOKEN_QUERY) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (!DisableAllPrivileges && NewState == nullptr) return Fail(ERROR_INVALID_PARAMETER);

    // The changes, worked out before any is made.
    TokenState next = State();
    std::vector<LUID_AND_ATTRIBUTES> previous;
    bool notAll = false;
    // Removal clears held and enabled together. An entry for PreviousState is recorded when the
    // enabled state changed or the privilege was removed, with SE_PRIVILEGE_ENABLED when it had
    // been on; enabling an already enabled privilege records nothing.
    const auto change = [&](size_t i, bool enable, bool remove) {
        const bool was = next.enabled[i];
        if (remove) next.held[i] = false;
        next.enabled[i] = enable && !remove;
        if (was != next.enabled[i] || remove)
            previous.push_back(LUID_AND_ATTRIBUTES{{kPrivileges[i].luid, 0}, was ? SE_PRIVILEGE_ENABLED : 0u});
    };
    // DisableAllPrivileges ignores NewState and turns off each privilege that is held and enabled;
    // from the start state these are SeChangeNotify, SeImpersonate and SeCreateGlobal, three
    // entries.
    if (DisableAllPrivileges) {
        for (size_t i = 0; i < kPrivilegeCount; ++i)
            if (next.held[i] && next.enabled[i]) change(i, false, false);
    } else {
        for (DWORD n = 0; n < NewState->PrivilegeCount; ++n) {
            const LUID_AND_ATTRIBUTES& wanted = NewState->Privileges[n];
            const int i = IndexOf(wanted.Luid);
            // An unknown LUID, one not held, or one removed earlier in the same list is skipped
            // and reported as ERROR_NOT_ALL_ASSIGNED after success.
            if (i < 0 || !next.held[static_cast<size_t>(i)]) {
                notAll = true;
                continue;
            }
            change(static_cast<size_t>(i), (wanted.Attributes & SE_PRIVILEGE_ENABLED) != 0,
                   (wanted.Attributes & SE_PRIVILEGE_REMOVED) != 0);
        }
    }
    if (PreviousState != nullptr) {
        // The size is a count DWORD plus one LUID_AND_ATTRIBUTES per recorded change; ReturnLength
        // gets it even when the buffer is too small.
        const DWORD needed = static_cast<DWORD>(sizeof(DWORD) + previous.size() * sizeof(LUID_AND_ATTRIBUTES));
        if (ReturnLength != nullptr) *ReturnLength = needed;
        if (BufferLength < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
        PreviousState->PrivilegeCount = static_cast<DWORD>(previous.size());
        for (size_t n = 0; n < previous.size(); ++n) PreviousState->Privileges[n] = previous[n];
    }
    State() = next;
    // The last error is set on success too, so a caller reads it to learn whether every privilege
    // was adjusted.
    SetLastError(notAll ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
    return TRUE;
}

BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason) {
    using namespace tz::process;
    if (const DWORD error = tz::fault::Take("ExitWindowsEx")) return Fail(error);
    // Only shutdown, reboot and power-off need the privilege; logging off, with or without the
    // force flags, goes straight to recording.
    if ((uFlags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) != 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        // The LUID is always found, since the table holds 19; the privilege must be both held and
        // enabled, so an earlier AdjustTokenPrivileges call that enables it is needed.
        const int i = IndexOf(LUID{kShutdownLuid, 0});
        if (!State().held[static_cast<size_t>(i)] || !State().enabled[static_cast<size_t>(i)])
            return Fail(ERROR_PRIVILEGE_NOT_HELD);
    }
    const std::string path = RequestsPath();
    if (path.empty()) return Fail(ERROR_ACCESS_DENIED);
    // The file is read, extended and rewritten under the table lock; a failed read leaves bytes
    // empty, so the file then starts with this block.
    const table::TableLock lock;
    std::string bytes;
    tz::machine::ReadWholeFile(path, bytes, 1 << 20);
    bytes += "Flags=" + Hex(uFlags) + "\n";
    bytes += "Reason=" + Hex(dwReason) + "\n";
    bytes += "Program=" + ProgramOfThisProcess() + "\n";
    // The id is the host process id, and the blank line closes the block for ExitWindowsRequests.
    bytes += "ProcessId=" + std::to_string(::getpid()) + "\n\n";
    // Nothing is written when the lock was not obtained; that and a failed write both report
    // ERROR_ACCESS_DENIED.
    if (!lock.held() || !tz::machine::WriteFileAtomic(path, bytes)) return Fail(ERROR_ACCESS_DENIED);
    return TRUE;
}
