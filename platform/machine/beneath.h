// Host file operations kept inside the machine root.
//
// A host path below the root (the root's own spelling, then "/") is reached
// from the root folder itself with RESOLVE_BENEATH: no component, link or
// ".." on the way may lead out of the root, so a link planted anywhere in
// the machine (a folder, or the file itself) cannot make a call touch a file
// outside it. The folder of a drive mounted on a host folder
// (tz::machine::MountDrive) is a root of its own in the same way. A path
// that is below neither is used as it stands (files that the user names on
// the command line, for instance).
//
// Each call answers as its POSIX counterpart (-1 and errno on failure);
// EXDEV means that the path would have left the root.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace tz::machine::beneath {

// open(2): with O_NOFOLLOW a link at the last component is not followed
// (ELOOP) either.
int Open(const std::string& hostPath, int flags, mode_t mode = 0);
// unlink(2), mkdir(2) and rename(2) on the last component, in its folder as
// reached from the root.
int Unlink(const std::string& hostPath);
int MakeDir(const std::string& hostPath, mode_t mode);
// rmdir(2) on the last component.
int RemoveDir(const std::string& hostPath);
int Rename(const std::string& from, const std::string& to);
// stat(2) (follow) or lstat(2) of the path, as reached from the root.
int Stat(const std::string& hostPath, struct stat& st, bool follow);

}  // namespace tz::machine::beneath
