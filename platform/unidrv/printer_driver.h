// A printer's driver as installed, loaded as the system loads it: for a job
// the module at the driver's pDriverPath (the stand-in's UNIDRV,
// TZ9050LB_UNIDRV.DLL), for the printer's sheets the module at pConfigFile
// (UNIDRV's user interface, TZ9050LB_UNIDRVUI.DLL), both from the driver's
// version folder (GetPrinterDriverW level 3). The module reads the driver
// INI among the driver's dependent files (the file ending ".INI"):
//
//     [OEMFiles]
//     OEMDriverFile1=TZ9050LB_DRV.DLL     the rendering plug-in
//     OEMConfigFile1=TZ9050LB_PUI.DLL     the UI plug-in
//
// and loads the plug-in it names from the driver's folder (the folder of
// pDriverPath) into the host, which then drives it as tz::unidrv::Host and
// UiHost do. UNIDRV's texts (the messages below) are in its resource module
// TZ9050LB_UNIRES.DLL of the same folder; each build's modules carry
// "_NET" after the model in the network build. A missing module, INI or
// plug-in fails the load with a message that names the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/spooler/drivers.h"

namespace tz::unidrv {

class Host;
class UiHost;

class TZ_EXPORT PrinterDriver {
public:
    PrinterDriver() = default;
    ~PrinterDriver();  // unloads the module
    PrinterDriver(const PrinterDriver&) = delete;
    PrinterDriver& operator=(const PrinterDriver&) = delete;

    // Loads the printer's rendering module and, through it, its rendering
    // plug-in into `host`. False with Error().
    bool LoadRendering(const std::u16string& printer, Host& host);
    // The same for the UI module and the UI plug-in.
    bool LoadInterface(const std::u16string& printer, UiHost& host);
    const std::string& Error() const { return error_; }

private:
    bool LoadModule(const std::u16string& printer, bool rendering, DRIVER_INFO_3W*& info,
                    std::vector<uint64_t>& buffer);

    void* module_ = nullptr;
    std::string error_;
};

// The exports of the UNIDRV modules: they load the plug-in that the driver
// INI names into the host; false with the message in *error.
using PFN_UnidrvLoadRenderPlugin = BOOL (*)(const DRIVER_INFO_3W* pDriverInfo, Host* pHost, std::string* error);
inline constexpr char kUnidrvLoadRenderPlugin[] = "UnidrvLoadRenderPlugin";
using PFN_UnidrvLoadUiPlugin = BOOL (*)(const DRIVER_INFO_3W* pDriverInfo, UiHost* pHost, std::string* error);
inline constexpr char kUnidrvLoadUiPlugin[] = "UnidrvLoadUiPlugin";

// The resource module's export, as LoadString: the text of the id (UTF-8)
// into the buffer, cut to its size; the characters copied without the
// terminator, 0 for an unknown id.
using PFN_UnidrvLoadString = int (*)(UINT uID, LPSTR lpBuffer, int cchBufferMax);
inline constexpr char kUnidrvLoadString[] = "UnidrvLoadString";
// The texts it holds, each with its arguments as %s.
enum UnidrvText : UINT {
    kTextNoDriverIni = 1,     // the driver's name
    kTextUnreadableIni = 2,   // the INI's path
    kTextNoPluginInIni = 3,   // the INI's path, the key
    kTextPluginNotLoaded = 4, // the plug-in's path, why
};

}  // namespace tz::unidrv
