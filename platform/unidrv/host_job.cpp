// The host's document road: it plays the spooler and GDI for one job, calling
// the plug-in's document and page hooks in UNIDRV's order while the job is
// listed in the printer's queue.
#include <algorithm>
#include <cstring>

#include "platform/spooler/spooler.h"
#include "platform/unidrv/host.h"

namespace tz::unidrv {

PageSurface::PageSurface(LONG width, LONG height) : width_(width), height_(height) {
    stride_ = static_cast<size_t>((width + 31) / 32) * 4;
    bits_.assign(stride_ * static_cast<size_t>(height > 0 ? height : 0), 0xFF);
}

BandSurface::BandSurface(LONG width, LONG height, ULONG format) : width_(width), height_(height), format_(format) {
    const size_t bitsPerPixel = format == BMF_24BPP ? 24 : 1;
    stride_ = (static_cast<size_t>(width > 0 ? width : 0) * bitsPerPixel + 31) / 32 * 4;
    bits_.assign(stride_ * static_cast<size_t>(height > 0 ? height : 0), 0xFF);
}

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

ULONG BandSurface::Pixel(LONG x, LONG y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFF;
    const BYTE* row = bits_.data() + static_cast<size_t>(y) * stride_;
    if (format_ == BMF_24BPP) {
        const BYTE* p = row + static_cast<size_t>(x) * 3;
        return ULONG{p[0]} | ULONG{p[1]} << 8 | ULONG{p[2]} << 16;
    }
    return (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 0xFFFFFF : 0;
}

void BandSurface::Fill(const RECTL& rect, ULONG rgb) {
    const LONG left = std::max<LONG>(rect.left, 0);
    const LONG top = std::max<LONG>(rect.top, 0);
    const LONG right = std::min<LONG>(rect.right, width_);
    const LONG bottom = std::min<LONG>(rect.bottom, height_);
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = left; x < right; ++x) SetPixel(x, y, rgb);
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

void Host::SetBandOrigins(std::vector<POINTL> origins) {
    bandOrigins_ = std::move(origins);
    nextBand_ = 0;
}

POINTL Host::NextBandOrigin() {
    if (nextBand_ < bandOrigins_.size()) return bandOrigins_[nextBand_++];
    return POINTL{-1, -1};
}

namespace {

// Pages that the caller has drawn already; each is swapped into the device
// surface when its turn comes.
class DrawnPages final : public Document {
public:
    explicit DrawnPages(std::vector<PageSurface>& pages) : pages_(pages) {}
    size_t PageCount() const override { return pages_.size(); }
    SIZEL PageSize(size_t page) const override { return {pages_[page].Width(), pages_[page].Height()}; }
    void DrawPage(size_t page, PageSurface& surface) override { surface.Bits() = pages_[page].Bits(); }

private:
    std::vector<PageSurface>& pages_;
};

}  // namespace

bool Host::PrintDocument(const std::u16string& document, std::vector<PageSurface>& pages) {
    DrawnPages drawn(pages);
    return PrintDocument(document, drawn);
}

bool Host::PrintDocument(const std::u16string& document, Document& pages) {
    error_.clear();
    if (devmode_.PrinterName().empty()) {
        error_ = "no printer is open";
        return false;
    }
    const size_t count = pages.PageCount();
    spooler::JobRecord job;
    job.document = document;
    job.status = JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING;
    job.totalPages = static_cast<DWORD>(count);
    const DWORD jobId = spooler::AddJob(devmode_.PrinterName(), job);
    job.id = jobId;

    // One device surface for the whole document, as GDI keeps it: each page
    // is drawn into it after its StartPage. Banded pages get a band surface
    // of their own.
    bool ok = true;
    const SIZEL first = count == 0 ? SIZEL{1, 1} : pages.PageSize(0);
    PageSurface device(first.cx, first.cy);
    SURFOBJ so = SurfaceFor(device);
    std::u16string name = document;
    ok = CallHook<PFN_DrvStartDoc>(INDEX_DrvStartDoc, &so, name.data(), jobId) && ok;
    for (size_t i = 0; i < count; ++i) {
        const SIZEL size = pages.PageSize(i);
        const PageBanding banding = pages.Banding(i);
        if (!banding.banded) {
            if (size.cx != device.Width() || size.cy != device.Height()) {
                device = PageSurface(size.cx, size.cy);
                so = SurfaceFor(device);
            }
            ok = CallHook<PFN_DrvStartPage>(INDEX_DrvStartPage, &so) && ok;
            std::fill(device.Bits().begin(), device.Bits().end(), BYTE{0xFF});
            pages.DrawPage(i, device);
            so = SurfaceFor(device);
            ok = CallHook<PFN_DrvSendPage>(INDEX_DrvSendPage, &so) && ok;
        } else {
            ok = PrintBandedPage(pages, i, size, banding, device) && ok;
        }
        job.pagesPrinted = static_cast<DWORD>(i + 1);
        spooler::UpdateJob(devmode_.PrinterName(), job);
    }
    so = SurfaceFor(device);
    ok = CallHook<PFN_DrvEndDoc>(INDEX_DrvEndDoc, &so, FLONG{0}) && ok;
    if (jobId != 0) spooler::RemoveJob(devmode_.PrinterName(), jobId);
    if (!ok) error_ = "a document or page hook failed";
    return ok;
}

bool Host::PrintBandedPage(Document& pages, size_t page, SIZEL size, const PageBanding& banding,
                           PageSurface& device) {
    const LONG count = std::max(banding.bands, 1);
    const LONG across = banding.tall ? (size.cx + count - 1) / count : size.cx;
    const LONG down = banding.tall ? size.cy : (size.cy + count - 1) / count;
    std::vector<POINTL> origins;
    for (LONG b = 0; b < count; ++b)
        origins.push_back(banding.tall ? POINTL{b * across, 0} : POINTL{0, b * down});
    SetBandOrigins(std::move(origins));

    SURFOBJ pageSo = SurfaceFor(device);
    bool ok = CallHook<PFN_DrvStartPage>(INDEX_DrvStartPage, &pageSo);
    BandSurface band(across, down, banding.format);
    SURFOBJ so = SurfaceFor(band);
    POINTL origin{};
    ok = CallHook<PFN_DrvStartBanding>(INDEX_DrvStartBanding, &so, &origin) && ok;
    const std::vector<TextRun> text = pages.Text(page);
    for (LONG guard = 0; ok && guard <= count && !(origin.x == -1 && origin.y == -1); ++guard) {
        pages.DrawBand(page, origin, band);
        for (const TextRun& run : text) DrawText(run, origin, so);
        ok = CallHook<PFN_DrvNextBand>(INDEX_DrvNextBand, &so, &origin) && ok;
    }
    if (ok && !(origin.x == -1 && origin.y == -1)) ok = false;  // the plug-in never ended the page
    SetBandOrigins({});
    return ok;
}

// TextOut of one run, as GDI calls it for a band: the run's position in the
// band, clipped to it, with the text's colour as the foreground brush.
void Host::DrawText(const TextRun& run, POINTL bandOrigin, SURFOBJ& so) {
    const LONG left = run.origin.x - bandOrigin.x;
    const LONG top = run.origin.y - bandOrigin.y;
    const LONG right = left + run.cellWidth * static_cast<LONG>(run.text.size());
    const LONG bottom = top + run.cellHeight;
    if (right <= 0 || bottom <= 0 || left >= so.sizlBitmap.cx || top >= so.sizlBitmap.cy || run.text.empty()) return;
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
    CallHook<PFN_DrvTextOut>(INDEX_DrvTextOut, &so, &str, &font, &clip, static_cast<RECTL*>(nullptr),
                             static_cast<RECTL*>(nullptr), &fore, &opaque, &org, MIX{0x0D0D});
}

std::string Host::SpoolStream() const {
    std::string all;
    for (const auto& write : spoolWrites_) all += write;
    return all;
}

}  // namespace tz::unidrv
