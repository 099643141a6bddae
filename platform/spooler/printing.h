// A print job's road through the spooler: StartDocPrinterW queues the job
// (JOB_STATUS_SPOOLING) and opens its spool file
// C:\Windows\system32\spool\PRINTERS\<id>.SPL; WritePrinter appends to that
// file as the writes come, so no job is held in memory; EndDocPrinter ends
// the spooling and sends the file in 64 KB pieces through the language
// monitor of the printer's driver (platform/spooler/monitor_module.h), or,
// when the driver names no installed monitor, straight through the queue's
// port, and answers TRUE only when the printer took the whole job. The job
// then leaves the queue and its spool file is deleted. SetJobW cancels a
// job; a printer pending deletion takes no new one (ERROR_PRINTER_DELETED).
#pragma once

#include "platform/base/base.h"
#include "platform/spooler/spooler.h"

struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};

constexpr DWORD JOB_CONTROL_PAUSE = 1;
constexpr DWORD JOB_CONTROL_RESUME = 2;
constexpr DWORD JOB_CONTROL_CANCEL = 3;
constexpr DWORD JOB_CONTROL_RESTART = 4;
constexpr DWORD JOB_CONTROL_DELETE = 5;
constexpr DWORD ERROR_PRINT_CANCELLED = 63;
constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;

// Level 1. One document a handle at a time (ERROR_INVALID_PRINTER_STATE
// for a second). Returns the job id, 0 on failure.
TZ_EXPORT DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
// Appends to the job's spool file; a cancelled job answers FALSE with
// ERROR_PRINT_CANCELLED.
TZ_EXPORT BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
// Carries the job to the printer; FALSE with the last error when the
// printer did not take it (ERROR_PRINT_CANCELLED for a cancelled job).
TZ_EXPORT BOOL EndDocPrinter(HANDLE hPrinter);
// Command JOB_CONTROL_CANCEL or JOB_CONTROL_DELETE, level 0: marks the job
// JOB_STATUS_DELETING; the writer or the language monitor stops at its next
// step. A job not in the queue: ERROR_INVALID_PARAMETER. The A form is the
// same (level 0 takes no job data).
TZ_EXPORT BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
TZ_EXPORT BOOL SetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);

namespace tz::spooler {
// The host path of a job's spool file.
TZ_EXPORT std::string SpoolFilePath(DWORD jobId);
}  // namespace tz::spooler
