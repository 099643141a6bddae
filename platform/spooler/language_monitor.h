// The language monitor of the package's printers (TZ9050LB_PLM), which the
// spooler puts between itself and the queue's port.
//
// Carrying a job (EndDocPrinter): the job becomes JOB_STATUS_PRINTING and
// [DRVSPA] Printing "1" in the build's shared settings file while the spool
// file goes through the port in pieces; a cancel (JOB_STATUS_DELETING) stops
// it before the next piece. In the network build it also asks the printer
// for its status ("NET.Status?", on a connection of its own) when it starts
// and about every second, and writes the first record's code to [DRVMSG]
// msgCode, since the network status monitor asks the printer nothing itself.
// At the end: the job's status (JOB_STATUS_PRINTED, or JOB_STATUS_ERROR when
// the printer did not take it all), [DRVSPA] Printing "0", [PRINT] UserName
// (the job's user) and PrintResult (kPrintResult...), and the print log
// recorder TZ9050LB_EXEPrintLog.DLL (TZ9050LB_NET_EXEPrintLog.DLL) of the
// program folder is started once when it is installed there.
//
// Printer data (GetPrinterDataW): the fingerprint value names of the UI
// plug-in are sent to the printer as requests and answered with the code of
// the reply's first record as one 32-bit value: "FingerName?" (6007, and the
// finger list text, the reply's rest and ";", in [DRVMSG] msgData),
// "RegisterFinger" and "DeleteSingleFinger" (sent as "RegisterFinger=<name>;"
// and "DeleteSingleFinger=<name>;" with the name from [FINGER]),
// "IdentifyFinger?", "DeleteAllFinger?", "StartFinger=On;",
// "StartFinger=Off;", each with "NET." in the network build. No answer
// within the device timeout gives the result 0. Fault injection name:
// "GetPrinterData" (the call answers the armed error).
#pragma once

#include <functional>
#include <string>

#include "platform/base/base.h"
#include "platform/registry/registry.h"  // REG_DWORD
#include "platform/spooler/spooler.h"

namespace tz::spooler {

// The [PRINT] PrintResult texts.
inline constexpr char16_t kPrintResultPrinted[] = u"打印成功";
inline constexpr char16_t kPrintResultFailed[] = u"打印失败";
inline constexpr char16_t kPrintResultCancelled[] = u"打印取消";

// True when the printer's driver is the network build's ("TZ9050LB_NET").
TZ_EXPORT bool IsNetworkDriver(const std::u16string& driverName);
// The Windows path of the shared settings file of the printer's build.
TZ_EXPORT std::u16string SettingsFileOf(const PrinterRecord& printer);

// Carries the spooled job `jobId` of the printer through its port. False
// with the error and a Win32 code (ERROR_PRINT_CANCELLED for a cancelled
// job) when the printer did not take the whole job.
bool CarryJob(const PrinterRecord& printer, DWORD jobId, const std::string& spoolFile, std::string& error,
              DWORD& code);

// Tests: a printer of the test's own answers the fingerprint value names
// (the name as queried, the result as answered; it writes msgData itself);
// an empty function gives the printers back.
using PrinterDataResponder = std::function<DWORD(const std::u16string& valueName)>;
TZ_EXPORT void SetPrinterDataResponder(PrinterDataResponder responder);

}  // namespace tz::spooler

// The fingerprint value names above; other names: ERROR_FILE_NOT_FOUND.
// A buffer under 4 bytes: ERROR_MORE_DATA with *pcbNeeded 4. Returns the
// error code (ERROR_SUCCESS).
TZ_EXPORT DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                LPDWORD pcbNeeded);
