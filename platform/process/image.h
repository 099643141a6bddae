// The running program's image: its bitness, which decides what a 32-bit
// program on a 64-bit machine sees (WOW64), and whether its manifest
// declares the systems after Windows 8 (which decides the version it is
// told, system_info.h).
//
// A program declares its image in one of its sources:
//
//   TZ_PROGRAM_IMAGE(32);                  a 32-bit program
//   TZ_PROGRAM_IMAGE_MANIFEST(64, true);   a 64-bit program whose manifest
//                                          declares Windows 8.1 and 10
//
// The macro defines the exported object TzProgramImage, which the platform
// finds with dlsym in the main program; the program's target must put it in
// its dynamic symbol table (tz_program_image in cmake/ProgramImage.cmake).
// A program without it is a 64-bit program whose manifest declares nothing.
// A module (a DLL) has no image of its own: it runs with the bitness of the
// process that loads it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/base.h"

struct TzProgramImageRecord {
    uint32_t magic;                // kTzProgramImageMagic
    uint32_t bits;                 // 32 or 64
    uint32_t declaresNewSystems;   // 1: the manifest lists Windows 8.1 and 10
};
constexpr uint32_t kTzProgramImageMagic = 0x474D4954;  // "TIMG"

#define TZ_PROGRAM_IMAGE_MANIFEST(bits, declaresNewSystems)                            \
    extern "C" __attribute__((visibility("default"), used)) const TzProgramImageRecord \
        TzProgramImage = {kTzProgramImageMagic, (bits), (declaresNewSystems) ? 1u : 0u}
#define TZ_PROGRAM_IMAGE(bits) TZ_PROGRAM_IMAGE_MANIFEST(bits, false)

namespace tz::process {

// 32 or 64: the bitness of the running program's image.
TZ_EXPORT int ImageBits();
// Whether the running program's manifest declares Windows 8.1 and 10.
TZ_EXPORT bool ManifestDeclaresNewSystems();
// A 32-bit program on a 64-bit machine (x64 or ia64 in the machine profile).
TZ_EXPORT bool IsWow64();
// Whether the machine's processor is a 64-bit one.
TZ_EXPORT bool Is64BitMachine();

// The image a program file declares, read from the file as the loader
// would: false when the file is no program of this host (not an executable
// of the host's format).
struct ProgramImage {
    int bits = 64;
    bool declaresNewSystems = false;
};
TZ_EXPORT bool ReadProgramImage(const std::string& hostPath, ProgramImage& image);

}  // namespace tz::process

namespace tz::process::test {
// Plays another image in this process (tests): ImageBits and
// ManifestDeclaresNewSystems answer these values until Restore.
TZ_EXPORT void PlayImage(int bits, bool declaresNewSystems = false);
// Back to this process's own state: the program's own image, the calling
// thread's file-system redirection on, the current directory and the
// process token's privileges as at the start.
TZ_EXPORT void Restore();
}  // namespace tz::process::test
