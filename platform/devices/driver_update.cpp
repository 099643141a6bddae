// UpdateDriverForPlugAndPlayDevices (newdev.h): the driver store, the
// devices' driver keys and the class installers; and Plug and Play's pass
// (plug_and_play.h), which installs the store's INFs the same way.
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/devices/class_installer.h"
#include "platform/devices/device_keys.h"
#include "platform/devices/device_tree.h"
#include "platform/devices/driver_store.h"
#include "platform/devices/inf.h"
#include "platform/devices/newdev.h"
#include "platform/devices/plug_and_play.h"
#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "platform/registry/hive_edit.h"
#include "platform/text/text.h"

namespace tz::devices {
namespace {

namespace k = tz::devices::keys;
using tz::registry::HiveValue;
using tz::registry::HiveView;
using tz::text::SameAsciiNoCase;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Lowers ASCII letters only. MatchingDeviceId is written in this form.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// How well a node fits a device: the index of the device's id that matched
// (hardware ids first), then of the node's id (its hardware id first);
// lower is better.
using Rank = std::pair<size_t, size_t>;
// Compares greater than any real rank, so the first node that matches replaces it.
constexpr Rank kNoMatch{SIZE_MAX, SIZE_MAX};

// Walks the device's ids in order and, for each one, the node's hardware id and then its
// compatible ids; the first hit wins. With device ids {X, Y}, a node with hardware id Y ranks {1,
// 0}, and a node whose second compatible id is X ranks {0, 2}, the better of the two.
Rank RankOf(const InfDriverNode& node, const std::vector<std::u16string>& deviceIds, std::u16string& matched) {
    for (size_t i = 0; i < deviceIds.size(); ++i) {
        if (SameAsciiNoCase(node.hardwareId, deviceIds[i])) {
            matched = node.hardwareId;
            return {i, 0};
        }
        for (size_t j = 0; j < node.compatibleIds.size(); ++j)
            if (SameAsciiNoCase(node.compatibleIds[j], deviceIds[i])) {
                matched = node.compatibleIds[j];
                return {i, j + 1};
            }
    }
    return kNoMatch;
}

// A present device that carries the requested id, its ids from its Enum key, and the best node of
// the INF for it. node points into Update's nodes vector and is valid only while that vector
// lives.
struct Target {
    DeviceNode device;
    std::vector<std::u16string> ids;  // hardware, then compatible
    const InfDriverNode* node = nullptr;
    std::u16string matchedId;
};

std::u16string DateText(ULONGLONG fileTime) {
    // FILETIME back to m-d-yyyy, as Windows writes DriverDate.
    long long days = static_cast<long long>(fileTime / (86400ULL * 10000000ULL));
    // The day count is moved to start from 0000-03-01 so that each leap day falls at the end of a
    // year; a 400-year era has 146097 days. For fileTime 0 this gives days 584694, era 4, doe 306,
    // yoe 0, doy 306, mp 10, day 1, month 1 and year 1601, so the text is "1-1-1601".
    days += 584694;  // days from 0000-03-01 to 1601-01-01 in the proleptic calendar
    const long long era = days / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld-%lld-%lld", month, day, year);
    return tz::text::Cp936ToUtf16(text);
}

std::u16string VersionText(ULONGLONG v) {
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(v >> 48), static_cast<unsigned>((v >> 32) & 0xFFFF),
                  static_cast<unsigned>((v >> 16) & 0xFFFF), static_cast<unsigned>(v & 0xFFFF));
    return tz::text::Cp936ToUtf16(text);
}

// Whether the device keeps the working driver it has.
bool KeepsItsDriver(const HiveView& view, const Target& t, const std::u16string& storedName,
                    const std::u16string& section, ULONGLONG date, ULONGLONG version) {
    // A device without a working driver never keeps it. A device whose driver key already names
    // this stored INF and section keeps it; storedName is empty when the INF is not stored, which
    // skips that test.
    if (!k::HasWorkingDriver(view, t.device.instanceId)) return false;
    const std::u16string driverKey = k::DriverKey(view.Text(k::EnumKey(t.device.instanceId), u"Driver"));
    if (!storedName.empty() && SameAsciiNoCase(view.Text(driverKey, u"InfPath"), storedName) &&
        SameAsciiNoCase(view.Text(driverKey, u"InfSection"), section))
        return true;  // that driver already
    const std::u16string current = view.Text(driverKey, u"MatchingDeviceId");
    size_t currentIndex = SIZE_MAX;
    // currentIndex is the position of the current MatchingDeviceId among the device's ids. An id
    // the device no longer lists stays SIZE_MAX and so loses to any match of the new node.
    for (size_t i = 0; i < t.ids.size() && currentIndex == SIZE_MAX; ++i)
        if (SameAsciiNoCase(t.ids[i], current)) currentIndex = i;
    std::u16string matched;
    const Rank rank = RankOf(*t.node, t.ids, matched);
    // Only the device-id index is compared here, not which id of the node matched. The lower index
    // wins.
    if (currentIndex != rank.first) return currentIndex < rank.first;
    ULONGLONG currentDate = 0;
    ULONGLONG currentVersion = 0;
    ParseDriverVer(view.Text(driverKey, u"DriverDate"), view.Text(driverKey, u"DriverVersion"), currentDate,
                   currentVersion);
    // On the same index the later date wins, then the higher version, and a tie keeps the current
    // driver.
    return std::make_pair(currentDate, currentVersion) >= std::make_pair(date, version);
}

void WriteDriver(HiveView& view, const Target& t, const GUID& classGuid, const std::u16string& className,
                 const std::u16string& storedName, const std::u16string& actualSection, const std::u16string& provider,
                 ULONGLONG date, ULONGLONG version, const InfInstall& install) {
    const std::u16string key = k::EnumKey(t.device.instanceId);
    std::u16string driver = view.Text(key, u"Driver");
    const size_t slash = driver.find(u'\\');
    GUID current{};
    // The device's driver key is reused only when its Driver value names a key of the same class
    // GUID. A missing or malformed value gets a new key, and a key of another class is deleted
    // first.
    if (driver.empty() || slash == std::u16string::npos || !k::ParseGuid(driver.substr(0, slash), current) ||
        !(current == classGuid)) {
        if (!driver.empty() && !k::DriverKey(driver).empty()) view.DeleteTree(k::DriverKey(driver));
        driver = k::NewDriver(view, classGuid);
    }
    const std::u16string driverKey = k::DriverKey(driver);
    view.DeleteTree(driverKey);  // what another driver left there
    view.SetValue(driverKey, HiveValue::Sz(u"InfPath", storedName));
    view.SetValue(driverKey, HiveValue::Sz(u"InfSection", t.node->installSection));
    // InfSectionExt holds whatever ActualSection appended to the install section. For example,
    // "Inst" with actual section "Inst.NTamd64" stores ".NTamd64".
    if (actualSection.size() > t.node->installSection.size())
        view.SetValue(driverKey, HiveValue::Sz(u"InfSectionExt", actualSection.substr(t.node->installSection.size())));
    view.SetValue(driverKey, HiveValue::Sz(u"ProviderName", provider));
    view.SetValue(driverKey, HiveValue::Sz(u"DriverDesc", t.node->description));
    view.SetValue(driverKey, HiveValue::Sz(u"MatchingDeviceId", Lower(t.matchedId)));
    // A date of 0 writes no DriverDate, DriverDateData or DriverVersion. The key was emptied just
    // before, so none of these values remain.
    if (date != 0) {
        view.SetValue(driverKey, HiveValue::Sz(u"DriverDate", DateText(date)));
        HiveValue data{u"DriverDateData", REG_BINARY, std::vector<BYTE>(8)};
        // DriverDateData is the 64-bit FILETIME, low byte first.
        for (int i = 0; i < 8; ++i) data.data[static_cast<size_t>(i)] = static_cast<BYTE>(date >> (8 * i));
        view.SetValue(driverKey, data);
        view.SetValue(driverKey, HiveValue::Sz(u"DriverVersion", VersionText(version)));
    }
    view.SetValue(key, HiveValue::Sz(u"Driver", driver));
    view.SetValue(key, HiveValue::Sz(u"Class", className));
    view.SetValue(key, HiveValue::Sz(u"ClassGUID", k::GuidText(classGuid, true)));
    view.SetValue(key, HiveValue::Sz(u"DeviceDesc", t.node->description));
    view.SetValue(key, HiveValue::Sz(u"Mfg", t.node->manufacturer));
    // Service is removed when the install section names none, so a service from an earlier driver
    // does not remain.
    if (install.service.empty())
        view.DeleteValue(key, u"Service");
    else
        view.SetValue(key, HiveValue::Sz(u"Service", install.service));
    // Writing 0 clears the 0x40 no-driver flag that the device tree sets.
    view.SetValue(key, HiveValue::Dword(u"ConfigFlags", 0));
}

// `installed`, when given, gets the devices that took the driver.
BOOL Update(const std::u16string& hardwareId, const std::u16string& infPath, DWORD flags, BOOL* reboot,
            std::vector<PlugAndPlayInstall>* installed = nullptr) {
    // reboot is cleared first, so every failure below leaves it FALSE.
    if (reboot != nullptr) *reboot = FALSE;
    if (const DWORD fault = tz::fault::Take("UpdateDriverForPlugAndPlayDevices")) return Fail(fault);
    if (tz::process::IsWow64()) return Fail(ERROR_IN_WOW64);
    if (hardwareId.empty() || infPath.empty()) return Fail(ERROR_INVALID_PARAMETER);
    // Any flag other than these three gives ERROR_INVALID_FLAGS.
    if (flags & ~(INSTALLFLAG_FORCE | INSTALLFLAG_READONLY | INSTALLFLAG_NONINTERACTIVE))
        return Fail(ERROR_INVALID_FLAGS);

    const std::string host = tz::machine::FileHostPath(infPath);
    std::string bytes;
    // Any failure to map or read the INF counts as ERROR_FILE_NOT_FOUND.
    if (host.empty() || !tz::machine::ReadWholeFile(host, bytes, 16u << 20)) return Fail(ERROR_FILE_NOT_FOUND);
    InfFile inf;
    if (const DWORD e = inf.Parse(bytes)) return Fail(e);
    GUID classGuid{};
    std::u16string className;
    if (const DWORD e = k::InfSetupClass(inf, classGuid, className)) return Fail(e);
    if (classGuid == GUID{}) return Fail(ERROR_INVALID_CLASS);  // a class name this machine has no GUID for

    // An INF of the store itself is installed from where its files lie,
    // below the folder it was stored from, and stays the stored INF it is.
    std::u16string givenStoredName;
    std::u16string sourceInf = infPath;
    if (IsStoredInfPath(infPath, givenStoredName)) {
        std::u16string origin;
        if (StoredInfOrigin(givenStoredName, origin)) sourceInf = origin;
    }

    std::vector<DeviceNode> present;
    // The tree is brought up to date first, so present devices have current Enum keys. The hive is
    // then read once for both matching and comparing.
    if (!UpdateDeviceTree(present)) return Fail(GetLastError());
    HiveView view;
    if (const LSTATUS e = tz::registry::ReadHive(HKEY_LOCAL_MACHINE, view)) return Fail(static_cast<DWORD>(e));

    const InfPlatform platform = MachinePlatform();
    const std::vector<InfDriverNode> nodes = inf.DriverNodes(platform);
    std::vector<Target> targets;
    bool anyDevice = false;
    for (const DeviceNode& device : present) {
        Target t;
        t.device = device;
        HiveValue v;
        const std::u16string key = k::EnumKey(device.instanceId);
        if (view.Value(key, u"HardwareID", v)) t.ids = v.Strings();
        if (view.Value(key, u"CompatibleIDs", v))
            for (const std::u16string& id : v.Strings()) t.ids.push_back(id);
        // Only devices whose Enum key lists the requested id, as a hardware or compatible id, are
        // candidates. Each one takes the node with the lowest rank, and an earlier node wins a
        // tie.
        bool hasId = false;
        for (const std::u16string& id : t.ids) hasId = hasId || SameAsciiNoCase(id, hardwareId);
        if (!hasId) continue;
        anyDevice = true;
        Rank best = kNoMatch;
        for (const InfDriverNode& node : nodes) {
            std::u16string matched;
            const Rank rank = RankOf(node, t.ids, matched);
            if (rank < best) {
                best = rank;
                t.node = &node;
                t.matchedId = matched;
            }
        }
        if (t.node != nullptr) targets.push_back(std::move(t));
    }
    // No candidate device gives ERROR_NO_SUCH_DEVINST. Candidates that no node matches give
    // ERROR_NO_COMPAT_DRIVERS.
    if (!anyDevice) return Fail(ERROR_NO_SUCH_DEVINST);
    if (targets.empty()) return Fail(ERROR_NO_COMPAT_DRIVERS);

    ULONGLONG date = 0;
    ULONGLONG version = 0;
    if (const InfLine* ver = inf.Line(u"Version", u"DriverVer")) ParseDriverVer(ver->Field(0), ver->Field(1), date, version);
    // Without INSTALLFLAG_FORCE, devices that keep their driver drop out. When all of them do, the
    // call fails with ERROR_NO_MORE_ITEMS.
    if (!(flags & INSTALLFLAG_FORCE)) {
        const std::u16string stored = FindStoredInf(bytes);
        std::vector<Target> updated;
        for (Target& t : targets)
            if (!KeepsItsDriver(view, t, stored, t.node->installSection, date, version)) updated.push_back(std::move(t));
        targets = std::move(updated);
        if (targets.empty()) return Fail(ERROR_NO_MORE_ITEMS);
    }

    // An INF from the store keeps its name. Any other INF is stored, or matched to an equal stored
    // copy, before any device key is written.
    std::u16string storedName = givenStoredName;
    if (storedName.empty())
        if (const DWORD e = StoreInf(infPath, bytes, className, storedName)) return Fail(e);
    const std::u16string provider = inf.Provider();
    for (const Target& t : targets) {
        const std::u16string actual = inf.ActualSection(t.node->installSection, platform);
        const InfInstall install = inf.Install(actual);
        // Each device is written in its own hive edit before its class installer runs. A failure
        // returns at once, so devices handled earlier stay installed.
        const LSTATUS written = tz::registry::EditHive(HKEY_LOCAL_MACHINE, [&](HiveView& edit) {
            WriteDriver(edit, t, classGuid, className, storedName, actual, provider, date, version, install);
        });
        if (written != ERROR_SUCCESS) return Fail(static_cast<DWORD>(written));

        ClassInstall job;
        job.instanceId = t.device.instanceId;
        job.portNumber = t.device.portNumber;
        job.className = className;
        job.sourceInf = sourceInf;
        job.inf = &inf;
        job.platform = platform;
        job.node = *t.node;
        job.actualSection = actual;
        std::u16string queue;
        if (const DWORD e = RunClassInstaller(job, queue)) {
            // A failing class installer leaves the driver values in place. ConfigFlags is set to
            // CONFIGFLAG_FAILEDINSTALL before the installer's error is returned.
            tz::registry::EditHive(HKEY_LOCAL_MACHINE, [&](HiveView& edit) {
                edit.SetValue(k::EnumKey(t.device.instanceId), HiveValue::Dword(u"ConfigFlags", k::CONFIGFLAG_FAILEDINSTALL));
            });
            return Fail(e);
        }
        if (installed != nullptr) installed->push_back({t.device.instanceId, t.node->description, className, queue});
    }
    // On success the last error is cleared to ERROR_SUCCESS.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

// Offers each stored INF, in number order, to the present devices. Each id of an INF's nodes that
// some present device has is tried once per INF, through Update without force. Errors that only
// mean nothing was installed are ignored. The first other error is returned, and later INFs are
// still tried.
DWORD RunPlugAndPlayPass(std::vector<PlugAndPlayInstall>& installed) {
    const std::vector<DeviceNode> present = PresentDeviceNodes();
    const auto anyDeviceHas = [&](const std::u16string& id) {
        for (const DeviceNode& device : present) {
            for (const std::u16string& own : device.hardwareIds)
                if (SameAsciiNoCase(own, id)) return true;
            for (const std::u16string& own : device.compatibleIds)
                if (SameAsciiNoCase(own, id)) return true;
        }
        return false;
    };
    const InfPlatform platform = MachinePlatform();
    DWORD result = ERROR_SUCCESS;
    for (const std::u16string& name : StoredInfs()) {
        const std::u16string path = StoredInfPath(name);
        std::string bytes;
        InfFile inf;
        if (!tz::machine::ReadWholeFile(tz::machine::HostPath(path), bytes, 16u << 20) || inf.Parse(bytes) != 0)
            continue;  // not an INF this machine can read: Windows passes it by as well
        std::vector<std::u16string> offered;
        for (const InfDriverNode& node : inf.DriverNodes(platform)) {
            std::vector<std::u16string> ids{node.hardwareId};
            ids.insert(ids.end(), node.compatibleIds.begin(), node.compatibleIds.end());
            for (const std::u16string& id : ids) {
                bool seen = false;
                // offered is kept per INF, so the same id is tried again for the next INF.
                for (const std::u16string& o : offered) seen = seen || SameAsciiNoCase(o, id);
                if (seen || !anyDeviceHas(id)) continue;
                offered.push_back(id);
                // Without force: a device keeps a driver that fits it as well.
                if (Update(id, path, 0, nullptr, &installed)) continue;
                const DWORD e = GetLastError();
                if (e != ERROR_NO_MORE_ITEMS && e != ERROR_NO_SUCH_DEVINST && e != ERROR_NO_COMPAT_DRIVERS &&
                    result == ERROR_SUCCESS)
                    result = e;
            }
        }
    }
    return result;
}

}  // namespace tz::devices

BOOL UpdateDriverForPlugAndPlayDevicesA(HWND, LPCSTR HardwareId, LPCSTR FullInfPath, DWORD InstallFlags,
                                        BOOL* bRebootRequired) {
    // Null pointers become empty strings, which Update refuses with ERROR_INVALID_PARAMETER. The
    // window handle is not used.
    return tz::devices::Update(HardwareId != nullptr ? tz::text::Cp936ToUtf16(HardwareId) : std::u16string(),
                               FullInfPath != nullptr ? tz::text::Cp936ToUtf16(FullInfPath) : std::u16string(),
                               InstallFlags, bRebootRequired);
}

BOOL UpdateDriverForPlugAndPlayDevicesW(HWND, LPCWSTR HardwareId, LPCWSTR FullInfPath, DWORD InstallFlags,
                                        BOOL* bRebootRequired) {
    return tz::devices::Update(HardwareId != nullptr ? std::u16string(HardwareId) : std::u16string(),
                               FullInfPath != nullptr ? std::u16string(FullInfPath) : std::u16string(), InstallFlags,
                               bRebootRequired);
}
