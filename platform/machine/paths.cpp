// The machine root and the mapping of Windows paths into it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/machine/object_store.h"
#include "platform/machine/upper_rooms.h"
#include "platform/text/text.h"

namespace tz::machine {
namespace {

std::mutex g_rootLock;
std::string g_root;  // set by SetRoot; empty: from the environment

std::string DefaultRoot() {
    if (const char* env = std::getenv("TZ9050LB_MACHINE"); env != nullptr && *env != '\0') return env;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0')
        return std::string(data) + "/tz9050lb/machine";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.local/share/tz9050lb/machine";
    return "";
}

char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// The entry of `dir` whose name matches `name` without regard to case: an
// exact match first, else the first case-insensitive one, else `name`.
std::string ResolveComponent(const std::string& dir, const std::u16string& name) {
    const std::string exact = tz::text::Utf16ToUtf8(name);
    struct stat st;
    if (::lstat((dir + "/" + exact).c_str(), &st) == 0) return exact;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return exact;
    std::string found = exact;
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        if (SameNameIgnoringCase(tz::text::Utf8ToUtf16(entry), name)) {
            found = entry;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

std::string Root() {
    std::lock_guard<std::mutex> hold(g_rootLock);
    return g_root.empty() ? DefaultRoot() : g_root;
}

void SetRoot(const std::string& root) {
    std::lock_guard<std::mutex> hold(g_rootLock);
    g_root = root;
}

std::string HostPath(const std::u16string& windowsPath) {
    const std::string root = Root();
    if (root.empty() || windowsPath.empty()) return "";
    std::u16string path = windowsPath;
    for (auto& c : path)
        if (c == u'/') c = u'\\';
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return "";  // UNC: no network here

    std::u16string drive = u"C";
    size_t pos = 0;
    if (path.size() >= 2 && path[1] == u':') {
        const char16_t letter = FoldCase(path[0]);
        if (letter < u'A' || letter > u'Z') return "";
        drive = std::u16string(1, letter);
        pos = 2;
    }

    std::vector<std::u16string> parts;
    while (pos <= path.size()) {
        size_t end = path.find(u'\\', pos);
        if (end == std::u16string::npos) end = path.size();
        std::u16string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (parts.empty()) return "";
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }

    // A mounted drive is its own folder; the others are folders of the root.
    std::string base;
    if (drive != u"C")
        for (const auto& mounted : MountedDrives())
            if (mounted.letter == drive[0]) base = mounted.hostFolder;

    // The path as spelt, when all of it exists, is what the walk below finds
    // (each entry's own spelling first); one lookup instead of one a part.
    std::string exact = base.empty() ? root + "/" + tz::text::Utf16ToUtf8(drive) : base;
    for (const auto& part : parts) exact.append("/").append(tz::text::Utf16ToUtf8(part));
    struct stat st;
    if (::lstat(exact.c_str(), &st) == 0) return exact;

    std::string host = base.empty() ? root + "/" + ResolveComponent(root, drive) : base;
    for (const auto& part : parts) {
        const std::string entry = ResolveComponent(host, part);
        host.append("/").append(entry);
    }
    return host;
}

std::string HostPathA(const std::string& windowsPathCp936) {
    return HostPath(tz::text::Cp936ToUtf16(windowsPathCp936));
}

std::string FileHostPath(const std::u16string& windowsPath) {
    return HostPath(upper::RedirectedPath(windowsPath));
}

std::string FileHostPathA(const std::string& windowsPathCp936) {
    return FileHostPath(tz::text::Cp936ToUtf16(windowsPathCp936));
}

std::string StatePath(const std::string& relative) {
    const std::string root = Root();
    if (root.empty()) return "";
    return root + "/" + relative;
}

bool MakeParentDirs(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string dir = hostPath.substr(0, slash);
    struct stat st;
    if (beneath::Stat(dir, st, true) == 0) return S_ISDIR(st.st_mode);
    if (errno == EXDEV) return false;
    if (!MakeParentDirs(dir)) return false;
    return beneath::MakeDir(dir, 0777) == 0 || errno == EEXIST;
}

bool WriteFileAtomic(const std::string& hostPath, const std::string& bytes, unsigned mode) {
    if (hostPath.empty() || !MakeParentDirs(hostPath)) return false;
    // A name of our own beside the file; O_EXCL never opens what is there.
    static std::atomic<unsigned> s_serial{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = hostPath + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(++s_serial);
        fd = beneath::Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode & 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            beneath::Unlink(temp);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The mode is set on the temporary file, so the file is never readable
    // by more than `mode` allows, not even for a moment.
    ::fchmod(fd, static_cast<mode_t>(mode & 0666));
    // The rewrite is the same file to the programs: what the machine keeps
    // with it stays (object_store.h).
    struct stat before;
    const bool existed = beneath::Stat(hostPath, before, false) == 0;
    if (::close(fd) != 0 || beneath::Rename(temp, hostPath) != 0) {
        beneath::Unlink(temp);
        return false;
    }
    if (existed) objects::Rewritten(hostPath, before.st_ino);
    return true;
}

bool ReadWholeFile(const std::string& hostPath, std::string& bytes, size_t maxBytes) {
    bytes.clear();
    // Not blocking on the open, so that a FIFO without a writer is found out
    // below instead of waited for.
    int fd = beneath::Open(hostPath, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    // Regular files only: a device or a FIFO has no end to read to.
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
        const int error = !known ? errno : !S_ISREG(st.st_mode) ? EINVAL : EFBIG;
        ::close(fd);
        errno = error;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Read straight into a buffer of the file's size; a file that grows
    // meanwhile is read on to its end, up to the bound.
    size_t have = 0;
    if (st.st_size > 0) bytes.resize(static_cast<size_t>(st.st_size));
    for (;;) {
        if (have == bytes.size()) {
            if (have >= maxBytes) {
                ::close(fd);
                bytes.clear();
                errno = EFBIG;
                return false;
            }
            bytes.resize(have + std::min<size_t>(65536, maxBytes - have));
        }
        ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            bytes.clear();
            errno = saved;
            return false;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    ::close(fd);
    return true;
}

}  // namespace tz::machine
