// The configuration manager's calls over the machine's device tree
// (platform/devices/device_tree.h): device nodes by their instance ids, their
// parents, their status and a new enumeration.
//
// A DEVINST is a handle of this process for a device instance (the same one
// that SetupDiEnumDeviceInfo gives); the root of the tree is HTREE\ROOT\0.
// A present device is one that usb_devices.h finds now; a device that only
// has its Enum key is a phantom.
#pragma once

#include "platform/base/base.h"
#include "platform/devices/setupapi.h"

using CONFIGRET = DWORD;
using PDEVINST = DEVINST*;

constexpr CONFIGRET CR_SUCCESS = 0x00000000;
constexpr CONFIGRET CR_INVALID_POINTER = 0x00000003;
constexpr CONFIGRET CR_INVALID_FLAG = 0x00000004;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x00000005;
constexpr CONFIGRET CR_INVALID_DEVINST = CR_INVALID_DEVNODE;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0000000D;
constexpr CONFIGRET CR_NO_SUCH_DEVINST = CR_NO_SUCH_DEVNODE;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x0000001A;
constexpr CONFIGRET CR_REGISTRY_ERROR = 0x0000001D;
constexpr CONFIGRET CR_INVALID_DEVICE_ID = 0x0000001E;

constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x00000000;
constexpr ULONG CM_LOCATE_DEVNODE_PHANTOM = 0x00000001;
constexpr ULONG CM_LOCATE_DEVNODE_CANCELREMOVE = 0x00000002;
constexpr ULONG CM_LOCATE_DEVNODE_NOVALIDATION = 0x00000004;

constexpr ULONG CM_REENUMERATE_NORMAL = 0x00000000;
constexpr ULONG CM_REENUMERATE_SYNCHRONOUS = 0x00000001;
constexpr ULONG CM_REENUMERATE_RETRY_INSTALLATION = 0x00000002;
constexpr ULONG CM_REENUMERATE_ASYNCHRONOUS = 0x00000004;

constexpr ULONG DN_ROOT_ENUMERATED = 0x00000001;
constexpr ULONG DN_DRIVER_LOADED = 0x00000002;
constexpr ULONG DN_STARTED = 0x00000008;
constexpr ULONG DN_HAS_PROBLEM = 0x00000400;
constexpr ULONG DN_DISABLEABLE = 0x00002000;
constexpr ULONG DN_REMOVABLE = 0x00004000;
constexpr ULONG DN_NT_ENUMERATOR = 0x00800000;
constexpr ULONG DN_NT_DRIVER = 0x01000000;

constexpr ULONG CM_PROB_FAILED_INSTALL = 28;

constexpr ULONG MAX_DEVICE_ID_LEN = 200;

// The node of an instance id (without regard to case; null or empty: the
// root). A device that is not present: CR_NO_SUCH_DEVNODE, unless
// CM_LOCATE_DEVNODE_PHANTOM and its Enum key is there. Brings the tree's
// keys up to date first.
TZ_EXPORT CONFIGRET CM_Locate_DevNodeA(PDEVINST pdnDevInst, PCSTR pDeviceID, ULONG ulFlags);
TZ_EXPORT CONFIGRET CM_Locate_DevNodeW(PDEVINST pdnDevInst, PCWSTR pDeviceID, ULONG ulFlags);
// Enumerates the devices below the node again: the tree's keys follow the
// present devices (CR_REGISTRY_ERROR when they cannot be written).
TZ_EXPORT CONFIGRET CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags);
// DN_* of a present node and its problem: 0 while its driver is installed
// and working (DN_DRIVER_LOADED, DN_STARTED), CM_PROB_FAILED_INSTALL with
// DN_HAS_PROBLEM before one is. A node that is not present (or whose keys
// were removed): CR_NO_SUCH_DEVINST.
TZ_EXPORT CONFIGRET CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst,
                                          ULONG ulFlags);
// The parent of a present node (the root has none: CR_NO_SUCH_DEVNODE).
TZ_EXPORT CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
// The instance id of a node; BufferLen in characters, with room for the
// terminator (CR_BUFFER_SMALL).
TZ_EXPORT CONFIGRET CM_Get_Device_IDA(DEVINST dnDevInst, PSTR Buffer, ULONG BufferLen, ULONG ulFlags);
TZ_EXPORT CONFIGRET CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags);
