// Host file operations kept inside the machine root (openat2 with
// RESOLVE_BENEATH from the root folder).
#include "platform/machine/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine/machine.h"

namespace tz::machine::beneath {
namespace {

// A descriptor closed with its holder.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int OpenAt2(int dir, const char* path, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
        if (fd >= 0 || errno != EINTR) return static_cast<int>(fd);
    }
}

// Whether a host path lies below `anchor`; `relative` is the part below it.
bool Below(const std::string& hostPath, const std::string& anchor, std::string& relative) {
    if (anchor.empty() || hostPath.size() <= anchor.size() + 1 || hostPath.compare(0, anchor.size(), anchor) != 0 ||
        hostPath[anchor.size()] != '/')
        return false;
    relative = hostPath.substr(anchor.size() + 1);
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    return !relative.empty();
}

// The part of a host path below the root, or below the folder of a mounted
// drive, which is a root of its own; false for a path outside them all.
bool BelowRoot(const std::string& hostPath, std::string& root, std::string& relative) {
    root = tz::machine::Root();
    if (Below(hostPath, root, relative)) return true;
    if (root.empty()) return false;
    for (const auto& mounted : tz::machine::MountedDrives()) {
        if (Below(hostPath, mounted.hostFolder, relative)) {
            root = mounted.hostFolder;
            return true;
        }
    }
    return false;
}

// The folder of the path's last component, opened from the root, and that
// component. For a path outside the root: AT_FDCWD and the path itself.
struct Parent {
    int at = AT_FDCWD;
    std::string leaf;
    Parent() = default;
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;
    ~Parent() {
        if (at >= 0) ::close(at);
    }
};

bool OpenParent(const std::string& hostPath, Parent& parent) {
    std::string root;
    std::string relative;
    if (!BelowRoot(hostPath, root, relative)) {
        parent.leaf = hostPath;
        return true;
    }
    const size_t slash = relative.find_last_of('/');
    Fd rootDir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (rootDir.get() < 0) return false;
    const std::string folder = slash == std::string::npos ? "." : relative.substr(0, slash);
    parent.leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (parent.leaf == "..") {
        errno = EXDEV;
        return false;
    }
    const int fd = OpenAt2(rootDir.get(), folder.c_str(), O_PATH | O_DIRECTORY, 0);
    if (fd < 0) return false;
    parent.at = fd;
    return true;
}

}  // namespace

int Open(const std::string& hostPath, int flags, mode_t mode) {
    std::string root;
    std::string relative;
    if (!BelowRoot(hostPath, root, relative)) return ::open(hostPath.c_str(), flags | O_CLOEXEC, mode);
    Fd rootDir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (rootDir.get() < 0) return -1;
    return OpenAt2(rootDir.get(), relative.c_str(), flags, mode);
}

int Unlink(const std::string& hostPath) {
    Parent parent;
    if (!OpenParent(hostPath, parent)) return -1;
    return ::unlinkat(parent.at, parent.leaf.c_str(), 0);
}

int MakeDir(const std::string& hostPath, mode_t mode) {
    Parent parent;
    if (!OpenParent(hostPath, parent)) return -1;
    return ::mkdirat(parent.at, parent.leaf.c_str(), mode);
}

int RemoveDir(const std::string& hostPath) {
    Parent parent;
    if (!OpenParent(hostPath, parent)) return -1;
    return ::unlinkat(parent.at, parent.leaf.c_str(), AT_REMOVEDIR);
}

int Rename(const std::string& from, const std::string& to) {
    Parent a;
    Parent b;
    if (!OpenParent(from, a) || !OpenParent(to, b)) return -1;
    return ::renameat(a.at, a.leaf.c_str(), b.at, b.leaf.c_str());
}

int Stat(const std::string& hostPath, struct stat& st, bool follow) {
    if (follow) {
        const int fd = Open(hostPath, O_PATH);
        if (fd < 0) return -1;
        const int r = ::fstat(fd, &st);
        ::close(fd);
        return r;
    }
    Parent parent;
    if (!OpenParent(hostPath, parent)) return -1;
    return ::fstatat(parent.at, parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

}  // namespace tz::machine::beneath
