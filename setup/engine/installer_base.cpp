// The abstract installer's own work: page 4's lines, the wait that keeps the
// wizard alive, and starting and stopping a Windows service with waits.
#include <algorithm>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/user.h"
#include "setup/engine/driver.h"

namespace setup {
namespace {

// The start and stop waits sleep a tenth of the service's wait hint, at
// least 1 s and at most 10 s: a hint of 0 would spin, a huge one would
// freeze the wizard.
DWORD HintWait(DWORD waitHint) { return std::clamp<DWORD>(waitHint / 10, 1000, 10000); }

// A stop waits at most 30 s from its start, covering the dependents.
constexpr DWORD kStopLimitMs = 30000;

bool QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
    DWORD needed = 0;
    return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                                &needed) != FALSE;
}

// Sleeps the hinted wait, but never past the limit counted from `start`.
void SleepWithin(DWORD waitHint, DWORD start, DWORD limit) {
    const DWORD passed = GetTickCount() - start;
    if (passed >= limit) return;
    Sleep(std::min(HintWait(waitHint), limit - passed));
}

// Writes a page-4 line without touching the thread's last error, which the
// steps read right after the calls that fail.
void SetLineText(HWND line, const char* text) {
    if (line == nullptr) return;
    const DWORD saved = GetLastError();
    SetWindowTextA(line, text);
    SetLastError(saved);
}

}  // namespace

CDriver::CDriver() = default;
CDriver::~CDriver() = default;

void CDriver::ShowStep(const char* text) { SetLineText(stepLine, text); }

void CDriver::ShowDetails(const char* line2, const char* line3) {
    SetLineText(detailLine1, line2);
    SetLineText(detailLine2, line3);
}

void CDriver::ClearLines() {
    ShowStep("");
    ShowDetails("", "");
}

void CDriver::ShowProgress(int position) {
    if (progressBar == nullptr) return;
    const DWORD saved = GetLastError();
    SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    SetLastError(saved);
}

int CDriver::WaitPumping(DWORD milliseconds) {
    PumpMessagesFor(milliseconds);
    return 1;
}

void PumpMessagesFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < milliseconds) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageW(&msg, nullptr, 0, 0)) {
                // WM_QUIT belongs to the program's own loop: leave it queued.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        // Nothing queued: asleep until a message comes, a timer is due or
        // the wait is over, so the wait costs no processor time.
        const DWORD passed = GetTickCount() - start;
        if (passed < milliseconds) MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - passed, QS_ALLINPUT);
    }
}

void CDriver::StartServiceAndWait(const char* serviceName) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return;
    SC_HANDLE service = OpenServiceA(manager, serviceName, SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        CloseServiceHandle(manager);
        return;
    }
    ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr);
    SERVICE_STATUS_PROCESS status{};
    // A service that runs already fails the start: nothing to wait for.
    if (StartServiceA(service, 0, nullptr) && QueryStatus(service, status)) {
        DWORD startTick = GetTickCount();
        DWORD checkPoint = status.dwCheckPoint;
        while (status.dwCurrentState == SERVICE_START_PENDING) {
            WaitPumping(HintWait(status.dwWaitHint));
            if (!QueryStatus(service, status)) break;
            if (status.dwCheckPoint > checkPoint) {
                startTick = GetTickCount();
                checkPoint = status.dwCheckPoint;
            } else if (GetTickCount() - startTick > status.dwWaitHint) {
                break;
            }
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

void CDriver::StopServiceAndWait(const char* serviceName) {
    const DWORD start = GetTickCount();
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return;
    SC_HANDLE service =
        OpenServiceA(manager, serviceName, SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS);
    if (service == nullptr) {
        CloseServiceHandle(manager);
        return;
    }
    SERVICE_STATUS_PROCESS status{};
    const auto stoppedOrLate = [&] {
        return !QueryStatus(service, status) || status.dwCurrentState == SERVICE_STOPPED ||
               GetTickCount() - start >= kStopLimitMs;
    };
    if (QueryStatus(service, status) && status.dwCurrentState != SERVICE_STOPPED) {
        if (status.dwCurrentState == SERVICE_STOP_PENDING) {
            // Someone else stops it: wait for that stop only.
            do SleepWithin(status.dwWaitHint, start, kStopLimitMs);
            while (!stoppedOrLate());
        } else {
            StopDependentServices(manager, service);
            SERVICE_STATUS control{};
            if (ControlService(service, SERVICE_CONTROL_STOP, &control)) {
                status.dwCurrentState = control.dwCurrentState;
                status.dwWaitHint = control.dwWaitHint;
                while (status.dwCurrentState != SERVICE_STOPPED) {
                    SleepWithin(status.dwWaitHint, start, kStopLimitMs);
                    if (stoppedOrLate()) break;
                }
            }
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

bool CDriver::StopDependentServices(SC_HANDLE manager, SC_HANDLE service) {
    const DWORD start = GetTickCount();
    DWORD needed = 0;
    DWORD count = 0;
    // Success without a buffer: no active dependent.
    if (EnumDependentServicesA(service, SERVICE_ACTIVE, nullptr, 0, &needed, &count)) return true;
    if (GetLastError() != ERROR_MORE_DATA) return false;
    std::vector<BYTE> buffer(needed, 0);
    auto* dependents = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data());
    if (!EnumDependentServicesA(service, SERVICE_ACTIVE, dependents, needed, &needed, &count)) return false;
    for (DWORD i = 0; i < count; ++i) {
        SC_HANDLE dependent = OpenServiceA(manager, dependents[i].lpServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
        if (dependent == nullptr) return false;
        SERVICE_STATUS control{};
        bool stopped = ControlService(dependent, SERVICE_CONTROL_STOP, &control) != FALSE;
        SERVICE_STATUS_PROCESS status{};
        status.dwCurrentState = control.dwCurrentState;
        status.dwWaitHint = control.dwWaitHint;
        while (stopped && status.dwCurrentState != SERVICE_STOPPED) {
            SleepWithin(status.dwWaitHint, start, kStopLimitMs);
            if (!QueryStatus(dependent, status))
                stopped = false;
            else if (status.dwCurrentState != SERVICE_STOPPED && GetTickCount() - start >= kStopLimitMs)
                stopped = false;
        }
        CloseServiceHandle(dependent);
        if (!stopped) return false;
    }
    return true;
}

}  // namespace setup
