#include "ui/devmode.h"

#include "common/debug_trace.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "ui/driver_data.h"
#include "ui/paper_lookup.h"

namespace {

constexpr BYTE kWatermarkPlacement = 0;  // visible

// The default mode reads the forms of the block's printer; a conversion those
// of the printer named in the driver data file, whatever handle it was given.
SHORT UserFormsFor(POEMDEV pDst, HANDLE hPrinter, bool fromParamBlock) {
    return fromParamBlock ? LoadUserForms(hPrinter, pDst) : LoadUserFormsByName(pDst);
}

SHORT PublicPaperRow(const DEVMODEW* pdm) { return PaperIdToIndex(pdm->dmPaperSize); }

constexpr OemDevRules kRules = {
    .wmPlacement = kWatermarkPlacement,
    .ownRecordsOnly = true,
    .traceDefaultSource = false,
    .loadUserForms = &UserFormsFor,
    .readUserSizeName = &ReadUserSizeName,
    .publicPaperRow = &PublicPaperRow,
};

}  // namespace

HRESULT hrOEMDevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) { return OemDevMode(dwMode, pOemDMParam, kRules); }

BOOL ConvertOEMDevmode(const OEMDEV* pIn, POEMDEV pOut, HANDLE hPrinter) {
    return ConvertOemDev(pIn, pOut, hPrinter, kRules);
}

void SetDefault_OemDev(POEMDEV pOut, const OEMDEV* pSource, HANDLE hPrinter) {
    SetDefaultOemDev(pOut, pSource, hPrinter, false, kRules);
}

void SetMarkDefaults(POEMDEV pOut, const OEMDEV* pSource, int which) {
    SetMarkDefaults(pOut, pSource, which, kWatermarkPlacement);
}

SHORT LoadUserForms(HANDLE hPrinter, POEMDEV pOEMDev) { return FillUserForms(pOEMDev, hPrinter); }

SHORT LoadUserFormsByName(POEMDEV pOEMDev) {
    std::u16string name = PrinterName();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr) || printer == nullptr) return 0;
    const SHORT taken = FillUserForms(pOEMDev, printer);
    ClosePrinter(printer);
    return taken;
}

BOOL ReadUserSizeName(WCHAR* pName, DWORD cchName) {
    const std::u16string path = DriverDataFilePath(u"Windows NT x86");
    GetPrivateProfileStringW(u"SETDRV", u"PAPER_USERDEFINED", u"User Defined Size", pName, cchName, path.c_str());
    ReadPrinterName(path.c_str());
    return TRUE;
}

void SyncPublicPrivate(PDEVMODEW pdm, POEMDEV p, int direction) {
    if (pdm == nullptr || p == nullptr) return;
    if (direction == SYNC_TO_PUBLIC) {
        pdm->dmOrientation = p->Orientation;
        pdm->dmPrintQuality = p->PrintQuality;
        pdm->dmYResolution = p->yResolution;
        pdm->dmPaperSize = p->PaperSize;
        // PaperSource holds the source item's selection less one (the
        // document items write it so), not a DEVMODE bin: copied back it
        // would turn the public paper source into a bin that does not
        // exist, so the public field keeps its own.
        pdm->dmCopies = p->Copies;
        pdm->dmCollate = p->Collate;
        VERBOSE(DLLTEXT("MY2DM Copies:%d, Collate:%d, PS:%d\r\n"), pdm->dmCopies, pdm->dmCollate, pdm->dmPaperSize);
    } else {
        p->Orientation = pdm->dmOrientation;
        p->PrintQuality = pdm->dmPrintQuality;
        p->yResolution = pdm->dmYResolution;
        p->PaperSize = pdm->dmPaperSize;
        p->PaperSource = pdm->dmDefaultSource;
        p->Copies = pdm->dmCopies;
        p->Collate = pdm->dmCollate;
        VERBOSE(DLLTEXT("DM2MY Copies:%d, Collate:%d, PS:%d\r\n"), p->Copies, p->Collate, p->PaperSize);
    }
}
