// The machine that the tests of printing, the monitor and the print log run
// on: what the installation of both printers leaves (the two queues on
// their ports, the USB printer the default, the print logs in the folder
// answered, the programs copied into the program folder, the monitors'
// Run values, no program left running), a job through the installed queue
// printed and logged by the installed recorder, and every test's copy a
// machine of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "tests/support/installed_machine.h"
#include "tests/support/processes.h"
#include "tools/printer/simulator.h"

namespace tz::test {
namespace {

class InstalledMachine : public InstalledMachineTest {
protected:
    static std::string ProgramFile(const char* name) {
        return tz::machine::HostPath(tz::machine::ProgramFolder() + u"\\" + std::u16string(name, name + std::strlen(name)));
    }
    static std::string RunValue(const char* name) {
        HKEY run = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ,
                          &run) != ERROR_SUCCESS)
            return "";
        char value[MAX_PATH] = {};
        DWORD size = sizeof value;
        const LONG status = RegQueryValueExA(run, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(run);
        return status == ERROR_SUCCESS ? value : "";
    }
};

TEST_F(InstalledMachine, BothQueuesAreOnTheirPortsAndTheUsbPrinterIsTheDefault) {
    std::vector<std::vector<std::u16string>> queues;
    for (const auto& p : tz::spooler::Printers()) queues.push_back({p.name, p.driverName, p.portName});
    const std::vector<std::vector<std::u16string>> expected{{u"TZ9050LB", u"TZ9050LB", u"USB001"},
                                                            {u"TZ9050LB_NET", u"TZ9050LB_NET", u"127.0.0.1"}};
    EXPECT_EQ(queues, expected);
    char name[64] = {};
    DWORD size = sizeof name;
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, "TZ9050LB");
    // No program of the installation runs on a copy.
    EXPECT_TRUE(tz::process::RunningProcesses().empty());
}

TEST_F(InstalledMachine, EachBuildHasItsPrintLogInTheFolderAnsweredAndItsProgramsCopied) {
    const struct {
        const char* settings;
        const char* database;
        const char* monitor;
        const char* runValue;
    } builds[] = {
        {"TZ9050LB_SMD.DAT", "c:\\printlog\\TZ9050LB_PLg.MDB", "TZ9050LB_PSM.EXE", "TZ9050LBPrinterState"},
        {"TZ9050LB_NET_SMD.DAT", "c:\\printlog\\TZ9050LB_NET_PLg.MDB", "TZ9050LB_NET_PSM.EXE",
         "TZ9050LB_NETPrinterState"},
    };
    for (const auto& build : builds) {
        SCOPED_TRACE(build.settings);
        const std::string settings = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\" + std::string(build.settings);
        char database[MAX_PATH] = {};
        GetPrivateProfileStringA("FAX", "PrintLog", "", database, MAX_PATH, settings.c_str());
        EXPECT_STREQ(database, build.database);
        EXPECT_NE(GetFileAttributesA(build.database), INVALID_FILE_ATTRIBUTES);
        // A program file of its own, not a link to the build's.
        struct stat st {};
        ASSERT_EQ(::lstat(ProgramFile(build.monitor).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(RunValue(build.runValue),
                  "\"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\" + std::string(build.monitor) + "\"");
    }
}

TEST_F(InstalledMachine, AJobThroughTheInstalledQueueIsPrintedAndLogged) {
    tz::printer::Simulator printer(tz::printer::SimulatorOptions{});
    std::string error;
    ASSERT_TRUE(printer.Start(error)) << error;
    const std::string tool = std::string(TZ_BIN_DIR) + "/tz9050lb";
    const std::string page = root() + "/page.pbm";
    ASSERT_TRUE(tz::machine::WriteFileAtomic(page, "P1\n3 2\n1 0 0\n0 0 1\n"));
    const ProcessRun run = RunProcess({tool, "print", page}, root(), "");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Eventually([&] { return printer.PagesPrinted() == 1; }));
    // The recorder that the installation copied into the program folder
    // added the job's row.
    const ShellResult rows = QueryWithShell(tz::machine::HostPath(u"C:\\PrintLog\\TZ9050LB_PLg.MDB"), "40392717",
                                            "SELECT COUNT(*) FROM PRINTDOC;");
    ASSERT_TRUE(rows.ok);
    EXPECT_EQ(rows.rows, std::vector<std::string>{"1"});
    printer.Stop();
}

TEST_F(InstalledMachine, ACopyKeepsNothingInCommonWithTheTemplate) {
    // A database written in place on this machine ...
    const std::string database = tz::machine::HostPath(u"C:\\PrintLog\\TZ9050LB_PLg.MDB");
    std::string original;
    ASSERT_TRUE(tz::machine::ReadWholeFile(database, original));
    {
        std::FILE* file = std::fopen(database.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fputs("written in place", file);
        std::fclose(file);
    }
    // ... is as the installation left it on the next machine.
    const std::string other = root() + "-next";
    std::filesystem::create_directory(other);
    std::string error;
    ASSERT_TRUE(CopyInstalledMachine(other, error)) << error;
    std::string copied;
    EXPECT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(u"C:\\PrintLog\\TZ9050LB_PLg.MDB"), copied));
    EXPECT_EQ(copied, original);
    tz::machine::SetRoot(root());
    std::error_code ec;
    std::filesystem::remove_all(other, ec);
}

}  // namespace
}  // namespace tz::test
