/*
 * Carries a spool file to a printer's port in 64 KB pieces while keeping the queued job's status
 * and the build's shared settings file in step, and answers fingerprint printer-data queries by
 * sending them to the printer. CarryJob marks the job printing and sets [DRVSPA] Printing, then
 * writes the file through a Port whose stop check asks the queue whether the job was cancelled.
 * FinishJob then records the final status, user and result, and starts the print log recorder. For
 * the network driver, ReportStatus asks the printer "NET.Status?" when the job starts, about every
 * second while it runs and afterwards, and stores the first code in [DRVMSG] msgCode.
 * GetPrinterDataW checks the handle and value name, builds the request, and returns the reply's
 * first code as a DWORD, or the answer of a responder set by SetPrinterDataResponder.
 */
#include "platform/spooler/language_monitor.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/devices/device_files.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/services/services.h"
#include "platform/spooler/port.h"
#include "platform/spooler/printing.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/text/text.h"

namespace tz::spooler {
namespace {

// Size of each read from the spool file and each write to the port; the buffer is allocated once
// per job.
constexpr size_t kPiece = 64 * 1024;
constexpr auto kStatusEvery = std::chrono::seconds(1);
// Cancellation is polled between pieces at most this often; a write that blocks is ended by the
// port's stop check instead.
constexpr auto kCancelCheckEvery = std::chrono::milliseconds(200);
// Milliseconds allowed for a status reply during a job; the device timeout is used instead when it
// is shorter.
constexpr DWORD kStatusWait = 1000;
// ReportUntilPrinted keeps asking while the printer answers with this code.
constexpr DWORD kPrintingCode = 1001;

std::string Narrow(const std::u16string& s) { return tz::text::Utf16ToCp936(s); }

void WriteSetting(const std::u16string& file, const char* section, const char* key, const std::string& value) {
    WritePrivateProfileStringA(section, key, value.c_str(), Narrow(file).c_str());
}

// A missing key reads as an empty string, and a longer value is cut to fit the 3000-byte buffer.
std::string ReadSetting(const std::u16string& file, const char* section, const char* key) {
    std::vector<char> buffer(3000);
    GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                             Narrow(file).c_str());
    return buffer.data();
}

std::string KeyOf(const PrinterRecord& printer, const std::string& key) {
    // For example, "Status?" becomes "NET.Status?" for the network driver and stays "Status?"
    // otherwise.
    return IsNetworkDriver(printer.driverName) ? "NET." + key : key;
}

// The code of the reply's first record: its text up to the first ",", as a
// decimal number (0 when it starts with none).
DWORD FirstCode(const std::string& reply) {
    // Reading stops at the first non-digit, so "6007,1,A;" gives 6007 and "E,1;" gives 0.
    DWORD code = 0;
    for (char c : reply) {
        if (c < '0' || c > '9') break;
        code = code * 10 + static_cast<DWORD>(c - '0');
    }
    return code;
}

// The rest of the first record: what follows its second ",", up to its ";".
std::string FirstRest(const std::string& reply) {
    const size_t first = reply.find(',');
    // For "6007,1,A,B;2,x" this yields "A,B"; with fewer than two commas it is empty, and with no
    // ";" it runs to the end.
    const size_t second = first == std::string::npos ? first : reply.find(',', first + 1);
    if (second == std::string::npos) return "";
    const size_t end = reply.find(';', second + 1);
    return reply.substr(second + 1, end == std::string::npos ? std::string::npos : end - second - 1);
}

// Asks the printer for its status and writes its first code to msgCode;
// the code, or 0 when the printer did not answer.
DWORD ReportStatus(const PrinterRecord& printer, const std::u16string& settings) {
    std::string reply;
    // When the printer does not answer, msgCode is left as it was and 0 is returned.
    if (!QueryPort(printer.portName, KeyOf(printer, "Status?"), reply, std::min(kStatusWait, tz::devices::IoTimeout())))
        return 0;
    const DWORD code = FirstCode(reply);
    WriteSetting(settings, "DRVMSG", "msgCode", std::to_string(code));
    return code;
}

// After the job went out: the printer's status until it has printed it,
// at most the device timeout.
void ReportUntilPrinted(const PrinterRecord& printer, const std::u16string& settings) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tz::devices::IoTimeout());
    // The loop ends on any other code, including 0 for no answer, or at the deadline; each round
    // costs up to one status wait plus 100 ms.
    while (ReportStatus(printer, settings) == kPrintingCode && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

bool Cancelled(const PrinterRecord& printer, DWORD jobId) {
    for (const auto& job : Jobs(printer.name))
        if (job.id == jobId) return (job.status & JOB_STATUS_DELETING) != 0;
    // A job that is missing from the queue counts as cancelled, so its writes stop as well.
    return true;  // deleted from the queue
}

// Starts the print log recorder of the printer's build when it is installed,
// and waits for it at most the device timeout.
void StartPrintLogRecorder(const PrinterRecord& printer) {
    const std::u16string name =
        IsNetworkDriver(printer.driverName) ? u"TZ9050LB_NET_EXEPrintLog.DLL" : u"TZ9050LB_EXEPrintLog.DLL";
    const std::string program = tz::machine::HostPath(tz::machine::ProgramFolder() + u"\\" + name);
    struct stat st {};
    // A recorder that is missing, not a regular file or not executable is skipped without any
    // error.
    if (program.empty() || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0)
        return;
    // The recorder works on this machine root.
    std::vector<std::string> env = tz::machine::ChildEnvironment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // A writable copy is made because posix_spawn takes the arguments as char* pointers.
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tz::devices::IoTimeout());
    // Polls every 10 ms without blocking, until the child exits or the deadline passes.
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return;  // still running: it ends on its own
        ::usleep(10000);
    }
}

void FinishJob(const PrinterRecord& printer, DWORD jobId, const std::u16string& settings, DWORD status,
               const char16_t* result) {
    ChangeJob(printer.name, jobId, [&](JobRecord& job) {
        // The spooling and printing bits are cleared and the final status is added; a printed job
        // also counts all its pages.
        job.status = (job.status & ~(JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) | status;
        if (status == JOB_STATUS_PRINTED) job.pagesPrinted = job.totalPages;
    });
    WriteSetting(settings, "DRVSPA", "Printing", "0");
    std::u16string user;
    // The user is read after the change; if the job has left the queue, UserName is written empty.
    for (const auto& job : Jobs(printer.name))
        if (job.id == jobId) user = job.userName;
    WriteSetting(settings, "PRINT", "UserName", Narrow(user));
    WriteSetting(settings, "PRINT", "PrintResult", Narrow(result));
    StartPrintLogRecorder(printer);
}

PrinterDataResponder& Responder() {
    // Empty until SetPrinterDataResponder is called; GetPrinterDataW tests it to choose between
    // the responder and the port.
    static PrinterDataResponder responder;
    return responder;
}

}  // namespace

void SetPrinterDataResponder(PrinterDataResponder responder) { Responder() = std::move(responder); }

bool IsNetworkDriver(const std::u16string& driverName) { return driverName == u"TZ9050LB_NET"; }

std::u16string SettingsFileOf(const PrinterRecord& printer) {
    return tz::machine::ProgramFolder() + u"\\" +
           (IsNetworkDriver(printer.driverName) ? u"TZ9050LB_NET_SMD.DAT" : u"TZ9050LB_SMD.DAT");
}

// Returns true when printed. On failure, error holds a reason and code holds ERROR_PRINT_CANCELLED
// or ERROR_NOT_READY.
bool CarryJob(const PrinterRecord& printer, DWORD jobId, const std::string& spoolFile, std::string& error,
              DWORD& code) {
    const std::u16string settings = SettingsFileOf(printer);
    const bool network = IsNetworkDriver(printer.driverName);
    ChangeJob(printer.name, jobId, [](JobRecord& job) {
        job.status = (job.status & ~JOB_STATUS_SPOOLING) | JOB_STATUS_PRINTING;
    });
    WriteSetting(settings, "DRVSPA", "Printing", "1");
    if (network) ReportStatus(printer, settings);

    code = ERROR_SUCCESS;
    std::ifstream in(spoolFile, std::ios::binary);
    // The port is opened only when the spool file opened; otherwise the next line sets the error
    // and the loop never runs.
    std::unique_ptr<Port> port = in ? Port::Open(printer.portName, error) : nullptr;
    if (!in) error = "the spool file is missing";
    bool ok = port != nullptr;
    if (port) port->SetStopCheck([&] { return Cancelled(printer, jobId); });
    auto lastStatus = std::chrono::steady_clock::now();
    // Starts one period in the past, so the first pass checks for cancellation before anything is
    // written.
    auto lastCancelCheck = lastStatus - kCancelCheckEvery;
    std::vector<char> piece(kPiece);
    while (ok) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCancelCheck >= kCancelCheckEvery) {
            lastCancelCheck = now;
            if (Cancelled(printer, jobId)) {
                error = "the job was cancelled";
                code = ERROR_PRINT_CANCELLED;
                ok = false;
                break;
            }
        }
        if (network && now - lastStatus >= kStatusEvery) {
            lastStatus = now;
            ReportStatus(printer, settings);
        }
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<size_t>(in.gcount());
        // A short last read still has bytes and is written; the read after it returns 0 and ends
        // the loop.
        if (got == 0) break;
        ok = port->Write(piece.data(), got, error);
        // A failed write counts as a cancel only if the queue shows the job deleting or gone.
        if (!ok && Cancelled(printer, jobId)) code = ERROR_PRINT_CANCELLED;
    }
    // End of file only sets eof/fail; bad means a real read error, which fails a job that had
    // written everything.
    if (ok && in.bad()) {
        error = "the spool file could not be read";
        ok = false;
    }
    port.reset();
    // Success waits for the printer to finish; failure takes one status so msgCode shows the
    // printer's state.
    if (network && ok)
        ReportUntilPrinted(printer, settings);
    else if (network)
        ReportStatus(printer, settings);
    if (ok) {
        FinishJob(printer, jobId, settings, JOB_STATUS_PRINTED, kPrintResultPrinted);
        return true;
    }
    // A failure without a specific code, such as a missing spool file or a port that did not open,
    // becomes ERROR_NOT_READY.
    if (code == ERROR_SUCCESS) code = ERROR_NOT_READY;
    const bool cancelled = code == ERROR_PRINT_CANCELLED;
    FinishJob(printer, jobId, settings, cancelled ? JOB_STATUS_DELETING : JOB_STATUS_ERROR,
              cancelled ? kPrintResultCancelled : kPrintResultFailed);
    return false;
}

}  // namespace tz::spooler

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
    using namespace tz::spooler;
    // The checks run in order: spooler running, handle to a printer rather than the server,
    // printer found, arguments present, then any error code that tz::fault::Take gives back.
    if (!tz::services::SpoolerRunning()) return RPC_S_SERVER_UNAVAILABLE;
    bool server = false;
    std::u16string name;
    PrinterRecord printer;
    if (!internal::HandleTarget(hPrinter, server, name) || server) return ERROR_INVALID_HANDLE;
    if (const DWORD error = internal::FindPrinter(name, printer)) return error;
    if (pValueName == nullptr || pcbNeeded == nullptr) return ERROR_INVALID_PARAMETER;
    if (const DWORD error = tz::fault::Take("GetPrinterData")) return error;

    const std::string value = tz::text::Utf16ToCp936(pValueName);
    const std::string prefix = IsNetworkDriver(printer.driverName) ? "NET." : "";
    // With the network driver, "FingerName?" is rejected here; without it the prefix is empty, so
    // "NET.FingerName?" passes this check but fails the name list below.
    if (value.rfind(prefix, 0) != 0) return ERROR_FILE_NOT_FOUND;
    const std::string bare = value.substr(prefix.size());
    const std::u16string settings = SettingsFileOf(printer);
    const bool named = bare == "RegisterFinger" || bare == "DeleteSingleFinger";
    if (!named && bare != "FingerName?" && bare != "IdentifyFinger?" && bare != "DeleteAllFinger?" &&
        bare != "StartFinger=On;" && bare != "StartFinger=Off;")
        return ERROR_FILE_NOT_FOUND;
    std::string request = value;
    bool sendable = true;
    if (named) {
        // The name is the value of one statement: a name that would end it
        // or start another one is not sent, and the result stays 0.
        const std::string name = ReadSetting(settings, "FINGER", bare.c_str());
        sendable = name.find_first_of(";?") == std::string::npos &&
                   std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        // For example, with [FINGER] RegisterFinger=A1 the request is "RegisterFinger=A1;", or
        // "NET.RegisterFinger=A1;" for the network driver.
        request = value + "=" + name + ";";
    }

    *pcbNeeded = sizeof(DWORD);
    if (pType != nullptr) *pType = REG_DWORD;
    if (pData == nullptr || nSize < sizeof(DWORD)) return ERROR_MORE_DATA;

    std::string reply;
    DWORD result = 0;
    // A request that could not be sent is answered 0, whoever would answer it.
    if (sendable && Responder()) {
        // The responder receives the value name as passed, including any "NET." prefix.
        result = Responder()(pValueName);
    } else if (sendable && !Responder() && QueryPort(printer.portName, request, reply, tz::devices::IoTimeout())) {
        result = FirstCode(reply);
        // For example, the reply "6007,1,F1,F2;" stores "F1,F2;" in msgData.
        if (bare == "FingerName?" && result == 6007) WriteSetting(settings, "DRVMSG", "msgData", FirstRest(reply) + ";");
    }
    std::memcpy(pData, &result, sizeof result);
    return ERROR_SUCCESS;
}
