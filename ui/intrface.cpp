// The COM frame of the UI plug-in: the exports, the class factory, reference
// counting, the answers to UNIDRV's capability questions and the dispatch of
// the DEVMODE, document item and property sheet calls.
#include "ui/intrface.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "common/debug_trace.h"
#include "ui/devmode.h"
#include "ui/document_items.h"
#include "ui/finger_exchange.h"
#include "platform/user/bitmap_resources.h"
#include "ui/about_picture.h"
#include "ui/page_templates.h"
#include "ui/property_sheets.h"

namespace {

HMODULE g_hModule = nullptr;
// Set when the process ends (its exit handlers run before the libraries'
// detach); an unload of the library alone leaves it clear.
bool g_processEnding = false;

void MarkProcessEnding() { g_processEnding = true; }

// Process attach: the module handle is where the library was loaded; the
// page templates are the module's resources while it is loaded.
__attribute__((constructor)) void ProcessAttach() {
    std::atexit(&MarkProcessEnding);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ProcessAttach), &info) != 0) g_hModule = info.dli_fbase;
    RegisterPageTemplates(static_cast<HINSTANCE>(g_hModule));
    tz::user::RegisterBitmapResource(static_cast<HINSTANCE>(g_hModule), IDB_ABOUT, AboutPicture());
}

// Process detach: an unloaded library takes its resources back. When the
// process ends, the other modules may already be gone and nothing of theirs
// is touched: the resources end with the process.
__attribute__((destructor)) void ProcessDetach() {
    if (g_processEnding) return;
    tz::user::UnregisterDialogTemplates(static_cast<HINSTANCE>(g_hModule));
    tz::user::UnregisterBitmapResources(static_cast<HINSTANCE>(g_hModule));
}

constexpr WCHAR kProfileName[] = u"OEMPROFILE.icm";
constexpr ULONG kProfileBytes = 32;  // the answer's size, the name and its terminator within it

// The dispatch that both property-sheet methods share.
HRESULT DispatchSheet(PPROPSHEETUI_INFO info, LPARAM lParam, bool document) {
    if (info == nullptr || info->Version != PROPSHEETUI_INFO_VERSION) {
        if (document)
            VERBOSE(ERRORTEXT("OEMDocumentPropertySheets() ERROR_INVALID_PARAMETER.\r\n"));
        else
            VERBOSE(ERRORTEXT("hrOEMDevicePropertySheets() ERROR_INVALID_PARAMETER.\r\n"));
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT:
            info->Result = document ? hrOEMDocumentPropertySheets(info, lParam) : hrOEMDevicePropertySheets(info, lParam);
            break;
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
            if (header != nullptr) header->pTitle = u"OEM UI Page";
            info->Result = TRUE;
            break;
        }
        case PROPSHEETUI_REASON_DESTROY:
            // The pages' memory belongs to UNIDRV's heap.
            info->Result = TRUE;
            break;
        case PROPSHEETUI_REASON_SET_RESULT: {
            const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
            info->Result = result != nullptr ? static_cast<ULONG_PTR>(result->Result) : 0;
            break;
        }
        default:
            info->Result = 0;
            break;
    }
    return S_OK;
}

}  // namespace

HMODULE ModuleHandle() { return g_hModule; }

// ---- exports ---------------------------------------------------------------

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                             void** ppv) {
    return GetClassObjectOf<OemUIClassFactory>(rclsid, CLSID_OEMUI, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return tz::module::CanUnloadNow(); }

// ---- plug-in object --------------------------------------------------------

IOemUI::IOemUI() : m_cRef(1), m_pOemDriverUI(nullptr) {}

IOemUI::~IOemUI() {
    // A register or identify that the sheet left behind runs in this
    // library: it ends within its own bound before the library may go.
    FinishFingerExchange();
    if (m_pOemDriverUI != nullptr) {
        m_pOemDriverUI->Release();
        m_pOemDriverUI = nullptr;
    }
}

HRESULT IOemUI::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IUnknown*>(this);
    } else if (IsEqualIID(riid, IID_IPrintOemUI)) {
        *ppv = static_cast<IPrintOemUI*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG IOemUI::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

ULONG IOemUI::Release() {
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT IOemUI::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
    if (pcbNeeded == nullptr ||
        (dwMode != OEMGI_GETSIGNATURE && dwMode != OEMGI_GETVERSION && dwMode != OEMGI_GETPUBLISHERINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    *pcbNeeded = sizeof(DWORD);
    if (cbSize < sizeof(DWORD) || pBuffer == nullptr) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    if (dwMode == OEMGI_GETPUBLISHERINFO) {
        VERBOSE(DLLTEXT("IOemUI::GetInfo() exit mode not supported.\r\r\n"));
        *pcbNeeded = 0;
        SetLastError(ERROR_NOT_SUPPORTED);
        return E_FAIL;
    }
    const DWORD value = dwMode == OEMGI_GETSIGNATURE ? OEM_SIGNATURE : OEM_VERSION;
    std::memcpy(pBuffer, &value, sizeof value);
    return S_OK;
}

HRESULT IOemUI::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) { return hrOEMDevMode(dwMode, pOemDMParam); }

HRESULT IOemUI::PublishDriverInterface(IUnknown* pIUnknown) {
    if (m_pOemDriverUI != nullptr) return S_OK;
    if (pIUnknown == nullptr) return E_FAIL;
    const HRESULT hr = pIUnknown->QueryInterface(IID_IPrintOemDriverUI, reinterpret_cast<void**>(&m_pOemDriverUI));
    if (FAILED(hr) || m_pOemDriverUI == nullptr) {
        m_pOemDriverUI = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT IOemUI::CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) {
    switch (dwMode) {
        case OEMCUIP_DOCPROP:
            VERBOSE(DLLTEXT("hrDocumentPropertyPage()\r\n"));
            return hrDocumentPropertyPage(pOemCUIPParam);
        case OEMCUIP_PRNPROP:
            // The plug-in adds no items to the printer's property tree.
            VERBOSE(DLLTEXT("hrPrinterPropertyPage(), return=E_NOTIMPL\r\n"));
            return E_NOTIMPL;
        default:
            VERBOSE(ERRORTEXT("hrOEMPropertyPage() ERROR_INVALID_PARAMETER.\r\n"));
            SetLastError(ERROR_INVALID_PARAMETER);
            return E_FAIL;
    }
}

HRESULT IOemUI::DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    return DispatchSheet(pPSUIInfo, lParam, true);
}

HRESULT IOemUI::DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    return DispatchSheet(pPSUIInfo, lParam, false);
}

HRESULT IOemUI::DevQueryPrintEx(POEMUIOBJ, PDEVQUERYPRINT_INFO, PDEVMODEW, PVOID) { return E_NOTIMPL; }

HRESULT IOemUI::DeviceCapabilities(POEMUIOBJ, HANDLE, PWSTR, WORD, PVOID, PDEVMODEW, PVOID, DWORD, DWORD*) {
    return E_NOTIMPL;
}

HRESULT IOemUI::UpgradePrinter(DWORD, PBYTE) { return E_NOTIMPL; }

HRESULT IOemUI::PrinterEvent(PWSTR, INT, DWORD, LPARAM) { return E_NOTIMPL; }

HRESULT IOemUI::DriverEvent(DWORD, DWORD, LPBYTE, LPARAM) { return E_NOTIMPL; }

// The device profile is a file on disk. Both sizes are bytes: the caller's
// buffer is checked against the whole answer before anything is copied.
HRESULT IOemUI::QueryColorProfile(HANDLE, POEMUIOBJ, PDEVMODEW, PVOID, ULONG ulQueryMode, PVOID pvProfileData,
                                  ULONG* pcbProfileData, FLONG* pflProfileData) {
    if (ulQueryMode != QCP_DEVICEPROFILE) return E_FAIL;
    if (pcbProfileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    if (pvProfileData == nullptr || *pcbProfileData < kProfileBytes) {
        *pcbProfileData = kProfileBytes;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    static_assert(sizeof kProfileName <= kProfileBytes);
    std::memset(pvProfileData, 0, kProfileBytes);
    std::memcpy(pvProfileData, kProfileName, sizeof kProfileName);
    *pcbProfileData = kProfileBytes;
    if (pflProfileData != nullptr) *pflProfileData = QCP_PROFILEDISK;
    return S_OK;
}

HRESULT IOemUI::FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) { return E_NOTIMPL; }

HRESULT IOemUI::UpdateExternalFonts(HANDLE, HANDLE, PWSTR) { return E_NOTIMPL; }
