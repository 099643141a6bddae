/*
 * Configuration manager calls over the device tree: tz::devices maps device instance ids to
 * DEVINST numbers and lists the present devices. Phantom devices and driver state are read from
 * the HKEY_LOCAL_MACHINE hive. Ids compare without regard to ASCII case, and an empty id or the
 * root's instance id stands for the root. The A and W entry points share one implementation each,
 * with the A forms converting through code page 936.
 */
#include "platform/devices/cfgmgr.h"

#include <cstring>

#include "platform/devices/device_keys.h"
#include "platform/devices/device_tree.h"
#include "platform/registry/hive_edit.h"
#include "platform/text/text.h"

namespace {

namespace k = tz::devices::keys;
using tz::devices::DeviceNode;
using tz::text::SameAsciiNoCase;

// Locate maps a null device id to an empty string, so a null or empty pDeviceID locates the root.
bool IsRoot(const std::u16string& id) { return id.empty() || SameAsciiNoCase(id, std::u16string(tz::devices::kRootInstanceId)); }

// Linear search; the first case-insensitive match wins.
const DeviceNode* FindNode(const std::vector<DeviceNode>& nodes, const std::u16string& id) {
    for (const DeviceNode& n : nodes)
        if (SameAsciiNoCase(n.instanceId, id)) return &n;
    return nullptr;
}

// *devInst is zeroed before the other checks, so every later failure leaves 0. CANCELREMOVE and
// NOVALIDATION are accepted but change nothing here.
CONFIGRET Locate(PDEVINST devInst, const std::u16string& id, ULONG flags) {
    if (devInst == nullptr) return CR_INVALID_POINTER;
    *devInst = 0;
    if (flags & ~(CM_LOCATE_DEVNODE_PHANTOM | CM_LOCATE_DEVNODE_CANCELREMOVE | CM_LOCATE_DEVNODE_NOVALIDATION))
        return CR_INVALID_FLAG;
    if (id.size() >= MAX_DEVICE_ID_LEN) return CR_INVALID_DEVICE_ID;
    std::vector<DeviceNode> present;
    // The tree is refreshed before any lookup, so even locating the root fails with
    // CR_REGISTRY_ERROR if the refresh fails.
    if (!tz::devices::UpdateDeviceTree(present)) return CR_REGISTRY_ERROR;
    if (IsRoot(id)) {
        *devInst = tz::devices::DevInstOf(tz::devices::kRootInstanceId);
        return CR_SUCCESS;
    }
    // An id that is not present is found only with CM_LOCATE_DEVNODE_PHANTOM and only if its Enum
    // key exists in the hive.
    if (FindNode(present, id) == nullptr) {
        tz::registry::HiveView view;
        if (!(flags & CM_LOCATE_DEVNODE_PHANTOM) ||
            tz::registry::ReadHive(HKEY_LOCAL_MACHINE, view) != ERROR_SUCCESS || !view.HasKey(k::EnumKey(id)))
            return CR_NO_SUCH_DEVNODE;
    }
    *devInst = tz::devices::DevInstOf(id);
    return CR_SUCCESS;
}

template <typename Char>
CONFIGRET DeviceId(DEVINST devInst, Char* buffer, ULONG length, ULONG flags) {
    if (buffer == nullptr) return CR_INVALID_POINTER;
    if (flags != 0) return CR_INVALID_FLAG;
    std::u16string id;
    if (!tz::devices::InstanceOfDevInst(devInst, id)) return CR_INVALID_DEVNODE;
    std::basic_string<Char> text;
    if constexpr (sizeof(Char) == 1)
        text = tz::text::Utf16ToCp936(id);
    else
        text = id;
    // length counts characters including the terminator, so a 10-character id needs 11. For the A
    // form this is the CP936 byte count, which can differ from the UTF-16 length.
    if (length < text.size() + 1) return CR_BUFFER_SMALL;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    return CR_SUCCESS;
}

}  // namespace

CONFIGRET CM_Locate_DevNodeA(PDEVINST pdnDevInst, PCSTR pDeviceID, ULONG ulFlags) {
    return Locate(pdnDevInst, pDeviceID != nullptr ? tz::text::Cp936ToUtf16(pDeviceID) : std::u16string(), ulFlags);
}

CONFIGRET CM_Locate_DevNodeW(PDEVINST pdnDevInst, PCWSTR pDeviceID, ULONG ulFlags) {
    return Locate(pdnDevInst, pDeviceID != nullptr ? std::u16string(pDeviceID) : std::u16string(), ulFlags);
}

CONFIGRET CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
    // The flags are only validated. Every accepted flag triggers the same synchronous refresh of
    // the tree.
    if (ulFlags & ~(CM_REENUMERATE_SYNCHRONOUS | CM_REENUMERATE_RETRY_INSTALLATION | CM_REENUMERATE_ASYNCHRONOUS))
        return CR_INVALID_FLAG;
    std::u16string id;
    if (!tz::devices::InstanceOfDevInst(dnDevInst, id)) return CR_INVALID_DEVNODE;
    std::vector<DeviceNode> present;
    return tz::devices::UpdateDeviceTree(present) ? CR_SUCCESS : CR_REGISTRY_ERROR;
}

CONFIGRET CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags) {
    if (pulStatus == nullptr || pulProblemNumber == nullptr) return CR_INVALID_POINTER;
    *pulStatus = 0;
    *pulProblemNumber = 0;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    std::u16string id;
    if (!tz::devices::InstanceOfDevInst(dnDevInst, id)) return CR_INVALID_DEVNODE;
    // The root's status is fixed and needs no hive read.
    if (IsRoot(id)) {
        *pulStatus = DN_ROOT_ENUMERATED | DN_DRIVER_LOADED | DN_STARTED | DN_NT_ENUMERATOR | DN_NT_DRIVER;
        return CR_SUCCESS;
    }
    // Presence comes from PresentDeviceNodes without a refresh, and the device's Enum key must
    // also exist.
    if (FindNode(tz::devices::PresentDeviceNodes(), id) == nullptr) return CR_NO_SUCH_DEVINST;
    tz::registry::HiveView view;
    if (tz::registry::ReadHive(HKEY_LOCAL_MACHINE, view) != ERROR_SUCCESS) return CR_REGISTRY_ERROR;
    if (!view.HasKey(k::EnumKey(id))) return CR_NO_SUCH_DEVINST;
    ULONG status = DN_DISABLEABLE | DN_REMOVABLE | DN_NT_ENUMERATOR | DN_NT_DRIVER;
    // If HasWorkingDriver answers false, the device is reported with a problem of
    // CM_PROB_FAILED_INSTALL instead of as started.
    if (k::HasWorkingDriver(view, id)) {
        status |= DN_DRIVER_LOADED | DN_STARTED;
    } else {
        status |= DN_HAS_PROBLEM;
        *pulProblemNumber = CM_PROB_FAILED_INSTALL;
    }
    *pulStatus = status;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    if (pdnDevInst == nullptr) return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    std::u16string id;
    if (!tz::devices::InstanceOfDevInst(dnDevInst, id)) return CR_INVALID_DEVNODE;
    // The root has no parent.
    if (IsRoot(id)) return CR_NO_SUCH_DEVNODE;
    const std::vector<DeviceNode> present = tz::devices::PresentDeviceNodes();
    const DeviceNode* node = FindNode(present, id);
    if (node == nullptr) return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = tz::devices::DevInstOf(node->parentId);
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDA(DEVINST dnDevInst, PSTR Buffer, ULONG BufferLen, ULONG ulFlags) {
    return DeviceId(dnDevInst, Buffer, BufferLen, ulFlags);
}

CONFIGRET CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags) {
    return DeviceId(dnDevInst, Buffer, BufferLen, ulFlags);
}
