// The spooler's Local Port monitor and its ports, reached as on Windows
// through a monitor handle: OpenPrinterW / OpenPrinterA of
// ",XcvMonitor Local Port" (the monitor's name without regard to case) on
// the local server, then XcvDataW. Any other monitor name, and ",XcvPort
// NAME", answer ERROR_INVALID_PRINTER_NAME. The handle keeps the
// DesiredAccess of the PRINTER_DEFAULTS it was opened with (none: no
// access); it serves no printer call (ERROR_INVALID_HANDLE) and is closed
// with ClosePrinter.
//
// The monitor's ports are kept in C:\Windows\system32\spool\ports.ini, one
// section a port in the order they were added ("Monitor=Local Port" in
// each), read and replaced whole under the store's FileLock by every
// process of the machine. "FILE:" is the monitor's own port and is not
// kept there. AddPrinter takes a printer on a port of the store, besides
// the USB ports, the ports named by an IPv4 address and "FILE:"
// (platform/spooler/spooler.h); a job on a store port named by an IPv4
// address or a file path goes where such a port leads (port.h).
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

// A command of the monitor behind a monitor handle. The call answers TRUE
// when the monitor was reached, with the monitor's own answer in
// *pdwStatus, and *pcbOutputNeeded 0 (no command here answers data):
//   "AddPort"     the input is the port's name, UTF-16 with its terminator
//                 (cbInputData its bytes): ERROR_SUCCESS, ERROR_ALREADY_EXISTS
//                 for a port the monitor has (also "FILE:");
//   "DeletePort"  the same input: ERROR_SUCCESS, ERROR_UNKNOWN_PORT for a
//                 port it does not have, ERROR_BUSY while a printer (one
//                 pending deletion too) prints on it, ERROR_ACCESS_DENIED
//                 for "FILE:", which stays.
// Both need SERVER_ACCESS_ADMINISTER on the handle (else ERROR_ACCESS_DENIED)
// and a name a port can have (else ERROR_INVALID_PARAMETER): not empty, at
// most 259 characters, no control character, comma or ']', no blank at its
// ends, terminated within cbInputData. Any other command: ERROR_INVALID_PARAMETER.
// FALSE with the last error: a handle that is no monitor handle
// (ERROR_INVALID_HANDLE), no pdwStatus, pcbOutputNeeded or command
// (ERROR_INVALID_PARAMETER), a store that cannot be written
// (ERROR_ACCESS_DENIED). Fault injection name: "XcvData".
TZ_EXPORT BOOL XcvDataW(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                        DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus);

namespace tz::spooler {

// The ports of the store, in the order they were added.
TZ_EXPORT std::vector<std::u16string> LocalPorts();

}  // namespace tz::spooler
