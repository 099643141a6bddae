// A host that drives a rendering plug-in as UNIDRV does: it loads the plug-in
// by its exports, creates its object through the class factory, publishes
// UNIDRV's driver interface, asks the capability questions, runs the private
// DEVMODE operations, enables the driver and a PDEV with UNIDRV's own DDI
// table, and collects what the plug-in writes to the spool.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/unidrv/printoem.h"

namespace tz::unidrv {

// The methods whose implementation UNIDRV asks about, in the order it asks.
extern const std::vector<std::string> kPluginMethodNames;

// UNIDRV's own DDI functions, one for each index that a plug-in may hook.
// Each records its index in the current host's call log and succeeds.
TZ_EXPORT std::vector<DRVFN> UnidrvDdiTable();

// A page as UNIDRV renders it without banding: a 1-bit surface, rows top
// first, each padded to 32 bits, bit 1 white and 0 black.
class TZ_EXPORT PageSurface {
public:
    PageSurface(LONG width, LONG height);  // all white
    LONG Width() const { return width_; }
    LONG Height() const { return height_; }
    size_t Stride() const { return stride_; }
    std::vector<BYTE>& Bits() { return bits_; }
    void SetPixel(LONG x, LONG y, bool black);
    bool IsBlack(LONG x, LONG y) const;

private:
    LONG width_;
    LONG height_;
    size_t stride_;
    std::vector<BYTE> bits_;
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

    // The public DEVMODE and the private one, as UNIDRV keeps them.
    DEVMODEW& PublicDevmode() { return publicDm_; }
    std::vector<BYTE>& PrivateDevmode() { return privateDm_; }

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
    // The surface that the hooks get for a page.
    SURFOBJ SurfaceFor(PageSurface& page);
    // All spool writes one after another: the job stream.
    std::string SpoolStream() const;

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
    class DriverInterface;
    HRESULT DevModeFrom(DWORD mode, const void* in);
    template <typename Fn, typename... Args>
    BOOL CallHook(ULONG index, Args... args);

    tz::com::Server server_;
    IPrintOemUni* plugin_ = nullptr;
    std::unique_ptr<DriverInterface> driver_;
    std::string error_;
    HANDLE printer_ = nullptr;
    std::u16string printerName_;
    DEVMODEW publicDm_{};
    std::vector<BYTE> privateDm_;
    DRVENABLEDATA pluginTable_{};
    std::vector<DRVFN> unidrvTable_;
    DRVENABLEDATA unidrvData_{};
    DRVPROCS procs_{};
    DEVOBJ devobj_{};
    bool pdevEnabled_ = false;
    std::vector<ULONG> ddiCalls_;
    std::vector<std::string> spoolWrites_;
};

// A public DEVMODE as a new printer has it: A4 portrait, 600 dpi, one copy.
TZ_EXPORT DEVMODEW DefaultPublicDevmode(const std::u16string& deviceName);

}  // namespace tz::unidrv
