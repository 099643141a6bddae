// Programs run as processes by tests: the built recorder against a machine
// root, and the sqlcipher shell as an independent reader of a database.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tz::test {

struct ProcessRun {
    int status = -1;  // exit code, or -1 when the program did not end normally
    std::string out;
};

// Runs argv[0] (a path) with `input` on its standard input, the machine
// root `root` in TZ9050LB_MACHINE and the debug output to `debugFile` (none
// when empty); waits for it.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& root, const std::string& debugFile,
                      const std::string& input = "");

// Starts the same way without waiting; returns the process id (-1 on failure).
int StartProcess(const std::vector<std::string>& argv, const std::string& root, const std::string& debugFile);

// A change of the environment a program is started with: the name and its
// value, or a null value that removes the name.
using EnvironmentChange = std::pair<std::string, const char*>;
// Starts argv[0] (a path) without waiting (posix_spawn: nothing of this
// process runs between the fork and the exec), with this process's
// environment changed as given and its standard output and error into the
// files named ("" keeps this process's own); returns the process id (-1 on
// failure).
int StartProgram(const std::vector<std::string>& argv, const std::vector<EnvironmentChange>& environment,
                 const std::string& outPath, const std::string& errPath);
// Waits for a started process; its exit code or -1.
int WaitProcess(int pid);

// Waits at most 10 s, on the real clock that other processes run on, for
// the condition; false when it did not come.
bool Eventually(const std::function<bool()>& condition);

// The rows of a query through the sqlcipher shell (one line a row, columns
// separated by '|'), the database opened with `key` set by PRAGMA key.
// ok is false when the shell reported an error (wrong key, no table).
struct ShellResult {
    bool ok = false;
    std::vector<std::string> rows;
};
ShellResult QueryWithShell(const std::string& database, const std::string& key, const std::string& query);

}  // namespace tz::test
