// The print spooler of the machine: printers and forms kept in
// C:\Windows\system32\spool\printers.ini and forms.ini (one section each, in
// the spooler's order), with the Windows calls over them. While the print
// spooler service does not run (platform/services/services.h), every call of
// the spooler but ClosePrinter fails with RPC_S_SERVER_UNAVAILABLE. The
// printer drivers and language monitors are in platform/spooler/drivers.h.
//
// A printer handle of any process of the machine holds a shared flock on
// the printer's file in the root's spooler/handles folder, so that
// DeletePrinter can tell whether other handles are open anywhere.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/machine/clock.h"

struct SIZEL {
    LONG cx;
    LONG cy;
};
struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINTL {
    LONG x;
    LONG y;
};

constexpr DWORD FORM_USER = 0x00000000;
constexpr DWORD FORM_BUILTIN = 0x00000001;
constexpr DWORD FORM_PRINTER = 0x00000002;

struct FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;            // thousandths of a millimetre
    RECTL ImageableArea;   // thousandths of a millimetre
};

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    void* pDevMode;
    DWORD DesiredAccess;
};
struct PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    void* pDevMode;
    DWORD DesiredAccess;
};

constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x00000001;
constexpr DWORD SERVER_ACCESS_ENUMERATE = 0x00000002;
constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;

// A printer pending deletion (DeletePrinter) is not opened again:
// ERROR_INVALID_PRINTER_NAME, as for a printer that is not there. The
// access asked for is not checked (every user administers this machine).
// ",XcvMonitor Local Port" opens the Local Port monitor
// (platform/spooler/local_ports.h).
TZ_EXPORT BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSW* pDefault);
TZ_EXPORT BOOL OpenPrinterA(LPSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSA* pDefault);
// Closing the last handle of a printer pending deletion whose queue is
// empty deletes it.
TZ_EXPORT BOOL ClosePrinter(HANDLE hPrinter);
// Level 1 only. The forms follow one another in the buffer, their names
// packed at its end; a buffer that is too small answers FALSE with
// ERROR_INSUFFICIENT_BUFFER and the size needed.
TZ_EXPORT BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned);
// Level 1 only; pName must be null or empty (the local server); a null or
// empty environment is the machine's own. cbBuf is in bytes (the A form's
// answer is code page 936, its size in bytes too).
TZ_EXPORT BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                          DWORD cbBuf, LPDWORD pcbNeeded);
TZ_EXPORT BOOL GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                          DWORD cbBuf, LPDWORD pcbNeeded);

constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;

struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    void* pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    void* pDevMode;
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

constexpr DWORD PRINTER_STATUS_PENDING_DELETION = 0x00000004;

constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
constexpr DWORD JOB_STATUS_OFFLINE = 0x00000020;
constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;

struct JOB_INFO_2W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pNotifyName;
    LPWSTR pDatatype;
    LPWSTR pPrintProcessor;
    LPWSTR pParameters;
    LPWSTR pDriverName;
    void* pDevMode;
    LPWSTR pStatus;
    void* pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
};

struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};

struct JOB_INFO_1A {
    DWORD JobId;
    LPSTR pPrinterName;
    LPSTR pMachineName;
    LPSTR pUserName;
    LPSTR pDocument;
    LPSTR pDatatype;
    LPSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};

struct JOB_INFO_2A {
    DWORD JobId;
    LPSTR pPrinterName;
    LPSTR pMachineName;
    LPSTR pUserName;
    LPSTR pDocument;
    LPSTR pNotifyName;
    LPSTR pDatatype;
    LPSTR pPrintProcessor;
    LPSTR pParameters;
    LPSTR pDriverName;
    void* pDevMode;
    LPSTR pStatus;
    void* pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
};

// Level 2, local printers (PRINTER_ENUM_LOCAL, or PRINTER_ENUM_NAME with a
// null or empty name), without those pending deletion. The two-call buffer
// protocol of EnumFormsW; the A form's strings are code page 936.
TZ_EXPORT BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                             LPDWORD pcbNeeded, LPDWORD pcReturned);
TZ_EXPORT BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                             LPDWORD pcbNeeded, LPDWORD pcReturned);
struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};

// Level 2 (cJobs is the number of its queued jobs; Status has
// PRINTER_STATUS_PENDING_DELETION once it is deleted while in use) or level
// 5 of a printer handle, with the two-call buffer protocol. The A form:
// level 2.
TZ_EXPORT BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
TZ_EXPORT BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);

// Level 2 on the local server (pName null or empty): a new printer from
// pPrinterName, pPortName, pDriverName, pComment and pPrintProcessor; the
// other members are not kept (the datatype, when given, must be "RAW":
// ERROR_INVALID_DATATYPE). Refused: a printer of that name already
// (ERROR_PRINTER_ALREADY_EXISTS, also while it is pending deletion), a name
// that a printer cannot have (ERROR_INVALID_PRINTER_NAME), a driver that is
// not installed for the machine's environment (ERROR_UNKNOWN_PRINTER_DRIVER),
// a print processor other than "winprint" (ERROR_UNKNOWN_PRINTPROCESSOR), a
// port that is not a USB port "USBnnn", an IPv4 address, "FILE:" or a port
// of the Local Port monitor (local_ports.h) (ERROR_UNKNOWN_PORT). Answers a handle on the new printer (null on
// failure). Fault injection name: "AddPrinter".
TZ_EXPORT HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
TZ_EXPORT HANDLE AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter);
// Deletes the handle's printer at once when no other handle (of any
// process) is open on it and its queue is empty; otherwise marks it pending
// deletion: it takes no new job, is not listed and is not opened again, and
// goes when its last handle is closed with its queue empty, or when its last
// job leaves the queue after that (a handle of a process that ended is
// closed with it; the next enumeration then finds the printer gone). The handle
// itself stays to be closed. Deleting the default printer leaves the
// machine without one. Fault injection name: "DeletePrinter".
TZ_EXPORT BOOL DeletePrinter(HANDLE hPrinter);

// The default printer, kept where Windows keeps it: WIN.INI [windows]
// device = "<name>,winspool,<port>". SetDefaultPrinter of a null or empty
// name makes the first printer the default; a printer that is not there:
// ERROR_INVALID_PRINTER_NAME. GetDefaultPrinter: *pcchBuffer is the size of
// the buffer in characters (bytes in the A form), terminator included; a
// buffer that is missing or too small answers ERROR_INSUFFICIENT_BUFFER with
// the size needed; no default printer: ERROR_FILE_NOT_FOUND.
TZ_EXPORT BOOL SetDefaultPrinterW(LPCWSTR pszPrinter);
TZ_EXPORT BOOL SetDefaultPrinterA(LPCSTR pszPrinter);
TZ_EXPORT BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
TZ_EXPORT BOOL GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer);

// Printer data of the printer's port, answered by the language monitor of
// the printer's driver (platform/spooler/language_monitor.h); a printer
// whose driver names no installed monitor: ERROR_NOT_SUPPORTED. Returns the
// error code (ERROR_SUCCESS). Fault injection name: "GetPrinterData".
TZ_EXPORT DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                LPDWORD pcbNeeded);
// Levels 1 and 2: NoJobs jobs from position FirstJob of the printer's
// queue, in queue order, with the two-call buffer protocol of EnumFormsW
// (no job at all: TRUE with 0 bytes needed and none returned). The A form
// answers JOB_INFO_1A or JOB_INFO_2A, its strings in code page 936.
TZ_EXPORT BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned);
TZ_EXPORT BOOL EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned);

namespace tz::spooler {

struct PrinterRecord {
    std::u16string name;
    std::u16string driverName;
    std::u16string portName;
    std::u16string comment;
    DWORD status = 0;  // PRINTER_STATUS_PENDING_DELETION or 0
};
struct FormRecord {
    std::u16string name;
    DWORD flags = FORM_USER;
    LONG width = 0;   // thousandths of a millimetre
    LONG length = 0;
};

// Stores of the machine root, for setting up a machine and for tests. A
// printer's driver is the installed driver of its driverName for the
// machine's environment (platform/spooler/drivers.h), when there is one.
TZ_EXPORT std::vector<PrinterRecord> Printers();  // pending deletion included
TZ_EXPORT bool AddPrinter(const PrinterRecord& printer);  // replaces one of the same name
TZ_EXPORT bool DeletePrinter(const std::u16string& name);
TZ_EXPORT std::vector<FormRecord> Forms();
TZ_EXPORT bool SetForms(const std::vector<FormRecord>& forms);
TZ_EXPORT bool AddForm(const FormRecord& form);  // appended at the end
// The forms that a new machine has (the common ISO, JIS and US sizes).
TZ_EXPORT std::vector<FormRecord> BuiltinForms();

// The queue of a printer, in queue order.
struct JobRecord {
    DWORD id = 0;  // given by AddJob
    std::u16string document;
    std::u16string userName;
    std::u16string machineName;
    DWORD status = JOB_STATUS_SPOOLING;
    DWORD totalPages = 0;
    DWORD pagesPrinted = 0;
};
TZ_EXPORT std::vector<JobRecord> Jobs(const std::u16string& printer);
// Appends a job to the printer's queue; returns its new id (0: no such printer).
TZ_EXPORT DWORD AddJob(const std::u16string& printer, const JobRecord& job);
TZ_EXPORT bool UpdateJob(const std::u16string& printer, const JobRecord& job);  // by id
// Changes one job in place while the queues are locked, so that a change
// made meanwhile by another process (a cancel) is not lost; false when the
// job is not queued.
TZ_EXPORT bool ChangeJob(const std::u16string& printer, DWORD id, const std::function<void(JobRecord&)>& change);
TZ_EXPORT bool RemoveJob(const std::u16string& printer, DWORD id);

// A printer that this process alone sees, kept in its memory and never in
// the machine's stores: the queue of a job printed into a file on a machine
// without the printer (the UNIDRV host's road for such a job). While it is
// there, the enumeration lists it after the machine's printers, OpenPrinterW
// opens it, GetPrinterW and EnumJobsW answer for it, and AddJob, ChangeJob,
// RemoveJob and Jobs keep its queue; other calls on it fail as for a printer
// that is not there. Refused (false) when the machine or the process has a
// printer of that name already, or the name is not a printer's. Removing it
// drops its queue.
TZ_EXPORT bool AddProcessPrinter(const PrinterRecord& printer);
TZ_EXPORT void RemoveProcessPrinter(const std::u16string& name);

// Handles from OpenPrinterW not yet closed in this process.
TZ_EXPORT int OpenHandleCount();

}  // namespace tz::spooler

// The job calls of printing.h and the Local Port monitor's calls
// (local_ports.h) are the spooler's calls too, for the programs that include
// this header alone.
#include "platform/spooler/local_ports.h"
#include "platform/spooler/printing.h"
