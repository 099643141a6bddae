// CopyFile: both files opened through CreateFile's rules (sharing, links,
// hidden and system files), the data moved by the kernel.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine/beneath.h"
#include "platform/machine/files.h"
#include "platform/machine/files_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/object_store.h"

namespace tz::files {
namespace {

// Only these three attributes carry over. Hidden and system are given when the target is created;
// read-only is applied only after the data and times are written.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Closes a handle of CreateFile when the copy is done with it.
class Held {
public:
    // Takes ownership of a CreateFile handle. INVALID_HANDLE_VALUE means there is nothing to
    // close, so a failed open needs no special case.
    explicit Held(HANDLE h) : h_(h) {}
    ~Held() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    HANDLE get() const { return h_; }
    // Closes early and marks the handle spent, so the destructor does not close it again; Copy
    // needs the target closed before it unlinks it.
    void Close() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

// Moves every byte from `in` to `out`; 0 or the errno of the failure. The
// kernel copies within a file system, sendfile and then plain reads and
// writes where it cannot.
int CopyData(int in, int out) {
    // Each call asks for up to 1 GiB; the loop repeats until a call returns 0 at the end of the
    // source.
    constexpr size_t kChunk = size_t{1} << 30;
    bool kernelCopy = true;
    bool sendFile = true;
    for (;;) {
        ssize_t n = -1;
        // With null offsets every method advances the descriptors' own positions, so switching
        // from copy_file_range to sendfile, and then to read and write, midway neither repeats nor
        // skips bytes.
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else if (sendFile) {
            n = ::sendfile(out, in, nullptr, kChunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                sendFile = false;
                continue;
            }
        } else {
            char buffer[65536];
            n = ::read(in, buffer, sizeof buffer);
            // A short write resumes at the first unwritten byte; EINTR retries the same write.
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                done += w;
            }
        }
        // Every method returns 0 at the end of the source; EINTR from any of them loops and tries
        // again.
        if (n == 0) return 0;
        if (n < 0 && errno != EINTR) return errno;
    }
}

BOOL Copy(const std::string& from, const std::string& to, BOOL failIfExists) {
    if (const DWORD fault = tz::fault::Take("CopyFile")) return Fail(fault);
    if (from.empty() || to.empty()) return Fail(ERROR_PATH_NOT_FOUND);

    // A failed OpenHostFile has already set the last error, so FALSE is returned as it stands.
    Held source(OpenHostFile(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
    if (source.get() == INVALID_HANDLE_VALUE) return FALSE;
    const int in = DescriptorOf(source.get());
    struct stat sourceStat;
    if (::fstat(in, &sourceStat) != 0) return Fail(ErrorOf(errno, from));
    const DWORD attributes = AttributesOf(from, sourceStat) & kCopiedAttributes;

    struct stat targetStat;
    // An existing target is checked before it is opened: a folder, or a hidden or read-only file,
    // refuses the copy with ERROR_ACCESS_DENIED even when overwriting is allowed.
    if (tz::machine::beneath::Stat(to, targetStat, true) == 0) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(targetStat.st_mode) ||
            (AttributesOf(to, targetStat) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY)))
            return Fail(ERROR_ACCESS_DENIED);
    }
    // With share mode 0 no other opener shares the target while the copy is made.
    Held target(OpenHostFile(to, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                             attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)));
    if (target.get() == INVALID_HANDLE_VALUE) return FALSE;
    const int out = DescriptorOf(target.get());

    int error = CopyData(in, out);
    if (error == 0) {
        // The copy has the source's last write time; it was read and made now.
        const struct timespec times[2] = {{0, UTIME_NOW}, sourceStat.st_mtim};
        if (::futimens(out, times) != 0) error = errno;
    }
    if (error == 0 && (attributes & FILE_ATTRIBUTE_READONLY)) {
        struct stat made;
        // 07555 clears the three write bits (0222) and keeps the rest of the mode, so the copy
        // becomes read-only for everyone.
        if (::fstat(out, &made) != 0 || ::fchmod(out, made.st_mode & 07555) != 0) error = errno;
    }
    if (error != 0) {
        // No half-made target stays behind.
        target.Close();
        tz::machine::beneath::Unlink(to);
        tz::machine::objects::Forget(to);
        // Running out of space (ENOSPC, EDQUOT, EFBIG) becomes ERROR_DISK_FULL; any other errno is
        // mapped by ErrorOf for the target's path.
        return Fail(error == ENOSPC || error == EDQUOT || error == EFBIG ? ERROR_DISK_FULL : ErrorOf(error, to));
    }
    // The last error is cleared explicitly on success.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace
}  // namespace tz::files

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    // A null name fails as a missing path before either name is turned into a host path.
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr) return tz::files::Fail(ERROR_PATH_NOT_FOUND);
    return tz::files::Copy(tz::machine::FileHostPath(lpExistingFileName), tz::machine::FileHostPath(lpNewFileName),
                           bFailIfExists);
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr) return tz::files::Fail(ERROR_PATH_NOT_FOUND);
    return tz::files::Copy(tz::machine::FileHostPathA(lpExistingFileName), tz::machine::FileHostPathA(lpNewFileName),
                           bFailIfExists);
}
