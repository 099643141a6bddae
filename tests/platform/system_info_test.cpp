// System information as a program of each bitness is told it on machines
// of each processor and version.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "platform/process/processes.h"
#include "platform/process/system_info.h"
#include "platform/process/wow64.h"
#include "platform/shell/shell.h"
#include "tests/support/machine_fixture.h"

namespace {

class SystemInfoTest : public tz::test::MachineTest {
protected:
    // Since this is a void helper, a failed ASSERT_TRUE here returns only from the helper, not
    // from the calling test.
    void UseMachine(const char* version, const char* architecture) {
        tz::machine::Profile p;
        p.osVersion = version;
        p.architecture = architecture;
        ASSERT_TRUE(tz::machine::WriteProfile(p));
    }
};

// Gives either "major.minor.build" or "failed <error>", so a failed call shows up as a string
// mismatch against the expected version.
std::string VersionA() {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v)) return "failed " + std::to_string(GetLastError());
    return std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
           std::to_string(v.dwBuildNumber);
}

std::string VersionW() {
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    // Passes the 284-byte EX record through the base pointer type, which exercises the larger wide
    // size.
    if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v))) return "failed " + std::to_string(GetLastError());
    return std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
           std::to_string(v.dwBuildNumber);
}

// Machine profiles x image bitness: the processor each view shows, the
// version told, WOW64 and the folders that follow from it.
TEST_F(SystemInfoTest, WhatEachImageSeesOnEachMachine) {
    struct Case {
        const char* version;
        const char* architecture;
        int bits;
        bool declaresNewSystems;
        WORD system;
        WORD native;
        const char* told;
        BOOL wow64;
        const char16_t* programFiles;
        const char16_t* wow64Directory;  // null: none (a 32-bit machine)
    };
    // Without declaring new systems, a 32- or 64-bit image on 6.3 or 10.0 is told 6.2.9200, while
    // older versions are told as they are. Only 32-bit images on 64-bit machines are WOW64, and
    // they alone get "Program Files (x86)".
    const Case cases[] = {
        {"5.1.2600", "x86", 32, false, 0, 0, "5.1.2600", FALSE, u"C:\\Program Files", nullptr},
        {"5.2.3790", "x64", 32, false, 0, 9, "5.2.3790", TRUE, u"C:\\Program Files (x86)", u"C:\\Windows\\SysWOW64"},
        {"5.2.3790", "x64", 64, false, 9, 9, "5.2.3790", FALSE, u"C:\\Program Files", u"C:\\Windows\\SysWOW64"},
        {"5.2.3790", "ia64", 32, false, 0, 6, "5.2.3790", TRUE, u"C:\\Program Files (x86)", u"C:\\Windows\\SysWOW64"},
        {"6.0.6002", "ia64", 64, false, 6, 6, "6.0.6002", FALSE, u"C:\\Program Files", u"C:\\Windows\\SysWOW64"},
        {"6.1.7601", "x86", 32, false, 0, 0, "6.1.7601", FALSE, u"C:\\Program Files", nullptr},
        {"6.2.9200", "x64", 32, false, 0, 9, "6.2.9200", TRUE, u"C:\\Program Files (x86)", u"C:\\Windows\\SysWOW64"},
        {"6.3.9600", "x64", 32, false, 0, 9, "6.2.9200", TRUE, u"C:\\Program Files (x86)", u"C:\\Windows\\SysWOW64"},
        {"6.3.9600", "x64", 32, true, 0, 9, "6.3.9600", TRUE, u"C:\\Program Files (x86)", u"C:\\Windows\\SysWOW64"},
        {"10.0.19045", "x86", 32, false, 0, 0, "6.2.9200", FALSE, u"C:\\Program Files", nullptr},
        {"10.0.19045", "x64", 32, false, 0, 9, "6.2.9200", TRUE, u"C:\\Program Files (x86)", u"C:\\Windows\\SysWOW64"},
        {"10.0.19045", "x64", 64, false, 9, 9, "6.2.9200", FALSE, u"C:\\Program Files", u"C:\\Windows\\SysWOW64"},
        {"10.0.19045", "x64", 64, true, 9, 9, "10.0.19045", FALSE, u"C:\\Program Files", u"C:\\Windows\\SysWOW64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.architecture + " " + std::to_string(c.bits) +
                     (c.declaresNewSystems ? " manifest" : ""));
        UseMachine(c.version, c.architecture);
        tz::process::test::PlayImage(c.bits, c.declaresNewSystems);
        SYSTEM_INFO system{};
        SYSTEM_INFO native{};
        GetSystemInfo(&system);
        GetNativeSystemInfo(&native);
        EXPECT_EQ(system.wProcessorArchitecture, c.system);
        EXPECT_EQ(native.wProcessorArchitecture, c.native);
        EXPECT_GE(system.dwNumberOfProcessors, 1u);
        EXPECT_LE(system.dwNumberOfProcessors, c.system == 0 ? 32u : 64u);
        // Shifting right by count - 1 must leave exactly 1, so the mask's top set bit is bit count
        // - 1; for example, 4 processors with mask 0xF gives 0xF >> 3 = 1.
        EXPECT_EQ(system.dwActiveProcessorMask >> (system.dwNumberOfProcessors - 1), 1u);
        EXPECT_EQ(system.dwAllocationGranularity, 0x10000u);
        // The ia64 rows, the only ones with native 6, expect 8192-byte pages; every other row
        // expects 4096.
        EXPECT_EQ(native.dwPageSize, c.native == 6 ? 8192u : 4096u);
        EXPECT_EQ(VersionA(), c.told);
        EXPECT_EQ(VersionW(), c.told);
        // Starts at 2, neither TRUE nor FALSE, so the check shows that the call wrote the flag.
        BOOL wow64 = 2;
        ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
        EXPECT_EQ(wow64, c.wow64);
        WCHAR folder[MAX_PATH] = {};
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
        EXPECT_EQ(std::u16string(folder), c.programFiles);
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
        // The x86 folder depends only on the machine's architecture: a 64-bit image on an x64
        // machine still gets "(x86)".
        EXPECT_EQ(std::u16string(folder), std::string(c.architecture) == "x86" ? u"C:\\Program Files"
                                                                               : u"C:\\Program Files (x86)");
        WCHAR wow64Directory[MAX_PATH] = {};
        // Cleared so that ERROR_CALL_NOT_IMPLEMENTED can only have come from this call.
        SetLastError(0);
        const UINT n = GetSystemWow64DirectoryW(wow64Directory, MAX_PATH);
        if (c.wow64Directory == nullptr) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
        } else {
            // n is the length without the terminator, so the string is built from exactly n
            // characters.
            EXPECT_EQ(std::u16string(wow64Directory, n), c.wow64Directory);
        }
        WCHAR systemDirectory[MAX_PATH] = {};
        GetSystemDirectoryW(systemDirectory, MAX_PATH);
        EXPECT_EQ(std::u16string(systemDirectory), u"C:\\Windows\\system32") << "the same name for every image";
    }
}

// Both record sizes of each form are taken, nothing else; an EX record
// gets its extra fields.
TEST_F(SystemInfoTest, VersionRecordSizes) {
    UseMachine("5.1.2600", "x86");
    struct Case {
        bool wide;
        DWORD size;
        bool ok;
    };
    // A takes only 148 and 156, W only 276 and 284. 148 is five DWORDs (20 bytes) plus 128
    // characters; the EX form adds 8 bytes. The wide form holds 256 two-byte characters: 20 + 512
    // = 532 is not 276, so only the sizes listed are taken, and any other size fails with
    // ERROR_INSUFFICIENT_BUFFER.
    const Case cases[] = {
        {false, 148, true}, {false, 156, true}, {false, 147, false}, {false, 276, false}, {false, 0, false},
        {true, 276, true},  {true, 284, true},  {true, 148, false},  {true, 156, false},  {true, 277, false},
    };
    EXPECT_EQ(sizeof(OSVERSIONINFOA), 148u);
    EXPECT_EQ(sizeof(OSVERSIONINFOEXA), 156u);
    EXPECT_EQ(sizeof(OSVERSIONINFOW), 276u);
    EXPECT_EQ(sizeof(OSVERSIONINFOEXW), 284u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wide ? "W " : "A ") + std::to_string(c.size));
        alignas(8) unsigned char record[512];
        // 0xCC everywhere except the size field, so both untouched bytes and bytes written past
        // the record can be seen.
        std::memset(record, 0xCC, sizeof record);
        std::memcpy(record, &c.size, sizeof c.size);
        SetLastError(0);
        const BOOL ok = c.wide ? GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(record))
                               : GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(record));
        EXPECT_EQ(ok != FALSE, c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
            continue;
        }
        const auto* base = reinterpret_cast<const OSVERSIONINFOA*>(record);
        EXPECT_EQ(base->dwOSVersionInfoSize, c.size);
        EXPECT_EQ(base->dwMajorVersion, 5u);
        EXPECT_EQ(base->dwMinorVersion, 1u);
        EXPECT_EQ(base->dwBuildNumber, 2600u);
        EXPECT_EQ(base->dwPlatformId, VER_PLATFORM_WIN32_NT);
        // Offset 20 follows the five DWORD fields, where the service-pack text begins.
        EXPECT_EQ(record[20], 0) << "no service pack text";
        if (c.size == 156) {
            EXPECT_EQ(reinterpret_cast<const OSVERSIONINFOEXA*>(record)->wProductType, VER_NT_WORKSTATION);
        }
        if (c.size == 284) {
            EXPECT_EQ(reinterpret_cast<const OSVERSIONINFOEXW*>(record)->wProductType, VER_NT_WORKSTATION);
        }
        // The byte just past the record must still be 0xCC.
        EXPECT_EQ(record[c.size], 0xCC) << "nothing written past the record";
    }
}

TEST_F(SystemInfoTest, NineXPlatformAndTheVersionFault) {
    UseMachine("4.10.2222", "x86");
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    // Armed for one call only: the next VersionA fails and the one after succeeds.
    tz::fault::Arm("GetVersionEx", ERROR_ACCESS_DENIED);
    EXPECT_EQ(VersionA(), "failed " + std::to_string(ERROR_ACCESS_DENIED));
    EXPECT_EQ(VersionA(), "4.10.2222") << "one fault, one failure";
}

// A machine without a profile file is the default one, and asking about
// it leaves the caller's last error alone, as the calls do on Windows.
TEST_F(SystemInfoTest, SuccessLeavesTheLastError) {
    // With no UseMachine call, this is the default machine: a 32-bit image is told 6.2.9200, the
    // native processor is AMD64 and the image is WOW64.
    tz::process::test::PlayImage(32);
    SetLastError(77);
    EXPECT_EQ(VersionA(), "6.2.9200");
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // This overwrites info, so the architecture check below is on the native view.
    GetNativeSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    BOOL wow64 = FALSE;
    EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_TRUE(wow64);
    EXPECT_EQ(GetLastError(), 77u);
}

TEST_F(SystemInfoTest, Wow64OfAHandleThatIsNoProcess) {
    BOOL wow64 = FALSE;
    // A made-up handle value that names no process is refused with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1234)), &wow64));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
