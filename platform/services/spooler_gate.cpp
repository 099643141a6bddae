// Whether the print spooler service runs, asked at the entry of every
// spooler call. A print makes many calls, so the store is read again only
// when its file is another one than the one read last.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

#include "platform/machine/beneath.h"
#include "platform/machine/clock.h"
#include "platform/services/service_store.h"

namespace tz::services {
namespace {

constexpr char16_t kSpooler[] = u"Spooler";
constexpr size_t kMaxStoreBytes = 4 << 20;

struct Seen {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    // The file was changed in the same tick of the file system's clock as it
    // was read: a later change within that tick could leave size and time
    // alike, so such a reading is not trusted for the next call.
    bool racy = true;
    std::optional<internal::ServiceRecord> spooler;
};

std::mutex g_lock;
Seen g_seen;

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Unchanged(const Seen& seen, const std::string& path, const struct stat& st) {
    return !seen.racy && seen.path == path && seen.device == st.st_dev && seen.inode == st.st_ino &&
           seen.size == st.st_size && seen.modified.tv_sec == st.st_mtim.tv_sec &&
           seen.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// Reads the store from one open file, so that what is kept and the file's
// identity belong together.
void Reload(const std::string& path, Seen& seen) {
    seen = Seen{};
    seen.path = path;
    timespec readAt{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &readAt);
    const int fd = tz::machine::beneath::Open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxStoreBytes;
    if (ok) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!ok) return;
    internal::Store store = internal::ParseStore(text);
    if (const internal::ServiceRecord* spooler = store.Find(kSpooler)) seen.spooler = *spooler;
    seen.device = st.st_dev;
    seen.inode = st.st_ino;
    seen.size = st.st_size;
    seen.modified = st.st_mtim;
    seen.racy = !Before(st.st_mtim, readAt);
}

}  // namespace

bool SpoolerRunning() {
    const std::string path = internal::StorePath();
    if (path.empty()) return true;
    struct stat st;
    std::lock_guard<std::mutex> hold(g_lock);
    if (::stat(path.c_str(), &st) != 0) {
        g_seen = Seen{};
        return true;  // no store: no Spooler has been defined
    }
    if (!Unchanged(g_seen, path, st)) Reload(path, g_seen);
    if (!g_seen.spooler) return true;
    return internal::ProgressAt(*g_seen.spooler, GetTickCount()).state == SERVICE_RUNNING;
}

}  // namespace tz::services
