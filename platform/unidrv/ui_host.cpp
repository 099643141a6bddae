/*
 * Hosts a UI plug-in. Load opens its library through server_, creates its IPrintOemUI object under
 * CLSID_OEMUI, records the module base and publishes DriverInterface, and Unload undoes this in
 * reverse. The parameter blocks are rebuilt from devmode_, heap_, uiObject_ and pagePrinterName_
 * on every call, so their pointers follow the current buffers. ShowDocumentSheet asks the plug-in
 * for its items twice, once for the count and once to fill them. It builds a DocumentTree, runs
 * the sheet with TreeCallback, and on OK or Apply writes the selections into the public DEVMODE
 * and saves the user's defaults. ShowDeviceSheet adds a general page that can open the document
 * sheet.
 */
#include "platform/unidrv/ui_host.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/base/memory.h"
#include "platform/cpsui/common_sheet.h"
#include "platform/spooler/user_devmode.h"
#include "platform/unidrv/document_tree.h"
#include "platform/unidrv/general_page.h"

namespace tz::unidrv {

// UNIDRV's user interface as the plug-in sees it after
// PublishDriverInterface. The plug-ins of this package call none of its
// services.
class UiHost::DriverInterface final : public IPrintOemDriverUI {
public:
    // Only IUnknown and IPrintOemDriverUI are answered, both with the same pointer. Each answer
    // adds one reference.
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
    // The count is only kept, never acted on: Release never deletes, because driver_ owns the
    // object. DriverInterfaceReferences exposes the count so callers can check the plug-in's
    // balance.
    ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
    LONG References() const { return refs_; }

    // Each of the three services answers E_NOTIMPL.
    HRESULT DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return E_NOTIMPL; }
    HRESULT DrvUpdateUISetting(PVOID, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

private:
    LONG refs_ = 0;
};

UiHost::UiHost() : driver_(std::make_unique<DriverInterface>()), heap_(HeapCreate(0, 0, 0)) {
    uiObject_.cbSize = sizeof uiObject_;
}

// Unload runs first, so the plug-in object and its library are gone before the heap it was given
// as hOEMHeap is destroyed.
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
    // On failure the library is unloaded again, so a failed Load keeps nothing loaded.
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
        // Unload releases the object and the library and resets module_.
        Unload();
        return false;
    }
    return true;
}

// Returns the library's CanUnloadNow answer, or S_OK when no library was loaded. The object is
// released while its code is still mapped.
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

// value is zeroed first, so a plug-in that writes nothing leaves 0. needed is discarded. plugin_
// must be loaded.
HRESULT UiHost::GetInfoDword(DWORD mode, DWORD& value) {
    DWORD needed = 0;
    value = 0;
    return plugin_->GetInfo(mode, &value, sizeof value, &needed);
}

// pPrinterName is a non-const PWSTR that must outlive this call, so it points into the member copy
// pagePrinterName_. Each call rewrites that copy. pOEMDM is null while there is no private part.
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

// Returned by reference to the member because lParamInit and GeneralPageSite keep its address
// after the call. Each call resets every field.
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

// Without pfn, the host itself is the handle and RecordingSheetFunction the function, so the
// plug-in's calls are recorded instead of reaching a real sheet.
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

// Each call is recorded. The returned handle is the number of calls so far, so the first call
// returns 1 and the second 2, and a handle is never 0.
LONG_PTR UiHost::RecordingSheetFunction(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    auto* host = static_cast<UiHost*>(hComPropSheet);
    if (host == nullptr) return 0;
    host->sheetCalls_.push_back({function, lParam1, lParam2});
    // The page description is copied, because the caller's structure need not outlive the call.
    if (function == CPSFUNC_ADD_PROPSHEETPAGEW && lParam1 != 0)
        host->addedPages_.push_back(*reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
    // A handle for every page or item tree added: its place in the calls.
    return static_cast<LONG_PTR>(host->sheetCalls_.size());
}

// ---- the sheets ------------------------------------------------------------------

// What UNIDRV holds while Printing Preferences are open.
struct UiHost::OpenSheet {
    std::unique_ptr<DocumentTree> tree;
    OEMCUIPPARAM items{};
};

// UserData is the host, set by ShowDocumentSheet, and sheet_ is non-null only while that sheet is
// showing.
LONG UiHost::TreeCallback(PCPSUICBPARAM param) {
    auto* host = reinterpret_cast<UiHost*>(param->UserData);
    if (host == nullptr || host->sheet_ == nullptr) return CPSUICB_ACTION_NONE;
    OpenSheet& sheet = *host->sheet_;
    // A new paper is the public DEVMODE's at once, as the plug-in reads it.
    if (param->Reason == CPSUICB_REASON_SEL_CHANGED && param->pCurItem != nullptr &&
        param->pCurItem->DMPubID == DMPUB_FORMNAME)
        host->PublicDevmode().dmPaperSize = DocumentTree::PaperOfPosition(param->pCurItem->Sel);
    LONG action = CPSUICB_ACTION_NONE;
    // The plug-in's callback runs after the paper change is written, so it sees the new paper.
    if (sheet.items.OEMCUIPCallback != nullptr) action = sheet.items.OEMCUIPCallback(param, &sheet.items);
    // Apply does the same as OK in ShowDocumentSheet: it writes the public DEVMODE, takes the
    // selections and saves them.
    if (param->Reason == CPSUICB_REASON_APPLYNOW) {
        sheet.tree->ApplyToPublic(host->PublicDevmode());
        host->options_ = sheet.tree->Selections();
        host->SaveUserDefaults();
    }
    return action;
}

INT_PTR UiHost::ShowDocumentSheet(HWND parent) {
    // The plug-in first says how many items it adds, then fills them.
    OEMCUIPPARAM count = DocumentItemBlock(nullptr, 0);
    // The count request passes no item slots. If it fails, the tree gets no plug-in slots.
    if (FAILED(CommonUIProp(OEMCUIP_DOCPROP, count))) count.cOEMOptItems = 0;
    OpenSheet open;
    open.tree = std::make_unique<DocumentTree>(PublicDevmode(), options_, count.cOEMOptItems);
    DocumentTree& tree = *open.tree;
    open.items = DocumentItemBlock(tree.DriverItems(), tree.DriverCount());
    open.items.pOEMOptItems = tree.PluginCount() ? tree.PluginItems() : nullptr;
    open.items.cOEMOptItems = tree.PluginCount();
    // If filling fails, the callback is dropped so TreeCallback never calls into items the plug-in
    // did not set up.
    if (tree.PluginCount() && FAILED(CommonUIProp(OEMCUIP_DOCPROP, open.items))) open.items.OEMCUIPCallback = nullptr;
    tree.HideEmptyPluginSlots();
    // sheet_ points at this local and is cleared before the return, so TreeCallback can reach it
    // only while the sheet shows.
    sheet_ = &open;

    tz::cpsui::Sheet sheet(PagePrinterTitle(u"打印首选项"));
    PROPSHEETUI_INFO info = sheet.Info(reinterpret_cast<LPARAM>(&PageBlock()));
    COMPROPSHEETUI ui{};
    ui.cbSize = sizeof ui;
    ui.UserData = reinterpret_cast<ULONG_PTR>(this);
    ui.pfnCallBack = &TreeCallback;
    ui.pOptItem = tree.Items();
    ui.cOptItem = tree.Count();
    static char16_t kTreeName[] = u"高级";
    ui.pOptItemName = kTreeName;
    DWORD pages = 0;
    tz::cpsui::ComPropSheet(info.hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&ui),
                            reinterpret_cast<LPARAM>(&pages));
    // The plug-in adds its pages after the item tree, so the tree's page comes first.
    plugin_->DocumentPropertySheets(&info, 0);
    const INT_PTR answer = sheet.Show(parent);
    // An answer of 1 means OK. Any other answer leaves the DEVMODE, options and saved defaults
    // unchanged.
    if (answer == 1) {
        tree.ApplyToPublic(PublicDevmode());
        options_ = tree.Selections();
        SaveUserDefaults();
    }
    sheet_ = nullptr;
    return answer;
}

INT_PTR UiHost::ShowDeviceSheet(HWND parent) {
    tz::cpsui::Sheet sheet(PagePrinterTitle(u"属性"));
    PROPSHEETUI_INFO info = sheet.Info(reinterpret_cast<LPARAM>(&PageBlock()));
    // 首选项 shows Printing Preferences over the properties, on the same
    // DEVMODEs; the page block is made anew for that sheet and again after.
    GeneralPageSite site;
    site.block = &pageBlock_;
    // Showing preferences rebuilds pageBlock_ through sheet.Info, so the block is reset again here
    // before the properties sheet goes on.
    site.preferences = [this](HWND page) {
        ShowDocumentSheet(GetParent(page));
        PageBlock();
    };
    site.printTestPage = testPage_;
    PROPSHEETPAGEW general = GeneralPage(site);
    tz::cpsui::ComPropSheet(info.hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&general), 0);
    plugin_->DevicePropertySheets(&info, 0);
    return sheet.Show(parent);
}

// Fails and changes nothing when no record exists or its public part is not exactly
// sizeof(DEVMODEW). Otherwise the public DEVMODE and the options are taken even when the private
// part is empty or the merge fails, and in that case the result is false.
bool UiHost::LoadUserDefaults() {
    tz::spooler::UserDevmode kept;
    if (!tz::spooler::LoadUserDevmode(devmode_.PrinterName(), kept) || kept.publicDm.size() != sizeof(DEVMODEW))
        return false;
    std::memcpy(&PublicDevmode(), kept.publicDm.data(), sizeof(DEVMODEW));
    options_ = kept.options;
    // The plug-in checks the kept record as UNIDRV asks it to merge one.
    return !kept.privateDm.empty() && SUCCEEDED(DevModeMerge(kept.privateDm.data()));
}

bool UiHost::SaveUserDefaults() {
    tz::spooler::UserDevmode kept;
    const auto* dm = reinterpret_cast<const BYTE*>(&PublicDevmode());
    kept.publicDm.assign(dm, dm + sizeof(DEVMODEW));
    kept.privateDm = PrivateDevmode();
    kept.options = options_;
    if (tz::spooler::SaveUserDevmode(devmode_.PrinterName(), kept)) return true;
    // If SaveUserDevmode set no error, ERROR_WRITE_FAULT is stored, so a failed save always leaves
    // a nonzero code.
    saveError_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
    return false;
}

// For printer "P1" and what "X" the result is "P1 X".
std::u16string UiHost::PagePrinterTitle(const std::u16string& what) const {
    return devmode_.PrinterName() + u" " + what;
}

}  // namespace tz::unidrv
