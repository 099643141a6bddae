/*
 * Implements the printer object over the USB transport. Each request is formatted into the 65-byte
 * m_request buffer and handed to usb_, and the transport's reply list and usable flag are then
 * read back directly. The sequences chain these requests and stop at the first step that answers
 * 0. The settings store records what the printer reports, or, for the command batch, supplies the
 * lines to send. Status queries feed the cancelDone_ latch, which turns a standing code 4 into one
 * successful cancel through the Windows spooler, not through the printer protocol.
 */
#include "monitor/ppl_z4.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/job_language.h"
#include "platform/spooler/printing.h"
#include "platform/spooler/spooler.h"
#include "platform/user/message_box.h"

using namespace tz::monitor;

namespace {

#if defined(TZ9050LB_NET)
// The spooler driver name that CancelPrintingJob matches to find the monitored printer; the
// network build looks for its own driver.
constexpr char16_t kDriverName[] = u"TZ9050LB_NET";
#else
constexpr char16_t kDriverName[] = u"TZ9050LB";
#endif

constexpr int kOsIndex = 0;  // the OS statement always names the first OS of the list
// The reply code that asks for the job that is printing to be cancelled.
constexpr uint16_t kCancelCode = 4;
// The rows of StoreReplyValues that the sequences ask, in their order.
constexpr int kValueRows[] = {JL_Features_Q, JL_SER_Features_Q, JL_CSICValues_Q, JL_OPCValues_Q, JL_USBInfo_Q};
constexpr size_t kBoxLineRoom = 259;  // bytes of a line of the command error box

}  // namespace

CPPL_Z4::CPPL_Z4(CVelkUsb& usb) : usb_(usb) {}

CPPL_Z4::~CPPL_Z4() = default;

int CPPL_Z4::Query(int key, int tries) {
    std::snprintf(m_request, sizeof m_request, "%s", JobLanguageKeys[key]);
    return usb_.QueryPrinter(m_request, tries);
}

bool CPPL_Z4::CheckReply(int kind) {
    // Passes the transport's int flag through a bool so the shared judge can clear it; here the
    // flag is only ever lowered, never raised.
    bool usable = usb_.m_usable != 0;
    const bool result = tz::monitor::CheckReply(usb_.m_reply, kind, &usable);
    if (!usable) usb_.m_usable = 0;
    return result;
}

bool CPPL_Z4::IsFatalReply() const { return tz::monitor::IsFatalReply(usb_.m_reply); }

void CPPL_Z4::CancelWhileAsked(bool cancelAsked) {
    // A code 4 that stays over several refreshes asks for one cancel. Until
    // one succeeded it is tried again (the job may not be marked printing
    // yet); after it, a job started meanwhile must not be cancelled by the
    // same request.
    if (!cancelAsked)
        cancelDone_ = false;
    else if (!cancelDone_)
        cancelDone_ = CancelPrintingJob() != 0;
}

int CPPL_Z4::QueryStatus() {
#if defined(TZ9050LB_NET)
    const ReplyList& events = usb_.m_reply;
    // The network build reads the event list the window filled, and only the first record's code
    // is tested, before the transport call.
    CancelWhileAsked(events.count > 0 && events.records[0].code == kCancelCode);
    return usb_.QueryPrinter(JobLanguageKeys[JL_Status_Q], 1);
#else
    const int result = Query(JL_Status_Q, 1);
    bool cancelAsked = false;
    // Every record of the fresh reply is scanned, so code 4 anywhere asks for the cancel; e.g.
    // records with codes 1 and 4 give true.
    for (int i = 0; i < usb_.m_reply.count; ++i)
        cancelAsked = cancelAsked || usb_.m_reply.records[i].code == kCancelCode;
    CancelWhileAsked(cancelAsked);
    return result;
#endif
}

int CPPL_Z4::QueryStatusGuarded() {
    // For the length of the exchange the store shows the port as busy; "0" is written back
    // whatever the query returned.
    store_.WriteText(DrvMsg::PortInUse, "1");
    const int result = QueryStatus();
    store_.WriteText(DrvMsg::PortInUse, "0");
    return result;
}

int CPPL_Z4::PollStatus() {
    Query(JL_Status_Q, 3);
    CheckReply(kKindStatus);  // judged: a fatal code leaves the transport unusable
    // The judge's verdict is ignored and only its side effect counts: a lone 1001 record is judged
    // false, but it is neither fatal nor empty, so the poll still answers 1.
    if (!usb_.m_usable) return 0;
    return usb_.m_reply.count > 0 ? 1 : 0;
}

int CPPL_Z4::SendOneWay() {
    std::snprintf(m_request, sizeof m_request, "%s=%s;", JobLanguageKeys[JL_OSVersion], JL_OSNames[kOsIndex]);
    return usb_.SendOneWay(m_request, 3);
}

int CPPL_Z4::QueryVersion() {
    const int result = Query(JL_Version_Q, 3);
    if (result) store_.StoreVersion(usb_.m_reply);
    return result;
}

int CPPL_Z4::SendCancelJob() { return Query(JL_CancelJob_Q, kCommandTries); }
int CPPL_Z4::SendMismatchPageAdd() { return Query(JL_MismatchPageAdd_Q, kCommandTries); }
int CPPL_Z4::SendMismatchPageDelete() { return Query(JL_MismatchPageDelete_Q, kCommandTries); }
int CPPL_Z4::SendContinuePrint() { return Query(JL_ContinuePrint_Q, kCommandTries); }
int CPPL_Z4::SendGoNextPage() { return Query(JL_GoNextPage_Q, kCommandTries); }
int CPPL_Z4::SendRetryCurrentPage() { return Query(JL_RetryCurrentPage_Q, kCommandTries); }

int CPPL_Z4::RunDrvInit() {
    // The OS statement goes first and the status poll last; any step that answers 0 ends the
    // sequence, so the later steps are skipped.
    if (!SendOneWay()) return 0;
    if (!QueryVersion()) return 0;
    for (const int row : kValueRows)
        if (!store_.StoreReplyValues(row, *this)) return 0;
    return PollStatus();
}

int CPPL_Z4::RunDrvDrv() {
    if (!QueryVersion()) return 0;
    for (const int row : kValueRows)
        if (!store_.StoreReplyValues(row, *this)) return 0;
    return 1;
}

int CPPL_Z4::RunDrvCmd() {
    store_.WriteText(DrvCmd::Run, "1");
    // A missing or non-positive MaxCount sends nothing: the loop runs zero times and Result
    // becomes 0.
    int count = store_.ReadInt(DrvCmd::MaxCount, 0);
    if (count < 0) count = 0;
    if (count > kMaxCommandLines) count = kMaxCommandLines;  // Cmd1 to Cmd10 exist
    int result = 0;
    for (int i = 1; i <= count; ++i) {
        // Read with room to spare, so that a line too long for the request is
        // told from one that fits.
        const std::string line = store_.ReadText(CommandLineKey(i), "0", 2 * kRequestBytes);
        // A 63-character line plus ";" fills the 64 bytes exactly, while 64 characters would need
        // 65, so that line is skipped; an empty line is skipped too.
        if (line.empty() || line.size() + 1 > kRequestBytes) {
            result = 0;
            continue;
        }
        std::snprintf(m_request, sizeof m_request, "%s;", line.c_str());
        // Each line overwrites result, so Result holds only the last line's outcome.
        result = SendDrvCmdLine(m_request);
    }
    store_.WriteInt(DrvCmd::Result, result);
    store_.WriteText(DrvCmd::Run, "0");
    return result;
}

int CPPL_Z4::SendDrvCmdLine(const char* line) {
    // Each round is judged on its own, so a reply without code 20 or 21 counts as a lost round and
    // the line is sent again.
    for (int round = 0; round < 3; ++round) {
        usb_.QueryPrinter(line, 1);
        if (CheckReply(kKindCommandLine)) return 1;
    }
    ShowCommandErrorBox();
    return 0;
}

void CPPL_Z4::ShowCommandErrorBox() const {
    std::string title = store_.ReadFwMsg("V_GENERAL_ERROR", 0);
    std::string text;
    // Up to nine lines are joined with CRLF; the first empty one ends the list, so a gap hides the
    // lines after it.
    for (int i = 1; i <= 9; ++i) {
        const std::string line = store_.ReadFwMsg("V_GENERAL_ERROR", 1, i, kBoxLineRoom);
        if (line.empty()) break;
        text += line + "\r\n";
    }
    if (title.empty()) title = "ERROR!";
    if (text.empty()) text = "Flash Writing Error";
    MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}

int CPPL_Z4::CancelPrintingJob() {
    DWORD needed = 0;
    DWORD returned = 0;
    // This first call only measures: with no buffer, needed reports the bytes required, and zero
    // means there are no printers.
    EnumPrintersW(PRINTER_ENUM_NAME, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) return 0;
    std::vector<BYTE> printers(needed);
    if (!EnumPrintersW(PRINTER_ENUM_NAME, nullptr, 2, printers.data(), needed, &needed, &returned)) return 0;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(printers.data());
    const PRINTER_INFO_2W* ours = nullptr;
    // Stops at the first printer that uses the driver; a second printer with the same driver is
    // never looked at.
    for (DWORD i = 0; i < returned && ours == nullptr; ++i)
        if (info[i].pDriverName != nullptr && std::u16string_view(info[i].pDriverName) == kDriverName) ours = &info[i];
    if (ours == nullptr) return 0;

    HANDLE printer = nullptr;
    if (!OpenPrinterW(ours->pPrinterName, &printer, nullptr)) return 0;
    int result = 0;
    needed = 0;
    // Asks for level-1 records of every queued job, from job 0 up to the largest count, measuring
    // first as with the printers.
    EnumJobsW(printer, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &returned);
    if (needed > 0) {
        std::vector<BYTE> jobs(needed);
        if (EnumJobsW(printer, 0, 0xFFFFFFFF, 1, jobs.data(), needed, &needed, &returned)) {
            const auto* job = reinterpret_cast<const JOB_INFO_1W*>(jobs.data());
            for (DWORD i = 0; i < returned; ++i) {
                // Only the first job with the printing bit is cancelled, so the result comes from
                // SetJob on that job alone; a queue with no printing job answers 0.
                if (job[i].Status & JOB_STATUS_PRINTING) {
                    result = SetJobW(printer, job[i].JobId, 0, nullptr, JOB_CONTROL_CANCEL) ? 1 : 0;
                    break;
                }
            }
        }
    }
    // Reached on every path after a successful OpenPrinterW, so the handle is released whether or
    // not a job was found.
    ClosePrinter(printer);
    return result;
}
