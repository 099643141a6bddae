// The registry: keys and values of both hives, the two-call size protocol,
// the value types as the file keeps them, the error codes, and changes seen
// by another process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr char16_t kAppPaths[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";

// Copies the text with its terminator: (size + 1) * 2 bytes, so default gives 16. For a string
// holding embedded nulls, the added terminator ends the list.
std::vector<BYTE> Wide(const std::u16string& text) {
    std::vector<BYTE> bytes((text.size() + 1) * 2);
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

// Reads the host file behind a hive, so tests can check the hive's text exactly as the registry
// wrote it.
std::string HiveText(const char16_t* file) {
    std::string bytes;
    tz::machine::ReadWholeFile(tz::machine::HostPath(std::u16string(u"C:\\Windows\\system32\\config\\") + file), bytes);
    return bytes;
}

// Another process of the machine sets A\B's dword N to 42.
TZ_CHILD_PART(SetValueOfAB) {
    HKEY k = nullptr;
    const DWORD value = 42;
    // The value is set only if the open succeeds. The process exits with 0 on success and 1
    // otherwise, which the test compares to 0.
    const bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, KEY_WRITE, &k) == ERROR_SUCCESS &&
                    RegSetValueExW(k, u"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == ERROR_SUCCESS;
    return ok ? 0 : 1;
}

class RegistryTest : public tz::test::MachineTest {
protected:
    // EXPECT_EQ because ASSERT_ is only allowed in functions returning void. The caller owns and
    // closes the returned handle.
    HKEY Create(HKEY root, const char16_t* path) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        return key;
    }
    void Set(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
        // ASSERT_ here ends only this helper; the calling test goes on.
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    }
};

// Each type round-trips through the file, in the form the file gives it.
TEST_F(RegistryTest, ValueTypesRoundTripAndReadAsText) {
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
        const char* line;  // as written in HKLM.ini
    };
    const DWORD seven = 7;
    std::vector<BYTE> dword(4);
    std::memcpy(dword.data(), &seven, 4);
    // The empty name is written as @. %, =, CR, LF, NUL and a leading space become %XX escapes.
    // Data that does not fit its type's shape is written as hex(n) with the type number: a
    // two-byte DWORD, and a REG_SZ with an odd length or no UTF-16 terminator.
    const std::vector<Case> cases = {
        {u"Path", REG_SZ, Wide(u"C:\\Program Files\\Internet Explorer;"),
         "sz:Path=\"C:\\Program Files\\Internet Explorer;\""},
        {u"", REG_SZ, Wide(u"default"), "sz:@=\"default\""},
        {u"Home", REG_EXPAND_SZ, Wide(u"%SystemRoot%\\x"), "expand_sz:Home=\"%%SystemRoot%%\\x\""},
        {u"List", REG_MULTI_SZ, Wide(std::u16string(u"a\0b\0", 4)), "multi_sz:List=\"a%00b%00\""},
        {u"Count", REG_DWORD, dword, "dword:Count=7"},
        {u"Blob", REG_BINARY, {0x00, 0xff, 0x10}, "binary:Blob=00 ff 10"},
        {u"a=b", REG_SZ, Wide(u"line\r\nnext"), "sz:a%3Db=\"line%0D%0Anext\""},
        {u"Short", REG_DWORD, {1, 2}, "hex(4):Short=01 02"},
        {u"Unended", REG_SZ, {'x', 0}, "hex(1):Unended=78 00"},
        {u"Odd", REG_SZ, {'x'}, "hex(1):Odd=78"},
        {u" Blank", REG_SZ, Wide(u" x "), "sz:%20Blank=\" x \""},
    };
    HKEY key = Create(HKEY_LOCAL_MACHINE, kAppPaths);
    for (const Case& c : cases) Set(key, c.name, c.type, c.data);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Read after the close, so the file holds every value just set.
    const std::string file = HiveText(u"HKLM.ini");
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToCp936(c.name));
        // Each entry must appear as a whole line ending in CR LF.
        EXPECT_NE(file.find(std::string(c.line) + "\r\n"), std::string::npos) << file;
        DWORD type = 0, size = 0;
        // A null data pointer asks only for the type and size. The second call then reads into a
        // buffer of exactly that size.
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.data.size());
        std::vector<BYTE> data(size);
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, data.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(data, c.data);
    }
    // The narrow form measures and converts text types in code page 936.
    const std::u16string chinese = u"C:\\程序";
    Set(key, u"Narrow", REG_SZ, Wide(chinese));
    const std::string narrow = tz::text::Utf16ToCp936(chinese);
    char buffer[32];
    DWORD size = 0;
    // The A form reports the code page 936 length plus one terminator byte. Both lookups show that
    // value names also ignore case.
    ASSERT_EQ(RegQueryValueExA(key, "narrow", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, narrow.size() + 1);
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExA(key, "NARROW", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer), narrow);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ErrorCodesOfTheCalls) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Kestro");
    Set(key, u"Name", REG_SZ, Wide(u"abcdef"));
    HKEY other = nullptr;
    BYTE small[4];
    DWORD size = sizeof small, type = 0;
    struct Case {
        const char* what;
        LSTATUS got;
        LSTATUS expected;
    };
    // A braced list evaluates its elements left to right, so the calls run in this order against
    // the same size and other.
    const std::vector<Case> cases = {
        {"short buffer", RegQueryValueExW(key, u"Name", nullptr, &type, small, &size), ERROR_MORE_DATA},
        {"missing value", RegQueryValueExW(key, u"Nope", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND},
        {"data without size", RegQueryValueExW(key, u"Name", nullptr, nullptr, small, nullptr),
         ERROR_INVALID_PARAMETER},
        {"missing key", RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nope", 0, KEY_READ, &other),
         ERROR_FILE_NOT_FOUND},
        {"other hive", RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kestro", 0, KEY_READ, &other),
         ERROR_FILE_NOT_FOUND},
        {"empty component", RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\\\Kestro", 0, KEY_READ, &other),
         ERROR_BAD_PATHNAME},
        {"parent with subkey", RegDeleteKeyW(HKEY_CURRENT_USER, u"Software"), ERROR_ACCESS_DENIED},
        {"delete missing value", RegDeleteValueW(key, u"Nope"), ERROR_FILE_NOT_FOUND},
        {"unknown root", RegOpenKeyExW(reinterpret_cast<HKEY>(uintptr_t{0x80000000}), u"x", 0, KEY_READ, &other),
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // The short-buffer case writes 14, (6 + 1) * 2, and the later calls leave size unchanged.
    EXPECT_EQ(size, 14u) << "the size needed";
    EXPECT_EQ(type, REG_SZ);

    // The key opens by any case; a deleted key's handle says so.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\kestro", 0, KEY_READ, &other), ERROR_SUCCESS);
    // A value deleted through one handle is gone through the other handle to the same key.
    ASSERT_EQ(RegDeleteValueW(other, u"name"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Kestro"), ERROR_SUCCESS);
    // Once the key is deleted, both open handles report ERROR_KEY_DELETED.
    EXPECT_EQ(RegSetValueExW(key, u"Name", 0, REG_SZ, small, 2), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueExW(other, u"Name", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);
    // A closed handle cannot be closed again.
    EXPECT_EQ(RegCloseKey(other), ERROR_INVALID_HANDLE);
    // Kestro is gone, so Software now has no subkeys and the delete succeeds where it was refused
    // before.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, CreateMakesParentsOnceAndAnotherProcessSeesTheValue) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // A path of three components creates A and A\B along with C.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A\\B\\C", 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"a\\b", 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // Opening a\b finds the existing A\B regardless of case.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    const std::string file = HiveText(u"HKLM.ini");
    // The hive file holds one section per key, with each parent written once and a blank line
    // between sections.
    EXPECT_EQ(file, "[A]\r\n\r\n[A\\B]\r\n\r\n[A\\B\\C]\r\n") << file;

    // The child writes through its own handle. The value then shows through the handle already
    // open here, and the lower-case name n finds N.
    ASSERT_EQ(tz::test::RunChild("SetValueOfAB"), 0);
    DWORD value = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueExW(key, u"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 42u);
    RegCloseKey(key);
}

}  // namespace
