// An exclusive lock on a store of the machine, across its processes: flock
// on a lock file below the root, held for the lifetime of the object and
// gone with the process that holds it. Not for nesting on one lock file
// within a thread.
#pragma once

#include <string>

#include "platform/base/base.h"

namespace tz::machine {

class TZ_EXPORT StateLock {
public:
    // `lockFile` is a host path below the root (StatePath); its folders are
    // made. An empty path, or one that cannot be opened, holds nothing.
    explicit StateLock(const std::string& lockFile);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    bool held() const { return fd_ >= 0; }
    // The lock file, open while the lock is held (-1 otherwise).
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace tz::machine
