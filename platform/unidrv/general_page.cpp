/*
 * Registers an in-memory dialog template for the printer's General page and builds the
 * PROPSHEETPAGEW that shows it. The template is filed under a module handle made from the address
 * of a local variable. When the page is created, GeneralProc takes the GeneralPageSite from the
 * page's lParam, keeps it in DWLP_USER, and fills the controls from PRINTER_INFO_2, fixed feature
 * lines and DocumentTree's paper names. The two buttons then call the site's functions, and a
 * button whose function is empty does nothing.
 */
#include "platform/unidrv/general_page.h"

#include <vector>

#include "platform/spooler/spooler.h"
#include "platform/unidrv/document_tree.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"

namespace tz::unidrv {
namespace {

// The same id goes into the registered template and into pszTemplate, which is how the sheet finds
// it.
constexpr WORD kGeneralTemplate = 1;

// Only the variable's address matters; it differs from every other object in the process, so the
// handle made from it names this module's templates.
char g_module;  // UNIDRV's resources are told apart by this address
HINSTANCE Module() { return reinterpret_cast<HINSTANCE>(&g_module); }

// Coordinates are in dialog units of the 8-point font; the page is 250 by 220. The ids are those
// of GeneralPageControl, which Fill and GeneralProc address.
void RegisterTemplate() {
    using tz::user::DialogItem;
    // Every information field is a bordered read-only edit that can take focus; the comment field
    // adds ES_MULTILINE.
    constexpr DWORD kReadOnlyEdit = ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP;
    tz::user::RegisterDialogTemplate(
        Module(),
        tz::user::DialogTemplate{
            kGeneralTemplate, WS_CHILD | DS_SETFONT | DS_CONTROL, u"常规", 0, 0, 250, 220, u"MS Shell Dlg", 8,
            {
                DialogItem{kGeneralName, u"Edit", kReadOnlyEdit, u"", 10, 8, 230, 12},
                DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"位置(&L):", 10, 28, 45, 8},
                DialogItem{kGeneralLocation, u"Edit", kReadOnlyEdit, u"", 60, 26, 180, 12},
                DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"注释(&C):", 10, 44, 45, 8},
                DialogItem{kGeneralComment, u"Edit", kReadOnlyEdit | ES_MULTILINE, u"", 60, 42, 180, 24},
                DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"型号(&O):", 10, 74, 45, 8},
                DialogItem{kGeneralModel, u"Edit", kReadOnlyEdit, u"", 60, 72, 180, 12},
                DialogItem{IDC_STATIC, u"Button", BS_GROUPBOX, u"功能", 10, 90, 230, 98},
                DialogItem{kGeneralColor, u"Static", SS_LEFT, u"", 18, 104, 100, 8},
                DialogItem{kGeneralDuplex, u"Static", SS_LEFT, u"", 18, 116, 100, 8},
                DialogItem{kGeneralStaple, u"Static", SS_LEFT, u"", 18, 128, 100, 8},
                DialogItem{kGeneralSpeed, u"Static", SS_LEFT, u"", 18, 140, 100, 8},
                DialogItem{kGeneralResolution, u"Static", SS_LEFT, u"", 18, 152, 100, 8},
                DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"可用纸张:", 125, 104, 100, 8},
                DialogItem{kGeneralPapers, u"ListBox", WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                           u"", 125, 116, 108, 64},
                DialogItem{kGeneralPreferences, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"首选项(&E)...", 100, 196,
                           65, 14},
                DialogItem{kGeneralTestPage, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"打印测试页(&T)", 170, 196, 70,
                           14},
            }});
}

// Uses the two-call pattern: the first call with no buffer only reports the size. If it reports
// nothing or the second call fails, the four text fields stay empty while the feature lines and
// papers are still filled.
void Fill(HWND page, HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed != 0 && GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        SetDlgItemTextW(page, kGeneralName, info->pPrinterName);
        // Location and comment may be null in PRINTER_INFO_2 and show as empty text.
        SetDlgItemTextW(page, kGeneralLocation, info->pLocation != nullptr ? info->pLocation : u"");
        SetDlgItemTextW(page, kGeneralComment, info->pComment != nullptr ? info->pComment : u"");
        SetDlgItemTextW(page, kGeneralModel, info->pDriverName);
    }
    // The features the printer's description gives: black and one spot
    // colour, manual two-sided printing only, no stapler, up to 1200 dpi.
    SetDlgItemTextW(page, kGeneralColor, u"彩色: 是");
    // These lines are constant; they do not depend on the printer that is open.
    SetDlgItemTextW(page, kGeneralDuplex, u"双面: 否");
    SetDlgItemTextW(page, kGeneralStaple, u"装订: 否");
    SetDlgItemTextW(page, kGeneralSpeed, u"速度: 未知");
    SetDlgItemTextW(page, kGeneralResolution, u"最大分辨率: 1200 dpi");
    // The list box gets DocumentTree's papers in their list order. LB_ADDSTRING copies each
    // string, so the temporary vector may go.
    for (const std::u16string& paper : DocumentTree::PaperNames())
        SendDlgItemMessageW(page, kGeneralPapers, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper.c_str()));
}

// Any message before WM_INITDIALOG finds DWLP_USER still zero and is left to the default handling.
INT_PTR GeneralProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // For a property sheet page, WM_INITDIALOG's lParam is the PROPSHEETPAGEW, whose own
        // lParam GeneralPage set to the site.
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        auto* data = reinterpret_cast<GeneralPageSite*>(psp->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
        Fill(page, data->block->hPrinter);
        return TRUE;
    }
    // Only button clicks go on; all other messages answer FALSE.
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
    const auto* data = reinterpret_cast<const GeneralPageSite*>(GetWindowLongPtrW(page, DWLP_USER));
    if (data == nullptr) return FALSE;
    // An empty std::function is false here, so the click falls through to FALSE.
    if (LOWORD(wParam) == kGeneralPreferences && data->preferences) {
        data->preferences(page);
        return TRUE;
    }
    if (LOWORD(wParam) == kGeneralTestPage && data->printTestPage) {
        std::u16string error;
        // The site's error text is appended directly after the fixed failure message.
        if (data->printTestPage(error))
            MessageBoxW(page, u"打印机测试页已发送到打印机。", u"打印测试页", MB_OK | MB_ICONINFORMATION);
        else
            MessageBoxW(page, (u"无法打印测试页。" + error).c_str(), u"打印测试页", MB_OK | MB_ICONERROR);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// Registers the template on each call, then describes a page whose title comes from pszTitle
// because of PSP_USETITLE.
PROPSHEETPAGEW GeneralPage(GeneralPageSite& site) {
    RegisterTemplate();
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = Module();
    page.pszTemplate = MAKEINTRESOURCEW(kGeneralTemplate);
    page.pszTitle = u"常规";
    page.pfnDlgProc = &GeneralProc;
    // The site is passed by address only, so it must stay alive as long as the page.
    page.lParam = reinterpret_cast<LPARAM>(&site);
    return page;
}

}  // namespace tz::unidrv
