#include "ui/property_sheets.h"

#include <string>

#include "common/debug_trace.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "ui/devmode.h"
#include "ui/driver_data.h"

namespace {

#if defined(TZ9050LB_NET)
// The network build's queue is on a port named by the printer's address.
constexpr const WCHAR* kDefaultPort = u"192.168.0.100";
#else
constexpr const WCHAR* kDefaultPort = u"USB001";
#endif
constexpr size_t kPortChars = 31;
constexpr DWORD kPrinterInfoBytes = 1024;

// Steps both sheets take before their pages are added.
void PrepareSheet(POEMUIPSPARAM p) {
    if (!SettingsPathsBuilt()) InitSettingsPaths();
    if (p == nullptr) return;
    POEMDEV dev = static_cast<POEMDEV>(p->pOEMDM);
    VERBOSE(DLLTEXT("pPrinterName = %s\r\n"), p->pPrinterName != nullptr ? p->pPrinterName : u"");
    VERBOSE(DLLTEXT("pPublicDM = %#lx\r\n"), static_cast<ULONG>(reinterpret_cast<uintptr_t>(p->pPublicDM)));
    if (dev != nullptr) VERBOSE(DLLTEXT("ZoomPaperSize = %d\r\n"), dev->ZoomPaperSize);
    if (p->pPublicDM != nullptr && dev != nullptr) {
        VERBOSE(DLLTEXT("Updating... lpoemdev <- lpdm \r\n"));
        SyncPublicPrivate(p->pPublicDM, dev, SYNC_TO_PRIVATE);
    }
    if (dev != nullptr) dev->last = LoadUserForms(p->hPrinter, dev);
    GetItemValues();
    WritePrivateProfileStringW(u"DRVDRV", u"MDL", p->pPrinterName != nullptr ? p->pPrinterName : u"",
                               SharedSettingsFile());
    WritePortName(p->hPrinter);
}

POEMUIPSPARAM PageParam(PPROPSHEETUI_INFO info) {
    return info != nullptr ? reinterpret_cast<POEMUIPSPARAM>(info->lParamInit) : nullptr;
}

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
    PrepareSheet(PageParam(info));
    return 0;
}

ULONG_PTR hrOEMDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM) {
    PrepareSheet(PageParam(info));
    return 0;
}
