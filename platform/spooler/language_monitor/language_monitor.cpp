// The package's language monitor module, TZ9050LB_PLM.DLL (TZ9050LB_NET_PLM.DLL
// in the network build): what it does is told in
// platform/spooler/language_monitor.h, how the spooler calls it in
// platform/spooler/monitor_module.h.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/device_files.h"
#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/profile/profile.h"
#include "platform/spooler/language_monitor.h"
#include "platform/spooler/monitor_module.h"
#include "platform/spooler/port.h"
#include "platform/spooler/printing.h"
#include "platform/text/text.h"

namespace {

using tz::spooler::JobRecord;
using tz::spooler::Port;

#ifdef TZ9050LB_NET
constexpr bool kNetwork = true;
constexpr char16_t kSettingsFile[] = u"TZ9050LB_NET_SMD.DAT";
constexpr char16_t kRecorder[] = u"TZ9050LB_NET_EXEPrintLog.DLL";
#else
constexpr bool kNetwork = false;
constexpr char16_t kSettingsFile[] = u"TZ9050LB_SMD.DAT";
constexpr char16_t kRecorder[] = u"TZ9050LB_EXEPrintLog.DLL";
#endif
// The network status monitor's section of WIN.INI, where the status report
// keeps Connect.
constexpr char kNetMonitorSection[] = "DRVSTM_TZ9050LB_NET";

constexpr auto kStatusEvery = std::chrono::seconds(1);
constexpr DWORD kStatusWait = 1000;
// How long a fingerprint command that does not wait for a finger waits for
// the printer's answer: the printer answers those at once, so a silent one
// is told within a few seconds rather than after the device timeout.
constexpr DWORD kPromptAnswerWait = 5000;
constexpr DWORD kCancelCode = 4;
constexpr DWORD kReplySlice = 200;

std::string Narrow(const std::u16string& s) { return tz::text::Utf16ToCp936(s); }

std::u16string SettingsFile() { return tz::machine::ProgramFolder() + u"\\" + kSettingsFile; }

void WriteSetting(const std::u16string& file, const char* section, const char* key, const std::string& value) {
    WritePrivateProfileStringA(section, key, value.c_str(), Narrow(file).c_str());
}

std::string ReadSetting(const std::u16string& file, const char* section, const char* key) {
    std::vector<char> buffer(3000);
    GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                             Narrow(file).c_str());
    return buffer.data();
}

std::string KeyOf(const std::string& key) { return kNetwork ? "NET." + key : key; }

// The code of the reply's first record: its text up to the first ",", as a
// decimal number (0 when it starts with none).
DWORD FirstCode(const std::string& reply) {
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
    const size_t second = first == std::string::npos ? first : reply.find(',', first + 1);
    if (second == std::string::npos) return "";
    const size_t end = reply.find(';', second + 1);
    return reply.substr(second + 1, end == std::string::npos ? std::string::npos : end - second - 1);
}

// The printer's text as one line of the settings file: control characters
// (a line break would start keys or sections of its own) become blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// The network build's status: asks the printer for it, waiting at most
// `wait` for the answer, writes its first code to msgCode and, when it
// answered, WIN.INI [DRVSTM_TZ9050LB_NET] Connect 1. The network status
// monitor has no road to the printer of its own and shows no communication
// while Connect is 0, which only a printer that let the whole device timeout
// pass unanswered earns (`judged`): a slow answer to a short question is no
// sign of a printer gone. True when the printer answered.
bool AskStatus(const std::u16string& port, const std::u16string& settings, DWORD wait, bool judged) {
    std::string reply;
    const bool answered = tz::spooler::QueryPort(port, KeyOf("Status?"), reply, wait);
    if (answered) WriteSetting(settings, "DRVMSG", "msgCode", std::to_string(FirstCode(reply)));
    if (answered || judged) WriteProfileStringA(kNetMonitorSection, "Connect", answered ? "1" : "0");
    return answered;
}

// The network status monitor's code, asked as the job goes: a printer that
// is slow to answer costs the job at most a second each time.
void ReportStatus(const std::u16string& port, const std::u16string& settings) {
    AskStatus(port, settings, std::min(kStatusWait, tz::devices::IoTimeout()), false);
}

// True when the printer answers its status on a connection of its own
// within the device timeout: it is there and tells why it takes nothing
// (the network build also shows it in msgCode), so the job waits on.
bool PrinterAnswers(const std::u16string& port, const std::u16string& settings) {
    if (kNetwork) return AskStatus(port, settings, tz::devices::IoTimeout(), true);
    std::string reply;
    return tz::spooler::QueryPort(port, "Status?", reply, tz::devices::IoTimeout());
}

// The job as queued; false when it left the queue.
bool QueuedJob(const std::u16string& printer, DWORD jobId, JobRecord& found) {
    for (auto& job : tz::spooler::Jobs(printer)) {
        if (job.id == jobId) {
            found = std::move(job);
            return true;
        }
    }
    return false;
}

bool Cancelled(const std::u16string& printer, DWORD jobId) {
    JobRecord job;
    return !QueuedJob(printer, jobId, job) || (job.status & JOB_STATUS_DELETING) != 0;
}

// Starts the print log recorder of the build when it is installed, as a
// program of the machine (a copy that the installation made runs as the
// built file does), and waits for it at most the device timeout.
void StartPrintLogRecorder() {
    const std::u16string folder = tz::machine::ProgramFolder();
    const std::u16string image = folder + u"\\" + kRecorder;
    const std::string program = tz::machine::HostPath(image);
    struct stat st {};
    if (program.empty() || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::u16string commandLine = u"\"" + image + u"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(image.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process))
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tz::devices::IoTimeout());
    DWORD code = STILL_ACTIVE;
    // Still running at the deadline: it ends on its own.
    while (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// One job on its way through the port.
struct PortJob {
    std::u16string printer;
    std::u16string port;
    DWORD jobId = 0;
    std::u16string settings;
    std::unique_ptr<Port> connection;
    bool failed = false;  // the port could not be opened, or stopped taking the job
    bool sent = false;    // some of the job reached the printer
    std::chrono::steady_clock::time_point lastStatus;
};

enum class Outcome { Printed, Failed, Cancelled };

// After the job's last byte: its status asked on the job's own connection,
// which the printer answers only once it has worked through everything
// before it, so the answer comes when the job's pages are out (or were
// dropped by a cancel, code 4). While no answer comes the job waits as the
// writes do: for a printer that still answers on a connection of its own,
// until the job is cancelled.
Outcome AwaitPrinted(PortJob& job) {
    std::string error;
    const std::string request = KeyOf("Status?");
    if (!job.connection->Write(request.data(), request.size(), error)) return Outcome::Failed;
    std::string reply;
    auto quietSince = std::chrono::steady_clock::now();
    for (;;) {
        const std::string part = job.connection->ReadReply(kReplySlice);
        reply += part;
        if (!reply.empty() && reply.back() == ';') break;
        if (Cancelled(job.printer, job.jobId)) return Outcome::Cancelled;
        const auto now = std::chrono::steady_clock::now();
        if (!part.empty()) quietSince = now;
        if (now - quietSince >= std::chrono::milliseconds(tz::devices::IoTimeout())) {
            if (!PrinterAnswers(job.port, job.settings)) return Outcome::Failed;
            quietSince = now;
        }
    }
    return FirstCode(reply) == kCancelCode ? Outcome::Cancelled : Outcome::Printed;
}

void FinishJob(const PortJob& job, DWORD status, const char16_t* result) {
    tz::spooler::ChangeJob(job.printer, job.jobId, [&](JobRecord& queued) {
        queued.status = (queued.status & ~(JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) | status;
        if (status == JOB_STATUS_PRINTED) queued.pagesPrinted = queued.totalPages;
    });
    WriteSetting(job.settings, "DRVSPA", "Printing", "0");
    JobRecord queued;
    const std::u16string user = QueuedJob(job.printer, job.jobId, queued) ? queued.userName : u"";
    WriteSetting(job.settings, "PRINT", "UserName", Narrow(user));
    WriteSetting(job.settings, "PRINT", "PrintResult", Narrow(result));
    StartPrintLogRecorder();
}

// Register and identify wait on the printer for a finger on its reader:
// they get the device timeout; every other fingerprint command is answered
// at once by a printer that is there.
DWORD AnswerWait(const std::string& command) {
    const DWORD device = tz::devices::IoTimeout();
    if (command == "RegisterFinger" || command == "IdentifyFinger?") return device;
    return std::min(kPromptAnswerWait, device);
}

BOOL StartDocPort(LPCWSTR pPrinterName, LPCWSTR pPortName, DWORD JobId, HANDLE* phPort) {
    if (pPrinterName == nullptr || pPortName == nullptr || phPort == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto job = std::make_unique<PortJob>();
    job->printer = pPrinterName;
    job->port = pPortName;
    job->jobId = JobId;
    job->settings = SettingsFile();
    WriteSetting(job->settings, "DRVSPA", "Printing", "1");
    if (kNetwork) ReportStatus(job->port, job->settings);
    std::string error;
    job->connection = Port::Open(job->port, error);
    job->failed = job->connection == nullptr;
    if (job->connection) {
        PortJob* self = job.get();
        job->connection->SetStopCheck([self] { return Cancelled(self->printer, self->jobId); });
        job->connection->SetWaitCheck([self] { return PrinterAnswers(self->port, self->settings); });
    }
    job->lastStatus = std::chrono::steady_clock::now();
    *phPort = job.release();
    return TRUE;
}

BOOL WritePort(HANDLE hPort, LPCVOID pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
    auto* job = static_cast<PortJob*>(hPort);
    if (pcbWritten != nullptr) *pcbWritten = 0;
    if (job == nullptr || pcbWritten == nullptr || (pBuffer == nullptr && cbBuf > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (job->failed) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    const auto now = std::chrono::steady_clock::now();
    if (kNetwork && now - job->lastStatus >= kStatusEvery) {
        job->lastStatus = now;
        ReportStatus(job->port, job->settings);
    }
    std::string error;
    job->sent = job->sent || cbBuf > 0;
    if (!job->connection->Write(pBuffer, cbBuf, error)) {
        job->failed = true;
        SetLastError(Cancelled(job->printer, job->jobId) ? ERROR_PRINT_CANCELLED : ERROR_NOT_READY);
        return FALSE;
    }
    *pcbWritten = cbBuf;
    return TRUE;
}

BOOL EndDocPort(HANDLE hPort) {
    std::unique_ptr<PortJob> job(static_cast<PortJob*>(hPort));
    if (!job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    JobRecord queued;
    const bool there = QueuedJob(job->printer, job->jobId, queued);
    bool cancelled = !there || (queued.status & JOB_STATUS_DELETING) != 0;
    bool printed = !job->failed && !cancelled && (queued.status & JOB_STATUS_ERROR) == 0;
    // A file keeps what it was given; a printer tells when it has printed it.
    if (printed && tz::spooler::KindOfPort(job->port) != tz::spooler::PortKind::File) {
        const Outcome outcome = AwaitPrinted(*job);
        printed = outcome == Outcome::Printed;
        cancelled = outcome == Outcome::Cancelled;
    }
    // A job cancelled after some of it reached the printer: the printer
    // drops the rest it holds, so nothing of it comes out later.
    if (cancelled && job->sent && job->connection &&
        tz::spooler::KindOfPort(job->port) != tz::spooler::PortKind::File) {
        std::string reply;
        tz::spooler::QueryPort(job->port, KeyOf("CancelJob?"), reply,
                               std::min(kStatusWait, tz::devices::IoTimeout()));
    }
    job->connection.reset();
    // A job that failed, and a printer that then does not answer either,
    // is a printer that is not there.
    if (kNetwork)
        AskStatus(job->port, job->settings, std::min(kStatusWait, tz::devices::IoTimeout()), !printed && !cancelled);
    if (printed) {
        FinishJob(*job, JOB_STATUS_PRINTED, tz::spooler::kPrintResultPrinted);
        return TRUE;
    }
    FinishJob(*job, cancelled ? JOB_STATUS_DELETING : JOB_STATUS_ERROR,
              cancelled ? tz::spooler::kPrintResultCancelled : tz::spooler::kPrintResultFailed);
    SetLastError(cancelled ? ERROR_PRINT_CANCELLED : ERROR_NOT_READY);
    return FALSE;
}

DWORD GetPrinterDataFromPort(LPCWSTR /*pPrinterName*/, LPCWSTR pPortName, LPCWSTR pValueName, LPDWORD pType,
                             LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
    if (pPortName == nullptr || pValueName == nullptr || pcbNeeded == nullptr) return ERROR_INVALID_PARAMETER;
    const std::string value = tz::text::Utf16ToCp936(pValueName);
    const std::string prefix = kNetwork ? "NET." : "";
    if (value.rfind(prefix, 0) != 0) return ERROR_FILE_NOT_FOUND;
    const std::string bare = value.substr(prefix.size());
    const std::u16string settings = SettingsFile();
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
        request = value + "=" + name + ";";
    }

    *pcbNeeded = sizeof(DWORD);
    if (pType != nullptr) *pType = REG_DWORD;
    if (pData == nullptr || nSize < sizeof(DWORD)) return ERROR_MORE_DATA;

    std::string reply;
    DWORD result = 0;
    // A request that could not be sent is answered 0, whoever would answer it.
    if (sendable && !tz::spooler::AnswerFromTestPrinter(pValueName, result) &&
        tz::spooler::QueryPort(pPortName, request, reply, AnswerWait(bare))) {
        result = FirstCode(reply);
        if (bare == "FingerName?" && result == 6007)
            WriteSetting(settings, "DRVMSG", "msgData", OneLine(FirstRest(reply)) + ";");
    }
    std::memcpy(pData, &result, sizeof result);
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" TZ_EXPORT BOOL InitializeLanguageMonitor(LANGUAGE_MONITOR* pMonitor) {
    if (pMonitor == nullptr || pMonitor->cbSize < sizeof(LANGUAGE_MONITOR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pMonitor->pfnStartDocPort = &StartDocPort;
    pMonitor->pfnWritePort = &WritePort;
    pMonitor->pfnEndDocPort = &EndDocPort;
    pMonitor->pfnGetPrinterDataFromPort = &GetPrinterDataFromPort;
    return TRUE;
}
