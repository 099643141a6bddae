// The status window of the window modes, as the application starts it: the
// one call through which the start-up hands over to the window (dialog 140,
// CMonitorDlg), run modally until it ends.
#pragma once

#include <cstdint>

#include "monitor/ppl_z4.h"
#include "platform/base/base.h"
#include "platform/base/windef.h"

struct MonitorWindowStart {
    bool alert;           // the alert mode ("ALE")
    int16_t portNumber;   // from the start-up's port rule; the network build's window keeps 1
    CPPL_Z4& printer;     // the printer object and its settings store
};

// Constructs the status window and runs it modally; answers the dialog's
// result (not used by the start-up).
INT_PTR RunMonitorWindow(const MonitorWindowStart& start);
