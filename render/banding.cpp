// The banding hooks: each band of a banded page becomes plane rows appended
// to the plane files, and after the last band the page is written.
#include <cstring>

#include "common/debug_trace.h"
#include "platform/machine/files.h"
#include "platform/machine/mutex.h"
#include "render/band_capture.h"
#include "render/banded_page.h"
#include "render/forward.h"
#include "render/job_count.h"
#include "render/job_state.h"

// The Temp files of a page (plane files, JBIG files) have names that other
// jobs use as well, so the pages of all jobs on the machine are built one at
// a time: a page owns the machine's mutex from its first band (or from
// SendPage) until it is written. A page that cannot have it within the wait
// fails.
#if defined(TZ9050LB_NET)
constexpr WCHAR kPlaneLockName[] = u"Global\\TZ9050LB_NET_PlaneFiles";
#else
constexpr WCHAR kPlaneLockName[] = u"Global\\TZ9050LB_PlaneFiles";
#endif
constexpr DWORD kPlaneLockWaitMs = 120000;

bool TakePlaneLock(POEMPDEV record) {
    if (record == nullptr) return true;  // no record: nothing of the page is kept anyway
    if (record->hPlaneLock != nullptr) return true;
    HANDLE lock = CreateMutexW(nullptr, FALSE, kPlaneLockName);
    if (lock == nullptr) return false;
    // A job that ended holding the lock left it abandoned: the lock is ours
    // then, and the plane files it left behind are removed.
    const DWORD wait = WaitForSingleObject(lock, kPlaneLockWaitMs);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        CloseHandle(lock);
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    if (wait == WAIT_ABANDONED) {
        DeleteFileW(PlaneFileName(PlaneFile::Black).c_str());
        DeleteFileW(PlaneFileName(PlaneFile::Color).c_str());
    }
    record->hPlaneLock = lock;
    return true;
}

void ReleasePlaneLock(POEMPDEV record) {
    FinishPlaneAppends(record);
    if (record == nullptr || record->hPlaneLock == nullptr) return;
    ReleaseMutex(record->hPlaneLock);
    CloseHandle(record->hPlaneLock);
    record->hPlaneLock = nullptr;
}

namespace {

// The band surface white again for UNIDRV's next band (0xFF is white in
// both band formats).
void WhitenBand(SURFOBJ* pso) {
    if (pso != nullptr && pso->pvBits != nullptr) std::memset(pso->pvBits, 0xFF, pso->cjBits);
}

}  // namespace

BOOL OEMStartBanding(SURFOBJ* pso, POINTL* pptl) {
    VERBOSE(DLLTEXT("OEMStartBanding() entry.\r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    if (POEMPDEV record = RecordOf(pdevobj); record != nullptr) {
        HoldTextSnapshot(record);
        record->bTextDrawn = 0;
        record->bBanding = 1;
    }

    const bool color = IsColorJob(pdevobj);
    if (color)
        VERBOSE(DLLTEXT("OEMStartBanding() DMCOLOR_COLOR.\r\n"));
    else
        VERBOSE(DLLTEXT("OEMStartBanding() DMCOLOR_COLOR else.\r\n"));
    if (!TakePlaneLock(RecordOf(pdevobj))) {
        VERBOSE(ERRORTEXT("OEMStartBanding() the plane files are held by another job.\r\n"));
        return FALSE;
    }
    FinishPlaneAppends(RecordOf(pdevobj));
    if (pso != nullptr) {
        const BandedGeometry g = BandedPageGeometry(pdevobj, pso->sizlBitmap.cx, pso->sizlBitmap.cy);
        CreatePlaneFile(PlaneFile::Black, g.width, g.height);
        if (color) CreatePlaneFile(PlaneFile::Color, g.width, g.height);
    }

    const BOOL result = ForwardToUnidrv<PFN_DrvStartBanding>(pdevobj, UD_DrvStartBanding, BOOL{FALSE}, pso, pptl);
    const DWORD error = GetLastError();
    WhitenBand(pso);
    FetchPageTotal();
    VERBOSE(DLLTEXT("OEMStartBanding() Leave.\r\n"));
    // A failure keeps UNIDRV's reason, whatever the spooler queries left.
    if (!result) SetLastError(error);
    return result;
}

BOOL OEMNextBand(SURFOBJ* pso, POINTL* pptl) {
    VERBOSE(DLLTEXT("OEMNextBand() entry.\r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    const bool color = IsColorJob(pdevobj);
    if (color) {
        SaveColorBmp(pso);
        VERBOSE(DLLTEXT("OEMNextBand() DMCOLOR_COLOR.\r\n"));
    } else {
        SaveMonoBmp(pso);
        VERBOSE(DLLTEXT("OEMNextBand() DMCOLOR_COLOR else.\r\n"));
    }

    BOOL result = ForwardToUnidrv<PFN_DrvNextBand>(pdevobj, UD_DrvNextBand, BOOL{FALSE}, pso, pptl);
    WhitenBand(pso);
    // UNIDRV answers the origin (-1, -1) when the page has no more bands.
    if (result && pptl != nullptr && pptl->x == -1 && pptl->y == -1) {
        // A page left out or sent without a plane fails the job.
        const int written = ImageManage(pso, color ? BandedPage::Color : BandedPage::Monochrome);
        const DWORD error = GetLastError();
        POEMPDEV record = RecordOf(pdevobj);
        if (record != nullptr) record->bBanding = 0;
        ReleasePlaneLock(record);
        if (!written) {
            SetLastError(error);
            result = FALSE;
        }
    }
    return result;
}
