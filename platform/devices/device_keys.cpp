/*
 * Builds and reads the Plug and Play registry paths that the devices room uses. It resolves an
 * INF's setup class against a fixed list of known classes, converts GUIDs between text and binary
 * form, and composes Enum, Class and DeviceClasses key paths. It also inspects a HiveView for
 * enumerated instances, working drivers and interface keys. The class key paths that DriverKey and
 * NewDriver build spell the GUID in upper case, while the Driver values that NewDriver hands out
 * spell it in lower case. No function here writes to the hive; each one only reads through the
 * view it is given.
 */
#include "platform/devices/device_keys.h"

#include <cstdio>

#include "platform/text/text.h"

namespace tz::devices::keys {

using tz::registry::HiveValue;
using tz::registry::HiveView;
using tz::text::SameAsciiNoCase;

const std::vector<SetupClass>& KnownClasses() {
    // Built once, on the first call, as a function-local static.
    static const std::vector<SetupClass> classes = {
        {u"Printer", {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}},
        {u"Image", {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}}},
        {u"USB", {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}}},
    };
    return classes;
}

DWORD InfSetupClass(const tz::devices::InfFile& inf, GUID& guid, std::u16string& name) {
    // Returns before guid or name is touched when the signature is unknown.
    if (!inf.HasKnownSignature()) return ERROR_WRONG_INF_STYLE;
    name = inf.ClassName();
    const std::u16string guidText = inf.ClassGuid();
    const bool haveGuid = !guidText.empty() && ParseGuid(guidText, guid);
    // A ClassGuid that is present but malformed fails even when Class is set; with neither value
    // present, it fails as well.
    if (!guidText.empty() && !haveGuid) return ERROR_INVALID_CLASS;
    if (!haveGuid && name.empty()) return ERROR_INVALID_CLASS;
    // Without a GUID, the search starts from a zeroed GUID, so a class name that matches no known
    // class still succeeds with that GUID.
    if (!haveGuid) guid = GUID{};
    for (const SetupClass& c : KnownClasses()) {
        // Names match with ASCII case ignored. A GUID only fills in a missing name and never
        // overrides a given one.
        if (!haveGuid && SameAsciiNoCase(name, std::u16string(c.name))) guid = c.guid;
        if (haveGuid && name.empty() && guid == c.guid) name = c.name;
    }
    // Reached with an empty name only when a GUID was given without Class and matches no known
    // class.
    return name.empty() ? ERROR_INVALID_CLASS : ERROR_SUCCESS;
}

std::u16string GuidText(const GUID& guid, bool lowerCase) {
    WCHAR text[40];
    // StringFromGUID2 writes the 38-character braced form plus its terminator, which fits in 40.
    StringFromGUID2(guid, text, 40);
    std::u16string s(text);
    if (lowerCase)
        for (char16_t& c : s)
            if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// Accepts only the braced 38-character form; hex digits may be in either case.
bool ParseGuid(const std::u16string& text, GUID& guid) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
    const auto hex = [&](size_t at, size_t digits, uint64_t& value) {
        value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            const char16_t c = text[i];
            const int d = c >= u'0' && c <= u'9' ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
            if (d < 0) return false;
            value = value * 16 + static_cast<uint64_t>(d);
        }
        return true;
    };
    // The dashes are checked here because hex() only looks at the digits between them.
    if (text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-') return false;
    uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    if (!hex(1, 8, a) || !hex(10, 4, b) || !hex(15, 4, c) || !hex(20, 4, d) || !hex(25, 12, e)) return false;
    guid.Data1 = static_cast<uint32_t>(a);
    guid.Data2 = static_cast<uint16_t>(b);
    guid.Data3 = static_cast<uint16_t>(c);
    // The fourth group becomes the first two bytes of Data4, high byte first; for example, ABCD
    // gives 0xAB and then 0xCD.
    guid.Data4[0] = static_cast<uint8_t>(d >> 8);
    guid.Data4[1] = static_cast<uint8_t>(d);
    // The 48-bit last group is stored most significant byte first: i = 0 shifts by 40 and i = 5
    // shifts by 0.
    for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<uint8_t>(e >> (40 - 8 * i));
    return true;
}

std::u16string EnumKey(const std::u16string& instanceId) { return std::u16string(kEnum) + u"\\" + instanceId; }

std::u16string DriverKey(const std::u16string& driver) {
    // The class part in upper case, as the class keys are spelt.
    const size_t slash = driver.find(u'\\');
    GUID guid{};
    // An empty result means there is no backslash or the class part is not a valid GUID;
    // HasWorkingDriver treats that as having no driver. The number part is kept as given.
    if (slash == std::u16string::npos || !ParseGuid(driver.substr(0, slash), guid)) return u"";
    return std::u16string(kClass) + u"\\" + GuidText(guid, false) + driver.substr(slash);
}

// Counts up from 0000 and returns the first number that has no key, so gaps are reused; with 0000
// and 0002 present, it gives 0001. Nothing is created here, so two calls made before the key is
// written return the same name.
std::u16string NewDriver(const HiveView& view, const GUID& classGuid) {
    const std::u16string classKey = std::u16string(kClass) + u"\\" + GuidText(classGuid, false);
    for (unsigned n = 0;; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%04u", n);
        const std::u16string name = tz::text::Cp936ToUtf16(number);
        if (!view.HasKey(classKey + u"\\" + name)) return GuidText(classGuid, true) + u"\\" + name;
    }
}

std::vector<std::u16string> EnumeratedInstances(const HiveView& view) {
    std::vector<std::u16string> instances;
    const std::u16string root = kEnum;
    // Walks exactly three levels below Enum; keys at any other depth are not reported.
    for (const std::u16string& enumerator : view.SubKeys(root))
        for (const std::u16string& device : view.SubKeys(root + u"\\" + enumerator))
            for (const std::u16string& instance : view.SubKeys(root + u"\\" + enumerator + u"\\" + device))
                instances.push_back(enumerator + u"\\" + device + u"\\" + instance);
    return instances;
}

bool HasWorkingDriver(const HiveView& view, const std::u16string& instanceId) {
    const std::u16string key = EnumKey(instanceId);
    const std::u16string driver = view.Text(key, u"Driver");
    if (driver.empty()) return false;
    const std::u16string driverKey = DriverKey(driver);
    if (driverKey.empty() || !view.HasKey(driverKey)) return false;
    HiveValue flags;
    DWORD value = 0;
    // A missing or non-DWORD ConfigFlags counts as a working install; only a readable value with
    // the failed-install bit set gives false.
    return !(view.Value(key, u"ConfigFlags", flags) && flags.AsDword(value) && (value & CONFIGFLAG_FAILEDINSTALL));
}

std::vector<std::u16string> InterfaceKeys(const HiveView& view, const std::u16string& instanceId) {
    std::vector<std::u16string> found;
    const std::u16string root = kDeviceClasses;
    // Searches every interface class below DeviceClasses, not only the known ones.
    for (const std::u16string& interfaceClass : view.SubKeys(root)) {
        const std::u16string classKey = root + u"\\" + interfaceClass;
        for (const std::u16string& name : view.SubKeys(classKey))
            if (SameAsciiNoCase(view.Text(classKey + u"\\" + name, u"DeviceInstance"), instanceId))
                found.push_back(interfaceClass + u"\\" + name);
    }
    return found;
}

}  // namespace tz::devices::keys
