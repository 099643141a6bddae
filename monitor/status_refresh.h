// One refresh of the status window without its widgets: it builds the event
// list (from [DRVMSG] msgCode, from the printer, or the monitor's own codes
// 5001 and 5003), selects the status, decides whether the window hides,
// closes or shows anew, and leaves the title, text, buttons and stacking in
// the StatusView for the window's controls.
//
// USB build, UpdateInformation:
//  1. [DRVMSG] msgSending (a stale "1" counts as "0", common/sending_flag.h)
//     and the notice settings are read.
//  2. Events: port number 0 gives 5003 (shown row 0, so it redisplays);
//     msgSending non-zero gives msgCode (default 1001; "0", which the
//     fingerprint page writes for no code, counts as none); otherwise the WIN.INI
//     request flags DrvInit, DrvCmd, DrvDrv run their sequences and are
//     written back "0", then msgCode (default 1001) is the event when it is a
//     driver-reported code, else the printer is asked ("Status?"), and 5001
//     stands for a printer that does not answer.
//  3. [DRVSPA] Printing is the job flag; the status is selected.
//  4. Alert mode on the ready or printing message: the window ends.
//  5. Nothing changed (row, paper indexes, toner and drum percentages): the
//     ready row 1 twice writes [FW_MSG] V_READYi1 and hides the window; the
//     communication row 71 twice with msgSending 0 hides it; without a job
//     the refresh ends; with a job it redisplays until the user hid the
//     window twice, then only every eleventh refresh.
//  6-10. The new row (a row past the table is taken as that of 3000), the
//     order page once on a toner or drum low code, the texts, the job values
//     cleared, the buttons by the row's flags while a job prints (else only
//     1427 by its flag) and topmost while the severe flag is set.
// Network build: WIN.INI Connect 0 (the language monitor's mark of a printer
// that did not answer its status) gives 5001; else msgSending gives msgCode;
// else msgCode (default 1, and 1 for "0") goes through the network status
// query, and a code 0 writes msgCode "1". An unchanged refresh ends after its hide test; while a
// job prints only 1427 follows its flag, and with Connect 0 the window shows
// topmost.
#pragma once

#include "monitor/printer_link.h"
#include "monitor/settings_store.h"
#include "monitor/status_view.h"

namespace tz::monitor {

class StatusRefresh {
public:
    StatusRefresh(StatusView& view, MonitorState& state, SettingsStore& store, PrinterLink& printer,
                  WindowActions& window)
        : view_(view), state_(state), store_(store), printer_(printer), window_(window) {}

    // One refresh of the status.
    void UpdateInformation();
    // The 3-second timer's tick: skipped while a refresh runs; searches the
    // printer again while the link is not usable (USB build); refreshes the
    // status; fills the job values from [JobInfo]. Returns true when
    // [DRVDRV] MonitorTime changed since the last read (the window restarts
    // its timer, still with 3000 ms).
    bool RefreshTick();
    // The job values of [JobInfo]: 1417 "%dx%d dpi", 1414 copies, 1421
    // source, 1423 type, 1419 paper name.
    void FillJobValues();
    // Starts the browser on the consumables order page of [WEBSITE] current;
    // false when the address is empty or the start failed.
    bool OpenOrderPage();
    // What the window does when it opens, before its first refresh: job
    // flag, new-day reset, order page flag, counters, msgWorking "1",
    // MonitorTime.
    void PrepareOpening(bool startsMinimised);

private:
    bool Unchanged(size_t row) const;
    void ShowRow(size_t row, bool connected);

    StatusView& view_;
    MonitorState& state_;
    SettingsStore& store_;
    PrinterLink& printer_;
    WindowActions& window_;
};

}  // namespace tz::monitor
