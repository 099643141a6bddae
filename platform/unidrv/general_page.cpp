#include "platform/unidrv/general_page.h"

#include "platform/spooler/spooler.h"
#include "platform/user/controls.h"

namespace tz::unidrv {
namespace {

constexpr WORD kGeneralTemplate = 1;
enum : int { kName = 101, kDriver = 102, kPort = 103 };

char g_module;  // UNIDRV's resources are told apart by this address
HINSTANCE Module() { return reinterpret_cast<HINSTANCE>(&g_module); }

void RegisterTemplate() {
    using tz::user::DialogItem;
    tz::user::RegisterDialogTemplate(
        Module(), tz::user::DialogTemplate{kGeneralTemplate, WS_CHILD | DS_SETFONT | DS_CONTROL, u"常规", 0, 0, 250,
                                           120, u"MS Shell Dlg", 8,
                                           {
                                               DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"打印机:", 10, 12, 50, 8},
                                               DialogItem{kName, u"Static", SS_LEFT, u"", 65, 12, 175, 8},
                                               DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"驱动程序:", 10, 28, 50, 8},
                                               DialogItem{kDriver, u"Static", SS_LEFT, u"", 65, 28, 175, 8},
                                               DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"端口:", 10, 44, 50, 8},
                                               DialogItem{kPort, u"Static", SS_LEFT, u"", 65, 44, 175, 8},
                                           }});
}

INT_PTR GeneralProc(HWND page, UINT msg, WPARAM, LPARAM lParam) {
    if (msg != WM_INITDIALOG) return FALSE;
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    const auto* block = reinterpret_cast<const OEMUIPSPARAM*>(psp->lParam);
    DWORD needed = 0;
    GetPrinterW(block->hPrinter, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed != 0 && GetPrinterW(block->hPrinter, 2, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        SetDlgItemTextW(page, kName, info->pPrinterName);
        SetDlgItemTextW(page, kDriver, info->pDriverName);
        SetDlgItemTextW(page, kPort, info->pPortName);
    }
    return TRUE;
}

}  // namespace

PROPSHEETPAGEW GeneralPage(OEMUIPSPARAM& pageBlock) {
    RegisterTemplate();
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = Module();
    page.pszTemplate = MAKEINTRESOURCEW(kGeneralTemplate);
    page.pszTitle = u"常规";
    page.pfnDlgProc = &GeneralProc;
    page.lParam = reinterpret_cast<LPARAM>(&pageBlock);
    return page;
}

}  // namespace tz::unidrv
