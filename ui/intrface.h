// The UI plug-in's COM object IOemUI (UNIDRV's IPrintOemUI) and its class
// factory.
#pragma once

#include "common/class_factory.h"
#include "platform/unidrv/printoemui.h"

// The plug-in's module handle, kept when the library is loaded: the instance
// of its page and dialog templates and of its picture.
HMODULE ModuleHandle();

// The COM object UNIDRV creates through the class factory below. Its methods override IPrintOemUI
// and are only declared here, so this header fixes their signatures and the three members the
// object holds.
class IOemUI final : public IPrintOemUI {
public:
    IOemUI();
    ~IOemUI();

    // The IUnknown members; UNIDRV reaches the object only through these and the IPrintOemUI
    // methods that follow.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
    HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) override;

    // UNIDRV passes the plug-in its driver interface here; m_pOemDriverUI is the member of the
    // matching interface type.
    HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) override;
    HRESULT STDMETHODCALLTYPE CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) override;
    // UNIDRV's callback for adding the plug-in's pages to the document property sheet.
    HRESULT STDMETHODCALLTYPE DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE DevQueryPrintEx(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo,
                                              PDEVMODEW pPublicDM, PVOID pOEMDM) override;
    HRESULT STDMETHODCALLTYPE DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName,
                                                 WORD wCapability, PVOID pOutput, PDEVMODEW pPublicDM,
                                                 PVOID pOEMDM, DWORD dwOld, DWORD* dwResult) override;
    HRESULT STDMETHODCALLTYPE UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) override;
    HRESULT STDMETHODCALLTYPE PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags,
                                           LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo,
                                          LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM,
                                                PVOID pOEMDM, ULONG ulQueryMode, PVOID pvProfileData,
                                                ULONG* pcbProfileData, FLONG* pflProfileData) override;
    HRESULT STDMETHODCALLTYPE FontInstallerDlgProc(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) override;

private:
    // A tz::module::LiveObject member, constructed and destroyed together with each IOemUI.
    tz::module::LiveObject live_;
    // The COM reference count behind AddRef and Release.
    LONG m_cRef;
    // The driver's IPrintOemDriverUI interface, the kind UNIDRV offers through
    // PublishDriverInterface.
    IPrintOemDriverUI* m_pOemDriverUI;
};

// All of the factory's behaviour comes from OemClassFactory, specialised to create IOemUI objects.
class OemUIClassFactory final : public OemClassFactory<IOemUI> {};
