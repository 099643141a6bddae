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

int Spawn(const std::vector<std::string>& argv, const std::string& root, const std::string& debugFile,
          const std::string& inPath, const std::string& outPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("TZ9050LB_MACHINE=", 0) == 0 || entry.rfind("TZ9050LB_DEBUG_OUTPUT=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("TZ9050LB_MACHINE=" + root);
    if (!debugFile.empty()) env.push_back("TZ9050LB_DEBUG_OUTPUT=" + debugFile);
    std::vector<char*> envp, args;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.empty() ? "/dev/null" : inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int WaitProcess(int pid) {
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int StartProcess(const std::vector<std::string>& argv, const std::string& root, const std::string& debugFile) {
    return Spawn(argv, root, debugFile, "", "");
}

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& root, const std::string& debugFile,
                      const std::string& input) {
    const std::string in = TempFile("stdin");
    const std::string out = TempFile("stdout");
    std::ofstream(in, std::ios::binary) << input;
    ProcessRun run;
    run.status = WaitProcess(Spawn(argv, root, debugFile, in, out));
    run.out = ReadAll(out);
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    return run;
}

ShellResult QueryWithShell(const std::string& database, const std::string& key, const std::string& query) {
    std::string quoted;
    for (const char c : key) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    const std::string script = "PRAGMA key = '" + quoted + "';\n" + query + ";\n";
    const ProcessRun run = RunProcess({"/usr/bin/sqlcipher", "-batch", "-bail", database}, "/nonexistent", "", script);
    ShellResult result;
    result.ok = run.status == 0 && run.out.find("Error") == std::string::npos;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) result.rows.push_back(line);
    return result;
}

}  // namespace tz::test
