/*
 * Maps the running Windows version and processor architecture to the installation's OS codes, and
 * maps a code to the package's OS folder, the spooler environment and a 64-bit flag.
 * CheckOsVersion reads the version, gets the architecture from ProcessorArchitecture and runs
 * ClassifyVersion with the 5.2 split on to admit or refuse the system. The three lookups are
 * separate switches on the same codes, so a new code has to be added to each of them.
 */
#include "setup/engine/os_classify.h"

#include "platform/process/modules.h"
#include "platform/process/system_info.h"

namespace setup {
namespace {

// Codes 7 to 12 by architecture: x86, x64, Itanium; other architectures
// leave the code as it was.
BYTE ByArchitecture(BYTE current, WORD architecture, BYTE x86, BYTE x64, BYTE itanium) {
    // Any architecture other than these three returns `current` unchanged, so a caller passing 0
    // gets 0, meaning not supported.
    switch (architecture) {
        case kArchitectureX86:
            return x86;
        case kArchitectureX64:
            return x64;
        case kArchitectureItanium:
            return itanium;
        default:
            return current;
    }
}

}  // namespace

// An unknown minor of a known major gives 0, and only an unknown major keeps `current`. For
// example, 6.1 on x64 (architecture 9) goes through ByArchitecture with 10, 11 and 12 and yields
// 11.
BYTE ClassifyVersion(BYTE current, DWORD major, DWORD minor, WORD architecture, bool splitXp64) {
    switch (major) {
        case 4:
            if (minor == 0) return 1;
            if (minor == 10) return 2;
            if (minor == 90) return 3;
            return 0;
        case 5:
            if (minor == 0) return 4;
            if (minor == 1) return 6;
            // Without the split, 5.2 is 5 on every architecture.
            if (minor == 2) return splitXp64 ? ByArchitecture(current, architecture, 5, 13, 12) : 5;
            return 0;
        case 6:
            if (minor == 0) return ByArchitecture(current, architecture, 7, 8, 9);
            // Version 6.3 matches neither test and falls to 0.
            if (minor == 1 || minor == 2) return ByArchitecture(current, architecture, 10, 11, 12);
            return 0;
        case 10:
            if (minor == 0) return ByArchitecture(current, architecture, 10, 11, 12);
            return 0;
        default:
            return current;
    }
}

// Codes 1 to 7 and code 10 all use the i386 folder, because 7 and 10 are the x86 cases.
const char* OsSubfolder(BYTE code) {
    if (code >= 1 && code <= 7) return "i386";
    switch (code) {
        case 8:
        case 11:
            return "amd64";
        case 9:
        case 12:
            return "ia64";
        case 10:
            return "i386";
        case 13:
            return "XP_amd64";
        default:
            return nullptr;
    }
}

// This switch follows OsSubfolder, except that 13 shares the x64 environment while keeping its own
// folder.
const char* EnvironmentOf(BYTE code) {
    if (code >= 1 && code <= 7) return "Windows NT x86";
    switch (code) {
        case 8:
        case 11:
        case 13:
            return "Windows x64";
        case 9:
        case 12:
            return "Windows IA64";
        case 10:
            return "Windows NT x86";
        default:
            return nullptr;
    }
}

bool Is64BitCode(BYTE code) { return code == 8 || code == 9 || code == 11 || code == 12 || code == 13; }

int CheckOsVersion() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return static_cast<int>(GetLastError());
    const DWORD major = version.dwMajorVersion;
    // Major 4 is refused here even though ClassifyVersion gives it codes 1 to 3.
    if (major != 5 && major != 6 && major != 10) return 0xFFFF;
    // A version of an admitted major number that the classification does not
    // know (6.3, an unknown minor) has no file set: installing would run with
    // empty names, so it is not admitted either.
    if (ClassifyVersion(0, major, version.dwMinorVersion, ProcessorArchitecture(), true) == 0) return 0xFFFF;
    return 0;
}

WORD ProcessorArchitecture() {
    using GetNativeSystemInfoFunction = void (*)(SYSTEM_INFO*);
    SYSTEM_INFO info{};
    // The function is looked up at run time, so the program still loads where kernel32 lacks it. A
    // 32-bit process under WOW64 would get x86 from GetSystemInfo, while the native call reports
    // the real architecture.
    const auto native = reinterpret_cast<GetNativeSystemInfoFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetNativeSystemInfo")));
    if (native != nullptr)
        native(&info);
    else
        GetSystemInfo(&info);
    return info.wProcessorArchitecture;
}

}  // namespace setup
