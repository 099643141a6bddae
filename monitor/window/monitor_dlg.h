// The status window CMonitorDlg: dialog 140 with the icon in the
// notification area. Every 3 seconds (timer 101) it refreshes the status
// through StatusRefresh and shows the title, text, severity picture, buttons
// and the current job's values; it pops itself up for new errors and
// warnings at the bottom right above the task bar, and writes the user's
// decisions to [DRVMSG] for the drivers.
//
// Opening: the default initialisation, StatusRefresh::PrepareOpening, the
// tray icon (id 840, callback WM_USER+5, tip "TZ9050LB状态监视"), the first
// refresh, the order button enabled only with an order page address (USB
// build), timers 101 (3000 ms) and 102 (1000 ms, no action).
//
// Decision buttons (code: the shown row's code), after which msgRun is "0",
// the window counts as answered, and it either ends (alert mode, OnOK) or
// writes msgCode "1001" and refreshes at once:
//   1424  2008/3026 "MismatchPageAdd?" msgResult 1; 3076 "ContinuePrint?" 1;
//         3019/3078/6378/6379 "RetryCurrentPage?" 0; else 0
//   1425  6212/6338/6368 msgResult 2; 3019/3078/6378/6379
//         "RetryCurrentPage?" 0; else 0
//   1426  (TonerLow 2: the toner-low notice is marked) 2008/3026
//         "MismatchPageDelete?" 8; while msgSending holds (not stale): 4,
//         nothing sent; else
//         "CancelJob?" 68
// The commands go with 3 tries and their replies are not judged.
//
// A slow printer: one exchange can take seconds (a status try waits up to
// about 5 s for its reply), so after the opening, between an exchange's
// reads the window takes its user's input (its queue is pumped, about every 10 ms), and a refresh
// never starts while one runs. A decision taken meanwhile is written at
// once; its command for the printer goes out when the running exchange has
// ended. A way out taken meanwhile abandons the running exchange.
//
// Ways out: 1427 and WM_CLOSE hide the window (the program stays in the
// notification area); ESC (OnCancel) ends the program, sending
// "MismatchPageDelete?" with msgResult 8 for 2008/3026; the tray menu's
// 32774 ends it too; in alert mode OnOK ends it on a decision or when the
// printer is ready or printing again. Every way out removes the tray icon.
#pragma once

#include <string>
#include <vector>

#include "monitor/printer_link.h"
#include "monitor/settings_store.h"
#include "monitor/status_refresh.h"
#include "monitor/status_table.h"
#include "monitor/status_view.h"
#include "platform/afx/dialog.h"

inline constexpr UINT WM_TRAY_NOTIFY = WM_USER + 5;
inline constexpr UINT_PTR kRefreshTimer = 101;
inline constexpr UINT_PTR kSecondTimer = 102;

class CMonitorDlg : public CDialog, public tz::monitor::WindowActions {
public:
    // `state` is the process's monitor state (refresh guard, severe flag,
    // last shown code); `portNumber` comes from the start-up (0: no USB
    // port found).
    CMonitorDlg(HINSTANCE module, tz::monitor::PrinterLink& printer, tz::monitor::SettingsStore& store,
                tz::monitor::MonitorState& state, bool alert, int portNumber, bool startsMinimised = false);

    ~CMonitorDlg() override;

    // One refresh of the status, then the data shown in the controls.
    void UpdateInformation();
    // Moves the window, keeping its size, to the bottom right of the screen,
    // 30 pixels above the task bar.
    void PlaceWindow();
    // Menu 841's first pop-up at the cursor, the window in the foreground.
    void ShowTrayMenu();

    // WindowActions, for the refresh.
    void PopUp() override;
    void ShowTopmost() override;
    void Hide() override;
    void EndAlert() override;
    // Starts the web browser on an http or https address; false for any
    // other address (traced) or a failed start. See monitor_browser.h.
    bool StartBrowser(const std::string& address) override;

protected:
    const MessageMapEntry* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    LRESULT OnNothing(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam);
    LRESULT OnDrawItem(WPARAM wParam, LPARAM lParam);
    LRESULT OnContinue(WPARAM, LPARAM);
    LRESULT OnRetry(WPARAM, LPARAM);
    LRESULT OnCancelJob(WPARAM, LPARAM);
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnOrder(WPARAM, LPARAM);
    LRESULT OnClose(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM wParam, LPARAM);
    LRESULT OnTrayOpen(WPARAM, LPARAM);
    LRESULT OnTrayExit(WPARAM, LPARAM);

    // The refresh tick of timer 101.
    void RefreshTick();
    // The view's texts, job values, buttons and stacking into the controls.
    void ShowData();
    void AddTrayIcon();
    void RemoveTrayIcon();
    void ShowNormalPlaced();
    const tz::monitor::StatusRow& ShownRow() const;
    // After a decision button: msgRun "0", answered, then the end (alert
    // mode) or msgCode "1001" and a refresh at once.
    void Decided();
    void WriteResult(const char* result);
    // The wait between the reads of an exchange, pumping the window's queue;
    // false once the window is ending.
    bool PauseWithInput(DWORD ms);
    // Sends a button's command now, or after the running exchange.
    void Send(int (tz::monitor::PrinterLink::*command)());
    // Runs `exchange` as the one exchange of the window, then the commands
    // that waited for it.
    template <class Exchange>
    void Exchanging(Exchange exchange);

    HINSTANCE module_;
    tz::monitor::PrinterLink& printer_;
    tz::monitor::SettingsStore& store_;
    tz::monitor::MonitorState& state_;
    tz::monitor::StatusView view_;
    tz::monitor::StatusRefresh refresh_;
    bool startsMinimised_;
    bool trayIcon_ = false;
    bool exchanging_ = false;  // a refresh or command talks to the printer
    bool ending_ = false;      // EndDialog or the quit message came
    std::vector<int (tz::monitor::PrinterLink::*)()> waitingCommands_;
    // The texts of 1402 and 1403, exchanged by DoDataExchange.
    std::string title_;
    std::string message_;
};
