// The registry's enumeration and deletion: subkeys and values by index, the
// buffer rules of the W and A forms, deletes in the middle of a walk, whole
// trees deleted at once, the counts of RegQueryInfoKey, and the A forms that
// write.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/support/machine_fixture.h"

namespace {

using tz::text::Utf16ToCp936;
using tz::text::Utf16ToUtf8;

constexpr char16_t kClasses[] =
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

class RegistryEnumTest : public tz::test::MachineTest {
protected:
    // Creates the key, or opens it if it already exists, with full access. It uses EXPECT_EQ
    // because gtest's ASSERT_ macros only work in functions that return void. The caller owns the
    // returned handle and must close it.
    HKEY Create(HKEY root, const std::u16string& path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Each name is a path relative to parent under HKEY_LOCAL_MACHINE, so a name with a backslash
    // also creates its intermediate keys. The handles are closed at once; the keys themselves
    // stay.
    void MakeKeys(const std::u16string& parent, const std::vector<std::u16string>& names) {
        for (const auto& name : names) RegCloseKey(Create(HKEY_LOCAL_MACHINE, parent + u"\\" + name));
    }
    // Walks the indices from zero until ERROR_NO_MORE_ITEMS and collects each name as UTF-8, in
    // the order the enumeration gives them.
    static std::vector<std::string> Subkeys(HKEY key) {
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            // The call overwrites size with the name's length, so it is reset to the buffer's
            // capacity in characters on every pass.
            DWORD size = 256;
            const LSTATUS e = RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (e == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(e, ERROR_SUCCESS);
            // Stops on any other failure so that an error repeated at every index cannot loop
            // forever.
            if (e != ERROR_SUCCESS) break;
            // The count written back excludes the terminator.
            EXPECT_EQ(size, tz::text::WideLength(name));
            names.push_back(Utf16ToUtf8(name));
        }
        return names;
    }
};

TEST_F(RegistryEnumTest, SubkeysComeInTheOrderOfTheirNames) {
    // The name A\Deeper adds a child under A and no sixth entry at this level.
    MakeKeys(u"SOFTWARE\\Walk", {u"b", u"A", u"c", u"B2", u"a1", u"A\\Deeper"});
    HKEY key = nullptr;
    // The lower-case path still finds SOFTWARE\Walk, so path lookup ignores case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\walk", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The names sort without regard to case (A < a1 < b < B2 < c), and each keeps the case it was
    // created with.
    EXPECT_EQ(Subkeys(key), (std::vector<std::string>{"A", "a1", "b", "B2", "c"}));
    WCHAR name[8];
    // There are five subkeys at indices 0 to 4, so index 5 is past the end.
    EXPECT_EQ(RegEnumKeyW(key, 5, name, 8), ERROR_NO_MORE_ITEMS);
    // Index 3 in the sorted order is B2, which fits the eight-character buffer with its
    // terminator.
    ASSERT_EQ(RegEnumKeyW(key, 3, name, 8), ERROR_SUCCESS);
    EXPECT_EQ(Utf16ToUtf8(name), "B2");
    RegCloseKey(key);
    // The hive's own first level.
    EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE), (std::vector<std::string>{"SOFTWARE"}));
}

TEST_F(RegistryEnumTest, AWalkThatDeletesRestartsAtIndexZero) {
    // The uninstallation's walk over the printer interface class: every name
    // of the device goes, the others stay.
    MakeKeys(kClasses, {u"##?#USB#VID_5B7E&PID_1201#0001#{28d78fad}", u"##?#USB#Vid_5b7e&Pid_1201&MI_00#7&1#{28d}",
                        u"##?#USB#VID_5B7E&PID_0005#X#{28d}", u"##?#USB#vid_5b7e&pid_1201#stale#{28d}\\#\\Control"});
    // KEY_ALL_ACCESS is needed because the loop deletes subkeys through this handle.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClasses, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    int deleted = 0;
    // The index moves forward only past names that are kept. A deletion shifts later entries down,
    // so the walk restarts at zero to avoid skipping the entry that slid into the freed index.
    for (DWORD i = 0;;) {
        char name[256];
        DWORD size = sizeof name;
        // Any status other than success ends the walk, ERROR_NO_MORE_ITEMS included.
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string upper = name;
        // An upper-cased copy makes the match ignore case. The cast to unsigned char keeps bytes
        // above 0x7F from reaching toupper as negative values, which is undefined behaviour.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The pattern matches the upper-case, mixed-case and lower-case names, including the one
        // with a &MI_00 suffix, but not the PID_0005 name.
        if (upper.find("VID_5B7E&PID_1201") == std::string::npos) {
            ++i;
            continue;
        }
        // SHDeleteKeyA also removes the nested #\Control keys under the stale name, which a plain
        // key delete would refuse.
        ASSERT_EQ(SHDeleteKeyA(key, name), ERROR_SUCCESS);
        ++deleted;
        i = 0;
    }
    // Three of the four names match.
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(Subkeys(key), (std::vector<std::string>{"##?#USB#VID_5B7E&PID_0005#X#{28d}"}));
    RegCloseKey(key);
}

TEST_F(RegistryEnumTest, NameBuffersTooSmallAreMoreData) {
    // ABCD is four characters. The second name is two UTF-16 characters and four bytes in code
    // page 936. It sorts after ABCD, giving it index 1.
    MakeKeys(u"SOFTWARE\\Names", {u"ABCD", u"打印"});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Names", 0, KEY_READ, &key), ERROR_SUCCESS);
    struct Case {
        const char* what;
        DWORD index;
        bool wide;
        DWORD buffer;  // characters (W) or bytes (A)
        LSTATUS result;
        DWORD count;   // *lpcchName afterwards
    };
    // For W, a four-character name needs five characters of buffer with its terminator. For A, the
    // two characters take four bytes and need five. Where the call fails, count keeps the value
    // passed in.
    const Case cases[] = {
        {"W, no room for the terminator", 0, true, 4, ERROR_MORE_DATA, 4},
        {"W, just enough", 0, true, 5, ERROR_SUCCESS, 4},
        {"W, two characters", 1, true, 3, ERROR_SUCCESS, 2},
        {"A, two characters in four bytes", 1, false, 4, ERROR_MORE_DATA, 4},
        {"A, four bytes and the terminator", 1, false, 5, ERROR_SUCCESS, 4},
        {"past the last", 2, true, 16, ERROR_NO_MORE_ITEMS, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // count starts as the buffer size and is checked after the call.
        DWORD count = c.buffer;
        if (c.wide) {
            WCHAR name[16] = {};
            EXPECT_EQ(RegEnumKeyExW(key, c.index, name, &count, nullptr, nullptr, nullptr, nullptr), c.result);
            if (c.result == ERROR_SUCCESS) {
                // The terminator sits at name[count], which confirms that count excludes it.
                EXPECT_EQ(name[count], u'\0');
            }
        } else {
            char name[16] = {};
            EXPECT_EQ(RegEnumKeyExA(key, c.index, name, &count, nullptr, nullptr, nullptr, nullptr), c.result);
            if (c.result == ERROR_SUCCESS) {
                // The A form returns the name converted to code page 936.
                EXPECT_EQ(std::string(name), Utf16ToCp936(u"打印"));
            }
        }
        EXPECT_EQ(count, c.count);
    }
    char narrow[4];
    // RegEnumKeyA with four bytes meets the same shortfall as the A case with a four-byte buffer.
    EXPECT_EQ(RegEnumKeyA(key, 1, narrow, 4), ERROR_MORE_DATA);
    RegCloseKey(key);
}

TEST_F(RegistryEnumTest, ValuesComeInTheOrderOfTheirCreation) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\Enum\\USB\\VID_5B7E&PID_1201\\0001");
    const std::u16string driver = u"{4d36e979-e325-11ce-bfc1-08002be10318}\\0003";
    const DWORD linked = 1;
    // 18 bytes is eight UTF-16 characters plus the terminator, two bytes each.
    ASSERT_EQ(RegSetValueExW(key, u"Service", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"usbprint"), 18),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&linked), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(driver.c_str()),
                             static_cast<DWORD>((driver.size() + 1) * 2)),
              ERROR_SUCCESS);
    // The creation order differs from the alphabetical order (Driver, Linked, Service), so a pass
    // shows values are not sorted like subkeys.
    const char* names[] = {"Service", "Linked", "Driver"};
    for (DWORD i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        WCHAR name[256];
        // nameSize counts characters. It is reset on every pass because the call overwrites it.
        DWORD nameSize = 256;
        DWORD type = 0;
        BYTE data[256];
        DWORD dataSize = sizeof data;
        ASSERT_EQ(RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
        EXPECT_EQ(Utf16ToUtf8(name), names[i]);
        // The returned name length excludes the terminator.
        EXPECT_EQ(nameSize, std::strlen(names[i]));
    }
    WCHAR name[256];
    DWORD nameSize = 256;
    // Only three values exist, so index 3 is past the end.
    EXPECT_EQ(RegEnumValueW(key, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(RegistryEnumTest, ValueDataByTheTwoCallProtocol) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Values");
    const std::u16string text = u"打印机";  // 3 characters: 8 bytes with the terminator, 7 in code page 936
    // 8 bytes is the three characters plus the terminator, two bytes each.
    ASSERT_EQ(RegSetValueExW(key, u"Port Number", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), 8),
              ERROR_SUCCESS);
    struct Case {
        const char* what;
        bool wide;
        bool withData;
        DWORD nameBuffer;
        DWORD dataBuffer;
        LSTATUS result;
        DWORD dataSize;  // *lpcbData afterwards
    };
    // A null data pointer asks only for the size. A data buffer one byte short gives
    // ERROR_MORE_DATA and still reports the size needed. A name buffer of 11 cannot hold Port
    // Number's 11 characters plus the terminator. The A sizes are the six bytes in code page 936
    // plus one terminator byte.
    const Case cases[] = {
        {"W, size only", true, false, 32, 0, ERROR_SUCCESS, 8},
        {"W, data too small", true, true, 32, 7, ERROR_MORE_DATA, 8},
        {"W, data", true, true, 32, 8, ERROR_SUCCESS, 8},
        {"W, name too small", true, true, 11, 8, ERROR_MORE_DATA, 8},
        {"A, size only", false, false, 32, 0, ERROR_SUCCESS, 7},
        {"A, data too small", false, true, 32, 6, ERROR_MORE_DATA, 7},
        {"A, data", false, true, 32, 7, ERROR_SUCCESS, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD nameSize = c.nameBuffer;
        DWORD dataSize = c.dataBuffer;
        DWORD type = 0;
        // Zero-filled so that bytes the call leaves unwritten cannot match by chance.
        BYTE data[64] = {};
        if (c.wide) {
            WCHAR name[32];
            EXPECT_EQ(RegEnumValueW(key, 0, name, &nameSize, nullptr, &type, c.withData ? data : nullptr, &dataSize),
                      c.result);
            if (c.result == ERROR_SUCCESS && c.withData) {
                EXPECT_EQ(std::memcmp(data, text.c_str(), 8), 0);
            }
        } else {
            char name[32];
            EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, c.withData ? data : nullptr, &dataSize),
                      c.result);
            if (c.result == ERROR_SUCCESS && c.withData) {
                // Compares all seven bytes, terminator included.
                EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 7), Utf16ToCp936(text) + '\0');
            }
        }
        // Type and name length are checked only when the call succeeded.
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(type, REG_SZ);
            EXPECT_EQ(nameSize, 11u);  // "Port Number"
        }
        // dataSize is checked only when the name buffer holds the 11 characters and a terminator,
        // which leaves the name-too-small case unchecked.
        if (c.nameBuffer >= 12) {
            EXPECT_EQ(dataSize, c.dataSize);
        }
    }
    RegCloseKey(key);
}

TEST_F(RegistryEnumTest, QueryInfoKeyCountsAndLongest) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Info");
    // Inner Longer Name is a grandchild, so the key has two direct subkeys and the longest of them
    // is Alpha at five characters.
    MakeKeys(u"SOFTWARE\\Info", {u"Alpha", u"Be", u"Alpha\\Inner Longer Name"});
    const std::u16string text = u"打印机";
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"LongerName", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    // Both forms are expected to report the same numbers. The largest data stays at the eight
    // stored bytes even for A, rather than the seven bytes of the code page 936 text.
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "W" : "A");
        DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, largestData = 0, descriptor = 0;
        FILETIME written{};
        const LSTATUS e = wide ? RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr,
                                                  &values, &longestName, &largestData, &descriptor, &written)
                               : RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr,
                                                  &values, &longestName, &largestData, &descriptor, &written);
        ASSERT_EQ(e, ERROR_SUCCESS);
        EXPECT_EQ(subkeys, 2u);
        EXPECT_EQ(longestSubkey, 5u);
        EXPECT_EQ(values, 2u);
        // LongerName is ten characters.
        EXPECT_EQ(longestName, 10u);
        EXPECT_EQ(largestData, 8u);
        // With a null buffer, RegGetKeySecurity fails and writes the size it needs. That size must
        // equal the descriptor length reported by RegQueryInfoKey.
        DWORD needed = 0;
        EXPECT_EQ(RegGetKeySecurity(key, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                             DACL_SECURITY_INFORMATION,
                                    nullptr, &needed),
                  ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(descriptor, needed);
        // A nonzero high part shows that a last-write time was recorded.
        EXPECT_NE(written.dwHighDateTime, 0u);
    }
    RegCloseKey(key);
}

TEST_F(RegistryEnumTest, SHDeleteKeyTakesTheWholeTree) {
    // VID_5B7E&PID_12010 starts with the name that gets deleted. Its survival shows the delete
    // matches whole path components, not prefixes.
    MakeKeys(u"SYSTEM\\CurrentControlSet\\Enum\\USB",
             {u"VID_5B7E&PID_1201\\0001\\Device Parameters", u"VID_5B7E&PID_1201\\0002", u"VID_5B7E&PID_12010"});
    // Opened inside the tree before the delete, to see what a handle to a removed key returns.
    HKEY inner = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_5B7E&PID_1201\\0002", 0,
                            KEY_READ, &inner),
              ERROR_SUCCESS);
    // The lower-case path shows the tree is found regardless of case.
    ASSERT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\USB\\vid_5b7e&pid_1201"),
              ERROR_SUCCESS);
    HKEY usb = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum\\USB", 0, KEY_READ, &usb),
              ERROR_SUCCESS);
    EXPECT_EQ(Subkeys(usb), (std::vector<std::string>{"VID_5B7E&PID_12010"}));
    DWORD values = 0;
    // The handle stays valid to close, but queries through it report ERROR_KEY_DELETED.
    EXPECT_EQ(RegQueryInfoKeyW(inner, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(SHDeleteKeyW(usb, u"VID_5B7E&PID_1201"), ERROR_FILE_NOT_FOUND);
    // An empty subkey names the hive root itself, which the call refuses.
    EXPECT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
    // With a fault armed for SHDeleteKey, the next delete returns that code and the sibling key
    // stays in place.
    tz::fault::Arm("SHDeleteKey", ERROR_ACCESS_DENIED);
    EXPECT_EQ(SHDeleteKeyW(usb, u"VID_5B7E&PID_12010"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Subkeys(usb), (std::vector<std::string>{"VID_5B7E&PID_12010"}));
    RegCloseKey(inner);
    RegCloseKey(usb);
}

TEST_F(RegistryEnumTest, NarrowWritesConvertFromCodePage936) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // The key is new because nothing created Run earlier in this test.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const std::string path = Utf16ToCp936(u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\打印.EXE");
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
        std::vector<BYTE> wide;  // what the W form reads
    };
    // Unlike a c_str copy, this copies no terminator. Every terminator the W form should read must
    // be part of the string given to it.
    const auto utf16 = [](const std::u16string& s) {
        std::vector<BYTE> bytes(s.size() * 2);
        std::memcpy(bytes.data(), s.data(), bytes.size());
        return bytes;
    };
    // A REG_SZ without a terminator stays unterminated, so abc reads as 6 bytes. In REG_MULTI_SZ
    // each of the five bytes widens, embedded nulls included, to 10 bytes. REG_DWORD bytes pass
    // through unchanged.
    const std::vector<Case> cases = {
        {"TZ9050LBPrinterState", REG_SZ, path + '\0',
         utf16(std::u16string(u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\打印.EXE") + u'\0')},
        {"Unended", REG_SZ, "abc", utf16(u"abc")},
        {"List", REG_MULTI_SZ, std::string("a\0b\0\0", 5), utf16(std::u16string(u"a\0b\0\0", 5))},
        {"Count", REG_DWORD, std::string("\x07\0\0\0", 4), {7, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is the count of narrow bytes, terminator included only where the data holds
        // one.
        ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        BYTE wide[256];
        DWORD size = sizeof wide;
        DWORD type = 0;
        const std::u16string name = tz::text::Cp936ToUtf16(c.name);
        // The W read returns the UTF-16 form that the A write converted to.
        ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, &type, wide, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<BYTE>(wide, wide + size), c.wide);
        char narrow[256];
        size = sizeof narrow;
        // The A read converts back and must give exactly the bytes that were written.
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, reinterpret_cast<BYTE*>(narrow), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(narrow, size), c.data);
    }
    EXPECT_EQ(RegDeleteValueA(key, "Unended"), ERROR_SUCCESS);
    // A second delete of the same value finds nothing.
    EXPECT_EQ(RegDeleteValueA(key, "Unended"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    // CurrentVersion still has the Run subkey, so RegDeleteKeyA refuses it.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"), ERROR_ACCESS_DENIED);
    // Run has no subkeys, so it can be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
