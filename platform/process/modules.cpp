// Modules: kernel32.dll of the platform, and host shared libraries of the
// machine over dlopen.
#include "platform/process/modules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/windef.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/current_directory.h"
#include "platform/process/image.h"
#include "platform/process/process_internal.h"
#include "platform/process/processes.h"
#include "platform/process/system_info.h"
#include "platform/process/toolhelp.h"
#include "platform/process/wow64.h"
#include "platform/text/text.h"

namespace tz::process {
namespace {

// Stamped into each Module, so FreeLibrary and GetProcAddress can check that a map entry they find
// holds a live Module.
constexpr uint32_t kModuleMagic = 0x4C444F4D;  // "MODL"

// One loaded library. The map in Modules() keys it by its own address, and that address is the
// HMODULE handed out. loads counts the LoadLibrary calls that returned it, and the entry is erased
// when FreeLibrary brings the count to zero.
struct Module {
    uint32_t magic = kModuleMagic;
    void* library = nullptr;  // from dlopen
    std::u16string path;      // Windows path
    int loads = 0;
};

// kernel32.dll and the program's module are no loaded files.
char g_kernel32;
char g_program;
// Two distinct static bytes give these handles addresses that no heap-allocated Module can share,
// so a plain comparison tells them apart from loaded modules.
HMODULE const kKernel32 = &g_kernel32;
HMODULE const kProgram = &g_program;

// Guards every read and change of the Modules() map.
std::mutex g_lock;
// A function-local static, so the map is built on first use whatever the order of static
// initialisation across files.
std::map<const void*, std::unique_ptr<Module>>& Modules() {
    static std::map<const void*, std::unique_ptr<Module>> modules;
    return modules;
}

// When the machine's kernel32 has an export: at every version, from version 5.1 on, or by the rule
// for the file-system redirection pair. Present decides which.
enum class Since { Always, V51, Wow64Switch };

struct Export {
    const char* name;
    FARPROC address;
    Since since;
};

// Through void (*)(), which stands for any function type.
template <typename F>
FARPROC Address(F* f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

// The names GetProcAddress answers for kernel32.dll. Each pairs the platform's own function with
// the rule for whether the machine shows it. The table is built once and searched in order.
const std::vector<Export>& Kernel32Exports() {
    static const std::vector<Export> exports = {
        {"CreateProcessA", Address(&CreateProcessA), Since::Always},
        {"CreateProcessW", Address(&CreateProcessW), Since::Always},
        {"CreateToolhelp32Snapshot", Address(&CreateToolhelp32Snapshot), Since::Always},
        {"FreeLibrary", Address(&FreeLibrary), Since::Always},
        {"GetCommandLineA", Address(&GetCommandLineA), Since::Always},
        {"GetCommandLineW", Address(&GetCommandLineW), Since::Always},
        {"GetCurrentDirectoryA", Address(&GetCurrentDirectoryA), Since::Always},
        {"GetCurrentDirectoryW", Address(&GetCurrentDirectoryW), Since::Always},
        {"GetCurrentProcess", Address(&GetCurrentProcess), Since::Always},
        {"GetCurrentProcessId", Address(&GetCurrentProcessId), Since::Always},
        {"GetExitCodeProcess", Address(&GetExitCodeProcess), Since::Always},
        {"GetModuleHandleA", Address(&GetModuleHandleA), Since::Always},
        {"GetModuleHandleW", Address(&GetModuleHandleW), Since::Always},
        {"GetNativeSystemInfo", Address(&GetNativeSystemInfo), Since::V51},
        {"GetProcAddress", Address(&GetProcAddress), Since::Always},
        {"GetSystemDirectoryA", Address(&GetSystemDirectoryA), Since::Always},
        {"GetSystemDirectoryW", Address(&GetSystemDirectoryW), Since::Always},
        {"GetSystemInfo", Address(&GetSystemInfo), Since::Always},
        {"GetSystemWow64DirectoryA", Address(&GetSystemWow64DirectoryA), Since::V51},
        {"GetSystemWow64DirectoryW", Address(&GetSystemWow64DirectoryW), Since::V51},
        {"GetVersionExA", Address(&GetVersionExA), Since::Always},
        {"GetVersionExW", Address(&GetVersionExW), Since::Always},
        {"GetWindowsDirectoryA", Address(&GetWindowsDirectoryA), Since::Always},
        {"GetWindowsDirectoryW", Address(&GetWindowsDirectoryW), Since::Always},
        {"IsWow64Process", Address(&IsWow64Process), Since::V51},
        {"LoadLibraryA", Address(&LoadLibraryA), Since::Always},
        {"LoadLibraryW", Address(&LoadLibraryW), Since::Always},
        {"OpenProcess", Address(&OpenProcess), Since::Always},
        {"Process32First", Address(&Process32First), Since::Always},
        {"Process32FirstW", Address(&Process32FirstW), Since::Always},
        {"Process32Next", Address(&Process32Next), Since::Always},
        {"Process32NextW", Address(&Process32NextW), Since::Always},
        {"SetCurrentDirectoryA", Address(&SetCurrentDirectoryA), Since::Always},
        {"SetCurrentDirectoryW", Address(&SetCurrentDirectoryW), Since::Always},
        {"TerminateProcess", Address(&TerminateProcess), Since::Always},
        {"Wow64DisableWow64FsRedirection", Address(&Wow64DisableWow64FsRedirection), Since::Wow64Switch},
        {"Wow64RevertWow64FsRedirection", Address(&Wow64RevertWow64FsRedirection), Since::Wow64Switch},
    };
    return exports;
}

// Compares the machine's version with a minimum. For example, 5.0 fails V51 because the majors are
// equal and 0 < 1, while 6.0 passes Wow64Switch even on a 32-bit machine.
bool Present(Since since) {
    const WindowsVersion v = MachineVersion();
    const auto atLeast = [&](DWORD major, DWORD minor) {
        return v.major > major || (v.major == major && v.minor >= minor);
    };
    switch (since) {
        case Since::Always: return true;
        case Since::V51: return atLeast(5, 1);
        // On a 64-bit machine the pair is present at any version; on a 32-bit one only from 6.0.
        case Since::Wow64Switch: return Is64BitMachine() || atLeast(6, 0);
    }
    return false;
}

// Matches the name exactly and with case. A known name whose version test fails stops the search
// and is reported with ERROR_PROC_NOT_FOUND, like an unknown name.
FARPROC FromKernel32(const std::string& name) {
    for (const Export& e : Kernel32Exports()) {
        if (name != e.name) continue;
        if (!Present(e.since)) break;
        // The fault hook can make this one lookup fail with the error it hands back; a zero from
        // Take means no fault is set.
        if (name == "GetNativeSystemInfo") {
            if (const DWORD error = tz::fault::Take("GetNativeSystemInfo")) {
                SetLastError(error);
                return nullptr;
            }
        }
        return e.address;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

// Returns the text after the last backslash or slash, or the whole path when it has neither. For
// example, C:\a/b.dll gives b.dll.
std::u16string FileNameOf(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The name with the default extension: ".dll" appended when it has none; a
// final "." stands for no extension and is dropped.
std::u16string WithExtension(const std::u16string& name) {
    // Only the file part decides, so a dot in a folder name does not count: C:\x.y\lib becomes
    // C:\x.y\lib.dll.
    const std::u16string file = FileNameOf(name);
    // For example, foo. becomes foo with no extension added.
    if (!file.empty() && file.back() == u'.') return name.substr(0, name.size() - 1);
    return file.find(u'.') == std::u16string::npos ? name + u".dll" : name;
}

// kernel32 and KERNEL32.DLL match. A path to the file does not, because the whole name is
// compared. kernel32. does not match either, because it loses its dot and gets no .dll.
bool IsKernel32(const std::u16string& name) {
    return tz::text::SameAsciiNoCase(WithExtension(name), std::u16string(u"kernel32.dll"));
}

// A name with no slash, backslash or drive colon is searched through the folder list; anything
// else is taken as a path.
bool IsBareName(const std::u16string& name) { return name.find_first_of(u"\\/:") == std::u16string::npos; }

// Maps the Windows path to the host and accepts only an existing regular file. host keeps the
// mapped path whether or not the check passes.
bool IsFile(const std::u16string& windowsPath, std::string& host) {
    host = tz::machine::FileHostPath(windowsPath);
    struct stat st;
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

HMODULE Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// Search order for a bare name: the program's own folder (only when its image path holds a
// backslash), then the system folder, the Windows folder and the current directory. The first
// existing file wins, and a failing dlopen ends the search instead of trying the next candidate.
HMODULE Load(const std::u16string& given) {
    if (given.empty()) return Fail(ERROR_INVALID_PARAMETER);
    if (IsKernel32(given)) return kKernel32;
    const std::u16string name = WithExtension(given);
    std::vector<std::u16string> candidates;
    if (IsBareName(name)) {
        const std::u16string own = detail::OwnImagePath();
        if (const size_t slash = own.find_last_of(u'\\'); slash != std::u16string::npos)
            candidates.push_back(own.substr(0, slash) + u"\\" + name);
        for (const std::u16string& folder :
             {tz::machine::SystemDirectory(), tz::machine::WindowsDirectory(), CurrentDirectory()})
            candidates.push_back(FullPath(folder + u"\\" + name));
    } else {
        candidates.push_back(FullPath(name));
    }
    for (const auto& candidate : candidates) {
        std::string host;
        if (!IsFile(candidate, host)) continue;
        // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here
        // as ERROR_BAD_EXE_FORMAT.
        void* library = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return Fail(ERROR_BAD_EXE_FORMAT);
        std::lock_guard<std::mutex> hold(g_lock);
        // dlopen returns the same handle for a library already loaded, so a repeated load finds
        // its Module and counts one more load. Each dlopen here is matched by one dlclose in
        // FreeLibrary.
        for (auto& [key, module] : Modules()) {
            if (module->library == library) {
                ++module->loads;
                return const_cast<void*>(key);
            }
        }
        auto module = std::make_unique<Module>();
        module->library = library;
        // The path of the first load is kept, and Find compares names against it.
        module->path = candidate;
        module->loads = 1;
        // The handle stays valid as long as the unique_ptr stays in the map.
        HMODULE key = module.get();
        Modules()[key] = std::move(module);
        return key;
    }
    // Reached when no candidate is an existing regular file.
    return Fail(ERROR_MOD_NOT_FOUND);
}

// A bare name matches a module's file name; a path is passed through FullPath and matches the
// stored path. Both compare without regard to ASCII case. When two modules match, the one with the
// lowest handle address wins, because the map is ordered by key.
HMODULE Find(const std::u16string* given) {
    if (given == nullptr) return kProgram;
    if (IsKernel32(*given)) return kKernel32;
    const std::u16string name = WithExtension(*given);
    const bool byPath = !IsBareName(name);
    const std::u16string wanted = byPath ? FullPath(name) : name;
    std::lock_guard<std::mutex> hold(g_lock);
    for (const auto& [key, module] : Modules()) {
        const std::u16string have = byPath ? module->path : FileNameOf(module->path);
        if (tz::text::SameAsciiNoCase(have, wanted)) return const_cast<void*>(key);
    }
    return Fail(ERROR_MOD_NOT_FOUND);
}

}  // namespace
}  // namespace tz::process

// Returns the handle without counting a load, so it needs no FreeLibrary.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName == nullptr) return tz::process::Find(nullptr);
    const std::u16string name = lpModuleName;
    return tz::process::Find(&name);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName == nullptr) return tz::process::Find(nullptr);
    // A narrow name is read as code page 936 text before the search.
    const std::u16string name = tz::text::Cp936ToUtf16(lpModuleName);
    return tz::process::Find(&name);
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
    return tz::process::Load(lpLibFileName != nullptr ? std::u16string(lpLibFileName) : std::u16string());
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    // A null name becomes empty, which Load rejects with ERROR_INVALID_PARAMETER.
    return tz::process::Load(lpLibFileName != nullptr ? tz::text::Cp936ToUtf16(lpLibFileName) : std::u16string());
}

BOOL FreeLibrary(HMODULE hLibModule) {
    using namespace tz::process;
    // The two fixed handles are never in the map and are not counted, so freeing them succeeds and
    // does nothing.
    if (hLibModule == kKernel32 || hLibModule == kProgram) return TRUE;
    void* library = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = Modules().find(hLibModule);
        if (it == Modules().end() || it->second->magic != kModuleMagic) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        library = it->second->library;
        // Erasing destroys the Module, so a later FreeLibrary with the same handle fails with
        // ERROR_INVALID_HANDLE. dlclose runs after the lock is released.
        if (--it->second->loads == 0) Modules().erase(it);
    }
    ::dlclose(library);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    using namespace tz::process;
    // IS_INTRESOURCE catches a small integer passed in place of a name; ordinals have no table
    // here.
    if (lpProcName == nullptr || IS_INTRESOURCE(lpProcName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // kernel32 names come only from the table, never from dlsym.
    if (hModule == kKernel32) return FromKernel32(lpProcName);
    void* library = nullptr;
    bool program = hModule == kProgram;
    if (program) {
        // dlopen with a null name gives the main program. RTLD_NOLOAD keeps it from loading
        // anything, and the handle is closed again after the lookup.
        library = ::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    } else {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = Modules().find(hModule);
        if (it == Modules().end() || it->second->magic != kModuleMagic) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        library = it->second->library;
    }
    void* symbol = library != nullptr ? ::dlsym(library, lpProcName) : nullptr;
    if (program && library != nullptr) ::dlclose(library);
    // A null library, where the main program could not be opened, also ends here with
    // ERROR_PROC_NOT_FOUND.
    if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}
