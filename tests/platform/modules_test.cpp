// Modules: the functions of kernel32.dll that a program looks up by name on
// each Windows version, and module files of the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "platform/process/image.h"
#include "platform/process/modules.h"
#include "platform/process/system_info.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Tests call UseMachine (or the fixture's own set-up) before anything that depends on the
// machine's version or architecture; the fixture adds only these two helpers to MachineTest.
class ModulesTest : public tz::test::MachineTest {
protected:
    // A failed ASSERT_TRUE here returns only from this helper, so the calling test goes on running
    // with whatever machine state was left.
    void UseMachine(const char* version, const char* architecture) {
        tz::machine::Profile p;
        p.osVersion = version;
        p.architecture = architecture;
        ASSERT_TRUE(tz::provision::ProvisionMachine(p));
        ASSERT_TRUE(tz::machine::WriteProfile(p));
    }
    // A built module copied into the machine.
    void InstallModule(const std::u16string& windowsPath) {
        std::string bytes;
        // The bytes always come from the one built DLL in TZ_BIN_DIR, whatever name windowsPath
        // gives it, so every installed module exports what that DLL exports, such as
        // DllCanUnloadNow.
        ASSERT_TRUE(tz::machine::ReadWholeFile(std::string(TZ_BIN_DIR) + "/TZ9050LB_DRV.DLL", bytes));
        WriteMachineFile(windowsPath, bytes);
    }
};

// The module name matches in any letter case and with or without ".dll"; LoadLibraryA returns the
// same handle as GetModuleHandle.
TEST_F(ModulesTest, Kernel32ByAnySpelling) {
    HMODULE kernel32 = GetModuleHandleW(u"kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(GetModuleHandleA("KERNEL32.DLL"), kernel32);
    EXPECT_EQ(GetModuleHandleA("Kernel32"), kernel32);
    EXPECT_EQ(LoadLibraryA("kernel32"), kernel32);
    EXPECT_TRUE(FreeLibrary(kernel32));
    // FreeLibrary reports success on kernel32, yet the module stays loaded and its handle keeps
    // working.
    EXPECT_EQ(GetModuleHandleA("kernel32.dll"), kernel32) << "it stays";
    EXPECT_EQ(GetModuleHandleA("kernel33.dll"), nullptr);
    // A name that matches no module gives a null handle and ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// Which of the functions the system looks up each version has.
TEST_F(ModulesTest, LookedUpFunctionsPerVersion) {
    struct Case {
        const char* version;
        const char* architecture;
        bool nativeInfo;      // GetNativeSystemInfo, IsWow64Process
        bool wow64Switch;     // Wow64DisableWow64FsRedirection, Wow64RevertWow64FsRedirection
    };
    // For example, 5.0.2195 x86 has neither pair, 5.1.2600 x86 gains only the native-info pair,
    // and 5.2.3790 x86 still lacks the redirection pair while x64 and ia64 of that same version
    // have it; every 6.x and 10.x case has both.
    const Case cases[] = {
        {"5.0.2195", "x86", false, false}, {"5.1.2600", "x86", true, false},  {"5.2.3790", "x86", true, false},
        {"5.2.3790", "x64", true, true},   {"5.2.3790", "ia64", true, true},  {"6.0.6002", "x86", true, true},
        {"6.1.7601", "x86", true, true},   {"10.0.19045", "x64", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.architecture);
        // Each case provisions the machine again inside the same test, so kernel32 is looked up
        // anew for each version.
        UseMachine(c.version, c.architecture);
        HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
        for (const char* name : {"GetNativeSystemInfo", "IsWow64Process"}) {
            // Clearing the error first means the ERROR_PROC_NOT_FOUND check sees only this
            // lookup's error.
            SetLastError(0);
            EXPECT_EQ(GetProcAddress(kernel32, name) != nullptr, c.nativeInfo) << name;
            if (!c.nativeInfo) {
                EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
            }
        }
        for (const char* name : {"Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection"})
            EXPECT_EQ(GetProcAddress(kernel32, name) != nullptr, c.wow64Switch) << name;
        EXPECT_NE(GetProcAddress(kernel32, "GetSystemInfo"), nullptr);
        EXPECT_NE(GetProcAddress(kernel32, "GetVersionExA"), nullptr);
        // Function names are matched case-sensitively, unlike module names.
        EXPECT_EQ(GetProcAddress(kernel32, "getsysteminfo"), nullptr) << "names match exactly";
        EXPECT_EQ(GetProcAddress(kernel32, "MessageBoxA"), nullptr) << "a function of another module";
    }
}

// The function found is the one that answers; the fault takes it away once.
TEST_F(ModulesTest, FoundFunctionAnswersAndTheFaultHidesItOnce) {
    UseMachine("6.1.7601", "x64");
    // With the program played as a 32-bit image on a 64-bit machine, the native call must still
    // report AMD64.
    tz::process::test::PlayImage(32);
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    using Native = void (*)(LPSYSTEM_INFO);
    const auto found = GetProcAddress(kernel32, "GetNativeSystemInfo");
    // The FARPROC is cast through a plain function pointer type to the signature
    // GetNativeSystemInfo has.
    const auto native = reinterpret_cast<Native>(reinterpret_cast<void (*)()>(found));
    ASSERT_NE(native, nullptr);
    SYSTEM_INFO info{};
    native(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    // The armed failure affects only the next lookup of this name; the lookup right after it finds
    // the function again.
    tz::fault::Arm("GetNativeSystemInfo", ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(kernel32, "GetNativeSystemInfo"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(GetProcAddress(kernel32, "GetNativeSystemInfo"), nullptr);
    // A value small enough to be an ordinal rather than a string pointer is never resolved.
    EXPECT_EQ(GetProcAddress(kernel32, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(5))), nullptr)
        << "no ordinals";
}

TEST_F(ModulesTest, ModuleFileOfTheMachine) {
    UseMachine("10.0.19045", "x64");
    InstallModule(u"C:\\Windows\\system32\\TZ9050LB_DRV.DLL");
    HMODULE module = LoadLibraryA("tz9050lb_drv");  // the system folder, ".dll" appended
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(module, "DllCanUnloadNow"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetModuleHandleA("TZ9050LB_DRV.DLL"), module);
    EXPECT_EQ(GetModuleHandleW(u"C:\\WINDOWS\\System32\\tz9050lb_drv.dll"), module);
    // A second load by full path returns the same handle and adds a load, so it takes two
    // FreeLibrary calls before the module is gone.
    EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\system32\\TZ9050LB_DRV.DLL"), module) << "a second load";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("TZ9050LB_DRV.DLL"), module) << "one load left";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("TZ9050LB_DRV.DLL"), nullptr);
    // Once the last load is freed, the handle is invalid: both FreeLibrary and GetProcAddress fail
    // with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProcAddress(module, "DllCanUnloadNow"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ModulesTest, ModulesThatCannotBeLoaded) {
    UseMachine("10.0.19045", "x64");
    // A file in the system folder that is not a module, used to tell "not found" apart from "bad
    // format".
    WriteMachineFile(u"C:\\Windows\\system32\\text.dll", "not a module");
    struct Case {
        const char16_t* name;
        DWORD error;
    };
    const Case cases[] = {
        {u"missing.dll", ERROR_MOD_NOT_FOUND},
        {u"C:\\Nowhere\\x.dll", ERROR_MOD_NOT_FOUND},
        {u"text", ERROR_BAD_EXE_FORMAT},
        {u"text.", ERROR_MOD_NOT_FOUND},  // a final dot: no extension, no ".dll"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.name));
        // Cleared for each case so that the error checked belongs to this load alone.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// A 32-bit program's load from the system folder reaches SysWOW64.
TEST_F(ModulesTest, A32BitProgramLoadsFromSysWow64) {
    UseMachine("10.0.19045", "x64");
    InstallModule(u"C:\\Windows\\SysWOW64\\Only32.dll");
    // The module lies only in SysWOW64, so the 64-bit program finds nothing in System32; after
    // PlayImage(32), the same System32 path is redirected and the load succeeds.
    EXPECT_EQ(LoadLibraryA("C:\\Windows\\System32\\Only32.dll"), nullptr);
    tz::process::test::PlayImage(32);
    HMODULE module = LoadLibraryA("C:\\Windows\\System32\\Only32.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
