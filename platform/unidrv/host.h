// A host that drives a rendering plug-in as UNIDRV does: it loads the plug-in
// by its exports, creates its object through the class factory, publishes
// UNIDRV's driver interface, asks the capability questions, runs the private
// DEVMODE operations, enables the driver and a PDEV with UNIDRV's own DDI
// table, and collects what the plug-in writes to the spool.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/com/com.h"
#include "platform/unidrv/plugin_devmode.h"
#include "platform/unidrv/printoem.h"

namespace tz::unidrv {

// The methods whose implementation UNIDRV asks about, in the order it asks.
extern const std::vector<std::string> kPluginMethodNames;

// UNIDRV's own DDI functions, one for each index that a plug-in may hook.
// Each records its index in the current host's call log and succeeds.
TZ_EXPORT std::vector<DRVFN> UnidrvDdiTable();

// The bits of a surface: page-sized, so they come from GlobalAlloc.
using SurfaceBits = std::vector<BYTE, tz::GlobalAllocator<BYTE>>;

// A page as UNIDRV renders it without banding: a 1-bit surface, rows top
// first, each padded to 32 bits, bit 1 white and 0 black.
class TZ_EXPORT PageSurface {
public:
    PageSurface(LONG width, LONG height);  // all white
    LONG Width() const { return width_; }
    LONG Height() const { return height_; }
    size_t Stride() const { return stride_; }
    SurfaceBits& Bits() { return bits_; }
    const SurfaceBits& Bits() const { return bits_; }
    void SetPixel(LONG x, LONG y, bool black);
    bool IsBlack(LONG x, LONG y) const;

private:
    LONG width_;
    LONG height_;
    size_t stride_;
    SurfaceBits bits_;
};

// A band as UNIDRV hands it while banding a page: BMF_24BPP rows of three
// bytes a pixel (red, green, blue) or BMF_1BPP rows (bit 1 white), each row
// padded to 32 bits, top row first.
class TZ_EXPORT BandSurface {
public:
    BandSurface(LONG width, LONG height, ULONG format);  // all white
    LONG Width() const { return width_; }
    LONG Height() const { return height_; }
    ULONG Format() const { return format_; }
    size_t Stride() const { return stride_; }
    SurfaceBits& Bits() { return bits_; }
    const SurfaceBits& Bits() const { return bits_; }
    // Colour as 0x00BBGGRR; on a 1-bit band any colour but white is black.
    void SetPixel(LONG x, LONG y, ULONG rgb);
    ULONG Pixel(LONG x, LONG y) const;
    void Fill(const RECTL& rect, ULONG rgb);  // clipped to the band

private:
    LONG width_;
    LONG height_;
    ULONG format_;
    size_t stride_;
    SurfaceBits bits_;
};

// A run of text that the application draws with TextOut: one glyph cell of
// cellWidth x cellHeight pixels a character from `origin` (its top-left
// corner on the page) to the right, in the colour 0x00BBGGRR. UNIDRV's
// stand-in font draws every character but the space as a solid block of
// its cell without the cell's last fifth across and down.
struct TextRun {
    POINTL origin{};
    std::u16string text;
    ULONG color = 0;
    LONG cellWidth = 0;
    LONG cellHeight = 0;
};

// How UNIDRV renders a page: on one device surface (not banded) or in
// `bands` bands of equal size in the band format; wide bands run across
// the page top to bottom, tall bands down it left to right.
struct PageBanding {
    bool banded = false;
    ULONG format = BMF_24BPP;
    int bands = 1;
    bool tall = false;
};

// The bands of a page of `size`: a band is as wide as the page and its
// height divided by the band count, rounded up (tall bands: as high as the
// page, its width so divided), so the last band may reach past the page.
// The origins are the bands' top-left corners in order.
struct BandPlan {
    SIZEL band;
    std::vector<POINTL> origins;
};
TZ_EXPORT BandPlan PlanBands(SIZEL size, const PageBanding& banding);

// What the application prints, drawn page by page on request.
class TZ_EXPORT Document {
public:
    virtual ~Document() = default;
    virtual size_t PageCount() const = 0;
    virtual PageBanding Banding(size_t) const { return {}; }
    // Draws a page that is not banded, text included, into the white
    // device surface, which has the page's size.
    virtual void DrawPage(size_t page, PageSurface& surface) = 0;
    // Size of a page in device pixels.
    virtual SIZEL PageSize(size_t page) const = 0;
    // Draws the graphics of a banded page that fall into the white band,
    // whose top-left corner lies at `origin` of the page.
    virtual void DrawBand(size_t, POINTL, BandSurface&) {}
    // The text of a banded page, drawn into each band after its graphics
    // through the TextOut hook.
    virtual std::vector<TextRun> Text(size_t) const { return {}; }
};

class TZ_EXPORT Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the plug-in library, creates its IPrintOemUni object through
    // CLSID_OEMRENDER and publishes the driver interface. False with Error().
    bool Load(const std::string& pluginPath);
    // Releases the object, asks DllCanUnloadNow and unloads the library.
    // Returns the DllCanUnloadNow answer given just before unloading.
    HRESULT Unload();
    const std::string& Error() const { return error_; }
    IPrintOemUni* Plugin() const { return plugin_; }
    const tz::com::Server& Server() const { return server_; }

    // GetInfo for a DWORD answer; hr is the plug-in's answer.
    HRESULT GetInfoDword(DWORD mode, DWORD& value);
    // The implemented-method answers for kPluginMethodNames.
    std::vector<std::pair<std::string, bool>> ImplementedMethods();

    // The printer the host works for, opened in the spooler of the machine;
    // its handle goes into the DEVMODE parameter block and DEVOBJ.
    bool OpenPrinter(const std::u16string& printerName);
    // A printer that is not in the spooler (a job into a file on a machine
    // without it): no handle goes to the plug-in, and PrintDocument queues
    // its job, while it runs, in a printer of that name and driver that
    // this process alone sees (tz::spooler::AddProcessPrinter), so that the
    // spooler answers the plug-in about the job as it does for a queue.
    void NamePrinter(const std::u16string& printerName, const std::u16string& driverName) {
        devmode_.NamePrinter(printerName);
        namedDriver_ = driverName;
    }

    // The public DEVMODE and the private one, as UNIDRV keeps them.
    DEVMODEW& PublicDevmode() { return devmode_.Public(); }
    std::vector<BYTE>& PrivateDevmode() { return devmode_.Private(); }

    // The four DevMode operations. Size sizes the private buffer; Default
    // fills it; Convert and Merge take `in` as the incoming private DEVMODE
    // (null: the host's current one) into the host's buffer.
    HRESULT DevModeSize(DWORD& size);
    HRESULT DevModeDefault();
    HRESULT DevModeConvert(const void* in);
    HRESULT DevModeMerge(const void* in);
    HRESULT DevModeCall(DWORD mode, OEMDMPARAM& param);

    // EnableDriver: the plug-in's hook table as it handed it over.
    HRESULT EnableDriver();
    const DRVENABLEDATA& PluginTable() const { return pluginTable_; }
    // EnablePDEV with UNIDRV's table (default: UnidrvDdiTable()) and GDIINFO
    // (null: none). The DEVOBJ then carries the plug-in's record.
    HRESULT EnablePDEV(const std::vector<DRVFN>* unidrvTable = nullptr, GDIINFO* gdiInfo = nullptr);
    HRESULT DisablePDEV();
    HRESULT DisableDriver();
    DEVOBJ& DevObj() { return devobj_; }

    // Prints one document: the job is queued in the printer's spooler store
    // while StartDoc, StartPage and SendPage for each page, and EndDoc run
    // through the plug-in's hooks (UNIDRV's own function where it hooks
    // none). False with Error() when a hook failed.
    bool PrintDocument(const std::u16string& document, std::vector<PageSurface>& pages);
    // The same for an application's document: a page that is not banded is
    // drawn into the device surface after its StartPage and sent with
    // SendPage; a banded page gets StartBanding, then each band is drawn
    // (graphics, then text through the TextOut hook) and handed over with
    // NextBand until UNIDRV answers the origin (-1, -1). No SendPage
    // follows a banded page. Error() names the first hook that failed, its
    // page and the last error it left.
    bool PrintDocument(const std::u16string& document, Document& pages);
    // Where the last PrintDocument failed, and the Win32 error it was left
    // with (0 when none was left): StartDocPrinterW refused the job, a hook
    // of the plug-in failed, a spool write was not taken, or
    // EndDocPrinter's road to the printer did not take the job.
    enum class FailedStep { None, StartDoc, Hook, SpoolWrite, EndDoc };
    FailedStep Failure() const { return failedStep_; }
    DWORD FailureCode() const { return failedCode_; }
    // The surface that the hooks get for a page or a band.
    SURFOBJ SurfaceFor(PageSurface& page);
    SURFOBJ SurfaceFor(BandSurface& band);

    // UNIDRV's band plan for the page being banded: the origins its
    // DrvStartBanding and DrvNextBand hand out, one after another, then
    // (-1, -1). Set by PrintDocument; tests may set their own.
    void SetBandOrigins(std::vector<POINTL> origins);
    POINTL NextBandOrigin();
    // All spool writes one after another: the job stream.
    std::string SpoolStream() const;
    // Where the job's spool writes go: collected in SpoolWrites() (the
    // default), or, once set, as on a spooler: PrintDocument starts the job
    // with StartDocPrinterW, every write goes to WritePrinter (the job's
    // spool file; nothing is kept in the host) and EndDocPrinter after
    // EndDoc carries the job to the printer; a job the printer did not take
    // fails PrintDocument.
    void SpoolToPrinter(bool on) { spoolToPrinter_ = on; }
    // Or into the caller's sink (a file the job stream is written to); a
    // sink that answers false fails the job.
    using SpoolSink = std::function<bool(const void* bytes, DWORD size)>;
    void SetSpoolSink(SpoolSink sink) { spoolSink_ = std::move(sink); }
    // One spool write, where the writes go; the bytes taken.
    DWORD Spool(const void* bytes, DWORD size);

    // The plug-in's hook for a DDI index, or null when it hooks none.
    PFN Hook(ULONG ddiIndex) const;

    // What UNIDRV's functions were asked to do, by DDI index, in order.
    std::vector<ULONG>& DdiCalls() { return ddiCalls_; }
    // Every spool write, one element a call.
    std::vector<std::string>& SpoolWrites() { return spoolWrites_; }

    // The host whose functions are running (UNIDRV's DDI functions take no
    // host argument).
    static Host* Current();

private:
    // The job's copies ahead of its first page (nothing for one copy).
    void SendJobSetup();
    class DriverInterface;
    bool PrintBandedPage(Document& pages, size_t page, SIZEL size, const PageBanding& banding,
                         PageSurface& device);
    void DrawText(const TextRun& run, POINTL bandOrigin, SURFOBJ& so);
    template <typename Fn, typename... Args>
    BOOL CallHook(ULONG index, Args... args);
    // Notes the first failing hook of a document (with the last error it
    // left); answers `ok`.
    bool Checked(BOOL ok, const char* hook, size_t page);

    tz::com::Server server_;
    IPrintOemUni* plugin_ = nullptr;
    std::unique_ptr<DriverInterface> driver_;
    std::string error_;
    std::string firstFailure_;  // of the document being printed
    DWORD firstFailureCode_ = 0;
    FailedStep failedStep_ = FailedStep::None;
    DWORD failedCode_ = 0;
    PluginDevmode devmode_;
    DRVENABLEDATA pluginTable_{};
    std::vector<DRVFN> unidrvTable_;
    DRVENABLEDATA unidrvData_{};
    DRVPROCS procs_{};
    DEVOBJ devobj_{};
    bool pdevEnabled_ = false;
    std::vector<ULONG> ddiCalls_;
    std::vector<std::string> spoolWrites_;
    bool spoolToPrinter_ = false;
    SpoolSink spoolSink_;
    bool spoolFailed_ = false;
    DWORD spoolError_ = 0;
    std::u16string namedDriver_;  // the driver of a printer without a queue
    std::vector<POINTL> bandOrigins_;
    size_t nextBand_ = 0;
};

}  // namespace tz::unidrv
