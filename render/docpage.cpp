// The document and page hooks and the process-wide job state they keep.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/debug_trace.h"
#include "common/paper.h"
#include "render/banded_page.h"
#include "render/forward.h"
#include "render/job_count.h"
#include "render/job_records.h"
#include "render/job_state.h"
#include "render/page_pipeline.h"
#include "render/page_raster.h"
#include "render/page_stream.h"

namespace {

// The contrast exponent of a contrast text "0.1" .. "3.0"; anything else 1.0.
// "0.0", like "0", is no contrast change: an exponent of 0 would turn every
// channel full and the page blank.
double ContrastExponent(const WCHAR* value, size_t cch) {
    std::u16string text;
    for (size_t i = 0; i < cch && value[i] != 0; ++i) text.push_back(value[i]);
    if (text < u"0.0" || text > u"3.0") return 1.0;
    if (text == u"1" || text == u"2" || text == u"3") return text[0] - u'0';
    if (text.size() == 3 && text[1] == u'.' && text[0] >= u'0' && text[0] <= u'3' && text[2] >= u'0' &&
        text[2] <= u'9' && text != u"0.0")
        return (text[0] - u'0') + (text[2] - u'0') / 10.0;
    return 1.0;
}

// A 1-bit surface all white: ((cx + 31) / 32) x 4 bytes of 0xFF for each row.
void ClearSurface(SURFOBJ* pso, const WCHAR* where) {
    VERBOSE(where);
    if (pso->pvBits != nullptr && pso->sizlBitmap.cx > 0 && pso->sizlBitmap.cy > 0) {
        const auto stride = static_cast<size_t>(StrideOf(pso->sizlBitmap.cx));
        const size_t bytes = std::min<size_t>(stride * static_cast<size_t>(pso->sizlBitmap.cy), pso->cjBits);
        std::memset(pso->pvBits, 0xFF, bytes);
    }
    VERBOSE(DLLTEXT("--- Clear Image Buffer over\r\n"));
}

// The page parameters that the page pipeline gets: the page's own row as
// the zoom target. The pipeline always prints one page a sheet with no
// layout, so the pages a sheet only decide the flip of Rotate180.
void GetCurrentPage(SURFOBJ* pso, SHORT& row, SHORT& zoomRow, int pages) {
    VERBOSE(DLLTEXT("(GetCurrentPage)Enter GetCurrentPage \r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    const DEVMODEW* pdm = pdevobj->pPublicDM;
    POEMDEV dm = PrivateDevmode(pdevobj);
    if (row == PAPER_USER_DEFINED && pdm != nullptr)
        row = NamedPaperRow(pdm->dmPaperWidth, pdm->dmPaperLength, NamedSizes::PageHook);
    if (pdm != nullptr && pdm->dmOrientation == DMORIENT_PORTRAIT && (pages == 2 || pages == 6))
        dm->Rotate180 = dm->Rotate180 == 0 ? 1 : 0;
    if (dm->ZoomOptions == 0 &&
        (IsOversizeRow(row) || (pdm != nullptr && (pdm->dmPaperWidth > 2160 || pdm->dmPaperLength > 3556))))
        dm->ZoomOptions = 1;
    zoomRow = row;
    VERBOSE(DLLTEXT("(GetCurrentPage)Leave GetCurrentPage \r\n"));
}

}  // namespace

BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
    VERBOSE(DLLTEXT("OEMStartDoc() entry.\r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    if (POEMDEV dm = PrivateDevmode(pdevobj); dm != nullptr) {
        dm->Reserved20 = 0;
        dm->Reserved24 = 0;
        std::memset(dm->Reserved32, 0xFF, sizeof dm->Reserved32);
        dGamma = ContrastExponent(dm->ContrastValue, sizeof dm->ContrastValue / sizeof(WCHAR));
    }
    if (bWriteDocName) {
        bWriteDocName = 0;
        if (pwszDocName != nullptr) WriteDocumentName(pwszDocName);
    } else {
        bWriteDocName = 1;
    }
    if (pso != nullptr) ClearSurface(pso, DLLTEXT("--- Clear Image Buffer --- StartDoc ---\r\n"));
    VERBOSE(DLLTEXT("OEMStartDoc() Leave.\r\n"));
    FetchPageTotal();
    return ForwardToUnidrv<PFN_DrvStartDoc>(pdevobj, UD_DrvStartDoc, BOOL{FALSE}, pso, pwszDocName, dwJobId);
}

BOOL OEMEndDoc(SURFOBJ* pso, FLONG fl) {
    VERBOSE(DLLTEXT("OEMEndDoc() entry.\r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    WriteAuditRecord(pdevobj != nullptr ? pdevobj->pPublicDM : nullptr);
    sPageNum = 0;
    Totalpages = 0;
    bResetPageNum = 1;
    bQueryPageCount = 1;
    return ForwardToUnidrv<PFN_DrvEndDoc>(pdevobj, UD_DrvEndDoc, BOOL{FALSE}, pso, fl);
}

BOOL OEMStartPage(SURFOBJ* pso) {
    VERBOSE(DLLTEXT("OEMStartPage() entry.\r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    if (pdevobj != nullptr) SetCurrentPage(pso, pdevobj->pPublicDM, PrivateDevmode(pdevobj));
    VERBOSE(DLLTEXT("OEMStartPage() Leave.\r\n"));
    if (POEMPDEV record = RecordOf(pdevobj); record != nullptr) record->bBanding = 0;
    return ForwardToUnidrv<PFN_DrvStartPage>(pdevobj, UD_DrvStartPage, BOOL{FALSE}, pso);
}

// The page leaves through the plug-in's own writers, never UNIDRV's DrvSendPage.
BOOL OEMSendPage(SURFOBJ* pso) {
    VERBOSE(DLLTEXT("OEMSendPage() entry.\r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    POEMPDEV record = RecordOf(pdevobj);
    if (record != nullptr && record->bBanding) return TRUE;  // the banded road has sent the page
    POEMDEV dm = PrivateDevmode(pdevobj);
    const DEVMODEW* pdm = pdevobj != nullptr ? pdevobj->pPublicDM : nullptr;
    if (dm == nullptr || pdm == nullptr) {
        VERBOSE(ERRORTEXT("OEMSendPage() no DEVMODE; the page is left out.\r\n"));
        return TRUE;
    }

    SHORT row = PaperRowFromNumber(pdm, pdm->dmPaperSize);
    SHORT zoomRow = PaperRowFromNumber(pdm, dm->ZoomPaperSize);
#if !defined(TZ9050LB_NET)
    VERBOSE(DLLTEXT("OEMSendPage() sZoomPaperSize %d.\r\n"), zoomRow);
#endif
    if (dm->ZoomOptions == 0 && IsOversizeRow(row)) dm->ZoomOptions = 1;
    const int pages = PagesPerSheet(dm->NupPages);
    const int tiles = PosterTiles(dm->Poster);

    if (!TakePlaneLock(record)) {
        VERBOSE(ERRORTEXT("OEMSendPage() the Temp files are held by another job.\r\n"));
        return FALSE;
    }
    PageHeaders headers;
    PVOID bits = Save_Bitmap2(pso, headers);
    GetCurrentPage(pso, row, zoomRow, pages);
#if !defined(TZ9050LB_NET)
    VERBOSE(DLLTEXT("OEMSendPage() sZoomPaperSize 111 %d.\r\n"), zoomRow);
#endif
    if (row > PAPER_USER_DEFINED) row = PAPER_USER_DEFINED;
    if (zoomRow > PAPER_USER_DEFINED) zoomRow = PAPER_USER_DEFINED;

    const std::vector<PageImage> images = ImageProcessing(pso, row, zoomRow, headers, bits, tiles);
    // A page (or tile) whose image could not be encoded fails the job.
    DWORD error = ERROR_SUCCESS;
    for (const PageImage& image : images) {
        if (image.jbig.empty() && error == ERROR_SUCCESS) error = image.error;
        Send_JBIG_File(pso, row, zoomRow, image.width, image.height, image.jbig.data(), image.jbig.size());
    }

    ReleasePlaneLock(record);
    if (pso != nullptr) ClearSurface(pso, DLLTEXT("--- Clear Image Buffer --- StartDoc ---\r\n"));
    VERBOSE(DLLTEXT("OEMSendPage() Leave.\r\n"));
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
