// Parts of a test that run in a process of their own: another process of
// the machine that holds a handle, a lock or a job until it ends or dies, or
// a process under limits or an identity of its own.
//
// Such a part is a function of the test program, registered under its name
// with TZ_CHILD_PART. `Child` starts the test program again (posix_spawn:
// a forked child of a process that has threads, a simulated printer's for
// one, may run nothing but exec) for the running test alone, with the part's
// name in TZ9050LB_TEST_CHILD. Before any test, that program takes the
// test's machine root, runs the part with its arguments and ends with the
// part's result (_exit: nothing of the test runs there). Whatever else the
// part needs of the test's process (the virtual clock, a device timeout set
// in code, the current directory) it sets up itself from its arguments; the
// environment is the test's. The program's own report goes to /dev/null,
// its standard error to the test's.
//
// The part and the test talk over one line each way, a byte at a time:
// TellTest and HearTest in the part, Tell and Hear on the Child (and
// 32-bit values from the part: TellTestValue, HearValue).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tz::test {

using ChildPart = int (*)(const std::vector<std::string>& args);

// Registers a part under its name (at static initialisation, through
// TZ_CHILD_PART); false when the name is taken.
bool RegisterChildPart(const char* name, ChildPart part);

#define TZ_CHILD_PART(name)                                                                          \
    int name(const std::vector<std::string>& args);                                                  \
    [[maybe_unused]] const bool name##Registered = ::tz::test::RegisterChildPart(#name, &name); \
    int name([[maybe_unused]] const std::vector<std::string>& args)

// In a part: one byte to the test; one byte from it (0 when the test closed
// its end of the line or told nothing within a minute).
void TellTest(char byte);
char HearTest();
// A 32-bit value (an error code) to the test.
void TellTestValue(uint32_t value);

// How long a part may take, unless a test says otherwise: far beyond what
// any part needs, within the test's own time limit.
inline constexpr std::chrono::milliseconds kChildBound{60000};

class Child {
public:
    // Starts the part with its arguments on this process's machine root.
    explicit Child(const std::string& part, const std::vector<std::string>& args = {});
    ~Child();  // a part still running is killed
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // A byte the part told; 0 when it ended or closed its end without one,
    // or told nothing within `bound`.
    char Hear(std::chrono::milliseconds bound = kChildBound);
    bool Tell(char byte);
    // A value the part told with TellTestValue; false as for Hear.
    bool HearValue(uint32_t& value, std::chrono::milliseconds bound = kChildBound);
    // Waits for the part to end, at most `bound`, and kills it then: its
    // exit code, -1 when it did not exit by itself.
    int Wait(std::chrono::milliseconds bound = kChildBound);
    // Ends the part at once (SIGKILL), as a process that dies.
    void Kill();

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int code_ = -1;  // the exit code once it ended, -1 when it did not exit by itself
    int line_ = -1;
};

// Runs the part to its end: its exit code, -1 when it did not exit by itself
// within `bound`.
int RunChild(const std::string& part, const std::vector<std::string>& args = {},
             std::chrono::milliseconds bound = kChildBound);

}  // namespace tz::test
