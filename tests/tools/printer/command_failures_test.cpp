// tz9050lb's commands that show windows or keep choices, run as processes:
// they fail with a message and a non-zero status where they cannot do what
// was asked (no display, a status monitor that already runs, a machine root
// that may not be written), instead of ending at once with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/machine/files.h"
#include "platform/machine/mutex.h"
#include "tests/support/installed_machine.h"
#include "tests/support/processes.h"
#include "tests/tools/stream_fixture.h"

namespace tz::test::tools {
namespace {

const std::string kTool = TZ_BIN_DIR "/tz9050lb";

struct Outcome {
    int status = -1;  // the exit status, -1 when it did not end within the bound
    std::string err;
};

// An environment variable of the run: set to `value`, or unset for null.
using Setting = std::pair<const char*, const char*>;

class CommandFailures : public InstalledMachineTest {
protected:
    // Starts tz9050lb on this machine root with the settings, as the user
    // nobody when `unprivileged` (root writes any file), its standard error
    // into the file `err` of the test's folder.
    pid_t Start(const std::vector<std::string>& args, const std::vector<Setting>& settings, bool unprivileged = false,
                const std::string& err = "stderr") {
        const std::string errPath = dir_.File(err);
        std::vector<std::string> argv;
        if (unprivileged && ::geteuid() == 0)
            argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        argv.push_back(kTool);
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<EnvironmentChange> environment{{"TZ9050LB_MACHINE", root().c_str()}};
        environment.insert(environment.end(), settings.begin(), settings.end());
        return StartProgram(argv, environment, "/dev/null", errPath);
    }
    // Waits at most two minutes for a started run and reads its standard
    // error; one still running then is killed.
    Outcome Finish(pid_t pid, const std::string& err = "stderr") {
        Outcome outcome;
        if (pid < 0) return outcome;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return outcome;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.err = ReadFile(dir_.File(err));
        return outcome;
    }
    Outcome Run(const std::vector<std::string>& args, const std::vector<Setting>& settings,
                bool unprivileged = false) {
        return Finish(Start(args, settings, unprivileged));
    }

    std::string Actions(const std::string& name, const std::string& lines) {
        const std::string path = dir_.File(name);
        WriteFile(path, lines);
        ::chmod(path.c_str(), 0644);
        ::chmod(dir_.path().c_str(), 0755);  // read by the user nobody too
        return path;
    }

    // The machine becomes the user nobody's, who runs the commands; `folder`
    // and everything in it may be read and not written.
    void MakeReadOnly(const std::string& folder) {
        namespace fs = std::filesystem;
        ::lchown(root().c_str(), 65534, 65534);
        for (const auto& entry : fs::recursive_directory_iterator(root())) ::lchown(entry.path().c_str(), 65534, 65534);
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_symlink()) continue;
            fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0555) : fs::perms(0444));
        }
        fs::permissions(folder, fs::perms(0555));
    }
    void TearDown() override {
        // The root is removed again, and the files a test wrote.
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(root(), fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(root(), ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        MachineTest::TearDown();
    }

    TempDir dir_;
    const std::vector<Setting> noDisplay_ = {{"DISPLAY", nullptr},
                                             {"WAYLAND_DISPLAY", nullptr},
                                             {"QT_QPA_PLATFORM", nullptr},
                                             {"TZ9050LB_UI_ACTIONS", nullptr}};
};

// Without a display the windows cannot be shown: the command says so and
// how to run without one. Modes of the monitor that show no window run
// (JBG shows the status window while the USB build finds no printer).
TEST_F(CommandFailures, NoDisplayIsSaidAndFails) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"preferences"}, {"properties"}, {"preferences", "--net"}, {"monitor"},
          {"monitor", "STM"}, {"monitor", "--net", "ale"}, {"monitor", "JBG"}}) {
        const Outcome run = Run(args, noDisplay_);
        EXPECT_NE(run.status, 0) << args.back();
        EXPECT_NE(run.err.find("no display"), std::string::npos) << args.back() << ": " << run.err;
        EXPECT_NE(run.err.find("--actions"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << run.err;
    }
    const Outcome initialise = Run({"monitor", "INI"}, noDisplay_);
    EXPECT_EQ(initialise.status, 0) << initialise.err;
    EXPECT_EQ(initialise.err.find("no display"), std::string::npos) << initialise.err;
}

// The monitor's help says where the answers of the modes that print
// nothing go: the settings files of this machine.
TEST_F(CommandFailures, MonitorHelpNamesTheSettingsFilesOfThisMachine) {
    const std::string out = dir_.File("help");
    EXPECT_EQ(Finish(StartProgram({kTool, "monitor", "--help"}, {{"TZ9050LB_MACHINE", root().c_str()}}, out, "")).status,
              0);
    const std::string help = ReadFile(out);
    EXPECT_NE(help.find("[DRVGET] (FWVersion"), std::string::npos) << help;
    for (const char* file : {"TZ9050LB_SMD.DAT", "TZ9050LB_NET_SMD.DAT"})
        EXPECT_NE(help.find(root() + "/C/Program Files (x86)/KESTRO/TZ9050LB/" + file + "\n"), std::string::npos)
            << help;
}

// Windows shown through Qt without a session's runtime folder say nothing
// on standard error: the screenshots are written and the error output is
// empty.
TEST_F(CommandFailures, WindowsShownThroughQtWriteNothingOnStandardError) {
    const std::string shot = dir_.File("general.png");
    // A sanitizer's leak checker says nothing either.
    const char* leaks = std::getenv("LSAN_OPTIONS");
    const std::string quiet = (leaks != nullptr ? std::string(leaks) + ":" : std::string()) + "print_suppressions=0";
    const Outcome run = Run({"properties", "--screenshot", shot}, {{"XDG_RUNTIME_DIR", nullptr},
                                                                   {"QT_QPA_PLATFORM", "offscreen"},
                                                                   {"LSAN_OPTIONS", quiet.c_str()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::exists(shot)) << "the windows were shown";
}

// A second status monitor of the machine would end at once without running
// what it was asked: the command says one runs and fails. Once the first
// has ended, the command runs the monitor and its actions.
TEST_F(CommandFailures, ASecondMonitorIsSaidAndFails) {
    const std::string dump = dir_.File("dump.txt");
    const std::string actions = Actions("actions.txt", "dump\ncancel\n");
    const std::vector<Setting> settings = {{"TZ9050LB_UI_DUMP", dump.c_str()}};
    struct Case {
        bool net;
        const char16_t* instance;
    };
    for (const Case c : {Case{false, u"TZ9050LB_PSM_1.EXE"}, Case{true, u"TZ9050LB_NET_PSM_1.EXE"}}) {
        SCOPED_TRACE(c.net ? "network" : "USB");
        std::vector<std::string> args = {"monitor", "--actions", actions};
        if (c.net) args.insert(args.begin() + 1, "--net");
        std::filesystem::remove(dump);
        HANDLE running = CreateMutexW(nullptr, FALSE, c.instance);  // as the running monitor holds it
        ASSERT_NE(running, nullptr);
        const Outcome second = Run(args, settings);
        EXPECT_EQ(second.status, 2) << second.err;
        EXPECT_NE(second.err.find("already runs"), std::string::npos) << second.err;
        EXPECT_FALSE(std::filesystem::exists(dump)) << "the actions of the second one never ran";
        CloseHandle(running);

        const Outcome first = Run(args, settings);
        EXPECT_EQ(first.err.find("already runs"), std::string::npos) << first.err;
        EXPECT_TRUE(std::filesystem::exists(dump)) << first.err;
    }
}

// Where the machine cannot keep the status monitor's mutex, the monitor
// would end at once without a word: the command names the folder and fails.
TEST_F(CommandFailures, AMonitorThatCannotMakeItsMutexIsSaidAndFails) {
    const std::string dump = dir_.File("dump.txt");
    const std::string actions = Actions("actions.txt", "dump\n");
    std::filesystem::create_directories(root() + "/mutexes");
    MakeReadOnly(root() + "/mutexes");
    const Outcome run = Run({"monitor", "--actions", actions}, {{"TZ9050LB_UI_DUMP", dump.c_str()}}, true);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("its mutex cannot be made in " + root() + "/mutexes"), std::string::npos) << run.err;
}

// Where the spooler's folder may not be written, OK in Printing
// Preferences cannot keep the choices: the command names the store it
// could not write and fails. Cancel keeps nothing and succeeds.
TEST_F(CommandFailures, ChoicesThatCannotBeKeptFailThePreferences) {
    const std::string cancel = Actions("cancel.txt", "cancel\n");
    // 旋转180度 turned on, then OK.
    const std::string ok = Actions("ok.txt", "page 高级\nselect 1000 18\nclick 1004\nok\n");
    const Outcome set = Run({"preferences", "--actions", cancel}, {});
    ASSERT_EQ(set.status, 0) << set.err;
    MakeReadOnly(root() + "/C/Windows/system32/spool");
    const Outcome cancelled = Run({"preferences", "--actions", cancel}, {}, true);
    EXPECT_EQ(cancelled.status, 0) << cancelled.err;
    const Outcome kept = Run({"preferences", "--actions", ok}, {}, true);
    EXPECT_EQ(kept.status, 1) << kept.err;
    EXPECT_NE(kept.err.find("devmodes.ini"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("not kept"), std::string::npos) << kept.err;
}

// A spooler folder that may not be written refuses the job: the command
// names the folder, not a lack of memory.
TEST_F(CommandFailures, AJobTheSpoolerCannotStoreNamesTheFolder) {
    const std::string page = dir_.File("page.pbm");
    WriteFile(page, "P1\n3 2\n1 0 0\n0 0 1\n");
    ::chmod(page.c_str(), 0644);
    ::chmod(dir_.path().c_str(), 0755);
    struct Case {
        const char* folder;     // made read-only
        const char* windows;    // as the message names it
    };
    for (const Case c : {Case{"C/Windows/system32/spool/PRINTERS", "C:\\Windows\\system32\\spool\\PRINTERS"},
                         Case{"C/Windows/system32/spool", "C:\\Windows\\system32\\spool"}}) {
        SCOPED_TRACE(c.folder);
        std::filesystem::create_directories(root() + "/" + c.folder);
        MakeReadOnly(root() + "/" + c.folder);
        const Outcome run = Run({"print", "--paper", "A5", page}, {}, true);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string(c.windows) + " (" + root() + "/" + c.folder + ") may not be written"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("error 8"), std::string::npos) << run.err;
    }
}

// A machine root that cannot be made says why.
TEST_F(CommandFailures, AMachineRootThatCannotBeMadeSaysWhy) {
    WriteFile(dir_.File("file"), "");
    const Outcome run = Run({"info"}, {{"TZ9050LB_MACHINE", dir_.File("file/machine").c_str()}});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("cannot create the machine root " + dir_.File("file/machine") + ": Not a directory"),
              std::string::npos)
        << run.err;
}

// Commands started at once on a fresh machine root each make its folders
// and services, or find them made by another: none fails for what another
// made at the same time.
TEST_F(CommandFailures, CommandsStartedAtOnceOnAFreshMachineAllSucceed) {
    const std::string address = OwnLoopbackAddress();
    const std::string page = dir_.File("page.pbm");
    WriteFile(page, "P1\n3 2\n1 0 0\n0 0 1\n");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string machine = dir_.File("machine-" + std::to_string(round));
        const std::vector<Setting> fresh = {{"TZ9050LB_MACHINE", machine.c_str()}};
        std::vector<std::pair<pid_t, std::string>> runs;
        for (int i = 0; i < 3; ++i) {
            const std::string err = "info-" + std::to_string(i);
            runs.emplace_back(Start({"info"}, fresh, false, err), err);
        }
        runs.emplace_back(Start({"print", "-o", dir_.File("job-" + std::to_string(round)), page}, fresh, false, "print"),
                          "print");
        const pid_t printer = Start({"printer", "run", "--net", "--address", address}, fresh, false, "printer");
        for (const auto& [pid, err] : runs) {
            const Outcome run = Finish(pid, err);
            EXPECT_EQ(run.status, 0) << err << ": " << run.err;
            EXPECT_EQ(run.err.find("cannot"), std::string::npos) << err << ": " << run.err;
        }
        // The printer is told to stop once it serves (its folder's lock is
        // taken), not while it starts up and could not yet take the signal.
        struct stat st {};
        const std::string running = machine + "/devices/net/TZ9050LB_NET/running";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::stat(running.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(printer, SIGTERM);
        const Outcome served = Finish(printer, "printer");
        EXPECT_EQ(served.status, 0) << served.err;
        EXPECT_EQ(served.err, "");
    }
}

}  // namespace
}  // namespace tz::test::tools
