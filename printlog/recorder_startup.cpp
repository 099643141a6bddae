#include "printlog/recorder_startup.h"

#include "common/debug_trace.h"
#include "platform/machine/files.h"
#include "platform/machine/mutex.h"
#include "platform/user/user.h"
#include "printlog/print_log_record.h"

namespace {

constexpr WCHAR kWindowClass[] = u"DRVMSG";

// The hidden window's procedure: the record is written while the window is
// made; then the window asks to be destroyed, and its destruction to end the
// program (nobody dispatches either: the program ends first).
LRESULT PrintLogWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            WritePrintLogRecord();
            PostMessageW(hWnd, WM_DESTROY, 0, 0);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hWnd, message, wParam, lParam);
    }
}

// Registers the class and makes the window, whose creation writes the
// record; false when the window could not be made (nothing was written).
bool CreateRecorderWindow() {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &PrintLogWndProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, kWindowClass, kWindowClass, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) return false;
    UpdateWindow(window);
    return true;
}

}  // namespace

int RunPrintLogRecorder() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kPrintLogMutexName);
    if (mutex == nullptr) {
        TraceMessage(ERRORTEXT("the recorder's mutex cannot be made (error %u)\r\n"), GetLastError());
        KeepPrintLogRecordPending();
        return PrintLogExitCodeOfRun();
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) TraceMessage(DLLTEXT("another recorder runs; waiting for it\r\n"));
    const DWORD wait = WaitForSingleObject(mutex, kPrintLogTurnMilliseconds);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        TraceMessage(ERRORTEXT("the other recorder did not finish within %u ms\r\n"), kPrintLogTurnMilliseconds);
        KeepPrintLogRecordPending();
        CloseHandle(mutex);
        return PrintLogExitCodeOfRun();
    }
    if (!CreateRecorderWindow()) {
        TraceMessage(ERRORTEXT("the recorder's window cannot be made (error %u)\r\n"), GetLastError());
        KeepPrintLogRecordPending();
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return PrintLogExitCodeOfRun();
}
