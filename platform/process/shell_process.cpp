// The machine's shell as a process, and the memory it keeps for this
// process (platform/process/shell_process.h).
#include "platform/process/shell_process.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/process/process_internal.h"
#include "platform/process/processes.h"

namespace tz::process::shell {
namespace {

constexpr DWORD kProcessId = 0x00400004;  // past the host's highest id, a multiple of 4 as Windows ids are
constexpr DWORD kThreadId = 0x00400008;
constexpr uint64_t kPage = 0x1000;
constexpr uint64_t kGranularity = 0x10000;
// Where regions are placed: the user part of a 32-bit address space,
// above the room its image and heaps would take.
constexpr uint64_t kLowest = 0x02000000;
constexpr uint64_t kHighest = 0x7FFF0000;
constexpr uint64_t kMaxTotal = 64ull << 20;

struct Region {
    std::vector<uint8_t> bytes;  // whole pages
    bool own = false;            // the shell's own block
};

struct Memory {
    std::string root;
    std::map<uint64_t, Region> regions;  // by address
    uint64_t total = 0;
};

std::mutex g_lock;

// The memory of the machine root in force, under g_lock: another root
// (the next test's machine) starts with an empty one.
Memory& Current() {
    static Memory memory;
    const std::string root = tz::machine::Root();
    if (memory.root != root) {
        memory.regions.clear();
        memory.total = 0;
        memory.root = root;
    }
    return memory;
}

uint64_t RoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

// The first place, on a 64 KB boundary, with room for `bytes`; 0 when there is none.
uint64_t AllocateIn(Memory& m, uint64_t bytes, bool own) {
    if (bytes == 0 || bytes > kMaxTotal) return 0;
    const uint64_t size = RoundUp(bytes, kPage);
    if (size > kMaxTotal - m.total) return 0;
    uint64_t place = kLowest;
    for (const auto& [base, region] : m.regions) {
        if (place + size <= base) break;
        place = std::max(place, RoundUp(base + region.bytes.size(), kGranularity));
    }
    if (place + size > kHighest) return 0;
    Region& region = m.regions[place];
    region.bytes.assign(size, 0);
    region.own = own;
    m.total += size;
    return place;
}

bool IsOwnBlockIn(const Memory& m, uint64_t address) {
    const auto it = m.regions.find(address);
    return it != m.regions.end() && it->second.own;
}

bool FreeIn(Memory& m, uint64_t address) {
    const auto it = m.regions.find(address);
    if (it == m.regions.end()) return false;
    m.total -= it->second.bytes.size();
    m.regions.erase(it);
    return true;
}

// Runs `part(bytes of the memory, offset into the caller's range, length)`
// over the range's pieces, region after region, up to the first byte that
// lies in none; answers the bytes it covered.
template <typename Part>
size_t Walk(Memory& m, uint64_t address, size_t size, Part part) {
    size_t done = 0;
    while (done < size) {
        const uint64_t at = address + done;
        auto it = m.regions.upper_bound(at);
        if (it == m.regions.begin()) break;
        --it;
        const uint64_t end = it->first + it->second.bytes.size();
        if (at >= end) break;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, end - at));
        part(it->second.bytes.data() + (at - it->first), done, n);
        done += n;
    }
    return done;
}

uint64_t AddressOf(LPCVOID pointer) { return reinterpret_cast<uintptr_t>(pointer); }

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// 0 when the handle reaches the shell's memory with the access needed,
// else the error.
DWORD Reach(HANDLE process, DWORD needed) {
    bool shell = false;
    DWORD access = 0;
    if (!detail::ProcessHandleAccess(process, shell, access)) return ERROR_INVALID_HANDLE;
    if (!shell || (access & needed) != needed) return ERROR_ACCESS_DENIED;
    return 0;
}

// ReadProcessMemory and WriteProcessMemory: `toMemory` says the direction.
BOOL Copy(HANDLE process, DWORD needed, uint64_t address, void* buffer, size_t size, SIZE_T* count, bool toMemory) {
    if (count != nullptr) *count = 0;
    if (const DWORD error = Reach(process, needed)) return Fail(error);
    if (size == 0) return TRUE;
    if (buffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        done = Walk(Current(), address, size, [&](uint8_t* memory, size_t offset, size_t n) {
            if (toMemory) std::memcpy(memory, bytes + offset, n);
            else std::memcpy(bytes + offset, memory, n);
        });
    }
    if (count != nullptr) *count = done;
    return done == size ? TRUE : Fail(ERROR_PARTIAL_COPY);
}

}  // namespace

DWORD ProcessId() { return kProcessId; }
DWORD ThreadId() { return kThreadId; }

uint32_t Allocate(size_t bytes) {
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<uint32_t>(AllocateIn(Current(), bytes, true));
}

bool IsOwnBlock(uint32_t address) {
    std::lock_guard<std::mutex> hold(g_lock);
    return IsOwnBlockIn(Current(), address);
}

bool FreeBlock(uint32_t address) {
    std::lock_guard<std::mutex> hold(g_lock);
    return IsOwnBlockIn(Current(), address) && FreeIn(Current(), address);
}

bool Write(uint32_t address, const void* bytes, size_t size) {
    std::lock_guard<std::mutex> hold(g_lock);
    Memory& m = Current();
    if (Walk(m, address, size, [](uint8_t*, size_t, size_t) {}) != size) return false;
    const auto* from = static_cast<const uint8_t*>(bytes);
    Walk(m, address, size, [&](uint8_t* memory, size_t offset, size_t n) { std::memcpy(memory, from + offset, n); });
    return true;
}

}  // namespace tz::process::shell

using namespace tz::process::shell;

LPVOID VirtualAllocEx(HANDLE hProcess, LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
    if (const DWORD error = Reach(hProcess, PROCESS_VM_OPERATION)) {
        SetLastError(error);
        return nullptr;
    }
    const bool commits = flAllocationType == MEM_COMMIT || flAllocationType == (MEM_COMMIT | MEM_RESERVE);
    if (!commits || (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY) || dwSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (lpAddress != nullptr) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    uint64_t address = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        address = AllocateIn(Current(), dwSize, false);
    }
    if (address == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<LPVOID>(static_cast<uintptr_t>(address));
}

BOOL VirtualFreeEx(HANDLE hProcess, LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    if (const DWORD error = Reach(hProcess, PROCESS_VM_OPERATION)) return Fail(error);
    if (dwFreeType != MEM_RELEASE || dwSize != 0) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> hold(g_lock);
    return FreeIn(Current(), AddressOf(lpAddress)) ? TRUE : Fail(ERROR_INVALID_ADDRESS);
}

BOOL ReadProcessMemory(HANDLE hProcess, LPCVOID lpBaseAddress, LPVOID lpBuffer, SIZE_T nSize,
                       SIZE_T* lpNumberOfBytesRead) {
    return Copy(hProcess, PROCESS_VM_READ, AddressOf(lpBaseAddress), lpBuffer, nSize, lpNumberOfBytesRead, false);
}

BOOL WriteProcessMemory(HANDLE hProcess, LPVOID lpBaseAddress, LPCVOID lpBuffer, SIZE_T nSize,
                        SIZE_T* lpNumberOfBytesWritten) {
    return Copy(hProcess, PROCESS_VM_WRITE | PROCESS_VM_OPERATION, AddressOf(lpBaseAddress),
                const_cast<void*>(lpBuffer), nSize, lpNumberOfBytesWritten, true);
}
