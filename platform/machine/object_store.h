// What the machine keeps with its files and folders beyond their data and
// permissions: the hidden and system attributes and the object's own access
// list (platform/security/security.h).
//
// One store for the whole machine, <root>/objects/files.ini, outside the
// drives so that no program lists or copies it, read and replaced whole
// under the lock <root>/objects/files.lock by every process of the machine:
//
//   root=<inode of the machine root folder>
//   [C/Program Files (x86)/KESTRO/TZ9050LB]
//   inode=<inode of the object>
//   attributes=hidden system
//   list=D:AI(A;;0x001301bf;;;S-1-5-32-545)
//
// A section is an object, named by its path below the machine root as the
// host spells it ("%" and control characters written as %XX); `list` is the
// access list's text form (platform/security/access_list.h). An entry
// counts only while an object of that inode has that name, so a file put in
// the place of another (deleted and made again, replaced by a rename) starts
// with nothing kept; the file calls drop the entries of what they delete and
// carry those of what they rename. A rewrite of a whole file by the machine
// itself (WriteFileAtomic: a profile or store written in one step) is the
// same file to the programs and keeps its entry. A store found in a copy of
// a machine root (its root inode is another folder's) is trusted by names
// and bound to the copy's inodes at its next change. Each change drops the
// entries of objects that are gone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/base/base.h"

namespace tz::machine::objects {

struct Kept {
    DWORD attributes = 0;  // FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM
    std::string list;      // the object's own access list in text form; "" none
    bool Empty() const { return attributes == 0 && list.empty(); }
};

// Whether anything can be kept at the host path: a path on a drive of the
// machine root.
bool Keeps(const std::string& host);

// What is kept with the object at `host`, whose inode the caller has just
// seen: nothing when the store holds nothing for that name, or holds it for
// another file of that name.
Kept Read(const std::string& host, ino_t inode);

// Changes what is kept with the existing object at `host`, under the
// store's lock; an empty Kept drops the entry. False when the object is
// gone, cannot keep anything, or the store cannot be written.
bool Change(const std::string& host, const std::function<void(Kept&)>& change);

// The object at `host` is gone, with whatever lay below it.
void Forget(const std::string& host);
// The object at `from` (with what lies below it) now has the name `to`,
// in the place of whatever had that name.
void Move(const std::string& from, const std::string& to);
// The file at `host` was replaced in one step by the machine's rewrite of
// it; what was kept with the file of inode `before` stays with the new one.
void Rewritten(const std::string& host, ino_t before);

}  // namespace tz::machine::objects
