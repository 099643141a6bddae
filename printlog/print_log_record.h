// The print log recorder's record step: the audit record of the last job,
// from [PRINT] of the shared settings file, appended as one row to PRINTDOC
// of the print log database named by [Fax] PrintLog, opened through DAO with
// the database password of the driver data file (IPHONENUMBER, or its
// default).
//
// A row that cannot be stored is not lost: it is kept in the pending file
// beside the database (the database path and ".pending"), its values under
// the machine's data protection, and the next run adds the kept rows, oldest
// first, before its own. A kept row leaves the file before it is added, so
// that no row is added twice; while the file cannot be rewritten the kept
// rows wait in it. A kept row that the database refuses while it takes the
// run's own row is set aside in the file and not added again. Every failure
// is traced as an error with its reason and gives a non-zero exit code.
#pragma once

#include <string>

#include "platform/base/base.h"

// The program's exit codes.
enum PrintLogExitCode : int {
    kPrintLogRecorded = 0,      // the row (and any kept rows) are in the database
    kPrintLogKeptPending = 1,   // the database failed, the row waits in the pending file; or a kept
                                // row could not be taken out of it, or was refused and set aside
    kPrintLogNoDatabase = 2,    // no database path: the row has nowhere to go and is lost
    kPrintLogNotKept = 3,       // the row could not be kept either: it is lost
};

// The single-instance mutex of the recorder.
#if defined(TZ9050LB_NET)
inline constexpr char16_t kPrintLogMutexName[] = u"TZ9050LB_NET_EXEPrintLog.DLL";
#else
inline constexpr char16_t kPrintLogMutexName[] = u"TZ9050LB_EXEPrintLog.DLL";
#endif

// Appends the row; answers the length of the PrintResult text read. The
// outcome is in PrintLogExitCodeOfRun().
int WritePrintLogRecord();

// Keeps the record of the last job in the pending file without opening the
// database (for a run that could not wait its turn).
void KeepPrintLogRecordPending();

// The outcome of this run's last record step (kPrintLogRecorded before any).
int PrintLogExitCodeOfRun();
