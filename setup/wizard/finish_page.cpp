// Page 5: the end of the wizard, with the user manual and a restart of the
// computer.
#include <string>

#include "platform/machine/files.h"
#include "platform/process/processes.h"
#include "platform/process/shell_execute.h"
#include "platform/process/tokens.h"
#include "setup/common/ansi_text.h"
#include "setup/wizard/install_sheet.h"
#include "setup/wizard/wizard_ids.h"

namespace setup::wizard {

C5thPage::C5thPage() : CWizardPage(kFinishPage, 4, kPageBitmap) {}

const MessageMapEntry* C5thPage::GetMessageMap() const {
    static const MessageMapEntry map[] = {
        {WM_COMMAND, kManualButton, MapHandler(&C5thPage::OnManual)},
        {0, 0, nullptr},
    };
    return map;
}

BOOL C5thPage::OnSetActive() {
    CWizardPage::OnSetActive();
    CInstallSheet& sheet = Sheet();
    sheet.SetWizardButtons(PSWIZB_FINISH);
    ::ShowWindow(sheet.GetDlgItem(IDCANCEL), SW_HIDE);
    CheckDlgButton(m_hWnd, kRestartBox, BST_CHECKED);
    SetDlgItemTextA(m_hWnd, kRestartBox, Ansi("立即重新启动计算机"));
    sheet.SetFinishText(Ansi("完成"));
    return TRUE;
}

LRESULT C5thPage::OnManual(WPARAM, LPARAM) {
    // The manual of the installation source, whatever opens it; a failure is
    // not reported.
    ShellExecuteA(nullptr, "open", Ansi(".\\file\\TZ9050LB_使用说明书.pdf"), nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}

BOOL C5thPage::OnWizardFinish() {
    if (IsDlgButtonChecked(m_hWnd, kRestartBox) != BST_CHECKED) return TRUE;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return FALSE;
    TOKEN_PRIVILEGES privileges{};
    LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    const bool enabled = GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    if (!enabled) return FALSE;
    // A restart the other programs may answer: a forced one would lose
    // their unsaved work.
    if (!ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_HARDWARE)) return FALSE;
    return TRUE;
}

}  // namespace setup::wizard
