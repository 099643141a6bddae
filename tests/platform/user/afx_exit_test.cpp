// A program that ends itself from inside its windows (ExitProcess in a
// dialog's OnInitDialog, or in a wizard page's timer) ends with its code,
// headless and in Qt: nothing is shown to a user, nothing is dumped, and the
// process's end leaves nothing behind that the sanitizers would report.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/processes.h"

namespace {

const std::string kProgram = TZ_BIN_DIR "/afx_exit_program";

// Sets the variables of one run and puts back what was there.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& values) {
        for (const char* name : kNames) {
            if (const char* was = std::getenv(name)) saved_[name] = was;
            auto it = values.find(name);
            if (it == values.end())
                unsetenv(name);
            else
                setenv(name, it->second.c_str(), 1);
        }
    }
    ~Environment() {
        for (const char* name : kNames) {
            auto it = saved_.find(name);
            if (it == saved_.end())
                unsetenv(name);
            else
                setenv(name, it->second.c_str(), 1);
        }
    }

private:
    static constexpr const char* kNames[] = {"TZ9050LB_UI_ACTIONS", "TZ9050LB_UI_DUMP", "TZ9050LB_UI_SCREENSHOT",
                                             "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "LSAN_OPTIONS"};
    std::map<std::string, std::string> saved_;
};

class AfxExitTest : public tz::test::MachineTest {};

TEST_F(AfxExitTest, AProgramThatEndsInsideItsWindowsEndsCleanly) {
    const bool qt = std::filesystem::exists(TZ_BIN_DIR "/libtzuiqt.so");
    const std::string actions = root() + "/actions.txt", dump = root() + "/dump.txt", shot = root() + "/shot.png";
    std::ofstream(actions) << "wait 1000\ndump\n";
    // Qt's own place for its runtime files, so that it has nothing to say of it.
    const std::string runtime = root() + "/runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    struct Case {
        const char* mode;
        const char* how;
        std::map<std::string, std::string> env;
        bool needsQt;
    };
    const Case cases[] = {
        {"dialog", "headless on actions", {{"TZ9050LB_UI_ACTIONS", actions}, {"TZ9050LB_UI_DUMP", dump}}, false},
        {"dialog",
         "screenshots only",
         {{"TZ9050LB_UI_SCREENSHOT", shot}, {"TZ9050LB_UI_DUMP", dump}, {"XDG_RUNTIME_DIR", runtime}},
         true},
        {"dialog", "in Qt", {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime}}, true},
        {"sheet", "headless on actions", {{"TZ9050LB_UI_ACTIONS", actions}, {"TZ9050LB_UI_DUMP", dump}}, false},
        {"sheet", "in Qt", {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.how);
        if (c.needsQt && !qt) continue;
        std::filesystem::remove(dump);
        std::filesystem::remove(shot);
        tz::test::ProcessRun run;
        {
            // Under the leak checker its count of the known leaks of other
            // libraries is no word of the program's.
            std::map<std::string, std::string> values = c.env;
            if (const char* lsan = std::getenv("LSAN_OPTIONS"))
                values["LSAN_OPTIONS"] = std::string(lsan) + ":print_suppressions=0";
            Environment env(values);
            run = tz::test::RunProcess({kProgram, c.mode}, root(), "");
        }
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, "") << "nothing said on its way out";
        EXPECT_FALSE(std::filesystem::exists(shot)) << "no user was ever shown a window";
        if (std::filesystem::exists(dump)) {
            EXPECT_EQ(std::filesystem::file_size(dump), 0u) << "no action ran";
        }
    }
}

}  // namespace
