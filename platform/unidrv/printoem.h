// UNIDRV's COM interfaces for rendering plug-ins: the plug-in's IPrintOemUni
// and UNIDRV's own IPrintOemDriverUni.
#pragma once

#include "platform/com/com.h"
#include "platform/unidrv/ddi.h"

// {D67EBBF0-78BF-11D1-9480-00A0C90640B8}
inline constexpr IID IID_IPrintOemUni = {0xD67EBBF0, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {D67EBBF1-78BF-11D1-9480-00A0C90640B8}
inline constexpr IID IID_IPrintOemDriverUni = {
    0xD67EBBF1, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

// The class id under which UNIDRV asks a rendering plug-in for its object.
// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}
inline constexpr CLSID CLSID_OEMRENDER = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

using PDEVOEM = PVOID;

// The parameter block passed with ImageProcessing. cbSize carries the block's byte size, and the
// field order is the layout the plug-in reads.
struct IPIPPARAMS {
    DWORD cbSize;
    PSTR pszUserName;
    PVOID pvReserved;
};
// The block a plug-in fills through MemoryUsage: three DWORDs in this order.
struct OEMMEMORYUSAGE {
    DWORD dwFixedMemoryUsage;
    DWORD dwPercentMemoryUsage;
    DWORD dwMaxBandSize;
};
// The font handed to each font callback below. pIFIMetrics and pfnGetInfo are untyped pointers
// here.
struct UNIFONTOBJ {
    ULONG ulFontID;
    DWORD dwFlags;
    void* pIFIMetrics;
    PVOID pfnGetInfo;
};
// A command of dwCount bytes at pubCommand, as SendFontCmd receives it.
struct FINVOCATION {
    DWORD dwCount;
    PBYTE pubCommand;
};

// Declaration order fixes the vtable that a plug-in calls through. After IUnknown these eight
// methods take slots 3 to 10, so existing methods must not be reordered or removed.
struct IPrintOemDriverUni : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput,
                                                          DWORD cbSize, PDWORD pcbNeeded,
                                                          PDWORD pdwOptionsReturned) = 0;
    // Writes cbSize bytes to the job's spool stream; *pdwResult is the number written.
    virtual HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                       DWORD* pdwResult) = 0;
    // Moves along x by x with dwFlags. The INT answer comes back through piResult.
    virtual HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ pdevobj, INT x, DWORD dwFlags, INT* piResult) = 0;
    // The y counterpart of DrvXMoveTo, with the same flags and answer.
    virtual HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ pdevobj, INT y, DWORD dwFlags, INT* piResult) = 0;
    // Answers into pBuffer of cbSize bytes. pcbNeeded reports the byte count the answer takes.
    virtual HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer,
                                                             DWORD cbSize, PDWORD pcbNeeded) = 0;
    // Uses the same sizing pattern as DrvGetStandardVariable, selected by dwType with pInputData
    // as its input.
    virtual HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ pdevobj, DWORD dwType, PVOID pInputData,
                                                    PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
    // Takes the same parameter list as TextOutAsBitmap at the end of IPrintOemUni.
    virtual HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                                    RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                                    BRUSHOBJ* pboOpaque, POINTL* pptlBrushOrg, MIX mix) = 0;
    // Writes cbSize bytes like DrvWriteSpoolBuf, but takes dwWait and returns no count of bytes
    // written.
    virtual HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                       DWORD dwWait) = 0;
};

// The two methods that rendering and UI plug-ins share: slots 3 and 4 in both IPrintOemUni and
// IPrintOemUI. PluginDevmode drives DevMode with OEMDM_SIZE, OEMDM_DEFAULT, OEMDM_CONVERT and
// OEMDM_MERGE.
struct IPrintOemCommon : IUnknown {
    // UiHost::GetInfoDword calls this with a single DWORD as the buffer and cbSize of
    // sizeof(DWORD).
    virtual HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
    // PluginDevmode fills the block's cbSize, hPrinter, public in/out, private in/out and
    // cbBufSize before each call.
    virtual HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;
};

// 26 slots: IUnknown (0-2), IPrintOemCommon (3-4), then these (5-25).
struct IPrintOemUni : IPrintOemCommon {
    // This is slot 5, the first method after IPrintOemCommon.
    virtual HRESULT STDMETHODCALLTYPE EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisableDriver() = 0;
    virtual HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                                                 HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo,
                                                 ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                                                 PDEVOEM* pDevOem) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) = 0;
    // The host hands its own driver interface as IUnknown. The plug-in can query it for the driver
    // interface, as UiHost's DriverInterface answers for IPrintOemDriverUI.
    virtual HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) = 0;
    // The method name comes as a narrow string.
    virtual HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR pMethodName) = 0;
    virtual HRESULT STDMETHODCALLTYPE DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                                      PDWORD pdwParams, INT* piResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                                      BITMAPINFOHEADER* pBitmapInfoHeader, PBYTE pColorTable,
                                                      DWORD dwCallbackID, IPIPPARAMS* pIPParams,
                                                      PBYTE* ppbResult) = 0;
    // The graphics data is dwLen bytes at pBuf.
    virtual HRESULT STDMETHODCALLTYPE FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) = 0;
    // Compresses dwInLen bytes from pInBuf into pOutBuf, which holds at most dwOutLen bytes. The
    // INT answer comes back through piResult.
    virtual HRESULT STDMETHODCALLTYPE Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                                                  DWORD dwOutLen, INT* piResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                                      DWORD dwHTPatternY, DWORD dwHTNumPatterns,
                                                      DWORD dwCallbackID, PBYTE pResource,
                                                      DWORD dwResourceSize) = 0;
    // The plug-in fills the OEMMEMORYUSAGE block for this device.
    virtual HRESULT STDMETHODCALLTYPE MemoryUsage(PDEVOBJ pdevobj, OEMMEMORYUSAGE* pMemoryUsage) = 0;
    virtual HRESULT STDMETHODCALLTYPE TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf,
                                                 DWORD dwSize, DWORD* pcbcNeeded) = 0;
    // The first font callback, taking the UNIFONTOBJ above. The result comes back through
    // pdwResult.
    virtual HRESULT STDMETHODCALLTYPE DownloadFontHeader(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, DWORD* pdwResult) = 0;
    // hGlyph selects the glyph, pdwWidth receives a width, and pdwResult receives the result.
    virtual HRESULT STDMETHODCALLTYPE DownloadCharGlyph(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, HGLYPH hGlyph,
                                                        PDWORD pdwWidth, DWORD* pdwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE TTDownloadMethod(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, DWORD* pdwResult) = 0;
    // pGlyph holds dwCount entries, whose kind dwType gives.
    virtual HRESULT STDMETHODCALLTYPE OutputCharStr(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, DWORD dwType,
                                                    DWORD dwCount, PVOID pGlyph) = 0;
    // The command to send is the FINVOCATION block.
    virtual HRESULT STDMETHODCALLTYPE SendFontCmd(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, FINVOCATION* pFInv) = 0;
    // Slot 25, the last. Its parameters match IPrintOemDriverUni::DrvUniTextOut.
    virtual HRESULT STDMETHODCALLTYPE TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                                      RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                                      BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) = 0;
};
