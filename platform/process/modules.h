// Modules of a process: the system's kernel32.dll, whose functions a
// program looks up by name, and module files of the machine loaded with
// LoadLibrary.
//
// "kernel32.dll" (any case; ".dll" may be left out) is a module of the
// platform itself: GetModuleHandle and LoadLibrary answer it on every
// machine, and GetProcAddress finds in it the functions of the platform
// that the system's kernel32 exports, as far as the machine's version has
// them: GetNativeSystemInfo and IsWow64Process from 5.1 on,
// Wow64DisableWow64FsRedirection and Wow64RevertWow64FsRedirection on a
// 64-bit machine and from 6.0 on, GetSystemWow64DirectoryA/W from 5.1 on,
// and the version, system information, module, process and folder calls
// of this room (modules.cpp lists them). Fault injection name
// "GetNativeSystemInfo": the lookup of that function fails.
//
// Another module is a shared library of the host at a Windows path of the
// machine (tz::machine::FileHostPath): a bare name is looked for in the
// program's own folder, the system folder, the Windows folder and the
// current directory, ".dll" appended when it has no extension. A module
// runs with the bitness of the process that loads it.
#pragma once

#include "platform/base/base.h"

using FARPROC = intptr_t (*)();

// The handle of a loaded module by its file name or path (without regard
// to case), of kernel32.dll, or with a null name the program's own module.
// NULL with ERROR_MOD_NOT_FOUND for a module not loaded.
TZ_EXPORT HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
TZ_EXPORT HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// Loads a module (counted: each load needs its FreeLibrary). NULL with
// ERROR_MOD_NOT_FOUND when no file is found, ERROR_BAD_EXE_FORMAT when the
// file is no module.
TZ_EXPORT HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
TZ_EXPORT HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// Gives up one load; the module is unloaded with the last. kernel32.dll and
// the program's module stay. FALSE with ERROR_INVALID_HANDLE for another
// handle.
TZ_EXPORT BOOL FreeLibrary(HMODULE hLibModule);
// A function (or object) of a module by name; ordinals are not kept here.
// NULL with ERROR_PROC_NOT_FOUND when the module has none of that name,
// ERROR_INVALID_HANDLE for a handle that is no module.
TZ_EXPORT FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
