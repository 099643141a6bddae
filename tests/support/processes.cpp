/*
 * Starts other programs for tests with posix_spawn and collects their results. `Environment`
 * builds each child's environment from this process's own, applying changes in order. `Spawn` adds
 * a machine root and stdio redirection on top of it. `SpawnWith` does the spawn itself and always
 * destroys the file actions it is handed. `RunProcess` feeds input through a temporary file, waits
 * for the program, and returns its combined output. `QueryWithShell` uses that path to run a query
 * through the sqlcipher shell.
 */
#include "tests/support/processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tz::test {
namespace {

std::string TempFile(const char* what) {
    std::string pattern = std::string("/tmp/tz9050lb-") + what + "-XXXXXX";
    // mkstemp creates the file under a unique name; only the name is kept, and the file is
    // reopened by path later.
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    return pattern;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// This process's environment with the changes, each in its turn (a later
// one of a name overrides an earlier one).
std::vector<std::string> Environment(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const auto& change : changes) {
        const std::string prefix = change.first + "=";
        // Removes every entry for the name. With a null value the change only removes it:
        // {"A","1"} followed by {"A",nullptr} leaves no A.
        std::erase_if(env, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
        if (change.second != nullptr) env.push_back(prefix + change.second);
    }
    return env;
}

// Starts argv with the environment and the file actions given.
int SpawnWith(const std::vector<std::string>& argv, std::vector<std::string> env, posix_spawn_file_actions_t& actions) {
    std::vector<char*> envp, args;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn wants mutable char pointers, so the arguments are copied. `env` is taken by
    // value for the same reason; both copies live until the spawn returns.
    std::vector<std::string> argCopy = argv;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so argv[0] must be a path to the program.
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int Spawn(const std::vector<std::string>& argv, const std::string& root, const std::string& debugFile,
          const std::string& inPath, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.empty() ? "/dev/null" : inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Runs after stdout is opened, so stderr goes to the same file or to /dev/null.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    return SpawnWith(argv,
                     Environment({{"TZ9050LB_MACHINE", root.c_str()},
                                  {"TZ9050LB_DEBUG_OUTPUT", debugFile.empty() ? nullptr : debugFile.c_str()}}),
                     actions);
}

}  // namespace

bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Checks every 20 ms for up to about 10 seconds.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int WaitProcess(int pid) {
    if (pid < 0) return -1;
    int status = 0;
    // Blocks until the process ends. It gives -1 for a failed spawn, a failed wait or death by a
    // signal.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int StartProcess(const std::vector<std::string>& argv, const std::string& root, const std::string& debugFile) {
    // Input and output both go to /dev/null; the pid is for `WaitProcess`.
    return Spawn(argv, root, debugFile, "", "");
}

int StartProgram(const std::vector<std::string>& argv, const std::vector<EnvironmentChange>& environment,
                 const std::string& outPath, const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Unlike `Spawn`, stdin is inherited, and stdout and stderr are inherited unless a path is
    // given. No machine root is set unless `environment` sets one.
    if (!outPath.empty()) posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!errPath.empty()) posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return SpawnWith(argv, Environment(environment), actions);
}

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& root, const std::string& debugFile,
                      const std::string& input) {
    const std::string in = TempFile("stdin");
    const std::string out = TempFile("stdout");
    std::ofstream(in, std::ios::binary) << input;
    ProcessRun run;
    // A failed spawn gives -1, and `status` is then -1.
    run.status = WaitProcess(Spawn(argv, root, debugFile, in, out));
    // Holds both stdout and stderr, since `Spawn` joins them.
    run.out = ReadAll(out);
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    return run;
}

ShellResult QueryWithShell(const std::string& database, const std::string& key, const std::string& query) {
    std::string quoted;
    // Doubles single quotes for the SQL string literal: the key a'b becomes 'a''b'.
    for (const char c : key) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    const std::string script = "PRAGMA key = '" + quoted + "';\n" + query + ";\n";
    // -bail stops at the first failing statement. The shell's error text reaches `run.out` through
    // the joined stderr, which is why "Error" is searched for. The root "/nonexistent" keeps the
    // shell off any machine root.
    const ProcessRun run = RunProcess({"/usr/bin/sqlcipher", "-batch", "-bail", database}, "/nonexistent", "", script);
    ShellResult result;
    result.ok = run.status == 0 && run.out.find("Error") == std::string::npos;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) result.rows.push_back(line);
    return result;
}

}  // namespace tz::test
