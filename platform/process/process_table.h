// The machine's process table: one file a process in <root>/processes/,
// shared by every process of the machine.
//
// A process started on the machine is entered by its creator; it is known
// by its host process id and its start time (clock ticks after the host's
// boot, as /proc tells it), so that a reused id is never taken for it, and
// by the boot it ran in. The file "<id>-<start>.process" holds one
// "Name=value" line a field, UTF-8 (CR, LF and % in a value as %0D, %0A
// and %25):
//
//   Id=4711                 the process id (GetCurrentProcessId)
//   StartTime=1234567       its start time in clock ticks after boot
//   Boot=<boot id>          the host's boot it ran in
//   ParentId=4700           the process that started it
//   Image=C:\Windows\x.exe  its image's Windows path
//   Bits=32                 its image's bitness
//   CommandLine=x.exe /a    its Windows command line
//   ExitCode=0              once it has ended: its exit code (the first one
//   EndTime=1700000000      recorded wins) and when (seconds since 1970)
//
// Every read-modify-write holds the table's lock (<root>/processes/.lock),
// and a file is replaced atomically. The exit code is recorded by whoever
// sees the end first: the process itself when it exits, TerminateProcess
// before it ends the process, or the creator when it reaps a process that
// ended otherwise. A creator and its quick child may write in either order:
// the fields of both are kept.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/machine/state_lock.h"

namespace tz::process::table {

struct Entry {
    DWORD id = 0;
    uint64_t startTime = 0;
    std::string boot;
    DWORD parentId = 0;
    std::u16string image;
    int bits = 64;
    std::u16string commandLine;
    std::optional<DWORD> exitCode;
    int64_t endTime = 0;
};

// The host's boot id.
std::string BootId();
// A file of the host's /proc, read straight (it is no file of the machine).
std::string ReadProcFile(const std::string& path);
// A host process's start time; false when there is no such process.
bool StartTimeOf(pid_t pid, uint64_t& startTime);
// Whether the process of an entry runs: it is there, the same process (its
// start time and boot), and neither ended nor a zombie.
bool Running(const Entry& entry);
bool Running(pid_t pid, uint64_t startTime);

// Enters a process (the creator's fields; an exit already recorded stays).
// Entries of processes that have long ended are removed on the way.
bool Enter(const Entry& entry);
// Records an exit code unless one is recorded; true when this call did.
bool RecordExit(pid_t pid, uint64_t startTime, DWORD exitCode);
std::optional<Entry> Find(pid_t pid, uint64_t startTime);
// Every entry of the table.
std::vector<Entry> All();

// Holds the table's lock for the object's life (a read-modify-write of the
// table, or of another small store of the room).
class TableLock : public tz::machine::StateLock {
public:
    TableLock();
};

// The file of a process's entry and the table's lock file (host paths).
std::string EntryPath(pid_t pid, uint64_t startTime);
std::string LockPath();

}  // namespace tz::process::table
