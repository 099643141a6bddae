// Host file operations kept inside the machine root (openat2 with
// RESOLVE_BENEATH from the root folder).
#include "platform/machine/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// The root folders, opened once a process and kept: a call reaches its file
// from the kept folder instead of opening the root again each time. A root
// folder that was removed and made anew at its path (a new machine at the
// same place) is found out when a call fails there: the folder at the path
// is opened again, and when it is another folder the call is tried again
// from it.
struct OpenRoot {
    std::string path;
    std::shared_ptr<Fd> dir;
    dev_t device = 0;
    ino_t inode = 0;
};
std::mutex g_rootsLock;
std::vector<OpenRoot>& OpenRoots() {
    static auto* roots = new std::vector<OpenRoot>();  // lives to the end of the process
    return *roots;
}
// At most this many roots stay open; the oldest is let go first.
constexpr size_t kMaxOpenRoots = 8;

// The kept folder of a root; with `renew`, the folder now at the path when
// it is not the kept one (null when it is the kept one, or when there is
// none).
std::shared_ptr<Fd> RootDir(const std::string& root, bool renew = false) {
    std::lock_guard<std::mutex> hold(g_rootsLock);
    auto& roots = OpenRoots();
    auto it = roots.begin();
    while (it != roots.end() && it->path != root) ++it;
    if (it != roots.end()) {
        if (!renew) return it->dir;
        struct stat now;
        if (::stat(root.c_str(), &now) != 0 || (now.st_dev == it->device && now.st_ino == it->inode)) return nullptr;
    }
    auto dir = std::make_shared<Fd>(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (dir->get() < 0 || ::fstat(dir->get(), &st) != 0) return renew ? nullptr : dir;
    if (it != roots.end()) {
        *it = OpenRoot{root, dir, st.st_dev, st.st_ino};
        return dir;
    }
    if (roots.size() >= kMaxOpenRoots) roots.erase(roots.begin());
    roots.push_back(OpenRoot{root, dir, st.st_dev, st.st_ino});
    return dir;
}

// Runs `call` on the root's folder; when it fails as it would in a folder
// that is gone, runs it once more on the folder now at the root's path, if
// that is another one.
template <typename Call>
auto FromRoot(const std::string& root, Call call) -> decltype(call(0)) {
    const std::shared_ptr<Fd> dir = RootDir(root);
    if (dir->get() < 0) return -1;
    const auto result = call(dir->get());
    if (result >= 0 || (errno != ENOENT && errno != ESTALE)) return result;
    const int error = errno;
    const std::shared_ptr<Fd> fresh = RootDir(root, true);
    if (fresh == nullptr) {
        errno = error;
        return result;
    }
    return call(fresh->get());
}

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
    const std::string folder = slash == std::string::npos ? "." : relative.substr(0, slash);
    parent.leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (parent.leaf == "..") {
        errno = EXDEV;
        return false;
    }
    // The root itself is opened at its path: an entry of the root is made,
    // removed or renamed in the folder that is there now.
    const int fd = slash == std::string::npos
                       ? ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                       : FromRoot(root, [&](int dir) { return OpenAt2(dir, folder.c_str(), O_PATH | O_DIRECTORY, 0); });
    if (fd < 0) return false;
    parent.at = fd;
    return true;
}

}  // namespace

int Open(const std::string& hostPath, int flags, mode_t mode) {
    std::string root;
    std::string relative;
    if (!BelowRoot(hostPath, root, relative)) return ::open(hostPath.c_str(), flags | O_CLOEXEC, mode);
    return FromRoot(root, [&](int dir) { return OpenAt2(dir, relative.c_str(), flags, mode); });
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
