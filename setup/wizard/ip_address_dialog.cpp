/*
 * On OK, reads the address from the IP control and closes only when all four fields are filled.
 * Otherwise it warns and stays open, while Cancel exits the whole process.
 */
#include "setup/wizard/ip_address_dialog.h"

#include "platform/afx/afxwin.h"
#include "platform/process/exit_process.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "setup/common/ansi_text.h"
#include "setup/wizard/wizard_ids.h"

namespace setup::wizard {

CIPAddressDlg::CIPAddressDlg(BYTE* address, HWND parent)
    : CDialog(AfxGetInstanceHandle(), kIpAddressDialog, parent), address_(address) {}

void CIPAddressDlg::OnOK() {
    DWORD packed = 0;
    const LRESULT filled =
        SendDlgItemMessageW(m_hWnd, kIpAddressControl, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed));
    // The bytes are written even for an incomplete address, so while the dialog stays open the
    // caller's buffer holds the partial one.
    address_[0] = FIRST_IPADDRESS(packed);
    address_[1] = SECOND_IPADDRESS(packed);
    address_[2] = THIRD_IPADDRESS(packed);
    address_[3] = FOURTH_IPADDRESS(packed);
    // IPM_GETADDRESS returns the count of non-blank fields. For example, 192.168.1 with the last
    // field empty gives 3, so the warning shows.
    if (filled == 4) {
        EndDialog(IDOK);
        return;
    }
    MessageBoxA(m_hWnd, Ansi("IP输入错误，请重新输入！"), Ansi("警告"), MB_OK | MB_ICONWARNING);
}

// Cancel, Escape and the close box end the program: the step that asked has
// not started.
void CIPAddressDlg::OnCancel() { ExitProcess(0); }

}  // namespace setup::wizard
