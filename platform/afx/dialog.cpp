/*
 * Implements CDialog's binding of a window to its C++ object and message dispatch through message
 * maps. DialogProc stores the object pointer, passed as the creation parameter, in DWLP_USER on
 * WM_INITDIALOG and reads it back for every later message. Dispatch walks the derived class's map,
 * then falls back to OnOK and OnCancel for IDOK and IDCANCEL.
 */
#include "platform/afx/dialog.h"

#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/text/text.h"

namespace {

// The WM_CTLCOLOR* messages span this range; their handlers' results go back directly as the
// brush, not through DWLP_MSGRESULT.
constexpr UINT kFirstCtlColor = 0x0132;  // WM_CTLCOLORMSGBOX
constexpr UINT kLastCtlColor = WM_CTLCOLORSTATIC;

const MessageMapEntry kNoEntries[] = {{0, 0, nullptr}};

}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
    HWND control = ::GetDlgItem(pDX->m_hWnd, nIDC);
    // A missing control leaves both the control and the member unchanged.
    if (control == nullptr) return;
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowTextA(control, value.c_str());
        return;
    }
    // Saving reads the UTF-16 text into a buffer with one extra element for the terminator, then
    // converts it to code page 936.
    const int length = ::GetWindowTextLengthW(control);
    std::vector<WCHAR> text(static_cast<size_t>(length) + 1);
    ::GetWindowTextW(control, text.data(), length + 1);
    value = tz::text::Utf16ToCp936(text.data());
}

CDialog::CDialog(HINSTANCE module, UINT templateId, HWND parent)
    : module_(module), templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() {
    // The user-data slot is cleared first, so messages sent during DestroyWindow find no object
    // and get default handling instead of reaching an object being destroyed.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
        ::SetWindowLongPtrW(m_hWnd, DWLP_USER, 0);
        ::DestroyWindow(m_hWnd);
    }
}

INT_PTR CDialog::DoModal() {
    HWND owner = parent_;
    // Without an explicit parent, the main window becomes the owner unless it is this dialog
    // itself or is already destroyed.
    if (owner == nullptr)
        if (CWnd* main = AfxGetMainWnd(); main != nullptr && main != this && ::IsWindow(main->m_hWnd))
            owner = main->m_hWnd;
    return ::DialogBoxParamW(module_, MAKEINTRESOURCEW(templateId_), owner, &CDialog::DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::Create() {
    return ::CreateDialogParamW(module_, MAKEINTRESOURCEW(templateId_), parent_, &CDialog::DialogProc,
                                reinterpret_cast<LPARAM>(this)) != nullptr;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    // No validation happens here, so the answer is TRUE whatever the controls hold.
    CDataExchange dx{saveAndValidate, m_hWnd};
    DoDataExchange(&dx);
    return TRUE;
}

const MessageMapEntry* CDialog::GetMessageMap() const { return kNoEntries; }
void CDialog::DoDataExchange(CDataExchange*) {}
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}
void CDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

INT_PTR CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        dialog->m_hWnd = hwnd;
        return dialog->OnInitDialog();
    }
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages before WM_INITDIALOG, such as WM_SETFONT, and messages after the destructor cleared
    // the slot find no object.
    if (dialog == nullptr) return FALSE;
    const INT_PTR answer = dialog->Dispatch(message, wParam, lParam);
    // m_hWnd is cleared only after the handler ran, so a WM_NCDESTROY handler can still use it.
    if (message == WM_NCDESTROY) dialog->m_hWnd = nullptr;
    return answer;
}

INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const MessageMapEntry* e = GetMessageMap(); e->message != 0; ++e) {
        // WM_COMMAND entries must also match the control id; since the loop returns at the first
        // match, a later entry for the same message never runs.
        if (e->message != message || (message == WM_COMMAND && e->id != LOWORD(wParam))) continue;
        const LRESULT result = (this->*e->handler)(wParam, lParam);
        if (message >= kFirstCtlColor && message <= kLastCtlColor) return result;
        // A dialog procedure answering FALSE hands the message on to the default dialog handling.
        if (e->thenDefault) return FALSE;
        ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}
