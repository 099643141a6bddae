// The language monitor of the package's printers: the module
// TZ9050LB_PLM.DLL (network build TZ9050LB_NET_PLM.DLL), which the spooler
// puts between itself and the port of a queue whose driver names it
// (platform/spooler/monitor_module.h). Its sources are in
// platform/spooler/language_monitor/.
//
// Carrying a job: [DRVSPA] Printing "1" in the build's shared settings file
// while the spool file goes through the port; a cancel (JOB_STATUS_DELETING)
// stops a write that the printer does not take, and a printer that takes
// nothing is waited for as long as it answers "Status?" on a connection of
// its own (paper out, a jam: the status monitor shows why). After the last
// byte the job asks "Status?" on its own connection: the printer answers it
// once it has worked through the job, and only then is the job printed (a
// code 4 answer: the printer cancelled it). A job cancelled after some of it
// went out is cancelled at the printer too ("CancelJob?"). The network build also asks
// the printer for its status ("NET.Status?", on a connection of its own)
// when the job starts and about every second, and writes the first record's
// code to [DRVMSG] msgCode, since the network status monitor asks the
// printer nothing itself, and whether the printer answered to WIN.INI
// [DRVSTM_TZ9050LB_NET] Connect ("1" or "0"; the monitor shows no
// communication while it is 0). At the end: the job's status (JOB_STATUS_PRINTED,
// JOB_STATUS_ERROR when the printer did not take it all, or
// JOB_STATUS_DELETING when it was cancelled), [DRVSPA] Printing "0", [PRINT]
// UserName (the job's user) and PrintResult (kPrintResult...), and the print
// log recorder TZ9050LB_EXEPrintLog.DLL (TZ9050LB_NET_EXEPrintLog.DLL) of
// the program folder is started once when it is installed there.
//
// Printer data (GetPrinterDataW): the fingerprint value names of the UI
// plug-in are sent to the printer as requests and answered with the code of
// the reply's first record as one 32-bit value: "FingerName?" (6007, and the
// finger list text, the reply's rest and ";", in [DRVMSG] msgData),
// "RegisterFinger" and "DeleteSingleFinger" (sent as "RegisterFinger=<name>;"
// and "DeleteSingleFinger=<name>;" with the name from [FINGER]),
// "IdentifyFinger?", "DeleteAllFinger?", "StartFinger=On;",
// "StartFinger=Off;", each with "NET." in the network build. No answer
// gives the result 0: within the device timeout for "RegisterFinger" and
// "IdentifyFinger?", which wait on the printer for a finger, within 5 s (or
// the device timeout when it is shorter) for the others, which a printer
// answers at once. Other names:
// ERROR_FILE_NOT_FOUND; a buffer under 4 bytes: ERROR_MORE_DATA with
// *pcbNeeded 4.
#pragma once

#include <functional>
#include <string>

#include "platform/base/base.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"  // REG_DWORD
#include "platform/spooler/spooler.h"

namespace tz::spooler {

// The [PRINT] PrintResult texts.
inline constexpr char16_t kPrintResultPrinted[] = u"打印成功";
inline constexpr char16_t kPrintResultFailed[] = u"打印失败";
inline constexpr char16_t kPrintResultCancelled[] = u"打印取消";

// True when the printer's driver is the network build's ("TZ9050LB_NET").
inline bool IsNetworkDriver(const std::u16string& driverName) { return driverName == u"TZ9050LB_NET"; }
// The Windows path of the shared settings file of the printer's build.
inline std::u16string SettingsFileOf(const PrinterRecord& printer) {
    return tz::machine::ProgramFolder() + u"\\" +
           (IsNetworkDriver(printer.driverName) ? u"TZ9050LB_NET_SMD.DAT" : u"TZ9050LB_SMD.DAT");
}

// Tests: a printer of the test's own answers the fingerprint value names in
// place of the port's printer (the name as queried, the result as
// answered; it writes msgData itself); an empty function gives the
// printers back.
using PrinterDataResponder = std::function<DWORD(const std::u16string& valueName)>;
TZ_EXPORT void SetPrinterDataResponder(PrinterDataResponder responder);
// For the monitor: false when no test printer is set, else its answer.
TZ_EXPORT bool AnswerFromTestPrinter(const std::u16string& valueName, DWORD& result);

}  // namespace tz::spooler
