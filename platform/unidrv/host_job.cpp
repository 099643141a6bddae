// The host's document road: it plays the spooler and GDI for one job, calling
// the plug-in's document and page hooks in UNIDRV's order while the job is
// listed in the printer's queue.
#include <cstring>

#include "platform/spooler/spooler.h"
#include "platform/unidrv/host.h"

namespace tz::unidrv {

PageSurface::PageSurface(LONG width, LONG height) : width_(width), height_(height) {
    stride_ = static_cast<size_t>((width + 31) / 32) * 4;
    bits_.assign(stride_ * static_cast<size_t>(height > 0 ? height : 0), 0xFF);
}

void PageSurface::SetPixel(LONG x, LONG y, bool black) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    BYTE& byte = bits_[static_cast<size_t>(y) * stride_ + static_cast<size_t>(x / 8)];
    const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
    if (black)
        byte &= static_cast<BYTE>(~bit);
    else
        byte |= bit;
}

bool PageSurface::IsBlack(LONG x, LONG y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return (bits_[static_cast<size_t>(y) * stride_ + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) == 0;
}

SURFOBJ Host::SurfaceFor(PageSurface& page) {
    SURFOBJ so{};
    so.dhpdev = &devobj_;
    so.sizlBitmap = {page.Width(), page.Height()};
    so.cjBits = static_cast<ULONG>(page.Bits().size());
    so.pvBits = page.Bits().data();
    so.pvScan0 = page.Bits().data();
    so.lDelta = static_cast<LONG>(page.Stride());
    so.iBitmapFormat = BMF_1BPP;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = BMF_TOPDOWN;
    return so;
}

template <typename Fn, typename... Args>
BOOL Host::CallHook(ULONG index, Args... args) {
    PFN hook = Hook(index);
    if (hook == nullptr) {
        for (const DRVFN& fn : unidrvTable_)
            if (fn.iFunc == index) hook = fn.pfn;
    }
    if (hook == nullptr) return FALSE;
    return reinterpret_cast<Fn>(hook)(args...);
}

bool Host::PrintDocument(const std::u16string& document, std::vector<PageSurface>& pages) {
    error_.clear();
    if (printerName_.empty()) {
        error_ = "no printer is open";
        return false;
    }
    spooler::JobRecord job;
    job.document = document;
    job.status = JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING;
    job.totalPages = static_cast<DWORD>(pages.size());
    const DWORD jobId = spooler::AddJob(printerName_, job);
    job.id = jobId;

    // One device surface for the whole document, as GDI keeps it: each page
    // is drawn into it after its StartPage.
    bool ok = true;
    PageSurface device(pages.empty() ? 1 : pages[0].Width(), pages.empty() ? 1 : pages[0].Height());
    SURFOBJ so = SurfaceFor(device);
    std::u16string name = document;
    ok = CallHook<PFN_DrvStartDoc>(INDEX_DrvStartDoc, &so, name.data(), jobId) && ok;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].Width() != device.Width() || pages[i].Height() != device.Height()) {
            device = PageSurface(pages[i].Width(), pages[i].Height());
            so = SurfaceFor(device);
        }
        ok = CallHook<PFN_DrvStartPage>(INDEX_DrvStartPage, &so) && ok;
        device.Bits() = pages[i].Bits();
        ok = CallHook<PFN_DrvSendPage>(INDEX_DrvSendPage, &so) && ok;
        job.pagesPrinted = static_cast<DWORD>(i + 1);
        spooler::UpdateJob(printerName_, job);
    }
    ok = CallHook<PFN_DrvEndDoc>(INDEX_DrvEndDoc, &so, FLONG{0}) && ok;
    if (jobId != 0) spooler::RemoveJob(printerName_, jobId);
    if (!ok) error_ = "a document or page hook failed";
    return ok;
}

std::string Host::SpoolStream() const {
    std::string all;
    for (const auto& write : spoolWrites_) all += write;
    return all;
}

}  // namespace tz::unidrv
