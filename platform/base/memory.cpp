// Fixed global memory blocks. Blocks of 2 MB or more are mapped pages of
// their own, aligned to and advised for huge pages: they come zeroed from the
// system, as large blocks do on Windows, and a page raster of several MB
// then costs a few page faults instead of a thousand. Under
// AddressSanitizer every block comes from the instrumented heap instead, so
// that overruns are caught.
#include "platform/base/memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TZ_HEAP_ONLY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TZ_HEAP_ONLY 1
#endif

namespace {

#ifndef TZ_HEAP_ONLY
constexpr size_t kHugePage = size_t{2} << 20;
#endif

struct Mapping {
    void* base;
    size_t length;
};

std::mutex g_lock;
std::unordered_map<void*, Mapping>& Mappings() {
    static auto* map = new std::unordered_map<void*, Mapping>();  // lives to the end of the process
    return *map;
}

#ifndef TZ_HEAP_ONLY
// A mapping of its own for a block, aligned to a huge page.
void* MapLarge(size_t bytes) {
    if (bytes > SIZE_MAX / 2) return nullptr;  // no such mapping; and the sums below stay in range
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(base);
    void* block = reinterpret_cast<void*>((address + kHugePage - 1) / kHugePage * kHugePage);
    ::madvise(block, (bytes + kHugePage - 1) / kHugePage * kHugePage, MADV_HUGEPAGE);
    std::lock_guard<std::mutex> hold(g_lock);
    Mappings().emplace(block, Mapping{base, length});
    return block;
}
#endif

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if (const DWORD error = tz::fault::Take("GlobalAlloc"); error != 0) {
        SetLastError(error);
        return nullptr;
    }
    void* block = nullptr;
#ifndef TZ_HEAP_ONLY
    if (dwBytes >= kHugePage) block = MapLarge(dwBytes);
#endif
    if (block == nullptr)
        block = (uFlags & GMEM_ZEROINIT) != 0 ? std::calloc(dwBytes == 0 ? 1 : dwBytes, 1)
                                              : std::malloc(dwBytes == 0 ? 1 : dwBytes);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (hMem == nullptr) return nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = Mappings().find(hMem);
        if (it != Mappings().end()) {
            const Mapping mapping = it->second;
            Mappings().erase(it);
            ::munmap(mapping.base, mapping.length);
            return nullptr;
        }
    }
    std::free(hMem);
    return nullptr;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return GlobalAlloc(uFlags & LMEM_ZEROINIT, uBytes); }

HLOCAL LocalFree(HLOCAL hMem) { return GlobalFree(hMem); }
