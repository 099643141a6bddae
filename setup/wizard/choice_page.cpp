// Page 2: install or remove.
#include "setup/common/ansi_text.h"
#include "setup/wizard/install_sheet.h"
#include "setup/wizard/wizard_ids.h"

namespace setup::wizard {

// Routes each radio's WM_COMMAND to its handler; the all-zero entry ends the table.
C2ndPage::C2ndPage() : CWizardPage(kChoicePage, 2, kPageBitmap) {}

const MessageMapEntry* C2ndPage::GetMessageMap() const {
    static const MessageMapEntry map[] = {
        {WM_COMMAND, kInstallRadio, MapHandler(&C2ndPage::OnInstall)},
        {WM_COMMAND, kRemoveRadio, MapHandler(&C2ndPage::OnRemove)},
        {0, 0, nullptr},
    };
    return map;
}

// Runs each time the page is shown. It relabels both radios, then allows Next only once the sheet
// holds a mode.
BOOL C2ndPage::OnSetActive() {
    CWizardPage::OnSetActive();
    SetDlgItemTextA(m_hWnd, kInstallRadio, Ansi("添加"));
    SetDlgItemTextA(m_hWnd, kRemoveRadio, Ansi("卸载"));
    // Back from page 3 with a choice made: the choice stands.
    Sheet().SetWizardButtons(Sheet().installMode == kModeNotChosen ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

// Clicking a radio stores its mode on the sheet, where pages 3 and 4 read it, and enables Next at
// once. OnRemove differs only in the mode it stores.
LRESULT C2ndPage::OnInstall(WPARAM, LPARAM) {
    Sheet().installMode = kModeInstall;
    Sheet().SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return 0;
}

LRESULT C2ndPage::OnRemove(WPARAM, LPARAM) {
    Sheet().installMode = kModeUninstall;
    Sheet().SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return 0;
}

}  // namespace setup::wizard
