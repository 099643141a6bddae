// The status window of the window modes: dialog 140 with its resources
// registered under the program's module, CMonitorDlg over the program's
// printer object and its settings store, run modally.
#include "monitor/program/monitor_window.h"

#include "monitor/status_view.h"
#include "monitor/window/monitor_dlg.h"
#include "monitor/window/monitor_resources.h"
#include "platform/afx/afxwin.h"

INT_PTR RunMonitorWindow(const MonitorWindowStart& start) {
    HINSTANCE module = AfxGetInstanceHandle();
    RegisterMonitorResources(module);
    // The refresh guard, the severe flag and the last shown code belong to
    // the process.
    static tz::monitor::MonitorState state;
    CMonitorDlg dialog(module, start.printer, start.printer.Store(), state, start.alert, start.portNumber);
    return dialog.DoModal();
}
