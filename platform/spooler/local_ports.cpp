// The Local Port monitor's ports (platform/spooler/local_ports.h): the
// store C:\Windows\system32\spool\ports.ini and the monitor's commands.
#include "platform/spooler/local_ports.h"

#include <cstring>

#include "platform/machine/machine.h"
#include "platform/profile/ini_file.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/text/text.h"

namespace tz::spooler {
namespace {

using namespace internal;

constexpr char16_t kLocalPort[] = u"Local Port";
constexpr char16_t kFilePort[] = u"FILE:";
constexpr size_t kMaxPortChars = MAX_PATH - 1;

// False when the store is there but cannot be read.
bool ReadPorts(std::vector<std::u16string>& ports) {
    ports.clear();
    std::vector<tz::profile::IniSection> sections;
    if (!ReadStore(PortsFile(), sections)) return false;
    for (auto& section : sections) ports.push_back(std::move(section.name));
    return true;
}

bool WritePorts(const std::vector<std::u16string>& ports) {
    std::vector<Section> sections;
    for (const auto& port : ports) sections.push_back({port, {{u"Monitor", kLocalPort}}});
    return WriteStore(PortsFile(), sections);
}

// A name the monitor can keep, as a section of its store and as a port of a
// printer (whose port list separates its ports by commas).
bool IsPortName(const std::u16string& name) {
    if (name.empty() || name.size() > kMaxPortChars || name.front() == u' ' || name.back() == u' ') return false;
    for (const char16_t c : name)
        if (c < 0x20 || c == 0x7F || c == u',' || c == u']') return false;
    return true;
}

// The port name of a command's input: UTF-16 up to its terminator, which
// lies within the input. False for an input that holds none.
bool PortOfInput(const BYTE* input, DWORD bytes, std::u16string& port) {
    port.clear();
    if (input == nullptr) return false;
    for (DWORD at = 0; at + 1 < bytes; at += 2) {
        char16_t unit = 0;
        std::memcpy(&unit, input + at, sizeof unit);  // the caller's buffer need not be aligned
        if (unit == 0) return true;
        port += unit;
    }
    return false;
}

bool WriteFailed(DWORD& status) {
    status = ERROR_ACCESS_DENIED;
    return false;
}

// The monitor's answers; false when the store could not be read or written.
bool AddPort(const std::u16string& port, DWORD& status) {
    const tz::profile::FileLock lock(PortsFile());
    std::vector<std::u16string> ports;
    if (!lock.held() || !ReadPorts(ports)) return WriteFailed(status);
    status = ERROR_ALREADY_EXISTS;
    if (SameName(port, kFilePort)) return true;
    for (const auto& p : ports)
        if (SameName(p, port)) return true;
    ports.push_back(port);
    if (!WritePorts(ports)) return WriteFailed(status);
    status = ERROR_SUCCESS;
    return true;
}

bool DeletePort(const std::u16string& port, DWORD& status) {
    // AddPrinter adds its printer while it holds this lock, so no printer
    // comes onto the port between the look at the printers and the deletion.
    const tz::profile::FileLock lock(PortsFile());
    std::vector<std::u16string> ports;
    std::vector<PrinterRecord> printers;
    if (!lock.held() || !ReadPorts(ports) || !ReadPrinters(printers)) return WriteFailed(status);
    const bool file = SameName(port, kFilePort);
    auto it = ports.begin();
    while (it != ports.end() && !SameName(*it, port)) ++it;
    status = ERROR_UNKNOWN_PORT;
    if (!file && it == ports.end()) return true;
    status = ERROR_BUSY;
    for (const auto& p : printers)
        if (SameName(p.portName, port)) return true;
    status = ERROR_ACCESS_DENIED;
    if (file) return true;
    ports.erase(it);
    if (!WritePorts(ports)) return WriteFailed(status);
    status = ERROR_SUCCESS;
    return true;
}

// ",XcvMonitor Local Port" opens a handle on this monitor.
[[maybe_unused]] const bool g_registered = RegisterXcvMonitor(kLocalPort);

}  // namespace

namespace internal {

std::u16string PortsFile() { return tz::machine::SystemDirectory() + u"\\spool\\ports.ini"; }

bool HasLocalPort(const std::u16string& port) {
    std::vector<std::u16string> ports;
    if (!ReadPorts(ports)) return false;
    for (const auto& p : ports)
        if (SameName(p, port)) return true;
    return false;
}

}  // namespace internal

std::vector<std::u16string> LocalPorts() {
    std::vector<std::u16string> ports;
    ReadPorts(ports);
    return ports;
}

}  // namespace tz::spooler

BOOL XcvDataW(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE /*pOutputData*/,
              DWORD /*cbOutputData*/, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
    using namespace tz::spooler;
    if (!internal::SpoolerAnswers()) return FALSE;
    if (const DWORD error = tz::fault::Take("XcvData")) return internal::Fail(error);
    std::u16string monitor;
    DWORD access = 0;
    if (!internal::MonitorHandleTarget(hXcv, monitor, access)) return internal::Fail(ERROR_INVALID_HANDLE);
    if (pszDataName == nullptr || pcbOutputNeeded == nullptr || pdwStatus == nullptr)
        return internal::Fail(ERROR_INVALID_PARAMETER);
    *pcbOutputNeeded = 0;
    const std::u16string command = pszDataName;
    const bool add = command == u"AddPort";
    if (!add && command != u"DeletePort") {
        *pdwStatus = ERROR_INVALID_PARAMETER;
        return TRUE;
    }
    if ((access & SERVER_ACCESS_ADMINISTER) == 0) {
        *pdwStatus = ERROR_ACCESS_DENIED;
        return TRUE;
    }
    std::u16string port;
    if (!PortOfInput(pInputData, cbInputData, port) || !IsPortName(port)) {
        *pdwStatus = ERROR_INVALID_PARAMETER;
        return TRUE;
    }
    DWORD status = ERROR_SUCCESS;
    if (!(add ? AddPort(port, status) : DeletePort(port, status))) return internal::Fail(status);
    *pdwStatus = status;
    return TRUE;
}
