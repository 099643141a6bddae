// tz9050lb monitor: starts the status monitor of the machine as the
// installation and the log-on start do: the program in the program folder,
// on this machine root, its Windows command line the program's quoted path
// followed by the arguments (if any), each after a blank, and entered in the
// machine's processes.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/text/text.h"
#include "tools/tz9050lb/commands.h"
#include "tools/tz9050lb/machine_setup.h"

namespace tz::cli {

namespace {

void MonitorUsage(FILE* out) {
    std::fprintf(out,
                 "usage: tz9050lb monitor [--net] [--actions FILE] [--screenshot FILE.png] [--] [ARGUMENT...]\n"
                 "  starts TZ9050LB_PSM.EXE (--net: TZ9050LB_NET_PSM.EXE) from the program folder of the\n"
                 "  machine and waits for it; its command line is the program's quoted path and the\n"
                 "  ARGUMENTs, each after a blank, as the installation and the log-on start give it:\n"
                 "    (none) or STM   the status window        ALE   the status window in alert mode\n"
                 "    INI   the printer's initialisation       CMD   the command batch of [DRVCMD]\n"
                 "    DRV   the driver query                   JBG   nothing\n"
                 "  An empty last argument (\"\") ends the line with a blank.\n"
                 "  --actions FILE     run the window headless on the actions of FILE\n"
                 "  --screenshot FILE  when the actions run out, write the open windows as PNGs\n"
                 "  exit status: the monitor's own, 2 for bad usage or a monitor that cannot start\n");
}

}  // namespace

int RunMonitor(const std::vector<std::string>& args) {
    bool network = false;
    std::string actions, screenshot;
    std::vector<std::string> arguments;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool value = i + 1 < args.size();
        if (!arguments.empty()) {
            arguments.push_back(a);
        } else if (a == "--help" || a == "-h") {
            MonitorUsage(stdout);
            return 0;
        } else if (a == "--net") {
            network = true;
        } else if (a == "--actions" && value) {
            actions = args[++i];
        } else if (a == "--screenshot" && value) {
            screenshot = args[++i];
        } else if (a == "--") {
            arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (a.rfind("--", 0) == 0) {
            MonitorUsage(stderr);
            return 2;
        } else {
            arguments.push_back(a);
        }
    }
    std::string error;
    if (!PrepareMachine(error)) {
        std::fprintf(stderr, "tz9050lb monitor: %s\n", error.c_str());
        return 2;
    }
    const std::u16string name = network ? u"TZ9050LB_NET_PSM.EXE" : u"TZ9050LB_PSM.EXE";
    const std::u16string image = tz::machine::ProgramFolder() + u"\\" + name;
    const std::string program = tz::machine::HostPath(image);
    struct stat st {};
    if (program.empty() || ::stat(program.c_str(), &st) != 0) {
        std::fprintf(stderr, "tz9050lb monitor: the status monitor is not installed (not built next to tz9050lb)\n");
        return 2;
    }

    std::u16string commandLine = u"\"" + image + u"\"";
    for (const std::string& a : arguments) commandLine += u" " + tz::text::Utf8ToUtf16(a);
    const tz::process::ProgramStart start{image, commandLine, u""};
    // The user-interface script of this command's own environment is meant
    // for the monitor (a program started by another is not driven by its
    // creator's script): it is handed on, the options in its place.
    std::vector<std::string> settings;
    for (const char* variable : {"TZ9050LB_UI_ACTIONS", "TZ9050LB_UI_SCREENSHOT", "TZ9050LB_UI_DUMP"})
        if (const char* value = std::getenv(variable)) settings.push_back(std::string(variable) + "=" + value);
    if (!actions.empty()) settings.push_back("TZ9050LB_UI_ACTIONS=" + actions);
    if (!screenshot.empty()) settings.push_back("TZ9050LB_UI_SCREENSHOT=" + screenshot);
    std::vector<std::string> env = tz::process::ProgramEnvironment(start, settings);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argv0 = program;
    std::vector<char*> argv{argv0.data()};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()); rc != 0) {
        std::fprintf(stderr, "tz9050lb monitor: cannot start %s (error %d)\n", program.c_str(), rc);
        return 2;
    }
    tz::process::EnterProcess(pid, start);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 2;
    tz::process::RecordExitStatus(pid, status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace tz::cli
