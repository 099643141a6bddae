// UNIDRV's user interface as a UI plug-in meets it: the host loads the
// plug-in by its exports, creates its IPrintOemUI object for CLSID_OEMUI,
// publishes UNIDRV's own IPrintOemDriverUI, asks GetInfo, runs the DevMode
// operations on the printer's public and private DEVMODE, asks for the
// plug-in's document items (CommonUIProp) and calls the two property-sheet
// methods with the sheet's function block, on a private heap that lives as
// long as the host (the plug-in frees nothing it allocates on it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/unidrv/plugin_devmode.h"
#include "platform/unidrv/printoemui.h"
#include "platform/user/propsheet.h"

namespace tz::unidrv {

class TZ_EXPORT UiHost {
public:
    UiHost();
    ~UiHost();
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    // Loads the plug-in library, creates its object and publishes the
    // driver interface. False with Error().
    bool Load(const std::string& pluginPath);
    // Releases the object, asks DllCanUnloadNow and unloads the library;
    // returns the answer given just before unloading.
    HRESULT Unload();
    const std::string& Error() const { return error_; }
    IPrintOemUI* Plugin() const { return plugin_; }
    const tz::com::Server& Server() const { return server_; }
    // References the plug-in holds on UNIDRV's driver interface.
    LONG DriverInterfaceReferences() const;

    HRESULT GetInfoDword(DWORD mode, DWORD& value);

    bool OpenPrinter(const std::u16string& printerName) { return devmode_.OpenPrinter(printerName); }
    // A printer that is not in the spooler: no handle goes to the plug-in.
    void NamePrinter(const std::u16string& printerName) { devmode_.NamePrinter(printerName); }
    HANDLE Printer() const { return devmode_.Printer(); }
    DEVMODEW& PublicDevmode() { return devmode_.Public(); }
    std::vector<BYTE>& PrivateDevmode() { return devmode_.Private(); }
    HRESULT DevModeSize(DWORD& size) { return devmode_.Size(plugin_, size); }
    HRESULT DevModeDefault() { return devmode_.Default(plugin_); }
    HRESULT DevModeConvert(const void* in) { return devmode_.Convert(plugin_, in); }
    HRESULT DevModeMerge(const void* in) { return devmode_.Merge(plugin_, in); }

    // UNIDRV's heap for the plug-in's items and texts.
    HANDLE Heap() const { return heap_; }
    // The plug-in's module handle, as UNIDRV passes it in the blocks.
    HANDLE Module() const { return module_; }

    // A document item block for the printer and its DEVMODEs, with the
    // driver's items; the plug-in's item array is left null.
    OEMCUIPPARAM DocumentItemBlock(POPTITEM driverItems, DWORD driverItemCount);
    HRESULT CommonUIProp(DWORD mode, OEMCUIPPARAM& block) { return plugin_->CommonUIProp(mode, &block); }

    // The page parameter block of the printer's sheets.
    OEMUIPSPARAM& PageBlock();
    // A sheet block of the version UNIDRV speaks, for the reason, with the
    // page block as lParamInit and the sheet function `pfn` (null: one that
    // takes every page and item and answers a handle for each).
    PROPSHEETUI_INFO SheetBlock(WORD reason, PFNCOMPROPSHEET pfn = nullptr, HANDLE hComPropSheet = nullptr);
    HRESULT DocumentPropertySheets(PROPSHEETUI_INFO& info, LPARAM lParam) {
        return plugin_->DocumentPropertySheets(&info, lParam);
    }
    HRESULT DevicePropertySheets(PROPSHEETUI_INFO& info, LPARAM lParam) {
        return plugin_->DevicePropertySheets(&info, lParam);
    }

    // Printing Preferences as UNIDRV shows them: its tree of document options
    // with the plug-in's items, then the plug-in's document pages; the
    // printer's properties: UNIDRV's general page, then the plug-in's device
    // pages. Modal; PropertySheetW's answer. OK (and Apply on the tree page)
    // keeps the DEVMODE as the queue's default for this user.
    INT_PTR ShowDocumentSheet(HWND parent = nullptr);
    INT_PTR ShowDeviceSheet(HWND parent = nullptr);
    // What 打印测试页 of the general page does: prints the test page through
    // the printer's queue, false with a message for the user. Without it the
    // button does nothing.
    void SetTestPagePrinter(std::function<bool(std::u16string& error)> print) { testPage_ = std::move(print); }
    // The queue's kept DEVMODE for this user, validated by the plug-in
    // (merge) into the held one; false when none is kept.
    bool LoadUserDefaults();
    // False when the store could not be written; the last failure's Win32
    // error stays in SaveError() (0 while every save of the sheets kept).
    bool SaveUserDefaults();
    DWORD SaveError() const { return saveError_; }

    // What the plug-in asked of the default sheet function, in order.
    struct SheetCall {
        UINT function;
        LPARAM lParam1;
        LPARAM lParam2;
    };
    const std::vector<SheetCall>& SheetCalls() const { return sheetCalls_; }
    // The pages the plug-in added through the default sheet function, as it
    // described them.
    const std::vector<PROPSHEETPAGEW>& AddedPages() const { return addedPages_; }

private:
    class DriverInterface;
    struct OpenSheet;
    static LONG TreeCallback(PCPSUICBPARAM param);
    std::u16string PagePrinterTitle(const std::u16string& what) const;
    static LONG_PTR RecordingSheetFunction(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

    tz::com::Server server_;
    IPrintOemUI* plugin_ = nullptr;
    std::unique_ptr<DriverInterface> driver_;
    std::string error_;
    DWORD saveError_ = 0;
    std::function<bool(std::u16string& error)> testPage_;
    PluginDevmode devmode_;
    HANDLE heap_ = nullptr;
    HANDLE module_ = nullptr;
    OEMUIOBJ uiObject_{};
    OEMUIPSPARAM pageBlock_{};
    std::u16string pagePrinterName_;
    std::vector<SheetCall> sheetCalls_;
    std::vector<PROPSHEETPAGEW> addedPages_;
    std::vector<LONG> options_;  // UNIDRV's own option selections
    OpenSheet* sheet_ = nullptr;
};

}  // namespace tz::unidrv
