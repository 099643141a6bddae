// The file calls on USB printer devices: CreateFile on a device path
// (platform/devices/usb_devices.h) or on its pipes "<path>\PIPE00" (written)
// and "<path>\PIPE01" (read), ReadFile (also overlapped, completing into the
// OVERLAPPED's event), WriteFile, CancelIo and CloseHandle.
//
// An open is one connection to the device (the simulated printer's socket,
// or the kernel's node): the device path and its pipes share it while any
// of them is open in this process, so a request written on \PIPE00 is
// answered on reads of \PIPE01. Every wait is bounded: a synchronous read
// waits at most IoTimeout() for its first byte and answers 0 bytes after it;
// a write that makes no progress for IoTimeout() fails with ERROR_SEM_TIMEOUT.
#pragma once

#include <string>

#include "platform/base/base.h"

constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

// Overlapped reads and writes need a handle opened with FILE_FLAG_OVERLAPPED
// and an OVERLAPPED with an event: done at once, TRUE with the event
// signalled; else FALSE with ERROR_IO_PENDING, and the operation goes on
// while the event is waited for (GetOverlappedResult then tells the bytes).
// Cancels the handle's pending overlapped read or write: its event is not signalled
// by it any more and no byte is read into its buffer.
TZ_EXPORT BOOL CancelIo(HANDLE hFile);

// The IEEE 1284 device id of a kernel USB printer (LPIOC_GET_DEVICE_ID):
// as on Windows, two bytes of length (big-endian, themselves included) and
// the id text. A simulated printer has none (ERROR_NOT_SUPPORTED); a small
// buffer: ERROR_INSUFFICIENT_BUFFER. Synchronous only.
constexpr DWORD IOCTL_USBPRINT_GET_1284_ID = 0x00220034;
TZ_EXPORT BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                               LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                               void* lpOverlapped);

namespace tz::devices {

// The bound of the device waits: $TZ9050LB_DEVICE_TIMEOUT_MS, else 30000 ms,
// unless set here (0: back to that).
TZ_EXPORT void SetIoTimeout(DWORD milliseconds);
TZ_EXPORT DWORD IoTimeout();
// Handles of devices not yet closed in this process.
TZ_EXPORT int OpenDeviceCount();
// An open of the device on a connection of its own, shared with no other
// handle: the spooler's port, which carries a job beside the queries of
// the programs. Used with the same file calls; INVALID_HANDLE_VALUE with the
// last error on failure.
TZ_EXPORT HANDLE OpenOwnConnection(const std::u16string& devicePath, DWORD access, DWORD flags);

// The file calls on a device path, registered with CreateFile, ReadFile,
// WriteFile and CloseHandle of platform/machine (upper_rooms.h).
bool IsDevicePath(const std::u16string& path);
HANDLE Open(const std::u16string& path, DWORD access, DWORD disposition, DWORD flags, bool shared = true);
// False when the handle is no device (the file calls then go on as for files).
bool Read(HANDLE h, void* buffer, DWORD size, LPDWORD read, void* overlapped, BOOL& result);
bool Write(HANDLE h, const void* buffer, DWORD size, LPDWORD written, void* overlapped, BOOL& result);
bool Close(HANDLE h);

}  // namespace tz::devices
