/*
 * Checks the machine clock: a virtual clock set by UseVirtual from a start time and a tick count,
 * moved by Sleep (which is counted in SleptMilliseconds) or by Advance (which is not), following
 * the calendar and wrapping its ticks, and the real clock read from the host. The ClockTest
 * fixture's TearDown returns to the real clock after each test, so no virtual time leaks into the
 * next. The name tests write a machine profile first and check the Win32 size conventions of the
 * computer and user name calls and their failures on armed faults.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

// SYSTEMTIME's fields run year, month, day of week, day, so dayOfWeek goes fourth even though it
// is the last parameter.
SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0,
              WORD dayOfWeek = 0) {
    return SYSTEMTIME{year, month, dayOfWeek, day, hour, minute, second, ms};
}

// Gives one comparable string per time, e.g. "2024-01-01 00:00:03.000 day 1".
std::string Show(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u day %u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

std::string Now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return Show(t);
}

// Host time in milliseconds, used only to show that a virtual Sleep returns without waiting.
uint64_t HostMonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace

// Leaves the clock real whatever a test did to it.
class ClockTest : public ::testing::Test {
protected:
    void TearDown() override {
        tz::clock::UseReal();
        // Checks that UseReal took effect, whatever state the test left.
        EXPECT_FALSE(tz::clock::IsVirtual());
    }
};

TEST_F(ClockTest, VirtualSleepCostsNothingAndIsCounted) {
    // Sunday 31 December 2023, half a second before midnight.
    tz::clock::UseVirtual({At(2023, 12, 31, 23, 59, 59, 500, 0), 1000});
    EXPECT_TRUE(tz::clock::IsVirtual());
    EXPECT_EQ(Now(), "2023-12-31 23:59:59.500 day 0");

    const uint64_t before = HostMonotonicMs();
    Sleep(3000);
    EXPECT_LT(HostMonotonicMs() - before, 3000u) << "Sleep waited on the virtual clock";
    EXPECT_EQ(tz::clock::SleptMilliseconds(), 3000u);
    // Ticks began at 1000 and 3000 ms were slept, so 4000; 23:59:59.500 plus 3 s crosses into the
    // new year at 00:00:02.500.
    EXPECT_EQ(GetTickCount(), 4000u);
    EXPECT_EQ(Now(), "2024-01-01 00:00:02.500 day 1");  // a Monday

    // Advance moves the clock without counting as sleep.
    tz::clock::Advance(500);
    // 4000 + 500, while the slept count stays at 3000.
    EXPECT_EQ(GetTickCount(), 4500u);
    EXPECT_EQ(tz::clock::SleptMilliseconds(), 3000u);
    EXPECT_EQ(Now(), "2024-01-01 00:00:03.000 day 1");

    // A new virtual clock starts its count afresh.
    tz::clock::UseVirtual({At(2024, 6, 1), 0});
    EXPECT_EQ(tz::clock::SleptMilliseconds(), 0u);
}

TEST_F(ClockTest, AdvancingFollowsTheCalendar) {
    constexpr DWORD kHour = 3600 * 1000;
    constexpr DWORD kDay = 24 * kHour;
    struct Case {
        SYSTEMTIME start;
        DWORD milliseconds;
        const char* expected;
    };
    // 0xFFFFFFFF ms is 4294967295 ms; 40 days from 1 January are 31 to 1 February and 9 more, to
    // 10 February.
    const Case cases[] = {
        {At(2023, 2, 28, 23, 59, 59, 999), 1, "2023-03-01 00:00:00.000 day 3"},
        {At(2024, 2, 28, 23), kHour, "2024-02-29 00:00:00.000 day 4"},  // leap year
        {At(2024, 2, 29, 12), kDay, "2024-03-01 12:00:00.000 day 5"},
        {At(2100, 2, 28), kDay, "2100-03-01 00:00:00.000 day 1"},  // a century is no leap year
        {At(2000, 2, 28), kDay, "2000-02-29 00:00:00.000 day 2"},  // unless it divides by 400
        {At(2024, 4, 30, 10, 30), kDay, "2024-05-01 10:30:00.000 day 3"},
        {At(2024, 1, 31, 23, 59, 30), 45 * 1000, "2024-02-01 00:00:15.000 day 4"},
        {At(2024, 1, 1), 40 * kDay, "2024-02-10 00:00:00.000 day 6"},
        {At(2023, 12, 31, 23, 59, 59, 999), 1, "2024-01-01 00:00:00.000 day 1"},
        {At(2023, 11, 15, 8), 0xFFFFFFFFu, "2024-01-04 01:02:47.295 day 4"},  // 49 d 17 h 2 min 47.295 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.start));
        // The start's day of the week is worked out from its date.
        tz::clock::UseVirtual({c.start, 0});
        tz::clock::Advance(c.milliseconds);
        EXPECT_EQ(Now(), c.expected);
    }
    // The first day of every month of 2024, from its date alone: 1 January a
    // Monday, then the days of each month on (31 days move the weekday on by
    // 3, 30 by 2, February's 29 by 1).
    const int firstDays[12] = {1, 4, 5, 1, 3, 6, 1, 4, 0, 2, 5, 0};
    for (WORD month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        tz::clock::UseVirtual({At(2024, month, 1), 0});
        SYSTEMTIME t{};
        GetLocalTime(&t);
        EXPECT_EQ(t.wDayOfWeek, firstDays[month - 1]);
    }
    // Many small steps land where one big one does.
    tz::clock::UseVirtual({At(2024, 2, 28, 23, 59, 58), 0});
    // 3000 sleeps of 1 ms add up to 3 s, from 23:59:58 on 28 February across midnight into the
    // leap day, a Thursday.
    for (int i = 0; i < 3000; ++i) Sleep(1);
    EXPECT_EQ(Now(), "2024-02-29 00:00:01.000 day 4");
}

TEST_F(ClockTest, TickCountWrapsAsOnWindows) {
    // 0xFFFFFF00 + 0x200 is 0x100000100, which keeps only its low 32 bits: 0x100.
    tz::clock::UseVirtual({At(2024, 1, 1), 0xFFFFFF00u});
    Sleep(0x200);
    EXPECT_EQ(GetTickCount(), 0x100u);
}

TEST_F(ClockTest, SleepsFromManyThreadsAllCount) {
    tz::clock::UseVirtual({At(2024, 1, 1), 0});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) Sleep(10);
        });
    for (auto& t : threads) t.join();
    // 4 threads × 500 sleeps × 10 ms = 20000 ms, so no sleep is lost when threads sleep at once.
    EXPECT_EQ(tz::clock::SleptMilliseconds(), 20000u);
    EXPECT_EQ(GetTickCount(), 20000u);
    EXPECT_EQ(Now(), "2024-01-01 00:00:20.000 day 1");
}

TEST_F(ClockTest, RealClockIsTheHosts) {
    tz::clock::UseVirtual({At(2024, 1, 1), 0});
    tz::clock::UseReal();
    EXPECT_FALSE(tz::clock::IsVirtual());
    tz::clock::Advance(24 * 3600 * 1000);  // moves only a virtual clock

    // The clock GetLocalTime reads (time() is the coarse clock, which may
    // stand a tick behind it at a second's turn).
    const auto now = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    const time_t before = now();
    SYSTEMTIME t;
    GetLocalTime(&t);
    const time_t after = now();
    tm a{}, b{};
    ::localtime_r(&before, &a);
    ::localtime_r(&after, &b);
    // Packs year to second as the decimal digits YYYYMMDDhhmmss, so that times order as numbers;
    // 14 digits need 64 bits.
    const auto asNumber = [](int y, int mo, int d, int h, int mi, int s) {
        return ((((static_cast<int64_t>(y) * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
    };
    const int64_t got = asNumber(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    EXPECT_GE(got, asNumber(a.tm_year + 1900, a.tm_mon + 1, a.tm_mday, a.tm_hour, a.tm_min, a.tm_sec));
    EXPECT_LE(got, asNumber(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec));
    // If the date turned between the two host reads, the weekday comes from whichever read has the
    // same day.
    EXPECT_EQ(t.wDayOfWeek, t.wDay == a.tm_mday ? a.tm_wday : b.tm_wday);
    EXPECT_LT(t.wMilliseconds, 1000);

    // A real sleep waits, and the ticks see it.
    const DWORD start = GetTickCount();
    Sleep(20);
    // Unsigned subtraction keeps the difference right even if the ticks wrap during the sleep.
    EXPECT_GE(GetTickCount() - start, 20u);
}

class ClockNamesTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        tz::machine::Profile p;
        p.computerName = "PRINT-ROOM";           // 10 characters
        p.userName = "\xE5\xBC\xA0\xE4\xB8\x89";  // 张三: 2 characters, 4 bytes in code page 936
        ASSERT_TRUE(tz::machine::WriteProfile(p));
    }
};

TEST_F(ClockNamesTest, ComputerNameSizes) {
    struct Case {
        DWORD size;
        BOOL ok;
        DWORD sizeAfter;  // written without the terminator, or needed with it
    };
    // With 10 characters: a size of 0 or 10 fails and sets 11, the size needed with the
    // terminator; 11 or more succeeds and sets 10, the characters written without it.
    const Case cases[] = {{0, FALSE, 11}, {10, FALSE, 11}, {11, TRUE, 10}, {64, TRUE, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The '#' shows that a failing call writes nothing into the buffer.
        WCHAR wide[64] = {u'#', 0};
        char narrow[64] = {'#', 0};
        DWORD n = c.size;
        SetLastError(0);
        EXPECT_EQ(GetComputerNameW(wide, &n), c.ok);
        EXPECT_EQ(n, c.sizeAfter);
        // The computer name reports ERROR_BUFFER_OVERFLOW, while the user name below reports
        // ERROR_INSUFFICIENT_BUFFER.
        EXPECT_EQ(GetLastError(), c.ok ? 0u : ERROR_BUFFER_OVERFLOW);
        EXPECT_EQ(std::u16string(wide), c.ok ? u"PRINT-ROOM" : u"#");
        n = c.size;
        EXPECT_EQ(GetComputerNameA(narrow, &n), c.ok);
        EXPECT_EQ(n, c.sizeAfter);
        EXPECT_EQ(std::string(narrow), c.ok ? "PRINT-ROOM" : "#");
    }
}

TEST_F(ClockNamesTest, UserNameSizes) {
    struct Case {
        DWORD size;
        BOOL ok;
        DWORD sizeAfter;  // with the terminator, written or needed
    };
    // The user name counts the terminator both ways: 2 characters + 1 = 3, on failure and on
    // success.
    const Case wideCases[] = {{0, FALSE, 3}, {2, FALSE, 3}, {3, TRUE, 3}, {64, TRUE, 3}};
    for (const auto& c : wideCases) {
        SCOPED_TRACE(c.size);
        WCHAR wide[64] = {u'#', 0};
        DWORD n = c.size;
        SetLastError(0);
        EXPECT_EQ(GetUserNameW(wide, &n), c.ok);
        EXPECT_EQ(n, c.sizeAfter);
        EXPECT_EQ(GetLastError(), c.ok ? 0u : ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(std::u16string(wide), c.ok ? u"\u5F20\u4E09" : u"#");
    }
    // The narrow name is 4 bytes in code page 936, so 5 with the terminator.
    const Case narrowCases[] = {{0, FALSE, 5}, {4, FALSE, 5}, {5, TRUE, 5}};
    for (const auto& c : narrowCases) {
        SCOPED_TRACE(c.size);
        char narrow[64] = {'#', 0};
        DWORD n = c.size;
        EXPECT_EQ(GetUserNameA(narrow, &n), c.ok);
        EXPECT_EQ(n, c.sizeAfter);
        EXPECT_EQ(std::string(narrow), c.ok ? "\xD5\xC5\xC8\xFD" : "#");
    }
    DWORD n = 0;
    // A null buffer with size 0 fails and reports the 3 needed.
    EXPECT_FALSE(GetUserNameW(nullptr, &n));
    EXPECT_EQ(n, 3u);
    // A null size pointer fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(GetComputerNameW(nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ClockNamesTest, ArmedFaultsFailTheNameCalls) {
    WCHAR wide[64];
    char narrow[64];
    DWORD n = 64;
    // A count of 2 fails both the wide and the narrow call; a failed call leaves n at 64.
    tz::fault::Arm("GetComputerName", ERROR_ACCESS_DENIED, 2);
    EXPECT_FALSE(GetComputerNameW(wide, &n));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(GetComputerNameA(narrow, &n));
    EXPECT_EQ(n, 64u);
    tz::fault::Arm("GetUserName", ERROR_NOT_ENOUGH_MEMORY, 2);
    EXPECT_FALSE(GetUserNameW(wide, &n));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(GetUserNameA(narrow, &n));
    EXPECT_EQ(n, 64u);
    // Both armed failures are spent, so the calls succeed again.
    EXPECT_TRUE(GetComputerNameW(wide, &n));
    // The successful call above set n to the name's length, so the full size is restored first.
    n = 64;
    EXPECT_TRUE(GetUserNameA(narrow, &n));
}
