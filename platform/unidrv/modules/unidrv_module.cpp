// TZ9050LB_UNIDRV.DLL (TZ9050LB_NET_UNIDRV.DLL): the stand-in's UNIDRV as
// the driver's rendering module, which hosts the rendering plug-in that the
// driver INI names (platform/unidrv/printer_driver.h).
#include "platform/unidrv/host.h"
#include "platform/unidrv/modules/driver_ini.h"
#include "platform/unidrv/printer_driver.h"

extern "C" TZ_EXPORT BOOL UnidrvLoadRenderPlugin(const DRIVER_INFO_3W* pDriverInfo, tz::unidrv::Host* pHost,
                                                 std::string* error) {
    using namespace tz::unidrv;
    if (pDriverInfo == nullptr || pHost == nullptr || error == nullptr) return FALSE;
    modules::PluginFile plugin;
    if (!modules::PluginPath(*pDriverInfo, u"OEMDriverFile1", plugin, error)) return FALSE;
    if (pHost->Load(plugin.hostPath)) return TRUE;
    *error = modules::Message(*pDriverInfo, kTextPluginNotLoaded, plugin.windowsPath, pHost->Error());
    return FALSE;
}
