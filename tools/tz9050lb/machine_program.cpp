/*
 * Starts a host program as a machine program and waits for it to end. Its environment comes from
 * ProgramEnvironment, given the user-interface variables of this process followed by the command's
 * options and settings. Its argv is the host path followed by the arguments. The steps run in
 * order: spawn, EnterProcess, wait, then RecordExitStatus, so the machine's process list holds the
 * program from just after it starts until its status is recorded.
 */
#include "tools/tz9050lb/machine_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tz::cli {

int RunMachineProgram(const char* command, const std::string& hostProgram, const tz::process::ProgramStart& start,
                      const std::vector<std::string>& arguments, const std::string& actions,
                      const std::string& screenshot, const std::vector<std::string>& settings) {
    // The user-interface script of this command's own environment is meant
    // for the program (a program started by another is not driven by its
    // creator's script): it is handed on, the options in its place.
    std::vector<std::string> script;
    // Each of the four variables is passed on only when this process has it set; the --actions and
    // --screenshot values are appended after them, and `settings` after those.
    for (const char* variable :
         {"TZ9050LB_UI_ACTIONS", "TZ9050LB_UI_SCREENSHOT", "TZ9050LB_UI_DUMP", "TZ9050LB_UI_ECHO"})
        if (const char* value = std::getenv(variable)) script.push_back(std::string(variable) + "=" + value);
    if (!actions.empty()) script.push_back("TZ9050LB_UI_ACTIONS=" + actions);
    if (!screenshot.empty()) script.push_back("TZ9050LB_UI_SCREENSHOT=" + screenshot);
    script.insert(script.end(), settings.begin(), settings.end());
    std::vector<std::string> env = tz::process::ProgramEnvironment(start, script);
    // envp and argv point into the strings of env, argv0 and args, so these must live until
    // posix_spawn returns; the copies give the non-const char* that posix_spawn takes, and both
    // arrays end in the nullptr it requires.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argv0 = hostProgram;
    std::vector<std::string> args = arguments;
    std::vector<char*> argv{argv0.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so that number is what the
    // message shows.
    if (const int rc = ::posix_spawn(&pid, hostProgram.c_str(), nullptr, nullptr, argv.data(), envp.data());
        rc != 0) {
        std::fprintf(stderr, "tz9050lb %s: cannot start %s (error %d)\n", command, hostProgram.c_str(), rc);
        return 1;
    }
    tz::process::EnterProcess(pid, start);
    int status = 0;
    // A wait interrupted by a signal is retried; any other waitpid failure returns 1 before the
    // exit status is recorded.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 1;
    tz::process::RecordExitStatus(pid, status);
    // A program killed by a signal has no exit code, so it gives 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace tz::cli
