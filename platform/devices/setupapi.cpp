/*
 * Keeps every open device set in a process-wide map keyed by the set's own address, and that
 * address is the HDEVINFO handed to callers. MakeSet refreshes the device tree, reads the registry
 * hive and publishes the set. Every later call first finds the set under the global lock, then
 * holds the set's own lock while it works on members. Properties and interface paths are read at
 * call time: properties from the hive, paths from what was stored when the set was built.
 * SetupDiDestroyDeviceInfoList unpublishes the set, and from then on its handle fails with
 * ERROR_INVALID_HANDLE.
 */
#include "platform/devices/setupapi.h"

#include <cstring>
#include <map>

#include "platform/devices/device_keys.h"
#include "platform/devices/device_tree.h"
#include "platform/devices/setupapi_internal.h"
#include "platform/process/image.h"
#include "platform/registry/hive_edit.h"
#include "platform/text/text.h"

const GUID GUID_DEVINTERFACE_USBPRINT = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

namespace tz::devices::internal {
namespace {

namespace k = tz::devices::keys;
using tz::registry::HiveValue;
using tz::registry::HiveView;

// Guards only the map of sets; a set's members are guarded by that set's own lock.
std::mutex g_lock;
// Keyed by the raw set pointer, which is also the handle value, so a lookup needs no conversion.
// The static is built on first use.
std::map<const void*, std::shared_ptr<DeviceSet>>& Sets() {
    static std::map<const void*, std::shared_ptr<DeviceSet>> sets;
    return sets;
}

}  // namespace

// Hands back a shared_ptr copy, so the set stays alive for the whole call even if another thread
// destroys it meanwhile. An unknown or already destroyed handle gives null.
std::shared_ptr<DeviceSet> FindSet(HDEVINFO h) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Sets().find(h);
    return it == Sets().end() ? nullptr : it->second;
}

// Accepts this build's size, or, only when the running image is 32-bit, the size Windows gives the
// record in a 32-bit program. For example, with ImageBits() at 32 an SP_DEVINFO_DATA whose cbSize
// is 28 passes even when this build's structure is larger.
bool RecordSize(DWORD cbSize, size_t nativeSize, DWORD windows32Size) {
    return cbSize == nativeSize || (tz::process::ImageBits() == 32 && cbSize == windows32Size);
}

// Finds the first member with the record's DevInst. Null for a null record, a cbSize RecordSize
// rejects, or a DevInst not in this set; callers turn all three into one error.
Member* MemberOf(DeviceSet& set, const SP_DEVINFO_DATA* data) {
    if (data == nullptr || !RecordSize(data->cbSize, sizeof(SP_DEVINFO_DATA), 28)) return nullptr;
    for (Member& m : set.members)
        if (m.devInst == data->DevInst) return &m;
    return nullptr;
}

// Every exported call ends through Fail or Succeed, so the last error is always written.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL Succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {

using tz::text::SameAsciiNoCase;

HDEVINFO FailSet(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// The GUID starts zeroed and holds only what ParseGuid takes from the Enum key's ClassGUID text.
GUID ClassOf(const HiveView& view, const std::u16string& instanceId) {
    GUID guid{};
    k::ParseGuid(view.Text(k::EnumKey(instanceId), u"ClassGUID"), guid);
    return guid;
}

// Two kinds of set. An interface set needs a class GUID and rejects an enumerator, a window or
// DIGCF_ALLCLASSES; only the USB printing class is filled, and any other class gives a valid empty
// set. A device set lists the present devices first, then, without DIGCF_PRESENT, the
// Enum-key-only ones. It then filters them by class and enumerator.
HDEVINFO MakeSet(const GUID* classGuid, const std::u16string* enumerator, void* window, DWORD flags) {
    auto set = std::make_shared<DeviceSet>();
    std::vector<DeviceNode> present;
    if (flags & DIGCF_DEVICEINTERFACE) {
        if (enumerator != nullptr || window != nullptr || classGuid == nullptr || (flags & DIGCF_ALLCLASSES))
            return FailSet(ERROR_INVALID_PARAMETER);
        set->interfaces = true;
        if (*classGuid == GUID_DEVINTERFACE_USBPRINT) {
            // The tree is updated before the hive is read, so ClassOf sees the keys this update
            // wrote.
            if (!UpdateDeviceTree(present)) return FailSet(GetLastError());
            HiveView view;
            if (const LSTATUS e = tz::registry::ReadHive(HKEY_LOCAL_MACHINE, view)) return FailSet(static_cast<DWORD>(e));
            for (const DeviceNode& node : present) {
                if (!node.printingInterface) continue;
                Member m;
                m.instanceId = node.instanceId;
                m.devInst = DevInstOf(node.instanceId);
                m.classGuid = ClassOf(view, node.instanceId);
                m.devicePath = node.printer.devicePath;
                set->members.push_back(std::move(m));
            }
        }
    } else {
        const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
        if (!allClasses && classGuid == nullptr) return FailSet(ERROR_INVALID_PARAMETER);
        if (!UpdateDeviceTree(present)) return FailSet(GetLastError());
        HiveView view;
        if (const LSTATUS e = tz::registry::ReadHive(HKEY_LOCAL_MACHINE, view)) return FailSet(static_cast<DWORD>(e));
        std::vector<std::u16string> instances;
        for (const DeviceNode& node : present) instances.push_back(node.instanceId);
        // An enumerated instance that matches a present one without regard to ASCII case is
        // skipped, so no device appears twice.
        if (!(flags & DIGCF_PRESENT))
            for (const std::u16string& id : k::EnumeratedInstances(view)) {
                bool known = false;
                for (const std::u16string& p : instances) known = known || SameAsciiNoCase(p, id);
                if (!known) instances.push_back(id);
            }
        for (const std::u16string& id : instances) {
            Member m;
            m.instanceId = id;
            m.classGuid = ClassOf(view, id);
            if (!allClasses && !(m.classGuid == *classGuid)) continue;
            // An empty enumerator filters nothing. The enumerator is the id up to the first
            // backslash: "USB\VID_1\7" gives "USB". An id without a backslash compares whole,
            // because find returns npos.
            if (enumerator != nullptr && !enumerator->empty() &&
                !SameAsciiNoCase(id.substr(0, id.find(u'\\')), *enumerator))
                continue;
            m.devInst = DevInstOf(id);
            set->members.push_back(std::move(m));
        }
        set->hasClass = !allClasses;
        if (!allClasses) set->classGuid = *classGuid;
    }
    // The set is published only here. Every failure above returns before this, and the local
    // shared_ptr then frees the unfinished set.
    std::lock_guard<std::mutex> hold(g_lock);
    Sets()[set.get()] = set;
    SetLastError(ERROR_SUCCESS);
    return set.get();
}

// Leaves cbSize as the caller wrote it and zeroes Reserved.
void FillDeviceData(const Member& m, SP_DEVINFO_DATA* data) {
    data->ClassGuid = m.classGuid;
    data->DevInst = m.devInst;
    data->Reserved = 0;
}

// Strings hold REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data; number holds anything AsDword reads.
struct PropertyValue {
    DWORD type = REG_NONE;
    std::vector<std::u16string> strings;  // REG_SZ: one
    DWORD number = 0;
};

// The property as the device's Enum key has it; 0 or the error.
DWORD ReadProperty(const Member& m, DWORD property, PropertyValue& out) {
    // The property code is checked before the device, so a bad code fails the same way for a
    // removed device. Codes 3, 5 and 6 and anything from SPDRP_MAXIMUM_PROPERTY up give
    // ERROR_INVALID_REG_PROPERTY. Other unmapped codes, such as 0x0D, give ERROR_INVALID_DATA.
    const char16_t* name = nullptr;
    switch (property) {
        case SPDRP_DEVICEDESC: name = u"DeviceDesc"; break;
        case SPDRP_HARDWAREID: name = u"HardwareID"; break;
        case SPDRP_COMPATIBLEIDS: name = u"CompatibleIDs"; break;
        case SPDRP_SERVICE: name = u"Service"; break;
        case SPDRP_CLASS: name = u"Class"; break;
        case SPDRP_CLASSGUID: name = u"ClassGUID"; break;
        case SPDRP_DRIVER: name = u"Driver"; break;
        case SPDRP_CONFIGFLAGS: name = u"ConfigFlags"; break;
        case SPDRP_MFG: name = u"Mfg"; break;
        case SPDRP_FRIENDLYNAME: name = u"FriendlyName"; break;
        case 3:
        case 5:
        case 6: return ERROR_INVALID_REG_PROPERTY;  // unused codes
        default:
            if (property >= SPDRP_MAXIMUM_PROPERTY) return ERROR_INVALID_REG_PROPERTY;
            return ERROR_INVALID_DATA;  // a property these devices do not have
    }
    // A member marked removed fails without reading the hive. A member whose Enum key has vanished
    // since then fails the same way.
    if (m.removed) return ERROR_NO_SUCH_DEVINST;
    HiveView view;
    if (const LSTATUS e = tz::registry::ReadHive(HKEY_LOCAL_MACHINE, view)) return static_cast<DWORD>(e);
    const std::u16string key = k::EnumKey(m.instanceId);
    if (!view.HasKey(key)) return ERROR_NO_SUCH_DEVINST;
    HiveValue v;
    if (!view.Value(key, name, v)) return ERROR_INVALID_DATA;
    out.type = v.type;
    // A value that is neither a string type nor readable by AsDword fails as data the device
    // lacks.
    if (v.type == REG_MULTI_SZ)
        out.strings = v.Strings();
    else if (v.type == REG_SZ || v.type == REG_EXPAND_SZ)
        out.strings = {v.Text()};
    else if (!v.AsDword(out.number))
        return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

// Builds the whole byte image first, then reports type and size and copies. A REG_MULTI_SZ
// {"A","B"} in the W form is A\0B\0\0: 5 characters, 10 bytes. The A form converts each string to
// code page 936 first, so its size counts those bytes.
template <typename Char>
BOOL GetProperty(HDEVINFO h, SP_DEVINFO_DATA* data, DWORD property, PDWORD type, PBYTE buffer, DWORD size,
                 PDWORD required, std::basic_string<Char> (*convert)(const std::u16string&)) {
    const auto set = FindSet(h);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    const Member* m = MemberOf(*set, data);
    if (m == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    PropertyValue value;
    if (const DWORD e = ReadProperty(*m, property, value)) return Fail(e);
    std::vector<BYTE> bytes;
    if (value.type == REG_DWORD) {
        bytes.resize(4);
        std::memcpy(bytes.data(), &value.number, 4);
    } else {
        std::basic_string<Char> text;
        for (const std::u16string& s : value.strings) {
            text += convert(s);
            text.push_back(Char{0});
        }
        if (value.type == REG_MULTI_SZ) text.push_back(Char{0});
        bytes.resize(text.size() * sizeof(Char));
        std::memcpy(bytes.data(), text.data(), bytes.size());
    }
    // Type and required size are written before the buffer check, which lets a caller size its
    // buffer from a failed first call.
    if (type != nullptr) *type = value.type;
    if (required != nullptr) *required = static_cast<DWORD>(bytes.size());
    if (buffer == nullptr || size < bytes.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return Succeed();
}

std::string Narrow(const std::u16string& s) { return tz::text::Utf16ToCp936(s); }
std::u16string Same(const std::u16string& s) { return s; }

// An interface is known only by Reserved, which SetupDiEnumDeviceInterfaces sets to the member
// index plus one, so 0 means a record never filled. The path is stored in code page 936 and
// widened for the W form.
template <typename Detail, typename Char>
BOOL InterfaceDetail(HDEVINFO h, SP_DEVICE_INTERFACE_DATA* iface, Detail* detail, DWORD size, PDWORD required,
                     SP_DEVINFO_DATA* deviceData, DWORD windows32Size) {
    const auto set = FindSet(h);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    if (iface == nullptr || !RecordSize(iface->cbSize, sizeof(SP_DEVICE_INTERFACE_DATA), 28) || !set->interfaces ||
        iface->Reserved == 0 || iface->Reserved > set->members.size())
        return Fail(ERROR_INVALID_PARAMETER);
    const Member& m = set->members[iface->Reserved - 1];
    const std::basic_string<Char> path = [&] {
        if constexpr (sizeof(Char) == 1) return m.devicePath;
        else return tz::text::Cp936ToUtf16(m.devicePath);
    }();
    // The fixed part up to DevicePath, plus the path and its terminator. A 10-character path in
    // the W form needs 4 + 11 × 2 = 26 bytes.
    const DWORD needed = static_cast<DWORD>(offsetof(Detail, DevicePath) + (path.size() + 1) * sizeof(Char));
    if (required != nullptr) *required = needed;
    // A null detail with a nonzero size is a bad buffer; with size 0 it is the first call of the
    // two-call protocol.
    if (detail == nullptr) {
        if (size != 0) return Fail(ERROR_INVALID_USER_BUFFER);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // cbSize is checked against the detail structure, not the buffer size. The A and W wrappers
    // pass 5 and 6 as the 32-bit sizes.
    if (!RecordSize(detail->cbSize, sizeof(Detail), windows32Size)) return Fail(ERROR_INVALID_USER_BUFFER);
    if (size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(Char));
    // The device record is checked after the path is copied, so when this fails the detail already
    // holds the path.
    if (deviceData != nullptr) {
        if (!RecordSize(deviceData->cbSize, sizeof(SP_DEVINFO_DATA), 28)) return Fail(ERROR_INVALID_USER_BUFFER);
        FillDeviceData(m, deviceData);
    }
    return Succeed();
}

}  // namespace
}  // namespace tz::devices::internal

namespace tz::devices {
int OpenDeviceSetCount() {
    std::lock_guard<std::mutex> hold(internal::g_lock);
    return static_cast<int>(internal::Sets().size());
}
}  // namespace tz::devices

using namespace tz::devices::internal;

// A null enumerator stays null rather than empty. MakeSet treats both as no filter.
HDEVINFO SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, void* hwndParent, DWORD Flags) {
    const std::u16string enumerator = Enumerator != nullptr ? tz::text::Cp936ToUtf16(Enumerator) : std::u16string();
    return MakeSet(ClassGuid, Enumerator != nullptr ? &enumerator : nullptr, hwndParent, Flags);
}

HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, void* hwndParent, DWORD Flags) {
    const std::u16string enumerator = Enumerator != nullptr ? std::u16string(Enumerator) : std::u16string();
    return MakeSet(ClassGuid, Enumerator != nullptr ? &enumerator : nullptr, hwndParent, Flags);
}

// cbSize is checked before the index, so a bad record fails even past the end. Indexes follow the
// build order: present devices first.
BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, SP_DEVINFO_DATA* DeviceInfoData) {
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    if (DeviceInfoData == nullptr || !RecordSize(DeviceInfoData->cbSize, sizeof(SP_DEVINFO_DATA), 28))
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (MemberIndex >= set->members.size()) return Fail(ERROR_NO_MORE_ITEMS);
    FillDeviceData(set->members[MemberIndex], DeviceInfoData);
    return Succeed();
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD Property,
                                       PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize) {
    return GetProperty<char>(DeviceInfoSet, DeviceInfoData, Property, PropertyRegDataType, PropertyBuffer,
                             PropertyBufferSize, RequiredSize, Narrow);
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD Property,
                                       PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize) {
    return GetProperty<char16_t>(DeviceInfoSet, DeviceInfoData, Property, PropertyRegDataType, PropertyBuffer,
                                 PropertyBufferSize, RequiredSize, Same);
}

// Without a device, MemberIndex selects a member directly. With one, only index 0 exists, because
// each device has a single interface.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData) {
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr ||
        !RecordSize(DeviceInterfaceData->cbSize, sizeof(SP_DEVICE_INTERFACE_DATA), 28))
        return Fail(ERROR_INVALID_PARAMETER);
    size_t device = MemberIndex;
    if (DeviceInfoData != nullptr) {
        const Member* m = MemberOf(*set, DeviceInfoData);
        if (m == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        if (MemberIndex > 0) return Fail(ERROR_NO_MORE_ITEMS);  // one interface a device
        device = static_cast<size_t>(m - set->members.data());
    }
    // Checked after the device lookup, so a device set, another class or an index past the end all
    // end the enumeration rather than fail as bad parameters.
    if (!set->interfaces || !(*InterfaceClassGuid == GUID_DEVINTERFACE_USBPRINT) || device >= set->members.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    DeviceInterfaceData->InterfaceClassGuid = GUID_DEVINTERFACE_USBPRINT;
    DeviceInterfaceData->Flags = SPINT_ACTIVE;
    DeviceInterfaceData->Reserved = device + 1;
    return Succeed();
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_A* DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      SP_DEVINFO_DATA* DeviceInfoData) {
    return InterfaceDetail<SP_DEVICE_INTERFACE_DETAIL_DATA_A, char>(DeviceInfoSet, DeviceInterfaceData,
                                                                    DeviceInterfaceDetailData,
                                                                    DeviceInterfaceDetailDataSize, RequiredSize,
                                                                    DeviceInfoData, 5);
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      SP_DEVINFO_DATA* DeviceInfoData) {
    return InterfaceDetail<SP_DEVICE_INTERFACE_DETAIL_DATA_W, char16_t>(DeviceInfoSet, DeviceInterfaceData,
                                                                        DeviceInterfaceDetailData,
                                                                        DeviceInterfaceDetailDataSize, RequiredSize,
                                                                        DeviceInfoData, 6);
}

// All deletions run in one EditHive callback. The driver key goes only when the Driver value maps
// to a key, then the interface keys under DeviceClasses, then the Enum key. An error from EditHive
// is reported before a missing key. The member stays in the set and is only marked removed.
BOOL SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData) {
    namespace k = tz::devices::keys;
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    Member* m = MemberOf(*set, DeviceInfoData);
    if (m == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (m->removed) return Fail(ERROR_NO_SUCH_DEVINST);
    bool found = false;
    const LSTATUS status = tz::registry::EditHive(HKEY_LOCAL_MACHINE, [&](tz::registry::HiveView& view) {
        const std::u16string key = k::EnumKey(m->instanceId);
        if (!view.HasKey(key)) return;
        found = true;
        const std::u16string driver = view.Text(key, u"Driver");
        if (!driver.empty() && !k::DriverKey(driver).empty()) view.DeleteTree(k::DriverKey(driver));
        for (const std::u16string& iface : k::InterfaceKeys(view, m->instanceId))
            view.DeleteTree(std::u16string(k::kDeviceClasses) + u"\\" + iface);
        view.DeleteTree(key);
    });
    if (status != ERROR_SUCCESS) return Fail(static_cast<DWORD>(status));
    if (!found) return Fail(ERROR_NO_SUCH_DEVINST);
    m->removed = true;
    return Succeed();
}

// The set is taken out of the map under the global lock. It is held in a local so it is freed only
// after the lock is released, or later by a call still holding its own copy.
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    std::shared_ptr<DeviceSet> set;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = Sets().find(DeviceInfoSet);
        if (it == Sets().end()) return Fail(ERROR_INVALID_HANDLE);
        set = it->second;
        Sets().erase(it);
    }
    return Succeed();
}
