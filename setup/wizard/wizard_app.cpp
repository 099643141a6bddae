// The setup wizard's application object: a single instance runs the
// wizard's property sheet modally; the exit code is 0 on every path. The
// program's entry is wizard_main.cpp, which runs it with AfxWinMain.
#include "platform/afx/afxwin.h"
#include "platform/machine/mutex.h"
#include "platform/user/controls.h"
#include "setup/common/ansi_text.h"
#include "setup/wizard/install_sheet.h"
#include "setup/wizard/wizard_resources.h"

namespace setup::wizard {

class CPelundApp : public CWinApp {
public:
    BOOL InitInstance() override {
        // Created without initial ownership; a second wizard ends silently.
        CreateMutexA(nullptr, FALSE, "H/RQ5830Setup.exe");
        if (GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        AfxEnableControlContainer();
        SetRegistryKey(Ansi("应用程序向导生成的本地应用程序"));
        RegisterWizardResources(m_hInstance);

        CInstallSheet sheet(Ansi("KESTRO红黑激光打印机驱动安装程序"));
        sheet.SetWizardMode();
        m_pMainWnd = &sheet;
        sheet.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }
    int ExitInstance() override {
        CWinApp::ExitInstance();
        return 0;
    }
};

CPelundApp theApp;

}  // namespace setup::wizard
