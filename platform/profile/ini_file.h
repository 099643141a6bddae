// Whole INI files for the stores of the machine (printers, forms, jobs):
// read in one pass and replaced in one write, so that a store's cost stays
// linear in its size, and a lock that orders the read-modify-writes of one
// file across the processes of the machine.
//
// A file reads as the profile functions read it: names and values trimmed,
// one pair of quotes dropped from a value, of sections of one name (without
// regard to ASCII case) only the first, of keys of one name in a section
// only the first.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/base.h"
#include "platform/machine/state_lock.h"

namespace tz::profile {

struct IniSection {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> values;  // key, value, in file order
    // The value of a key (ASCII case ignored), "" when missing.
    std::u16string Value(const std::u16string& key) const;
    // The value as GetPrivateProfileInt reads it: `fallback` when missing or
    // empty, else its leading number (decimal or 0x hexadecimal, with a sign).
    UINT IntValue(const std::u16string& key, INT fallback) const;
};

enum class IniRead {
    kRead,
    kMissing,     // no such file
    kUnreadable,  // there, but not a regular file that can be read (or larger than the bound)
};

// Reads every section of a file (Windows path) at once.
TZ_EXPORT IniRead ReadIniFile(const std::u16string& windowsPath, std::vector<IniSection>& sections);

// Replaces the whole file in one atomic write: each section's header and its
// "key=value" lines (values written as given), a blank line between sections.
// Code page 936, or UTF-16 LE with a byte-order mark when a text needs it.
TZ_EXPORT bool WriteIniFile(const std::u16string& windowsPath, const std::vector<IniSection>& sections);

// Holds an exclusive lock on a file of the machine (Windows path) for the
// lifetime of the object, across the processes of the machine root (a lock
// file below the root; the lock goes with the process that holds it). Not
// for nesting on one file within a thread.
//
// The lock file keeps a count of the holds that ended (decimal text): each
// holder adds one as it lets go. A holder that finds the count a process saw
// when it last read or wrote the file knows that no holder has replaced the
// file since, whatever its time stamps say.
class TZ_EXPORT FileLock {
public:
    explicit FileLock(const std::u16string& windowsPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return lock_.held(); }
    // The count as this holder found it (0 when the lock is not held).
    unsigned long long generation() const { return generation_; }

private:
    tz::machine::StateLock lock_;
    unsigned long long generation_ = 0;
};

}  // namespace tz::profile
