// TZ9050LB_UNIDRVUI.DLL (TZ9050LB_NET_UNIDRVUI.DLL): UNIDRV's user interface
// as the driver's configuration module, which hosts the UI plug-in that the
// driver INI names (platform/unidrv/printer_driver.h).
#include "platform/unidrv/modules/driver_ini.h"
#include "platform/unidrv/printer_driver.h"
#include "platform/unidrv/ui_host.h"

extern "C" TZ_EXPORT BOOL UnidrvLoadUiPlugin(const DRIVER_INFO_3W* pDriverInfo, tz::unidrv::UiHost* pHost,
                                             std::string* error) {
    using namespace tz::unidrv;
    if (pDriverInfo == nullptr || pHost == nullptr || error == nullptr) return FALSE;
    modules::PluginFile plugin;
    if (!modules::PluginPath(*pDriverInfo, u"OEMConfigFile1", plugin, error)) return FALSE;
    if (pHost->Load(plugin.hostPath)) return TRUE;
    *error = modules::Message(*pDriverInfo, kTextPluginNotLoaded, plugin.windowsPath, pHost->Error());
    return FALSE;
}
