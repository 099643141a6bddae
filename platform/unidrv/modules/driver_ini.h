// What both UNIDRV modules do with the installed driver before they host
// its plug-in: find the driver INI among the dependent files, read the
// plug-in's name from it and make the plug-in's path in the driver's
// folder, with UNIDRV's messages from its resource module of that folder
// (platform/unidrv/printer_driver.h).
#pragma once

#include <string>

#include "platform/spooler/drivers.h"

namespace tz::unidrv::modules {

// The plug-in that [OEMFiles] `key` of the driver INI names, as a Windows
// path (for messages) and as a host path; false with the message in *error.
struct PluginFile {
    std::string windowsPath;  // UTF-8
    std::string hostPath;
};
bool PluginPath(const DRIVER_INFO_3W& driver, const char16_t* key, PluginFile& plugin, std::string* error);

// The message `id` of the resource module with its arguments; the resource
// module's own absence names it instead.
std::string Message(const DRIVER_INFO_3W& driver, UINT id, const std::string& first, const std::string& second = "");

}  // namespace tz::unidrv::modules
