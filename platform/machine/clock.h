// The machine's clock: local time, ticks and Sleep. Tests switch it to a
// virtual clock, so that waits cost nothing and can be asserted.
#pragma once

#include <cstdint>

#include "platform/base/base.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

TZ_EXPORT void GetLocalTime(SYSTEMTIME* lpSystemTime);
TZ_EXPORT DWORD GetTickCount();
TZ_EXPORT void Sleep(DWORD dwMilliseconds);

// The computer's NetBIOS name and the user's name, from the machine profile.
// *nSize: in, the buffer's size in characters; out, the characters written
// (without terminator) for the computer name and with it for the user name,
// as on Windows. A small buffer: FALSE, ERROR_BUFFER_OVERFLOW (computer name)
// or ERROR_INSUFFICIENT_BUFFER (user name) and the size needed. Fault
// injection names: "GetComputerName", "GetUserName".
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
TZ_EXPORT BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
TZ_EXPORT BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
TZ_EXPORT BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
TZ_EXPORT BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);

namespace tz::clock {
// Where a virtual clock starts.
struct VirtualStart {
    SYSTEMTIME localTime;
    DWORD tickCount;
};
// From now on the clock stands at `start` and moves only by Sleep and Advance.
TZ_EXPORT void UseVirtual(const VirtualStart& start);
TZ_EXPORT void UseReal();
TZ_EXPORT bool IsVirtual();
TZ_EXPORT void Advance(DWORD milliseconds);
// Milliseconds that Sleep has waited in all since the virtual clock started.
TZ_EXPORT uint64_t SleptMilliseconds();
}  // namespace tz::clock
