// The OS codes of the installation: which Windows runs, as a number from 0
// (not supported) to 13, and what each code means for the file set (the OS
// folder of the package and the spooler's environment).
//
//   code  system                                  OS folder  environment
//   0     not supported                           -          -
//   1-3   4.0, 4.10, 4.90                         i386       Windows NT x86
//   4     5.0                                     i386       Windows NT x86
//   5     5.2 on x86                              i386       Windows NT x86
//   6     5.1                                     i386       Windows NT x86
//   7-9   6.0 x86 / x64 / Itanium                 i386 / amd64 / ia64
//   10-12 6.1, 6.2, 10.0 x86 / x64 / Itanium; 12 also 5.2 on Itanium
//   13    5.2 on x64                              XP_amd64   Windows x64
#pragma once

#include "platform/base/base.h"

namespace setup {

// Processor architectures of SYSTEM_INFO.
constexpr WORD kArchitectureX86 = 0;
constexpr WORD kArchitectureItanium = 6;
constexpr WORD kArchitectureX64 = 9;

// The code for a version and architecture by ClassifyOs's rules; where
// the rules decide nothing (another major version, an architecture other
// than the three where it matters) the answer is `current`. With
// `splitXp64`, version 5.2 goes by the architecture as well (0 → 5,
// 6 → 12, 9 → 13), as PrepareNames classifies.
BYTE ClassifyVersion(BYTE current, DWORD major, DWORD minor, WORD architecture, bool splitXp64);

// The package's OS folder below the build folder ("i386", "amd64", "ia64",
// "XP_amd64"), and the spooler's environment; nullptr for code 0 and codes
// above 13.
const char* OsSubfolder(BYTE code);
const char* EnvironmentOf(BYTE code);
// The codes of 64-bit Windows (8, 9, 11, 12, 13), where the 32-bit wizard
// turns the file-system redirection off to reach the native system folder.
bool Is64BitCode(BYTE code);

// The admission test of the installation: 0 when the system's major version
// is 5, 6 or 10 and the version has a file set (an OS code other than 0),
// 65535 when not, the Win32 error when the version query fails.
int CheckOsVersion();

// The processor architecture: GetNativeSystemInfo, looked up by name in
// kernel32.dll, where the system has it, else GetSystemInfo.
WORD ProcessorArchitecture();

}  // namespace setup
