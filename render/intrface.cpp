// The COM frame: the exports, the class factory, reference counting, the
// answers to UNIDRV's capability questions and the methods that only trace.
#include "render/intrface.h"

#include <cstring>

#include "common/debug_trace.h"
#include "render/devmode.h"
#include "render/oempdev.h"

namespace {

// The interface id as text, at most 80 characters.
const WCHAR* IdText(REFIID riid, WCHAR (&text)[81]) {
    // StringFromGUID2 returns 0 when it cannot write the id; the text is then made empty so the
    // trace still gets a terminated string.
    if (StringFromGUID2(riid, text, 81) == 0) text[0] = 0;
    return text;
}

// The names GetImplementedMethod answers S_OK for. The list includes methods that here only return
// E_NOTIMPL, and a name must match exactly, case included.
constexpr const char* kImplementedMethods[] = {
    "CommandCallback", "Compression",     "DisableDriver",  "DisablePDEV",        "DriverDMS",
    "DevMode",         "DownloadFontHeader", "DownloadCharGlyph", "EnableDriver", "EnablePDEV",
    "FilterGraphics",  "GetInfo",         "HalftonePattern", "ImageProcessing",   "MemoryUsage",
    "OutputCharStr",   "ResetPDEV",       "SendFontCmd",    "TextOutAsBitmap",    "TTDownloadMethod",
    "TTYGetInfo",
};

}  // namespace

// ---- exports ---------------------------------------------------------------

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                             void** ppv) {
    VERBOSE(DLLTEXT("DllGetClassObject:\tCreate class factory.\r\n"));
    // The shared GetClassObjectOf helper hands out an IOemCF factory when asked for
    // CLSID_OEMRENDER.
    return GetClassObjectOf<IOemCF>(rclsid, CLSID_OEMRENDER, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    VERBOSE(DLLTEXT("DllCanUnloadNow entered.\r\n"));
    return tz::module::CanUnloadNow();
}

// ---- class factory ---------------------------------------------------------

void TraceFactoryRefusal(REFIID riid) {
    WCHAR text[81];
    WARNING(DLLTEXT("IOemCF::QueryInterface %s not supported.\r\n"), IdText(riid, text));
}

// ---- plug-in object --------------------------------------------------------

IOemUni::IOemUni() : m_cRef(1), m_pOemDriverUni(nullptr) {}

// Drops the driver interface if DisableDriver did not already release it, so the reference is
// given up once.
IOemUni::~IOemUni() {
    if (m_pOemDriverUni != nullptr) {
        m_pOemDriverUni->Release();
        m_pOemDriverUni = nullptr;
    }
}

HRESULT IOemUni::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // Both accepted interfaces point at this same object. Any other id leaves null in *ppv and
    // returns E_NOINTERFACE with no reference taken.
    if (IsEqualIID(riid, IID_IUnknown)) {
        VERBOSE(DLLTEXT("IOemUni::QueryInterface IUnknown.\r\n"));
        *ppv = static_cast<IUnknown*>(this);
    } else if (IsEqualIID(riid, IID_IPrintOemUni)) {
        VERBOSE(DLLTEXT("IOemUni::QueryInterface IPrintOemUni.\r\n"));
        *ppv = static_cast<IPrintOemUni*>(this);
    } else {
        *ppv = nullptr;
        WCHAR text[81];
        WARNING(DLLTEXT("IOemUni::QueryInterface %s not supported.\r\n"), IdText(riid, text));
        return E_NOINTERFACE;
    }
    // A successful query gives the caller a reference of its own, so the count goes up by one.
    AddRef();
    return S_OK;
}

// Interlocked, so counts taken from several threads at once are not lost.
ULONG IOemUni::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

ULONG IOemUni::Release() {
    // The count starts at 1 in the constructor. The call that brings it to 0 deletes the object
    // and returns without touching any member.
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

// Only signature, version and publisher queries are known; a null pcbNeeded or any other mode
// fails with ERROR_INVALID_PARAMETER.
HRESULT IOemUni::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
    if (pcbNeeded == nullptr ||
        (dwMode != OEMGI_GETSIGNATURE && dwMode != OEMGI_GETVERSION && dwMode != OEMGI_GETPUBLISHERINFO)) {
        WARNING(DLLTEXT("IOemUni::GetInfo() exit pcbNeeded is NULL! ERROR_INVALID_PARAMETER.\r\n"));
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    if (dwMode == OEMGI_GETPUBLISHERINFO) {
        *pcbNeeded = 8;  // publisher information is never supplied
        return E_FAIL;
    }
    *pcbNeeded = sizeof(DWORD);
    // pcbNeeded is set to 4 before this check, so a caller whose buffer is missing or too small
    // still learns the size to pass.
    if (cbSize < sizeof(DWORD) || pBuffer == nullptr) {
        VERBOSE(DLLTEXT("IOemUni::GetInfo() exit insufficient buffer!\r\n"));
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    // Example: OEMGI_GETVERSION with cbSize 4 copies OEM_VERSION into the buffer; memcpy places no
    // alignment demand on pBuffer.
    const DWORD value = dwMode == OEMGI_GETSIGNATURE ? OEM_SIGNATURE : OEM_VERSION;
    std::memcpy(pBuffer, &value, sizeof value);
    return S_OK;
}

HRESULT IOemUni::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) { return hrOEMDevMode(dwMode, pOemDMParam); }

HRESULT IOemUni::EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) {
    // The BOOL from OEMEnableDriver is dropped; that function returns TRUE on its only path.
    OEMEnableDriver(DriverVersion, cbSize, pded);
    return S_OK;
}

HRESULT IOemUni::DisableDriver() {
    OEMDisableDriver();
    // Released here so that a later PublishDriverInterface takes a fresh interface instead of
    // keeping the old one.
    if (m_pOemDriverUni != nullptr) {
        m_pOemDriverUni->Release();
        m_pOemDriverUni = nullptr;
    }
    return S_OK;
}

HRESULT IOemUni::EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                            ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                            DRVENABLEDATA* pded, PDEVOEM* pDevOem) {
    POEMPDEV record = OEMEnablePDEV(pdevobj, pPrinterName, cPatterns, phsurfPatterns, cjGdiInfo, pGdiInfo,
                                    cjDevInfo, pDevInfo, pded);
    // The record reaches UNIDRV through *pDevOem; a null record, which means out of memory, is
    // reported as E_FAIL.
    if (pDevOem != nullptr) *pDevOem = record;
    return record != nullptr ? S_OK : E_FAIL;
}

HRESULT IOemUni::DisablePDEV(PDEVOBJ pdevobj) {
    OEMDisablePDEV(pdevobj);
    return S_OK;
}

HRESULT IOemUni::ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) {
    OEMResetPDEV(pdevobjOld, pdevobjNew);
    return S_OK;
}

HRESULT IOemUni::PublishDriverInterface(IUnknown* pIUnknown) {
    // The first interface obtained is kept, and later calls succeed at once without querying
    // again.
    if (m_pOemDriverUni != nullptr) return S_OK;
    if (pIUnknown == nullptr) return E_FAIL;
    const HRESULT hr = pIUnknown->QueryInterface(IID_IPrintOemDriverUni, reinterpret_cast<void**>(&m_pOemDriverUni));
    // On failure the pointer is forced back to null, so FilterGraphics sees no interface rather
    // than whatever the failed query left.
    if (FAILED(hr) || m_pOemDriverUni == nullptr) {
        m_pOemDriverUni = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT IOemUni::GetImplementedMethod(PSTR pMethodName) {
    if (pMethodName == nullptr) return S_FALSE;
    for (const char* name : kImplementedMethods)
        if (std::strcmp(name, pMethodName) == 0) return S_OK;
    return S_FALSE;
}

HRESULT IOemUni::CommandCallback(PDEVOBJ, DWORD, DWORD, PDWORD, INT* piResult) {
    // No callback command is acted on; every callback id gets the result 0.
    if (piResult != nullptr) *piResult = 0;
    return S_OK;
}

// Returns success without touching the bitmap or ppbResult.
HRESULT IOemUni::ImageProcessing(PDEVOBJ, PBYTE, BITMAPINFOHEADER*, PBYTE, DWORD, IPIPPARAMS*, PBYTE*) {
    return S_OK;
}

HRESULT IOemUni::FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) {
    VERBOSE(DLLTEXT("IOemUni::FilterGraphis() entry.\r\n"));
    // Without the driver interface nothing can be spooled, so the data is reported as not written.
    if (m_pOemDriverUni == nullptr) return S_FALSE;  // nothing could be written
    DWORD written = 0;
    m_pOemDriverUni->DrvWriteSpoolBuf(pdevobj, pBuf, dwLen, &written);
    // The bytes go to the spool unchanged; a short write, such as 500 of 512 bytes, gives S_FALSE.
    return written == dwLen ? S_OK : S_FALSE;
}

// From here on, every method only traces its entry and returns E_NOTIMPL.
HRESULT IOemUni::DriverDMS(PVOID, PVOID, DWORD, PDWORD) {
    VERBOSE(DLLTEXT("IOemUni::DriverDMS() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) {
    VERBOSE(DLLTEXT("IOemUni::Compression() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD) {
    VERBOSE(DLLTEXT("IOemUni::HalftonePattern() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::MemoryUsage(PDEVOBJ, OEMMEMORYUSAGE*) {
    VERBOSE(DLLTEXT("IOemUni::MemoryUsage() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) {
    VERBOSE(DLLTEXT("IOemUni::TTYGetInfo() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::DownloadFontHeader(PDEVOBJ, UNIFONTOBJ*, DWORD*) {
    VERBOSE(DLLTEXT("IOemUni::DownloadFontHeader() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::DownloadCharGlyph(PDEVOBJ, UNIFONTOBJ*, HGLYPH, PDWORD, DWORD*) {
    VERBOSE(DLLTEXT("IOemUni::DownloadCharGlyph() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::TTDownloadMethod(PDEVOBJ, UNIFONTOBJ*, DWORD*) {
    VERBOSE(DLLTEXT("IOemUni::TTDownloadMethod() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::OutputCharStr(PDEVOBJ, UNIFONTOBJ*, DWORD, DWORD, PVOID) {
    VERBOSE(DLLTEXT("IOemUni::OutputCharStr() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::SendFontCmd(PDEVOBJ, UNIFONTOBJ*, FINVOCATION*) {
    VERBOSE(DLLTEXT("IOemUni::SendFontCmd() entry.\r\n"));
    return E_NOTIMPL;
}

HRESULT IOemUni::TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                                 MIX) {
    VERBOSE(DLLTEXT("IOemUni::TextOutAsBitmap() entry.\r\n"));
    return E_NOTIMPL;
}
