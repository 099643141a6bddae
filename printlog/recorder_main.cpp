// The print log recorder's start-up: one recorder at a time by the named
// mutex, the record step, and the exit code that tells how it went.
//
// A recorder started while another runs waits for it (at most
// kTurnWaitMilliseconds) and then records its own job; one that cannot get
// its turn keeps its row in the pending file for the next run.
//
// The record step belongs in the WM_CREATE of the hidden "DRVMSG" window
// (PrintLogWndProc): once the window stand-in is here, the call below
// becomes the registration of the class and the creation of that window.
#include "common/debug_trace.h"
#include "platform/machine/files.h"
#include "platform/machine/mutex.h"
#include "printlog/print_log_record.h"

namespace {
constexpr DWORD kTurnWaitMilliseconds = 60000;
}  // namespace

int main() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kPrintLogMutexName);
    if (mutex == nullptr) {
        TraceMessage(ERRORTEXT("the recorder's mutex cannot be made (error %u)\r\n"), GetLastError());
        KeepPrintLogRecordPending();
        return PrintLogExitCodeOfRun() == kPrintLogRecorded ? kPrintLogKeptPending : PrintLogExitCodeOfRun();
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) TraceMessage(DLLTEXT("another recorder runs; waiting for it\r\n"));
    const DWORD wait = WaitForSingleObject(mutex, kTurnWaitMilliseconds);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        TraceMessage(ERRORTEXT("the other recorder did not finish within %u ms\r\n"), kTurnWaitMilliseconds);
        KeepPrintLogRecordPending();
        CloseHandle(mutex);
        return PrintLogExitCodeOfRun();
    }
    WritePrintLogRecord();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return PrintLogExitCodeOfRun();
}
