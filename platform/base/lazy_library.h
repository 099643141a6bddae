// Libraries of this system that only some calls need (FreeType and
// fontconfig to draw text, SQLCipher for databases, libcrypto for data
// protection, libpng for PNG images) are opened when one of those calls is
// first made, not when a process starts, so that a process that never draws
// text or opens a database does not pay for loading them.
//
// A library's calls are a table of function pointers, each of the type the
// library's own header declares and looked up under its own name:
//
//   #define TZ_FREETYPE_CALLS(X) X(FT_Init_FreeType) X(FT_New_Face)
//   TZ_LAZY_LIBRARY(FreeTypeCalls, TZ_FREETYPE_CALLS);
//   const FreeTypeCalls* ft = tz::lazy::Calls<FreeTypeCalls>("libfreetype.so.6");
//   if (ft != nullptr) ft->FT_Init_FreeType(&library);
//
// Calls() opens the library the first time it is asked for (once per
// process, thread-safe) and keeps it open; it answers null when the library
// or one of the table's calls cannot be found, and callers fail as they do
// when the library's own first call fails. Header-only: code that is built
// without the platform library uses it too.
#pragma once

#include <dlfcn.h>

namespace tz::lazy {

// The library's handle, local to its own lookups; null when it is missing.
inline void* Open(const char* soname) { return ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL); }

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    return fn != nullptr;
}

// The table of Table's calls in the library `soname`, or null.
template <typename Table>
const Table* Calls(const char* soname) {
    static const Table* const table = [soname]() -> const Table* {
        static Table calls;
        return calls.Load(Open(soname)) ? &calls : nullptr;
    }();
    return table;
}

}  // namespace tz::lazy

#define TZ_LAZY_FIELD(name) decltype(&::name) name = nullptr;
#define TZ_LAZY_RESOLVE(name) &&::tz::lazy::Resolve(library, #name, name)
// A table named Table of the calls that CALLS(X) lists as X(name) X(name) ...
#define TZ_LAZY_LIBRARY(Table, CALLS)                                                    \
    struct Table {                                                                       \
        CALLS(TZ_LAZY_FIELD)                                                             \
        bool Load(void* library) { return library != nullptr CALLS(TZ_LAZY_RESOLVE); } \
    }
