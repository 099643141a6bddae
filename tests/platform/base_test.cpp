/*
 * Exercises the base layer's Win32 calls: the last error kept per thread, interlocked operations
 * that return the value after the change, GUID text with its exact buffer size, and the fault hook
 * that lets calls through before failing a named call a set number of times.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/base.h"

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_INVALID_PARAMETER);
    DWORD other = 1;
    // A new thread sees 0, not the value its creator set.
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Interlocked, ReturnsValueAfterChange) {
    LONG v = 0;
    EXPECT_EQ(InterlockedIncrement(&v), 1);
    EXPECT_EQ(InterlockedDecrement(&v), 0);
    EXPECT_EQ(InterlockedDecrement(&v), -1);
    // Compare-exchange returns the old value and stores only on a match: -1 matches and v becomes
    // 5; 0 does not, so v stays 5.
    EXPECT_EQ(InterlockedCompareExchange(&v, 5, -1), -1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 7, 0), 5);
    EXPECT_EQ(v, 5);
}

TEST(Guid, TextForm) {
    const GUID g = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
    WCHAR text[39];
    // 38 characters plus the terminator need 39, and the count returned includes it; a
    // 38-character buffer gets 0.
    ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
    EXPECT_EQ(StringFromGUID2(g, text, 38), 0);
}

TEST(FaultInjection, SkipsThenFailsCountTimes) {
    // As the results show, the call is let through once, then fails twice, then passes; a call of
    // another name is never affected.
    tz::fault::Arm("Call", ERROR_ACCESS_DENIED, 2, 1);
    EXPECT_EQ(tz::fault::Take("Call"), 0u);
    EXPECT_EQ(tz::fault::Take("Call"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(tz::fault::Take("Call"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(tz::fault::Take("Call"), 0u);
    EXPECT_EQ(tz::fault::Take("Other"), 0u);
}
