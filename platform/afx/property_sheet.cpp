/*
 * Runs a modal property sheet or wizard over page objects. AddPage ties each page to one sheet.
 * DoModal builds one PROPSHEETPAGEW per page, routed to PageProc with the page object as lParam,
 * plus a header whose callback is SheetCallback, and then calls PropertySheetW. A thread-local
 * pointer carries the running sheet into SheetCallback, which gives the sheet its window and calls
 * OnInitDialog. Each page's Dispatch turns the sheet's PSN_ notifications into its virtual hooks
 * and stores their answers as the dialog's message result.
 */
#include "platform/afx/property_sheet.h"

#include <algorithm>

#include "platform/afx/afxwin.h"
#include "platform/text/text.h"

namespace {

// The sheet whose DoModal is making its window: the sheet's callback
// hands it its window.
thread_local CPropertySheet* g_starting = nullptr;

}  // namespace

// A null module makes DoModal load the template from AfxGetInstanceHandle() when the sheet runs,
// not when the page is built.
CPropertyPage::CPropertyPage(UINT templateId) : CPropertyPage(nullptr, templateId) {}

CPropertyPage::CPropertyPage(HINSTANCE module, UINT templateId)
    : CDialog(module, templateId), module_(module), templateId_(templateId) {
    m_psp.dwSize = sizeof(PROPSHEETPAGEW);
}

// Answers the owning sheet object set by AddPage, not the parent of m_hWnd; it is null for a page
// that was never added.
CWnd* CPropertyPage::GetParent() const { return sheet_; }

BOOL CPropertyPage::OnSetActive() {
    // The controls show the members again, except the first time, when
    // OnInitDialog has just done it.
    if (firstSetActive_)
        firstSetActive_ = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

// Each hook's BOOL becomes the value the sheet expects, and the sense differs by code.
// PSN_SETACTIVE needs 0 to accept and -1 to refuse, while PSN_KILLACTIVE, PSN_QUERYCANCEL and
// PSN_WIZFINISH need FALSE to go on. For example, OnKillActive returning FALSE gives TRUE, so the
// current page stays.
LRESULT CPropertyPage::Notified(UINT code) {
    switch (code) {
    case PSN_SETACTIVE: return OnSetActive() ? 0 : -1;
    case PSN_KILLACTIVE: return OnKillActive() ? FALSE : TRUE;
    case PSN_APPLY: return OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
    case PSN_RESET: OnReset(); return 0;
    case PSN_QUERYCANCEL: return OnQueryCancel() ? FALSE : TRUE;
    case PSN_WIZBACK: return OnWizardBack();
    case PSN_WIZNEXT: return OnWizardNext();
    case PSN_WIZFINISH: return OnWizardFinish() ? FALSE : TRUE;
    default: return 0;
    }
}

INT_PTR CPropertyPage::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && lParam != 0) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only notifications from the page's parent window (the sheet) count, with a code among
        // the 100 unsigned values from PSN_FIRST downward. Any other WM_NOTIFY, such as one from a
        // control on the page, goes on to CDialog.
        if (header->hwndFrom == ::GetParent(m_hWnd) && header->code <= PSN_FIRST && header->code > PSN_FIRST - 100) {
            const LRESULT result = Notified(header->code);
            ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
            // A dialog procedure answers a notification through DWLP_MSGRESULT, and returning TRUE
            // tells the dialog manager to use that value.
            return TRUE;
        }
    }
    return CDialog::Dispatch(message, wParam, lParam);
}

// The sheet creates every page with this procedure, so after the swap below DialogProc receives
// the CPropertyPage pointer as the WM_INITDIALOG lParam.
INT_PTR CPropertyPage::PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A page's WM_INITDIALOG carries its description; its lParam is the page.
    if (message == WM_INITDIALOG && lParam != 0)
        lParam = reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam;
    return DialogProc(hwnd, message, wParam, lParam);
}

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : caption_(tz::text::Cp936ToUtf16(caption != nullptr ? caption : "")), parent_(parent) {
    m_psh.dwSize = sizeof(PROPSHEETHEADERW);
    m_psh.nStartPage = selectPage;
}

// The pages are often members of a class derived from the sheet, gone by
// now: they are not touched.
CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* page) {
    // A null page, or one already added to any sheet (this one included), is ignored, so no page
    // is listed twice.
    if (page == nullptr || page->sheet_ != nullptr) return;
    page->sheet_ = this;
    pages_.push_back(page);
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(pages_.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

int CPropertySheet::GetActiveIndex() const {
    // Before DoModal creates the window, and after it returns, the start page is the answer even
    // when it names no page, so GetActivePage can then be null.
    if (m_hWnd == nullptr) return static_cast<int>(m_psh.nStartPage);
    const auto shown = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
    for (size_t i = 0; i < pages_.size(); ++i)
        if (shown != nullptr && pages_[i]->m_hWnd == shown) return static_cast<int>(i);
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return FALSE;
    if (m_hWnd == nullptr) {
        m_psh.nStartPage = static_cast<UINT>(index);
        return TRUE;
    }
    return ::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0) ? TRUE : FALSE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }

// A PSH_WIZARD97 flag set by a caller in m_psh also counts, so DoModal reports ID_WIZFINISH for
// either style.
BOOL CPropertySheet::IsWizard() const { return (m_psh.dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0; }

void CPropertySheet::SetWizardButtons(DWORD flags) {
    ::PostMessageW(m_hWnd, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

void CPropertySheet::SetFinishText(LPCSTR text) {
    ::SendMessageW(m_hWnd, PSM_SETFINISHTEXTA, 0, reinterpret_cast<LPARAM>(text));
}

void CPropertySheet::SetTitle(LPCSTR text) {
    caption_ = tz::text::Cp936ToUtf16(text != nullptr ? text : "");
    if (m_hWnd != nullptr) ::SendMessageW(m_hWnd, PSM_SETTITLEW, 0, reinterpret_cast<LPARAM>(caption_.c_str()));
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

int CPropertySheet::SheetCallback(HWND hwnd, UINT message, LPARAM) {
    // PSCB_INITIALIZED arrives once the sheet's window exists, before any page is shown.
    // g_starting is cleared first, so a DoModal started from inside OnInitDialog takes the slot
    // afresh.
    if (message == PSCB_INITIALIZED && g_starting != nullptr) {
        CPropertySheet* sheet = g_starting;
        g_starting = nullptr;
        sheet->m_hWnd = hwnd;
        sheet->OnInitDialog();
    }
    return 0;
}

INT_PTR CPropertySheet::DoModal() {
    if (pages_.empty()) return -1;
    const HINSTANCE program = AfxGetInstanceHandle();
    std::vector<PROPSHEETPAGEW> descriptions;
    for (CPropertyPage* page : pages_) {
        PROPSHEETPAGEW psp = page->m_psp;
        psp.dwSize = sizeof psp;
        // The template is named below by resource id, so an in-memory-template flag copied from
        // m_psp is cleared.
        psp.dwFlags &= ~PSP_DLGINDIRECT;
        psp.hInstance = page->module_ != nullptr ? page->module_ : program;
        psp.pszTemplate = MAKEINTRESOURCEW(static_cast<WORD>(page->templateId_));
        psp.pfnDlgProc = &CPropertyPage::PageProc;
        psp.lParam = reinterpret_cast<LPARAM>(page);
        // Reset on every run so that each run's first PSN_SETACTIVE is again treated as the first.
        page->firstSetActive_ = true;
        descriptions.push_back(psp);
    }
    HWND owner = parent_ != nullptr ? parent_->m_hWnd : nullptr;
    // Falls back to the main window only if it is a different object and its handle is still a
    // live window; otherwise the sheet has no owner.
    if (owner == nullptr)
        if (CWnd* main = AfxGetMainWnd(); main != nullptr && main != this && ::IsWindow(main->m_hWnd))
            owner = main->m_hWnd;
    PROPSHEETHEADERW header = m_psh;
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says ppsp is an array of descriptions and PSH_USECALLBACK makes
    // SheetCallback run. PSH_MODELESS is removed so PropertySheetW blocks, which keeps the local
    // descriptions alive long enough.
    header.dwFlags = (header.dwFlags | PSH_PROPSHEETPAGE | PSH_USECALLBACK) & ~PSH_MODELESS;
    header.hwndParent = owner;
    header.hInstance = program;
    header.pszCaption = caption_.c_str();
    header.nPages = static_cast<UINT>(descriptions.size());
    header.ppsp = descriptions.data();
    header.pfnCallback = &CPropertySheet::SheetCallback;
    // The previous value is restored afterward, so a DoModal nested in another sheet's handlers
    // leaves the outer slot as it found it.
    CPropertySheet* outer = g_starting;
    g_starting = this;
    const INT_PTR result = ::PropertySheetW(&header);
    g_starting = outer;
    m_hWnd = nullptr;
    // PropertySheetW answers negative on failure, 0 after Cancel and positive otherwise; for
    // example, a positive answer becomes ID_WIZFINISH in a wizard and IDOK in a plain sheet.
    if (result < 0) return -1;
    if (result == 0) return IDCANCEL;
    return IsWizard() ? ID_WIZFINISH : IDOK;
}
