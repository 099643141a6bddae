// Snapshots of the machine's processes (the tool help functions).
#pragma once

#include "platform/base/base.h"

constexpr DWORD TH32CS_SNAPHEAPLIST = 0x00000001;
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
constexpr DWORD TH32CS_SNAPTHREAD = 0x00000004;
constexpr DWORD TH32CS_SNAPMODULE = 0x00000008;

struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    CHAR szExeFile[MAX_PATH];
};
struct PROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32 = PROCESSENTRY32*;
using LPPROCESSENTRY32W = PROCESSENTRY32W*;

// A snapshot of the machine's running processes (platform/process/
// processes.h: those of the process table that have neither ended nor
// become zombies), in the order of their ids. Only TH32CS_SNAPPROCESS is
// kept: other parts asked for alone give ERROR_NOT_SUPPORTED, and are left
// out when asked for with it. th32ProcessID is ignored for processes.
// Failure: INVALID_HANDLE_VALUE. CloseHandle closes a snapshot.
TZ_EXPORT HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// The snapshot's first and next process: its id, its parent's, its thread
// count, the base priority 8 and szExeFile, the file name of its image
// ("TZ9050LB_PSM.EXE"). dwSize must be at least the record's size
// (ERROR_BAD_LENGTH); past the last one: FALSE with ERROR_NO_MORE_FILES;
// a handle that is no snapshot: ERROR_INVALID_HANDLE.
TZ_EXPORT BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
TZ_EXPORT BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
TZ_EXPORT BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
TZ_EXPORT BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
