/*
 * Builds the wizard from its five pages in order and hides Help. It also asks for the print-log
 * folder on the engine's behalf. A Cancel in a dialog ends the process through EndProgram, which
 * first runs whatever cleanup a running step left in onCancelEnd.
 */
#include "setup/wizard/install_sheet.h"

#include <cstring>

#include "platform/afx/afxwin.h"
#include "platform/process/exit_process.h"
#include "setup/common/get_path.h"
#include "setup/wizard/wizard_ids.h"

namespace setup::wizard {

CInstallSheet::CInstallSheet(LPCSTR caption) : CPropertySheet(caption) {
    AddPage(&page1);
    AddPage(&page2);
    AddPage(&page3);
    AddPage(&page4);
    AddPage(&page5);
}

BOOL CInstallSheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    ::ShowWindow(GetDlgItem(IDHELP), SW_HIDE);
    return TRUE;
}

int CInstallSheet::AskLogFolder(int network) {
    CGetPath dialog(AfxGetInstanceHandle(), kWizardGetPath, m_hWnd);
    dialog.isNetwork = static_cast<BYTE>(network);
    const INT_PTR answer = dialog.DoModal();
    if (answer == IDCANCEL) EndProgram();
    if (answer != IDOK) return kLogFolderNotChosen;
    // strncpy leaves a path of MAX_PATH-1 characters or more unterminated, so the last byte is
    // forced to zero and a longer folder is cut.
    std::strncpy(printLogFolder, dialog.folderPath, MAX_PATH - 1);
    printLogFolder[MAX_PATH - 1] = '\0';
    return 0;
}

void CInstallSheet::EndProgram() {
    if (onCancelEnd) onCancelEnd();
    ExitProcess(0);
}

}  // namespace setup::wizard
