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
// Either test, the Clang feature check or the GCC macro, turns off the mapped path, so every block
// comes from malloc or calloc.
#define TZ_HEAP_ONLY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TZ_HEAP_ONLY 1
#endif

namespace {

#ifndef TZ_HEAP_ONLY
// The huge-page size, and also the size from which GlobalAlloc maps a block of its own.
constexpr size_t kHugePage = size_t{2} << 20;
#endif

// The whole mapping behind a mapped block, which starts before the aligned address handed out;
// GlobalFree needs both fields to unmap it.
struct Mapping {
    void* base;
    size_t length;
};

std::mutex g_lock;
// Keyed by the aligned block address, so GlobalFree tells mapped blocks from heap blocks by
// lookup. The map is never destroyed, so a GlobalFree run from a static destructor still finds it.
std::unordered_map<void*, Mapping>& Mappings() {
    static auto* map = new std::unordered_map<void*, Mapping>();  // lives to the end of the process
    return *map;
}

#ifndef TZ_HEAP_ONLY
// A mapping of its own for a block, aligned to a huge page.
void* MapLarge(size_t bytes) {
    if (bytes > SIZE_MAX / 2) return nullptr;  // no such mapping; and the sums below stay in range
    // The size is rounded up to whole huge pages, plus one more huge page of slack for the
    // alignment below. For 3 MB this rounds to 4 MB and maps 6 MB.
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(base);
    // Rounds the mapping start up to the next 2 MB boundary. The 2 MB of slack keeps the rounded
    // block (4 MB in the example) inside the mapping, and the unused head and tail stay mapped
    // until GlobalFree.
    void* block = reinterpret_cast<void*>((address + kHugePage - 1) / kHugePage * kHugePage);
    ::madvise(block, (bytes + kHugePage - 1) / kHugePage * kHugePage, MADV_HUGEPAGE);
    std::lock_guard<std::mutex> hold(g_lock);
    // Recorded under the lock, so GlobalFree on another thread can find it.
    Mappings().emplace(block, Mapping{base, length});
    return block;
}
#endif

}  // namespace

// A mapped block is zero whether or not GMEM_ZEROINIT is given. A request of 0 bytes still gets a
// 1-byte heap block, so a successful call never answers null.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    // A nonzero code from tz::fault::Take fails the call with that code as the last error, before
    // anything is allocated.
    if (const DWORD error = tz::fault::Take("GlobalAlloc"); error != 0) {
        SetLastError(error);
        return nullptr;
    }
    void* block = nullptr;
#ifndef TZ_HEAP_ONLY
    if (dwBytes >= kHugePage) block = MapLarge(dwBytes);
#endif
    // Reached for small blocks, under the sanitizer, and when mapping fails, so a large request
    // falls back to the heap.
    if (block == nullptr)
        block = (uFlags & GMEM_ZEROINIT) != 0 ? std::calloc(dwBytes == 0 ? 1 : dwBytes, 1)
                                              : std::malloc(dwBytes == 0 ? 1 : dwBytes);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// The mapping table decides how a block is released: a mapped block is unmapped whole through its
// recorded base and length, and anything else goes to free.
HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (hMem == nullptr) return nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = Mappings().find(hMem);
        if (it != Mappings().end()) {
            // Copied out before erase, because the entry is gone afterwards.
            const Mapping mapping = it->second;
            Mappings().erase(it);
            ::munmap(mapping.base, mapping.length);
            return nullptr;
        }
    }
    std::free(hMem);
    return nullptr;
}

// ---- private heaps -------------------------------------------------------------

namespace {

// A heap only records its blocks and their requested sizes; the storage itself comes from malloc,
// so a heap is a set of blocks to be freed together.
struct Heap {
    std::unordered_map<void*, size_t> blocks;  // block -> size
};

// Guards g_heaps and every Heap's block map; each heap call holds it across its lookup and update.
std::mutex g_heapsLock;
std::unordered_map<HANDLE, Heap*> g_heaps;

Heap* FindHeap(HANDLE h) {
    const auto it = g_heaps.find(h);
    return it == g_heaps.end() ? nullptr : it->second;
}

}  // namespace

// The options and sizes are ignored. The handle is the Heap's own address, and its entry in
// g_heaps lets later calls tell a live heap from any other value.
HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T) {
    if (const DWORD error = tz::fault::Take("HeapCreate"); error != 0) {
        SetLastError(error);
        return nullptr;
    }
    Heap* heap = new (std::nothrow) Heap();
    if (heap == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_heapsLock);
    g_heaps.emplace(static_cast<HANDLE>(heap), heap);
    return heap;
}

BOOL HeapDestroy(HANDLE hHeap) {
    Heap* heap = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_heapsLock);
        heap = FindHeap(hHeap);
        if (heap == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Once it is removed under the lock, no other call can reach the heap, so its blocks are
        // freed and the heap deleted outside the lock.
        g_heaps.erase(hHeap);
    }
    for (const auto& [block, size] : heap->blocks) std::free(block);
    delete heap;
    return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (const DWORD error = tz::fault::Take("HeapAlloc"); error != 0) {
        SetLastError(error);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_heapsLock);
    Heap* heap = FindHeap(hHeap);
    if (heap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A 0-byte request gets 1 byte, but the size recorded is 0, and that is what HeapSize answers.
    void* block = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, dwBytes ? dwBytes : 1) : std::malloc(dwBytes ? dwBytes : 1);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    heap->blocks.emplace(block, dwBytes);
    return block;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    if (const DWORD error = tz::fault::Take("HeapReAlloc"); error != 0) {
        SetLastError(error);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_heapsLock);
    Heap* heap = FindHeap(hHeap);
    const auto it = heap != nullptr ? heap->blocks.find(lpMem) : decltype(heap->blocks.end()){};
    if (heap == nullptr || it == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const size_t old = it->second;
    // When realloc fails the old block remains valid and stays recorded under its old size.
    void* block = std::realloc(lpMem, dwBytes ? dwBytes : 1);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Only bytes past the old size are zeroed: growing a 10-byte block to 16 with HEAP_ZERO_MEMORY
    // clears bytes 10 to 15.
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old) std::memset(static_cast<BYTE*>(block) + old, 0, dwBytes - old);
    // Re-keyed because realloc may have moved the block.
    heap->blocks.erase(it);
    heap->blocks.emplace(block, dwBytes);
    return block;
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    // Null succeeds as a no-op. A block freed twice is no longer in the map the second time and is
    // refused.
    if (lpMem == nullptr) return TRUE;
    std::lock_guard<std::mutex> lock(g_heapsLock);
    Heap* heap = FindHeap(hHeap);
    if (heap == nullptr || heap->blocks.erase(lpMem) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::free(lpMem);
    return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
    std::lock_guard<std::mutex> lock(g_heapsLock);
    Heap* heap = FindHeap(hHeap);
    if (heap == nullptr) return static_cast<SIZE_T>(-1);
    const auto it = heap->blocks.find(const_cast<LPVOID>(lpMem));
    return it == heap->blocks.end() ? static_cast<SIZE_T>(-1) : it->second;
}

// Only the zero-init flag is passed on; it has the same value in both flag sets.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return GlobalAlloc(uFlags & LMEM_ZEROINIT, uBytes); }

HLOCAL LocalFree(HLOCAL hMem) { return GlobalFree(hMem); }
