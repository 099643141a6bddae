// The machine's shell: the process whose windows are the task bar and its
// notification area (platform/user/toolbar.h), and its memory as other
// processes reach it (VirtualAllocEx, ReadProcessMemory, ...).
//
// The shell is no host process: the stand-in keeps it for every machine,
// always running, under an id that no host process has (host ids stay
// below 4194304). OpenProcess of that id answers a handle with the access
// asked for; GetExitCodeProcess answers STILL_ACTIVE, a wait on it times
// out (INFINITE: WAIT_FAILED with ERROR_INVALID_PARAMETER), TerminateProcess
// is refused with ERROR_ACCESS_DENIED (platform/process/processes.h). It
// is not in the machine's process table: snapshots (toolhelp.h) do not
// list it and EndMachineProcesses leaves it. IsWow64Process answers for it
// as for a program of the machine's own bitness.
//
// Its memory, as the stand-in keeps it, is a memory of its own for each
// calling process and machine root, with addresses below 4 GB (so that a
// 32-bit record holds them) in regions of whole 4 KB pages on 64 KB
// boundaries, zeroed when made: the regions VirtualAllocEx made there, and
// the shell's own blocks in which its toolbar answers a process's requests
// (the texts and records of its buttons). A process sees only what it
// wrote there and what the shell wrote for it. The memory of any other
// process (this one too) is not reached: ERROR_ACCESS_DENIED.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/base.h"

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

// A new region of dwSize bytes of the shell's memory, reserved and
// committed: flAllocationType MEM_COMMIT, alone or with MEM_RESERVE;
// flProtect PAGE_READWRITE or PAGE_READONLY; lpAddress null (the stand-in
// chooses the place; a given address: ERROR_INVALID_ADDRESS). Needs
// PROCESS_VM_OPERATION. Other types, protections or a size of 0:
// ERROR_INVALID_PARAMETER; more than 64 MB in all: ERROR_NOT_ENOUGH_MEMORY.
// Answers the region's address, null on failure.
TZ_EXPORT LPVOID VirtualAllocEx(HANDLE hProcess, LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType,
                                DWORD flProtect);
// MEM_RELEASE of a whole region: lpAddress its address (else
// ERROR_INVALID_ADDRESS), dwSize 0 (else ERROR_INVALID_PARAMETER). Other
// types: ERROR_INVALID_PARAMETER. Needs PROCESS_VM_OPERATION.
TZ_EXPORT BOOL VirtualFreeEx(HANDLE hProcess, LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
// Copies nSize bytes from or into the shell's memory; the bytes must lie in
// its regions, one region or regions that follow one another without a gap.
// Otherwise FALSE with ERROR_PARTIAL_COPY, the bytes up to the first one
// outside copied and counted. Reading needs PROCESS_VM_READ, writing
// PROCESS_VM_WRITE and PROCESS_VM_OPERATION (a read-only region is written
// all the same, as Windows writes it for another process). The count
// pointer may be null.
TZ_EXPORT BOOL ReadProcessMemory(HANDLE hProcess, LPCVOID lpBaseAddress, LPVOID lpBuffer, SIZE_T nSize,
                                 SIZE_T* lpNumberOfBytesRead);
TZ_EXPORT BOOL WriteProcessMemory(HANDLE hProcess, LPVOID lpBaseAddress, LPCVOID lpBuffer, SIZE_T nSize,
                                  SIZE_T* lpNumberOfBytesWritten);

// For the shell's own windows (platform/user): its ids, and its blocks in
// the memory it keeps for this process.
namespace tz::process::shell {

DWORD ProcessId();
DWORD ThreadId();
// A new block of the shell's own of at least `bytes` bytes; 0 when the
// memory is full.
uint32_t Allocate(size_t bytes);
// Whether a block of the shell's own starts at the address (a caller may
// have released it with VirtualFreeEx), and releasing it.
bool IsOwnBlock(uint32_t address);
bool FreeBlock(uint32_t address);
// Writes the bytes when all of them lie in the memory; false, writing
// nothing, when they do not.
bool Write(uint32_t address, const void* bytes, size_t size);

}  // namespace tz::process::shell
