// What the spooler and a language monitor module say to each other.
//
// A language monitor is a module of the machine's native system folder
// named by an installed monitor (AddMonitor). The spooler loads it once per
// process and asks its export InitializeLanguageMonitor for its table of
// port functions; the printers whose driver names the monitor then reach
// their port through it:
//   - a job: pfnStartDocPort when the job starts printing (the spooler has
//     marked it JOB_STATUS_PRINTING), pfnWritePort for each piece of the
//     spool file in order, and pfnEndDocPort once, also after a write failed
//     or the job was cancelled (JOB_STATUS_DELETING in the queue) or the
//     spool file could not be read (the spooler has then marked the job
//     JOB_STATUS_ERROR). The monitor leaves the job's final status;
//     pfnEndDocPort answers TRUE when the printer took the whole job, else
//     FALSE with ERROR_PRINT_CANCELLED or the error that stopped it;
//   - printer data: pfnGetPrinterDataFromPort answers GetPrinterDataW for
//     the printer (after the spooler checked the handle and the arguments),
//     with its error code.
#pragma once

#include "platform/base/base.h"

struct LANGUAGE_MONITOR {
    DWORD cbSize;  // set by the spooler: the size of the table it knows
    // Opens the port of the printer for the job; FALSE with the last error
    // when the monitor cannot carry a job at all.
    BOOL (*pfnStartDocPort)(LPCWSTR pPrinterName, LPCWSTR pPortName, DWORD JobId, HANDLE* phPort);
    BOOL (*pfnWritePort)(HANDLE hPort, LPCVOID pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
    // Ends the job and frees the handle.
    BOOL (*pfnEndDocPort)(HANDLE hPort);
    DWORD (*pfnGetPrinterDataFromPort)(LPCWSTR pPrinterName, LPCWSTR pPortName, LPCWSTR pValueName, LPDWORD pType,
                                       LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
};

// The export of a language monitor module: fills the table (cbSize says how
// much of it the caller has); FALSE when it is smaller than the module's.
using PFN_InitializeLanguageMonitor = BOOL (*)(LANGUAGE_MONITOR* pMonitor);
inline constexpr char kInitializeLanguageMonitor[] = "InitializeLanguageMonitor";
