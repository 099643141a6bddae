// The spooler's language monitors and printer drivers through the Windows
// calls that the installation makes: what they refuse, where the files go,
// and what comes back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/support/machine_fixture.h"

namespace tz::test {
namespace {

// The monitor name that InstallMonitor registers and the drivers refer to.
constexpr char16_t kMonitor[] = u"TZ9050LB Language Monitor";
// The x64 environment's driver directory. AddPrinterDriver takes files from here and moves them
// into its "\\3" version folder.
constexpr char16_t kX64[] = u"C:\\Windows\\system32\\spool\\drivers\\x64";
constexpr char16_t kX86[] = u"C:\\Windows\\system32\\spool\\drivers\\W32X86";
// The dependent files that PutDriverFiles writes. Their order is the order of the expected
// multi-strings compared later.
const std::vector<std::u16string> kDependents = {u"TZ9050LB_UNIRES.DLL", u"TZ9050LB_RES.DAT", u"TZ9050LB_DRV.DLL",
                                                 u"TZ9050LB_PUI.DLL", u"TZ9050LB_DRV.INI"};

std::string ReadMachineFile(const std::u16string& path) {
    std::string bytes;
    // Returns "<missing>" for an absent file, so a failed comparison shows that the file is
    // missing rather than that it is empty.
    return tz::machine::ReadWholeFile(tz::machine::HostPath(path), bytes) ? bytes : "<missing>";
}

bool Exists(const std::u16string& path) {
    struct stat st {};
    return ::stat(tz::machine::HostPath(path).c_str(), &st) == 0;
}

// A DRIVER_INFO_3W whose strings it keeps.
struct DriverInfo {
    std::u16string name = u"TZ9050LB";
    std::u16string environment;  // empty: null
    std::u16string folder = kX64;
    std::u16string driverPath = u"TZ9050LB_UNIDRV.DLL";
    std::u16string dataFile = u"TZ9050LB_RES.DAT";
    std::u16string configFile = u"TZ9050LB_UNIDRVUI.DLL";
    std::u16string helpFile;  // empty: null
    std::vector<std::u16string> dependents = kDependents;
    std::u16string monitor;  // empty: null
    DWORD version = 3;

    // Storage that the pointers in info point into. Get must be called again after any field
    // changes. A copy of the struct would keep pointers into the original's strings.
    std::u16string paths[4];
    std::u16string list;
    DRIVER_INFO_3W info{};

    LPBYTE Get() {
        // An empty driverPath gives a null pDriverPath. The data and config paths are always
        // passed, even when their names are empty. The help path is built every time but passed
        // only when a help file is named.
        paths[0] = driverPath.empty() ? u"" : folder + u"\\" + driverPath;
        paths[1] = folder + u"\\" + dataFile;
        paths[2] = folder + u"\\" + configFile;
        paths[3] = folder + u"\\" + helpFile;
        list.clear();
        // Each name is ended by a zero. The list's final zero is the u16string's own terminator
        // that data() exposes, so an empty vector gives a lone zero.
        for (const auto& d : dependents) list += d + u'\0';
        // Cleared, so no pointer left by an earlier Get survives in the new answer.
        info = DRIVER_INFO_3W{};
        info.cVersion = version;
        info.pName = name.empty() ? nullptr : name.data();
        info.pEnvironment = environment.empty() ? nullptr : environment.data();
        info.pDriverPath = driverPath.empty() ? nullptr : paths[0].data();
        info.pDataFile = paths[1].data();
        info.pConfigFile = paths[2].data();
        info.pHelpFile = helpFile.empty() ? nullptr : paths[3].data();
        info.pDependentFiles = list.data();
        info.pMonitorName = monitor.empty() ? nullptr : monitor.data();
        // Points at this object's info; it is valid until the object is destroyed or Get is called
        // again.
        return reinterpret_cast<LPBYTE>(&info);
    }
};

class DriversTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
    }
    void TearDown() override {
        // Every handle from AddQueue or OpenPrinterW must be closed before a test ends.
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 0) << "a test left a printer handle open";
        MachineTest::TearDown();
    }

    // The files of a driver in a driver directory, each holding `content`
    // and its name.
    void PutDriverFiles(const std::u16string& folder, const std::string& content = "new ") {
        // Each file holds the prefix followed by its own name, for example "new TZ9050LB_DRV.DLL".
        // The content then tells which call wrote a file and which file it is.
        for (const char16_t* f : {u"TZ9050LB_UNIDRV.DLL", u"TZ9050LB_UNIDRVUI.DLL", u"TZ9050LB_UNIDRV.HLP"})
            WriteMachineFile(folder + u"\\" + f, content + tz::text::Utf16ToUtf8(f));
        for (const auto& f : kDependents) WriteMachineFile(folder + u"\\" + f, content + tz::text::Utf16ToUtf8(f));
    }
    // A built module of the package copied to a Windows path.
    void PutModule(const char* built, const std::u16string& windowsPath) {
        std::string bytes;
        // TZ_BIN_DIR is the build directory where the package's modules are found.
        ASSERT_TRUE(tz::machine::ReadWholeFile(std::string(TZ_BIN_DIR) + "/" + built, bytes)) << built;
        WriteMachineFile(windowsPath, bytes);
    }
    BOOL AddMonitor(const std::u16string& name, const std::u16string& dll, LPCWSTR environment = nullptr) {
        // The info fields are non-const pointers, so the arguments are copied into local strings.
        // A null environment is passed as null, not as an empty string.
        std::u16string n = name, d = dll, e = environment != nullptr ? environment : u"";
        MONITOR_INFO_2W info{n.data(), environment != nullptr ? e.data() : nullptr, d.data()};
        return AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    }
    void InstallMonitor() {
        // Copied into system32, the only folder the first test shows AddMonitor takes a module
        // from.
        PutModule("TZ9050LB_PLM.DLL", u"C:\\Windows\\system32\\TZ9050LB_PLM.DLL");
        ASSERT_TRUE(AddMonitor(kMonitor, u"TZ9050LB_PLM.DLL")) << GetLastError();
    }
    HANDLE AddQueue(const std::u16string& name, const std::u16string& driver = u"TZ9050LB") {
        // Every queue uses port USB001 and the winprint processor. The handle it returns must be
        // closed by the caller.
        std::u16string n = name, d = driver, port = u"USB001", processor = u"winprint";
        PRINTER_INFO_2W info{};
        info.pPrinterName = n.data();
        info.pDriverName = d.data();
        info.pPortName = port.data();
        info.pPrintProcessor = processor.data();
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        EXPECT_NE(h, nullptr) << GetLastError();
        return h;
    }
    // The driver of a printer at level 3, through the two-call protocol.
    std::vector<BYTE> DriverOf(HANDLE printer, LPWSTR environment = nullptr) {
        DWORD needed = 0;
        // The first call asks for the size only, and must fail with ERROR_INSUFFICIENT_BUFFER.
        EXPECT_FALSE(GetPrinterDriverW(printer, environment, 3, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> buffer(needed);
        DWORD again = 0;
        // One byte short must fail too and report the same size, which shows the size is exact and
        // not an overestimate.
        EXPECT_FALSE(GetPrinterDriverW(printer, environment, 3, buffer.data(), needed - 1, &again));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(again, needed);
        EXPECT_TRUE(GetPrinterDriverW(printer, environment, 3, buffer.data(), needed, &needed)) << GetLastError();
        // The buffer holds the structure and the strings it points into, so the pointers are valid
        // only while the returned vector lives.
        return buffer;
    }
    std::vector<std::u16string> DriverNames(LPCWSTR environment) {
        std::u16string e = environment != nullptr ? environment : u"";
        DWORD needed = 0, returned = 0;
        // The first call only sizes the buffer. Its needed may be 0 when no driver matches.
        EnumPrinterDriversW(nullptr, environment != nullptr ? e.data() : nullptr, 3, nullptr, 0, &needed, &returned);
        std::vector<BYTE> buffer(needed);
        std::vector<std::u16string> names;
        if (!EnumPrinterDriversW(nullptr, environment != nullptr ? e.data() : nullptr, 3, buffer.data(), needed,
                                 &needed, &returned))
            return {u"<failed " + tz::text::Utf8ToUtf16(std::to_string(GetLastError())) + u">"};
        for (DWORD i = 0; i < returned; ++i) {
            DRIVER_INFO_3W d;
            // The structures sit one after another at the start of the buffer. They are copied
            // out, not cast in place, from the byte buffer. Each entry becomes "environment/name".
            std::memcpy(&d, buffer.data() + i * sizeof d, sizeof d);
            names.push_back(std::u16string(d.pEnvironment) + u"/" + d.pName);
        }
        return names;
    }
};

// Each bad case must leave no monitor behind. The files written by put() stay for later cases. The
// later cases still find no module in system32, so their errors show that the folder, environment
// and level checks come before the module is looked for.
TEST_F(DriversTest, AddMonitorTakesALanguageMonitorOfTheNativeSystemFolderOnly) {
    struct Case {
        const char* what;
        std::function<void()> put;
        std::u16string dll;
        const char16_t* environment;
        DWORD level;
        DWORD error;
    };
    const Case cases[] = {
        {"no such file", [] {}, u"TZ9050LB_PLM.DLL", nullptr, 2, ERROR_MOD_NOT_FOUND},
        // The spooler is a 64-bit program: the 32-bit programs' system folder is not its own.
        {"in the redirected folder only",
         [this] { PutModule("TZ9050LB_PLM.DLL", u"C:\\Windows\\SysWOW64\\TZ9050LB_PLM.DLL"); },
         u"TZ9050LB_PLM.DLL", nullptr, 2, ERROR_MOD_NOT_FOUND},
        {"a file that is no module",
         [this] { WriteMachineFile(u"C:\\Windows\\system32\\TEXT.DLL", "not a module"); }, u"TEXT.DLL",
         nullptr, 2, ERROR_BAD_EXE_FORMAT},
        {"a module without the monitor's export",
         [this] { PutModule("TZ9050LB_UNIRES.DLL", u"C:\\Windows\\system32\\NOTAMON.DLL"); },
         u"NOTAMON.DLL", nullptr, 2, ERROR_PROC_NOT_FOUND},
        {"a DLL name with a folder", [] {}, u"..\\TZ9050LB_PLM.DLL", nullptr, 2, ERROR_INVALID_PARAMETER},
        {"the other environment", [] {}, u"TZ9050LB_PLM.DLL", u"Windows NT x86", 2,
         ERROR_INVALID_ENVIRONMENT},
        {"an unknown environment", [] {}, u"TZ9050LB_PLM.DLL", u"Windows 4.0", 2,
         ERROR_INVALID_ENVIRONMENT},
        {"level 1", [] {}, u"TZ9050LB_PLM.DLL", nullptr, 1, ERROR_INVALID_LEVEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.put();
        std::u16string name = kMonitor, dll = c.dll, environment = c.environment != nullptr ? c.environment : u"";
        MONITOR_INFO_2W info{name.data(), c.environment != nullptr ? environment.data() : nullptr, dll.data()};
        // Cleared, so a call that fails without setting an error shows 0 rather than an earlier
        // value.
        SetLastError(0);
        EXPECT_FALSE(AddMonitorW(nullptr, c.level, reinterpret_cast<LPBYTE>(&info)));
        EXPECT_EQ(GetLastError(), c.error);
        tz::spooler::MonitorRecord monitor;
        EXPECT_FALSE(tz::spooler::FindMonitor(kMonitor, monitor)) << "nothing was added";
    }

    InstallMonitor();
    tz::spooler::MonitorRecord monitor;
    // Found with a lower-case spelling, while the record keeps the name as given. The null
    // environment was filled in as Windows x64.
    ASSERT_TRUE(tz::spooler::FindMonitor(u"tz9050lb language monitor", monitor));
    EXPECT_EQ(monitor.name, kMonitor);
    EXPECT_EQ(monitor.environment, u"Windows x64");
    EXPECT_EQ(monitor.dllName, u"TZ9050LB_PLM.DLL");
    // A second of that name, in any spelling, even with another module.
    EXPECT_FALSE(AddMonitor(u"TZ9050LB LANGUAGE MONITOR", u"NOTAMON.DLL", u"Windows x64"));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
    // The A form, in code page 936.
    PutModule("TZ9050LB_NET_PLM.DLL", u"C:\\Windows\\system32\\TZ9050LB_NET_PLM.DLL");
    // The A form's name is given as code page 936 bytes. FindMonitor finds it by the UTF-16 name,
    // so the A call decodes it with that code page.
    std::string name = tz::text::Utf16ToCp936(u"网络 Language Monitor"), dll = "TZ9050LB_NET_PLM.DLL";
    MONITOR_INFO_2A narrow{name.data(), nullptr, dll.data()};
    EXPECT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&narrow))) << GetLastError();
    EXPECT_TRUE(tz::spooler::FindMonitor(u"网络 Language Monitor", monitor));
}

TEST_F(DriversTest, AddPrinterDriverMovesTheFilesIntoTheVersionFolderAndAnswersThemFromThere) {
    InstallMonitor();
    // An older installation left its files in the version folder.
    PutDriverFiles(std::u16string(kX64) + u"\\3", "old ");
    WriteMachineFile(std::u16string(kX64) + u"\\3\\OTHER.DLL", "another driver's");
    PutDriverFiles(kX64);
    DriverInfo d;
    // Help file and monitor are set, so every string field of the answer can be checked as
    // non-null.
    d.helpFile = u"TZ9050LB_UNIDRV.HLP";
    d.monitor = kMonitor;
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, d.Get())) << GetLastError();

    const std::u16string version = std::u16string(kX64) + u"\\3\\";
    std::vector<std::u16string> all = kDependents;
    all.insert(all.end(), {u"TZ9050LB_UNIDRV.DLL", u"TZ9050LB_UNIDRVUI.DLL", u"TZ9050LB_UNIDRV.HLP"});
    for (const auto& file : all) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(file));
        // Moved, not copied: nothing is left in the environment's directory.
        EXPECT_FALSE(Exists(std::u16string(kX64) + u"\\" + file)) << "moved out of the driver directory";
        EXPECT_EQ(ReadMachineFile(version + file), "new " + tz::text::Utf16ToUtf8(file)) << "the older file replaced";
    }
    EXPECT_EQ(ReadMachineFile(version + u"OTHER.DLL"), "another driver's");

    HANDLE printer = AddQueue(u"TZ9050LB");
    const std::vector<BYTE> buffer = DriverOf(printer);
    DRIVER_INFO_3W got;
    std::memcpy(&got, buffer.data(), sizeof got);
    EXPECT_EQ(got.cVersion, 3u);
    EXPECT_EQ(std::u16string(got.pName), u"TZ9050LB");
    EXPECT_EQ(std::u16string(got.pEnvironment), u"Windows x64");
    EXPECT_EQ(std::u16string(got.pDriverPath), version + u"TZ9050LB_UNIDRV.DLL");
    EXPECT_EQ(std::u16string(got.pDataFile), version + u"TZ9050LB_RES.DAT");
    EXPECT_EQ(std::u16string(got.pConfigFile), version + u"TZ9050LB_UNIDRVUI.DLL");
    EXPECT_EQ(std::u16string(got.pHelpFile), version + u"TZ9050LB_UNIDRV.HLP");
    EXPECT_EQ(std::u16string(got.pMonitorName), kMonitor);
    // No default data type was given at install, and none comes back.
    EXPECT_EQ(got.pDefaultDataType, nullptr);
    // The dependent files as the full paths of the version folder, each
    // ended by a zero, the list by one more, all inside the answer.
    std::u16string expected;
    // The expected multi-string: each full path in the version folder ended by a zero, then one
    // more zero for the list.
    for (const auto& file : kDependents) expected += version + file + u'\0';
    expected += u'\0';
    const auto* list = reinterpret_cast<const BYTE*>(got.pDependentFiles);
    // The list must lie after the fixed structure and end inside the buffer, so the answer holds
    // everything it points to.
    ASSERT_GE(list, buffer.data() + sizeof got);
    ASSERT_LE(list + expected.size() * sizeof(WCHAR), buffer.data() + buffer.size());
    EXPECT_EQ(std::u16string(got.pDependentFiles, expected.size()), expected);

    // The same driver in code page 936.
    DWORD needed = 0;
    // A sizing call, then the real one. The strings come back in code page 936 and the
    // multi-string has the same shape as the wide answer.
    GetPrinterDriverA(printer, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> narrow(needed);
    ASSERT_TRUE(GetPrinterDriverA(printer, nullptr, 3, narrow.data(), needed, &needed)) << GetLastError();
    DRIVER_INFO_3A a;
    std::memcpy(&a, narrow.data(), sizeof a);
    EXPECT_EQ(std::string(a.pConfigFile), tz::text::Utf16ToCp936(version + u"TZ9050LB_UNIDRVUI.DLL"));
    std::string expectedA;
    for (const auto& file : kDependents) expectedA += tz::text::Utf16ToCp936(version + file) + '\0';
    expectedA += '\0';
    EXPECT_EQ(std::string(a.pDependentFiles, expectedA.size()), expectedA);
    EXPECT_TRUE(ClosePrinter(printer));
}

// Each case starts from a fresh DriverInfo naming the installed monitor and changes one thing.
// After every refusal the dependent files are still in the driver directory and no driver of any
// environment is registered.
TEST_F(DriversTest, AddPrinterDriverRefusesWhatItCannotInstallAndMovesNothing) {
    InstallMonitor();
    PutDriverFiles(kX64);
    // A file really present in the version folder. A driver path of "3\\ELSEWHERE.DLL" still gets
    // ERROR_FILE_NOT_FOUND, so files are taken only from the environment's directory itself.
    WriteMachineFile(std::u16string(kX64) + u"\\3\\ELSEWHERE.DLL", "already in 3");
    struct Case {
        const char* what;
        std::function<void(DriverInfo&)> change;
        DWORD level;
        DWORD error;
    };
    const Case cases[] = {
        {"version 2", [](DriverInfo& d) { d.version = 2; }, 3, ERROR_INVALID_PARAMETER},
        {"no name", [](DriverInfo& d) { d.name.clear(); }, 3, ERROR_INVALID_PARAMETER},
        {"no driver path", [](DriverInfo& d) { d.driverPath.clear(); }, 3, ERROR_INVALID_PARAMETER},
        {"level 2", [](DriverInfo&) {}, 2, ERROR_INVALID_LEVEL},
        {"an unknown environment", [](DriverInfo& d) { d.environment = u"Windows IA64"; }, 3, ERROR_INVALID_ENVIRONMENT},
        {"a data file that is not there", [](DriverInfo& d) { d.dataFile = u"TZ9050LB_DRV.GPD"; }, 3,
         ERROR_FILE_NOT_FOUND},
        {"a file of the version folder", [](DriverInfo& d) { d.driverPath = u"3\\ELSEWHERE.DLL"; }, 3,
         ERROR_FILE_NOT_FOUND},
        {"a file of another environment's directory", [](DriverInfo& d) { d.folder = kX86; }, 3, ERROR_FILE_NOT_FOUND},
        {"a dependent file that is not there", [](DriverInfo& d) { d.dependents.push_back(u"TZ9050LB_STDNAMES.GPD"); },
         3, ERROR_FILE_NOT_FOUND},
        {"a dependent file with a folder", [](DriverInfo& d) { d.dependents.push_back(u"..\\..\\win.ini"); }, 3,
         ERROR_INVALID_PARAMETER},
        {"a monitor that is not installed", [](DriverInfo& d) { d.monitor = u"Another Monitor"; }, 3,
         ERROR_UNKNOWN_PRINT_MONITOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverInfo d;
        d.monitor = kMonitor;
        c.change(d);
        SetLastError(0);
        EXPECT_FALSE(AddPrinterDriverW(nullptr, c.level, d.Get()));
        EXPECT_EQ(GetLastError(), c.error);
        for (const auto& file : kDependents) EXPECT_TRUE(Exists(std::u16string(kX64) + u"\\" + file));
        EXPECT_EQ(DriverNames(u"all"), std::vector<std::u16string>{});
    }
    std::u16string server = u"\\\\OTHER";
    DriverInfo d;
    // A server name other than the local machine is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(AddPrinterDriverW(server.data(), 3, d.Get()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(DriversTest, ADriverOfTheSameNameAndEnvironmentIsReplacedAndEachEnvironmentKeepsItsOwn) {
    PutDriverFiles(kX64);
    DriverInfo first;
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, first.Get())) << GetLastError();
    PutDriverFiles(kX86);
    DriverInfo x86;
    // A lower-case environment is accepted and listed in its usual spelling ("Windows NT x86").
    x86.environment = u"windows nt x86";
    x86.folder = kX86;
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, x86.Get())) << GetLastError();
    // An upgrade with fewer files, the name spelt otherwise.
    PutDriverFiles(kX64, "newer ");
    DriverInfo upgrade;
    upgrade.name = u"tz9050lb";
    upgrade.dependents = {u"TZ9050LB_DRV.DLL"};
    // Same name ignoring case, same environment: it replaces the first x64 driver. The listing
    // shows the new spelling, and the dependent list shrinks to one file.
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, upgrade.Get())) << GetLastError();

    // A null environment lists only the native x64 drivers; "all" lists x64 first, then x86.
    EXPECT_EQ(DriverNames(nullptr), std::vector<std::u16string>{u"Windows x64/tz9050lb"});
    EXPECT_EQ(DriverNames(u"Windows NT x86"), std::vector<std::u16string>{u"Windows NT x86/TZ9050LB"});
    EXPECT_EQ(DriverNames(u"all"),
              (std::vector<std::u16string>{u"Windows x64/tz9050lb", u"Windows NT x86/TZ9050LB"}));
    tz::spooler::DriverRecord driver;
    ASSERT_TRUE(tz::spooler::FindDriver(u"TZ9050LB", u"Windows x64", driver));
    EXPECT_EQ(driver.dependentFiles, std::vector<std::u16string>{std::u16string(kX64) + u"\\3\\TZ9050LB_DRV.DLL"});
    EXPECT_EQ(ReadMachineFile(std::u16string(kX64) + u"\\3\\TZ9050LB_DRV.DLL"), "newer TZ9050LB_DRV.DLL");
    // Neither x64 install named a monitor, so the replaced record has none.
    EXPECT_EQ(driver.monitorName, u"");

    DWORD needed = 0, returned = 0;
    std::u16string unknown = u"Windows 95";
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, unknown.data(), 3, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(DriversTest, ADriverInUseStaysAndADeletedOneLeavesItsFiles) {
    InstallMonitor();
    PutDriverFiles(kX64);
    DriverInfo d;
    d.monitor = kMonitor;
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, d.Get()));
    PutDriverFiles(kX86);
    DriverInfo x86;
    x86.environment = u"Windows NT x86";
    x86.folder = kX86;
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, x86.Get()));
    HANDLE printer = AddQueue(u"Office");
    std::u16string name = u"TZ9050LB", x64 = u"Windows x64", x86Environment = u"Windows NT x86";

    // Refused while the queue "Office" uses the x64 driver.
    EXPECT_FALSE(DeletePrinterDriverW(nullptr, x64.data(), name.data()));
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);
    // The monitor stays while a driver names it.
    std::u16string monitor = kMonitor;
    // Refused because the x64 driver names this monitor.
    EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, monitor.data()));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_MONITOR_IN_USE);
    // The other environment's driver serves none of this machine's printers.
    EXPECT_TRUE(DeletePrinterDriverW(nullptr, x86Environment.data(), name.data())) << GetLastError();

    // DeletePrinter takes the open handle, so the close comes after it.
    ASSERT_TRUE(DeletePrinter(printer));
    EXPECT_TRUE(ClosePrinter(printer));
    // The A form, with a null environment and a lower-case name, removes the x64 driver.
    EXPECT_TRUE(DeletePrinterDriverA(nullptr, nullptr, const_cast<LPSTR>("tz9050lb"))) << GetLastError();
    EXPECT_EQ(DriverNames(u"all"), std::vector<std::u16string>{});
    // Deleting a driver leaves its files in the version folder.
    for (const auto& file : kDependents) EXPECT_TRUE(Exists(std::u16string(kX64) + u"\\3\\" + file));
    EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, name.data()));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);

    EXPECT_TRUE(DeleteMonitorW(nullptr, nullptr, monitor.data())) << GetLastError();
    EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, monitor.data()));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINT_MONITOR);
    // A driver can no longer name it.
    PutDriverFiles(kX64);
    EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, d.Get()));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINT_MONITOR);
}

TEST_F(DriversTest, APrinterWhoseDriverIsNotInstalledHasNone) {
    // The queue is made directly in the spooler, naming a driver that was never installed.
    ASSERT_TRUE(tz::spooler::AddPrinter({u"By hand", u"TZ9050LB", u"USB001", u""}));
    std::u16string name = u"By hand";
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
    std::u16string unknown = u"Windows ARM";
    EXPECT_FALSE(GetPrinterDriverW(h, unknown.data(), 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    // Printer data comes from a driver's language monitor: there is none.
    std::u16string value = u"FingerName?";
    DWORD result = 0;
    // GetPrinterDataW returns its error code instead of a BOOL.
    EXPECT_EQ(GetPrinterDataW(h, value.data(), nullptr, reinterpret_cast<LPBYTE>(&result), 4, &needed),
              ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(ClosePrinter(h));

    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    // A server handle (null name) has no driver, so it is refused as an invalid handle.
    EXPECT_FALSE(GetPrinterDriverW(server, nullptr, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(ClosePrinter(server));
}

TEST_F(DriversTest, ArmedFaultsFailTheInstallationCallsWithTheirError) {
    // With the monitor installed and the files in place, each unarmed call would get past the
    // checks shown in the tests above. The armed fault is what makes it fail.
    InstallMonitor();
    PutDriverFiles(kX64);
    struct Case {
        const char* fault;
        std::function<BOOL()> call;
    };
    DriverInfo d;
    std::u16string name = u"TZ9050LB", monitor = kMonitor;
    const Case cases[] = {
        {"AddMonitor", [&] { return AddMonitor(u"Second", u"TZ9050LB_PLM.DLL"); }},
        {"DeleteMonitor", [&] { return DeleteMonitorW(nullptr, nullptr, monitor.data()); }},
        {"AddPrinterDriver", [&] { return AddPrinterDriverW(nullptr, 3, d.Get()); }},
        {"EnumPrinterDrivers",
         [&] {
             DWORD needed = 0, returned = 0;
             return EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &returned);
         }},
        {"DeletePrinterDriver", [&] { return DeletePrinterDriverW(nullptr, nullptr, name.data()); }},
        {"AddPrinter",
         [&] {
             std::u16string printer = u"Faulty", port = u"USB001", processor = u"winprint";
             PRINTER_INFO_2W info{};
             info.pPrinterName = printer.data();
             info.pDriverName = name.data();
             info.pPortName = port.data();
             info.pPrintProcessor = processor.data();
             // The HANDLE result is turned into a BOOL, so every case shares one signature.
             return static_cast<BOOL>(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) != nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        tz::fault::Arm(c.fault, ERROR_ACCESS_DENIED);
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        // Cleared after each case, so only one fault is armed at a time.
        tz::fault::ClearAll();
    }
    // The armed AddPrinterDriver failure registered nothing; with the faults cleared, the listing
    // succeeds and is empty.
    EXPECT_EQ(DriverNames(nullptr), std::vector<std::u16string>{});
}

}  // namespace
}  // namespace tz::test
