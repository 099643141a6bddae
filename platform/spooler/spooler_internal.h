// What the parts of the spooler share among themselves (spooler.cpp: printers,
// forms and handles; jobs.cpp: the job queues and the printer and job calls;
// printer_setup.cpp: adding and deleting printers, the default printer;
// drivers.cpp: drivers and monitors; job_road.cpp: the monitor modules and
// the road of a job to its port; local_ports.cpp: the Local Port monitor's
// ports). Not part of the platform's interface.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile/ini_file.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/monitor_module.h"
#include "platform/spooler/spooler.h"

namespace tz::spooler::internal {

// Printer and form names: compared without regard to case.
bool SameName(const std::u16string& a, const std::u16string& b);
bool HasLineBreak(const std::u16string& s);

// ---- INI stores ----
// A name as compared: folded to one case.
std::u16string FoldedName(const std::u16string& name);
// The sections of a store in file order, each name once (a missing store has
// none); false when the store is there but cannot be read.
bool ReadStore(const std::u16string& file, std::vector<tz::profile::IniSection>& sections);
struct Section {
    std::u16string name;
    std::vector<std::pair<const char16_t*, std::u16string>> values;
};
// Replaces the whole store at once (temporary file beside it, then rename).
// The caller holds the store's FileLock across its read and this write.
bool WriteStore(const std::u16string& file, const std::vector<Section>& sections);

// The printer of that name (without regard to case), as stored: 0, else
// ERROR_INVALID_PRINTER_NAME, or ERROR_ACCESS_DENIED when the store cannot
// be read.
DWORD FindPrinter(const std::u16string& name, PrinterRecord& found);

// What a live printer handle is open on; false for a stale or foreign one
// and for a port monitor's handle. `printer` is empty for the local server.
bool HandleTarget(HANDLE handle, bool& server, std::u16string& printer);
// The monitor and the access asked for of a port monitor's handle
// (",XcvMonitor NAME"); false for any other handle.
bool MonitorHandleTarget(HANDLE handle, std::u16string& monitor, DWORD& access);
// The port monitors that a ",XcvMonitor NAME" handle can be opened on: each
// registers its name, as it spells it, once while the library loads (a
// constant's initialiser in its own source, local_ports.cpp), so that
// OpenPrinterW reaches the monitors without calling up into them.
// XcvMonitorName answers the registered name that matches a name given
// without regard to case, empty for a monitor there is none of.
bool RegisterXcvMonitor(const char16_t* name);
std::u16string XcvMonitorName(const std::u16string& name);

// Sets the last error and answers FALSE.
BOOL Fail(DWORD error);
// The spooler service's gate of every call: FALSE with
// RPC_S_SERVER_UNAVAILABLE while the service does not run.
bool SpoolerAnswers();

// The printers store as a whole, for the changes that the store API does
// not make; the caller holds the store's FileLock (PrintersFile()).
std::u16string PrintersFile();
bool ReadPrinters(std::vector<PrinterRecord>& printers);
bool WritePrinters(const std::vector<PrinterRecord>& printers);
// Whether a printer of that name can be kept in the store.
bool IsStorablePrinter(const PrinterRecord& printer);

// ---- the printers of this process alone (process_printers.cpp) ----
struct ProcessQueue {
    PrinterRecord printer;
    std::vector<JobRecord> jobs;  // in queue order
    DWORD nextId = 1;
};
// Copies of the process's printers with their queues, in the order they came.
std::vector<ProcessQueue> ProcessQueues();
// Runs `change` on the process's printer of that name (without regard to
// case) under the lock of them all; false when the process has none.
bool ChangeProcessQueue(const std::u16string& printer, const std::function<void(ProcessQueue&)>& change);
// The process's printer of that name; false when it has none.
bool FindProcessPrinter(const std::u16string& name, PrinterRecord& found);

// ---- printer handles across the processes of the machine ----
// Serialises the opening, closing and deleting of printer handles of every
// process (an exclusive flock on the root's spooler/handles/guard file).
class HandleGuard {
public:
    HandleGuard();
    ~HandleGuard();
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
// Under the guard: whether any handle other than `self` (null: any handle
// at all) of any process is open on the printer.
bool OtherHandlesOpen(const std::u16string& printer, HANDLE self);
// Under the guard: deletes a printer pending deletion once no handle is
// open on it and its queue is empty.
void CompletePendingDeletion(const std::u16string& printer);
// Removes the printer from the store (and, when it was the default
// printer, the default); its queue must be empty. Under the guard.
bool ErasePrinter(const std::u16string& printer);
// Opens a handle on a stored printer (its presence taken under the guard
// that the caller holds); null with the last error.
HANDLE OpenPrinterHandle(const std::u16string& storedName);

// ---- drivers and monitors (drivers.cpp) ----
// The environment as the spooler spells it, from a name given without
// regard to case (null or empty: the machine's); empty when unknown.
std::u16string CanonicalEnvironment(LPCWSTR environment);
// The stores' files; monitors before drivers before printers when several
// FileLocks are held at once.
std::u16string MonitorsFile();
std::u16string DriversFile();
bool ReadDrivers(std::vector<DriverRecord>& drivers);

// ---- the Local Port monitor's ports (local_ports.cpp) ----
// The ports store's file; its FileLock comes after the drivers' and before
// the printers'.
std::u16string PortsFile();
// Whether the store holds the port (without regard to case); the caller
// holds the store's FileLock.
bool HasLocalPort(const std::u16string& port);

// ---- monitor modules (job_road.cpp) ----
// Loads the language monitor module at a host path (once per process) and
// fills its table: 0, or ERROR_MOD_NOT_FOUND (no such file),
// ERROR_BAD_EXE_FORMAT (no module), ERROR_PROC_NOT_FOUND (not a language
// monitor).
DWORD LoadMonitorModule(const std::string& hostPath, LANGUAGE_MONITOR& table);
// The language monitor of a driver (the machine's environment): true with
// its table; false with 0 when the driver is not installed or names no
// installed monitor, false with the load error of its module.
bool MonitorOfDriver(const std::u16string& driverName, LANGUAGE_MONITOR& table, DWORD& error);
// Carries the spooled job through the printer's monitor or straight through
// its port, leaving the job's final status. False with the Win32 code
// (ERROR_PRINT_CANCELLED for a cancelled job) when the printer did not take
// the whole job.
bool CarryJob(const PrinterRecord& printer, DWORD jobId, const std::string& spoolFile, DWORD& code);

// A module of the machine (a host path below the root, reached without
// leaving it) loaded with dlopen; null with the Win32 error
// (ERROR_MOD_NOT_FOUND, ERROR_BAD_EXE_FORMAT) and dlerror's text.
void* OpenMachineModule(const std::string& hostPath, DWORD& error, std::string& why);

// The buffer protocol of the enumeration calls: the records follow one
// another from the start of the caller's buffer, their strings are packed
// from its end, which is rounded down to an even address (so an odd buffer
// needs a byte more). Nothing is written until Fits() says the whole answer
// goes in.
class PackedBuffer {
public:
    // recordBytes of records and stringChars characters of strings,
    // terminators included.
    PackedBuffer(LPBYTE buffer, DWORD cbBuf, size_t recordBytes, size_t stringChars);
    // The size the answer needs in this buffer (0 for an empty answer).
    size_t Needed() const { return needed_; }
    bool Fits() const;
    // Copies the string below the strings placed so far; answers its address.
    LPWSTR PutString(const std::u16string& s);
    void PutRecord(size_t offset, const void* record, size_t size);

private:
    LPBYTE buffer_;
    DWORD cbBuf_;
    size_t needed_;
    size_t usable_;     // bytes from the buffer's start to its even end
    size_t stringTop_;  // offset of the lowest string placed so far
};

// The same protocol for the answers of the A forms: code page 936 strings,
// which need no alignment. stringBytes counts their terminators.
class PackedBufferA {
public:
    PackedBufferA(LPBYTE buffer, DWORD cbBuf, size_t recordBytes, size_t stringBytes);
    size_t Needed() const { return needed_; }
    bool Fits() const { return buffer_ != nullptr && cbBuf_ >= needed_; }
    LPSTR PutString(const std::string& s);
    void PutRecord(size_t offset, const void* record, size_t size);

private:
    LPBYTE buffer_;
    DWORD cbBuf_;
    size_t needed_;
    size_t stringTop_;
};

// A list of names as the spooler hands it over: each ended by a zero, the
// list by one more (the final one is the string's own terminator).
std::u16string MultiString(const std::vector<std::u16string>& names);
std::vector<std::u16string> SplitMultiString(LPCWSTR list);
std::u16string Wide(LPCSTR narrow);  // code page 936; null is ""

}  // namespace tz::spooler::internal
