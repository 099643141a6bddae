// The registry keys in which Plug and Play keeps the machine's devices
// (below HKEY_LOCAL_MACHINE), as the parts of the devices room read and
// write them. Not part of the platform's interface.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/devices/inf.h"
#include "platform/registry/hive_edit.h"

namespace tz::devices::keys {

inline constexpr char16_t kEnum[] = u"SYSTEM\\CurrentControlSet\\Enum";
inline constexpr char16_t kClass[] = u"SYSTEM\\CurrentControlSet\\Control\\Class";
inline constexpr char16_t kDeviceClasses[] = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses";

// The interface classes of the tree's devices, spelt as their DeviceClasses keys are.
inline constexpr char16_t kUsbPrintInterfaces[] = u"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
inline constexpr char16_t kImageInterfaces[] = u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

// ConfigFlags of a device whose driver could not be installed (problem 28).
constexpr DWORD CONFIGFLAG_FAILEDINSTALL = 0x00000040;

// The setup classes the tree's devices and their INFs name.
struct SetupClass {
    const char16_t* name;
    GUID guid;
};
const std::vector<SetupClass>& KnownClasses();

// The setup class of a read INF, from [Version] Class and ClassGuid (one of
// them from the known classes when missing; a class name without a GUID
// this machine knows gives GUID_NULL): 0 or ERROR_WRONG_INF_STYLE,
// ERROR_INVALID_CLASS.
DWORD InfSetupClass(const tz::devices::InfFile& inf, GUID& guid, std::u16string& name);

std::u16string GuidText(const GUID& guid, bool lowerCase);
bool ParseGuid(const std::u16string& text, GUID& guid);

std::u16string EnumKey(const std::u16string& instanceId);
// The driver key of a device's Driver value "{guid}\NNNN".
std::u16string DriverKey(const std::u16string& driver);
// "{guid}\NNNN" for a new driver key of the class: the lowest number that
// has no key.
std::u16string NewDriver(const tz::registry::HiveView& view, const GUID& classGuid);
// The instance ids of every device with an Enum key (enumerator\device\instance).
std::vector<std::u16string> EnumeratedInstances(const tz::registry::HiveView& view);
// The device's Driver value names a driver key that is there, and its
// ConfigFlags do not tell a failed installation.
bool HasWorkingDriver(const tz::registry::HiveView& view, const std::u16string& instanceId);
// The keys of the device's interfaces below DeviceClasses (class\interface).
std::vector<std::u16string> InterfaceKeys(const tz::registry::HiveView& view, const std::u16string& instanceId);

}  // namespace tz::devices::keys
