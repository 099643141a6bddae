// The status monitor's printer object CPPL_Z4: the requests of the printer
// query protocol over the transport (CVelkUsb), the three printer sequences,
// the commands behind the window's buttons and the cancel of the printing
// job; its settings store (SettingsStore) keeps what the printer reports.
//
// Requests are built from the monitor's key table (common/job_language.h):
// a query is its bare key ("Status?"), the OS statement
// "OSVersion=Windows98;", a batch line the text of a [DRVCMD] key with ";".
// All operations answer non-zero for success.
//
//   QueryStatus          "Status?", 1 try; code 4 in the reply asks for the
//                        printing job to be cancelled: it is tried at every
//                        reply that carries 4 until a job was cancelled,
//                        then no more while later replies keep code 4.
//   QueryStatusGuarded   the same between [DRVMSG] PortInUse "1" and "0".
//   PollStatus           "Status?", 3 tries, judged (a fatal code leaves the
//                        transport unusable); any records are a success.
//   SendOneWay           the OS statement, 3 write attempts, no reply.
//   QueryVersion         "Version?", 3 tries; [DRVGET] FWVersion, OPLVersion.
//   the button commands  "CancelJob?", "MismatchPageAdd?",
//                        "MismatchPageDelete?", "ContinuePrint?",
//                        "GoNextPage?", "RetryCurrentPage?", 3 tries, not
//                        judged.
//   SendDrvCmdLine       up to 3 rounds of the line with 1 try, each judged
//                        as a command line (code 20 or 21); three failures
//                        show the error box (title [FW_MSG] V_GENERAL_ERROR or
//                        "ERROR!", text its lines i1..i9 or "Flash Writing
//                        Error") and answer 0.
//   RunDrvInit           OS statement, version, the values of rows 44, 50,
//                        51, 52, 54, the status poll; the first failing step
//                        ends it with 0.
//   RunDrvDrv            the same without the OS statement and the poll.
//   RunDrvCmd            [DRVCMD] Run "1"; lines Cmd1..CmdN of MaxCount
//                        (clamped to 0..10; a missing key sends "0;"); Result
//                        the last line's result; Run "0". The line and its
//                        ";" go out as they fill the 64-byte request (no
//                        terminator is sent), so a line of up to 63
//                        characters is sent; a longer one is refused, not
//                        cut: it is not sent and its result is 0.
//   CancelPrintingJob    the first printer whose driver is "TZ9050LB"
//                        ("TZ9050LB_NET"), the first of its jobs that is
//                        printing, cancelled with SetJob; 0 when nothing was.
//
// Network build: the transport sends nothing and answers 1; QueryStatus
// looks at the first event code (the window sets it from [DRVMSG] msgCode)
// and cancels on 4 by the same rule.
#pragma once

#include "monitor/printer_link.h"
#include "monitor/settings_store.h"
#include "monitor/velk_usb.h"

class CPPL_Z4 : public tz::monitor::PrinterLink {
public:
    // The store's construction builds the paths of both data files.
    explicit CPPL_Z4(CVelkUsb& usb);
    ~CPPL_Z4() override;

    tz::monitor::SettingsStore& Store() { return store_; }

    // PrinterLink
    void SetPause(std::function<bool(DWORD)> pause) override { usb_.SetPause(std::move(pause)); }
    tz::monitor::ReplyList& Events() override { return usb_.m_reply; }
    bool Usable() const override { return usb_.m_usable != 0; }
    void OpenDevice(int portNumber) override { usb_.OpenDevice(portNumber); }
    int QueryPrinter(const char* request, int tries) override { return usb_.QueryPrinter(request, tries); }
    void DiscardOneRead() override { usb_.DiscardOneRead(); }
    int QueryStatusGuarded() override;
    int RunDrvInit() override;
    int RunDrvCmd() override;
    int RunDrvDrv() override;

    int QueryStatus();
    int PollStatus();
    int SendOneWay();
    int QueryVersion();
    int SendCancelJob() override;
    int SendMismatchPageAdd() override;
    int SendMismatchPageDelete() override;
    int SendContinuePrint() override;
    int SendGoNextPage();
    int SendRetryCurrentPage() override;
    int SendDrvCmdLine(const char* line);
    int CancelPrintingJob();

    // The judges of tz::monitor over the current records; CheckReply clears
    // the transport's usable flag on no record or a fatal one.
    bool CheckReply(int kind);
    bool IsFatalReply() const;

    static constexpr int kCommandTries = 3;
    static constexpr int kMaxCommandLines = 10;
    static constexpr size_t kRequestBytes = 64;

private:
    // Sends the query of key row `key` with `tries`.
    int Query(int key, int tries);
    // Cancels the printing job while `cancelAsked` holds and nothing was
    // cancelled for it yet.
    void CancelWhileAsked(bool cancelAsked);
    void ShowCommandErrorBox() const;

    CVelkUsb& usb_;
    tz::monitor::SettingsStore store_;
    // The request's 64 bytes and the terminator that the string calls need,
    // which is never sent.
    char m_request[kRequestBytes + 1] = {};
    bool cancelDone_ = false;  // a job was cancelled for the code 4 that stands
};
