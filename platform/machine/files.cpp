// Files of the machine: CreateFile and the calls on its handles, over the
// machine root.
//
// A handle is a heap object kept in a table of live handles; every call looks
// the handle up there before touching it, so a closed or foreign handle is
// refused without being dereferenced. The table also carries the Windows
// sharing rules within this process: a new open of a file (same device and
// inode) is checked against every handle open on it, access against share
// mode both ways. Across processes a handle holds a flock on its descriptor,
// exclusive when it shares neither reading nor writing and shared otherwise,
// so that a file opened without sharing cannot be opened by another process
// either. Handles that neither read nor write take part in neither.
#include "platform/machine/files.h"
#include "platform/machine/events.h"
#include "platform/machine/files_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/machine/mutex.h"
#include "platform/machine/object_store.h"
#include "platform/machine/upper_rooms.h"
#include "platform/text/text.h"

namespace tz::files {
namespace {

constexpr DWORD kDataAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr uint32_t kFileMagic = 0x454C4946;  // "FILE"

struct File {
    uint32_t magic = kFileMagic;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    DWORD access = 0;  // GENERIC_READ, GENERIC_WRITE
    DWORD share = 0;   // FILE_SHARE_*

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        magic = 0;
        if (fd >= 0) ::close(fd);
    }
};

// The live handles. A call holds its own reference while it works, so a
// CloseHandle on another thread cannot pull the descriptor from under it.
std::mutex g_lock;
std::map<const void*, std::shared_ptr<File>>& Live() {
    static std::map<const void*, std::shared_ptr<File>> live;
    return live;
}

std::shared_ptr<File> Find(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Live().find(h);
    if (it == Live().end() || it->second->magic != kFileMagic) return nullptr;
    return it->second;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

HANDLE FailHandle(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

namespace beneath = tz::machine::beneath;

bool IsLink(const std::string& host) {
    struct stat st;
    return beneath::Stat(host, st, false) == 0 && S_ISLNK(st.st_mode);
}

// A missing entry: the file when its folder is there, else the path.
DWORD MissingError(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    struct stat st;
    if (slash != std::string::npos && beneath::Stat(host.substr(0, slash), st, true) == 0 && S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

DWORD ErrorFromErrno(int error, const std::string& host) {
    switch (error) {
        case ENOENT: return MissingError(host);
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return ERROR_PATH_NOT_FOUND;
        case EXDEV: return ERROR_ACCESS_DENIED;  // the path would leave the machine
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_ACCESS_DENIED;  // EACCES, EPERM, EISDIR, EROFS, ...
    }
}

// The Windows share check of a new open against one that is held.
bool Conflicts(const File& held, DWORD access, DWORD share) {
    if ((held.access & kDataAccess) == 0 || (access & kDataAccess) == 0) return false;
    if ((access & GENERIC_READ) && !(held.share & FILE_SHARE_READ)) return true;
    if ((access & GENERIC_WRITE) && !(held.share & FILE_SHARE_WRITE)) return true;
    if ((held.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
    if ((held.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
    return false;
}

// Opens or creates the host file as the disposition says, never outside the
// machine root. Sets `existed` when the name was there before (a link
// replaced counts as there). A file that has other names (hard links) is
// never written through: truncating dispositions put a new file in its
// place, the others refuse to write.
int OpenForDisposition(const std::string& host, int mode, DWORD disposition, bool noFollow, bool& existed,
                       DWORD& error) {
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    const int flags = mode | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
    bool linkReplaced = false;
    // Another process may create or remove the name between the steps; a few
    // rounds settle it.
    for (int round = 0; round < 8; ++round) {
        if (disposition != CREATE_NEW) {
            const int fd = beneath::Open(host, flags);
            struct stat st;
            if (fd >= 0 && (mode == O_RDONLY || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1)) {
                existed = true;
                return fd;
            }
            const int e = fd >= 0 ? EMLINK : errno;
            if (fd >= 0) ::close(fd);
            if (e == EMLINK || (e == ELOOP && noFollow && IsLink(host))) {
                // A link is never followed, a file of other names never
                // written through. Replacing the name puts a new file in its
                // place, so a planted link cannot redirect the write; the
                // link itself has no data that could be opened here.
                if (!truncates) {
                    error = ERROR_ACCESS_DENIED;
                    return -1;
                }
                if (beneath::Unlink(host) != 0 && errno != ENOENT) {
                    error = ErrorFromErrno(errno, host);
                    return -1;
                }
                linkReplaced = true;
            } else if (e != ENOENT) {
                error = ErrorFromErrno(e, host);
                return -1;
            } else if (disposition == OPEN_EXISTING || (disposition == TRUNCATE_EXISTING && !linkReplaced)) {
                error = MissingError(host);
                return -1;
            }
        }
        // A new name takes the right to add a file to its folder.
        struct stat existing;
        if (beneath::Stat(host, existing, false) != 0 && errno == ENOENT) {
            if (const DWORD denied = tz::machine::upper::AddFileAccess(host.substr(0, host.find_last_of('/')))) {
                error = denied;
                return -1;
            }
        }
        // O_EXCL never follows a link at the last component.
        const int fd = beneath::Open(host, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            existed = linkReplaced;
            return fd;
        }
        const int e = errno;
        if (e != EEXIST) {
            error = ErrorFromErrno(e, host);
            return -1;
        }
        if (disposition == CREATE_NEW) {
            error = ERROR_FILE_EXISTS;
            return -1;
        }
        if (!noFollow && IsLink(host)) {
            // A link to a missing file: the file it names is made.
            const int made = beneath::Open(host, flags | O_CREAT, 0666);
            if (made >= 0) {
                existed = false;
                return made;
            }
            error = ErrorFromErrno(errno, host);
            return -1;
        }
        // Made by someone else in between: open it as an existing file.
    }
    error = ERROR_ACCESS_DENIED;
    return -1;
}

HANDLE Open(const std::string& host, DWORD access, DWORD share, DWORD disposition, DWORD flagsAndAttributes) {
    if (host.empty()) return FailHandle(ERROR_PATH_NOT_FOUND);
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return FailHandle(ERROR_INVALID_PARAMETER);
    // Truncating needs a handle that may write.
    if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) return FailHandle(ERROR_INVALID_PARAMETER);

    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0 || truncates;
    const int mode = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    const bool noFollow = (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;

    bool existed = false;
    DWORD error = 0;
    auto file = std::make_shared<File>();
    file->fd = OpenForDisposition(host, mode, disposition, noFollow, existed, error);
    if (file->fd < 0) return FailHandle(error);

    struct stat st;
    if (::fstat(file->fd, &st) != 0) return FailHandle(ErrorFromErrno(errno, host));
    if (!S_ISREG(st.st_mode)) return FailHandle(ERROR_ACCESS_DENIED);  // folders and devices are not files here
    ::fcntl(file->fd, F_SETFL, ::fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
    file->device = st.st_dev;
    file->inode = st.st_ino;
    file->access = access & kDataAccess;
    file->share = share;

    // A hidden or system file is overwritten only by a caller that asks for
    // those attributes again; the file then has the attributes asked for.
    const bool overwrites = truncates && existed;
    DWORD kept = 0;
    if (overwrites) {
        kept = tz::machine::objects::Read(host, st.st_ino).attributes;
        if (kept & ~flagsAndAttributes & kKeptAttributes) return FailHandle(ERROR_ACCESS_DENIED);
    }

    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (const auto& [key, held] : Live())
            if (held->device == file->device && held->inode == file->inode && Conflicts(*held, access, share))
                return FailHandle(ERROR_SHARING_VIOLATION);
        if (file->access != 0) {
            const bool exclusive = (share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == 0;
            if (::flock(file->fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
                return FailHandle(errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
        }
        // Only now, with the sharing settled, may the old content go.
        if (truncates && existed && ::ftruncate(file->fd, 0) != 0) return FailHandle(ErrorFromErrno(errno, host));
        Live().emplace(file.get(), file);
    }
    // Whatever was kept under the name of a new file belonged to an earlier one.
    if (!existed) tz::machine::objects::Forget(host);
    if (!existed && (flagsAndAttributes & FILE_ATTRIBUTE_READONLY))
        ::fchmod(file->fd, st.st_mode & 07555);  // the new handle may still write
    const DWORD wanted = flagsAndAttributes & kKeptAttributes;
    if ((!existed || overwrites) && wanted != kept)
        tz::machine::objects::Change(host, [wanted](tz::machine::objects::Kept& k) { k.attributes = wanted; });
    const bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return file.get();
}

// Whether a handle blocks deleting or renaming the file: one of this process
// opened for data without FILE_SHARE_DELETE, or another process's handle
// without sharing (which holds an exclusive lock). Called with g_lock held.
bool HeldAgainstDelete(const std::string& host, const struct stat& st) {
    for (const auto& [key, held] : Live())
        if (held->device == st.st_dev && held->inode == st.st_ino && (held->access & kDataAccess) != 0 &&
            !(held->share & FILE_SHARE_DELETE))
            return true;
    // Another process's handle without sharing holds an exclusive lock.
    const int fd = beneath::Open(host, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

BOOL Delete(const std::string& host) {
    if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (const DWORD fault = tz::fault::Take("DeleteFile")) return Fail(fault);
    struct stat st;
    if (beneath::Stat(host, st, false) != 0) return Fail(ErrorFromErrno(errno, host));
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);

    // A link is deleted itself, whatever it points to.
    std::lock_guard<std::mutex> hold(g_lock);
    if (!S_ISLNK(st.st_mode) && HeldAgainstDelete(host, st)) return Fail(ERROR_SHARING_VIOLATION);
    if (beneath::Unlink(host) != 0) return Fail(ErrorFromErrno(errno, host));
    tz::machine::objects::Forget(host);
    return TRUE;
}

BOOL Move(const std::string& from, const std::string& to, DWORD flags) {
    if (from.empty() || to.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (const DWORD fault = tz::fault::Take("MoveFileEx"); fault != 0) return Fail(fault);
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0) return Fail(ErrorFromErrno(errno, from));
    std::lock_guard<std::mutex> hold(g_lock);
    if (!S_ISLNK(source.st_mode) && HeldAgainstDelete(from, source)) return Fail(ERROR_SHARING_VIOLATION);
    struct stat target;
    if (::lstat(to.c_str(), &target) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(target.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (!S_ISLNK(target.st_mode) && HeldAgainstDelete(to, target)) return Fail(ERROR_SHARING_VIOLATION);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail(ErrorFromErrno(errno, to));
    if (from != to) tz::machine::objects::Move(from, to);
    return TRUE;
}

}  // namespace

int OpenFileCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int>(Live().size());
}

HANDLE OpenHostFile(const std::string& host, DWORD access, DWORD share, DWORD disposition, DWORD flagsAndAttributes) {
    return Open(host, access, share, disposition, flagsAndAttributes);
}

int DescriptorOf(HANDLE file) {
    const auto found = Find(file);
    return found ? found->fd : -1;
}

DWORD ErrorOf(int error, const std::string& host) { return ErrorFromErrno(error, host); }

}  // namespace tz::files

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* /*lpSecurityAttributes*/,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE /*hTemplateFile*/) {
    if (const DWORD error = tz::fault::Take("CreateFile")) return tz::files::FailHandle(error);
    if (lpFileName == nullptr) return tz::files::FailHandle(ERROR_PATH_NOT_FOUND);
    if (tz::machine::upper::IsDevicePath(lpFileName))
        return tz::machine::upper::OpenDevice(lpFileName, dwDesiredAccess, dwCreationDisposition,
                                              dwFlagsAndAttributes);
    return tz::files::Open(tz::machine::FileHostPath(lpFileName), dwDesiredAccess, dwShareMode, dwCreationDisposition,
                           dwFlagsAndAttributes);
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* /*lpSecurityAttributes*/,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE /*hTemplateFile*/) {
    if (const DWORD error = tz::fault::Take("CreateFile")) return tz::files::FailHandle(error);
    if (lpFileName == nullptr) return tz::files::FailHandle(ERROR_PATH_NOT_FOUND);
    if (const std::u16string wide = tz::text::Cp936ToUtf16(lpFileName); tz::machine::upper::IsDevicePath(wide))
        return tz::machine::upper::OpenDevice(wide, dwDesiredAccess, dwCreationDisposition, dwFlagsAndAttributes);
    return tz::files::Open(tz::machine::FileHostPathA(lpFileName), dwDesiredAccess, dwShareMode, dwCreationDisposition,
                           dwFlagsAndAttributes);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              void* lpOverlapped) {
    using tz::files::Fail;
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    if (const DWORD error = tz::fault::Take("ReadFile")) return Fail(error);
    const auto file = tz::files::Find(hFile);
    BOOL deviceResult = FALSE;
    if (!file && tz::machine::upper::ReadDevice(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead,
                                                lpOverlapped, deviceResult))
        return deviceResult;
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    // Handles here are synchronous: no overlapped reads.
    if (lpOverlapped != nullptr || lpNumberOfBytesRead == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (lpBuffer == nullptr && nNumberOfBytesToRead > 0) return Fail(ERROR_INVALID_PARAMETER);
    if (!(file->access & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED);

    // As much as asked for, fewer only at the end of the file.
    auto* out = static_cast<char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = ::read(file->fd, out + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *lpNumberOfBytesRead = done;
            return Fail(tz::files::ErrorFromErrno(errno, ""));
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               void* lpOverlapped) {
    using tz::files::Fail;
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    if (const DWORD error = tz::fault::Take("WriteFile")) return Fail(error);
    const auto file = tz::files::Find(hFile);
    BOOL deviceResult = FALSE;
    if (!file && tz::machine::upper::WriteDevice(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten,
                                                 lpOverlapped, deviceResult))
        return deviceResult;
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (lpOverlapped != nullptr || lpNumberOfBytesWritten == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (lpBuffer == nullptr && nNumberOfBytesToWrite > 0) return Fail(ERROR_INVALID_PARAMETER);
    if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);

    const auto* in = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = ::write(file->fd, in + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *lpNumberOfBytesWritten = done;
            return Fail(tz::files::ErrorFromErrno(errno, ""));
        }
        done += static_cast<DWORD>(n);
    }
    *lpNumberOfBytesWritten = done;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    const auto file = tz::files::Find(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        SetLastError(tz::files::ErrorFromErrno(errno, ""));
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    const auto low = static_cast<DWORD>(size);
    // A size whose low half looks like the failure value is told apart by
    // the last error.
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return low;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    const auto file = tz::files::Find(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (dwMoveMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without the high half the distance is a signed 32-bit value.
    int64_t distance = lDistanceToMove;
    if (lpDistanceToMoveHigh != nullptr)
        distance = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                        static_cast<uint32_t>(lDistanceToMove));
    off_t base = 0;
    if (dwMoveMethod != FILE_BEGIN) {
        base = ::lseek(file->fd, 0, kWhence[dwMoveMethod]);
        if (base < 0) {
            SetLastError(tz::files::ErrorFromErrno(errno, ""));
            return INVALID_SET_FILE_POINTER;
        }
    }
    if (static_cast<int64_t>(base) + distance < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t at = ::lseek(file->fd, static_cast<off_t>(static_cast<int64_t>(base) + distance), SEEK_SET);
    if (at < 0) {
        SetLastError(tz::files::ErrorFromErrno(errno, ""));
        return INVALID_SET_FILE_POINTER;
    }
    const auto position = static_cast<uint64_t>(at);
    if (lpDistanceToMoveHigh != nullptr) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    const auto low = static_cast<DWORD>(position);
    // A position whose low half looks like the failure value is told apart
    // by the last error.
    if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL CloseHandle(HANDLE hObject) {
    if (tz::events::Close(hObject) || tz::machine::upper::CloseDevice(hObject) ||
        tz::machine::upper::CloseProcessHandle(hObject))
        return TRUE;
    std::shared_ptr<tz::files::File> file;
    {
        std::lock_guard<std::mutex> hold(tz::files::g_lock);
        const auto it = tz::files::Live().find(hObject);
        if (hObject == nullptr) return tz::files::Fail(ERROR_INVALID_HANDLE);
        if (it == tz::files::Live().end())
            return tz::mutex::Close(hObject) ? TRUE : tz::files::Fail(ERROR_INVALID_HANDLE);
        file = std::move(it->second);
        tz::files::Live().erase(it);
    }
    // The descriptor closes (and its lock goes) with the last reference.
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
    if (lpFileName == nullptr) return tz::files::Fail(ERROR_PATH_NOT_FOUND);
    return tz::files::Delete(tz::machine::FileHostPath(lpFileName));
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (lpFileName == nullptr) return tz::files::Fail(ERROR_PATH_NOT_FOUND);
    return tz::files::Delete(tz::machine::FileHostPathA(lpFileName));
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr) return tz::files::Fail(ERROR_PATH_NOT_FOUND);
    return tz::files::Move(tz::machine::FileHostPath(lpExistingFileName), tz::machine::FileHostPath(lpNewFileName),
                           dwFlags);
}

namespace tz::files {

DWORD AttributesOf(const std::string& host, const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((st.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    attributes |= tz::machine::objects::Read(host, st.st_ino).attributes;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

namespace {

DWORD GetAttributes(const std::string& host) {
    struct stat st;
    if (host.empty() || beneath::Stat(host, st, true) != 0) {
        SetLastError(host.empty() ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, host));
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(host, st);
}

BOOL SetAttributes(const std::string& host, DWORD attributes) {
    if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (const DWORD fault = tz::fault::Take("SetFileAttributes")) return Fail(fault);
    // Opened below the root, so that the change reaches no file outside it.
    const int fd = beneath::Open(host, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fail(ErrorFromErrno(errno, host));
    struct stat st;
    BOOL ok = ::fstat(fd, &st) == 0;
    // Write permission follows the read-only attribute; the owner keeps the
    // permissions it had otherwise.
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(0222);
    else
        mode |= S_IWUSR;
    if (ok && mode != (st.st_mode & 07777)) ok = ::fchmod(fd, mode) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) return Fail(ErrorFromErrno(error, host));
    const DWORD wanted = attributes & kKeptAttributes;
    if (tz::machine::objects::Read(host, st.st_ino).attributes != wanted &&
        !tz::machine::objects::Change(host, [wanted](tz::machine::objects::Kept& k) { k.attributes = wanted; }))
        return Fail(ERROR_ACCESS_DENIED);
    return TRUE;
}

BOOL MakeDirectory(const std::string& host) {
    if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (const DWORD fault = tz::fault::Take("CreateDirectory")) return Fail(fault);
    if (beneath::MakeDir(host, 0777) == 0) {
        // Whatever was kept under this name belonged to an earlier object.
        tz::machine::objects::Forget(host);
        return TRUE;
    }
    switch (errno) {
        case EEXIST: return Fail(ERROR_ALREADY_EXISTS);
        case ENOENT: return Fail(ERROR_PATH_NOT_FOUND);
        default: return Fail(ErrorFromErrno(errno, host));
    }
}

bool IsDriveRoot(const std::string& host) {
    const std::string root = tz::machine::Root();
    return host.size() == root.size() + 2 && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/';
}

BOOL RemoveFolder(const std::string& host) {
    if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (const DWORD fault = tz::fault::Take("RemoveDirectory")) return Fail(fault);
    struct stat st;
    if (beneath::Stat(host, st, false) != 0) return Fail(ErrorFromErrno(errno, host));
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder is removed itself, never what it points to.
        struct stat target;
        if (beneath::Stat(host, target, true) != 0 || !S_ISDIR(target.st_mode)) return Fail(ERROR_DIRECTORY);
        if (beneath::Unlink(host) != 0) return Fail(ErrorFromErrno(errno, host));
        tz::machine::objects::Forget(host);
        return TRUE;
    }
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (IsDriveRoot(host) || (st.st_mode & 0222) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (beneath::RemoveDir(host) != 0)
        return Fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno, host));
    tz::machine::objects::Forget(host);
    return TRUE;
}

std::string FileHost(LPCWSTR name) { return name != nullptr ? tz::machine::FileHostPath(name) : std::string(); }
std::string FileHost(LPCSTR name) { return name != nullptr ? tz::machine::FileHostPathA(name) : std::string(); }

}  // namespace
}  // namespace tz::files

DWORD GetFileAttributesW(LPCWSTR lpFileName) { return tz::files::GetAttributes(tz::files::FileHost(lpFileName)); }
DWORD GetFileAttributesA(LPCSTR lpFileName) { return tz::files::GetAttributes(tz::files::FileHost(lpFileName)); }

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    return tz::files::SetAttributes(tz::files::FileHost(lpFileName), dwFileAttributes);
}
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    return tz::files::SetAttributes(tz::files::FileHost(lpFileName), dwFileAttributes);
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, void* /*lpSecurityAttributes*/) {
    return tz::files::MakeDirectory(tz::files::FileHost(lpPathName));
}
BOOL CreateDirectoryA(LPCSTR lpPathName, void* /*lpSecurityAttributes*/) {
    return tz::files::MakeDirectory(tz::files::FileHost(lpPathName));
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) { return tz::files::RemoveFolder(tz::files::FileHost(lpPathName)); }
BOOL RemoveDirectoryA(LPCSTR lpPathName) { return tz::files::RemoveFolder(tz::files::FileHost(lpPathName)); }

namespace {

template <typename Char>
UINT CopyFolder(const std::basic_string<Char>& folder, Char* buffer, UINT size) {
    const auto needed = static_cast<UINT>(folder.size() + 1);
    if (buffer == nullptr || size < needed) return needed;
    std::memcpy(buffer, folder.c_str(), needed * sizeof(Char));
    return needed - 1;
}

UINT FailFolder(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    if (const DWORD fault = tz::fault::Take("GetWindowsDirectory")) return FailFolder(fault);
    return CopyFolder(tz::machine::WindowsDirectory(), lpBuffer, uSize);
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    if (const DWORD fault = tz::fault::Take("GetWindowsDirectory")) return FailFolder(fault);
    return CopyFolder(tz::text::Utf16ToCp936(tz::machine::WindowsDirectory()), lpBuffer, uSize);
}

UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return CopyFolder(tz::machine::SystemDirectory(), lpBuffer, uSize);
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return CopyFolder(tz::text::Utf16ToCp936(tz::machine::SystemDirectory()), lpBuffer, uSize);
}
