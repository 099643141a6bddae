// GlobalAlloc and GlobalFree for fixed blocks, and an allocator that takes
// its storage from them (page surfaces and page rasters are several MB).
#pragma once

#include <cstddef>
#include <new>

#include "platform/base/base.h"

using HGLOBAL = void*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A fixed block of `dwBytes` bytes (the handle is its address), zeroed with
// GMEM_ZEROINIT; null with ERROR_NOT_ENOUGH_MEMORY when it cannot be had
// (fault "GlobalAlloc"). Moveable blocks are not offered.
TZ_EXPORT HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Releases a block of GlobalAlloc; null on success, the handle on failure.
TZ_EXPORT HGLOBAL GlobalFree(HGLOBAL hMem);

// LocalAlloc and LocalFree: the same fixed blocks, for the calls that hand
// their results out in local memory.
using HLOCAL = void*;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
TZ_EXPORT HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
TZ_EXPORT HLOCAL LocalFree(HLOCAL hMem);

namespace tz {

// A standard allocator over GlobalAlloc.
template <typename T>
struct GlobalAllocator {
    using value_type = T;
    GlobalAllocator() = default;
    template <typename U>
    GlobalAllocator(const GlobalAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* block = GlobalAlloc(GMEM_FIXED, n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t) { GlobalFree(p); }
    template <typename U>
    bool operator==(const GlobalAllocator<U>&) const { return true; }
};

}  // namespace tz

// Private heaps, as UNIDRV gives a plug-in one for the life of a property
// sheet: blocks of HeapAlloc belong to their heap until HeapFree, and
// HeapDestroy releases every block still in it.
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
// A new heap (null with ERROR_NOT_ENOUGH_MEMORY; fault "HeapCreate").
TZ_EXPORT HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
TZ_EXPORT BOOL HeapDestroy(HANDLE hHeap);
// A block of the heap, zeroed with HEAP_ZERO_MEMORY; null when it cannot be
// had (fault "HeapAlloc") or the heap is not one of HeapCreate.
TZ_EXPORT LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// Resizes a block of the heap, keeping its bytes (new bytes zeroed with
// HEAP_ZERO_MEMORY); null (the block unchanged) when it cannot (fault
// "HeapReAlloc").
TZ_EXPORT LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
TZ_EXPORT BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// Size of a block of the heap; (SIZE_T)-1 for a block that is not one.
TZ_EXPORT SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
