// Named mutexes: existence and ownership within a process and across
// processes of one machine root, bounded waits on the virtual clock, and an
// owner that ends without releasing.
#include <gtest/gtest.h>

#include "platform/base/access_masks.h"
#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/machine/mutex.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr const char16_t* kName = u"TZ9050LB_EXEPrintLog.DLL";

class MutexTest : public tz::test::MachineTest {
protected:
    void TearDown() override {
        tz::clock::UseReal();
        tz::test::MachineTest::TearDown();
    }
};

// Another process that opens the mutex, takes it, tells the test ('y' or
// 'n'), then waits for the test's word and releases it ("release") or ends
// holding it ("keep").
TZ_CHILD_PART(HoldMutex) {
    HANDLE h = CreateMutexW(nullptr, FALSE, kName);
    const bool owned = h != nullptr && WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    tz::test::TellTest(owned ? 'y' : 'n');
    tz::test::HearTest();
    if (args.at(0) == "release") ReleaseMutex(h);
    return 0;
}

TEST_F(MutexTest, ExistsWhileAnyHandleIsOpen) {
    HANDLE first = CreateMutexW(nullptr, FALSE, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexW(nullptr, TRUE, kName);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The initial ownership of an existing mutex is not given.
    EXPECT_FALSE(ReleaseMutex(second));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    HANDLE again = CreateMutexW(nullptr, FALSE, kName);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_FALSE(CloseHandle(again));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A name in code page 936 is the same mutex as its UTF-16 form.
TEST_F(MutexTest, TheNarrowFormOpensTheMutexOfTheSameName) {
    HANDLE wide = CreateMutexW(nullptr, FALSE, u"H/安装5830Setup.exe");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE narrow = CreateMutexA(nullptr, FALSE, "H/\xb0\xb2\xd7\xb0" "5830Setup.exe");  // 安装
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE other = CreateMutexA(nullptr, FALSE, "H/5830Setup.exe");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE unnamed = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_TRUE(ReleaseMutex(unnamed));
    for (HANDLE h : {wide, narrow, other, unnamed}) EXPECT_TRUE(CloseHandle(h));
}

TEST_F(MutexTest, OwnershipIsCountedAndExcludesOtherHandles) {
    tz::clock::UseVirtual({{2026, 3, 0, 2, 10, 0, 0, 0}, 1000});
    HANDLE owner = CreateMutexW(nullptr, TRUE, kName);
    HANDLE other = CreateMutexW(nullptr, FALSE, kName);
    EXPECT_EQ(WaitForSingleObject(owner, 0), WAIT_OBJECT_0);  // a second count
    EXPECT_EQ(WaitForSingleObject(other, 3000), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 4000u);  // the bounded wait ran on the clock
    EXPECT_TRUE(ReleaseMutex(owner));
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);  // one count still held
    EXPECT_TRUE(ReleaseMutex(owner));
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(other));
    EXPECT_FALSE(ReleaseMutex(other));
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x1234), 0), WAIT_FAILED);
    CloseHandle(owner);
    CloseHandle(other);
}

TEST_F(MutexTest, AnotherProcessHoldsAndReleases) {
    tz::test::Child child("HoldMutex", {"release"});
    ASSERT_EQ(child.Hear(), 'y');
    HANDLE h = CreateMutexW(nullptr, TRUE, kName);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    child.Tell('g');
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(child.Wait(), 0);
    ReleaseMutex(h);
    CloseHandle(h);
}

TEST_F(MutexTest, OwnerThatEndsLeavesItAbandoned) {
    tz::test::Child child("HoldMutex", {"keep"});
    ASSERT_EQ(child.Hear(), 'y');
    HANDLE h = CreateMutexW(nullptr, FALSE, kName);
    child.Tell('g');
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // released properly this time
    CloseHandle(h);
}

// OpenMutexW finds a mutex only while a handle holds it, here or in another
// process, and makes none: a later CreateMutexW still creates it.
TEST_F(MutexTest, OpenFindsOnlyAMutexThatIsHeld) {
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u""}) {
        EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    HANDLE made = CreateMutexW(nullptr, FALSE, kName);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "looking for it made nothing";
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, kName);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The opened handle is the same mutex: it holds it open and can own it.
    EXPECT_TRUE(CloseHandle(made));
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    HANDLE again = CreateMutexW(nullptr, FALSE, kName);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(opened));
    EXPECT_TRUE(CloseHandle(opened));
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kName), nullptr) << "closed everywhere";

    tz::test::Child child("HoldMutex", {"release"});
    ASSERT_EQ(child.Hear(), 'y');
    HANDLE other = OpenMutexW(SYNCHRONIZE, FALSE, kName);
    EXPECT_NE(other, nullptr) << "held by another process";
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT) << "and owned there";
    CloseHandle(other);
    child.Tell('g');
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kName), nullptr) << "the process ended";
}

TEST_F(MutexTest, FaultInjection) {
    tz::fault::Arm("CreateMutex", ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
