// Page 1, the welcome: starts the print spooler, finds out which print
// drivers are installed, and so decides whether the user chooses between
// installing and removing (page 2) or the wizard knows it.
#include "platform/user/message_box.h"
#include "setup/common/ansi_text.h"
#include "setup/wizard/install_sheet.h"
#include "setup/wizard/wizard_ids.h"
#include "setup/wizard/wizard_routing.h"

namespace setup::wizard {

C1stPage::C1stPage() : CWizardPage(kWelcomePage, 1, kWelcomeBitmap) {}

BOOL C1stPage::OnSetActive() {
    CWizardPage::OnSetActive();
    Sheet().SetWizardButtons(PSWIZB_NEXT);
    return TRUE;
}

LRESULT C1stPage::OnWizardNext() {
    CPrintDriver local;
    CPrintDriver network;
    local.StartServiceAndWait("Spooler");
    CInstallSheet& sheet = Sheet();
    sheet.localInstalled = local.IsLocalPrinterInstalled();
    sheet.netInstalled = network.IsNetPrinterInstalled();
    // A build whose printer is gone but whose driver Windows still has (its
    // printer driver, or its INF in the driver store, as a removal that could
    // not finish leaves them) is installed: the wizard offers the removal
    // that finishes it.
    if (sheet.localInstalled == 0 && local.IsDriverStillInstalled(kUsbBuild)) sheet.localInstalled = 1;
    if (sheet.netInstalled == 0 && network.IsDriverStillInstalled(kNetworkBuild)) sheet.netInstalled = 1;
    MessageBoxA(m_hWnd, Ansi("为确保您的打印机可正常安装，请关闭杀毒软件。"), Ansi("安全通知"), MB_OK | MB_ICONWARNING);
    const Route route = RouteAfterWelcome(sheet.localInstalled, sheet.netInstalled);
    if (!route.choicePage) {
        sheet.installMode = route.mode;
        return kDriverPage;
    }
    return 0;
}

}  // namespace setup::wizard
