// System information: the processor and the Windows version as a program
// of the machine is told them.
//
// The machine profile (platform/machine/machine.h) gives the processor
// (x86, x64 or ia64) and the version ("major.minor.build"). A 32-bit
// program on a 64-bit machine sees an x86 processor through GetSystemInfo
// and the machine's own through GetNativeSystemInfo. A machine above 6.2
// (Windows 8.1, 10) reports 6.2.9200 to a program whose manifest does not
// declare those systems (platform/process/image.h).
#pragma once

#include <string>

#include "platform/base/base.h"

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
constexpr DWORD PROCESSOR_INTEL_IA64 = 2200;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

// The processor as the calling program sees it.
TZ_EXPORT void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
// The machine's own processor, for every program.
TZ_EXPORT void GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);

constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

// The version the calling program is told. dwOSVersionInfoSize must be the
// size of the plain or the EX record of its form (148 or 156 bytes narrow,
// 276 or 284 wide), else FALSE with ERROR_INSUFFICIENT_BUFFER; an EX record
// also gets its fields (no service pack, a workstation). The platform is
// VER_PLATFORM_WIN32_WINDOWS for 4.10 and 4.90, else VER_PLATFORM_WIN32_NT;
// szCSDVersion is empty. Fault injection name: "GetVersionEx".
TZ_EXPORT BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
TZ_EXPORT BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);

// Whether a process runs under WOW64 (a 32-bit image on a 64-bit machine):
// the calling process for GetCurrentProcess(), else the process of a handle
// from CreateProcess or OpenProcess (processes.h). FALSE with
// ERROR_INVALID_HANDLE for another handle, ERROR_INVALID_PARAMETER for a
// null Wow64Process.
TZ_EXPORT BOOL IsWow64Process(HANDLE hProcess, BOOL* Wow64Process);

namespace tz::process {

struct WindowsVersion {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
};
// The machine's version, from the profile.
TZ_EXPORT WindowsVersion MachineVersion();
// The version GetVersionEx tells the calling program.
TZ_EXPORT WindowsVersion ReportedVersion();

}  // namespace tz::process
