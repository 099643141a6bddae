// The engine's waits, on the virtual clock: the pumping wait's lengths and
// what it dispatches meanwhile; the service start and stop with the wait a
// hint gives, a stop that hangs, dependents first.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/user/model.h"
#include "platform/user/user.h"
#include "setup/engine/driver.h"
#include "tests/setup/install_fixture.h"

namespace tz::test {
namespace {

using tz::services::ServiceDefinition;

class ServiceWaitTest : public InstallTest {
protected:
    void Define(const char16_t* name, DWORD state, tz::services::ServiceTiming timing,
                std::vector<std::u16string> dependencies = {}) {
        ServiceDefinition service;
        service.name = name;
        service.state = state;
        service.timing = timing;
        service.dependencies = std::move(dependencies);
        ASSERT_TRUE(tz::services::DefineService(service));
    }
    DWORD State(const char16_t* name) {
        tz::services::ServiceState state;
        EXPECT_TRUE(tz::services::ReadServiceState(name, state));
        return state.state;
    }
    setup::CPrintDriver installer;
};

// The user of the pumping wait: never acts, and counts the looks at the
// queue that found nothing.
class IdleUser : public tz::user::Backend {
public:
    explicit IdleUser(int* emptyLooks) : emptyLooks_(emptyLooks) {}
    bool Idle(DWORD) override { return false; }
    void Poll() override { ++*emptyLooks_; }
    void AwaitInput(DWORD waitMs) override { Sleep(waitMs); }

private:
    int* emptyLooks_;
};

// A page with a timer of 100 ms, as page 4 has; its first tick posts a
// message to the page. Each records the clock when it is handled.
std::vector<DWORD>* g_ticks = nullptr;
std::vector<DWORD>* g_posted = nullptr;
LRESULT PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) {
        if (g_ticks->empty()) PostMessageW(hwnd, WM_APP, 0, 0);
        g_ticks->push_back(GetTickCount());
        return 0;
    }
    if (msg == WM_APP) {
        g_posted->push_back(GetTickCount());
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(ServiceWaitTest, APumpingWaitLastsItsTimeAndHandlesTimersAndMessagesAsTheyComeAsleepBetween) {
    WNDCLASSW page{};
    page.lpfnWndProc = PageProc;
    page.lpszClassName = u"TZWaitPage";
    ASSERT_NE(RegisterClassW(&page), 0);
    // The engine's and page 3's waits.
    for (const DWORD ms : {500u, 3000u, 5000u, 7000u}) {
        SCOPED_TRACE(ms);
        int emptyLooks = 0;
        tz::user::SetBackend(std::make_unique<IdleUser>(&emptyLooks));
        std::vector<DWORD> ticks, posted;
        g_ticks = &ticks;
        g_posted = &posted;
        HWND window = CreateWindowExW(0, u"TZWaitPage", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        const DWORD start = GetTickCount();
        SetTimer(window, 0, 100, nullptr);
        EXPECT_EQ(installer.WaitPumping(ms), 1);
        EXPECT_EQ(GetTickCount() - start, ms);
        // Every tick as it falls due; the one due at the wait's end is the
        // next loop's.
        std::vector<DWORD> due;
        for (DWORD at = start + 100; at < start + ms; at += 100) due.push_back(at);
        EXPECT_EQ(ticks, due);
        // The message the first tick posted, at once.
        EXPECT_EQ(posted, std::vector<DWORD>{start + 100});
        // Asleep between them: one look at the empty queue a wake, not one a
        // millisecond.
        EXPECT_LE(emptyLooks, static_cast<int>(ticks.size()) + 1);
        DestroyWindow(window);
        g_ticks = g_posted = nullptr;
    }
}

TEST_F(ServiceWaitTest, AStartWaitsATenthOfTheHintBetweenOneAndTenSeconds) {
    const struct {
        DWORD waitHint;
        DWORD startMs;
        DWORD elapsed;  // whole waits until the start is seen done
    } rows[] = {
        {30000, 9000, 9000},     // waits of 3000
        {5000, 2500, 3000},      // waits of 1000
        {200000, 15000, 20000},  // waits of 10000
        {0, 1500, 2000},         // no hint: waits of 1000, never a spin
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.waitHint);
        Define(u"Probe", SERVICE_STOPPED, {row.startMs, 1000, row.waitHint, 500, false, false});
        const DWORD start = GetTickCount();
        installer.StartServiceAndWait("Probe");
        EXPECT_EQ(GetTickCount() - start, row.elapsed);
        EXPECT_EQ(State(u"Probe"), static_cast<DWORD>(SERVICE_RUNNING));
    }
}

TEST_F(ServiceWaitTest, ARunningServiceIsSetToStartAutomaticallyWithoutAWait) {
    Define(u"Probe", SERVICE_RUNNING, {});
    const DWORD start = GetTickCount();
    installer.StartServiceAndWait("Probe");
    EXPECT_EQ(GetTickCount() - start, 0u);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Probe", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD startType = 0;
    DWORD size = sizeof startType;
    EXPECT_EQ(RegQueryValueExA(key, "Start", nullptr, nullptr, reinterpret_cast<LPBYTE>(&startType), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(startType, static_cast<DWORD>(SERVICE_AUTO_START));
}

TEST_F(ServiceWaitTest, AStopThatHangsEndsAtThirtySeconds) {
    Define(u"Probe", SERVICE_RUNNING, {1000, 1000, 2000, 500, false, true});
    const DWORD start = GetTickCount();
    installer.StopServiceAndWait("Probe");
    EXPECT_EQ(GetTickCount() - start, 30000u);
    EXPECT_EQ(State(u"Probe"), static_cast<DWORD>(SERVICE_STOP_PENDING));
}

TEST_F(ServiceWaitTest, AStopWithoutAHintWaitsASecondAtATime) {
    Define(u"Probe", SERVICE_RUNNING, {1000, 2500, 0, 0, false, false});
    const DWORD start = GetTickCount();
    installer.StopServiceAndWait("Probe");
    EXPECT_EQ(GetTickCount() - start, 3000u);
    EXPECT_EQ(State(u"Probe"), static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(ServiceWaitTest, ActiveDependentsAreStoppedFirst) {
    Define(u"Probe", SERVICE_RUNNING, {1000, 1000, 2000, 500, false, false});
    Define(u"ProbeUser", SERVICE_RUNNING, {1000, 1000, 2000, 500, false, false}, {u"Probe"});
    installer.StopServiceAndWait("Probe");
    EXPECT_EQ(State(u"ProbeUser"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(State(u"Probe"), static_cast<DWORD>(SERVICE_STOPPED));
    // The start does not bring the dependents back.
    installer.StartServiceAndWait("Probe");
    EXPECT_EQ(State(u"Probe"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(State(u"ProbeUser"), static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(ServiceWaitTest, TheSpoolerRestartOfTheInstallationClosesThePrintSystemMeanwhile) {
    installer.StopServiceAndWait("Spooler");
    EXPECT_FALSE(tz::services::SpoolerRunning());
    DWORD needed = 0;
    DWORD count = 0;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    installer.StartServiceAndWait("Spooler");
    EXPECT_TRUE(tz::services::SpoolerRunning());
}

}  // namespace
}  // namespace tz::test
