// The machine root: one directory that holds the whole state of the Windows
// machine that the system runs on (drives, machine profile, spooler, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/base.h"

namespace tz::machine {

// The root in force: the one set by SetRoot, else $TZ9050LB_MACHINE, else
// the default of this user ($XDG_DATA_HOME or ~/.local/share, then
// tz9050lb/machine). Empty only when no home can be found.
TZ_EXPORT std::string Root();
// Sets the root for this process (tests give each test its own); an empty
// path returns to the environment's choice.
TZ_EXPORT void SetRoot(const std::string& root);

// Maps a Windows path ("C:\Windows\win.ini", "c:/x") to a host path below the
// root, component by component without regard to case: an existing entry
// whose name matches case-insensitively is used with its own spelling, a
// missing one keeps the spelling given. A path without a drive is taken as
// relative to drive C's root. Returns "" for a path that leaves the root
// ("..") or is empty. Input is UTF-16 or code page 936. A drive mounted on a
// host folder (MountDrive) maps into that folder, which is a root of its own:
// no ".." leads out of it.
TZ_EXPORT std::string HostPath(const std::u16string& windowsPath);
TZ_EXPORT std::string HostPathA(const std::string& windowsPathCp936);

// The host path of a Windows path as a program's own file calls reach it:
// HostPath after the file-system redirection that the calling thread of a
// 32-bit program on a 64-bit machine is under (platform/process/image.h).
TZ_EXPORT std::string FileHostPath(const std::u16string& windowsPath);
TZ_EXPORT std::string FileHostPathA(const std::string& windowsPathCp936);

// Host path of a file of the root itself (not on a drive), for stores that
// are not INI files.
TZ_EXPORT std::string StatePath(const std::string& relative);

// Creates every missing directory of a host path's parent chain.
TZ_EXPORT bool MakeParentDirs(const std::string& hostPath);
// Writes a whole file atomically (temporary file, then rename). A path below
// the root stays below it (no link leads out, see beneath.h). The file gets
// `mode` whatever it had before: kSharedFileMode (0644) unless the caller
// keeps it to the machine's user (kPrivateFileMode, 0600).
inline constexpr unsigned kSharedFileMode = 0644;
inline constexpr unsigned kPrivateFileMode = 0600;
TZ_EXPORT bool WriteFileAtomic(const std::string& hostPath, const std::string& bytes,
                               unsigned mode = kSharedFileMode);
// Reads a whole regular file of at most maxBytes. A device, FIFO or folder
// fails (errno EINVAL or as open), a larger file too (EFBIG).
TZ_EXPORT bool ReadWholeFile(const std::string& hostPath, std::string& bytes, size_t maxBytes = SIZE_MAX);

// The machine profile: [Machine] of C:\Windows\system32\config\machine.ini
// in the machine (values UTF-8), read and written with the INI functions
// (platform/profile, which registers them: upper_rooms.h).
struct Profile {
    std::string osVersion = "10.0.19045";  // major.minor.build
    std::string architecture = "x64";      // "x64", "x86" or "ia64"
    std::string computerName = "KESTRO-PC";
    std::string userName = "user";
};
TZ_EXPORT Profile ReadProfile();
TZ_EXPORT bool WriteProfile(const Profile& profile);
// The profile's file, C:\Windows\system32\config\machine.ini.
TZ_EXPORT std::u16string ProfileFile();

// Windows folders of this machine (Windows paths).
TZ_EXPORT std::u16string WindowsDirectory();   // C:\Windows
TZ_EXPORT std::u16string SystemDirectory();    // C:\Windows\system32
TZ_EXPORT std::u16string ProgramFilesX86();    // C:\Program Files (x86) (x86: C:\Program Files)
// ...\spool\drivers\<x64, W32X86 or IA64> for "Windows x64", "Windows NT x86"
// or "Windows IA64"; "" for another environment.
TZ_EXPORT std::u16string DriverDirectory(const std::u16string& environment);
TZ_EXPORT std::u16string DefaultEnvironment();  // "Windows x64", "Windows NT x86" or "Windows IA64"
TZ_EXPORT std::u16string ProgramFolder();       // the package's programs: <ProgramFilesX86>\KESTRO\TZ9050LB

// Drives mounted on host folders, in [Drives] of the machine profile's file
// ("E=/path/to/folder", UTF-8): MountDrive maps the drive letter to an
// absolute host folder that exists (an empty folder unmounts it); C, the
// machine's own drive, cannot be mounted. MountedDrives lists them.
TZ_EXPORT bool MountDrive(char16_t letter, const std::string& hostFolder);
struct MountedDrive {
    char16_t letter;  // upper case
    std::string hostFolder;
};
TZ_EXPORT std::vector<MountedDrive> MountedDrives();

// The environment of a program started on this machine: this process's,
// without what its own creator told it about itself (TZ9050LB_PROCESS_*,
// platform/process/processes.h), with TZ9050LB_MACHINE naming this machine
// root and each "NAME=value" of `settings` in place of the variable of that
// name.
TZ_EXPORT std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings = {});

// A fresh machine is made by the room above the ones it fills
// (platform/provision/provision.h).

}  // namespace tz::machine

// The debugger output channel. Messages go to the capture while one is active
// (tests), else to the file named by $TZ9050LB_DEBUG_OUTPUT (UTF-8, appended),
// else nowhere.
TZ_EXPORT void OutputDebugStringW(LPCWSTR text);
TZ_EXPORT void OutputDebugStringA(LPCSTR text);

namespace tz::debug {
struct Message {
    bool wide;          // sent through OutputDebugStringW
    std::u16string text;  // the text as UTF-16 (narrow messages converted from code page 936)
    std::string Utf8() const;
};
TZ_EXPORT void StartCapture();
TZ_EXPORT std::vector<Message> StopCapture();  // ends the capture and hands over what it held
TZ_EXPORT std::vector<Message> Captured();     // what the capture holds so far
}  // namespace tz::debug
