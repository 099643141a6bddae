/*
 * Lists the machine's USB printer interfaces as records with hardware ids, an interface device
 * path, an instance, a serial and the host path an open connects to. PresentUsbPrinters takes the
 * simulated printers from the machine's state folder first, keeping those whose socket accepts a
 * connection, then the kernel's usbmisc lp nodes whose device node exists. FindUsbPrinter rescans
 * on every call. The sysfs and dev roots are state shared under g_rootsLock, and each kernel scan
 * copies them once, so SetKernelRoots may run alongside a scan.
 */
#include "platform/devices/usb_devices.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/machine/machine.h"

namespace tz::devices {
namespace {

// Guards both roots. An empty root means the environment variable or the default.
std::mutex g_rootsLock;
std::string g_sysfsRoot;
std::string g_devRoot;

// Returns the root set by SetKernelRoots when it is non-empty, else a non-empty environment value,
// else the fallback: with nothing set and the variable unset, "/sys".
std::string RootOr(const std::string& set, const char* variable, const char* fallback) {
    if (!set.empty()) return set;
    const char* env = std::getenv(variable);
    return env != nullptr && *env != 0 ? env : fallback;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Sorted by bytes so that the order does not depend on readdir. A folder that cannot be opened
// gives an empty list.
std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The first line of a sysfs attribute, without its line end.
std::string Attribute(const std::string& path) {
    // A missing file leaves the line empty, so the attribute reads as "".
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The length must match exactly: "04b8" passes for 4 digits, "4b8" fails.
bool IsHex(const std::string& s, size_t digits) {
    if (s.size() != digits) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// "\\?\usb#vid_5b7e&pid_1201&mi_01#<instance>#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", the
// form of a USB printing interface's path, from the device's ids.
std::string DevicePath(const std::string& firstHardwareId, const std::string& instance) {
    // "USB\VID_5B7E&PID_1201&REV_0001&MI_01" less the revision, in lower case.
    std::string id = Lower(firstHardwareId);
    // Only the first "&rev_" segment goes, up to the next '&' or to the end:
    // "usb\vid_5b7e&pid_1201&rev_0001&mi_01" becomes "usb\vid_5b7e&pid_1201&mi_01", then
    // "usb#vid_5b7e&pid_1201&mi_01".
    const size_t rev = id.find("&rev_");
    if (rev != std::string::npos) {
        const size_t next = id.find('&', rev + 1);
        id.erase(rev, next == std::string::npos ? std::string::npos : next - rev);
    }
    std::replace(id.begin(), id.end(), '\\', '#');
    return "\\\\?\\" + id + "#" + instance + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

// A printer listens on the socket. The probe never waits: a printer whose
// backlog is full (EAGAIN) is listening all the same.
bool Listening(const std::string& socketPath) {
    sockaddr_un address{};
    // The zeroed address supplies the terminating NUL, so the path must be shorter than sun_path.
    if (socketPath.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, socketPath.size());
    // Non-blocking, so connect returns at once. Success, EAGAIN or EINPROGRESS counts as
    // listening; any other error, such as a refused connection or no socket file, means not
    // present.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                    errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return ok;
}

void AddSimulated(std::vector<UsbPrinter>& out) {
    const std::string folder = SimulatedDevicesFolder();
    for (const std::string& name : SortedEntries(folder)) {
        UsbPrinter p;
        std::ifstream ids(folder + "/" + name + "/hardware_id");
        for (std::string line; std::getline(ids, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty()) p.hardwareIds.push_back(line);
        }
        p.hostPath = folder + "/" + name + "/port";
        // A name with '#' would split the device path's '#'-separated fields, so it is skipped, as
        // is a folder without ids or a silent socket.
        if (p.hardwareIds.empty() || name.find('#') != std::string::npos || !Listening(p.hostPath)) continue;
        p.simulated = true;
        // Folder "Desk" gives instance "sim&desk", while the serial keeps "Desk".
        p.instance = "sim&" + Lower(name);
        p.serial = name;
        p.devicePath = DevicePath(p.hardwareIds[0], p.instance);
        out.push_back(std::move(p));
    }
}

void AddKernel(std::vector<UsbPrinter>& out) {
    std::string sysfs;
    std::string dev;
    {
        std::lock_guard<std::mutex> hold(g_rootsLock);
        // Copied under the lock so the whole scan uses one consistent pair.
        sysfs = RootOr(g_sysfsRoot, "TZ9050LB_SYSFS_ROOT", "/sys");
        dev = RootOr(g_devRoot, "TZ9050LB_DEV_ROOT", "/dev");
    }
    std::vector<std::pair<int, std::string>> nodes;
    for (const std::string& name : SortedEntries(sysfs + "/class/usbmisc")) {
        // Only "lp" followed by 1 to 3 digits: "lp0" gives 0, while "lp", "lp12a" and "lp1234" are
        // skipped. The digit limit keeps stoi in range.
        if (name.size() < 3 || name.compare(0, 2, "lp") != 0) continue;
        const std::string number = name.substr(2);
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            number.size() > 3)
            continue;
        nodes.emplace_back(std::stoi(number), name);
    }
    // Numeric order puts lp2 before lp10, which the name sort did not.
    std::sort(nodes.begin(), nodes.end());
    for (const auto& [number, name] : nodes) {
        // device is the interface; its parent folder is the USB device.
        const std::string iface = sysfs + "/class/usbmisc/" + name + "/device";
        const std::string vendor = Upper(Attribute(iface + "/../idVendor"));
        const std::string product = Upper(Attribute(iface + "/../idProduct"));
        const std::string revision = Upper(Attribute(iface + "/../bcdDevice"));
        const std::string interface = Upper(Attribute(iface + "/bInterfaceNumber"));
        // Any attribute missing or not hex of its width drops the node.
        if (!IsHex(vendor, 4) || !IsHex(product, 4) || !IsHex(revision, 4) || !IsHex(interface, 2)) continue;
        UsbPrinter p;
        const std::string base = "USB\\VID_" + vendor + "&PID_" + product;
        // The revision-bearing id comes first, since DevicePath and matching use the first id.
        p.hardwareIds = {base + "&REV_" + revision + "&MI_" + interface, base + "&MI_" + interface};
        p.hostPath = dev + "/usb/" + name;
        struct stat st {};
        if (::stat(p.hostPath.c_str(), &st) != 0) continue;  // no node: not present
        p.instance = name;
        p.serial = Attribute(iface + "/../serial");
        // Without a sysfs serial, the node name serves as the serial.
        if (p.serial.empty()) p.serial = name;
        p.devicePath = DevicePath(p.hardwareIds[0], p.instance);
        out.push_back(std::move(p));
    }
}

}  // namespace

// Simulated printers precede kernel printers.
std::vector<UsbPrinter> PresentUsbPrinters() {
    std::vector<UsbPrinter> printers;
    AddSimulated(printers);
    AddKernel(printers);
    return printers;
}

bool FindUsbPrinter(const std::string& devicePath, UsbPrinter& found) {
    const std::string wanted = Lower(devicePath);
    // A fresh scan each call; the first case-insensitive match wins.
    for (auto& p : PresentUsbPrinters()) {
        if (Lower(p.devicePath) == wanted) {
            found = std::move(p);
            return true;
        }
    }
    return false;
}

// Empty strings take effect at the next scan and send that root back to its environment variable
// or default.
void SetKernelRoots(const std::string& sysfsRoot, const std::string& devRoot) {
    std::lock_guard<std::mutex> hold(g_rootsLock);
    g_sysfsRoot = sysfsRoot;
    g_devRoot = devRoot;
}

std::string SimulatedDevicesFolder() { return tz::machine::StatePath("devices/usb"); }

std::string SimulatedDeviceFolder(const std::string& name) { return SimulatedDevicesFolder() + "/" + name; }

}  // namespace tz::devices
