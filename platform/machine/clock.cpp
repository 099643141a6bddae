// The machine's clock, and the computer's and user's names.
//
// The real clock is the host's: local time from the time zone of the host,
// ticks from the monotonic clock (milliseconds since boot, as on Windows).
// The virtual clock stands still until Sleep or Advance moves it; its local
// time is a calendar date and time moved forward field by field.
#include "platform/machine/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::clock {
namespace {

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 = Sunday, for a date of the Gregorian calendar.
WORD DayOfWeek(unsigned year, unsigned month, unsigned day) {
    static const unsigned kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) --year;
    return static_cast<WORD>((year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7);
}

// A start time with every field in its range, and its day of the week
// worked out from the date.
SYSTEMTIME Normalised(SYSTEMTIME t) {
    if (t.wYear < 1601) t.wYear = 1601;
    if (t.wMonth < 1) t.wMonth = 1;
    if (t.wMonth > 12) t.wMonth = 12;
    if (t.wDay < 1) t.wDay = 1;
    if (t.wDay > DaysInMonth(t.wYear, t.wMonth)) t.wDay = static_cast<WORD>(DaysInMonth(t.wYear, t.wMonth));
    if (t.wHour > 23) t.wHour = 23;
    if (t.wMinute > 59) t.wMinute = 59;
    if (t.wSecond > 59) t.wSecond = 59;
    if (t.wMilliseconds > 999) t.wMilliseconds = 999;
    t.wDayOfWeek = DayOfWeek(t.wYear, t.wMonth, t.wDay);
    return t;
}

void AddMilliseconds(SYSTEMTIME& t, uint64_t ms) {
    uint64_t carry = t.wMilliseconds + ms;
    t.wMilliseconds = static_cast<WORD>(carry % 1000);
    carry = t.wSecond + carry / 1000;
    t.wSecond = static_cast<WORD>(carry % 60);
    carry = t.wMinute + carry / 60;
    t.wMinute = static_cast<WORD>(carry % 60);
    carry = t.wHour + carry / 60;
    t.wHour = static_cast<WORD>(carry % 24);
    uint64_t days = carry / 24;
    t.wDayOfWeek = static_cast<WORD>((t.wDayOfWeek + days) % 7);
    while (days > 0) {
        const unsigned left = DaysInMonth(t.wYear, t.wMonth) - t.wDay;  // days to the month's last
        if (days <= left) {
            t.wDay = static_cast<WORD>(t.wDay + days);
            break;
        }
        days -= left + 1;
        t.wDay = 1;
        if (++t.wMonth > 12) {
            t.wMonth = 1;
            ++t.wYear;
        }
    }
}

struct VirtualClock {
    bool on = false;
    SYSTEMTIME localTime{};
    DWORD tickCount = 0;
    uint64_t slept = 0;
};

std::mutex g_lock;
VirtualClock g_clock;

// Moves the virtual clock; the caller holds g_lock.
void AdvanceLocked(DWORD milliseconds) {
    AddMilliseconds(g_clock.localTime, milliseconds);
    g_clock.tickCount += milliseconds;  // wraps after 49.7 days, as on Windows
}

}  // namespace

void UseVirtual(const VirtualStart& start) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_clock.on = true;
    g_clock.localTime = Normalised(start.localTime);
    g_clock.tickCount = start.tickCount;
    g_clock.slept = 0;
}

void UseReal() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_clock.on = false;
}

bool IsVirtual() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_clock.on;
}

void Advance(DWORD milliseconds) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_clock.on) AdvanceLocked(milliseconds);
}

uint64_t SleptMilliseconds() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_clock.slept;
}

}  // namespace tz::clock

void GetLocalTime(SYSTEMTIME* lpSystemTime) {
    if (lpSystemTime == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(tz::clock::g_lock);
        if (tz::clock::g_clock.on) {
            *lpSystemTime = tz::clock::g_clock.localTime;
            return;
        }
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
    lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
    lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
    lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
    // A leap second shows as the last second of its minute.
    lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    lpSystemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

DWORD GetTickCount() {
    {
        std::lock_guard<std::mutex> hold(tz::clock::g_lock);
        if (tz::clock::g_clock.on) return tz::clock::g_clock.tickCount;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
    return static_cast<DWORD>(ms);
}

void Sleep(DWORD dwMilliseconds) {
    bool isVirtual = false;
    {
        std::lock_guard<std::mutex> hold(tz::clock::g_lock);
        isVirtual = tz::clock::g_clock.on;
        if (isVirtual) {
            tz::clock::AdvanceLocked(dwMilliseconds);
            tz::clock::g_clock.slept += dwMilliseconds;
        }
    }
    if (isVirtual) {
        // No wait, but the other threads get their turn, as after a real sleep.
        std::this_thread::yield();
        return;
    }
    if (dwMilliseconds == 0) {
        ::sched_yield();
        return;
    }
    timespec left{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// ---- names -------------------------------------------------------------------

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// *size: in, the buffer's size in characters; out, the characters written
// (with the terminator when `countTerminator`), or the size needed with it.
template <typename Char>
BOOL CopyName(const std::basic_string<Char>& name, Char* buffer, LPDWORD size, DWORD tooSmall,
              bool countTerminator) {
    if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return Fail(tooSmall);
    }
    std::memcpy(buffer, name.c_str(), needed * sizeof(Char));
    *size = countTerminator ? needed : needed - 1;
    return TRUE;
}

std::u16string ComputerName() { return tz::text::Utf8ToUtf16(tz::machine::ReadProfile().computerName); }
std::u16string UserName() { return tz::text::Utf8ToUtf16(tz::machine::ReadProfile().userName); }

}  // namespace

BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
    if (const DWORD error = tz::fault::Take("GetComputerName")) return Fail(error);
    return CopyName(ComputerName(), lpBuffer, nSize, ERROR_BUFFER_OVERFLOW, false);
}

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
    if (const DWORD error = tz::fault::Take("GetComputerName")) return Fail(error);
    return CopyName(tz::text::Utf16ToCp936(ComputerName()), lpBuffer, nSize, ERROR_BUFFER_OVERFLOW, false);
}

BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
    if (const DWORD error = tz::fault::Take("GetUserName")) return Fail(error);
    return CopyName(UserName(), lpBuffer, pcbBuffer, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
    if (const DWORD error = tz::fault::Take("GetUserName")) return Fail(error);
    return CopyName(tz::text::Utf16ToCp936(UserName()), lpBuffer, pcbBuffer, ERROR_INSUFFICIENT_BUFFER, true);
}
