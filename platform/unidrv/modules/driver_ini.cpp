/*
 * Finds a UNIDRV driver's plug-in and builds UNIDRV's messages about it. PluginPath takes the last
 * .INI in the driver's NUL-separated dependent-file list, checks it is a regular file on the host,
 * and reads the plug-in's name from [OEMFiles] under the given key. It then joins that name to the
 * driver's folder in both Windows and host forms. Each failure returns text from Message, which
 * loads the resource module in the driver's folder, fetches the string by id and fills its %s.
 */
#include "platform/unidrv/modules/driver_ini.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <vector>

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "platform/unidrv/printer_driver.h"

namespace tz::unidrv::modules {
namespace {

#ifdef TZ9050LB_NET
// The resource module's name is fixed when the code is built.
constexpr char16_t kResourceModule[] = u"TZ9050LB_NET_UNIRES.DLL";
#else
constexpr char16_t kResourceModule[] = u"TZ9050LB_UNIRES.DLL";
#endif

std::string Utf8(const std::u16string& s) { return tz::text::Utf16ToUtf8(s); }

// The driver's folder: that of its driver path.
std::u16string FolderOf(const DRIVER_INFO_3W& driver) {
    // "C:\D\x.dll" gives "C:\D". A path with no backslash gives an empty folder, so callers build
    // "\name".
    const std::u16string path = driver.pDriverPath != nullptr ? driver.pDriverPath : u"";
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

bool EndsWithIni(const std::u16string& path) {
    return path.size() >= 4 && tz::text::SameAsciiNoCase(path.substr(path.size() - 4), u".INI");
}

// Puts the arguments in place of the text's %s, one after another.
std::string Fill(const std::string& text, const std::string& first, const std::string& second) {
    // The first %s takes `first` and every later one takes `second`. A '%' before anything other
    // than 's' is copied as it is.
    std::string out;
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            out += used++ == 0 ? first : second;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string Message(const DRIVER_INFO_3W& driver, UINT id, const std::string& first, const std::string& second) {
    const std::u16string resources = FolderOf(driver) + u"\\" + kResourceModule;
    // The module is opened for each message and closed as soon as the text has been copied out.
    void* module = ::dlopen(tz::machine::HostPath(resources).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        return "cannot load UNIDRV's resource module " + Utf8(resources) + ": " + (why != nullptr ? why : "");
    }
    const auto load = reinterpret_cast<PFN_UnidrvLoadString>(::dlsym(module, kUnidrvLoadString));
    char text[512] = {};
    // A missing entry point counts like an empty string and leads to the "holds no text" message.
    const int length = load != nullptr ? load(id, text, sizeof text) : 0;
    ::dlclose(module);
    if (length == 0) return Utf8(resources) + " holds no text " + std::to_string(id);
    return Fill(text, first, second);
}

bool PluginPath(const DRIVER_INFO_3W& driver, const char16_t* key, PluginFile& plugin, std::string* error) {
    std::u16string ini;
    // The list ends at an empty string, and the last .INI in it wins.
    for (LPCWSTR file = driver.pDependentFiles; file != nullptr && *file != 0;
         file += std::char_traits<char16_t>::length(file) + 1)
        if (EndsWithIni(file)) ini = file;
    const std::string driverName = Utf8(driver.pName != nullptr ? driver.pName : u"");
    if (ini.empty()) {
        *error = Message(driver, kTextNoDriverIni, driverName);
        return false;
    }
    struct stat st {};
    const std::string iniHost = tz::machine::HostPath(ini);
    // An empty host path, a failed stat or anything other than a regular file is reported as an
    // unreadable INI.
    if (iniHost.empty() || ::stat(iniHost.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = Message(driver, kTextUnreadableIni, Utf8(ini));
        return false;
    }
    std::vector<WCHAR> name(MAX_PATH);
    // The empty default makes a missing key and an empty value look the same.
    GetPrivateProfileStringW(u"OEMFiles", key, u"", name.data(), MAX_PATH, ini.c_str());
    if (name[0] == 0) {
        *error = Message(driver, kTextNoPluginInIni, Utf8(ini), Utf8(key));
        return false;
    }
    const std::u16string path = FolderOf(driver) + u"\\" + name.data();
    plugin.windowsPath = Utf8(path);
    plugin.hostPath = tz::machine::HostPath(path);
    return true;
}

}  // namespace tz::unidrv::modules
