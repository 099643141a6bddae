#include "monitor/program/stm_app.h"

#include "monitor/ppl_z4.h"
#include "monitor/program/monitor_window.h"
#include "monitor/velk_usb.h"
#include "platform/machine/mutex.h"
#include "platform/process/processes.h"

using namespace tz::monitor;

// The three objects of the process, made in this order and destroyed in
// the reverse one.
CStmApp theApp;
CVelkUsb theUsb;
CPPL_Z4 thePrinter(theUsb);

namespace {

#if defined(TZ9050LB_NET)
constexpr char16_t kInstanceMutex[] = u"TZ9050LB_NET_PSM_1.EXE";
#else
constexpr char16_t kInstanceMutex[] = u"TZ9050LB_PSM_1.EXE";
constexpr size_t kPortNameRoom = 31;
#endif

}  // namespace

CStmApp::CStmApp() = default;

// The mutex handle stays open for the life of the process; the system
// closes it when the process ends.
CStmApp::~CStmApp() = default;

BOOL CStmApp::InitInstance() {
    m_instanceMutex = CreateMutexW(nullptr, FALSE, kInstanceMutex);
    if (m_instanceMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;
    m_firstInstance = true;

    // The whole command line, program path included: a start without a
    // keyword (the installation's and the log-on start's quoted path) gives a
    // fragment of the path, which is the window mode.
    const std::string keyword = KeywordOf(GetCommandLineA());
    m_runMode = ModeOfKeyword(keyword);
#if defined(TZ9050LB_NET)
    if (m_runMode == RunMode::Window || m_runMode == RunMode::Alert)
        RunMonitorWindow({m_runMode == RunMode::Alert, 1, thePrinter});
#else
    SettingsStore& store = thePrinter.Store();
    store.WriteStmFlag(DrvStm::StmInUse, 1);

    const std::string portName = store.ReadText(DrvSpa::zPort, "NONE", kPortNameRoom);
    const PortChoice port = PortOfName(portName.c_str());
    m_portNumber = port.number;
    if (port.kind == PortKind::Usb) {
        theUsb.OpenDevice(m_portNumber);
    } else if (port.kind == PortKind::Other) {
        theUsb.OpenDevice(m_portNumber);
        m_portNumber = static_cast<int16_t>(theUsb.m_defaultPort);
    }

    m_deviceFound = theUsb.m_usable;
    if (!m_deviceFound && m_runMode != RunMode::Initialise) m_runMode = RunMode::Window;
    store.WriteStmFlag(DrvStm::Connect, m_deviceFound ? 1 : 0);

    switch (m_runMode) {
        case RunMode::Window:
        case RunMode::Alert:
            if (keyword.empty()) store.WriteText(DrvMsg::msgCmd, "49");
            RunMonitorWindow({m_runMode == RunMode::Alert, m_portNumber, thePrinter});
            break;
        case RunMode::Initialise: thePrinter.RunDrvInit(); break;
        case RunMode::CommandBatch: thePrinter.RunDrvCmd(); break;
        case RunMode::DriverQuery: thePrinter.RunDrvDrv(); break;
        case RunMode::None: break;
    }
#endif
    return FALSE;
}

int CStmApp::ExitInstance() {
    if (m_firstInstance) {
        thePrinter.Store().WriteStmFlag(DrvStm::StmInUse, 0);
        thePrinter.Store().WriteStmFlag(DrvStm::PgmCode, 0);
    }
    return CWinApp::ExitInstance();
}
