/*
 * Runs the setup wizard's sheet in this process: an application object lends its module handle,
 * common controls and the wizard's resources are registered, the scripted actions are set, and the
 * sheet runs modally as the main window.
 */
#include "tests/setup/wizard_sheet.h"

#include "platform/afx/afxwin.h"
#include "platform/process/modules.h"
#include "platform/user/actions.h"
#include "platform/user/controls.h"
#include "setup/common/ansi_text.h"
#include "setup/wizard/install_sheet.h"
#include "setup/wizard/wizard_resources.h"

namespace tz::test {
namespace {

class WizardApp : public CWinApp {
public:
    // The handle is the running executable's own module, on which the wizard's resources are then
    // registered.
    WizardApp() : CWinApp("TZ9050LBSetup") { m_hInstance = GetModuleHandleW(nullptr); }
};

}  // namespace

void RunWizardSheet(const std::string& actions, const std::string& dumpPath) {
    WizardApp app;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    setup::wizard::RegisterWizardResources(app.m_hInstance);
    tz::user::actions::UseActions(actions, dumpPath);
    setup::wizard::CInstallSheet sheet(setup::Ansi("KESTRO红黑激光打印机驱动安装程序"));
    sheet.SetWizardMode();
    // Cleared after DoModal so the application never points at the sheet once it is destroyed.
    app.m_pMainWnd = &sheet;
    sheet.DoModal();
    app.m_pMainWnd = nullptr;
}

}  // namespace tz::test
