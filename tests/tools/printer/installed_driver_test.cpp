// A printer whose driver the installation installed: a job and the
// sheets load the driver's UNIDRV modules and plug-ins from the driver's
// version folder, a job and the printer data go through the language
// monitor module of the native system folder, and a driver without a
// monitor sends the job straight through the port.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/language_monitor.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/unidrv/host.h"
#include "platform/unidrv/printer_driver.h"
#include "platform/unidrv/ui_host.h"
#include "tests/support/installed_machine.h"
#include "tests/support/processes.h"
#include "tests/tools/stream_fixture.h"
#include "tools/jobstream/job_stream.h"

namespace tz::test::tools {
namespace {

using namespace std::string_literals;

constexpr char16_t kVersionFolder[] = u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";

// The files of the machine root that the process has mapped, as Windows
// paths of the machine (upper case).
std::set<std::string> MappedMachineFiles(const std::string& root) {
    // Each /proc/self/maps line whose path lies under the root becomes a Windows path. With root
    // "/r", the line ".../r/c/Windows/x.dll" gives "c/Windows/x.dll", then "C\WINDOWS\X.DLL", then
    // "C:\WINDOWS\X.DLL" once a colon follows the first letter. The set holds each file once, even
    // when a module maps several segments.
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t at = line.find(root + "/");
        if (at == std::string::npos) continue;
        std::string path = line.substr(at + root.size() + 1);
        for (char& c : path) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        files.insert(path.substr(0, 1) + ":" + path.substr(1));
    }
    return files;
}

// Brings an expected path into the same UTF-8, upper-case form as MappedMachineFiles, so `count`
// can find it.
std::string Upper(const std::u16string& path) {
    std::string s = tz::text::Utf16ToUtf8(path);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class InstalledDriverTest : public InstalledMachineTest {
protected:
    void SetUp() override {
        // Each queue uses one build's driver and writes to a file port under C:\out, where Output
        // reads the job back.
        InstalledMachineTest::SetUp();
        // Queues of this test's own, on file ports.
        ASSERT_TRUE(tz::spooler::AddPrinter({u"ToFile", u"TZ9050LB", u"C:\\out\\job.prn", u""}));
        ASSERT_TRUE(tz::spooler::AddPrinter({u"NetToFile", u"TZ9050LB_NET", u"C:\\out\\net.prn", u""}));
    }
    void TearDown() override {
        // Every test must close what it opens with OpenPrinterW, because this count is checked
        // before the base teardown runs.
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 0) << "a printer handle was left open";
        InstalledMachineTest::TearDown();
    }

    // Prints a small page through the queue's installed driver, as a job to
    // its port; false with the message of the load or the job. `loaded`
    // gets the machine's files mapped while the host prints.
    bool Print(const std::u16string& queue, std::string& error, std::set<std::string>* loaded = nullptr) {
        tz::unidrv::PrinterDriver driver;
        tz::unidrv::Host host;
        // A load failure reports the driver's own message, which names the missing file; the cases
        // of AMissingModuleIniOrPlugInFailsTheLoadNamingIt depend on that.
        if (!driver.LoadRendering(queue, host)) {
            error = driver.Error();
            return false;
        }
        DWORD size = 0;
        // The steps run in this order and `||` stops at the first that fails. Every one of them
        // gets the same generic message, so a test cannot tell which step failed.
        if (!host.OpenPrinter(queue) || host.DevModeSize(size) != S_OK || host.DevModeDefault() != S_OK ||
            host.EnableDriver() != S_OK || host.EnablePDEV() != S_OK) {
            error = "the plug-in could not be enabled";
            return false;
        }
        std::vector<tz::unidrv::PageSurface> pages;
        // A 64 by 16 page with a 32-pixel line on row 4 (x from 8 to 39), so the job has one page
        // with content.
        pages.emplace_back(64, 16);
        for (LONG x = 8; x < 40; ++x) pages[0].SetPixel(x, 4, true);
        host.SpoolToPrinter(true);
        const bool printed = host.PrintDocument(u"installed", pages);
        // `error` is overwritten even when printing succeeds, so callers should read it only after
        // a false return.
        error = host.Error();
        // The mapped files are captured before DisablePDEV and DisableDriver, while the host still
        // has the modules loaded.
        if (loaded != nullptr) *loaded = MappedMachineFiles(root());
        host.DisablePDEV();
        host.DisableDriver();
        return printed;
    }
    // Loads the queue's UI plug-in through its installed driver.
    bool LoadUi(const std::u16string& queue, std::string& error) {
        tz::unidrv::PrinterDriver driver;
        tz::unidrv::UiHost host;
        // Loads only the UI side, so the UI plug-in and UI module cases fail here and not in
        // Print.
        const bool loaded = driver.LoadInterface(queue, host);
        error = driver.Error();
        return loaded;
    }
    static std::string Setting(const char16_t* file, const char* section, const char* key) {
        char value[256];
        const std::string path = tz::text::Utf16ToCp936(tz::machine::ProgramFolder() + u"\\" + file);
        GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, path.c_str());
        return value;
    }
    std::string Output(const std::u16string& port) const {
        std::string bytes;
        return tz::machine::ReadWholeFile(tz::machine::HostPath(port), bytes) ? bytes : "<none>";
    }
};

TEST_F(InstalledDriverTest, AJobLoadsTheDriversModulesFromItsFolderAndGoesThroughTheSystemFoldersMonitor) {
    std::string error;
    std::set<std::string> loaded;
    ASSERT_TRUE(Print(u"ToFile", error, &loaded)) << error;
    const std::string version = Upper(kVersionFolder);
    for (const char* module : {"TZ9050LB_UNIDRV.DLL", "TZ9050LB_DRV.DLL"})
        EXPECT_EQ(loaded.count(version + module), 1u) << module << " from the driver's folder";
    EXPECT_EQ(loaded.count(Upper(u"C:\\Windows\\system32\\TZ9050LB_PLM.DLL")), 1u) << "the monitor of the system folder";
    // (Both monitors are loaded: AddMonitor loaded each, as the spooler does.)
    for (const auto& file : loaded) {
        // rfind at position 0 is a prefix test: any file taken from the version folder must not
        // belong to the network build.
        if (file.rfind(version, 0) == 0) {
            EXPECT_EQ(file.find("TZ9050LB_NET"), std::string::npos) << file;
        }
    }

    // The port file must hold a job stream that parses, with exactly the one page that Print drew.
    const auto parsed = tz::jobstream::ParseJobStream(Output(u"C:\\out\\job.prn"));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.stream.pages.size(), 1u);
    // The language monitor's records of the job.
    EXPECT_EQ(Setting(u"TZ9050LB_SMD.DAT", "DRVSPA", "Printing"), "0");
    EXPECT_EQ(Setting(u"TZ9050LB_SMD.DAT", "PRINT", "PrintResult"),
              tz::text::Utf16ToCp936(tz::spooler::kPrintResultPrinted));
    EXPECT_EQ(Setting(u"TZ9050LB_SMD.DAT", "PRINT", "UserName"), "user");
    EXPECT_TRUE(tz::spooler::Jobs(u"ToFile").empty());
}

TEST_F(InstalledDriverTest, AMissingModuleIniOrPlugInFailsTheLoadNamingIt) {
    const std::u16string version = kVersionFolder;
    struct Case {
        const char* what;
        bool rendering;
        std::function<void()> damage;
        std::string named;
    };
    // Builds a damage step that deletes one file from the version folder. The ASSERT runs inside
    // the returned void lambda, so a failed delete stops only that lambda.
    const auto remove = [version](const char16_t* file) {
        return [version, file] {
            ASSERT_TRUE(DeleteFileW((version + file).c_str())) << GetLastError();
        };
    };
    const Case cases[] = {
        {"the rendering plug-in", true, remove(u"TZ9050LB_DRV.DLL"),
         "cannot load the plug-in C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TZ9050LB_DRV.DLL"},
        {"the UI plug-in", false, remove(u"TZ9050LB_PUI.DLL"),
         "cannot load the plug-in C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TZ9050LB_PUI.DLL"},
        {"the driver INI", true, remove(u"TZ9050LB_DRV.INI"),
         "cannot read the driver INI C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TZ9050LB_DRV.INI"},
        {"the INI's plug-in line",
         false,
         [this, version] {
             // The INI is rewritten to keep only OEMDriverFile1, so the UI load finds no
             // OEMConfigFile1 line.
             WriteMachineFile(version + u"TZ9050LB_DRV.INI", "[OEMFiles]\nOEMDriverFile1=TZ9050LB_DRV.DLL\n");
         },
         "names no OEMConfigFile1 in [OEMFiles]"},
        {"the rendering module", true, remove(u"TZ9050LB_UNIDRV.DLL"),
         "cannot load the driver module C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TZ9050LB_UNIDRV.DLL"},
        {"the UI module", false, remove(u"TZ9050LB_UNIDRVUI.DLL"),
         "cannot load the driver module C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TZ9050LB_UNIDRVUI.DLL"},
        {"UNIDRV's resources, with the plug-in",
         true,
         [version] {
             // Both deletes go unchecked. The expected message names the resource module, so that
             // failure is the one reported, not the missing plug-in.
             DeleteFileW((version + u"TZ9050LB_UNIRES.DLL").c_str());
             DeleteFileW((version + u"TZ9050LB_DRV.DLL").c_str());
         },
         "cannot load UNIDRV's resource module C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TZ9050LB_UNIRES.DLL"},
    };
    // What a case takes is put back before the next.
    std::vector<std::pair<std::u16string, std::string>> installed;
    // Each file a case can damage is saved before any case runs.
    for (const char16_t* file : {u"TZ9050LB_DRV.DLL", u"TZ9050LB_PUI.DLL", u"TZ9050LB_DRV.INI", u"TZ9050LB_UNIDRV.DLL",
                                 u"TZ9050LB_UNIDRVUI.DLL", u"TZ9050LB_UNIRES.DLL"}) {
        std::string bytes;
        ASSERT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(version + file), bytes));
        installed.emplace_back(version + file, bytes);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every saved file is written back before each case, so a case starts from a whole driver,
        // as the next line checks.
        for (const auto& [file, bytes] : installed) WriteMachineFile(file, bytes);
        std::string error;
        ASSERT_TRUE(c.rendering ? Print(u"ToFile", error) : LoadUi(u"ToFile", error)) << "whole: " << error;
        c.damage();
        // `error` is reused from the whole load, but the failing load overwrites it before it is
        // searched.
        EXPECT_FALSE(c.rendering ? Print(u"ToFile", error) : LoadUi(u"ToFile", error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
    // A queue whose driver is not installed.
    ASSERT_TRUE(tz::spooler::AddPrinter({u"Other", u"Generic", u"FILE:", u""}));
    std::string error;
    // The Generic driver has no files in the version folder, so even the driver load fails.
    EXPECT_FALSE(Print(u"Other", error));
    EXPECT_NE(error.find("the driver of printer Other is not installed (error 1797)"), std::string::npos) << error;
}

TEST_F(InstalledDriverTest, ADriverWithoutAMonitorSendsTheJobStraightThroughThePort) {
    // The same driver files, installed once more as a driver that names no monitor.
    const std::string bin = TZ_BIN_DIR;
    std::u16string name = u"Plain";
    std::vector<std::u16string> texts;
    // The build's files are copied into the x64 drivers folder, and `texts` keeps their machine
    // paths in this order: driver, data and config at indices 0 to 2.
    for (const char* file : {"TZ9050LB_UNIDRV.DLL", "TZ9050LB_RES.DAT", "TZ9050LB_UNIDRVUI.DLL", "TZ9050LB_UNIRES.DLL",
                             "TZ9050LB_DRV.DLL", "TZ9050LB_PUI.DLL", "TZ9050LB_DRV.INI"}) {
        std::string bytes;
        ASSERT_TRUE(tz::machine::ReadWholeFile(bin + "/" + file, bytes)) << file;
        WriteMachineFile(u"C:\\Windows\\system32\\spool\\drivers\\x64\\" + tz::text::Utf8ToUtf16(file), bytes);
        texts.push_back(u"C:\\Windows\\system32\\spool\\drivers\\x64\\" + tz::text::Utf8ToUtf16(file));
    }
    // A multi-string list; the `s` literal keeps the embedded NULs. The final "\0" plus the
    // string's own terminator end the list with two NULs.
    std::u16string dependents = u"TZ9050LB_UNIRES.DLL\0TZ9050LB_RES.DAT\0TZ9050LB_DRV.DLL\0TZ9050LB_PUI.DLL\0"
                                u"TZ9050LB_DRV.INI\0"s;
    // Value-initialised, so pMonitorName stays null and the driver names no monitor.
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = name.data();
    info.pDriverPath = texts[0].data();
    info.pDataFile = texts[1].data();
    info.pConfigFile = texts[2].data();
    info.pDependentFiles = dependents.data();
    // Level 3 matches the DRIVER_INFO_3W passed in. The dependent names are relative to the folder
    // of the driver path.
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    ASSERT_TRUE(tz::spooler::AddPrinter({u"Plain", u"Plain", u"C:\\out\\plain.prn", u""}));

    std::string error;
    ASSERT_TRUE(Print(u"Plain", error)) << error;
    // The monitor's keys are missing, so no monitor handled this job.
    EXPECT_EQ(Setting(u"TZ9050LB_SMD.DAT", "DRVSPA", "Printing"), "<none>") << "the language monitor's work";
    EXPECT_EQ(Setting(u"TZ9050LB_SMD.DAT", "PRINT", "PrintResult"), "<none>");
    EXPECT_TRUE(tz::spooler::Jobs(u"Plain").empty());
    // The same job as through the monitor, byte for byte.
    ASSERT_TRUE(Print(u"ToFile", error)) << error;
    EXPECT_EQ(Output(u"C:\\out\\plain.prn"), Output(u"C:\\out\\job.prn"));
    EXPECT_NE(Output(u"C:\\out\\plain.prn"), "<none>");
}

TEST_F(InstalledDriverTest, PrinterDataIsTheMonitorsOfTheQueuesBuild) {
    // A queue whose driver is not installed, with no monitor to answer printer data.
    ASSERT_TRUE(tz::spooler::AddPrinter({u"ByHand", u"Generic", u"FILE:", u""}));
    struct Case {
        const char16_t* queue;
        const char16_t* value;
        DWORD error;
    };
    // A file port answers nothing: a known name is answered 0.
    const Case cases[] = {
        {u"ToFile", u"FingerName?", ERROR_SUCCESS},
        {u"ToFile", u"NET.FingerName?", ERROR_FILE_NOT_FOUND},
        {u"NetToFile", u"NET.FingerName?", ERROR_SUCCESS},
        {u"NetToFile", u"FingerName?", ERROR_FILE_NOT_FOUND},
        {u"ByHand", u"FingerName?", ERROR_NOT_SUPPORTED},
    };
    // Each query reads a 4-byte DWORD. The outcome depends on whether the queue's build monitor
    // knows the name; the NET prefix belongs to the network build only.
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(std::u16string(c.queue) + u" " + c.value));
        std::u16string queue = c.queue, value = c.value;
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(queue.data(), &h, nullptr));
        // Preset to all ones, so a success must write the 0 to count.
        DWORD result = 0xFFFFFFFF;
        DWORD needed = 0;
        EXPECT_EQ(GetPrinterDataW(h, value.data(), nullptr, reinterpret_cast<LPBYTE>(&result), 4, &needed), c.error);
        if (c.error == ERROR_SUCCESS) {
            EXPECT_EQ(result, 0u);
        }
        EXPECT_TRUE(ClosePrinter(h));
    }
    // The network build's monitor is mapped in this process from the system folder.
    EXPECT_EQ(MappedMachineFiles(root()).count(Upper(u"C:\\Windows\\system32\\TZ9050LB_NET_PLM.DLL")), 1u);
}

}  // namespace
}  // namespace tz::test::tools
