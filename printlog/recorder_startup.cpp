#include "printlog/recorder_startup.h"

#include "common/debug_trace.h"
#include "platform/machine/files.h"
#include "platform/machine/mutex.h"
#include "printlog/print_log_record.h"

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
    // Here the hidden "DRVMSG" window is to be registered and created; its
    // PrintLogWndProc runs WritePrintLogRecord at WM_CREATE.
    WritePrintLogRecord();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return PrintLogExitCodeOfRun();
}
