#include "platform/machine/state_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"

namespace tz::machine {

StateLock::StateLock(const std::string& lockFile) {
    if (lockFile.empty()) return;
    // Not inherited: a program started meanwhile must not keep the lock. The
    // folders are made only when the lock file's folder is not there yet.
    const auto open = [&] { return beneath::Open(lockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666); };
    fd_ = open();
    if (fd_ < 0 && errno == ENOENT && MakeParentDirs(lockFile)) fd_ = open();
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

StateLock::~StateLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tz::machine
