#include "platform/devices/class_installer.h"

namespace tz::devices {

DWORD RunClassInstaller(const ClassInstall&) { return ERROR_SUCCESS; }

}  // namespace tz::devices
