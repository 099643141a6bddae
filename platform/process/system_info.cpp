// System information from the machine profile.
#include "platform/process/system_info.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "platform/process/process_internal.h"

namespace tz::process {
namespace {

enum class Processor { X86, X64, Ia64 };

// Any architecture in the profile other than "x86" or "ia64", an empty one included, is taken as
// x64.
Processor MachineProcessor() {
    const detail::KeepLastError keep;
    const std::string architecture = tz::machine::ReadProfile().architecture;
    if (architecture == "x86") return Processor::X86;
    if (architecture == "ia64") return Processor::Ia64;
    return Processor::X64;
}

// The processor a program with `bits` sees on the machine's processor.
SYSTEM_INFO InfoFor(Processor processor) {
    SYSTEM_INFO info{};
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // A 32-bit view holds at most 32 processors in its mask, a 64-bit one 64.
    const DWORD limit = processor == Processor::X86 ? 32 : 64;
    // sysconf answers -1 on failure, and a count of 0 or less is taken as 1; the result is kept
    // between 1 and the view's limit, so 40 online processors show as 32 in the x86 view.
    const DWORD count = std::clamp<DWORD>(online > 0 ? static_cast<DWORD>(online) : 1, 1, limit);
    info.dwNumberOfProcessors = count;
    // A shift by 64 bits is undefined, so a full count of 64 gets every bit set; otherwise the low
    // `count` bits are set, and 4 processors give 0xF.
    info.dwActiveProcessorMask = count >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << count) - 1;
    info.dwAllocationGranularity = 0x10000;
    info.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x10000});
    switch (processor) {
        case Processor::X86:
            info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
            info.dwPageSize = 4096;
            info.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x7FFEFFFF});
            info.dwProcessorType = PROCESSOR_INTEL_PENTIUM;
            info.wProcessorLevel = 6;
            break;
        case Processor::X64:
            info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
            info.dwPageSize = 4096;
            info.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x7FFFFFFEFFFF});
            info.dwProcessorType = PROCESSOR_AMD_X8664;
            info.wProcessorLevel = 6;
            break;
        case Processor::Ia64:
            info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_IA64;
            info.dwPageSize = 8192;
            info.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x6FBFFFEFFFF});
            info.dwProcessorType = PROCESSOR_INTEL_IA64;
            info.wProcessorLevel = 0x1F;
            break;
    }
    return info;
}

// Fills the fields both forms share; false (and the last error) when the
// record's size is none of the form's two.
template <typename Info, typename InfoEx>
bool FillVersion(Info* info) {
    // The injected fault is taken before the record is looked at, so it wins even over a null
    // pointer.
    if (const DWORD error = tz::fault::Take("GetVersionEx")) {
        SetLastError(error);
        return false;
    }
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    // Only the two record sizes of the form are accepted; any other size, 0 included, fails before
    // anything is written.
    if (size != sizeof(Info) && size != sizeof(InfoEx)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    const WindowsVersion v = ReportedVersion();
    // Clears exactly the declared size, so szCSDVersion stays empty and an EX record's service
    // pack and suite fields are 0; the size field is then written back.
    std::memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    // Only 4.10 and 4.90 report the 9x platform; every other version, 4.0 included, reports NT.
    const bool nineX = v.major == 4 && (v.minor == 10 || v.minor == 90);
    info->dwPlatformId = nineX ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
    if (size == sizeof(InfoEx)) reinterpret_cast<InfoEx*>(info)->wProductType = VER_NT_WORKSTATION;
    return true;
}

// Reads the decimal digits at pos and steps past one dot after them, leaving pos at the next
// field; no digits give 0.
DWORD Number(const std::string& text, size_t& pos) {
    DWORD value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<DWORD>(text[pos] - '0');
        ++pos;
    }
    if (pos < text.size() && text[pos] == '.') ++pos;
    return value;
}

}  // namespace

// The fields are read in order, so "10.0.19045" gives 10, 0, 19045, "6.1" gives 6, 1, 0, and an
// empty text gives 0, 0, 0.
WindowsVersion MachineVersion() {
    const detail::KeepLastError keep;
    const std::string text = tz::machine::ReadProfile().osVersion;
    size_t pos = 0;
    WindowsVersion v;
    v.major = Number(text, pos);
    v.minor = Number(text, pos);
    v.build = Number(text, pos);
    return v;
}

WindowsVersion ReportedVersion() {
    const WindowsVersion v = MachineVersion();
    const bool aboveWindows8 = v.major > 6 || (v.major == 6 && v.minor > 2);
    // 6.2 itself passes unchanged; 6.3 or 10.0 becomes 6.2.9200 unless the manifest declares the
    // newer systems.
    if (aboveWindows8 && !ManifestDeclaresNewSystems()) return WindowsVersion{6, 2, 9200};
    return v;
}

}  // namespace tz::process

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
    // A null pointer is ignored, since the function has no result through which to report it.
    if (lpSystemInfo == nullptr) return;
    using tz::process::Processor;
    const Processor machine = tz::process::MachineProcessor();
    *lpSystemInfo = tz::process::InfoFor(tz::process::ImageBits() == 32 ? Processor::X86 : machine);
}

void GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
    if (lpSystemInfo == nullptr) return;
    *lpSystemInfo = tz::process::InfoFor(tz::process::MachineProcessor());
}

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    return tz::process::FillVersion<OSVERSIONINFOA, OSVERSIONINFOEXA>(lpVersionInformation) ? TRUE : FALSE;
}

BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
    return tz::process::FillVersion<OSVERSIONINFOW, OSVERSIONINFOEXW>(lpVersionInformation) ? TRUE : FALSE;
}

BOOL IsWow64Process(HANDLE hProcess, BOOL* Wow64Process) {
    if (Wow64Process == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int bits = 0;
    // Any handle that BitsOfProcess rejects is reported as ERROR_INVALID_HANDLE.
    if (!tz::process::detail::BitsOfProcess(hProcess, bits)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *Wow64Process = bits == 32 && tz::process::Is64BitMachine() ? TRUE : FALSE;
    return TRUE;
}
