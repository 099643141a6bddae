/*
 * Plays UNIDRV's part toward a rendering plug-in. Host loads the plug-in's COM server, creates its
 * IPrintOemUni and hands it a DriverInterface, whose only working service, DrvWriteSpoolBuf,
 * appends to the host's spool writes. UnidrvDdiTable is built from UnidrvFunction templates, which
 * log each DDI index to Host::Current(), the process-wide pointer that the latest Host set.
 * EnablePDEV gives the plug-in that table, and Hook searches the table the plug-in returned from
 * EnableDriver. Every plug-in call dereferences plugin_ unchecked, so Load must succeed first.
 */
#include "platform/unidrv/host.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/spooler/spooler.h"

namespace tz::unidrv {

// ImplementedMethods asks about these names in exactly this order.
const std::vector<std::string> kPluginMethodNames = {
    "GetInfo",         "DevMode",          "EnableDriver",     "DisableDriver",      "EnablePDEV",
    "DisablePDEV",     "ResetPDEV",        "DriverDMS",        "CommandCallback",    "ImageProcessing",
    "FilterGraphics",  "Compression",      "HalftonePattern",  "MemoryUsage",        "TTYGetInfo",
    "DownloadFontHeader", "DownloadCharGlyph", "TTDownloadMethod", "OutputCharStr",  "SendFontCmd",
    "TextOutAsBitmap",
};

namespace {

// Set by each Host's constructor; a destructor clears it only if it still points at that host.
Host* g_current = nullptr;

// UNIDRV's own function for one DDI index: logs the call and succeeds.
template <ULONG Index, typename Fn>
struct UnidrvFunction;
// Generic DDI function: logs its index when a host is current, then answers null for a pointer
// result and TRUE for any other.
template <ULONG Index, typename R, typename... Args>
struct UnidrvFunction<Index, R (*)(Args...)> {
    static R Call(Args...) {
        if (Host* host = Host::Current()) host->DdiCalls().push_back(Index);
        if constexpr (std::is_pointer_v<R>)
            return nullptr;
        else
            return static_cast<R>(TRUE);
    }
};

// UNIDRV bands a page by its plan: StartBanding and each NextBand hand out
// the next band's origin, (-1, -1) after the last band.
template <>
struct UnidrvFunction<INDEX_DrvStartBanding, PFN_DrvStartBanding> {
    // With no current host or no output point it fails without logging. Otherwise it hands out the
    // next origin from the host's plan, ending at (-1, -1).
    static BOOL Call(SURFOBJ*, POINTL* pptl) {
        Host* host = Host::Current();
        if (host == nullptr || pptl == nullptr) return FALSE;
        host->DdiCalls().push_back(INDEX_DrvStartBanding);
        *pptl = host->NextBandOrigin();
        return TRUE;
    }
};
template <>
struct UnidrvFunction<INDEX_DrvNextBand, PFN_DrvNextBand> {
    // Same as StartBanding: each call takes the next origin from the same plan.
    static BOOL Call(SURFOBJ*, POINTL* pptl) {
        Host* host = Host::Current();
        if (host == nullptr || pptl == nullptr) return FALSE;
        host->DdiCalls().push_back(INDEX_DrvNextBand);
        *pptl = host->NextBandOrigin();
        return TRUE;
    }
};

// UNIDRV's text output with the stand-in font: each character but the space
// is a solid block of its cell (the cell without its last fifth across and
// down) in the foreground colour, clipped to the surface.
template <>
struct UnidrvFunction<INDEX_DrvTextOut, PFN_DrvTextOut> {
    // The call is logged before the argument checks, so a failed call still appears in DdiCalls.
    static BOOL Call(SURFOBJ* pso, STROBJ* pstro, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ* pboFore,
                     BRUSHOBJ*, POINTL*, MIX) {
        if (Host* host = Host::Current()) host->DdiCalls().push_back(INDEX_DrvTextOut);
        if (pso == nullptr || pstro == nullptr || pso->pvBits == nullptr) return FALSE;
        // Only the low 24 bits of the solid colour count; with no foreground brush the colour is
        // 0, black.
        const ULONG color = pboFore != nullptr ? pboFore->iSolidColor & 0xFFFFFF : 0;
        const LONG cell = static_cast<LONG>(pstro->ulCharInc);
        const RECTL box = pstro->rclBkGround;
        // The last fifth is cut by integer division; for example cell 10 by background height 20
        // gives an 8 by 16 block.
        const LONG glyphW = cell - cell / 5;
        const LONG glyphH = (box.bottom - box.top) - (box.bottom - box.top) / 5;
        // Any format other than BMF_24BPP is written as 1 bit per pixel.
        const bool rgb = pso->iBitmapFormat == BMF_24BPP;
        auto* bits = static_cast<BYTE*>(pso->pvBits);
        for (ULONG g = 0; g < pstro->cGlyphs; ++g) {
            // Spaces can only be skipped when the string is given; without it every glyph is
            // drawn.
            if (pstro->pwszOrg != nullptr && pstro->pwszOrg[g] == u' ') continue;
            // Glyph g starts g cells right of the background's left edge. The block is clipped to
            // the surface on all four sides, and one wholly outside gives an empty range.
            const LONG x0 = std::max<LONG>(box.left + static_cast<LONG>(g) * cell, 0);
            const LONG x1 = std::min<LONG>(box.left + static_cast<LONG>(g) * cell + glyphW, pso->sizlBitmap.cx);
            const LONG y0 = std::max<LONG>(box.top, 0);
            const LONG y1 = std::min<LONG>(box.top + glyphH, pso->sizlBitmap.cy);
            for (LONG y = y0; y < y1; ++y) {
                // Row offset uses lDelta, the surface's stride.
                BYTE* row = bits + static_cast<size_t>(y) * static_cast<size_t>(pso->lDelta);
                for (LONG x = x0; x < x1; ++x) {
                    if (rgb) {
                        // The bytes go out low byte first, so 0x00BBGGRR is stored red, green,
                        // blue, the order BandSurface uses.
                        row[x * 3] = static_cast<BYTE>(color & 0xFF);
                        row[x * 3 + 1] = static_cast<BYTE>((color >> 8) & 0xFF);
                        row[x * 3 + 2] = static_cast<BYTE>((color >> 16) & 0xFF);
                    } else if (color == 0xFFFFFF) {
                        row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                    } else {
                        row[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
                    }
                }
            }
        }
        return TRUE;
    }
};

// Pairs a DDI index with the Call of the template for that index and its function type, cast to
// PFN.
#define UNIDRV_FN(name) DRVFN{INDEX_##name, reinterpret_cast<PFN>(&UnidrvFunction<INDEX_##name, PFN_##name>::Call)}

// Declared here because its body follows the DriverInterface class.
DWORD WriteSpoolBufProc(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize);

}  // namespace

// Builds 29 entries, one for each DDI index listed.
std::vector<DRVFN> UnidrvDdiTable() {
    return {
        UNIDRV_FN(DrvRealizeBrush),   UNIDRV_FN(DrvDitherColor),    UNIDRV_FN(DrvStrokePath),
        UNIDRV_FN(DrvFillPath),       UNIDRV_FN(DrvStrokeAndFillPath), UNIDRV_FN(DrvPaint),
        UNIDRV_FN(DrvBitBlt),         UNIDRV_FN(DrvCopyBits),       UNIDRV_FN(DrvStretchBlt),
        UNIDRV_FN(DrvTextOut),        UNIDRV_FN(DrvEscape),         UNIDRV_FN(DrvQueryFont),
        UNIDRV_FN(DrvQueryFontTree),  UNIDRV_FN(DrvQueryFontData),  UNIDRV_FN(DrvLineTo),
        UNIDRV_FN(DrvSendPage),       UNIDRV_FN(DrvStartPage),      UNIDRV_FN(DrvEndDoc),
        UNIDRV_FN(DrvStartDoc),       UNIDRV_FN(DrvGetGlyphMode),   UNIDRV_FN(DrvFontManagement),
        UNIDRV_FN(DrvQueryAdvanceWidths), UNIDRV_FN(DrvStartBanding), UNIDRV_FN(DrvNextBand),
        UNIDRV_FN(DrvGradientFill),   UNIDRV_FN(DrvStretchBltROP),  UNIDRV_FN(DrvPlgBlt),
        UNIDRV_FN(DrvAlphaBlend),     UNIDRV_FN(DrvTransparentBlt),
    };
}
#undef UNIDRV_FN

// UNIDRV's core driver object as the plug-in sees it after
// PublishDriverInterface.
class Host::DriverInterface final : public IPrintOemDriverUni {
public:
    explicit DriverInterface(Host& host) : host_(host) {}

    // IUnknown and IPrintOemDriverUni answer the same pointer and take a reference.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUni)) {
            *ppv = static_cast<IPrintOemDriverUni*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count only tracks references; Release never deletes, since the Host's unique_ptr owns
    // the object.
    ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
    LONG References() const { return refs_; }

    // Each write becomes one element of spoolWrites_, and the whole size is reported as taken.
    HRESULT DrvWriteSpoolBuf(PDEVOBJ, PVOID pBuffer, DWORD cbSize, DWORD* pdwResult) override {
        host_.spoolWrites_.emplace_back(static_cast<const char*>(pBuffer), cbSize);
        if (pdwResult != nullptr) *pdwResult = cbSize;
        return S_OK;
    }
    // The plug-ins of this package use no other service of the core driver.
    HRESULT DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                          MIX) override {
        return E_NOTIMPL;
    }
    HRESULT DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

private:
    Host& host_;
    LONG refs_ = 0;
};

namespace {
// The plain-function route of DRVPROCS. With no current host nothing is recorded and 0 bytes are
// reported.
DWORD WriteSpoolBufProc(PDEVOBJ, PVOID pBuffer, DWORD cbSize) {
    Host* host = Host::Current();
    if (host == nullptr) return 0;
    host->SpoolWrites().emplace_back(static_cast<const char*>(pBuffer), cbSize);
    return cbSize;
}
}  // namespace

Host* Host::Current() { return g_current; }

// The DEVOBJ points at the devmode's public DEVMODE and at procs_, both members, so they stay
// valid for the host's lifetime.
Host::Host() : driver_(std::make_unique<DriverInterface>(*this)) {
    g_current = this;
    procs_.DrvWriteSpoolBuf = &WriteSpoolBufProc;
    devobj_.dwSize = sizeof(DEVOBJ);
    devobj_.pPublicDM = &devmode_.Public();
    devobj_.pDrvProcs = &procs_;
}

Host::~Host() {
    // Unloads while g_current still points here, so anything the plug-in calls during teardown
    // still finds this host.
    Unload();
    if (g_current == this) g_current = nullptr;
}

// Error() is reset on every attempt. Each failure path unloads what it had loaded and leaves a
// message.
bool Host::Load(const std::string& pluginPath) {
    error_.clear();
    if (!server_.Load(pluginPath)) {
        error_ = server_.Error();
        return false;
    }
    void* object = nullptr;
    HRESULT hr = server_.CreateInstance(CLSID_OEMRENDER, IID_IPrintOemUni, &object);
    if (FAILED(hr) || object == nullptr) {
        error_ = "the plug-in refused to create its IPrintOemUni object";
        server_.Unload();
        return false;
    }
    plugin_ = static_cast<IPrintOemUni*>(object);
    // The plug-in gets the driver object as IUnknown and may query it for IPrintOemDriverUni.
    hr = plugin_->PublishDriverInterface(static_cast<IUnknown*>(driver_.get()));
    if (FAILED(hr)) {
        error_ = "the plug-in refused UNIDRV's driver interface";
        Unload();
        return false;
    }
    return true;
}

// A PDEV still enabled is disabled first. The object is released before DllCanUnloadNow is asked,
// so the answer counts that release; with nothing loaded it answers S_OK.
HRESULT Host::Unload() {
    if (pdevEnabled_) DisablePDEV();
    HRESULT canUnload = S_OK;
    if (plugin_ != nullptr) {
        plugin_->Release();
        plugin_ = nullptr;
    }
    if (server_.Loaded()) {
        canUnload = server_.CanUnloadNow();
        server_.Unload();
    }
    return canUnload;
}

// value is zeroed first, so a plug-in that fails without writing leaves 0; the size it needed is
// dropped.
HRESULT Host::GetInfoDword(DWORD mode, DWORD& value) {
    DWORD needed = 0;
    value = 0;
    return plugin_->GetInfo(mode, &value, sizeof value, &needed);
}

std::vector<std::pair<std::string, bool>> Host::ImplementedMethods() {
    std::vector<std::pair<std::string, bool>> answers;
    for (const auto& name : kPluginMethodNames) {
        // The name is copied into a writable buffer because the call takes a non-const string;
        // only S_OK counts as implemented.
        std::string text = name;
        answers.emplace_back(name, plugin_->GetImplementedMethod(text.data()) == S_OK);
    }
    return answers;
}

// The handle is copied into the DEVOBJ even when opening failed.
bool Host::OpenPrinter(const std::u16string& printerName) {
    const bool opened = devmode_.OpenPrinter(printerName);
    devobj_.hPrinter = devmode_.Printer();
    return opened;
}

HRESULT Host::DevModeCall(DWORD mode, OEMDMPARAM& param) { return plugin_->DevMode(mode, &param); }

HRESULT Host::DevModeSize(DWORD& size) {
    const HRESULT hr = devmode_.Size(plugin_, size);
    // pOEMDM is set only here, from the private buffer as the size call left it, and is null when
    // that buffer is empty.
    if (SUCCEEDED(hr)) devobj_.pOEMDM = devmode_.Private().empty() ? nullptr : devmode_.Private().data();
    return hr;
}

HRESULT Host::DevModeDefault() { return devmode_.Default(plugin_); }

HRESULT Host::DevModeConvert(const void* in) { return devmode_.Convert(plugin_, in); }

HRESULT Host::DevModeMerge(const void* in) { return devmode_.Merge(plugin_, in); }

// The table is cleared first, so Hook finds no stale entries if the plug-in fails.
HRESULT Host::EnableDriver() {
    pluginTable_ = DRVENABLEDATA{};
    return plugin_->EnableDriver(DDI_DRIVER_VERSION_NT5, sizeof pluginTable_, &pluginTable_);
}

HRESULT Host::EnablePDEV(const std::vector<DRVFN>* unidrvTable, GDIINFO* gdiInfo) {
    // The table is copied into the host so that unidrvData_.pdrvfn stays valid for as long as the
    // PDEV lives.
    unidrvTable_ = unidrvTable != nullptr ? *unidrvTable : UnidrvDdiTable();
    unidrvData_.iDriverVersion = DDI_DRIVER_VERSION_NT5;
    unidrvData_.c = static_cast<ULONG>(unidrvTable_.size());
    unidrvData_.pdrvfn = unidrvTable_.empty() ? nullptr : unidrvTable_.data();
    DEVINFO devInfo{};
    PDEVOEM record = nullptr;
    WCHAR* printerName = devmode_.Public().dmDeviceName;
    // The device name comes from the public DEVMODE. A null gdiInfo is passed with size 0.
    const HRESULT hr = plugin_->EnablePDEV(&devobj_, printerName, 0, nullptr, gdiInfo != nullptr ? sizeof(GDIINFO) : 0,
                                           gdiInfo, sizeof devInfo, &devInfo, &unidrvData_, &record);
    // The record is stored even on failure, but pdevEnabled_ is set only on success, so Unload
    // disables only a PDEV that was enabled.
    devobj_.pdevOEM = record;
    pdevEnabled_ = SUCCEEDED(hr);
    return hr;
}

HRESULT Host::DisablePDEV() {
    // Cleared before the call, so a later Unload never disables twice, even if this call fails.
    pdevEnabled_ = false;
    const HRESULT hr = plugin_->DisablePDEV(&devobj_);
    devobj_.pdevOEM = nullptr;
    return hr;
}

HRESULT Host::DisableDriver() { return plugin_->DisableDriver(); }

// Returns the first entry with that index. Before EnableDriver, or after it fails, the count is 0
// and every lookup answers null.
PFN Host::Hook(ULONG ddiIndex) const {
    for (ULONG i = 0; i < pluginTable_.c; ++i)
        if (pluginTable_.pdrvfn[i].iFunc == ddiIndex) return pluginTable_.pdrvfn[i].pfn;
    return nullptr;
}

}  // namespace tz::unidrv
