// The host's document road: it plays the spooler and GDI for one job, calling
// the plug-in's document and page hooks in UNIDRV's order while the job is
// listed in the printer's queue.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/spooler/language_monitor.h"
#include "platform/spooler/printing.h"
#include "platform/spooler/spooler.h"
#include "platform/unidrv/host.h"

namespace tz::unidrv {

// Rows are 1 bit per pixel, padded to whole 32-bit words: width 100 gives (131/32)*4 = 16 bytes a
// row. The buffer starts at 0xFF, where a set bit means white, so a new page is blank. A negative
// height leaves an empty buffer.
PageSurface::PageSurface(LONG width, LONG height) : width_(width), height_(height) {
    stride_ = static_cast<size_t>((width + 31) / 32) * 4;
    bits_.assign(stride_ * static_cast<size_t>(height > 0 ? height : 0), 0xFF);
}

// Any format other than BMF_24BPP is laid out as 1 bit per pixel. Rows are padded to 32 bits:
// width 10 at 24bpp gives (240+31)/32*4 = 32 bytes.
BandSurface::BandSurface(LONG width, LONG height, ULONG format) : width_(width), height_(height), format_(format) {
    const size_t bitsPerPixel = format == BMF_24BPP ? 24 : 1;
    stride_ = (static_cast<size_t>(width > 0 ? width : 0) * bitsPerPixel + 31) / 32 * 4;
    bits_.assign(stride_ * static_cast<size_t>(height > 0 ? height : 0), 0xFF);
}

// Writes outside the band are dropped. At 24bpp the low byte of rgb goes first in memory. At 1bpp
// only pure white (low 24 bits all set) sets the bit, and every other colour clears it to black.
// For example, x=10 is mask 0x20 in byte 1 of the row.
void BandSurface::SetPixel(LONG x, LONG y, ULONG rgb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    BYTE* row = bits_.data() + static_cast<size_t>(y) * stride_;
    if (format_ == BMF_24BPP) {
        BYTE* p = row + static_cast<size_t>(x) * 3;
        p[0] = static_cast<BYTE>(rgb & 0xFF);
        p[1] = static_cast<BYTE>((rgb >> 8) & 0xFF);
        p[2] = static_cast<BYTE>((rgb >> 16) & 0xFF);
        return;
    }
    const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
    if ((rgb & 0xFFFFFF) == 0xFFFFFF)
        row[x / 8] |= bit;
    else
        row[x / 8] &= static_cast<BYTE>(~bit);
}

// This is the inverse of SetPixel. Off-band pixels read as white, and a 1bpp band only ever
// answers 0xFFFFFF or 0.
ULONG BandSurface::Pixel(LONG x, LONG y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFF;
    const BYTE* row = bits_.data() + static_cast<size_t>(y) * stride_;
    if (format_ == BMF_24BPP) {
        const BYTE* p = row + static_cast<size_t>(x) * 3;
        return ULONG{p[0]} | ULONG{p[1]} << 8 | ULONG{p[2]} << 16;
    }
    return (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 0xFFFFFF : 0;
}

// The rectangle is clipped to the band first, and a rectangle whose right or bottom is not past
// its left or top fills nothing.
void BandSurface::Fill(const RECTL& rect, ULONG rgb) {
    const LONG left = std::max<LONG>(rect.left, 0);
    const LONG top = std::max<LONG>(rect.top, 0);
    const LONG right = std::min<LONG>(rect.right, width_);
    const LONG bottom = std::min<LONG>(rect.bottom, height_);
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = left; x < right; ++x) SetPixel(x, y, rgb);
}

// Black clears the bit, matching the 0xFF fill that makes a new page white.
void PageSurface::SetPixel(LONG x, LONG y, bool black) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    BYTE& byte = bits_[static_cast<size_t>(y) * stride_ + static_cast<size_t>(x / 8)];
    const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
    if (black)
        byte &= static_cast<BYTE>(~bit);
    else
        byte |= bit;
}

// A point off the page counts as not black.
bool PageSurface::IsBlack(LONG x, LONG y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return (bits_[static_cast<size_t>(y) * stride_ + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) == 0;
}

// The SURFOBJ points straight into the page's vector, so it must be rebuilt whenever that buffer
// is replaced or reallocated.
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

// The plug-in's own hook wins. Otherwise the last matching entry of unidrvTable_ is used, and a
// hook missing from both returns FALSE, which Checked records as a failure. Fn must match the
// hook's real signature, because the call goes through a plain cast.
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

SURFOBJ Host::SurfaceFor(BandSurface& band) {
    SURFOBJ so{};
    so.dhpdev = &devobj_;
    so.sizlBitmap = {band.Width(), band.Height()};
    so.cjBits = static_cast<ULONG>(band.Bits().size());
    so.pvBits = band.Bits().data();
    so.pvScan0 = band.Bits().data();
    so.lDelta = static_cast<LONG>(band.Stride());
    so.iBitmapFormat = band.Format();
    so.iType = STYPE_BITMAP;
    so.fjBitmap = BMF_TOPDOWN;
    return so;
}

// Installing a new list restarts the cursor at its first origin.
void Host::SetBandOrigins(std::vector<POINTL> origins) {
    bandOrigins_ = std::move(origins);
    nextBand_ = 0;
}

// Once the list is used up this answers {-1,-1}, the origin on which PrintBandedPage's loop stops.
POINTL Host::NextBandOrigin() {
    if (nextBand_ < bandOrigins_.size()) return bandOrigins_[nextBand_++];
    return POINTL{-1, -1};
}

namespace {

// Pages that the caller has drawn already; each is swapped into the device
// surface when its turn comes.
class DrawnPages final : public Document {
public:
    // The object only refers to the caller's vector, which must outlive it.
    explicit DrawnPages(std::vector<PageSurface>& pages) : pages_(pages) {}
    size_t PageCount() const override { return pages_.size(); }
    SIZEL PageSize(size_t page) const override { return {pages_[page].Width(), pages_[page].Height()}; }
    // This copies the drawn page over the whole device buffer, which PrintDocument has already
    // sized to this page's PageSize.
    void DrawPage(size_t page, PageSurface& surface) override { surface.Bits() = pages_[page].Bits(); }

private:
    std::vector<PageSurface>& pages_;
};

// The queue of a printer that has none in the spooler (a job into a file on
// a machine without it), in this process for as long as a job runs.
class ProcessQueueForJob {
public:
    // The process-wide printer is given port FILE:. Only a queue this object added is removed
    // again, and copying is deleted so the removal happens once.
    ProcessQueueForJob(const std::u16string& printer, const std::u16string& driver)
        : printer_(printer), added_(spooler::AddProcessPrinter({printer, driver, u"FILE:", u"", 0})) {}
    ~ProcessQueueForJob() {
        if (added_) spooler::RemoveProcessPrinter(printer_);
    }
    ProcessQueueForJob(const ProcessQueueForJob&) = delete;
    ProcessQueueForJob& operator=(const ProcessQueueForJob&) = delete;

private:
    std::u16string printer_;
    bool added_;
};

}  // namespace

// The printer makes the copies itself (the description's MaxCopies): a job
// of more than one copy starts with their number and whether they are
// collated, in the keys of the printer's build.
void Host::SendJobSetup() {
    // With three collated copies, a non-network driver gets "Copies=3;Collate=On;" spooled, and a
    // network driver gets each key prefixed with "NET.". A single copy sends nothing.
    const DEVMODEW& dm = devmode_.Public();
    if (dm.dmCopies <= 1) return;
    // The build is its driver's: the queue's, or the one a printer without
    // a queue was named with.
    std::u16string driver = namedDriver_;
    // A listed queue with the devmode's printer name overrides the named driver; if several match,
    // the last one wins.
    for (const auto& printer : spooler::Printers())
        if (printer.name == devmode_.PrinterName()) driver = printer.driverName;
    const std::string prefix = spooler::IsNetworkDriver(driver) ? "NET." : "";
    const std::string setup = prefix + "Copies=" + std::to_string(dm.dmCopies) + ";" + prefix + "Collate=" +
                              (dm.dmCollate == DMCOLLATE_TRUE ? "On" : "Off") + ";";
    Spool(setup.data(), static_cast<DWORD>(setup.size()));
}

bool Host::PrintDocument(const std::u16string& document, std::vector<PageSurface>& pages) {
    DrawnPages drawn(pages);
    return PrintDocument(document, drawn);
}

// Error state from any earlier job is reset first. A job either goes through the real spooler
// (StartDocPrinterW … EndDocPrinter) or into the spooler module's own job table.
bool Host::PrintDocument(const std::u16string& document, Document& pages) {
    error_.clear();
    failedStep_ = FailedStep::None;
    failedCode_ = 0;
    if (devmode_.PrinterName().empty()) {
        error_ = "no printer is open";
        return false;
    }
    const size_t count = pages.PageCount();
    DWORD jobId = 0;
    std::optional<ProcessQueueForJob> ownQueue;
    spoolFailed_ = false;
    if (spoolToPrinter_) {
        std::u16string name = document;
        DOC_INFO_1W info{name.data(), nullptr, nullptr};
        jobId = StartDocPrinterW(devmode_.Printer(), 1, reinterpret_cast<LPBYTE>(&info));
        // A refused job fails before any hook runs, so no plug-in state has to be undone.
        if (jobId == 0) {
            failedStep_ = FailedStep::StartDoc;
            failedCode_ = GetLastError();
            error_ = "the spooler refused the job (error " + std::to_string(failedCode_) + ")";
            return false;
        }
    } else {
        // The temporary queue is only needed when no printer handle is open. Being a local, it is
        // removed at return, after RemoveJob below.
        if (devmode_.Printer() == nullptr) ownQueue.emplace(devmode_.PrinterName(), namedDriver_);
        spooler::JobRecord job;
        job.document = document;
        job.status = JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING;
        jobId = spooler::AddJob(devmode_.PrinterName(), job);
    }
    // The job's page count as the spooler keeps it while the job goes to
    // the printer: the pages still to print, the current one included, so
    // that the page count plus the pages already sent, less one, is the
    // job's total at every page.
    const auto countPages = [&](size_t sent) {
        // With three pages the job reads 3 total / 0 printed at the start, 2/1 after page 1 and
        // 1/2 after page 2. No update follows the last page.
        spooler::ChangeJob(devmode_.PrinterName(), jobId, [&](spooler::JobRecord& job) {
            job.totalPages = static_cast<DWORD>(count - sent);
            job.pagesPrinted = static_cast<DWORD>(sent);
        });
    };
    countPages(0);

    // One device surface for the whole document, as GDI keeps it: each page
    // is drawn into it after its StartPage. Banded pages get a band surface
    // of their own.
    bool ok = true;
    // An empty document still gets a 1×1 surface, so DrvStartDoc and DrvEndDoc have something to
    // receive.
    const SIZEL first = count == 0 ? SIZEL{1, 1} : pages.PageSize(0);
    PageSurface device(first.cx, first.cy);
    SURFOBJ so = SurfaceFor(device);
    std::u16string name = document;
    firstFailure_.clear();
    firstFailureCode_ = 0;
    // The hook call comes before "&& ok", so every hook still runs after an earlier failure;
    // Checked keeps only the first failure's text.
    ok = Checked(CallHook<PFN_DrvStartDoc>(INDEX_DrvStartDoc, &so, name.data(), jobId), "DrvStartDoc", 0) && ok;
    // The copy setup is spooled after DrvStartDoc and before the first page's hooks.
    SendJobSetup();
    for (size_t i = 0; i < count; ++i) {
        const SIZEL size = pages.PageSize(i);
        const PageBanding banding = pages.Banding(i);
        if (!banding.banded) {
            // A page of another size replaces the device surface, and the SURFOBJ is rebuilt to
            // point at the new buffer.
            if (size.cx != device.Width() || size.cy != device.Height()) {
                device = PageSurface(size.cx, size.cy);
                so = SurfaceFor(device);
            }
            ok = Checked(CallHook<PFN_DrvStartPage>(INDEX_DrvStartPage, &so), "DrvStartPage", i + 1) && ok;
            // The one device surface is reused for every page, so it is whitened after
            // DrvStartPage and before the page is drawn.
            std::fill(device.Bits().begin(), device.Bits().end(), BYTE{0xFF});
            pages.DrawPage(i, device);
            // DrawPage may have replaced the buffer, as DrawnPages does by assignment, so the
            // SURFOBJ is rebuilt before DrvSendPage.
            so = SurfaceFor(device);
            ok = Checked(CallHook<PFN_DrvSendPage>(INDEX_DrvSendPage, &so), "DrvSendPage", i + 1) && ok;
        } else {
            // A banded page uses the same device surface for its DrvStartPage but is drawn into
            // band surfaces.
            ok = PrintBandedPage(pages, i, size, banding, device) && ok;
        }
        if (i + 1 < count) countPages(i + 1);
    }
    so = SurfaceFor(device);
    ok = Checked(CallHook<PFN_DrvEndDoc>(INDEX_DrvEndDoc, &so, FLONG{0}), "DrvEndDoc", 0) && ok;
    // A hook failure is reported ahead of a spool failure; the spool error only surfaces when
    // every hook succeeded.
    if (!ok) {
        error_ = firstFailure_.empty() ? "a document or page hook failed" : firstFailure_;
        failedStep_ = FailedStep::Hook;
        failedCode_ = firstFailureCode_;
    }
    if (spoolFailed_ && ok) {
        error_ = "the spooler took no more of the job (error " + std::to_string(spoolError_) + ")";
        failedStep_ = FailedStep::SpoolWrite;
        failedCode_ = spoolError_;
        ok = false;
    }
    if (spoolToPrinter_) {
        // The printer gets the job only when it was spooled whole.
        if (!ok) SetJobW(devmode_.Printer(), jobId, 0, nullptr, JOB_CONTROL_CANCEL);
        // The job is cancelled before EndDocPrinter. An EndDocPrinter failure is only reported
        // when nothing failed earlier.
        if (!EndDocPrinter(devmode_.Printer()) && ok) {
            failedStep_ = FailedStep::EndDoc;
            failedCode_ = GetLastError();
            error_ = "the printer did not take the job (error " + std::to_string(failedCode_) + ")";
            ok = false;
        }
    } else if (jobId != 0) {
        // The job record is dropped once its pages have gone, whether or not the job succeeded.
        spooler::RemoveJob(devmode_.PrinterName(), jobId);
    }
    return ok;
}

// A band count below 1 counts as one band. Tall bands split the width, others split the height,
// rounding up. For a 100×250 page in 3 bands: 100×84 bands at y = 0, 84, 168, the last reaching 2
// rows past the page.
BandPlan PlanBands(SIZEL size, const PageBanding& banding) {
    const LONG count = std::max(banding.bands, 1);
    BandPlan plan;
    plan.band.cx = banding.tall ? (size.cx + count - 1) / count : size.cx;
    plan.band.cy = banding.tall ? size.cy : (size.cy + count - 1) / count;
    for (LONG b = 0; b < count; ++b)
        plan.origins.push_back(banding.tall ? POINTL{b * plan.band.cx, 0} : POINTL{0, b * plan.band.cy});
    return plan;
}

// DrvStartBanding hands back the first band origin, and each DrvNextBand hands back the next. The
// loop stops at {-1,-1}, on a failure, or after count+1 bands. There is no DrvSendPage on this
// path.
bool Host::PrintBandedPage(Document& pages, size_t page, SIZEL size, const PageBanding& banding,
                           PageSurface& device) {
    BandPlan plan = PlanBands(size, banding);
    const LONG count = static_cast<LONG>(plan.origins.size());
    SetBandOrigins(std::move(plan.origins));

    SURFOBJ pageSo = SurfaceFor(device);
    bool ok = Checked(CallHook<PFN_DrvStartPage>(INDEX_DrvStartPage, &pageSo), "DrvStartPage", page + 1);
    BandSurface band(plan.band.cx, plan.band.cy, banding.format);
    SURFOBJ so = SurfaceFor(band);
    POINTL origin{};
    ok = Checked(CallHook<PFN_DrvStartBanding>(INDEX_DrvStartBanding, &so, &origin), "DrvStartBanding", page + 1) &&
         ok;
    // The page's text is fetched once and offered to every band; DrawText skips runs that miss a
    // band.
    const std::vector<TextRun> text = pages.Text(page);
    for (LONG guard = 0; ok && guard <= count && !(origin.x == -1 && origin.y == -1); ++guard) {
        pages.DrawBand(page, origin, band);
        for (const TextRun& run : text) DrawText(run, origin, so);
        ok = Checked(CallHook<PFN_DrvNextBand>(INDEX_DrvNextBand, &so, &origin), "DrvNextBand", page + 1) && ok;
    }
    // A plug-in that keeps giving origins past the guard fails the page without a recorded
    // message.
    if (ok && !(origin.x == -1 && origin.y == -1)) ok = false;  // the plug-in never ended the page
    // Clearing the origins makes any later NextBandOrigin answer the end of page.
    SetBandOrigins({});
    return ok;
}

namespace {

// The text of the Win32 errors a page hook leaves.
std::string ErrorText(DWORD error) {
    // Codes not listed here are shown by their number.
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return "file not found";
        case ERROR_PATH_NOT_FOUND: return "path not found";
        case ERROR_ACCESS_DENIED: return "access denied";
        case ERROR_NOT_ENOUGH_MEMORY: return "not enough memory";
        case ERROR_WRITE_FAULT: return "write fault";
        case ERROR_SHARING_VIOLATION: return "sharing violation";
        case ERROR_DISK_FULL: return "disk full";
        default: return "error " + std::to_string(error);
    }
}

}  // namespace

// Only the first failure is kept, with GetLastError read at once before other calls can change it.
// Page 0 marks a document hook, so no page number is added: "DrvSendPage of page 2 failed: disk
// full", but "DrvEndDoc failed".
bool Host::Checked(BOOL ok, const char* hook, size_t page) {
    if (!ok && firstFailure_.empty()) {
        const DWORD error = GetLastError();
        firstFailure_ = std::string(hook) + (page > 0 ? " of page " + std::to_string(page) : std::string()) + " failed";
        firstFailureCode_ = error;
        if (error != ERROR_SUCCESS) firstFailure_ += ": " + ErrorText(error);
    }
    return ok != FALSE;
}

// TextOut of one run, as GDI calls it for a band: the run's position in the
// band, clipped to it, with the text's colour as the foreground brush.
void Host::DrawText(const TextRun& run, POINTL bandOrigin, SURFOBJ& so) {
    // The run's origin is made band-relative: a run at (500,300) in a band at (0,256) starts at
    // top 44. Its width is cellWidth times the number of characters.
    const LONG left = run.origin.x - bandOrigin.x;
    const LONG top = run.origin.y - bandOrigin.y;
    const LONG right = left + run.cellWidth * static_cast<LONG>(run.text.size());
    const LONG bottom = top + run.cellHeight;
    // Empty runs and runs wholly outside the band are skipped; the clip is the whole band.
    if (right <= 0 || bottom <= 0 || left >= so.sizlBitmap.cx || top >= so.sizlBitmap.cy || run.text.empty()) return;
    // The copy gives STROBJ a writable character pointer.
    std::u16string text = run.text;
    STROBJ str{};
    str.cGlyphs = static_cast<ULONG>(text.size());
    str.ulCharInc = static_cast<ULONG>(run.cellWidth);
    str.rclBkGround = {left, top, right, bottom};
    str.pwszOrg = text.data();
    FONTOBJ font{};
    font.cxMax = static_cast<ULONG>(run.cellWidth);
    CLIPOBJ clip{};
    clip.rclBounds = {0, 0, so.sizlBitmap.cx, so.sizlBitmap.cy};
    BRUSHOBJ fore{};
    fore.iSolidColor = run.color;
    BRUSHOBJ opaque{};
    opaque.iSolidColor = 0xFFFFFFFF;  // transparent background
    POINTL org{left, top};
    // The result is ignored, so a failed text call is never recorded as a hook failure.
    CallHook<PFN_DrvTextOut>(INDEX_DrvTextOut, &so, &str, &font, &clip, static_cast<RECTL*>(nullptr),
                             static_cast<RECTL*>(nullptr), &fore, &opaque, &org, MIX{0x0D0D});
}

// After the first failure every later write is dropped and returns 0. A failing sink is recorded
// as ERROR_DISK_FULL. Without a sink, and when not printing, bytes are kept for SpoolStream. A
// short WritePrinter counts as failure with GetLastError.
DWORD Host::Spool(const void* bytes, DWORD size) {
    if (spoolFailed_) return 0;
    if (spoolSink_ && !spoolToPrinter_) {
        if (spoolSink_(bytes, size)) return size;
        spoolFailed_ = true;
        spoolError_ = ERROR_DISK_FULL;
        return 0;
    }
    if (!spoolToPrinter_) {
        spoolWrites_.emplace_back(static_cast<const char*>(bytes), size);
        return size;
    }
    DWORD written = 0;
    if (!WritePrinter(devmode_.Printer(), const_cast<void*>(bytes), size, &written) || written != size) {
        spoolFailed_ = true;
        spoolError_ = GetLastError();
    }
    return written;
}

// The stored writes are joined in the order they were spooled.
std::string Host::SpoolStream() const {
    std::string all;
    for (const auto& write : spoolWrites_) all += write;
    return all;
}

}  // namespace tz::unidrv
