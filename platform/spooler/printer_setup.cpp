// Adding and deleting printers, and the machine's default printer
// (platform/spooler/spooler.h).
#include <cstring>

#include "platform/machine/machine.h"
#include "platform/profile/ini_file.h"
#include "platform/profile/profile.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/port.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/text/text.h"

namespace tz::spooler {
namespace {

using namespace internal;

std::u16string Text(LPCWSTR s) { return s == nullptr ? std::u16string() : std::u16string(s); }

// The ports a printer of this machine can print on: the ports of the
// spooler's port monitors (USB printer devices, the standard TCP/IP ports
// named by their address, FILE: and the Local Port monitor's ports). The
// caller holds the Local Port store's lock.
bool IsKnownPort(const std::u16string& port) {
    const PortKind kind = KindOfPort(port);
    return kind == PortKind::Usb || kind == PortKind::Network || tz::text::SameAsciiNoCase(port, u"FILE:") ||
           HasLocalPort(port);
}

HANDLE FailHandle(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// Checks run in this order, so the first failure sets the error: no driver or port, then a name
// the store cannot keep, then the print processor, then the data type, then the stores. A null or
// empty printer name fails with ERROR_INVALID_PRINTER_NAME, as does one with a backslash, comma,
// line break, ']' or a blank at either end.
HANDLE AddPrinterFrom(const PRINTER_INFO_2W& info) {
    PrinterRecord printer;
    printer.name = Text(info.pPrinterName);
    printer.driverName = Text(info.pDriverName);
    printer.portName = Text(info.pPortName);
    printer.comment = Text(info.pComment);
    if (printer.driverName.empty() || printer.portName.empty()) return FailHandle(ERROR_INVALID_PARAMETER);
    if (!IsStorablePrinter(printer)) return FailHandle(ERROR_INVALID_PRINTER_NAME);
    // Only winprint is accepted, in any ASCII case; a null processor reads as "" and fails here.
    if (!tz::text::SameAsciiNoCase(Text(info.pPrintProcessor), u"winprint"))
        return FailHandle(ERROR_UNKNOWN_PRINTPROCESSOR);
    // A null or empty data type is let through; any other must be RAW in some ASCII case.
    if (info.pDatatype != nullptr && *info.pDatatype != 0 && !tz::text::SameAsciiNoCase(Text(info.pDatatype), u"RAW"))
        return FailHandle(ERROR_INVALID_DATATYPE);
    {
        // Lock order: drivers, ports, then printers, so that neither the
        // driver nor the port goes while the printer comes.
        const tz::profile::FileLock driversLock(DriversFile());
        if (!driversLock.held()) return FailHandle(ERROR_ACCESS_DENIED);
        const tz::profile::FileLock portsLock(PortsFile());
        if (!portsLock.held()) return FailHandle(ERROR_ACCESS_DENIED);
        // The port is checked only now, with the ports store locked, as IsKnownPort requires.
        if (!IsKnownPort(printer.portName)) return FailHandle(ERROR_UNKNOWN_PORT);
        DriverRecord driver;
        if (!FindDriver(printer.driverName, tz::machine::DefaultEnvironment(), driver))
            return FailHandle(ERROR_UNKNOWN_PRINTER_DRIVER);
        // The record keeps the driver's name as FindDriver returned it, not as the caller spelled
        // it.
        printer.driverName = driver.name;
        const tz::profile::FileLock printersLock(PrintersFile());
        std::vector<PrinterRecord> printers;
        // A printers store that cannot be read fails the call; it is never taken for an empty one.
        if (!printersLock.held() || !ReadPrinters(printers)) return FailHandle(ERROR_ACCESS_DENIED);
        for (const auto& p : printers)
            if (SameName(p.name, printer.name)) return FailHandle(ERROR_PRINTER_ALREADY_EXISTS);
        printers.push_back(printer);
        if (!WritePrinters(printers)) return FailHandle(ERROR_ACCESS_DENIED);
    }
    // The three store locks are released at the end of the block above. The printer is already
    // stored when its handle is opened.
    const HandleGuard guard;
    if (!guard.held()) return FailHandle(ERROR_ACCESS_DENIED);
    return OpenPrinterHandle(printer.name);
}

// The printer that SetDefaultPrinter makes the default: the named one, or
// the first listed.
DWORD PrinterToBeDefault(const std::u16string& name, PrinterRecord& found) {
    if (!name.empty()) {
        const DWORD error = FindPrinter(name, found);
        if (error != ERROR_SUCCESS) return error;
        return (found.status & PRINTER_STATUS_PENDING_DELETION) ? ERROR_INVALID_PRINTER_NAME : ERROR_SUCCESS;
    }
    // With no name, the first printer in store order that is not pending deletion is taken: for A
    // (pending), B and C, that is B.
    std::vector<PrinterRecord> printers;
    if (!ReadPrinters(printers)) return ERROR_ACCESS_DENIED;
    for (auto& p : printers) {
        if ((p.status & PRINTER_STATUS_PENDING_DELETION) == 0) {
            found = std::move(p);
            return ERROR_SUCCESS;
        }
    }
    // An empty store, or one where every printer is pending deletion, gives no default.
    return ERROR_INVALID_PRINTER_NAME;
}

// The name of WIN.INI's default printer; empty when none is set.
std::u16string DefaultPrinterName() {
    // The value is "name,winspool,port" as SetDefaultPrinterW writes it; a value longer than the
    // buffer is cut short by GetProfileStringW.
    WCHAR device[1024] = {};
    GetProfileStringW(u"windows", u"device", u"", device, 1024);
    const std::u16string value = device;
    // Printer names carry no comma, so the name ends at the first one: "Office,winspool,USB001"
    // gives "Office". With no comma the whole value is taken.
    return value.substr(0, value.find(u','));
}

}  // namespace
}  // namespace tz::spooler

using tz::spooler::internal::Fail;
using tz::spooler::internal::SpoolerAnswers;
using tz::spooler::internal::Wide;

HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return nullptr;
    // A nonzero code from tz::fault::Take for this call's name fails the call with that code
    // before any other check.
    if (const DWORD error = tz::fault::Take("AddPrinter")) return FailHandle(error);
    // Only the local server is served: the server name must be null or empty.
    if (pName != nullptr && *pName != 0) return FailHandle(ERROR_INVALID_PARAMETER);
    if (Level != 2) return FailHandle(ERROR_INVALID_LEVEL);
    if (pPrinter == nullptr) return FailHandle(ERROR_INVALID_PARAMETER);
    return AddPrinterFrom(*reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter));
}

HANDLE AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return nullptr;
    // A bad level or a null buffer goes on to AddPrinterW with a null buffer, so that AddPrinterW
    // sets the error.
    if (Level != 2 || pPrinter == nullptr) return AddPrinterW(nullptr, Level, nullptr);
    const auto* a = reinterpret_cast<const PRINTER_INFO_2A*>(pPrinter);
    // Each field is converted from code page 936 and kept alive until AddPrinterW returns.
    std::u16string server = Wide(pName), printer = Wide(a->pPrinterName), port = Wide(a->pPortName),
                   driver = Wide(a->pDriverName), comment = Wide(a->pComment), processor = Wide(a->pPrintProcessor),
                   datatype = Wide(a->pDatatype);
    // A null narrow field stays a null wide pointer, so AddPrinterW sees an absent field as
    // absent, not as "".
    const auto keep = [](LPCSTR given, std::u16string& wide) { return given != nullptr ? wide.data() : nullptr; };
    PRINTER_INFO_2W w{};
    w.pPrinterName = keep(a->pPrinterName, printer);
    w.pPortName = keep(a->pPortName, port);
    w.pDriverName = keep(a->pDriverName, driver);
    w.pComment = keep(a->pComment, comment);
    w.pPrintProcessor = keep(a->pPrintProcessor, processor);
    w.pDatatype = keep(a->pDatatype, datatype);
    // Only these fields and the strings above are carried over; every other field of the wide
    // record is zero.
    w.Attributes = a->Attributes;
    w.Priority = a->Priority;
    w.DefaultPriority = a->DefaultPriority;
    return AddPrinterW(keep(pName, server), Level, reinterpret_cast<LPBYTE>(&w));
}

BOOL DeletePrinter(HANDLE hPrinter) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("DeletePrinter")) return Fail(error);
    bool server = false;
    std::u16string name;
    // Only a printer's handle can delete it; the local server's handle is refused.
    if (!internal::HandleTarget(hPrinter, server, name) || server) return Fail(ERROR_INVALID_HANDLE);
    // The guard keeps other handles from opening or closing while this call decides whether the
    // printer is in use.
    const internal::HandleGuard guard;
    if (!guard.held()) return Fail(ERROR_ACCESS_DENIED);
    PrinterRecord printer;
    if (const DWORD error = internal::FindPrinter(name, printer)) return Fail(error);
    // A printer already pending deletion answers TRUE again, so repeated deletes succeed.
    if (printer.status & PRINTER_STATUS_PENDING_DELETION) return TRUE;
    // The printer is erased at once only when no handle but this one is open and its queue is
    // empty.
    if (!internal::OtherHandlesOpen(printer.name, hPrinter) && Jobs(printer.name).empty())
        return internal::ErasePrinter(printer.name) ? TRUE : Fail(ERROR_ACCESS_DENIED);
    // In use: it goes with its last handle and job.
    const tz::profile::FileLock lock(internal::PrintersFile());
    // The store is read again under its lock, and the printer is marked, not removed; ClosePrinter
    // erases it with its last handle.
    std::vector<PrinterRecord> printers;
    if (!lock.held() || !internal::ReadPrinters(printers)) return Fail(ERROR_ACCESS_DENIED);
    for (auto& p : printers)
        if (internal::SameName(p.name, printer.name)) p.status |= PRINTER_STATUS_PENDING_DELETION;
    return internal::WritePrinters(printers) ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

BOOL SetDefaultPrinterW(LPCWSTR pszPrinter) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("SetDefaultPrinter")) return Fail(error);
    PrinterRecord printer;
    // A null or empty name makes the first printer in the store the default.
    if (const DWORD error = PrinterToBeDefault(Text(pszPrinter), printer)) return Fail(error);
    // For "Office" on USB001 the value is "Office,winspool,USB001", which DefaultPrinterName reads
    // back as "Office".
    const std::u16string device = printer.name + u",winspool," + printer.portName;
    return WriteProfileStringW(u"windows", u"device", device.c_str()) ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

BOOL SetDefaultPrinterA(LPCSTR pszPrinter) {
    if (!SpoolerAnswers()) return FALSE;
    const std::u16string name = Wide(pszPrinter);
    // A null name stays null, so the first printer is taken, as with SetDefaultPrinterW.
    return SetDefaultPrinterW(pszPrinter != nullptr ? name.c_str() : nullptr);
}

BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (pcchBuffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string name = DefaultPrinterName();
    // With no default set, *pcchBuffer is left as it was.
    if (name.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    // The count is in characters and includes the terminating null: "Office" needs 7.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    // A null or short buffer gets the needed count and ERROR_INSUFFICIENT_BUFFER, so the caller
    // can ask again with a larger buffer.
    if (pszBuffer == nullptr || *pcchBuffer < needed) {
        *pcchBuffer = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(pszBuffer, name.c_str(), needed * sizeof(WCHAR));
    *pcchBuffer = needed;
    return TRUE;
}

BOOL GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer) {
    using namespace tz::spooler;
    if (!SpoolerAnswers()) return FALSE;
    if (pcchBuffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The count is in bytes of the code page 936 form, where a Chinese character takes two: a
    // two-character name needs 5.
    const std::string name = tz::text::Utf16ToCp936(DefaultPrinterName());
    if (name.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (pszBuffer == nullptr || *pcchBuffer < needed) {
        *pcchBuffer = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(pszBuffer, name.c_str(), needed);
    *pcchBuffer = needed;
    return TRUE;
}
