/*
 * Maps the USB printers that are present onto Plug and Play device nodes and keeps the registry's
 * device tree in step with them. Plan turns each printer into its nodes: for an id with an MI_
 * part, a whole-device node and possibly an MI_00 companion; then, for every printer, the printing
 * interface and a USBPRINT queue node. Apply writes these nodes under Enum and DeviceClasses
 * inside one EditHive call, installs the built-in drivers, gives printing interfaces port numbers
 * and unlinks interfaces whose instances are no longer planned. UpdateDeviceTree runs Plan and
 * Apply and returns the nodes with their ports, which UsbPortDevice searches. DevInstOf and
 * InstanceOfDevInst share a process-wide, lock-guarded table that numbers instance ids from 1,
 * with the root first.
 */
#include "platform/devices/device_tree.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/devices/device_keys.h"
#include "platform/registry/hive_edit.h"
#include "platform/text/text.h"

namespace tz::devices {
namespace {

namespace k = tz::devices::keys;
using tz::registry::HiveValue;
using tz::registry::HiveView;

std::u16string Upper(std::u16string s) {
    // Every id comparison in this file goes through this fold, so both sides of each comparison
    // are folded alike.
    for (char16_t& c : s) c = tz::text::FoldAscii(c);
    return s;
}

std::u16string Wide(const std::string& s) { return tz::text::Cp936ToUtf16(s); }

// A part of an instance id: upper case, without the characters that an id
// cannot hold.
std::u16string InstancePart(const std::string& text) {
    std::u16string part = Upper(Wide(text));
    for (char16_t& c : part)
        if (c <= u' ' || c == u'\\' || c == u'#' || c == u',' || c == u'/' || c == 0x7F) c = u'_';
    // An empty part becomes "0", so a printer without instance or serial text still gets an id
    // part.
    return part.empty() ? u"0" : part;
}

// "USB\VID_v&PID_p&REV_r&MI_i" taken apart; false unless it is a USB id
// with a vendor and a product.
struct UsbIdParts {
    std::u16string vid, pid, rev, mi;
};
bool ParseUsbId(const std::u16string& id, UsbIdParts& parts) {
    const std::u16string upper = Upper(id);
    if (upper.compare(0, 4, u"USB\\") != 0) return false;
    size_t start = 4;
    // The <= lets a trailing '&' yield one last empty token; the loop ends once start moves past
    // the end.
    while (start <= upper.size()) {
        size_t end = upper.find(u'&', start);
        if (end == std::u16string::npos) end = upper.size();
        const std::u16string token = upper.substr(start, end - start);
        const auto take = [&](const char16_t* prefix, std::u16string& field) {
            const std::u16string p = prefix;
            if (token.compare(0, p.size(), p) != 0) return false;
            field = token.substr(p.size());
            return true;
        };
        if (!take(u"VID_", parts.vid) && !take(u"PID_", parts.pid) && !take(u"REV_", parts.rev)) take(u"MI_", parts.mi);
        start = end + 1;
    }
    // REV_ and MI_ are optional.
    return !parts.vid.empty() && !parts.pid.empty();
}

// The id less its "&REV_r" part, as the device path leaves it out.
std::u16string WithoutRevision(const std::u16string& id) {
    std::u16string upper = Upper(id);
    const size_t rev = upper.find(u"&REV_");
    if (rev == std::u16string::npos) return upper;
    const size_t next = upper.find(u'&', rev + 1);
    // Removes the text from "&REV_" up to the next '&', or to the end; for example,
    // USB\VID_1&PID_2&REV_0100&MI_01 becomes USB\VID_1&PID_2&MI_01.
    upper.erase(rev, next == std::u16string::npos ? std::u16string::npos : next - rev);
    return upper;
}

struct Model {
    const char16_t* vid;
    const char16_t* pid;
    const char16_t* manufacturer;
    const char16_t* name;
    const char16_t* printerId;  // the printer's name below USBPRINT
};
// FindModel compares the parsed vid and pid exactly, so entries here must be spelt as Upper folds
// them.
constexpr Model kModels[] = {{u"5B7E", u"1201", u"KESTRO", u"TZ9050LB", u"KESTRO_TZ9050LB"}};

const Model* FindModel(const UsbIdParts& parts) {
    for (const Model& m : kModels)
        if (parts.vid == m.vid && parts.pid == m.pid) return &m;
    return nullptr;
}

// The drivers that Windows has for the composite device and the printing
// interface.
struct BuiltinDriver {
    const char16_t* infPath;
    const char16_t* section;
    const char16_t* description;
    const char16_t* matchingId;
    const char16_t* service;
};
constexpr BuiltinDriver kCompositeDriver = {u"usb.inf", u"Composite.Dev", u"USB Composite Device", u"usb\\composite",
                                            u"usbccgp"};
constexpr BuiltinDriver kUsbPrintDriver = {u"usbprint.inf", u"NO_DRV", u"USB Printing Support",
                                           u"usb\\class_07&subclass_01", u"usbprint"};

const GUID& ClassGuidOf(const char16_t* name) {
    // The name must match exactly, with case counted; an unknown name yields the zeroed static
    // GUID.
    for (const k::SetupClass& c : k::KnownClasses())
        if (std::u16string(c.name) == name) return c.guid;
    static const GUID none{};
    return none;
}

// A node as it is entered into the tree.
struct Planned {
    DeviceNode node;
    std::u16string description;
    std::u16string manufacturer;
    std::u16string className;  // "" until a driver gives it one
    // Null for nodes whose driver this file does not install; Enter marks such nodes as failed
    // installs.
    const BuiltinDriver* builtin = nullptr;
    // The DeviceClasses key under which Apply registers an interface for the node, or null for
    // none.
    const char16_t* interfaceClass = nullptr;
    std::u16string portDescription;
};

std::vector<Planned> Plan(const std::vector<UsbPrinter>& printers) {
    std::vector<Planned> plan;
    for (const UsbPrinter& printer : printers) {
        // Only the first hardware id decides the shape of the plan; the id is composite when it
        // has an MI_ part.
        if (printer.hardwareIds.empty()) continue;
        const std::u16string first = Upper(Wide(printer.hardwareIds[0]));
        const std::u16string instance = InstancePart(printer.instance);
        UsbIdParts parts;
        const bool usb = ParseUsbId(first, parts);
        const Model* model = usb ? FindModel(parts) : nullptr;
        const bool composite = usb && !parts.mi.empty();
        const std::u16string base = usb ? u"USB\\VID_" + parts.vid + u"&PID_" + parts.pid : std::u16string();
        const std::u16string revision = parts.rev.empty() ? std::u16string() : u"&REV_" + parts.rev;
        // Keeps the MI_ part and drops the revision; for example,
        // USB\VID_1234&PID_0001&REV_0100&MI_01 with instance 7 gives
        // USB\VID_1234&PID_0001&MI_01\7.
        const std::u16string interfaceId = WithoutRevision(first) + u"\\" + instance;
        // The whole device is named by vendor, product and serial; a non-composite printer is its
        // own whole device.
        const std::u16string wholeId = composite ? base + u"\\" + InstancePart(printer.serial) : interfaceId;

        // Every node of one printer carries the same physicalDeviceId and a copy of the printer;
        // Apply uses the id to spread the port number, and UsbPortDevice returns the copy.
        const auto add = [&](Planned p) {
            p.node.physicalDeviceId = wholeId;
            p.node.printer = printer;
            plan.push_back(std::move(p));
        };
        if (composite) {
            Planned whole;
            whole.node.instanceId = wholeId;
            whole.node.parentId = kRootInstanceId;
            if (!revision.empty()) whole.node.hardwareIds.push_back(base + revision);
            whole.node.hardwareIds.push_back(base);
            whole.node.compatibleIds = {u"USB\\DevClass_00&SubClass_00&Prot_00", u"USB\\DevClass_00&SubClass_00",
                                        u"USB\\DevClass_00", u"USB\\COMPOSITE"};
            whole.description = kCompositeDriver.description;
            whole.manufacturer = u"(Standard USB Host Controller)";
            whole.className = u"USB";
            whole.builtin = &kCompositeDriver;
            add(std::move(whole));
            // Added only when the printing interface is an interface other than 00. The companion
            // has no builtin driver, so Enter flags it as a failed install, and it is registered
            // under the image interface class.
            if (parts.mi != u"00") {
                Planned companion;
                companion.node.instanceId = base + u"&MI_00\\" + instance;
                companion.node.parentId = wholeId;
                if (!revision.empty()) companion.node.hardwareIds.push_back(base + revision + u"&MI_00");
                companion.node.hardwareIds.push_back(base + u"&MI_00");
                companion.node.compatibleIds = {u"USB\\Class_FF&SubClass_FF&Prot_FF", u"USB\\Class_FF&SubClass_FF",
                                                u"USB\\Class_FF"};
                companion.description = model != nullptr ? model->name : u"USB Device";
                companion.interfaceClass = k::kImageInterfaces;
                add(std::move(companion));
            }
        }
        Planned iface;
        iface.node.instanceId = interfaceId;
        iface.node.parentId = composite ? wholeId : std::u16string(kRootInstanceId);
        // Every hardware id is carried over unfolded, in its original order.
        for (const std::string& id : printer.hardwareIds) iface.node.hardwareIds.push_back(Wide(id));
        iface.node.compatibleIds = {u"USB\\Class_07&SubClass_01&Prot_02", u"USB\\Class_07&SubClass_01",
                                    u"USB\\Class_07"};
        iface.node.printingInterface = true;
        iface.description = kUsbPrintDriver.description;
        iface.manufacturer = u"Microsoft";
        iface.className = u"USB";
        iface.builtin = &kUsbPrintDriver;
        iface.interfaceClass = k::kUsbPrintInterfaces;
        iface.portDescription = model != nullptr ? model->name : u"USB Printer";
        add(std::move(iface));

        Planned queue;
        // A known model uses its printerId, another USB id uses VID_v&PID_p, and a non-USB id uses
        // PRINTER; for example, vid 1234 and pid 0001 give USBPRINT\VID_1234&PID_0001\7.
        const std::u16string printerName =
            model != nullptr ? std::u16string(model->printerId)
                             : (usb ? u"VID_" + parts.vid + u"&PID_" + parts.pid : std::u16string(u"PRINTER"));
        queue.node.instanceId = u"USBPRINT\\" + printerName + u"\\" + instance;
        queue.node.parentId = interfaceId;
        // The queue has no compatible ids and no builtin driver, so Enter writes no CompatibleIDs
        // and sets the failed-install flag.
        queue.node.hardwareIds = {u"USBPRINT\\" + printerName, printerName};
        queue.description = model != nullptr ? std::u16string(model->manufacturer) + u" " + model->name
                                             : std::u16string(u"USB Printer");
        queue.manufacturer = model != nullptr ? model->manufacturer : u"";
        queue.className = u"Printer";
        add(std::move(queue));
    }
    return plan;
}

// Backslashes become '#', the result is prefixed with ##?# and suffixed with the lower-case class
// GUID; for example, USB\VID_1&PID_2\7 gives ##?#USB#VID_1&PID_2#7#{guid}. interfaceClass must be
// a braced GUID for the suffix to be meaningful.
std::u16string InterfaceName(const std::u16string& instanceId, const char16_t* interfaceClass) {
    std::u16string name = instanceId;
    std::replace(name.begin(), name.end(), u'\\', u'#');
    GUID guid{};
    k::ParseGuid(interfaceClass, guid);
    return u"##?#" + name + u"#" + k::GuidText(guid, true);
}

// The instance an interface key belongs to: its DeviceInstance, else what
// its name tells.
std::u16string InterfaceInstance(const HiveView& view, const std::u16string& key, const std::u16string& name) {
    std::u16string instance = view.Text(key, u"DeviceInstance");
    // Without DeviceInstance and without the ##?# prefix, the result is empty.
    if (!instance.empty() || name.compare(0, 4, u"##?#") != 0) return instance;
    instance = name.substr(4);
    const size_t suffix = instance.rfind(u"#{");
    if (suffix != std::u16string::npos) instance.erase(suffix);
    // This undoes InterfaceName; InstancePart keeps '#' out of the parts it builds, which is what
    // lets the backslashes come back in the right places.
    std::replace(instance.begin(), instance.end(), u'#', u'\\');
    return instance;
}

// Takes the lowest free driver number under the USB class, fills that driver key, then points the
// Enum key's Driver value at it and clears ConfigFlags, so HasWorkingDriver accepts the node.
void InstallBuiltinDriver(HiveView& view, const Planned& p) {
    const std::u16string key = k::EnumKey(p.node.instanceId);
    const GUID& usb = ClassGuidOf(u"USB");
    const std::u16string driver = k::NewDriver(view, usb);
    const std::u16string driverKey = k::DriverKey(driver);
    view.SetValue(driverKey, HiveValue::Sz(u"InfPath", p.builtin->infPath));
    view.SetValue(driverKey, HiveValue::Sz(u"InfSection", p.builtin->section));
    view.SetValue(driverKey, HiveValue::Sz(u"ProviderName", u"Microsoft"));
    view.SetValue(driverKey, HiveValue::Sz(u"DriverDesc", p.builtin->description));
    view.SetValue(driverKey, HiveValue::Sz(u"MatchingDeviceId", p.builtin->matchingId));
    view.SetValue(key, HiveValue::Sz(u"Class", u"USB"));
    view.SetValue(key, HiveValue::Sz(u"ClassGUID", k::GuidText(usb, true)));
    view.SetValue(key, HiveValue::Sz(u"Service", p.builtin->service));
    view.SetValue(key, HiveValue::Sz(u"Driver", driver));
    view.SetValue(key, HiveValue::Dword(u"ConfigFlags", 0));
}

void Enter(HiveView& view, const Planned& p) {
    // Used only for a new Enum key; the class GUID is looked up from className.
    const std::u16string key = k::EnumKey(p.node.instanceId);
    view.SetValue(key, HiveValue::MultiSz(u"HardwareID", p.node.hardwareIds));
    if (!p.node.compatibleIds.empty())
        view.SetValue(key, HiveValue::MultiSz(u"CompatibleIDs", p.node.compatibleIds));
    view.SetValue(key, HiveValue::Sz(u"DeviceDesc", p.description));
    if (!p.manufacturer.empty()) view.SetValue(key, HiveValue::Sz(u"Mfg", p.manufacturer));
    if (!p.className.empty()) {
        view.SetValue(key, HiveValue::Sz(u"Class", p.className));
        view.SetValue(key, HiveValue::Sz(u"ClassGUID", k::GuidText(ClassGuidOf(p.className.c_str()), true)));
    }
    view.SetValue(key, HiveValue::Dword(u"ConfigFlags", p.builtin != nullptr ? 0 : k::CONFIGFLAG_FAILEDINSTALL));
}

bool DriverKeyThere(const HiveView& view, const std::u16string& instanceId) {
    const std::u16string driver = view.Text(k::EnumKey(instanceId), u"Driver");
    // Like HasWorkingDriver, but ConfigFlags is ignored.
    return !driver.empty() && view.HasKey(k::DriverKey(driver));
}

void Apply(HiveView& view, std::vector<Planned>& plan) {
    // Collects the ports of every printing interface in the registry, including absent ones, so a
    // new interface never takes a port that an unlinked one still holds.
    const std::u16string printClasses = std::u16string(k::kDeviceClasses) + u"\\" + k::kUsbPrintInterfaces;
    std::set<DWORD> usedPorts;
    for (const std::u16string& name : view.SubKeys(printClasses)) {
        HiveValue number;
        DWORD port = 0;
        if (view.Value(printClasses + u"\\" + name + u"\\#\\Device Parameters", u"Port Number", number) &&
            number.AsDword(port))
            usedPorts.insert(port);
    }
    std::set<std::u16string> present;
    for (Planned& p : plan) {
        present.insert(Upper(p.node.instanceId));
        const std::u16string key = k::EnumKey(p.node.instanceId);
        // An existing key keeps its description, class and flags; only its id lists are refreshed.
        if (!view.HasKey(key)) {
            Enter(view, p);
        } else {
            view.SetValue(key, HiveValue::MultiSz(u"HardwareID", p.node.hardwareIds));
            if (!p.node.compatibleIds.empty())
                view.SetValue(key, HiveValue::MultiSz(u"CompatibleIDs", p.node.compatibleIds));
        }
        // A driver is installed only when the Driver value or its key is missing, so repeated
        // updates keep the same driver number.
        if (p.builtin != nullptr && !DriverKeyThere(view, p.node.instanceId)) InstallBuiltinDriver(view, p);
        if (p.interfaceClass == nullptr) continue;

        const std::u16string classKey = std::u16string(k::kDeviceClasses) + u"\\" + p.interfaceClass;
        const std::u16string name = InterfaceName(p.node.instanceId, p.interfaceClass);
        const std::u16string interfaceKey = classKey + u"\\" + name;
        view.SetValue(interfaceKey, HiveValue::Sz(u"DeviceInstance", p.node.instanceId));
        view.SetValue(interfaceKey + u"\\#", HiveValue::Sz(u"SymbolicLink", u"\\\\?\\" + name.substr(4)));
        if (p.node.printingInterface) {
            const std::u16string parameters = interfaceKey + u"\\#\\Device Parameters";
            HiveValue number;
            DWORD port = 0;
            // An existing nonzero Port Number is kept. Otherwise the lowest unused number is taken
            // and reserved for the rest of this pass; with 1 and 3 used, a new interface gets 2.
            if (!view.Value(parameters, u"Port Number", number) || !number.AsDword(port) || port == 0) {
                port = 1;
                while (usedPorts.count(port)) ++port;
                usedPorts.insert(port);
                view.SetValue(parameters, HiveValue::Dword(u"Port Number", port));
            }
            view.SetValue(parameters, HiveValue::Sz(u"Base Name", u"USB"));
            view.SetValue(parameters, HiveValue::Sz(u"Port Description", p.portDescription));
            p.node.portNumber = port;
        }
        view.SetValue(interfaceKey + u"\\#\\Control", HiveValue::Dword(u"Linked", 1));
    }
    // Runs after the loop because the whole-device node is planned before its interface; each node
    // takes the port of the printing interface that shares its physicalDeviceId.
    for (Planned& p : plan)
        for (const Planned& other : plan)
            if (other.node.printingInterface && other.node.physicalDeviceId == p.node.physicalDeviceId)
                p.node.portNumber = other.node.portNumber;

    for (const char16_t* interfaceClass : {k::kUsbPrintInterfaces, k::kImageInterfaces}) {
        const std::u16string classKey = std::u16string(k::kDeviceClasses) + u"\\" + interfaceClass;
        for (const std::u16string& name : view.SubKeys(classKey)) {
            const std::u16string key = classKey + u"\\" + name;
            // Only the Control subkey is deleted; the interface key and its Port Number stay, so
            // the port remains reserved.
            if (!present.count(Upper(InterfaceInstance(view, key, name)))) view.DeleteTree(key + u"\\#\\Control");
        }
    }
}

// Guards DevInsts, which DevInstOf and InstanceOfDevInst share across threads.
std::mutex g_devInstLock;
std::vector<std::u16string>& DevInsts() {
    // The root sits at index 0, so its number is 1.
    static std::vector<std::u16string> instances{Upper(kRootInstanceId)};
    return instances;
}

}  // namespace

bool UpdateDeviceTree(std::vector<DeviceNode>& present) {
    // Cleared first, so on failure the caller gets an empty list, with the EditHive status as the
    // last error.
    present.clear();
    std::vector<Planned> plan = Plan(PresentUsbPrinters());
    const LSTATUS status =
        tz::registry::EditHive(HKEY_LOCAL_MACHINE, [&plan](HiveView& view) { Apply(view, plan); });
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return false;
    }
    // The nodes now carry the port numbers that Apply assigned.
    for (Planned& p : plan) present.push_back(std::move(p.node));
    return true;
}

std::vector<DeviceNode> PresentDeviceNodes() {
    std::vector<DeviceNode> present;
    // Apply never runs here, so the nodes carry no port numbers from the registry.
    for (Planned& p : Plan(PresentUsbPrinters())) present.push_back(std::move(p.node));
    return present;
}

bool UsbPortDevice(DWORD portNumber, UsbPrinter& device) {
    std::vector<DeviceNode> present;
    // Apply never assigns port 0, so 0 is refused before the registry is touched; every call
    // rewrites the tree.
    if (portNumber == 0 || !UpdateDeviceTree(present)) return false;
    for (DeviceNode& node : present) {
        if (node.printingInterface && node.portNumber == portNumber) {
            device = std::move(node.printer);
            return true;
        }
    }
    return false;
}

DWORD DevInstOf(const std::u16string& instanceId) {
    const std::u16string folded = Upper(instanceId);
    std::lock_guard<std::mutex> hold(g_devInstLock);
    auto& instances = DevInsts();
    const auto it = std::find(instances.begin(), instances.end(), folded);
    // A number is the entry's position plus one; entries are only ever appended, so a number never
    // changes, and ids differing only in ASCII case share one.
    if (it != instances.end()) return static_cast<DWORD>(it - instances.begin()) + 1;
    instances.push_back(folded);
    return static_cast<DWORD>(instances.size());
}

bool InstanceOfDevInst(DWORD devInst, std::u16string& instanceId) {
    std::lock_guard<std::mutex> hold(g_devInstLock);
    const auto& instances = DevInsts();
    // Fails for 0 and for any number not yet handed out.
    if (devInst == 0 || devInst > instances.size()) return false;
    instanceId = instances[devInst - 1];
    return true;
}

}  // namespace tz::devices
