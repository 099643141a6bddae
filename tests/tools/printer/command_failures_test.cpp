// tz9050lb's commands run as processes: one rule of help, usage errors and
// exit statuses for all of them; the commands that show windows or keep
// choices fail with a message and status 1 where they cannot do what was
// asked (no display, a status monitor that already runs, a machine root that
// may not be written), instead of ending at once with status 0; and what
// they report where the machine explains it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/machine/files.h"
#include "platform/machine/mutex.h"
#include "platform/process/processes.h"
#include "tests/support/installed_machine.h"
#include "tests/support/processes.h"
#include "tests/tools/stream_fixture.h"

namespace tz::test::tools {
namespace {

const std::string kTool = TZ_BIN_DIR "/tz9050lb";

struct Outcome {
    int status = -1;  // the exit status, -1 when it did not end within the bound
    std::string err;
    std::string out;
};

// An environment variable of the run: set to `value`, or unset for null.
using Setting = std::pair<const char*, const char*>;

class CommandFailures : public InstalledMachineTest {
protected:
    // Starts tz9050lb on this machine root with the settings, as the user
    // nobody when `unprivileged` (root writes any file), its standard error
    // into the file `err` of the test's folder, its standard output into
    // `err`.out.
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
        return StartProgram(argv, environment, errPath + ".out", errPath);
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
        outcome.out = ReadFile(dir_.File(err + ".out"));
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

// Without a display the windows cannot be shown: every command that shows
// them says so and how to run without one (its actions or screenshots: Qt's
// offscreen platform alone would show windows nobody can close), and fails.
// Modes of the monitor that show no window run (JBG shows the status window
// while the USB build finds no printer).
TEST_F(CommandFailures, NoDisplayIsSaidAndFails) {
    std::vector<Setting> offscreenAlone = noDisplay_;
    offscreenAlone.push_back({"QT_QPA_PLATFORM", "offscreen"});
    for (const auto& settings : {noDisplay_, offscreenAlone}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"preferences"}, {"properties"}, {"preferences", "--net"}, {"setup"}, {"monitor"},
              {"monitor", "STM"}, {"monitor", "--net", "ale"}, {"monitor", "JBG"}}) {
            SCOPED_TRACE(testing::PrintToString(args) + (settings.size() > noDisplay_.size() ? " offscreen" : ""));
            const Outcome run = Run(args, settings);
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("--actions FILE or\n  --screenshot FILE.png"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("QT_QPA_PLATFORM"), std::string::npos) << run.err;
        }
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
        EXPECT_EQ(second.status, 1) << second.err;
        EXPECT_NE(second.err.find("already runs"), std::string::npos) << second.err;
        EXPECT_FALSE(std::filesystem::exists(dump)) << "the actions of the second one never ran";
        CloseHandle(running);

        const Outcome first = Run(args, settings);
        EXPECT_EQ(first.err.find("already runs"), std::string::npos) << first.err;
        EXPECT_TRUE(std::filesystem::exists(dump)) << first.err;
    }
}

// The monitor that runs (as the installation leaves one) is named by its
// process, which ending it as the message says makes room for the next.
TEST_F(CommandFailures, TheRunningMonitorIsNamedByItsProcess) {
    const std::string dump = dir_.File("dump.txt");
    const std::vector<Setting> settings = {{"TZ9050LB_UI_DUMP", dump.c_str()}};
    const pid_t command = Start({"monitor", "--actions", Actions("hold.txt", "wait 60000\n")}, settings, false,
                                "first-stderr");
    DWORD monitor = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& p : tz::process::RunningProcesses())
            if (p.image.ends_with(u"\\TZ9050LB_PSM.EXE")) monitor = p.id;
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"TZ9050LB_PSM_1.EXE");
        if (mutex != nullptr) CloseHandle(mutex);
        if (monitor != 0 && mutex != nullptr) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(monitor, 0u);
    const Outcome second = Run({"monitor", "INI"}, settings);
    EXPECT_EQ(second.status, 1) << second.err;
    const std::string id = std::to_string(monitor);
    EXPECT_NE(second.err.find("(TZ9050LB_PSM.EXE, process " + id + ")"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("kill " + id + ":"), std::string::npos) << second.err;

    ::kill(static_cast<pid_t>(monitor), SIGTERM);
    Finish(command, "first-stderr");
    const Outcome next = Run({"monitor", "INI"}, settings);
    EXPECT_EQ(next.err.find("already runs"), std::string::npos) << next.err;
}

// Where the machine cannot keep the status monitor's mutex, the monitor
// would end at once without a word: the command names the folder and fails.
TEST_F(CommandFailures, AMonitorThatCannotMakeItsMutexIsSaidAndFails) {
    const std::string dump = dir_.File("dump.txt");
    const std::string actions = Actions("actions.txt", "dump\n");
    std::filesystem::create_directories(root() + "/mutexes");
    MakeReadOnly(root() + "/mutexes");
    const Outcome run = Run({"monitor", "--actions", actions}, {{"TZ9050LB_UI_DUMP", dump.c_str()}}, true);
    EXPECT_EQ(run.status, 1) << run.err;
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

// One rule for every command: --help (or -h) prints its usage on standard
// output with status 0; a command line it cannot take names the word or
// option and ends with status 2; what fails while it runs ends with 1.
TEST_F(CommandFailures, EveryCommandKeepsOneRuleForHelpAndErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"info", "--help"}, {"info", "--ui", "-h"}, {"inspect", "--help"},
          {"print", "--help"}, {"sample-page", "--help"}, {"printer", "--help"}, {"printer", "run", "--help"},
          {"printer", "state", "--help"}, {"printer", "faults", "-h"}, {"printer", "finger", "--help"},
          {"preferences", "--help"}, {"properties", "--help"}, {"monitor", "--help"}, {"setup", "--help"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome run = Run(args, noDisplay_);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("usage: tz9050lb ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }

    const std::string page = dir_.File("page.pbm");
    WriteFile(page, "P4\n8 1\n\x0F");
    const struct {
        std::vector<std::string> args;
        const char* named;
    } usage[] = {
        {{"bogus"}, "unknown command 'bogus'"},
        {{"info", "--bogus"}, "unknown option '--bogus'"},
        {{"info", "--driver"}, "--driver needs a value"},
        {{"inspect"}, "no job stream given"},
        {{"inspect", page, "--spot", "blue"}, "not 'blue'"},
        {{"print", "--bogus", page}, "unknown option '--bogus'"},
        {{"sample-page"}, "no output file given"},
        {{"sample-page", dir_.File("s.pbm"), "--dpi", "300"}, "not '300'"},
        {{"printer"}, "no subcommand given"},
        {{"printer", "bogus"}, "unknown subcommand 'bogus'"},
        {{"printer", "run", "--loud"}, "unknown option '--loud'"},
        {{"printer", "run", "--ppm"}, "--ppm needs a value"},
        {{"printer", "state", "bogus"}, "unknown state 'bogus'"},
        {{"printer", "state"}, "state takes one state"},
        {{"printer", "faults", "often"}, "unknown fault 'often'"},
        {{"printer", "finger", "soon"}, "unknown finger word 'soon'"},
        {{"printer", "finger", "wait", "long"}, "'long'"},
        {{"preferences", "--printer"}, "--printer needs a value"},
        {{"properties", "--bogus"}, "unknown option '--bogus'"},
        {{"monitor", "--bogus"}, "unknown option '--bogus'"},
        {{"setup", "--bogus"}, "unknown option '--bogus'"},
    };
    for (const auto& c : usage) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome run = Run(c.args, noDisplay_);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help)"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("usage:"), std::string::npos) << "the error, not the whole usage: " << run.err;
        EXPECT_EQ(run.out, "");
    }

    // A page image is no job stream; a file that is not there cannot be read.
    const Outcome image = Run({"inspect", page}, {});
    EXPECT_EQ(image.status, 1);
    EXPECT_NE(image.err.find(page + " is not a job stream"), std::string::npos) << image.err;
    const Outcome missing = Run({"inspect", dir_.File("missing.job")}, {});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

// The machine's Windows is a version major.minor[.build] and its processor
// x86, x64 or ia64; neither changes under an installation, whose files lie
// where they put them. A well-formed version that the wizard does not admit
// is taken: the wizard refuses it itself.
TEST_F(CommandFailures, SetupTakesOnlyAWindowsAndProcessorItCanMake) {
    const std::string profile = root() + "/C/Windows/system32/config/machine.ini";
    const std::string before = ReadFile(profile);
    const std::string cancel = Actions("cancel.txt", "cancel\n");
    const struct {
        std::vector<std::string> args;
        const char* named;
    } refused[] = {
        {{"--windows", "99"}, "not '99'"},
        {{"--windows", "6.1.7601.2"}, "not '6.1.7601.2'"},
        {{"--windows", "6.x"}, "not '6.x'"},
        {{"--windows", "-6.1"}, "not '-6.1'"},
        {{"--arch", "arm64"}, "not 'arm64'"},
        {{"--windows", "6.1.7601"}, "has the package installed (the printer TZ9050LB"},
        {{"--arch", "x86"}, "has the package installed"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"setup", "--actions", cancel};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Run(args, {});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(profile), before) << "the machine stays as it was";
    }

    const std::string fresh = dir_.File("fresh");
    const Outcome old = Run({"setup", "--actions", cancel, "--windows", "4.0", "--arch", "x86"},
                            {{"TZ9050LB_MACHINE", fresh.c_str()}});
    EXPECT_EQ(old.status, 0) << old.err;
    const std::string made = ReadFile(fresh + "/C/Windows/system32/config/machine.ini");
    EXPECT_NE(made.find("OSVersion=4.0\r\n"), std::string::npos) << made;
    EXPECT_NE(made.find("Architecture=x86\r\n"), std::string::npos) << made;
}

// On a 64-bit machine with the package, the UI plug-in's user-defined size
// is named from the x86 environment's driver data file, which is not there,
// so it keeps its default name "User Defined Size" where the rendering
// plug-in reads 自定义纸张 from its own: info --ui lists those bytes with the
// watermark's placement, and says why.
TEST_F(CommandFailures, InfoOfTheUiPluginSaysWhyTheUserSizeNameDiffers) {
    const Outcome run = Run({"info", "--ui"}, {});
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> fields;
    for (size_t at = run.out.find("\n  byte "); at != std::string::npos; at = run.out.find("\n  byte ", at + 1)) {
        const size_t open = run.out.find('(', at);
        fields.insert(run.out.substr(open + 1, run.out.find(')', open) - open - 1));
    }
    EXPECT_EQ(fields, (std::set<std::string>{"name", "UserForms[5].name", "wm.placement"}));
    EXPECT_NE(run.out.find("the user-defined size's name differs (UI \"User Defined Size\", rendering "
                           "\"\u81EA\u5B9A\u4E49\u7EB8\u5F20\")"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("C:\\Windows\\system32\\spool\\drivers\\W32X86\\3\\TZ9050LB_RES.DAT (not on this "
                           "machine"),
              std::string::npos)
        << run.out;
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
