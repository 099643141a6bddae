/*
 * Runs named parts of the test program in child processes and carries bytes between a part and its
 * test. Parts register into one static map at static initialisation. `Child` restarts this program
 * with posix_spawn, passing the part's name, machine root and arguments in the environment and one
 * end of a socket pair as descriptor `kLine`. In the child, `PartRunner` runs before any test,
 * looks up the part, runs it and exits with its result. The test then talks to the part over the
 * socket and collects its exit code with `Wait` or `Kill`.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/machine/machine.h"

extern char** environ;

namespace tz::test {
namespace {

constexpr char kPartVariable[] = "TZ9050LB_TEST_CHILD";
constexpr char kCountVariable[] = "TZ9050LB_TEST_CHILD_ARGS";
constexpr char kArgVariable[] = "TZ9050LB_TEST_CHILD_ARG_";
constexpr char kRootVariable[] = "TZ9050LB_MACHINE";
// The part's end of the line, in the part's process.
constexpr int kLine = 3;

// A function-local static, so that parts registered at static initialisation from other files find
// the map already built, whatever the order of initialisation.
std::map<std::string, ChildPart>& Parts() {
    static std::map<std::string, ChildPart> parts;
    return parts;
}

// MSG_NOSIGNAL turns a send to a closed peer into a failed call (EPIPE) instead of a SIGPIPE that
// would end the process.
bool SendByte(int fd, char byte) { return ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1; }

// `bound` only limits the wait for the first bytes to arrive; MSG_WAITALL then waits without limit
// for the rest of `size`. A peer that has closed makes poll report readiness and recv return 0, so
// the call fails without waiting out `bound`.
bool Receive(int fd, void* bytes, size_t size, std::chrono::milliseconds bound) {
    pollfd p{fd, POLLIN, 0};
    if (fd < 0 || ::poll(&p, 1, static_cast<int>(bound.count())) <= 0) return false;
    return ::recv(fd, bytes, size, MSG_WAITALL) == static_cast<ssize_t>(size);
}

// 0 also stands for nothing received, so a part should not tell the byte 0.
char ReceiveByte(int fd, std::chrono::milliseconds bound) {
    char byte = 0;
    return Receive(fd, &byte, 1, bound) ? byte : 0;
}

bool Starts(const std::string& entry, const char* prefix) { return entry.rfind(prefix, 0) == 0; }

// In the restarted program, before any test: the part named in the
// environment runs, and its result ends the program.
class PartRunner : public ::testing::Environment {
public:
    void SetUp() override {
        const char* name = std::getenv(kPartVariable);
        // Not set in an ordinary run, so the tests run as usual.
        if (name == nullptr) return;
        const auto found = Parts().find(name);
        if (found == Parts().end()) {
            std::fprintf(stderr, "no child part %s in this test program\n", name);
            ::_exit(125);
        }
        if (const char* root = std::getenv(kRootVariable); root != nullptr && *root != '\0')
            tz::machine::SetRoot(root);
        std::vector<std::string> args;
        const char* count = std::getenv(kCountVariable);
        // The count and each numbered argument come from the parent's environment; a missing
        // argument becomes "", and a missing count means no arguments.
        for (int i = 0, n = count != nullptr ? std::atoi(count) : 0; i < n; ++i) {
            const char* arg = std::getenv((kArgVariable + std::to_string(i)).c_str());
            args.push_back(arg != nullptr ? arg : "");
        }
        const int result = found->second(args);
        // `_exit` skips stdio's buffer flushing, gtest's teardown and static destructors, so
        // buffered output is flushed here by hand.
        std::fflush(nullptr);
        ::_exit(result);
    }
};

// gtest takes ownership of the environment and runs its SetUp before the first test, so a child
// process never reaches any test.
[[maybe_unused]] const bool g_runnerAdded = (::testing::AddGlobalTestEnvironment(new PartRunner), true);

std::string ThisProgram() {
    char path[4096];
    // readlink does not add a terminating NUL, so the length it returns builds the string. On
    // failure the path is "", and posix_spawn then fails.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

std::string RunningTestFilter() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") +
           (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "*");
}

}  // namespace

bool RegisterChildPart(const char* name, ChildPart part) { return Parts().emplace(name, part).second; }

void TellTest(char byte) { SendByte(kLine, byte); }

char HearTest() { return ReceiveByte(kLine, kChildBound); }

void TellTestValue(uint32_t value) { ::send(kLine, &value, sizeof value, MSG_NOSIGNAL); }

Child::Child(const std::string& part, const std::vector<std::string>& args) {
    int line[2];
    // On failure `pid_` and `line_` stay -1, so `Started` is false and every exchange fails at
    // once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The prefix `kPartVariable` also matches the count and the numbered argument variables,
        // so no part setting left from an outer run reaches the child.
        if (!Starts(entry, "TZ9050LB_MACHINE=") && !Starts(entry, kPartVariable)) env.push_back(entry);
    }
    env.push_back(std::string(kRootVariable) + "=" + tz::machine::Root());
    env.push_back(std::string(kPartVariable) + "=" + part);
    env.push_back(std::string(kCountVariable) + "=" + std::to_string(args.size()));
    for (size_t i = 0; i < args.size(); ++i) env.push_back(kArgVariable + std::to_string(i) + "=" + args[i]);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ThisProgram();
    std::string filter = RunningTestFilter();
    char* argv[] = {program.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout (gtest's report) is discarded, while stderr stays the test's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the new descriptor, so only this end survives the exec, as
    // descriptor 3.
    posix_spawn_file_actions_adddup2(&actions, line[1], kLine);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(line[1]);
    line_ = line[0];
}

Child::~Child() {
    Kill();
    if (line_ >= 0) ::close(line_);
}

char Child::Hear(std::chrono::milliseconds bound) { return ReceiveByte(line_, bound); }

bool Child::Tell(char byte) { return line_ >= 0 && SendByte(line_, byte); }

bool Child::HearValue(uint32_t& value, std::chrono::milliseconds bound) {
    return Receive(line_, &value, sizeof value, bound);
}

int Child::Wait(std::chrono::milliseconds bound) {
    if (pid_ <= 0) return -1;
    if (ended_) return code_;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    pid_t waited = 0;
    // Polls every 10 ms without blocking until the child is reaped or `bound` runs out.
    while ((waited = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Covers both a timeout (0) and a waitpid error (-1).
    if (waited != pid_) {
        Kill();
        return -1;
    }
    ended_ = true;
    // A child killed by a signal yields -1; a part returning 3 yields 3.
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
}

void Child::Kill() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ended_ = true;
}

int RunChild(const std::string& part, const std::vector<std::string>& args, std::chrono::milliseconds bound) {
    Child child(part, args);
    return child.Wait(bound);
}

}  // namespace tz::test
