// The INF class, the install parameters and the driver lists of the
// device-set calls (setupapi.h).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/devices/device_keys.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/setupapi_internal.h"
#include "platform/machine/machine.h"
#include "platform/registry/hive_edit.h"
#include "platform/text/text.h"

namespace tz::devices::internal {
namespace {

namespace k = tz::devices::keys;
using tz::text::SameAsciiNoCase;

// This is the INF folder below the machine's Windows directory. Bare INF names resolve here, and
// so does a driver search whose DriverPath is empty.
std::u16string InfFolder() { return tz::machine::WindowsDirectory() + u"\\inf"; }

// An INF name without a folder lies in the INF folder.
std::u16string FullInfPath(const std::u16string& name) {
    // Any backslash, slash or colon makes the name count as a path, which is kept as given. So
    // "printer.inf" becomes "<Windows>\inf\printer.inf", while "C:printer.inf" and ".\printer.inf"
    // stay as they are.
    if (name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos &&
        name.find(u':') == std::u16string::npos)
        return InfFolder() + u"\\" + name;
    return name;
}

// Serves SetupDiGetINFClass. *classGuid is written as soon as the INF loads and names a class,
// even when the name then does not fit the buffer.
template <typename Char>
BOOL GetInfClass(const std::u16string& infName, GUID* classGuid, Char* className, DWORD classNameSize,
                 PDWORD required) {
    // A null GUID pointer or an empty name fails before any file is read. A load error is passed
    // on as the last error.
    if (classGuid == nullptr || infName.empty()) return Fail(ERROR_INVALID_PARAMETER);
    InfFile inf;
    if (const DWORD e = inf.Load(tz::machine::FileHostPath(FullInfPath(infName)))) return Fail(e);
    GUID guid{};
    std::u16string name;
    if (const DWORD e = k::InfSetupClass(inf, guid, name)) return Fail(e);
    std::basic_string<Char> text;
    // The A form converts the name to code page 936, so its sizes count bytes of that text; the W
    // form counts UTF-16 units.
    if constexpr (sizeof(Char) == 1)
        text = tz::text::Utf16ToCp936(name);
    else
        text = name;
    *classGuid = guid;
    // The required size includes the terminator and is set before the buffer check. A caller can
    // therefore ask with a null buffer and ask again: "Printer" gives 8, and a buffer of 7 fails
    // with ERROR_INSUFFICIENT_BUFFER.
    if (required != nullptr) *required = static_cast<DWORD>(text.size() + 1);
    if (className == nullptr || classNameSize < text.size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(className, text.c_str(), (text.size() + 1) * sizeof(Char));
    return Succeed();
}

// ---- Install parameters ----

InstallParams* ParamsOf(DeviceSet& set, SP_DEVINFO_DATA* data, DWORD& error) {
    // Null device data names the set's own params. Otherwise the member's params are used, and an
    // unknown member gives null with ERROR_INVALID_PARAMETER.
    if (data == nullptr) return &set.params;
    Member* m = MemberOf(set, data);
    if (m == nullptr) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    return &m->params;
}

// Copies one params block into a caller's SP_DEVINSTALL_PARAMS record, A or W. cbSize is checked
// through RecordSize against both this build's record size and the given windows32Size.
template <typename Record>
BOOL GetParams(HDEVINFO h, SP_DEVINFO_DATA* data, Record* record, DWORD windows32Size) {
    const auto set = FindSet(h);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    if (record == nullptr || !RecordSize(record->cbSize, sizeof(Record), windows32Size))
        return Fail(ERROR_INVALID_USER_BUFFER);
    DWORD error = 0;
    const InstallParams* p = ParamsOf(*set, data, error);
    if (p == nullptr) return Fail(error);
    record->Flags = p->flags;
    record->FlagsEx = p->flagsEx;
    record->hwndParent = p->hwndParent;
    record->InstallMsgHandler = p->messageHandler;
    record->InstallMsgHandlerContext = p->messageContext;
    record->FileQueue = p->fileQueue;
    record->ClassInstallReserved = p->classInstallReserved;
    // Reserved is always given out as 0; it is not kept in the params.
    record->Reserved = 0;
    using Char = std::remove_reference_t<decltype(record->DriverPath[0])>;
    std::basic_string<Char> path;
    if constexpr (sizeof(Char) == 1)
        path = tz::text::Utf16ToCp936(p->driverPath);
    else
        path = p->driverPath;
    // The path is cut to MAX_PATH - 1 code units rather than refused. The field is zeroed first,
    // so the copy always ends in a terminator.
    path.resize(std::min<size_t>(path.size(), MAX_PATH - 1));
    std::memset(record->DriverPath, 0, sizeof record->DriverPath);
    std::memcpy(record->DriverPath, path.data(), path.size() * sizeof(Char));
    return Succeed();
}

// The reverse of GetParams. The driver path is taken only up to its terminator within the MAX_PATH
// field.
template <typename Record>
BOOL SetParams(HDEVINFO h, SP_DEVINFO_DATA* data, const Record* record, DWORD windows32Size) {
    const auto set = FindSet(h);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    if (record == nullptr || !RecordSize(record->cbSize, sizeof(Record), windows32Size))
        return Fail(ERROR_INVALID_USER_BUFFER);
    DWORD error = 0;
    InstallParams* p = ParamsOf(*set, data, error);
    if (p == nullptr) return Fail(error);
    using Char = std::remove_cv_t<std::remove_reference_t<decltype(record->DriverPath[0])>>;
    size_t length = 0;
    while (length < MAX_PATH && record->DriverPath[length] != 0) ++length;
    if (length == MAX_PATH) return Fail(ERROR_INVALID_PARAMETER);  // no terminator
    const std::basic_string<Char> path(record->DriverPath, length);
    // Every field is written only after the path check has passed, so a failing call leaves the
    // params unchanged.
    p->flags = record->Flags;
    p->flagsEx = record->FlagsEx;
    p->hwndParent = record->hwndParent;
    p->messageHandler = record->InstallMsgHandler;
    p->messageContext = record->InstallMsgHandlerContext;
    p->fileQueue = record->FileQueue;
    p->classInstallReserved = record->ClassInstallReserved;
    if constexpr (sizeof(Char) == 1)
        p->driverPath = tz::text::Cp936ToUtf16(path);
    else
        p->driverPath = path;
    return Succeed();
}

// ---- Driver lists ----

ULONGLONG FileTimeOf(const std::string& hostPath) {
    // Gives the modification time as a FILETIME, in 100 ns units since 1601, or 0 when stat fails.
    // For example, an mtime of 1 s after 1970 gives kUnixEpoch + 10000000.
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0) return 0;
    constexpr ULONGLONG kUnixEpoch = 116444736000000000ULL;  // 1970-01-01 as a FILETIME
    return kUnixEpoch + static_cast<ULONGLONG>(st.st_mtim.tv_sec) * 10000000ULL +
           static_cast<ULONGLONG>(st.st_mtim.tv_nsec) / 100;
}

// The INFs (Windows paths) in a folder, by name.
std::vector<std::u16string> InfsIn(const std::u16string& folder) {
    // An empty host path, or a folder that cannot be opened, gives an empty list rather than an
    // error.
    std::vector<std::u16string> infs;
    const std::string host = tz::machine::FileHostPath(folder);
    DIR* dir = host.empty() ? nullptr : ::opendir(host.c_str());
    if (dir == nullptr) return infs;
    while (const dirent* e = ::readdir(dir)) {
        const std::u16string name = tz::text::Utf8ToUtf16(e->d_name);
        // A name is taken when it is longer than four characters and ends in ".inf" in any case.
        // So "a.INF" is taken, while a bare ".inf" is not.
        if (name.size() > 4 && SameAsciiNoCase(name.substr(name.size() - 4), std::u16string(u".inf")))
            infs.push_back(folder + u"\\" + name);
    }
    ::closedir(dir);
    // readdir gives no fixed order, so the paths are sorted by code unit; the order is
    // case-sensitive.
    std::sort(infs.begin(), infs.end());
    return infs;
}

// True when any device id equals, ignoring ASCII case, the node's hardware id or one of its
// compatible ids.
bool MatchesAny(const InfDriverNode& node, const std::vector<std::u16string>& ids) {
    for (const std::u16string& id : ids) {
        if (SameAsciiNoCase(node.hardwareId, id)) return true;
        for (const std::u16string& c : node.compatibleIds)
            if (SameAsciiNoCase(c, id)) return true;
    }
    return false;
}

// Fills a driver list from INFs. With DI_ENUMSINGLEINF only the one file named by DriverPath is
// read; otherwise every INF in DriverPath as a folder, or in the INF folder, is read. INFs that
// fail to load or name no setup class are skipped, and with hasClass only those of that GUID stay.
// Each driver node for the machine platform becomes one entry carrying the INF's path, provider,
// file time and DriverVer.
DWORD BuildList(const InstallParams& params, bool hasClass, const GUID& classGuid,
                const std::vector<std::u16string>* deviceIds, DriverList& list) {
    std::vector<std::u16string> infs;
    if (params.flags & DI_ENUMSINGLEINF) {
        if (params.driverPath.empty()) return ERROR_INVALID_PARAMETER;
        struct stat st {};
        const std::string host = tz::machine::FileHostPath(params.driverPath);
        // The single INF must be an existing regular file. A folder or a missing path gives
        // ERROR_FILE_NOT_FOUND.
        if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ERROR_FILE_NOT_FOUND;
        infs.push_back(params.driverPath);
    } else {
        infs = InfsIn(params.driverPath.empty() ? InfFolder() : params.driverPath);
    }
    const InfPlatform platform = MachinePlatform();
    std::vector<DriverEntry> entries;
    for (const std::u16string& path : infs) {
        InfFile inf;
        const std::string host = tz::machine::FileHostPath(path);
        if (inf.Load(host) != ERROR_SUCCESS) continue;
        GUID guid{};
        std::u16string className;
        if (k::InfSetupClass(inf, guid, className) != ERROR_SUCCESS) continue;
        if (hasClass && !(guid == classGuid)) continue;
        DriverEntry base;
        base.infPath = path;
        base.provider = inf.Provider();
        base.infDate = FileTimeOf(host);
        // DriverVer is parsed once per INF and copied into each of its entries.
        if (const InfLine* ver = inf.Line(u"Version", u"DriverVer"))
            ParseDriverVer(ver->Field(0), ver->Field(1), base.driverDate, base.driverVersion);
        for (const InfDriverNode& node : inf.DriverNodes(platform)) {
            // With device ids, only nodes that match one of them are listed. An empty id list
            // therefore lists nothing.
            if (deviceIds != nullptr && !MatchesAny(node, *deviceIds)) continue;
            DriverEntry e = base;
            e.node = node;
            entries.push_back(std::move(e));
        }
    }
    // The list is replaced only here, at the end. A call that fails earlier keeps the list as it
    // was, and a list with no entries still counts as built.
    list.entries = std::move(entries);
    list.built = true;
    return ERROR_SUCCESS;
}

// The list a call names; null with the error.
DriverList* ListOf(DeviceSet& set, SP_DEVINFO_DATA* data, DWORD type, DWORD& error, Member** member = nullptr) {
    // Only class and compatible lists exist. The set itself has only a class list, so
    // SPDIT_COMPATDRIVER without device data is refused.
    if (type != SPDIT_CLASSDRIVER && type != SPDIT_COMPATDRIVER) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (data == nullptr) {
        if (type != SPDIT_CLASSDRIVER) {
            error = ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        return &set.classDrivers;
    }
    Member* m = MemberOf(set, data);
    if (m == nullptr) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // member is filled only for a device's list. It tells SetupDiBuildDriverInfoList whose params
    // and ids to use.
    if (member != nullptr) *member = m;
    return type == SPDIT_CLASSDRIVER ? &m->classDrivers : &m->compatibleDrivers;
}

// A text cut to a field of `count` characters, terminator included.
template <typename Char>
void PutText(Char* field, size_t count, const std::u16string& text) {
    // The A form converts the whole text, then drops one UTF-16 unit at a time until the result
    // fits, so the cut falls between whole converted characters. The W form is cut to count - 1
    // units. The zeroed field always ends in a terminator.
    std::basic_string<Char> t;
    if constexpr (sizeof(Char) == 1) {
        std::u16string cut = text;
        t = tz::text::Utf16ToCp936(cut);
        while (t.size() >= count && !cut.empty()) {  // whole characters only
            cut.pop_back();
            t = tz::text::Utf16ToCp936(cut);
        }
    } else {
        t = text.substr(0, count - 1);
    }
    std::memset(field, 0, count * sizeof(Char));
    std::memcpy(field, t.data(), t.size() * sizeof(Char));
}

// Fills an SP_DRVINFO_DATA for the index-th entry of the named list. A record of the V2 size also
// gets the date and version, while a V1 record gets only the type, the texts and Reserved. A list
// never built has no entries, so index 0 gives ERROR_NO_MORE_ITEMS.
template <typename V1, typename V2>
BOOL EnumDriver(HDEVINFO h, SP_DEVINFO_DATA* data, DWORD type, DWORD index, V2* record, DWORD windows32V1,
                DWORD windows32V2) {
    const auto set = FindSet(h);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    if (record == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const bool second = RecordSize(record->cbSize, sizeof(V2), windows32V2);
    if (!second && !RecordSize(record->cbSize, sizeof(V1), windows32V1)) return Fail(ERROR_INVALID_USER_BUFFER);
    DWORD error = 0;
    const DriverList* list = ListOf(*set, data, type, error);
    if (list == nullptr) return Fail(error);
    if (index >= list->entries.size()) return Fail(ERROR_NO_MORE_ITEMS);
    const DriverEntry& e = list->entries[index];
    record->DriverType = type;
    // Reserved is set to index + 1 so that DriverDetail can find the entry again. This keeps 0
    // free to mean no entry.
    record->Reserved = index + 1;
    PutText(record->Description, LINE_LEN, e.node.description);
    PutText(record->MfgName, LINE_LEN, e.node.manufacturer);
    PutText(record->ProviderName, LINE_LEN, e.provider);
    if (second) {
        // The 64-bit date is split into FILETIME halves, low 32 bits first.
        record->DriverDate.dwLowDateTime = static_cast<DWORD>(e.driverDate);
        record->DriverDate.dwHighDateTime = static_cast<DWORD>(e.driverDate >> 32);
        record->DriverVersion = e.driverVersion;
    }
    return Succeed();
}

// Describes the entry that an SP_DRVINFO_DATA names through its Reserved field, which must lie in
// 1 to the list's size. A record whose list has since been destroyed or rebuilt shorter fails with
// ERROR_INVALID_PARAMETER.
template <typename V1, typename V2, typename Detail>
BOOL DriverDetail(HDEVINFO h, SP_DEVINFO_DATA* data, V2* info, Detail* detail, DWORD size, PDWORD required,
                  DWORD windows32V1, DWORD windows32V2, DWORD windows32Detail) {
    using Char = std::remove_reference_t<decltype(detail->HardwareID[0])>;
    const auto set = FindSet(h);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!RecordSize(info->cbSize, sizeof(V2), windows32V2) && !RecordSize(info->cbSize, sizeof(V1), windows32V1))
        return Fail(ERROR_INVALID_USER_BUFFER);
    DWORD error = 0;
    const DriverList* list = ListOf(*set, data, info->DriverType, error);
    if (list == nullptr) return Fail(error);
    if (info->Reserved == 0 || info->Reserved > list->entries.size()) return Fail(ERROR_INVALID_PARAMETER);
    if (detail != nullptr && !RecordSize(detail->cbSize, sizeof(Detail), windows32Detail))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // When tz::fault::Take gives a nonzero code for this call name, the call fails with that code
    // before any output is written.
    if (const DWORD fault = tz::fault::Take("SetupDiGetDriverInfoDetail")) return Fail(fault);
    const DriverEntry& e = list->entries[info->Reserved - 1];

    const auto convert = [](const std::u16string& s) {
        if constexpr (sizeof(Char) == 1) return tz::text::Utf16ToCp936(s);
        else return s;
    };
    // HardwareID holds a multi-string: the hardware id and its terminator, each compatible id with
    // its terminator, and a final terminator. For example, "A" with compatible ids "BC" and "D"
    // gives A\0BC\0D\0\0 (8 units). That gives CompatIDsOffset 2 and CompatIDsLength 7 - 2 + 1 =
    // 6, both in characters. With no compatible ids the length is 0.
    std::basic_string<Char> ids = convert(e.node.hardwareId);
    ids.push_back(Char{0});
    const size_t compatOffset = ids.size();
    for (const std::u16string& c : e.node.compatibleIds) {
        ids += convert(c);
        ids.push_back(Char{0});
    }
    const size_t compatLength = e.node.compatibleIds.empty() ? 0 : ids.size() - compatOffset + 1;
    ids.push_back(Char{0});
    const size_t fixed = offsetof(Detail, HardwareID);
    // needed is the fixed part up to HardwareID plus the whole multi-string in bytes. The eight
    // units above add 16 bytes in the W form.
    const DWORD needed = static_cast<DWORD>(fixed + ids.size() * sizeof(Char));
    if (required != nullptr) *required = needed;
    // Without a detail buffer the call only reports the size. The size passed must then be 0, and
    // the call fails with ERROR_INSUFFICIENT_BUFFER once RequiredSize is set.
    if (detail == nullptr) {
        if (size != 0) return Fail(ERROR_INVALID_USER_BUFFER);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // A buffer smaller than the structure is refused. One that is large enough for the structure
    // but below needed gets every fixed field and an empty HardwareID, then fails with
    // ERROR_INSUFFICIENT_BUFFER.
    if (size < sizeof(Detail)) return Fail(ERROR_INVALID_USER_BUFFER);
    detail->InfDate.dwLowDateTime = static_cast<DWORD>(e.infDate);
    detail->InfDate.dwHighDateTime = static_cast<DWORD>(e.infDate >> 32);
    detail->CompatIDsOffset = static_cast<DWORD>(compatOffset);
    detail->CompatIDsLength = static_cast<DWORD>(compatLength);
    detail->Reserved = 0;
    PutText(detail->SectionName, LINE_LEN, e.node.installSection);
    PutText(detail->InfFileName, MAX_PATH, e.infPath);
    PutText(detail->DrvDescription, LINE_LEN, e.node.description);
    detail->HardwareID[0] = 0;
    if (size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(detail->HardwareID, ids.data(), ids.size() * sizeof(Char));
    return Succeed();
}

}  // namespace
}  // namespace tz::devices::internal

using namespace tz::devices::internal;

// The A form converts the name from code page 936. A null name fails before any conversion.
BOOL SetupDiGetINFClassA(PCSTR InfName, GUID* ClassGuid, PSTR ClassName, DWORD ClassNameSize, PDWORD RequiredSize) {
    if (InfName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return GetInfClass<char>(tz::text::Cp936ToUtf16(InfName), ClassGuid, ClassName, ClassNameSize, RequiredSize);
}

BOOL SetupDiGetINFClassW(PCWSTR InfName, GUID* ClassGuid, PWSTR ClassName, DWORD ClassNameSize,
                         PDWORD RequiredSize) {
    if (InfName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return GetInfClass<char16_t>(InfName, ClassGuid, ClassName, ClassNameSize, RequiredSize);
}

// Each A/W pair shares one template. The number passed is the windows32Size that RecordSize weighs
// beside the record's own sizeof.
BOOL SetupDiGetDeviceInstallParamsA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                    SP_DEVINSTALL_PARAMS_A* DeviceInstallParams) {
    return GetParams(DeviceInfoSet, DeviceInfoData, DeviceInstallParams, 296);
}

BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                    SP_DEVINSTALL_PARAMS_W* DeviceInstallParams) {
    return GetParams(DeviceInfoSet, DeviceInfoData, DeviceInstallParams, 556);
}

BOOL SetupDiSetDeviceInstallParamsA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                    SP_DEVINSTALL_PARAMS_A* DeviceInstallParams) {
    return SetParams(DeviceInfoSet, DeviceInfoData, DeviceInstallParams, 296);
}

BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                    SP_DEVINSTALL_PARAMS_W* DeviceInstallParams) {
    return SetParams(DeviceInfoSet, DeviceInfoData, DeviceInstallParams, 556);
}

BOOL SetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD DriverType) {
    namespace k = tz::devices::keys;
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    DWORD error = 0;
    Member* member = nullptr;
    DriverList* list = ListOf(*set, DeviceInfoData, DriverType, error, &member);
    if (list == nullptr) return Fail(error);
    // A list that is already built is kept. Changing DriverPath or the flags has no effect until
    // SetupDiDestroyDriverInfoList clears the list.
    if (list->built) return Succeed();
    // A device's own params choose where to search. The set's params are used only for the set's
    // class list.
    const InstallParams& params = member != nullptr ? member->params : set->params;
    bool hasClass = set->hasClass;
    GUID classGuid = set->classGuid;
    std::vector<std::u16string> ids;
    if (member != nullptr) {
        if (member->removed) return Fail(ERROR_NO_SUCH_DEVINST);
        // A member with a class GUID of its own narrows the search to that class instead of the
        // set's class.
        if (!(member->classGuid == GUID{})) {
            hasClass = true;
            classGuid = member->classGuid;
        }
        // The ids come from the device's Enum key as the hive holds it now, hardware ids first. A
        // key without those values leaves the list empty, so a compatible list then matches
        // nothing.
        tz::registry::HiveView view;
        if (const LSTATUS e = tz::registry::ReadHive(HKEY_LOCAL_MACHINE, view)) return Fail(static_cast<DWORD>(e));
        tz::registry::HiveValue v;
        const std::u16string key = k::EnumKey(member->instanceId);
        if (view.Value(key, u"HardwareID", v)) ids = v.Strings();
        if (view.Value(key, u"CompatibleIDs", v))
            for (const std::u16string& id : v.Strings()) ids.push_back(id);
        if (DriverType == SPDIT_COMPATDRIVER) hasClass = false;  // a compatible driver may bring its class
    }
    // Only the compatible list is filtered by ids. A class list takes every node of the INFs,
    // within the class when one is known.
    if (const DWORD e = BuildList(params, hasClass, classGuid, DriverType == SPDIT_COMPATDRIVER ? &ids : nullptr, *list))
        return Fail(e);
    return Succeed();
}

BOOL SetupDiEnumDriverInfoA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD DriverType,
                            DWORD MemberIndex, SP_DRVINFO_DATA_A* DriverInfoData) {
    return EnumDriver<SP_DRVINFO_DATA_V1_A>(DeviceInfoSet, DeviceInfoData, DriverType, MemberIndex, DriverInfoData,
                                            780, 796);
}

BOOL SetupDiEnumDriverInfoW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD DriverType,
                            DWORD MemberIndex, SP_DRVINFO_DATA_W* DriverInfoData) {
    return EnumDriver<SP_DRVINFO_DATA_V1_W>(DeviceInfoSet, DeviceInfoData, DriverType, MemberIndex, DriverInfoData,
                                            1548, 1564);
}

BOOL SetupDiGetDriverInfoDetailA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                 SP_DRVINFO_DATA_A* DriverInfoData, SP_DRVINFO_DETAIL_DATA_A* DriverInfoDetailData,
                                 DWORD DriverInfoDetailDataSize, PDWORD RequiredSize) {
    return DriverDetail<SP_DRVINFO_DATA_V1_A>(DeviceInfoSet, DeviceInfoData, DriverInfoData, DriverInfoDetailData,
                                              DriverInfoDetailDataSize, RequiredSize, 780, 796, 797);
}

BOOL SetupDiGetDriverInfoDetailW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                 SP_DRVINFO_DATA_W* DriverInfoData, SP_DRVINFO_DETAIL_DATA_W* DriverInfoDetailData,
                                 DWORD DriverInfoDetailDataSize, PDWORD RequiredSize) {
    return DriverDetail<SP_DRVINFO_DATA_V1_W>(DeviceInfoSet, DeviceInfoData, DriverInfoData, DriverInfoDetailData,
                                              DriverInfoDetailDataSize, RequiredSize, 1548, 1564, 1570);
}

// The list is reset to empty and unbuilt, so the next build searches again. Records given out
// earlier then fail in DriverDetail, because their Reserved no longer fits. A list that was never
// built is reset without error.
BOOL SetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD DriverType) {
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> hold(set->lock);
    DWORD error = 0;
    DriverList* list = ListOf(*set, DeviceInfoData, DriverType, error);
    if (list == nullptr) return Fail(error);
    *list = DriverList{};
    return Succeed();
}
