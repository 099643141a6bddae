// The print log recorder: one whole run (process start, settings, opening
// the database, which derives the key from the password, and the insert) and
// rows per second for a burst of finished jobs; beside it the database open
// alone, whose key derivation dominates a run, and inserts on an open
// database. The database keeps the library's own key derivation settings;
// nothing here weakens them for speed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/jet/dao.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "tests/support/installed_machine.h"
#include "tests/support/processes.h"
#include "tools/tz9050lb/machine_setup.h"

namespace {

constexpr const char16_t* kDatabase = u"C:\\PrintLog\\TZ9050LB_PLg.MDB";
constexpr const char16_t* kConnect = u";pwd=40392717";

// A machine with the package installed and one job's [PRINT], made once.
const std::string& Machine() {
    static const std::string root = [] {
        char pattern[] = "/tmp/tz9050lb-printlog-bench-XXXXXX";
        std::string made = ::mkdtemp(pattern);
        std::string error;
        if (!tz::test::CopyInstalledMachine(made, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        const char16_t* settings = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT";
        const char16_t* keys[][2] = {{u"strDocmentName", u"月度报告.docx"}, {u"ComputerName", u"KESTRO-PC"},
                                     {u"strPrintTime", u"2026年03月02日 10时05分09秒"},
                                     {u"PageNum", u"12"}, {u"Copies", u"1"}, {u"UserName", u"user"},
                                     {u"PrintResult", u"OK"}};
        for (auto& k : keys) WritePrivateProfileStringW(u"PRINT", k[0], k[1], settings);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(tz::machine::Root(), ec);
        });
        return made;
    }();
    return root;
}

void BM_RecorderRun(benchmark::State& state) {
    const std::string root = Machine();
    const std::string recorder = tz::cli::ProgramDirectory() + "/TZ9050LB_EXEPrintLog.DLL";
    for (auto _ : state) {
        if (tz::test::RunProcess({recorder}, root, "").status != 0) state.SkipWithError("the recorder failed");
    }
    state.SetItemsProcessed(state.iterations());  // rows per second of a burst of jobs
}
BENCHMARK(BM_RecorderRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DatabaseOpen(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        CDaoDatabase db;
        db.Open(kDatabase, FALSE, FALSE, kConnect);
        db.Close();
    }
}
BENCHMARK(BM_DatabaseOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsertOnOpenDatabase(benchmark::State& state) {
    Machine();
    CDaoDatabase db;
    db.Open(kDatabase, FALSE, FALSE, kConnect);
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"Select * from PRINTDOC");
    for (auto _ : state) {
        rs.AddNew();
        rs.SetFieldValue(u"用户名", u"user");
        rs.SetFieldValue(u"文件名", u"月度报告.docx");
        rs.SetFieldValue(u"打印页数", u"12");
        rs.Update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertOnOpenDatabase)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
