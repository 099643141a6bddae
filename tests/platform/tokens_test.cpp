// The process token's privileges and the restart request that the setup
// program makes on its last page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "platform/process/processes.h"
#include "platform/process/tokens.h"
#include "platform/text/text.h"
#include "tests/support/machine_fixture.h"

namespace {

class TokensTest : public tz::test::MachineTest {
protected:
    // Reads /proc/self/exe to get this test binary's path, which a recorded request must name as
    // its program. readlink does not terminate the buffer, so the string is built from the
    // returned length. A failed readlink (n of -1) gives an empty path, and the comparison then
    // fails.
    static std::u16string OwnProgram() {
        char path[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        return tz::text::Utf8ToUtf16(std::string(path, n > 0 ? static_cast<size_t>(n) : 0));
    }
    // The setup program's steps: open the token, enable the shutdown
    // privilege, and ask for the restart. The step that failed, or "".
    static std::string RequestRestart() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return "open";
        TOKEN_PRIVILEGES privileges{};
        if (!LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) return "lookup";
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // AdjustTokenPrivileges can return TRUE yet leave ERROR_NOT_ALL_ASSIGNED, so its result is
        // judged only by the last error being ERROR_SUCCESS afterwards. Setting a non-zero value
        // first keeps a call that never touches the last error from passing.
        SetLastError(0xBAD);
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        const DWORD adjusted = GetLastError();
        CloseHandle(token);
        if (adjusted != ERROR_SUCCESS) return "adjust";
        return ExitWindowsEx(EWX_REBOOT | EWX_FORCE, SHTDN_REASON_MAJOR_HARDWARE) ? "" : "exit";
    }
};

TEST_F(TokensTest, RestartIsRecordedNeverMade) {
    // The shutdown privilege starts disabled, so the call fails, and the empty list next shows the
    // failed attempt left no record.
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, SHTDN_REASON_MAJOR_HARDWARE));
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD) << "the privilege starts disabled";
    EXPECT_TRUE(tz::process::ExitWindowsRequests().empty());

    EXPECT_EQ(RequestRestart(), "");
    const auto requests = tz::process::ExitWindowsRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags, EWX_REBOOT | EWX_FORCE);
    EXPECT_EQ(requests[0].reason, SHTDN_REASON_MAJOR_HARDWARE);
    EXPECT_EQ(requests[0].program, OwnProgram());
    EXPECT_EQ(requests[0].processId, GetCurrentProcessId());
    std::string text;
    ASSERT_TRUE(tz::machine::ReadWholeFile(tz::machine::StatePath("exit_windows.txt"), text));
    // The record starts with the flags and reason as eight-digit hex: 0x6 is EWX_REBOOT (2) with
    // EWX_FORCE (4). rfind at position 0 checks only this prefix, leaving the program line's value
    // to the check above.
    EXPECT_EQ(text.rfind("Flags=0x00000006\nReason=0x00010000\nProgram=", 0), 0u) << text;

    EXPECT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
    ASSERT_EQ(tz::process::ExitWindowsRequests().size(), 2u);
    // A later request is appended after the first, so the logoff sits at index 1.
    EXPECT_EQ(tz::process::ExitWindowsRequests()[1].flags, EWX_LOGOFF);
}

TEST_F(TokensTest, EachStepCanFail) {
    struct Case {
        const char* fault;
        const char* failedStep;
    };
    const Case cases[] = {
        {"OpenProcessToken", "open"},
        {"AdjustTokenPrivileges", "adjust"},
        {"ExitWindowsEx", "exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Restore runs before each case. Per the check after the loop, it leaves the shutdown
        // privilege disabled, so every case starts from the same token state.
        tz::process::test::Restore();
        tz::fault::Arm(c.fault, ERROR_ACCESS_DENIED);
        EXPECT_EQ(RequestRestart(), c.failedStep);
        // A failed step leaves no request recorded, even in the ExitWindowsEx case, where the
        // privilege was already enabled.
        EXPECT_TRUE(tz::process::ExitWindowsRequests().empty());
        // Clearing the armed fault keeps it from hitting the next case or the checks after the
        // loop.
        tz::fault::ClearAll();
    }
    tz::process::test::Restore();
    EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN, 0)) << "the test hook disabled the privilege again";
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
}

TEST_F(TokensTest, PrivilegesTheTokenDoesNotHoldAndRightsOfTheHandle) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES two[2]{};  // room for two entries
    auto& wanted = two[0];
    wanted.PrivilegeCount = 1;
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, u"setcbprivilege", &wanted.Privileges[0].Luid));
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr));
    // The call itself succeeds. The last error alone tells that the privilege was not granted,
    // because the token does not hold it.
    EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED) << "only the system holds it";

    // The state before, in the caller's buffer; a small buffer changes nothing.
    ASSERT_TRUE(LookupPrivilegeValueA("", "SeShutdownPrivilege", &wanted.Privileges[0].Luid));
    EXPECT_EQ(wanted.Privileges[0].Luid.LowPart, 19u);
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    // A 4-byte previous-state buffer is too small: the call fails, reports in length the size it
    // needs, and the privilege stays disabled, as checked next.
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &wanted, 4, &previous, &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, sizeof(TOKEN_PRIVILEGES));
    EXPECT_FALSE(ExitWindowsEx(EWX_POWEROFF, 0)) << "still disabled";
    // With room enough, previous receives the single entry as it was before the change.
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous, &length));
    EXPECT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 19u);
    EXPECT_EQ(previous.Privileges[0].Attributes, 0u) << "it was disabled";
    // With DisableAllPrivileges TRUE no new state is needed, so nullptr is accepted, and the
    // shutdown privilege is off again.
    EXPECT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(ExitWindowsEx(EWX_POWEROFF, 0)) << "all disabled again";
    EXPECT_TRUE(CloseHandle(token));

    // A handle opened with only TOKEN_QUERY lacks the right to adjust privileges.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    LUID luid{};
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x4321)), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
