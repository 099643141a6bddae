#include "render/devmode.h"

#include "common/paper.h"
#include "platform/profile/profile.h"

namespace {

SHORT LoadUserForms(POEMDEV pDst, HANDLE hPrinter, bool) { return FillUserForms(pDst, hPrinter); }

SHORT PublicPaperRow(const DEVMODEW* pdm) { return PaperRowFromNumber(pdm, pdm->dmPaperSize); }

// The watermark defaults to hidden; the user forms always come from the
// printer handle that UNIDRV passes; a record is copied whenever its
// signature equals the held one.
constexpr OemDevRules kRules = {
    .wmPlacement = 1,
    .ownRecordsOnly = false,
    .traceDefaultSource = true,
    .loadUserForms = &LoadUserForms,
    .readUserSizeName = &ReadUserSizeName,
    .publicPaperRow = &PublicPaperRow,
};

}  // namespace

HRESULT hrOEMDevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) { return OemDevMode(dwMode, pOemDMParam, kRules); }

BOOL ConvertOEMDevmode(const OEMDEV* pIn, POEMDEV pOut, HANDLE hPrinter) {
    return ConvertOemDev(pIn, pOut, hPrinter, kRules);
}

void SetDefault_OemDev(POEMDEV pDst, const OEMDEV* pSrc, HANDLE hPrinter) {
    SetDefaultOemDev(pDst, pSrc, hPrinter, false, kRules);
}

BOOL ReadUserSizeName(WCHAR* pName, DWORD cchName) {
    const std::u16string path = DriverDataFilePath(nullptr);
    GetPrivateProfileStringW(u"SETDRV", u"PAPER_USERDEFINED", u"User Defined Size", pName, cchName, path.c_str());
    return TRUE;
}
