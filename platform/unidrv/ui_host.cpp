#include "platform/unidrv/ui_host.h"

#include <dlfcn.h>

#include "platform/base/memory.h"

namespace tz::unidrv {

// UNIDRV's user interface as the plug-in sees it after
// PublishDriverInterface. The plug-ins of this package call none of its
// services.
class UiHost::DriverInterface final : public IPrintOemDriverUI {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUI)) {
            *ppv = static_cast<IPrintOemDriverUI*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
    LONG References() const { return refs_; }

    HRESULT DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return E_NOTIMPL; }
    HRESULT DrvUpdateUISetting(PVOID, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

private:
    LONG refs_ = 0;
};

UiHost::UiHost() : driver_(std::make_unique<DriverInterface>()), heap_(HeapCreate(0, 0, 0)) {
    uiObject_.cbSize = sizeof uiObject_;
}

UiHost::~UiHost() {
    Unload();
    if (heap_ != nullptr) HeapDestroy(heap_);
}

LONG UiHost::DriverInterfaceReferences() const { return driver_->References(); }

bool UiHost::Load(const std::string& pluginPath) {
    error_.clear();
    if (!server_.Load(pluginPath)) {
        error_ = server_.Error();
        return false;
    }
    Dl_info info{};
    void* object = nullptr;
    HRESULT hr = server_.CreateInstance(CLSID_OEMUI, IID_IPrintOemUI, &object);
    if (FAILED(hr) || object == nullptr) {
        error_ = "the plug-in refused to create its IPrintOemUI object";
        server_.Unload();
        return false;
    }
    plugin_ = static_cast<IPrintOemUI*>(object);
    // UNIDRV passes the plug-in's module: where its library lies in memory.
    if (dladdr(*reinterpret_cast<void**>(plugin_), &info) != 0) module_ = info.dli_fbase;
    hr = plugin_->PublishDriverInterface(static_cast<IUnknown*>(driver_.get()));
    if (FAILED(hr)) {
        error_ = "the plug-in refused UNIDRV's driver interface";
        Unload();
        return false;
    }
    return true;
}

HRESULT UiHost::Unload() {
    HRESULT canUnload = S_OK;
    if (plugin_ != nullptr) {
        plugin_->Release();
        plugin_ = nullptr;
    }
    if (server_.Loaded()) {
        canUnload = server_.CanUnloadNow();
        server_.Unload();
    }
    module_ = nullptr;
    return canUnload;
}

HRESULT UiHost::GetInfoDword(DWORD mode, DWORD& value) {
    DWORD needed = 0;
    value = 0;
    return plugin_->GetInfo(mode, &value, sizeof value, &needed);
}

OEMCUIPPARAM UiHost::DocumentItemBlock(POPTITEM driverItems, DWORD driverItemCount) {
    OEMCUIPPARAM block{};
    block.cbSize = sizeof block;
    block.poemuiobj = &uiObject_;
    block.hPrinter = devmode_.Printer();
    pagePrinterName_ = devmode_.PrinterName();
    block.pPrinterName = pagePrinterName_.data();
    block.hModule = module_;
    block.hOEMHeap = heap_;
    block.pPublicDM = &devmode_.Public();
    block.pOEMDM = devmode_.Private().empty() ? nullptr : devmode_.Private().data();
    block.pDrvOptItems = driverItems;
    block.cDrvOptItems = driverItemCount;
    return block;
}

OEMUIPSPARAM& UiHost::PageBlock() {
    pageBlock_ = OEMUIPSPARAM{};
    pageBlock_.cbSize = sizeof pageBlock_;
    pageBlock_.poemuiobj = &uiObject_;
    pageBlock_.hPrinter = devmode_.Printer();
    pagePrinterName_ = devmode_.PrinterName();
    pageBlock_.pPrinterName = pagePrinterName_.data();
    pageBlock_.hModule = module_;
    pageBlock_.hOEMHeap = heap_;
    pageBlock_.pPublicDM = &devmode_.Public();
    pageBlock_.pOEMDM = devmode_.Private().empty() ? nullptr : devmode_.Private().data();
    return pageBlock_;
}

PROPSHEETUI_INFO UiHost::SheetBlock(WORD reason, PFNCOMPROPSHEET pfn, HANDLE hComPropSheet) {
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.Reason = reason;
    info.pfnComPropSheet = pfn != nullptr ? pfn : &RecordingSheetFunction;
    info.hComPropSheet = pfn != nullptr ? hComPropSheet : static_cast<HANDLE>(this);
    info.lParamInit = reinterpret_cast<LPARAM>(&PageBlock());
    return info;
}

LONG_PTR UiHost::RecordingSheetFunction(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    auto* host = static_cast<UiHost*>(hComPropSheet);
    if (host == nullptr) return 0;
    host->sheetCalls_.push_back({function, lParam1, lParam2});
    // A handle for every page or item tree added: its place in the calls.
    return static_cast<LONG_PTR>(host->sheetCalls_.size());
}

}  // namespace tz::unidrv
