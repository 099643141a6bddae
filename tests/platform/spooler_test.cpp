/*
 * Tests the spooler calls OpenPrinterW, ClosePrinter, EnumFormsW and GetPrinterDriverDirectoryW,
 * and the printer and form stores behind them, which are INI files that the profile functions can
 * also read. MachineTest gives each test a fresh machine. SetUp then puts exactly the three kForms
 * and one printer on it, so sizes such as kFormsNeeded are fixed. TearDown fails any test that
 * leaves a printer handle open, so every test closes each handle it opens, including in its
 * failure paths. A fault armed with tz::fault::Arm makes only the next call of the named function
 * fail with the given error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "tests/support/machine_fixture.h"

using tz::spooler::FormRecord;
using tz::spooler::PrinterRecord;

namespace {

// Written in upper case so that later tests can open and delete it under other casings.
constexpr char16_t kPrinter[] = u"KESTRO TZ9050LB";
// Windows path of the printer store; tests read it back with GetPrivateProfileStringW to show the
// store is a plain INI file.
constexpr char16_t kPrintersIni[] = u"C:\\Windows\\system32\\spool\\printers.ini";
constexpr char16_t kFormsIni[] = u"C:\\Windows\\system32\\spool\\forms.ini";

// The order matters: EnumFormsW and Forms() are expected to return records in this order, and the
// tests compare record i with kForms[i].
const std::vector<FormRecord> kForms = {
    {u"Tray Label", FORM_PRINTER, 50800, 25400},
    {u"A4", FORM_BUILTIN, 210000, 297000},
    {u"Custom 1", FORM_USER, 100000, 150000},
};
// 3 records plus "Tray Label", "A4", "Custom 1" with terminators: 11 + 3 + 9 characters.
const DWORD kFormsNeeded = 3 * sizeof(FORM_INFO_1W) + (11 + 3 + 9) * sizeof(WCHAR);

// Copies the record out with memcpy instead of casting, because a buffer may start at an odd
// address, as in EnumFormsKeepsNamesAlignedInAnOddBuffer, and a cast there would read a misaligned
// struct.
FORM_INFO_1W RecordAt(const BYTE* buffer, size_t i) {
    FORM_INFO_1W r;
    std::memcpy(&r, buffer + i * sizeof r, sizeof r);
    return r;
}

// Reads up to the first zero WCHAR, so it depends on the spooler writing each name's terminator.
std::u16string Text(const BYTE* p) { return std::u16string(reinterpret_cast<const WCHAR*>(p)); }

}  // namespace

class SpoolerTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        // Replaces the whole form store with kForms, which fixes the byte count that EnumFormsW
        // reports at kFormsNeeded.
        ASSERT_TRUE(tz::spooler::SetForms(kForms));
        // The printer fields are name, driver, port and comment, in the order
        // PrinterStoreKeepsOrderAndReplacesByName reads them back.
        ASSERT_TRUE(tz::spooler::AddPrinter({kPrinter, u"TZ9050LB", u"USB001", u"Label printer"}));
    }
    void TearDown() override {
        // Runs before the base TearDown, while the spooler's handle table for this machine still
        // exists.
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 0) << "a test left a printer handle open";
        tz::test::MachineTest::TearDown();
    }
    // Uses EXPECT rather than ASSERT, so a failed open logs GetLastError and returns null while
    // the test carries on. A null or empty name opens the server rather than a printer.
    HANDLE Open(const char16_t* name) {
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr)) << GetLastError();
        return h;
    }
};

TEST_F(SpoolerTest, EnumFormsTwoCallProtocol) {
    HANDLE h = Open(kPrinter);
    // returned starts at 7 so the check below proves the failing call reset it to 0.
    DWORD needed = 0, returned = 7;
    EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, kFormsNeeded);
    EXPECT_EQ(returned, 0u);

    // Filled with 0xCC rather than zero, so a name terminator the call did not write cannot come
    // from the buffer itself.
    std::vector<BYTE> buffer(needed, 0xCC);
    ASSERT_TRUE(EnumFormsW(h, 1, buffer.data(), needed, &needed, &returned));
    EXPECT_EQ(needed, kFormsNeeded);
    ASSERT_EQ(returned, 3u);
    // Names are packed after the record array, so each pName must point between here and the end
    // of the buffer.
    const BYTE* namesBegin = buffer.data() + 3 * sizeof(FORM_INFO_1W);
    for (size_t i = 0; i < kForms.size(); ++i) {
        SCOPED_TRACE(i);
        const FORM_INFO_1W r = RecordAt(buffer.data(), i);
        const BYTE* name = reinterpret_cast<const BYTE*>(r.pName);
        ASSERT_GE(name, namesBegin);
        ASSERT_LT(name, buffer.data() + buffer.size());
        EXPECT_EQ(Text(name), kForms[i].name);
        EXPECT_EQ(r.Flags, kForms[i].flags);
        EXPECT_EQ(r.Size.cx, kForms[i].width);
        EXPECT_EQ(r.Size.cy, kForms[i].length);
        // The imageable area is expected to cover the whole form, from (0,0) to (width, length).
        EXPECT_EQ(r.ImageableArea.left, 0);
        EXPECT_EQ(r.ImageableArea.top, 0);
        EXPECT_EQ(r.ImageableArea.right, kForms[i].width);
        EXPECT_EQ(r.ImageableArea.bottom, kForms[i].length);
    }

    // One byte short still fails, reports the full size again and sets returned back to 0.
    std::vector<BYTE> shortBuffer(kFormsNeeded - 1);
    returned = 7;
    EXPECT_FALSE(EnumFormsW(h, 1, shortBuffer.data(), kFormsNeeded - 1, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, kFormsNeeded);
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(ClosePrinter(h));
}

// A form added after SetUp must show up for a server handle and a printer handle alike, and it
// comes last.
TEST_F(SpoolerTest, EveryHandleEnumeratesTheServerForms) {
    ASSERT_TRUE(tz::spooler::AddForm({u"Label 4x6", FORM_USER, 101600, 152400}));
    HANDLE server = Open(nullptr);
    HANDLE printer = Open(kPrinter);
    for (HANDLE h : {server, printer}) {
        DWORD needed = 0, returned = 0;
        // This sizing call is expected to fail with ERROR_INSUFFICIENT_BUFFER, so only needed is
        // used.
        EnumFormsW(h, 1, nullptr, 0, &needed, &returned);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(EnumFormsW(h, 1, buffer.data(), needed, &needed, &returned));
        ASSERT_EQ(returned, 4u);
        EXPECT_EQ(std::u16string(RecordAt(buffer.data(), 0).pName), u"Tray Label");
        EXPECT_EQ(std::u16string(RecordAt(buffer.data(), 3).pName), u"Label 4x6");
    }
    EXPECT_TRUE(ClosePrinter(server));
    EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerTest, EnumFormsKeepsNamesAlignedInAnOddBuffer) {
    HANDLE h = Open(nullptr);
    // Two spare bytes, so that odd, one byte in, still has kFormsNeeded + 1 usable bytes.
    std::vector<BYTE> storage(kFormsNeeded + 2);
    BYTE* odd = storage.data() + 1;
    DWORD needed = 0, returned = 0;
    // Names end on an even address, so an odd buffer needs one byte more.
    EXPECT_FALSE(EnumFormsW(h, 1, odd, kFormsNeeded, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Pushing the name block to an even address costs one padding byte: kFormsNeeded + 1.
    EXPECT_EQ(needed, kFormsNeeded + 1);
    ASSERT_TRUE(EnumFormsW(h, 1, odd, kFormsNeeded + 1, &needed, &returned));
    ASSERT_EQ(returned, 3u);
    for (size_t i = 0; i < returned; ++i) {
        const FORM_INFO_1W r = RecordAt(odd, i);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.pName) % 2, 0u);
        EXPECT_GE(reinterpret_cast<BYTE*>(r.pName), odd + 3 * sizeof(FORM_INFO_1W));
        // memcpy reads the first character without dereferencing the name pointer.
        WCHAR first;
        std::memcpy(&first, r.pName, sizeof first);
        EXPECT_EQ(first, kForms[i].name[0]);
    }
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(SpoolerTest, EnumFormsRefusesBadArguments) {
    HANDLE h = Open(kPrinter);
    // Opening and then closing gives a handle value that was valid once, to check that a stale
    // handle is refused.
    HANDLE closed = Open(kPrinter);
    ASSERT_TRUE(ClosePrinter(closed));
    // The address of a stack int stands for a pointer that the spooler never handed out.
    int notAHandle = 0;
    // The buffer is big enough, so only the bad argument in each case can cause the failure.
    std::vector<BYTE> buffer(kFormsNeeded);
    DWORD needed = 0, returned = 0;

    struct Case {
        const char* what;
        HANDLE handle;
        DWORD level;
        LPDWORD pcbNeeded;
        LPDWORD pcReturned;
        DWORD error;
    };
    const Case cases[] = {
        {"null handle", nullptr, 1, &needed, &returned, ERROR_INVALID_HANDLE},
        {"closed handle", closed, 1, &needed, &returned, ERROR_INVALID_HANDLE},
        {"foreign pointer", &notAHandle, 1, &needed, &returned, ERROR_INVALID_HANDLE},
        {"level 2", h, 2, &needed, &returned, ERROR_INVALID_LEVEL},
        {"level 0", h, 0, &needed, &returned, ERROR_INVALID_LEVEL},
        {"no pcbNeeded", h, 1, nullptr, &returned, ERROR_INVALID_PARAMETER},
        {"no pcReturned", h, 1, &needed, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the last error first proves that the expected code came from this call.
        SetLastError(0);
        EXPECT_FALSE(EnumFormsW(c.handle, c.level, buffer.data(), kFormsNeeded, c.pcbNeeded, c.pcReturned));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(SpoolerTest, OpenPrinterMatchesNamesWithoutRegardToCase) {
    // A second printer whose name mixes non-ASCII characters with an ASCII word, to match against
    // a different case.
    ASSERT_TRUE(tz::spooler::AddPrinter({u"\u6807\u7B7E Printer", u"TZ9050LB", u"USB002", u""}));
    EXPECT_EQ(tz::spooler::OpenHandleCount(), 0);

    HANDLE a = Open(u"kestro tz9050lb");
    HANDLE b = Open(u"\u6807\u7B7E PRINTER");
    HANDLE server = Open(u"");
    ASSERT_NE(a, nullptr);
    // Each open gets its own handle, and the count below shows that three are tracked.
    EXPECT_NE(a, b);
    EXPECT_EQ(tz::spooler::OpenHandleCount(), 3);

    // Set to a non-null value first, so the check shows that a failed open writes null.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    // A prefix of an existing name does not match; the whole name must match.
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"KESTRO TZ9050"), &h, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(h, nullptr);
    // A null output pointer is refused without opening a handle, as the unchanged count of 3
    // shows.
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tz::spooler::OpenHandleCount(), 3);

    EXPECT_TRUE(ClosePrinter(a));
    EXPECT_TRUE(ClosePrinter(b));
    EXPECT_TRUE(ClosePrinter(server));
    EXPECT_EQ(tz::spooler::OpenHandleCount(), 0);
}

TEST_F(SpoolerTest, ClosePrinterRefusesUnknownHandles) {
    HANDLE h = Open(kPrinter);
    ASSERT_TRUE(ClosePrinter(h));
    SetLastError(0);
    EXPECT_FALSE(ClosePrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(ClosePrinter(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    int notAHandle = 0;
    // Only the count is checked here, so no handle was dropped by the refused close.
    EXPECT_FALSE(ClosePrinter(&notAHandle));
    EXPECT_EQ(tz::spooler::OpenHandleCount(), 0);
}

TEST_F(SpoolerTest, ArmedFaultsFailTheCallWithTheirError) {
    HANDLE h = Open(kPrinter);
    DWORD needed = 0, returned = 0;
    std::vector<BYTE> buffer(512);
    // A non-null value, so the failed open must be seen to write null.
    HANDLE opened = reinterpret_cast<HANDLE>(1);

    tz::fault::Arm("OpenPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &opened, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(opened, nullptr);

    tz::fault::Arm("EnumFormsW", ERROR_NOT_ENOUGH_MEMORY);
    // The armed fault wins over the size check: the error is the fault's, not
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

    tz::fault::Arm("GetPrinterDriverDirectoryW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer.data(), 512, &needed));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // A failed close leaves the handle open.
    tz::fault::Arm("ClosePrinter", ERROR_INVALID_FUNCTION);
    EXPECT_FALSE(ClosePrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(tz::spooler::OpenHandleCount(), 1);

    // Each fault was used up by its one call.
    EXPECT_TRUE(EnumFormsW(h, 1, buffer.data(), 512, &needed, &returned));
    EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer.data(), 512, &needed));
    EXPECT_TRUE(ClosePrinter(h));
    // OpenPrinterW's fault was used up at the start, so opening again succeeds.
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &opened, nullptr));
    EXPECT_TRUE(ClosePrinter(opened));
}

// The environment name chooses the directory and is matched without regard to case. A null or
// empty environment falls back to the machine profile's architecture.
TEST_F(SpoolerTest, DriverDirectoryPerEnvironment) {
    struct Case {
        const char* architecture;
        const char16_t* environment;
        std::u16string directory;
    };
    const std::u16string x64 = u"C:\\Windows\\system32\\spool\\drivers\\x64";
    const std::u16string x86 = u"C:\\Windows\\system32\\spool\\drivers\\W32X86";
    const Case cases[] = {
        {"x64", u"Windows x64", x64},     {"x64", u"windows nt X86", x86}, {"x64", nullptr, x64},
        {"x64", u"", x64},                {"x86", nullptr, x86},          {"x86", u"Windows x64", x64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.architecture) + (c.environment ? " named" : " default"));
        tz::machine::Profile p;
        p.architecture = c.architecture;
        // Each case rewrites the profile, and the spooler is expected to pick up the new
        // architecture.
        ASSERT_TRUE(tz::machine::WriteProfile(p));
        // "C:\Windows\system32\spool\drivers\" is 34 characters, "x64" 3 and "W32X86" 6.
        const DWORD expected = c.directory == x64 ? (34 + 3 + 1) * 2 : (34 + 6 + 1) * 2;

        DWORD needed = 0;
        LPWSTR env = const_cast<LPWSTR>(c.environment);
        EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, env, 1, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(needed, expected);

        std::vector<BYTE> buffer(needed);
        // One byte short fails and still reports the full size in needed.
        EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, env, 1, buffer.data(), needed - 1, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(needed, expected);

        ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, env, 1, buffer.data(), needed, &needed));
        EXPECT_EQ(Text(buffer.data()), c.directory);
        // The call is also expected to create the directory on the host, where HostPath maps the
        // Windows path.
        EXPECT_TRUE(std::filesystem::is_directory(tz::machine::HostPath(c.directory)));
    }
}

TEST_F(SpoolerTest, DriverDirectoryRefusesBadArguments) {
    std::vector<BYTE> buffer(512);
    DWORD needed = 0;
    struct Case {
        const char* what;
        const char16_t* name;
        const char16_t* environment;
        DWORD level;
        DWORD error;
    };
    const Case cases[] = {
        {"remote server", u"\\\\SERVER", nullptr, 1, ERROR_INVALID_PARAMETER},
        {"unknown environment", nullptr, u"Windows PowerPC", 1, ERROR_INVALID_ENVIRONMENT},
        {"level 2", nullptr, nullptr, 2, ERROR_INVALID_LEVEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_FALSE(GetPrinterDriverDirectoryW(const_cast<LPWSTR>(c.name), const_cast<LPWSTR>(c.environment),
                                                c.level, buffer.data(), 512, &needed));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A null pcbNeeded is refused even with a large enough buffer.
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer.data(), 512, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SpoolerTest, PrinterStoreKeepsOrderAndReplacesByName) {
    ASSERT_TRUE(tz::spooler::AddPrinter({u"Office", u"Other Driver", u"LPT1:", u""}));
    // This name matches the fixture's printer without regard to case, so it replaces that record
    // in place: it stays first, takes the new spelling, port and comment, and the count stays at
    // 2.
    ASSERT_TRUE(tz::spooler::AddPrinter({u"kestro TZ9050LB", u"TZ9050LB", u"USB003", u" \"quoted\" "}));
    auto printers = tz::spooler::Printers();
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].name, u"kestro TZ9050LB");
    EXPECT_EQ(printers[0].portName, u"USB003");
    // The comment keeps its quotes and its spaces at both ends exactly.
    EXPECT_EQ(printers[0].comment, u" \"quoted\" ");
    EXPECT_EQ(printers[1].name, u"Office");

    // The store is an INI file anyone can read with the profile functions.
    WCHAR value[32];
    GetPrivateProfileStringW(u"Office", u"DriverName", u"", value, 32, kPrintersIni);
    EXPECT_EQ(std::u16string(value), u"Other Driver");

    // Deleting matches the name without regard to case, and a second delete of the same printer
    // fails because it is gone.
    EXPECT_TRUE(tz::spooler::DeletePrinter(u"KESTRO tz9050lb"));
    EXPECT_FALSE(tz::spooler::DeletePrinter(u"KESTRO TZ9050LB"));
    printers = tz::spooler::Printers();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].name, u"Office");
}

TEST_F(SpoolerTest, PrinterStoreKeepsNamesOutsideCodePage936) {
    // Includes a character outside the Basic Multilingual Plane, stored as a surrogate pair, and
    // the test expects name and comment to come back unchanged.
    const std::u16string name = u"Label \U0001F5A8 Jos\u0151";
    ASSERT_TRUE(tz::spooler::AddPrinter({name, u"TZ9050LB", u"USB004", u"\u6807\u7B7E"}));
    const auto printers = tz::spooler::Printers();
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].name, kPrinter);
    EXPECT_EQ(printers[1].name, name);
    EXPECT_EQ(printers[1].comment, u"\u6807\u7B7E");
    // The stored name must also work as an OpenPrinterW name.
    HANDLE h = Open(name.c_str());
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(SpoolerTest, PrinterStoreRefusesNamesItCannotHold) {
    // Empty, comma, leading double backslash, leading space, newline and ']' are each refused, and
    // the store keeps only the fixture printer.
    for (const char16_t* name : {u"", u"A,B", u"\\\\server\\x", u" padded", u"two\nlines", u"a]b"}) {
        EXPECT_FALSE(tz::spooler::AddPrinter({name, u"TZ9050LB", u"USB001", u""}));
    }
    // A line break in the comment is refused just as one in the name is.
    EXPECT_FALSE(tz::spooler::AddPrinter({u"Fine", u"TZ9050LB", u"USB001", u"two\r\nlines"}));
    EXPECT_EQ(tz::spooler::Printers().size(), 1u);
}

TEST_F(SpoolerTest, FormStore) {
    // "a4" clashes with "A4" because form names are compared without regard to case.
    EXPECT_FALSE(tz::spooler::AddForm({u"a4", FORM_USER, 1, 1}));  // names are unique
    ASSERT_TRUE(tz::spooler::AddForm({u"Label 4x6", FORM_USER, 101600, 152400}));
    const auto forms = tz::spooler::Forms();
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_EQ(forms[3].name, u"Label 4x6");
    EXPECT_EQ(forms[3].width, 101600);
    EXPECT_EQ(forms[0].flags, FORM_PRINTER);
    EXPECT_EQ(GetPrivateProfileIntW(u"A4", u"Length", 0, kFormsIni), 297000u);
    // The default of 9 makes a missing key visible; A4 is stored with flag value 1, FORM_BUILTIN.
    EXPECT_EQ(GetPrivateProfileIntW(u"A4", u"Flags", 9, kFormsIni), 1u);

    // Two names that differ only in case make the whole SetForms fail, and the earlier four forms
    // stay.
    EXPECT_FALSE(tz::spooler::SetForms({{u"X", FORM_USER, 1, 1}, {u"x", FORM_USER, 2, 2}}));
    EXPECT_EQ(tz::spooler::Forms().size(), 4u);

    ASSERT_TRUE(tz::spooler::SetForms({}));
    EXPECT_TRUE(tz::spooler::Forms().empty());
    HANDLE h = Open(nullptr);
    // Preset to 5 to prove the call writes 0 to both. With no forms, even a null buffer of size 0
    // succeeds.
    DWORD needed = 5, returned = 5;
    EXPECT_TRUE(EnumFormsW(h, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(SpoolerTest, AMachineWithoutAFormStoreHasTheBuiltinForms) {
    // With forms.ini gone, Forms() falls back to the 38 built-in forms.
    std::filesystem::remove(tz::machine::HostPath(kFormsIni));
    const auto forms = tz::spooler::Forms();
    ASSERT_EQ(forms.size(), 38u);
    EXPECT_EQ(forms.front().name, u"Letter");
    EXPECT_EQ(forms.back().name, u"A6");
}

// Sizes are in thousandths of a millimetre; for example, Letter is 215.9 by 279.4 mm. Each sampled
// index pins the built-in order, and Envelope B6 is listed wider than it is long.
TEST(SpoolerBuiltinForms, CommonSizes) {
    const auto forms = tz::spooler::BuiltinForms();
    ASSERT_EQ(forms.size(), 38u);
    struct Case {
        size_t index;
        const char16_t* name;
        LONG width;
        LONG length;
    };
    const Case cases[] = {
        {0, u"Letter", 215900, 279400},         {8, u"A4", 210000, 297000},
        {11, u"B4 (JIS)", 257000, 364000},      {19, u"Envelope #10", 104775, 241300},
        {28, u"Envelope B6", 176000, 125000},   {31, u"6 3/4 Envelope", 92075, 165100},
        {36, u"Japanese Postcard", 100000, 148000}, {37, u"A6", 105000, 148000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(forms[c.index].name, c.name);
        EXPECT_EQ(forms[c.index].width, c.width);
        EXPECT_EQ(forms[c.index].length, c.length);
    }
    for (const auto& f : forms) EXPECT_EQ(f.flags, FORM_BUILTIN);
}
