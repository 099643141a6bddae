// The store of what the machine keeps with its files and folders: parsed
// whole, cached while the file stays the same (every write replaces it by a
// new inode), changed under a flock that every process of the machine takes.
#include "platform/machine/object_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/machine/beneath.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/state_lock.h"

namespace tz::machine::objects {
namespace {

// The store file below the machine root; Current and Edit both reach it through StatePath, so with
// no root the path is "" and Current treats the store as absent.
constexpr char kStore[] = "objects/files.ini";
// The lock lives in a file of its own because every write replaces the store with a new inode, and
// a flock taken on the store itself would hold only the old file.
constexpr char kLock[] = "objects/files.lock";

// inode is the object's inode as last checked by Edit; outside a copied store the entry counts
// only while the object at its path still has this inode.
struct Entry {
    uint64_t inode = 0;
    Kept kept;
};

// The store as read: entries by their path below the root.
struct Snapshot {
    // Ordered by path, so everything below a path sorts after it, though not always right after it
    // (see AnyAtOrBelow).
    std::map<std::string, Entry> entries;
    // Parse sets this when the root line is missing or names another inode; Edit clears it once it
    // has bound every surviving entry to this root's inodes.
    bool copied = false;  // made in another machine root: names count, inodes not
};

// The path below the root of a host path on a drive ("C/..."), else "".
std::string RelativeOf(const std::string& host) {
    const std::string root = Root();
    if (root.empty() || host.size() < root.size() + 2 || host.compare(0, root.size(), root) != 0 ||
        host[root.size()] != '/')
        return "";
    std::string relative = host.substr(root.size() + 1);
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    const char drive = relative.empty() ? 0 : relative[0];
    const bool onDrive = ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) &&
                         (relative.size() == 1 || relative[1] == '/');
    return onDrive ? relative : "";
}

// The '/' check keeps "C/ab" from counting as below "C/a".
bool AtOrBelow(const std::string& path, const std::string& top) {
    return path == top ||
           (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/');
}

// '%' is escaped so that Unescape restores names exactly, and control characters such as CR and LF
// are escaped so that no name can split a line of the store; ']' stays as it is because Parse
// closes a section at the last ']'.
std::string Escape(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '%' || u < 0x20 || u == 0x7F) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept literally, so text that Escape never wrote still
// reads back unchanged.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Gives 0 when the root cannot be stat'ed.
uint64_t RootInode() {
    struct stat st;
    return ::stat(Root().c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// A "root" key is read only while no section is open, which Format ensures by writing it first. A
// header without ']' closes the current section, so its keys are skipped. A repeated section name
// reuses the same entry. Unknown attribute words are ignored, and an unreadable number becomes 0.
Snapshot Parse(const std::string& bytes) {
    Snapshot snapshot;
    bool rootSeen = false;
    uint64_t root = 0;
    Entry* current = nullptr;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            if (close == std::string::npos || close == 0) {
                current = nullptr;
                continue;
            }
            current = &snapshot.entries[Unescape(line.substr(1, close - 1))];
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (current == nullptr) {
            if (key == "root") {
                rootSeen = true;
                root = std::strtoull(value.c_str(), nullptr, 10);
            }
            continue;
        }
        if (key == "inode") {
            current->inode = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == "attributes") {
            size_t at = 0;
            while (at < value.size()) {
                size_t stop = value.find(' ', at);
                if (stop == std::string::npos) stop = value.size();
                const std::string word = value.substr(at, stop - at);
                if (word == "hidden") current->kept.attributes |= FILE_ATTRIBUTE_HIDDEN;
                if (word == "system") current->kept.attributes |= FILE_ATTRIBUTE_SYSTEM;
                at = stop + 1;
            }
        } else if (key == "list") {
            current->kept.list = value;
        }
    }
    // A store without a root line, or from another root folder, is matched by names alone until
    // its next change.
    snapshot.copied = !rootSeen || root != RootInode();
    return snapshot;
}

// Of the attribute bits, only hidden and system are written as words, matching what Parse reads
// back; inode is always written, while attributes and list appear only when set.
std::string Format(const Snapshot& snapshot) {
    std::string out =
        "; Kept with the files and folders of this machine beyond their data: one\r\n"
        "; section an object, named by its path below the machine root.\r\n";
    out += "root=" + std::to_string(RootInode()) + "\r\n";
    for (const auto& [path, entry] : snapshot.entries) {
        out += "[" + Escape(path) + "]\r\n";
        out += "inode=" + std::to_string(entry.inode) + "\r\n";
        if (entry.kept.attributes != 0) {
            std::string words;
            if (entry.kept.attributes & FILE_ATTRIBUTE_HIDDEN) words += "hidden";
            if (entry.kept.attributes & FILE_ATTRIBUTE_SYSTEM) words += words.empty() ? "system" : " system";
            out += "attributes=" + words + "\r\n";
        }
        if (!entry.kept.list.empty()) out += "list=" + entry.kept.list + "\r\n";
    }
    return out;
}

// The store as it is now, from the cache while its file is the same file.
struct Cache {
    std::mutex lock;
    std::string path;
    bool present = false;
    struct stat identity {};
    std::shared_ptr<const Snapshot> snapshot;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

// A write through WriteFileAtomic gives a new inode; size and mtime also catch a file changed in
// place.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The snapshot is shared and never changed after it is cached, so a caller keeps a stable view
// while another thread replaces the cache. A store that is present but cannot be read is cached as
// an empty snapshot under that file's identity.
std::shared_ptr<const Snapshot> Current() {
    const std::string path = StatePath(kStore);
    Cache& cache = TheCache();
    struct stat st;
    const bool present = !path.empty() && ::stat(path.c_str(), &st) == 0;
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.snapshot && cache.path == path && cache.present == present &&
        (!present || SameFile(cache.identity, st)))
        return cache.snapshot;
    std::string bytes;
    auto snapshot = std::make_shared<Snapshot>();
    if (present && ReadWholeFile(path, bytes)) *snapshot = Parse(bytes);
    cache.path = path;
    cache.present = present;
    if (present) cache.identity = st;
    cache.snapshot = snapshot;
    return snapshot;
}

// Whether any entry lies at or below the path.
bool AnyAtOrBelow(const Snapshot& snapshot, const std::string& top) {
    // With top "C/a", the key "C/a b" sorts before "C/a/x" (' ' comes before '/'), so the loop
    // steps over keys that share the prefix and stops only at the first key that does not start
    // with top.
    for (auto it = snapshot.entries.lower_bound(top); it != snapshot.entries.end(); ++it) {
        if (AtOrBelow(it->first, top)) return true;
        if (it->first.compare(0, top.size(), top) != 0) break;
    }
    return false;
}


// Runs over the store under its lock: `rename` first, on the entries as
// they stand (for changes of names that are done already), then `edit`,
// once the entries of objects that are gone are dropped (and a copied
// store is bound to this root's inodes); writes the store back.
bool Edit(const std::function<void(Snapshot&)>& rename, const std::function<void(Snapshot&)>& edit) {
    // The lock covers the read, the changes and the write, so changes made at the same time by two
    // processes cannot overwrite each other; Current rereads the store if another process has
    // replaced it.
    StateLock lock(StatePath(kLock));
    if (!lock.held()) return false;
    // A copy, so the cached snapshot is never changed.
    Snapshot snapshot = *Current();
    // If the sweep ran first, entries still under their old names would be dropped, since those
    // paths no longer exist.
    if (rename) rename(snapshot);
    const std::string root = Root();
    for (auto it = snapshot.entries.begin(); it != snapshot.entries.end();) {
        struct stat st;
        const bool there = beneath::Stat(root + "/" + it->first, st, true) == 0;
        if (!there || (!snapshot.copied && static_cast<uint64_t>(st.st_ino) != it->second.inode)) {
            it = snapshot.entries.erase(it);
            continue;
        }
        it->second.inode = static_cast<uint64_t>(st.st_ino);
        ++it;
    }
    snapshot.copied = false;
    if (edit) edit(snapshot);
    const std::string path = StatePath(kStore);
    // An empty store is not created just to hold nothing; an existing store is still rewritten,
    // with no sections.
    if (snapshot.entries.empty()) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return true;
    }
    // WriteFileAtomic calls Rewritten on the store's own path, but RelativeOf gives "" for
    // "objects/...", so that call returns without taking the lock again.
    return WriteFileAtomic(path, Format(snapshot));
}

}  // namespace

bool Keeps(const std::string& host) { return !RelativeOf(host).empty(); }

// The caller's inode must match the entry's unless the store is copied, so a new file with an old
// name reads as nothing kept.
Kept Read(const std::string& host, ino_t inode) {
    const std::string relative = RelativeOf(host);
    if (relative.empty()) return {};
    const auto snapshot = Current();
    const auto it = snapshot->entries.find(relative);
    if (it == snapshot->entries.end()) return {};
    if (!snapshot->copied && it->second.inode != static_cast<uint64_t>(inode)) return {};
    return it->second.kept;
}

// The object is stat'd inside the edit, under the lock. When it is gone, done stays false and
// Change answers false even if the store was written. A new entry starts with inode 0 and gets the
// object's inode.
bool Change(const std::string& host, const std::function<void(Kept&)>& change) {
    const std::string relative = RelativeOf(host);
    if (relative.empty()) return false;
    bool done = false;
    const bool written = Edit(nullptr, [&](Snapshot& snapshot) {
        struct stat st;
        if (beneath::Stat(host, st, true) != 0) return;
        // Entries were checked against their objects: what is left for this
        // name belongs to this object.
        Entry entry;
        if (const auto it = snapshot.entries.find(relative); it != snapshot.entries.end()) entry = it->second;
        change(entry.kept);
        entry.inode = static_cast<uint64_t>(st.st_ino);
        if (entry.kept.Empty())
            snapshot.entries.erase(relative);
        else
            snapshot.entries[relative] = entry;
        done = true;
    });
    return written && done;
}

// Checking without the lock first means a path with nothing kept costs no lock and no write.
void Forget(const std::string& host) {
    const std::string relative = RelativeOf(host);
    if (relative.empty() || !AnyAtOrBelow(*Current(), relative)) return;
    Edit(
        [&](Snapshot& snapshot) {
            for (auto it = snapshot.entries.lower_bound(relative); it != snapshot.entries.end();) {
                if (AtOrBelow(it->first, relative))
                    it = snapshot.entries.erase(it);
                else if (it->first.compare(0, relative.size(), relative) == 0)
                    ++it;
                else
                    break;
            }
        },
        nullptr);
}

// Entries at or below target are dropped as the replaced object's. Source entries are re-keyed by
// swapping the prefix: "C/a" to "C/b" turns "C/a/x" into "C/b/x". With a target off the drives,
// source entries are simply dropped. Because this runs before the sweep, re-keyed entries are
// checked at their new paths.
void Move(const std::string& from, const std::string& to) {
    const std::string source = RelativeOf(from);
    const std::string target = RelativeOf(to);
    const auto snapshot = Current();
    const bool sourceKept = !source.empty() && AnyAtOrBelow(*snapshot, source);
    const bool targetKept = !target.empty() && AnyAtOrBelow(*snapshot, target);
    if (!sourceKept && !targetKept) return;
    Edit(
        [&](Snapshot& moved) {
            std::map<std::string, Entry> entries;
            for (auto& [path, entry] : moved.entries) {
                if (!target.empty() && AtOrBelow(path, target)) continue;
                if (!source.empty() && AtOrBelow(path, source)) {
                    if (!target.empty()) entries[target + path.substr(source.size())] = entry;
                    continue;
                }
                entries[path] = entry;
            }
            moved.entries = std::move(entries);
        },
        nullptr);
}

// The check without the lock skips the write when nothing is kept for the old inode. The edit
// rebinds the entry before the sweep, which would otherwise drop it: the path now has an inode
// that differs from the stored one.
void Rewritten(const std::string& host, ino_t before) {
    const std::string relative = RelativeOf(host);
    if (relative.empty()) return;
    {
        const auto snapshot = Current();
        const auto it = snapshot->entries.find(relative);
        if (it == snapshot->entries.end() || (!snapshot->copied && it->second.inode != static_cast<uint64_t>(before)))
            return;
    }
    Edit(
        [&](Snapshot& snapshot) {
            const auto it = snapshot.entries.find(relative);
            struct stat st;
            if (it == snapshot.entries.end() || beneath::Stat(host, st, true) != 0) return;
            // Checked again under the lock, since another process may have rebound the entry after
            // the first check.
            if (snapshot.copied || it->second.inode == static_cast<uint64_t>(before))
                it->second.inode = static_cast<uint64_t>(st.st_ino);
        },
        nullptr);
}

}  // namespace tz::machine::objects
