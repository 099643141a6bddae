// The service control manager: state changes on the machine's clock, the
// two-call protocol of the dependents, the start of dependencies, the
// configuration in the registry, the error codes, and the spooler's calls
// closed while the print spooler does not run (in this process and another).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/spooler/language_monitor.h"
#include "platform/spooler/printing.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace {

using tz::services::ServiceDefinition;
using tz::services::ServiceState;
using tz::services::ServiceTiming;

// The tick count the virtual clock starts at; the tests measure time as differences of
// GetTickCount, so only those differences matter.
constexpr DWORD kStartTick = 500000;
// The controls a running service reports; pending services report none.
constexpr DWORD kAccepting = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;

// checkPointMs is the check-point period: the check point reported is the time spent pending
// divided by it, so 1499 ms at 500 gives 2.
ServiceTiming Timing(DWORD startMs, DWORD stopMs, DWORD waitHintMs, DWORD checkPointMs) {
    ServiceTiming t;
    t.startMs = startMs;
    t.stopMs = stopMs;
    t.waitHintMs = waitHintMs;
    t.checkPointMs = checkPointMs;
    return t;
}

// startType and displayName keep their ServiceDefinition defaults; callers set them on the result
// where needed.
ServiceDefinition Service(const char16_t* name, DWORD state, std::vector<std::u16string> dependencies = {},
                          ServiceTiming timing = {}) {
    ServiceDefinition d;
    d.name = name;
    d.state = state;
    d.dependencies = std::move(dependencies);
    d.timing = timing;
    return d;
}

// Reads the state the manager stores without a service handle, so a call's effect is checked
// without going through the calls under test.
DWORD StateOf(const std::u16string& name) {
    ServiceState state;
    EXPECT_TRUE(tz::services::ReadServiceState(name, state)) << tz::text::Utf16ToUtf8(name);
    return state.state;
}

// The error of a call that answers BOOL: 0 when it succeeded.
DWORD ErrorOf(BOOL ok) { return ok ? ERROR_SUCCESS : GetLastError(); }

// Each service's configuration lives under this key of HKEY_LOCAL_MACHINE.
std::u16string ServiceKey(const std::u16string& name) { return u"SYSTEM\\CurrentControlSet\\Services\\" + name; }

// True only when the value exists and is a REG_DWORD; the size passed is 4, so a longer value
// fails the query.
bool ReadDword(const std::u16string& service, const char16_t* value, DWORD& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(service).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof out;
    const LSTATUS e = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size);
    RegCloseKey(key);
    return e == ERROR_SUCCESS && type == REG_DWORD;
}

// A text value's UTF-16 units without the last terminator; "<missing>" when
// there is none.
std::u16string ReadText(const std::u16string& service, const char16_t* value) {
    // "<no key>" tells a missing service key apart from a missing value.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(service).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"<no key>";
    DWORD type = 0, size = 0;
    std::u16string text = u"<missing>";
    // The first query only measures, in bytes with the terminator: a multi-string "Base\0\0" is 12
    // bytes, 6 units, and pop_back leaves "Base\0". Requiring 2 bytes keeps pop_back off an empty
    // string.
    if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size >= 2) {
        text.assign(size / 2, u'\0');
        RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
        text.pop_back();
    }
    RegCloseKey(key);
    return text;
}

// Copies the i-th fixed-size record out of the byte buffer into a local, so the buffer needs no
// alignment for Record; string pointers in the record still point into the buffer.
template <typename Record>
Record RecordAt(const std::vector<BYTE>& buffer, size_t i) {
    Record r;
    std::memcpy(&r, buffer.data() + i * sizeof r, sizeof r);
    return r;
}

// Each test runs on the virtual clock with one manager handle; each service handle opened through
// Open is closed in TearDown before the manager's, and the real clock is restored before the
// machine is torn down.
class ServicesTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // On the virtual clock a pending state moves only when a test calls tz::clock::Advance or
        // a call waits, so pending phases can be stepped to the millisecond.
        tz::clock::UseVirtual({SYSTEMTIME{2024, 3, 1, 4, 9, 0, 0, 0}, kStartTick});
        manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        for (SC_HANDLE h : opened_) CloseServiceHandle(h);
        CloseServiceHandle(manager_);
        tz::clock::UseReal();
        MachineTest::TearDown();
    }
    void Define(const ServiceDefinition& d) { ASSERT_TRUE(tz::services::DefineService(d)); }
    // A failure is reported with the last error but returns null, so the test goes on; only
    // handles that opened are kept for TearDown.
    SC_HANDLE Open(const std::u16string& name) {
        SC_HANDLE h = OpenServiceW(manager_, name.c_str(), SERVICE_ALL_ACCESS);
        EXPECT_NE(h, nullptr) << tz::text::Utf16ToUtf8(name) << ": error " << GetLastError();
        if (h != nullptr) opened_.push_back(h);
        return h;
    }
    SERVICE_STATUS_PROCESS Status(SC_HANDLE h) {
        SERVICE_STATUS_PROCESS s{};
        DWORD needed = 0;
        EXPECT_TRUE(QueryServiceStatusEx(h, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s, &needed))
            << GetLastError();
        return s;
    }
    // Returns the error code so callers compare it in one EXPECT_EQ; ERROR_SUCCESS when the stop
    // was accepted.
    DWORD Stop(SC_HANDLE h) {
        SERVICE_STATUS s{};
        return ErrorOf(ControlService(h, SERVICE_CONTROL_STOP, &s));
    }

    SC_HANDLE manager_ = nullptr;
    std::vector<SC_HANDLE> opened_;
};

// The start lasts 1500 ms with a check point every 500 ms: 0 through 499 ms give 0, 500 gives 1,
// 1499 gives 2, and at 1500 the service runs with check point and wait hint back at 0 and its
// controls accepted.
TEST_F(ServicesTest, StartIsPendingWithAGrowingCheckPointForItsDuration) {
    Define(Service(u"Fax", SERVICE_STOPPED, {}, Timing(1500, 1000, 2000, 500)));
    SC_HANDLE fax = Open(u"Fax");
    const SERVICE_STATUS_PROCESS before = Status(fax);
    EXPECT_EQ(before.dwCurrentState, SERVICE_STOPPED);
    // A service that has never run reports ERROR_SERVICE_NEVER_STARTED until its first start.
    EXPECT_EQ(before.dwWin32ExitCode, ERROR_SERVICE_NEVER_STARTED);
    EXPECT_EQ(before.dwProcessId, 0u);
    EXPECT_EQ(before.dwServiceType, SERVICE_WIN32_OWN_PROCESS);

    ASSERT_TRUE(StartServiceW(fax, 0, nullptr)) << GetLastError();
    struct Moment {
        DWORD at;  // milliseconds after the start
        DWORD state;
        DWORD checkPoint;
        DWORD waitHint;
        DWORD controls;
    };
    const Moment moments[] = {
        {0, SERVICE_START_PENDING, 0, 2000, 0},    {499, SERVICE_START_PENDING, 0, 2000, 0},
        {500, SERVICE_START_PENDING, 1, 2000, 0},  {1499, SERVICE_START_PENDING, 2, 2000, 0},
        {1500, SERVICE_RUNNING, 0, 0, kAccepting}, {600000, SERVICE_RUNNING, 0, 0, kAccepting},
    };
    // The moments rise, so each Advance moves only by the gap since the previous one.
    DWORD now = 0;
    DWORD processId = 0;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.at);
        tz::clock::Advance(m.at - now);
        now = m.at;
        const SERVICE_STATUS_PROCESS s = Status(fax);
        EXPECT_EQ(s.dwCurrentState, m.state);
        EXPECT_EQ(s.dwCheckPoint, m.checkPoint);
        EXPECT_EQ(s.dwWaitHint, m.waitHint);
        EXPECT_EQ(s.dwControlsAccepted, m.controls);
        EXPECT_EQ(s.dwWin32ExitCode, ERROR_SUCCESS);
        // The process exists from the beginning of the pending state and keeps the same id through
        // the start and while running.
        EXPECT_NE(s.dwProcessId, 0u);
        if (processId != 0) {
            EXPECT_EQ(s.dwProcessId, processId) << "one process for the whole start";
        }
        processId = s.dwProcessId;
        // The short status says the same.
        SERVICE_STATUS brief{};
        ASSERT_TRUE(QueryServiceStatus(fax, &brief));
        EXPECT_EQ(brief.dwCurrentState, m.state);
        EXPECT_EQ(brief.dwCheckPoint, m.checkPoint);
    }
}

// Every state other than stopped counts as already running, stop pending included; a disabled
// service is refused; in each case the stored state stays as defined.
TEST_F(ServicesTest, StartOfAServiceThatIsNotStoppedOrIsDisabledFails) {
    struct Case {
        const char16_t* name;
        DWORD state;
        DWORD startType;
        DWORD error;
    };
    const Case cases[] = {
        {u"Running", SERVICE_RUNNING, SERVICE_DEMAND_START, ERROR_SERVICE_ALREADY_RUNNING},
        {u"Starting", SERVICE_START_PENDING, SERVICE_DEMAND_START, ERROR_SERVICE_ALREADY_RUNNING},
        {u"Stopping", SERVICE_STOP_PENDING, SERVICE_DEMAND_START, ERROR_SERVICE_ALREADY_RUNNING},
        {u"RunningAuto", SERVICE_RUNNING, SERVICE_AUTO_START, ERROR_SERVICE_ALREADY_RUNNING},
        {u"Disabled", SERVICE_STOPPED, SERVICE_DISABLED, ERROR_SERVICE_DISABLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.name));
        ServiceDefinition d = Service(c.name, c.state);
        // Set after Service(), which leaves the start type at its default.
        d.startType = c.startType;
        Define(d);
        EXPECT_FALSE(StartServiceW(Open(c.name), 0, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(StateOf(c.name), c.state);
    }
}

// The stop lasts 1200 ms with a check point every 400 ms; Advance adds up, so the checks fall at
// 400, 1199 and 1200 ms.
TEST_F(ServicesTest, StopIsPendingWithItsWaitHintAndThenStopped) {
    Define(Service(u"Fax", SERVICE_RUNNING, {}, Timing(1000, 1200, 3000, 400)));
    SC_HANDLE fax = Open(u"Fax");
    SERVICE_STATUS s{};
    ASSERT_TRUE(ControlService(fax, SERVICE_CONTROL_STOP, &s)) << GetLastError();
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOP_PENDING);
    EXPECT_EQ(s.dwWaitHint, 3000u);
    EXPECT_EQ(s.dwCheckPoint, 0u);
    // While stop pending the service accepts no controls, so the second stop below is refused.
    EXPECT_EQ(s.dwControlsAccepted, 0u);

    // A pending service takes no control; the status still comes back.
    s = SERVICE_STATUS{};
    EXPECT_FALSE(ControlService(fax, SERVICE_CONTROL_STOP, &s));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOP_PENDING);

    tz::clock::Advance(400);
    EXPECT_EQ(Status(fax).dwCheckPoint, 1u);
    tz::clock::Advance(799);
    EXPECT_EQ(Status(fax).dwCurrentState, SERVICE_STOP_PENDING);
    EXPECT_EQ(Status(fax).dwCheckPoint, 2u);
    tz::clock::Advance(1);
    const SERVICE_STATUS_PROCESS stopped = Status(fax);
    EXPECT_EQ(stopped.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(stopped.dwWaitHint, 0u);
    EXPECT_EQ(stopped.dwProcessId, 0u);
    EXPECT_EQ(stopped.dwWin32ExitCode, ERROR_SUCCESS) << "a service that ran and stopped";

    s = SERVICE_STATUS{};
    // A stopped service refuses a stop with ERROR_SERVICE_NOT_ACTIVE but still fills in its
    // status.
    EXPECT_FALSE(ControlService(fax, SERVICE_CONTROL_STOP, &s));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
    EXPECT_TRUE(StartServiceW(fax, 0, nullptr)) << "a stopped service starts again";
}

// A hung service moves its check point for its duration and then stands still: 800 ms at 200 ms
// per check point gives 4, and state, check point and wait hint stay so however long the clock
// runs.
TEST_F(ServicesTest, AHungStateChangeStaysPendingAfterAnyWait) {
    struct Case {
        const char* what;
        DWORD from;
        bool hangsInStart;
        bool hangsInStop;
        DWORD pending;
    };
    const Case cases[] = {
        {"hangs in stop pending", SERVICE_RUNNING, false, true, SERVICE_STOP_PENDING},
        {"never reaches running", SERVICE_STOPPED, true, false, SERVICE_START_PENDING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceTiming timing = Timing(800, 800, 2000, 200);
        timing.hangsInStart = c.hangsInStart;
        timing.hangsInStop = c.hangsInStop;
        Define(Service(u"Hung", c.from, {}, timing));
        SC_HANDLE hung = Open(u"Hung");
        // Puts the service into the pending state of its case: a running one by a stop, a stopped
        // one by a start.
        if (c.from == SERVICE_RUNNING)
            ASSERT_EQ(Stop(hung), ERROR_SUCCESS);
        else
            ASSERT_TRUE(StartServiceW(hung, 0, nullptr));
        tz::clock::Advance(800);
        EXPECT_EQ(Status(hung).dwCheckPoint, 4u);
        // It got on for its duration and moves no further.
        for (int i = 0; i < 20; ++i) {
            // Twenty steps of 30 s go far beyond the 2000 ms wait hint, and the manager never ends
            // the pending state on its own.
            tz::clock::Advance(30000);
            const SERVICE_STATUS_PROCESS s = Status(hung);
            ASSERT_EQ(s.dwCurrentState, c.pending);
            ASSERT_EQ(s.dwCheckPoint, 4u);
            ASSERT_EQ(s.dwWaitHint, 2000u);
        }
        // Still pending, so it takes no stop either.
        EXPECT_EQ(Stop(hung), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    }
}

// Base <- Mid <- Top, and Idle (stopped) <- Base.
class DependentsTest : public ServicesTest {
protected:
    // Mid names its dependency in lower case, yet Base's dependents below include Mid, so
    // dependency names match without regard to case; Mid's non-ASCII display name serves the
    // code-page tests.
    void SetUp() override {
        ServicesTest::SetUp();
        Define(Service(u"Base", SERVICE_RUNNING));
        ServiceDefinition mid = Service(u"Mid", SERVICE_RUNNING, {u"base"});
        mid.displayName = u"中间服务";
        Define(mid);
        ServiceDefinition top = Service(u"Top", SERVICE_RUNNING, {u"Mid"});
        top.displayName = u"Top Service";
        Define(top);
        Define(Service(u"Idle", SERVICE_STOPPED, {u"Base"}));
    }
};

// A service stops only when no service depending on it, directly or through another, is active; a
// stop-pending dependent still counts, and 1000 ms is enough for each stop here to end.
TEST_F(DependentsTest, AServiceStopsOnlyOnceAllThatDependOnItAreStopped) {
    SC_HANDLE base = Open(u"Base"), mid = Open(u"Mid"), top = Open(u"Top");
    EXPECT_EQ(Stop(base), ERROR_DEPENDENT_SERVICES_RUNNING) << "Top runs through Mid";
    EXPECT_EQ(Stop(mid), ERROR_DEPENDENT_SERVICES_RUNNING);
    EXPECT_EQ(StateOf(u"Base"), SERVICE_RUNNING);
    EXPECT_EQ(StateOf(u"Mid"), SERVICE_RUNNING);

    ASSERT_EQ(Stop(top), ERROR_SUCCESS);
    EXPECT_EQ(Stop(mid), ERROR_DEPENDENT_SERVICES_RUNNING) << "a stopping dependent is still active";
    tz::clock::Advance(1000);
    ASSERT_EQ(Stop(mid), ERROR_SUCCESS);
    EXPECT_EQ(Stop(base), ERROR_DEPENDENT_SERVICES_RUNNING);
    tz::clock::Advance(1000);
    EXPECT_EQ(Stop(base), ERROR_SUCCESS);
}

TEST_F(DependentsTest, EnumDependentServicesTellsTheSizeThenFillsTheBuffer) {
    SC_HANDLE base = Open(u"Base");
    const std::u16string strings[] = {u"Top", u"Top Service", u"Mid", u"中间服务"};
    // Both records plus each string and its terminator in UTF-16: 4 + 12 + 4 + 5 characters, 50
    // bytes beyond the records.
    size_t needed = 2 * sizeof(ENUM_SERVICE_STATUSW);
    for (const auto& s : strings) needed += (s.size() + 1) * sizeof(WCHAR);

    DWORD bytes = 0, returned = 7;
    // A size query: a null buffer and size 0 fail with ERROR_MORE_DATA, report the bytes needed
    // and overwrite the 7 in returned with 0.
    EXPECT_FALSE(EnumDependentServicesW(base, SERVICE_ACTIVE, nullptr, 0, &bytes, &returned));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(bytes, needed);
    EXPECT_EQ(returned, 0u);

    std::vector<BYTE> buffer(needed);
    returned = 7;
    // A buffer one byte short is handled like the size query and gets no records.
    EXPECT_FALSE(EnumDependentServicesW(base, SERVICE_ACTIVE, reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data()),
                                        static_cast<DWORD>(needed - 1), &bytes, &returned));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(bytes, needed);
    EXPECT_EQ(returned, 0u);

    ASSERT_TRUE(EnumDependentServicesW(base, SERVICE_ACTIVE, reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data()),
                                       static_cast<DWORD>(buffer.size()), &bytes, &returned))
        << GetLastError();
    // Idle is stopped, so SERVICE_ACTIVE leaves it out.
    ASSERT_EQ(returned, 2u);
    // Top is stopped first: it depends on Mid.
    const char16_t* expected[][2] = {{u"Top", u"Top Service"}, {u"Mid", u"中间服务"}};
    // The strings are packed after the record array inside the caller's buffer, and the records'
    // pointers point at them.
    const BYTE* stringsStart = buffer.data() + 2 * sizeof(ENUM_SERVICE_STATUSW);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto r = RecordAt<ENUM_SERVICE_STATUSW>(buffer, i);
        for (const WCHAR* s : {r.lpServiceName, r.lpDisplayName}) {
            ASSERT_NE(s, nullptr);
            EXPECT_GE(reinterpret_cast<const BYTE*>(s), stringsStart);
            EXPECT_LT(reinterpret_cast<const BYTE*>(s), buffer.data() + buffer.size());
        }
        EXPECT_EQ(std::u16string(r.lpServiceName), expected[i][0]);
        EXPECT_EQ(std::u16string(r.lpDisplayName), expected[i][1]);
        EXPECT_EQ(r.ServiceStatus.dwCurrentState, SERVICE_RUNNING);
        EXPECT_EQ(r.ServiceStatus.dwControlsAccepted, kAccepting);
    }
}

TEST_F(DependentsTest, EnumDependentServicesSelectsByStateWithDependentsFirst) {
    struct Case {
        const char16_t* service;
        DWORD filter;
        std::vector<std::u16string> dependents;  // in alphabetical order
    };
    // Dependents are found through other services too (Top through Mid), and the filter chooses by
    // state: SERVICE_INACTIVE gives only the stopped Idle.
    const Case cases[] = {
        {u"Base", SERVICE_INACTIVE, {u"Idle"}},
        {u"base", SERVICE_STATE_ALL, {u"Idle", u"Mid", u"Top"}},
        {u"Mid", SERVICE_ACTIVE, {u"Top"}},
        {u"Mid", SERVICE_INACTIVE, {}},
        {u"Top", SERVICE_STATE_ALL, {}},
        {u"Idle", SERVICE_ACTIVE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.service) + " filter " + std::to_string(c.filter));
        SC_HANDLE h = Open(c.service);
        // Preset to 99 so a call that finds nothing must write 0 to both; with no dependents the
        // call succeeds even without a buffer.
        DWORD bytes = 99, returned = 99;
        const BOOL none = EnumDependentServicesW(h, c.filter, nullptr, 0, &bytes, &returned);
        if (c.dependents.empty()) {
            EXPECT_TRUE(none);
            EXPECT_EQ(bytes, 0u);
            EXPECT_EQ(returned, 0u);
            continue;
        }
        ASSERT_FALSE(none);
        ASSERT_EQ(GetLastError(), ERROR_MORE_DATA);
        // The size from the query is exactly enough for the filled call.
        std::vector<BYTE> buffer(bytes);
        ASSERT_TRUE(EnumDependentServicesW(h, c.filter, reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data()),
                                           bytes, &bytes, &returned));
        std::vector<std::u16string> names;
        for (size_t i = 0; i < returned; ++i) names.push_back(RecordAt<ENUM_SERVICE_STATUSW>(buffer, i).lpServiceName);
        // Top depends on Mid, so it stops first and comes first.
        const auto top = std::find(names.begin(), names.end(), u"Top");
        const auto mid = std::find(names.begin(), names.end(), u"Mid");
        if (top != names.end() && mid != names.end()) {
            EXPECT_LT(top - names.begin(), mid - names.begin());
        }
        // Sorted so the comparison ignores the order the call chose, which is checked only for Top
        // and Mid above.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.dependents);
    }
}

// The narrow call measures strings in code page 936 bytes: Mid's one dependent needs "Top" and
// "Top Service" with terminators, 4 + 12 bytes.
TEST_F(DependentsTest, EnumDependentServicesAMeasuresItsStringsInCodePage936) {
    SC_HANDLE mid = Open(u"Mid");
    // Top's names; Mid's display name is not among them. Then Base's, with
    // Mid's display name of four characters in eight bytes.
    DWORD bytes = 0, returned = 0;
    EXPECT_FALSE(EnumDependentServicesA(mid, SERVICE_ACTIVE, nullptr, 0, &bytes, &returned));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(bytes, sizeof(ENUM_SERVICE_STATUSA) + 4 + 12);

    SC_HANDLE base = Open(u"Base");
    EXPECT_FALSE(EnumDependentServicesA(base, SERVICE_ACTIVE, nullptr, 0, &bytes, &returned));
    // Base adds Mid's record: "Mid" in 4 bytes and its display name of 8 bytes plus a terminator,
    // 9.
    const size_t needed = 2 * sizeof(ENUM_SERVICE_STATUSA) + 4 + 12 + 4 + 9;
    ASSERT_EQ(bytes, needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumDependentServicesA(base, SERVICE_ACTIVE, reinterpret_cast<LPENUM_SERVICE_STATUSA>(buffer.data()),
                                       bytes, &bytes, &returned));
    ASSERT_EQ(returned, 2u);
    const auto second = RecordAt<ENUM_SERVICE_STATUSA>(buffer, 1);
    EXPECT_STREQ(second.lpServiceName, "Mid");
    // The display name comes back converted to code page 936.
    EXPECT_EQ(std::string(second.lpDisplayName), tz::text::Utf16ToCp936(u"中间服务"));
}

// Starting Top starts Base, then Mid, each waited for until it runs; Top itself is left start
// pending with check point 0. Top names its dependency "MID", which still matches.
TEST_F(ServicesTest, StartStartsTheDependenciesFirstAndWaitsUntilTheyRun) {
    Define(Service(u"Base", SERVICE_STOPPED, {}, Timing(700, 500, 2000, 100)));
    Define(Service(u"Mid", SERVICE_STOPPED, {u"Base"}, Timing(900, 500, 2000, 100)));
    Define(Service(u"Top", SERVICE_STOPPED, {u"MID"}, Timing(1000, 500, 2000, 100)));
    const DWORD before = GetTickCount();
    ASSERT_TRUE(StartServiceW(Open(u"Top"), 0, nullptr)) << GetLastError();
    // The wait runs on the virtual clock, so the elapsed ticks are exactly the two starts'
    // durations, 700 + 900.
    EXPECT_EQ(GetTickCount() - before, 700u + 900u) << "Base's start, then Mid's";
    EXPECT_EQ(StateOf(u"Base"), SERVICE_RUNNING);
    EXPECT_EQ(StateOf(u"Mid"), SERVICE_RUNNING);
    ServiceState top;
    ASSERT_TRUE(tz::services::ReadServiceState(u"Top", top));
    EXPECT_EQ(top.state, SERVICE_START_PENDING);
    EXPECT_EQ(top.checkPoint, 0u);
}

TEST_F(ServicesTest, StartFailsWhenADependencyCannotRun) {
    // Each case defines its service "App<n>" and what that depends on.
    using Names = std::pair<std::u16string, std::u16string>;  // the service, its dependency
    // Returns a definer for a case: it defines the dependency with the given state, start type and
    // timing, then the stopped service that depends on it.
    const auto dependency = [this](DWORD state, DWORD startType, ServiceTiming timing) {
        return [this, state, startType, timing](const Names& n) {
            ServiceDefinition d = Service(n.second.c_str(), state, {}, timing);
            d.startType = startType;
            Define(d);
            Define(Service(n.first.c_str(), SERVICE_STOPPED, {n.second}));
        };
    };
    // A start that hangs after 600 ms of check points every 200 ms.
    ServiceTiming hangs = Timing(600, 500, 1000, 200);
    hangs.hangsInStart = true;
    struct Case {
        const char* what;
        std::function<void(const Names&)> define;
        DWORD error;
        bool hung = false;  // the dependency is left start-pending
    };
    const Case cases[] = {
        {"a dependency that does not exist",
         [this](const Names& n) { Define(Service(n.first.c_str(), SERVICE_STOPPED, {u"Ghost"})); },
         ERROR_SERVICE_DEPENDENCY_DELETED},
        {"a disabled dependency", dependency(SERVICE_STOPPED, SERVICE_DISABLED, {}), ERROR_SERVICE_DEPENDENCY_FAIL},
        {"a dependency that never reaches running", dependency(SERVICE_STOPPED, SERVICE_DEMAND_START, hangs),
         ERROR_SERVICE_DEPENDENCY_FAIL, true},
        {"a stopping dependency", dependency(SERVICE_STOP_PENDING, SERVICE_DEMAND_START, {}),
         ERROR_SERVICE_DEPENDENCY_FAIL},
        {"dependencies that lead back",
         [this](const Names& n) {
             Define(Service(n.first.c_str(), SERVICE_STOPPED, {n.second}));
             Define(Service(n.second.c_str(), SERVICE_STOPPED, {n.first}));
         },
         ERROR_CIRCULAR_DEPENDENCY},
    };
    // The index numbers each case's names, App0 and Dep0 and so on, so no case meets services
    // another case defined.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::u16string number = tz::text::Utf8ToUtf16(std::to_string(i));
        const Names names{u"App" + number, u"Dep" + number};
        c.define(names);
        const DWORD before = GetTickCount();
        EXPECT_FALSE(StartServiceW(Open(names.first), 0, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
        // The failed start leaves the service stopped whatever its dependency did.
        EXPECT_EQ(StateOf(names.first), SERVICE_STOPPED);
        if (!c.hung) continue;
        // Given up once its check point stood still for longer than its wait
        // hint: 600 ms of progress, then 1000 ms.
        EXPECT_GT(GetTickCount() - before, 1600u);
        // The wait may overrun the 1600 ms by at most 250 ms.
        EXPECT_LE(GetTickCount() - before, 1600u + 250u);
        // The hung dependency is left start pending, not stopped.
        EXPECT_EQ(StateOf(names.second), SERVICE_START_PENDING);
    }
}

// The Start values are the start-type constants: auto 2, demand 3, disabled 4; a refused type
// keeps the last stored one, so the refusals after SERVICE_DISABLED leave 4, and SERVICE_NO_CHANGE
// keeps the 3 before it.
TEST_F(ServicesTest, ChangeServiceConfigSetsTheStartTypeInTheRegistry) {
    ServiceDefinition fax = Service(u"Fax", SERVICE_STOPPED, {u"Base"});
    fax.displayName = u"Fax Service";
    Define(fax);
    // Opened by the name in lower case; service names match without regard to case.
    SC_HANDLE h = Open(u"fax");
    struct Case {
        DWORD startType;
        DWORD error;
        DWORD stored;  // Start afterwards
    };
    const Case cases[] = {
        {SERVICE_AUTO_START, ERROR_SUCCESS, 2},      {SERVICE_DISABLED, ERROR_SUCCESS, 4},
        {SERVICE_BOOT_START, ERROR_INVALID_PARAMETER, 4}, {SERVICE_SYSTEM_START, ERROR_INVALID_PARAMETER, 4},
        {5, ERROR_INVALID_PARAMETER, 4},             {SERVICE_DEMAND_START, ERROR_SUCCESS, 3},
        {SERVICE_NO_CHANGE, ERROR_SUCCESS, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startType);
        EXPECT_EQ(ErrorOf(ChangeServiceConfigW(h, SERVICE_NO_CHANGE, c.startType, SERVICE_NO_CHANGE, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr)),
                  c.error);
        DWORD start = 0;
        ASSERT_TRUE(ReadDword(u"Fax", u"Start", start));
        EXPECT_EQ(start, c.stored);
        // What was not given stays.
        DWORD type = 0;
        ASSERT_TRUE(ReadDword(u"Fax", u"Type", type));
        EXPECT_EQ(type, SERVICE_WIN32_OWN_PROCESS);
        EXPECT_EQ(ReadText(u"Fax", u"DisplayName"), u"Fax Service");
        // DependOnService is a multi-string, so after ReadText drops the final terminator the one
        // name keeps its own.
        EXPECT_EQ(ReadText(u"Fax", u"DependOnService"), std::u16string(u"Base\0", 5));
    }

    // A start type changed by hand in the registry is the one the manager uses.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(u"Fax").c_str(), 0, KEY_WRITE, &key), ERROR_SUCCESS);
    const DWORD disabled = SERVICE_DISABLED;
    ASSERT_EQ(RegSetValueExW(key, u"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&disabled), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(StartServiceW(h, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DISABLED);
}

TEST_F(ServicesTest, ChangeServiceConfigChecksAndWritesTheOtherValues) {
    Define(Service(u"Base", SERVICE_STOPPED));
    Define(Service(u"Fax", SERVICE_STOPPED, {u"Base"}));
    SC_HANDLE fax = Open(u"Fax");
    SC_HANDLE base = Open(u"Base");
    struct Case {
        const char* what;
        std::function<BOOL()> change;
        DWORD error;
    };
    // A tag pointer is refused for this service.
    DWORD tag = 0;
    // A display name equal to another service's name is refused regardless of case; a dependency
    // leading back through Fax, or on the service itself, is circular; a '+' group dependency, a
    // tag, a driver type and an error control of 4 are refused; only the first and last cases
    // change anything.
    const Case cases[] = {
        {"a display name in code page 936",
         [&] {
             const std::string name = tz::text::Utf16ToCp936(u"传真服务");
             return ChangeServiceConfigA(fax, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, name.c_str());
         },
         ERROR_SUCCESS},
        {"another service's name as display name",
         [&] {
             return ChangeServiceConfigW(fax, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, u"BASE");
         },
         ERROR_DUPLICATE_SERVICE_NAME},
        {"a dependency that leads back",
         [&] {
             return ChangeServiceConfigW(base, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                         nullptr, nullptr, u"Fax\0", nullptr, nullptr, nullptr);
         },
         ERROR_CIRCULAR_DEPENDENCY},
        {"a dependency on itself",
         [&] {
             return ChangeServiceConfigW(base, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                         nullptr, nullptr, u"base\0", nullptr, nullptr, nullptr);
         },
         ERROR_CIRCULAR_DEPENDENCY},
        {"a group dependency",
         [&] {
             return ChangeServiceConfigW(fax, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                         nullptr, nullptr, u"+Net\0", nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"a tag",
         [&] {
             return ChangeServiceConfigW(fax, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                         nullptr, &tag, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"a driver's type",
         [&] {
             return ChangeServiceConfigW(fax, SERVICE_KERNEL_DRIVER, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"an error control out of range",
         [&] {
             return ChangeServiceConfigW(fax, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, 4, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"a shared process, a path and an account",
         [&] {
             return ChangeServiceConfigW(fax, SERVICE_WIN32_SHARE_PROCESS, SERVICE_NO_CHANGE, SERVICE_ERROR_SEVERE,
                                         u"C:\\Windows\\fax.exe", nullptr, nullptr, nullptr, u"LocalSystem",
                                         u"secret", nullptr);
         },
         ERROR_SUCCESS},
    };
    // The cases run in order and their effects add up; the checks below see what the two accepted
    // cases wrote.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.change()), c.error);
    }
    // The display name given in code page 936 is stored as UTF-16.
    EXPECT_EQ(ReadText(u"Fax", u"DisplayName"), u"传真服务");
    EXPECT_EQ(ReadText(u"Fax", u"DependOnService"), std::u16string(u"Base\0", 5)) << "refused changes change nothing";
    // Base never got a dependency value, so the refused circular changes wrote nothing to it.
    EXPECT_EQ(ReadText(u"Base", u"DependOnService"), u"<missing>");
    EXPECT_EQ(ReadText(u"Fax", u"ImagePath"), u"C:\\Windows\\fax.exe");
    EXPECT_EQ(ReadText(u"Fax", u"ObjectName"), u"LocalSystem");
    DWORD value = 0;
    ASSERT_TRUE(ReadDword(u"Fax", u"Type", value));
    EXPECT_EQ(value, SERVICE_WIN32_SHARE_PROCESS);
    ASSERT_TRUE(ReadDword(u"Fax", u"ErrorControl", value));
    EXPECT_EQ(value, SERVICE_ERROR_SEVERE);
    // The status reports the service type written to the registry.
    EXPECT_EQ(Status(fax).dwServiceType, SERVICE_WIN32_SHARE_PROCESS);

    // An empty list removes the dependencies: Base then stops while Fax runs.
    ASSERT_TRUE(ChangeServiceConfigA(fax, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, nullptr,
                                     nullptr, "\0", nullptr, nullptr, nullptr));
    // The value is removed rather than left empty.
    EXPECT_EQ(ReadText(u"Fax", u"DependOnService"), u"<missing>");
    ASSERT_TRUE(StartServiceW(base, 0, nullptr));
    ASSERT_TRUE(StartServiceW(fax, 0, nullptr));
    // 1000 ms lets both starts end, so Base is running when stopped, and the stop succeeds because
    // Fax no longer depends on it.
    tz::clock::Advance(1000);
    EXPECT_EQ(Stop(base), ERROR_SUCCESS);
}

TEST_F(ServicesTest, ManagerAndServiceNamesAndHandlesAnswerTheirErrors) {
    Define(Service(u"Fax", SERVICE_RUNNING));
    struct ManagerCase {
        const char16_t* machine;
        const char16_t* database;
        DWORD error;
    };
    // The local machine may be null or empty and the database name matches regardless of case;
    // another machine gives RPC_S_SERVER_UNAVAILABLE and an unknown database
    // ERROR_DATABASE_DOES_NOT_EXIST.
    const ManagerCase managers[] = {
        {nullptr, nullptr, ERROR_SUCCESS},
        {u"", SERVICES_ACTIVE_DATABASEW, ERROR_SUCCESS},
        {nullptr, u"servicesactive", ERROR_SUCCESS},
        {u"\\\\OTHER-PC", nullptr, RPC_S_SERVER_UNAVAILABLE},
        {nullptr, u"ServicesFailed", ERROR_DATABASE_DOES_NOT_EXIST},
    };
    for (const ManagerCase& c : managers) {
        SC_HANDLE m = OpenSCManagerW(c.machine, c.database, SC_MANAGER_CONNECT);
        EXPECT_EQ(m == nullptr ? GetLastError() : ERROR_SUCCESS, c.error)
            << (c.machine ? tz::text::Utf16ToUtf8(c.machine) : "null") << " "
            << (c.database ? tz::text::Utf16ToUtf8(c.database) : "null");
        if (m != nullptr) {
            EXPECT_TRUE(CloseServiceHandle(m));
        }
    }
    // A machine name without leading backslashes also counts as another machine.
    EXPECT_EQ(OpenSCManagerA("OTHER-PC", nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);

    SC_HANDLE fax = Open(u"Fax");
    struct ServiceCase {
        SC_HANDLE manager;
        std::u16string name;
        DWORD error;
    };
    // Empty names and names with either slash are invalid; 256 characters is still a name to look
    // up, 257 is too long; a service handle or null in place of the manager is an invalid handle.
    const ServiceCase services[] = {
        {manager_, u"FAX", ERROR_SUCCESS},
        {manager_, u"NoSuchService", ERROR_SERVICE_DOES_NOT_EXIST},
        {manager_, u"", ERROR_INVALID_NAME},
        {manager_, u"Fax\\Sub", ERROR_INVALID_NAME},
        {manager_, u"Fax/Sub", ERROR_INVALID_NAME},
        {manager_, std::u16string(257, u'F'), ERROR_INVALID_NAME},
        {manager_, std::u16string(256, u'F'), ERROR_SERVICE_DOES_NOT_EXIST},
        {fax, u"Fax", ERROR_INVALID_HANDLE},
        {nullptr, u"Fax", ERROR_INVALID_HANDLE},
    };
    for (const ServiceCase& c : services) {
        // Only the first 20 characters go into the trace, for the long names.
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.name.substr(0, 20)));
        SC_HANDLE s = OpenServiceW(c.manager, c.name.c_str(), SERVICE_QUERY_STATUS);
        EXPECT_EQ(s == nullptr ? GetLastError() : ERROR_SUCCESS, c.error);
        if (s != nullptr) {
            EXPECT_TRUE(CloseServiceHandle(s));
        }
    }
    // A null name is refused with ERROR_INVALID_NAME.
    EXPECT_EQ(OpenServiceW(manager_, nullptr, SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // The narrow call matches "fax" the same way.
    SC_HANDLE narrow = OpenServiceA(manager_, "fax", SERVICE_QUERY_STATUS);
    ASSERT_NE(narrow, nullptr);
    EXPECT_TRUE(CloseServiceHandle(narrow));

    // Every service call refuses what is not an open service handle.
    SC_HANDLE closed = OpenServiceW(manager_, u"Fax", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(CloseServiceHandle(closed));
    // A second close of the same handle fails.
    EXPECT_FALSE(CloseServiceHandle(closed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SERVICE_STATUS status{};
    SERVICE_STATUS_PROCESS process{};
    DWORD bytes = 0, count = 0;
    const std::function<BOOL(SC_HANDLE)> calls[] = {
        [&](SC_HANDLE h) { return QueryServiceStatus(h, &status); },
        [&](SC_HANDLE h) {
            return QueryServiceStatusEx(h, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&process), sizeof process,
                                        &bytes);
        },
        [&](SC_HANDLE h) { return StartServiceW(h, 0, nullptr); },
        [&](SC_HANDLE h) { return ControlService(h, SERVICE_CONTROL_STOP, &status); },
        [&](SC_HANDLE h) {
            return ChangeServiceConfigW(h, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
        },
        [&](SC_HANDLE h) { return EnumDependentServicesW(h, SERVICE_ACTIVE, nullptr, 0, &bytes, &count); },
    };
    // Null, the manager's handle and a closed service handle are each refused by every call in the
    // list.
    for (SC_HANDLE bad : {static_cast<SC_HANDLE>(nullptr), manager_, closed}) {
        for (size_t i = 0; i < std::size(calls); ++i) {
            SCOPED_TRACE(i);
            SetLastError(0);
            EXPECT_FALSE(calls[i](bad));
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        }
    }
    // None of the refused calls reached Fax: it still runs.
    EXPECT_EQ(StateOf(u"Fax"), SERVICE_RUNNING);
    // A service handle outlives its manager's.
    SC_HANDLE second = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE survivor = OpenServiceW(second, u"Fax", SERVICE_ALL_ACCESS);
    // The service handle keeps working after the manager handle it came from is closed.
    ASSERT_TRUE(CloseServiceHandle(second));
    EXPECT_TRUE(QueryServiceStatus(survivor, &status));
    EXPECT_TRUE(CloseServiceHandle(survivor));
}

TEST_F(ServicesTest, StatusAndControlCallsCheckTheirArguments) {
    Define(Service(u"Fax", SERVICE_RUNNING));
    Define(Service(u"Off", SERVICE_STOPPED));
    SC_HANDLE fax = Open(u"Fax");
    SC_HANDLE off = Open(u"Off");

    SERVICE_STATUS_PROCESS process{};
    DWORD bytes = 0;
    // Sizes 0 and one byte short both fail and report the whole record size in bytes.
    const DWORD sizes[] = {0, sizeof process - 1};
    for (DWORD size : sizes) {
        bytes = 0;
        EXPECT_FALSE(
            QueryServiceStatusEx(fax, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&process), size, &bytes));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(bytes, sizeof(SERVICE_STATUS_PROCESS));
    }
    // A null buffer fails the same way.
    EXPECT_FALSE(QueryServiceStatusEx(fax, SC_STATUS_PROCESS_INFO, nullptr, 0, &bytes));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A level other than SC_STATUS_PROCESS_INFO is refused with ERROR_INVALID_LEVEL.
    EXPECT_FALSE(QueryServiceStatusEx(fax, static_cast<SC_STATUS_TYPE>(1), reinterpret_cast<BYTE*>(&process),
                                      sizeof process, &bytes));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);

    struct ControlCase {
        SC_HANDLE service;
        DWORD control;
        DWORD error;
        DWORD reported;  // the state filled in, 0: not filled in
    };
    // Fax accepts only stop and shutdown, so pause, continue and 200 are refused as controls with
    // the status still filled; interrogate answers for a running service, while a stopped one
    // refuses any control as not active; 0 and 256 fail the parameter check and leave the status
    // untouched.
    const ControlCase controls[] = {
        {fax, SERVICE_CONTROL_PAUSE, ERROR_INVALID_SERVICE_CONTROL, SERVICE_RUNNING},
        {fax, SERVICE_CONTROL_CONTINUE, ERROR_INVALID_SERVICE_CONTROL, SERVICE_RUNNING},
        {fax, 200, ERROR_INVALID_SERVICE_CONTROL, SERVICE_RUNNING},
        {fax, SERVICE_CONTROL_INTERROGATE, ERROR_SUCCESS, SERVICE_RUNNING},
        {off, SERVICE_CONTROL_INTERROGATE, ERROR_SERVICE_NOT_ACTIVE, SERVICE_STOPPED},
        {off, SERVICE_CONTROL_PAUSE, ERROR_SERVICE_NOT_ACTIVE, SERVICE_STOPPED},
        {fax, 0, ERROR_INVALID_PARAMETER, 0},
        {fax, 256, ERROR_INVALID_PARAMETER, 0},
    };
    for (const ControlCase& c : controls) {
        SCOPED_TRACE(c.control);
        SERVICE_STATUS s{};
        EXPECT_EQ(ErrorOf(ControlService(c.service, c.control, &s)), c.error);
        EXPECT_EQ(s.dwCurrentState, c.reported);
    }
    // None of the controls changed Fax's state.
    EXPECT_EQ(StateOf(u"Fax"), SERVICE_RUNNING);

    DWORD count = 0;
    // Filters of 0, 4 and 7 are none of SERVICE_ACTIVE, SERVICE_INACTIVE and SERVICE_STATE_ALL and
    // are refused.
    for (DWORD filter : {0u, 4u, 7u}) {
        EXPECT_FALSE(EnumDependentServicesW(fax, filter, nullptr, 0, &bytes, &count));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << filter;
    }
}

// Each armed fault fails the next call of its name once with ERROR_ACCESS_DENIED, and the same
// call then succeeds; the cases run in order on one service, so the start type becomes auto, a
// start begins and the stop leaves Fax stop pending.
TEST_F(ServicesTest, EachCallFailsWithTheFaultArmedForIt) {
    Define(Service(u"Fax", SERVICE_STOPPED));
    SC_HANDLE fax = Open(u"Fax");
    SERVICE_STATUS status{};
    SERVICE_STATUS_PROCESS process{};
    DWORD bytes = 0, count = 0;
    struct Case {
        const char* fault;
        std::function<bool()> call;  // true when it succeeded
    };
    // The enumeration succeeds without a buffer because Fax has no dependents.
    const Case cases[] = {
        {"OpenSCManager",
         [] {
             SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
             return m != nullptr && CloseServiceHandle(m);
         }},
        {"OpenService",
         [&] {
             SC_HANDLE s = OpenServiceA(manager_, "Fax", SERVICE_QUERY_STATUS);
             return s != nullptr && CloseServiceHandle(s);
         }},
        {"ChangeServiceConfig",
         [&] {
             return ChangeServiceConfigA(fax, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != FALSE;
         }},
        {"QueryServiceStatusEx",
         [&] {
             return QueryServiceStatusEx(fax, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&process),
                                         sizeof process, &bytes) != FALSE;
         }},
        {"QueryServiceStatus", [&] { return QueryServiceStatus(fax, &status) != FALSE; }},
        {"EnumDependentServices",
         [&] { return EnumDependentServicesA(fax, SERVICE_STATE_ALL, nullptr, 0, &bytes, &count) != FALSE; }},
        {"StartService", [&] { return StartServiceA(fax, 0, nullptr) != FALSE; }},
        {"ControlService",
         [&] {
             tz::clock::Advance(1000);  // the start above has ended
             return ControlService(fax, SERVICE_CONTROL_STOP, &status) != FALSE;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        tz::fault::Arm(c.fault, ERROR_ACCESS_DENIED);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        // Each call runs twice, so ControlService's lambda advances the clock both times and the
        // second stop finds Fax running.
        EXPECT_TRUE(c.call()) << "the fault is spent";
    }
    DWORD start = 0;
    ASSERT_TRUE(ReadDword(u"Fax", u"Start", start));
    EXPECT_EQ(start, SERVICE_AUTO_START);
    // The second ControlService was accepted, so Fax is stop pending rather than stopped.
    EXPECT_EQ(StateOf(u"Fax"), SERVICE_STOP_PENDING);
}

// Before provisioning there is no Spooler service, yet the spooler's calls are open; after
// provisioning the service runs with auto start, and a stop ended on the clock survives
// provisioning again and closes the calls.
TEST_F(ServicesTest, AFreshMachineHasThePrintSpoolerRunningAndKeepsItsState) {
    EXPECT_TRUE(tz::services::SpoolerRunning()) << "a bare machine root keeps the spooler's calls open";
    EXPECT_EQ(OpenServiceW(manager_, u"Spooler", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);

    ASSERT_TRUE(tz::provision::ProvisionMachine());
    SC_HANDLE spooler = Open(u"spooler");
    const SERVICE_STATUS_PROCESS s = Status(spooler);
    EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
    EXPECT_NE(s.dwProcessId, 0u);
    DWORD start = 0;
    ASSERT_TRUE(ReadDword(u"Spooler", u"Start", start));
    EXPECT_EQ(start, SERVICE_AUTO_START);
    EXPECT_EQ(ReadText(u"Spooler", u"DisplayName"), u"Print Spooler");
    EXPECT_TRUE(tz::services::SpoolerRunning());

    // Windows's spooler: a short stop behind a wait hint of two seconds.
    SERVICE_STATUS stopping{};
    ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &stopping));
    EXPECT_EQ(stopping.dwWaitHint, 2000u);
    // The 2000 ms of the wait hint are enough for this stop to end.
    tz::clock::Advance(2000);
    EXPECT_EQ(Status(spooler).dwCurrentState, SERVICE_STOPPED);
    ASSERT_TRUE(tz::provision::ProvisionMachine());
    EXPECT_EQ(Status(spooler).dwCurrentState, SERVICE_STOPPED) << "provisioning again keeps the machine's state";
    EXPECT_FALSE(tz::services::SpoolerRunning());
}

// A machine with a printer whose queue is closed to every spooler call while
// the spooler's service does not run.
class SpoolerGateTest : public ServicesTest {
protected:
    // Provisions the machine, which makes the Spooler service run, adds a printer named kPrinter,
    // and opens the Spooler service for the tests to stop and start.
    void SetUp() override {
        ServicesTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        ASSERT_TRUE(tz::spooler::AddPrinter({kPrinter, u"TZ9050LB", u"C:\\gate.prn", u""}));
        spooler_ = Open(u"Spooler");
    }

    static constexpr char16_t kPrinter[] = u"Gate";
    SC_HANDLE spooler_ = nullptr;
};

TEST_F(SpoolerGateTest, EverySpoolerCallFailsWhileTheSpoolerDoesNotRun) {
    // Three handles to one printer: printing holds a started document, idle has none, and spare is
    // closed while the spooler is stopped.
    HANDLE printing = nullptr, idle = nullptr, spare = nullptr;
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printing, nullptr));
    ASSERT_TRUE(OpenPrinterW(name.data(), &idle, nullptr));
    ASSERT_TRUE(OpenPrinterW(name.data(), &spare, nullptr));
    std::u16string document = u"gate test";
    DOC_INFO_1W doc{document.data(), nullptr, nullptr};
    const DWORD job = StartDocPrinterW(printing, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);

    struct Call {
        const char* name;
        std::function<DWORD()> run;  // the error, 0 for success
        DWORD whenRunning;
    };
    DWORD needed = 0, returned = 0;
    // whenRunning is each call's answer while the gate is open: size queries without a buffer
    // answer ERROR_INSUFFICIENT_BUFFER, a second document on printing gives
    // ERROR_INVALID_PRINTER_STATE, a write goes into the open document, idle has no document to
    // end, and job + 100 is no job.
    const Call calls[] = {
        {"OpenPrinterW",
         [&] {
             HANDLE h = nullptr;
             const DWORD e = ErrorOf(OpenPrinterW(name.data(), &h, nullptr));
             if (h != nullptr) ClosePrinter(h);
             return e;
         },
         ERROR_SUCCESS},
        {"EnumPrintersW",
         [&] { return ErrorOf(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned)); },
         ERROR_INSUFFICIENT_BUFFER},
        {"GetPrinterW", [&] { return ErrorOf(GetPrinterW(idle, 2, nullptr, 0, &needed)); }, ERROR_INSUFFICIENT_BUFFER},
        {"EnumFormsW", [&] { return ErrorOf(EnumFormsW(idle, 1, nullptr, 0, &needed, &returned)); },
         ERROR_INSUFFICIENT_BUFFER},
        {"EnumJobsW", [&] { return ErrorOf(EnumJobsW(idle, 0, 10, 1, nullptr, 0, &needed, &returned)); },
         ERROR_INSUFFICIENT_BUFFER},
        {"GetPrinterDriverDirectoryW",
         [&] { return ErrorOf(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed)); },
         ERROR_INSUFFICIENT_BUFFER},
        {"GetPrinterDataW",
         [&] {
             std::u16string value = u"NoSuchValue";
             DWORD data = 0;
             // GetPrinterDataW returns its error instead of a BOOL, so it is not passed through
             // ErrorOf.
             return GetPrinterDataW(idle, value.data(), nullptr, reinterpret_cast<BYTE*>(&data), sizeof data,
                                    &needed);
         },
         // The queue's driver is not installed: no language monitor answers.
         ERROR_NOT_SUPPORTED},
        {"StartDocPrinterW",
         [&] { return StartDocPrinterW(printing, 1, reinterpret_cast<LPBYTE>(&doc)) != 0 ? 0 : GetLastError(); },
         ERROR_INVALID_PRINTER_STATE},
        {"WritePrinter",
         [&] {
             char byte = 'x';
             DWORD written = 0;
             return ErrorOf(WritePrinter(printing, &byte, 1, &written));
         },
         ERROR_SUCCESS},
        {"EndDocPrinter", [&] { return ErrorOf(EndDocPrinter(idle)); }, ERROR_SPL_NO_STARTDOC},
        {"SetJobW", [&] { return ErrorOf(SetJobW(idle, job + 100, 0, nullptr, JOB_CONTROL_CANCEL)); },
         ERROR_INVALID_PARAMETER},
    };
    struct Phase {
        const char* what;
        std::function<void()> enter;
        bool open;
    };
    // The phases run in order on one spooler: stop, 1000 ms to end the stop, start, 1500 ms to end
    // the start; only the two running phases open the calls, and pending states close them as
    // stopped does.
    const Phase phases[] = {
        {"running", [] {}, true},
        {"stop pending", [&] { ASSERT_EQ(Stop(spooler_), ERROR_SUCCESS); }, false},
        {"stopped", [&] { tz::clock::Advance(1000); }, false},
        {"start pending", [&] { ASSERT_TRUE(StartServiceW(spooler_, 0, nullptr)); }, false},
        {"running again", [&] { tz::clock::Advance(1500); }, true},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        phase.enter();
        EXPECT_EQ(tz::services::SpoolerRunning(), phase.open);
        for (const Call& call : calls) {
            SCOPED_TRACE(call.name);
            SetLastError(0);
            // While closed, each call answers RPC_S_SERVER_UNAVAILABLE instead of its own error.
            EXPECT_EQ(call.run(), phase.open ? call.whenRunning : RPC_S_SERVER_UNAVAILABLE);
        }
        if (std::string(phase.what) == "stopped") {
            EXPECT_TRUE(ClosePrinter(spare)) << "ClosePrinter is not gated";
        }
    }
    // With the spooler running again the real job can be cancelled; ending its document then
    // reports ERROR_PRINT_CANCELLED.
    ASSERT_TRUE(SetJobW(printing, job, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_FALSE(EndDocPrinter(printing));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    EXPECT_TRUE(ClosePrinter(printing));
    EXPECT_TRUE(ClosePrinter(idle));
}

// Another process asks the spooler once at once, once more each time the
// test tells it to, three times in all; it tells the error of each answer.
TZ_CHILD_PART(AskTheSpoolerThrice) {
    for (int round = 0; round < 3; ++round) {
        // Rounds after the first wait for the test's 'g'; anything else ends the child with 2,
        // which fails the Wait below.
        if (round > 0 && tz::test::HearTest() != 'g') return 2;
        DWORD needed = 0, returned = 0;
        // Only the error is sent: with no buffer a running spooler answers
        // ERROR_INSUFFICIENT_BUFFER.
        tz::test::TellTestValue(ErrorOf(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned)));
    }
    return 0;
}

TEST_F(SpoolerGateTest, AnotherProcessSeesTheSpoolerStopAndStart) {
    // The other process asks the spooler before the stop, while it is
    // stopped and after the start.
    tz::test::Child other("AskTheSpoolerThrice");
    // Reads the child's next value, one per round.
    const auto answer = [&] {
        uint32_t e = 0;
        EXPECT_TRUE(other.HearValue(e));
        return e;
    };
    const auto tell = [&] { ASSERT_TRUE(other.Tell('g')); };

    // The first round asks at once, while the spooler still runs.
    EXPECT_EQ(answer(), ERROR_INSUFFICIENT_BUFFER) << "running";
    ASSERT_EQ(Stop(spooler_), ERROR_SUCCESS);
    // 1000 ms ends the stop, as StateOf confirms.
    tz::clock::Advance(1000);
    EXPECT_EQ(StateOf(u"Spooler"), SERVICE_STOPPED);
    // The stop that ended is in the machine's store as a person reads it, so
    // a process on another clock sees it too.
    std::string store;
    ASSERT_TRUE(tz::machine::ReadWholeFile(tz::machine::StatePath("services/services.ini"), store));
    // The Spooler section of the stored text must read "state=stopped" once the stop has ended.
    EXPECT_NE(store.find("[Spooler]\nstate=stopped\n"), std::string::npos) << store;
    tell();
    EXPECT_EQ(answer(), RPC_S_SERVER_UNAVAILABLE) << "stopped";
    ASSERT_TRUE(StartServiceW(spooler_, 0, nullptr));
    tz::clock::Advance(1500);
    EXPECT_EQ(StateOf(u"Spooler"), SERVICE_RUNNING);
    tell();
    EXPECT_EQ(answer(), ERROR_INSUFFICIENT_BUFFER) << "running again";

    // The child exits with 0 only after answering all three rounds.
    EXPECT_EQ(other.Wait(), 0);
}

}  // namespace
