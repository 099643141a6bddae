/*
 * Prepares Printing Preferences and the printer's properties sheet, then adds the plug-in's pages.
 * Both entries take the page parameter block from lParamInit and run PrepareSheet. PrepareSheet
 * builds the settings paths and copies the public DEVMODE into OEMDEV. It then loads the user
 * forms, reads the item values, and writes the queue name and port to the shared settings file.
 * Pages are then added through the common property sheet's callback.
 */
#include "ui/property_sheets.h"

#include <string>

#include "common/debug_trace.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/user/propsheet.h"
#include "ui/about_page.h"
#include "ui/devmode.h"
#include "ui/driver_data.h"
#include "ui/fingerprint_page.h"
#include "ui/intrface.h"
#include "ui/other_options_page.h"

namespace {

#if defined(TZ9050LB_NET)
// The network build's queue is on a port named by the printer's address.
constexpr const WCHAR* kDefaultPort = u"192.168.0.100";
#else
constexpr const WCHAR* kDefaultPort = u"USB001";
#endif
constexpr size_t kPortChars = 31;
// If level 5 data with its strings needs more than this, GetPrinterW fails and the default port is
// written.
constexpr DWORD kPrinterInfoBytes = 1024;

// Steps both sheets take before their pages are added.
void PrepareSheet(POEMUIPSPARAM p) {
    // Runs even when p is null, so that SharedSettingsFile has its path before anything is
    // written.
    if (!SettingsPathsBuilt()) InitSettingsPaths();
    if (p == nullptr) return;
    POEMDEV dev = static_cast<POEMDEV>(p->pOEMDM);
    VERBOSE(DLLTEXT("pPrinterName = %s\r\n"), p->pPrinterName != nullptr ? p->pPrinterName : u"");
    VERBOSE(DLLTEXT("pPublicDM = %#lx\r\n"), static_cast<ULONG>(reinterpret_cast<uintptr_t>(p->pPublicDM)));
    if (dev != nullptr) VERBOSE(DLLTEXT("ZoomPaperSize = %d\r\n"), dev->ZoomPaperSize);
    if (p->pPublicDM != nullptr && dev != nullptr) {
        VERBOSE(DLLTEXT("Updating... lpoemdev <- lpdm \r\n"));
        // The sync comes before LoadUserForms, so that call sees OEMDEV as the public DEVMODE left
        // it.
        SyncPublicPrivate(p->pPublicDM, dev, SYNC_TO_PRIVATE);
    }
    if (dev != nullptr) dev->last = LoadUserForms(p->hPrinter, dev);
    GetItemValues();
    // A null printer name is written as an empty string.
    WritePrivateProfileStringW(u"DRVDRV", u"MDL", p->pPrinterName != nullptr ? p->pPrinterName : u"",
                               SharedSettingsFile());
    WritePortName(p->hPrinter);
}

POEMUIPSPARAM PageParam(PPROPSHEETUI_INFO info) {
    return info != nullptr ? reinterpret_cast<POEMUIPSPARAM>(info->lParamInit) : nullptr;
}

// Adds one page through the sheet's function; its answer is the page's
// handle, 0 when the sheet refused it.
LONG_PTR AddPage(PPROPSHEETUI_INFO info, POEMUIPSPARAM p, WORD templateId, DLGPROC proc, LPCWSTR title) {
    // Without the callback no page is added and 0 is answered.
    if (info->pfnComPropSheet == nullptr) return 0;
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE | PSP_HASHELP;
    page.hInstance = static_cast<HINSTANCE>(ModuleHandle());
    page.pszTemplate = MAKEINTRESOURCEW(templateId);
    page.pszTitle = title;
    page.pfnDlgProc = proc;
    // The page's dialog procedure receives this PROPSHEETPAGE in its WM_INITDIALOG lParam, and
    // reaches p through it.
    page.lParam = reinterpret_cast<LPARAM>(p);
    return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0);
}

constexpr int kOtherOptionsTitleRow = 2;  // "其他设置"
constexpr int kAboutTitleRow = 9;         // "关于"

}  // namespace

void WritePortName(HANDLE hPrinter) {
    alignas(PRINTER_INFO_5W) BYTE buffer[kPrinterInfoBytes];
    DWORD needed = 0;
    std::u16string port = kDefaultPort;
    if (GetPrinterW(hPrinter, 5, buffer, sizeof buffer, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(buffer);
        if (info->pPortName != nullptr) port = info->pPortName;
    }
    // A longer name is cut to the room the status monitor reads.
    if (port.size() > kPortChars) port.resize(kPortChars);
    WritePrivateProfileStringW(u"DRVSPA", u"zPort", port.c_str(), SharedSettingsFile());
    VERBOSE(DLLTEXT("Write [DRVSPA] zPort=%s\r\n"), port.c_str());
}

ULONG_PTR hrOEMDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM) {
    POEMUIPSPARAM p = PageParam(info);
    PrepareSheet(p);
    const HANDLE heap = p != nullptr ? p->hOEMHeap : nullptr;
    // The heap is null when the sheet gave no parameter block.
    PWSTR title = GetStringResource(heap, ModuleHandle(), kOtherOptionsTitleRow, IDD_OTHER_OPTIONS);
    return static_cast<ULONG_PTR>(AddPage(info, p, IDD_OTHER_OPTIONS, &OtherOptionsDlgProc, title));
}

ULONG_PTR hrOEMDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM) {
    POEMUIPSPARAM p = PageParam(info);
    PrepareSheet(p);
    const HANDLE heap = p != nullptr ? p->hOEMHeap : nullptr;
    // This page's answer is dropped, so a refused fingerprint page does not show in the returned
    // value.
    AddPage(info, p, IDD_FINGERPRINT, &PaperQualityDlgProc, u"指纹识别");
    PWSTR title = GetStringResource(heap, ModuleHandle(), kAboutTitleRow, IDD_ABOUT);
    return static_cast<ULONG_PTR>(AddPage(info, p, IDD_ABOUT, &VersionDlgProc, title));
}
