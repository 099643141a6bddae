// The status monitor's application object CStmApp: one instance per machine
// by the named mutex "TZ9050LB_PSM_1.EXE" ("TZ9050LB_NET_PSM_1.EXE"), the
// command line's keyword, the printer connection, one run mode, and the
// WIN.INI [DRVSTM] ([DRVSTM_TZ9050LB_NET]) keys at start and exit.
//
// InitInstance, USB build:
//   1. the mutex; when it existed already another monitor runs: return.
//   2. StmInUse "1".
//   3. the keyword of the whole command line (GetCommandLineA, the program's
//      path included) and its mode (monitor/run_mode.h).
//   4. the port name [DRVSPA] zPort (default "NONE"): its port number, and
//      the device search unless it names an LPT port.
//   5. no usable printer: every mode but initialise becomes the window mode.
//   6. Connect := the device found, "0" or "1".
//   7. the window modes run the status window (with [DRVMSG] msgCmd "49"
//      first when the keyword is empty); initialise, command batch and
//      driver query run RunDrvInit, RunDrvCmd, RunDrvDrv.
// Network build: the mutex and the keyword; only the window modes act,
// with the window's own port number 1; nothing else is written at start.
// InitInstance always answers FALSE, so the framework calls ExitInstance.
//
// ExitInstance writes StmInUse "0" and PgmCode "0", but only in the instance
// that made the mutex: a second instance ending at once must not tell
// everyone that no monitor runs while the first one still does.
#pragma once

#include <cstdint>

#include "monitor/run_mode.h"
#include "platform/afx/afxwin.h"

class CStmApp : public CWinApp {
public:
    CStmApp();
    ~CStmApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    tz::monitor::RunMode m_runMode = tz::monitor::RunMode::Window;
    int m_deviceFound = 0;
    int16_t m_portNumber = 0;

private:
    HANDLE m_instanceMutex = nullptr;
    bool m_firstInstance = false;
};
