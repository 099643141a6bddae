/*
 * Gives this process file handles on USB printer device paths. Open turns a path into a printer
 * found by FindUsbPrinter and connects to it: the host device node for a real printer, a Unix
 * stream socket for a simulated one. Shared handles on the same path use one Connection through a
 * map of weak pointers, so the descriptor closes when the last such handle goes. Handles() owns
 * every DeviceHandle, keyed by its address, and that address is the HANDLE given out. Reads and
 * writes are either synchronous, bounded by IoTimeout, or overlapped: what can be done at once is
 * done, and the rest is attached to the caller's event through tz::events, which CancelIo and
 * Close detach after marking the pending operation cancelled.
 */
#include "platform/devices/device_files.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/devices/usb_devices.h"
#include "platform/machine/events.h"
#include "platform/machine/files.h"
#include "platform/machine/upper_rooms.h"
#include "platform/text/text.h"

namespace tz::devices {
namespace {

// Used when SetIoTimeout gave nothing and the environment variable gives no positive number.
constexpr DWORD kDefaultTimeout = 30000;
constexpr auto kBusyRetry = std::chrono::milliseconds(5);
// 0 means unset, so IoTimeout falls back to the environment and then to kDefaultTimeout.
std::atomic<DWORD> g_timeout{0};

// One connection to a device, shared by the handles of this process on it.
struct Connection {
    // A nonblocking descriptor: the device node or a connected socket. The destructor closes it
    // when the last shared_ptr to the connection goes.
    int fd = -1;
    bool simulated = false;
    // Set only when a shared Open enters the connection in Connections(); Close uses it to erase
    // the map entry, and an empty key means there is no entry.
    std::string key;  // the device path in lower case
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

// A pending overlapped read.
struct PendingRead {
    // Serializes the attached completion function with CancelIo and Close. Pending writes use this
    // type too.
    std::mutex lock;
    // Once this is set, the attached function returns false without touching the caller's buffer
    // or OVERLAPPED again.
    bool cancelled = false;
};

// pending and pendingEvent describe the last overlapped operation started on the handle; a new one
// replaces them.
struct DeviceHandle {
    std::shared_ptr<Connection> connection;
    DWORD access = 0;
    bool overlapped = false;
    std::shared_ptr<PendingRead> pending;
    HANDLE pendingEvent = nullptr;
};

// Guards both Connections() and Handles().
std::mutex g_lock;
// Weak pointers, so the map never keeps a connection alive; Close erases entries that have
// expired.
std::map<std::string, std::weak_ptr<Connection>>& Connections() {
    static std::map<std::string, std::weak_ptr<Connection>> connections;
    return connections;
}
// The map holds the only lasting owner of each handle; Close removes it.
std::map<const void*, std::shared_ptr<DeviceHandle>>& Handles() {
    static std::map<const void*, std::shared_ptr<DeviceHandle>> handles;
    return handles;
}

// Returns a copy of the shared_ptr, so the handle stays alive through the caller's use even if
// Close runs meanwhile.
std::shared_ptr<DeviceHandle> Find(HANDLE h) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Handles().find(h);
    return it == Handles().end() ? nullptr : it->second;
}

// Lower-cases ASCII only; bytes of multibyte UTF-8 characters pass unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

HANDLE FailHandle(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

int Connect(const UsbPrinter& device) {
    if (!device.simulated) return ::open(device.hostPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    sockaddr_un address{};
    // The address is zero-initialized, so a path shorter than sun_path keeps a terminating zero.
    if (device.hostPath.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    device.hostPath.copy(address.sun_path, device.hostPath.size());
    // A busy printer's backlog may be full for a moment (EAGAIN): tried
    // again within the device timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IoTimeout());
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        const int failure = errno;
        ::close(fd);
        // Each try uses a new socket. Any error other than EAGAIN, or EAGAIN after the deadline,
        // fails the connect.
        if (failure != EAGAIN || std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(kBusyRetry);
    }
}

// Waits for the descriptor to be ready, at most `milliseconds`.
bool WaitReady(int fd, short events, DWORD milliseconds) {
    pollfd p{fd, events, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Recomputes the time left after each EINTR, so the total wait stays within
        // `milliseconds`. Past the deadline it polls once with 0.
        const int n = ::poll(&p, 1, static_cast<int>(left.count() > 0 ? left.count() : 0));
        // Error or hang-up events also count as ready; the read or send that follows then reports
        // them.
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// Reads what is there, at most `size`: the count, 0 at the end of the
// connection, -1 when nothing is there yet or on an error.
ssize_t ReadSome(int fd, void* buffer, DWORD size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Sends what the descriptor takes now: the count, 0 when it takes nothing
// yet, -1 when the printer went away.
ssize_t SendSome(int fd, const char* data, DWORD size) {
    for (;;) {
        // MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE. A device node is not
        // a socket, so ENOTSOCK falls back to write.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, data, size);
        if (n > 0) return n;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // EAGAIN and a zero count both mean the printer takes nothing yet.
        return 0;
    }
}

// Sends from `done` on while the printer takes bytes, counting them in
// `done`: the last SendSome result (> 0 only when all is sent).
ssize_t SendWhileTaken(int fd, const char* data, DWORD size, DWORD& done) {
    // Starts at 1, so a call with done == size already reports success. Example: size 10, done 4,
    // and send takes 6 gives done 10 and returns 6; if send takes 3 and then EAGAIN, done is 7 and
    // the result is 0.
    ssize_t n = 1;
    while (done < size && (n = SendSome(fd, data + done, size - done)) > 0) done += static_cast<DWORD>(n);
    return n;
}

// An overlapped write: what the printer takes at once is sent now; the rest
// goes while the event is waited for, and the event is signalled when every
// byte went out (or the printer went away). CancelIo stops it.
BOOL OverlappedWrite(DeviceHandle& handle, const void* buffer, DWORD size, LPDWORD written, OVERLAPPED* ov) {
    if (ov->hEvent == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Resetting the event keeps a signal left over from an earlier operation from looking like
    // this one's completion.
    ResetEvent(ov->hEvent);
    ov->Internal = ERROR_IO_PENDING;
    ov->InternalHigh = 0;
    const int fd = handle.connection->fd;
    const auto* data = static_cast<const char*>(buffer);
    DWORD done = 0;
    const ssize_t n = SendWhileTaken(fd, data, size, done);
    // Finished or failed at once: the event is set as for a completed operation, so a caller
    // waiting on it does not block.
    if (done == size || n < 0) {
        ov->Internal = n < 0 ? ERROR_GEN_FAILURE : 0;
        ov->InternalHigh = done;
        if (written != nullptr) *written = done;
        SetEvent(ov->hEvent);
        if (n < 0) return Fail(ERROR_GEN_FAILURE);
        return TRUE;
    }
    // InternalHigh carries the progress; each run of the attached function resumes sending from
    // it.
    ov->InternalHigh = done;
    auto pending = std::make_shared<PendingRead>();
    handle.pending = pending;
    handle.pendingEvent = ov->hEvent;
    auto connection = handle.connection;
    // The function keeps the caller's data pointer and ov, so both must stay valid until
    // completion or cancellation. It returns true only once every byte is sent or the send failed.
    tz::events::AttachPending(ov->hEvent, [connection, pending, data, size, ov](DWORD milliseconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            {
                // The lock is held across the send, so CancelIo cannot mark the operation
                // cancelled while a send is in progress.
                std::lock_guard<std::mutex> hold(pending->lock);
                if (pending->cancelled) return false;
                DWORD done = static_cast<DWORD>(ov->InternalHigh);
                const ssize_t sent = SendWhileTaken(connection->fd, data, size, done);
                ov->InternalHigh = done;
                if (done == size || sent < 0) {
                    ov->Internal = sent < 0 ? ERROR_GEN_FAILURE : 0;
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Waits for room only for the time left of this call's bound, then sends again.
            if (left.count() <= 0 || !WaitReady(connection->fd, POLLOUT, static_cast<DWORD>(left.count())))
                return false;
        }
    });
    // FALSE with ERROR_IO_PENDING is how a pending operation is reported.
    return Fail(ERROR_IO_PENDING);
}

BOOL OverlappedRead(DeviceHandle& handle, void* buffer, DWORD size, LPDWORD read, OVERLAPPED* ov) {
    if (ov->hEvent == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    ResetEvent(ov->hEvent);
    ov->Internal = ERROR_IO_PENDING;
    ov->InternalHigh = 0;
    const int fd = handle.connection->fd;
    // A single nonblocking attempt. A result of 0 (end of connection) also completes the read at
    // once.
    const ssize_t now = ReadSome(fd, buffer, size);
    if (now >= 0) {
        // Done at once: the event is signalled as for a completed operation.
        ov->Internal = 0;
        ov->InternalHigh = static_cast<ULONG_PTR>(now);
        if (read != nullptr) *read = static_cast<DWORD>(now);
        SetEvent(ov->hEvent);
        return TRUE;
    }
    // Only EAGAIN and EWOULDBLOCK lead to a pending read; any other error fails now.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(ERROR_GEN_FAILURE);
    auto pending = std::make_shared<PendingRead>();
    handle.pending = pending;
    handle.pendingEvent = ov->hEvent;
    auto connection = handle.connection;
    // Checks for cancellation, waits without the lock so CancelIo is not blocked, then checks
    // again under the lock before writing into the buffer.
    tz::events::AttachPending(ov->hEvent, [connection, pending, buffer, size, ov](DWORD milliseconds) {
        {
            std::lock_guard<std::mutex> hold(pending->lock);
            if (pending->cancelled) return false;
        }
        if (!WaitReady(connection->fd, POLLIN, milliseconds)) return false;
        std::lock_guard<std::mutex> hold(pending->lock);
        if (pending->cancelled) return false;
        const ssize_t n = ReadSome(connection->fd, buffer, size);
        // Readiness without data: nothing completes yet.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        ov->Internal = n < 0 ? ERROR_GEN_FAILURE : 0;
        ov->InternalHigh = n < 0 ? 0 : static_cast<ULONG_PTR>(n);
        return true;
    });
    return Fail(ERROR_IO_PENDING);
}

BOOL SyncRead(DeviceHandle& handle, void* buffer, DWORD size, LPDWORD read) {
    if (read == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (size == 0) return TRUE;
    // A timeout is still success: *read stays 0, because Read zeroed it.
    if (!WaitReady(handle.connection->fd, POLLIN, IoTimeout())) return TRUE;  // nothing within the bound
    const ssize_t n = ReadSome(handle.connection->fd, buffer, size);
    // Readiness followed by EAGAIN also counts as success with 0 bytes.
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? TRUE : Fail(ERROR_GEN_FAILURE);
    *read = static_cast<DWORD>(n);
    return TRUE;
}

}  // namespace

void SetIoTimeout(DWORD milliseconds) { g_timeout = milliseconds; }

DWORD IoTimeout() {
    // SetIoTimeout comes first, then the environment variable, then the default. Example: "abc"
    // parses to 0, so 30000 is used.
    if (const DWORD set = g_timeout.load()) return set;
    if (const char* env = std::getenv("TZ9050LB_DEVICE_TIMEOUT_MS")) {
        const long v = std::strtol(env, nullptr, 10);
        if (v > 0) return static_cast<DWORD>(v);
    }
    return kDefaultTimeout;
}

int OpenDeviceCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int>(Handles().size());
}

bool IsDevicePath(const std::u16string& path) {
    return path.size() > 8 && (path.compare(0, 4, u"\\\\?\\") == 0 || path.compare(0, 4, u"\\\\.\\") == 0) &&
           (path[4] == u'u' || path[4] == u'U') && (path[5] == u's' || path[5] == u'S') &&
           (path[6] == u'b' || path[6] == u'B') && path[7] == u'#';
}

HANDLE Open(const std::u16string& widePath, DWORD access, DWORD disposition, DWORD flags, bool shared) {
    // Only OPEN_EXISTING; any other disposition is refused.
    if (disposition != OPEN_EXISTING) return FailHandle(ERROR_ACCESS_DENIED);
    std::string path = Lower(tz::text::Utf16ToUtf8(widePath));
    // Both prefixes become "\\?\", so the two spellings share one connection key.
    if (path.compare(0, 4, "\\\\.\\") == 0) path[2] = '?';
    for (const char* pipe : {"\\pipe00", "\\pipe01"}) {
        const size_t n = std::char_traits<char>::length(pipe);
        // A trailing "\pipe00" or "\pipe01" is dropped, so those names reach the printer's own
        // connection.
        if (path.size() > n && path.compare(path.size() - n, n, pipe) == 0) {
            path.resize(path.size() - n);
            break;
        }
    }
    auto handle = std::make_shared<DeviceHandle>();
    handle->access = access;
    handle->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // operator[] leaves an empty entry for a new path, and lock() on it gives null, which
        // leads to a new connect.
        if (shared) handle->connection = Connections()[path].lock();
    }
    if (!handle->connection) {
        UsbPrinter device;
        if (!FindUsbPrinter(path, device)) return FailHandle(ERROR_FILE_NOT_FOUND);
        // Connected without the lock: a busy printer may keep the connect
        // waiting, and the other handles of the process go on meanwhile.
        auto connection = std::make_shared<Connection>();
        connection->fd = Connect(device);
        if (connection->fd < 0) return FailHandle(ERROR_DEVICE_NOT_CONNECTED);
        connection->simulated = device.simulated;
        std::lock_guard<std::mutex> hold(g_lock);
        if (shared) {
            // Another thread may have connected in the meantime: its connection is shared.
            if (auto there = Connections()[path].lock()) {
                // The connection made here is then dropped, and its destructor closes its
                // descriptor.
                connection = std::move(there);
            } else {
                connection->key = path;
                Connections()[path] = connection;
            }
        }
        handle->connection = connection;
        Handles()[handle.get()] = handle;
        // The HANDLE value is the DeviceHandle's address, which is also the key in Handles().
        return handle.get();
    }
    std::lock_guard<std::mutex> hold(g_lock);
    Handles()[handle.get()] = handle;
    return handle.get();
}

HANDLE OpenOwnConnection(const std::u16string& devicePath, DWORD access, DWORD flags) {
    if (!IsDevicePath(devicePath)) return FailHandle(ERROR_FILE_NOT_FOUND);
    // Not shared: the handle gets its own descriptor even when other handles are open on the path,
    // and nothing is entered in Connections().
    return Open(devicePath, access, OPEN_EXISTING, flags, false);
}

bool Read(HANDLE h, void* buffer, DWORD size, LPDWORD read, void* overlapped, BOOL& result) {
    const auto handle = Find(h);
    // false means the HANDLE is not one of these devices; `result` is set only when true is
    // returned.
    if (!handle) return false;
    if (read != nullptr) *read = 0;
    if (!(handle->access & GENERIC_READ)) {
        result = Fail(ERROR_ACCESS_DENIED);
    } else if (buffer == nullptr && size > 0) {
        result = Fail(ERROR_INVALID_PARAMETER);
    } else if (overlapped != nullptr) {
        // An OVERLAPPED is accepted only on a handle opened with FILE_FLAG_OVERLAPPED.
        result = handle->overlapped ? OverlappedRead(*handle, buffer, size, read, static_cast<OVERLAPPED*>(overlapped))
                                    : Fail(ERROR_INVALID_PARAMETER);
    } else {
        result = SyncRead(*handle, buffer, size, read);
    }
    return true;
}

bool Write(HANDLE h, const void* buffer, DWORD size, LPDWORD written, void* overlapped, BOOL& result) {
    const auto handle = Find(h);
    if (!handle) return false;
    if (written != nullptr) *written = 0;
    if (!(handle->access & GENERIC_WRITE)) {
        result = Fail(ERROR_ACCESS_DENIED);
        return true;
    }
    if (buffer == nullptr && size > 0) {
        result = Fail(ERROR_INVALID_PARAMETER);
        return true;
    }
    if (overlapped != nullptr) {
        result = handle->overlapped
                     ? OverlappedWrite(*handle, buffer, size, written, static_cast<OVERLAPPED*>(overlapped))
                     : Fail(ERROR_INVALID_PARAMETER);
        return true;
    }
    // A synchronous write must report its count.
    if (written == nullptr) {
        result = Fail(ERROR_INVALID_PARAMETER);
        return true;
    }
    const int fd = handle->connection->fd;
    const auto* in = static_cast<const char*>(buffer);
    DWORD done = 0;
    result = TRUE;
    // Sends what the printer takes, then waits up to IoTimeout for room. Each wait gets the full
    // bound, so a slow printer can take several timeouts in all.
    while (done < size) {
        const ssize_t n = SendWhileTaken(fd, in, size, done);
        if (done == size) break;
        if (n < 0) {
            result = Fail(ERROR_GEN_FAILURE);  // the printer went away
            break;
        }
        if (!WaitReady(fd, POLLOUT, IoTimeout())) {
            result = Fail(ERROR_SEM_TIMEOUT);
            break;
        }
    }
    *written = done;
    return true;
}

bool Close(HANDLE h) {
    std::shared_ptr<DeviceHandle> handle;
    {
        // Removing the handle first means Find can no longer return it to new calls.
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = Handles().find(h);
        if (it == Handles().end()) return false;
        handle = std::move(it->second);
        Handles().erase(it);
    }
    if (handle->pending) {
        std::lock_guard<std::mutex> hold(handle->pending->lock);
        handle->pending->cancelled = true;
    }
    if (handle->pendingEvent != nullptr) tz::events::DetachPending(handle->pendingEvent);
    std::lock_guard<std::mutex> hold(g_lock);
    // Read before the reset, because the reset may destroy the connection.
    const std::string key = handle->connection->key;
    // Drops this handle's reference while holding g_lock; the connection goes once no other copy
    // holds it.
    handle.reset();
    auto& connections = Connections();
    const auto it = connections.find(key);
    // Erases the entry only when no handle holds the connection anymore.
    if (!key.empty() && it != connections.end() && it->second.expired()) connections.erase(it);
    return true;
}

namespace {

// CreateFile, ReadFile, WriteFile and CloseHandle of the ground floor reach
// the devices through its table.
HANDLE OpenShared(const std::u16string& path, DWORD access, DWORD disposition, DWORD flags) {
    return Open(path, access, disposition, flags);
}
// Registers at static initialization; the flag only forces the call to run.
[[maybe_unused]] const bool g_registered =
    tz::machine::upper::RegisterDeviceFiles({IsDevicePath, OpenShared, Read, Write, Close});

}  // namespace
}  // namespace tz::devices

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID /*lpInBuffer*/, DWORD /*nInBufferSize*/,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, void* lpOverlapped) {
    using tz::devices::Fail;
    if (lpBytesReturned != nullptr) *lpBytesReturned = 0;
    const auto handle = tz::devices::Find(hDevice);
    if (!handle) return Fail(ERROR_INVALID_HANDLE);
    // Answers only the 1284 id request, and only synchronously.
    if (dwIoControlCode != IOCTL_USBPRINT_GET_1284_ID || lpOverlapped != nullptr) return Fail(ERROR_NOT_SUPPORTED);
    if (lpOutBuffer == nullptr || lpBytesReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // A simulated printer's socket has no id request.
    if (handle->connection->simulated) return Fail(ERROR_NOT_SUPPORTED);
    // The kernel answers the same form: the length in two big-endian bytes, then the id.
    char id[1024] = {};
    // The buffer size is encoded in the request, so the kernel writes at most 1024 bytes.
    const unsigned long request = _IOC(_IOC_READ, 'P', 1, sizeof id);  // LPIOC_GET_DEVICE_ID
    if (::ioctl(handle->connection->fd, request, id) != 0) return Fail(ERROR_NOT_SUPPORTED);
    // Big-endian length from the first two bytes, limited to the buffer. Example: 0x00 0x2A gives
    // 42 bytes copied from id[0], the two length bytes included.
    const size_t length = std::min<size_t>((static_cast<uint8_t>(id[0]) << 8 | static_cast<uint8_t>(id[1])), sizeof id);
    // Fewer than 2 bytes cannot even hold the length.
    if (length < 2) return Fail(ERROR_GEN_FAILURE);
    if (nOutBufferSize < length) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpOutBuffer, id, length);
    *lpBytesReturned = static_cast<DWORD>(length);
    return TRUE;
}

BOOL CancelIo(HANDLE hFile) {
    const auto handle = tz::devices::Find(hFile);
    if (!handle) return tz::devices::Fail(ERROR_INVALID_HANDLE);
    // Marks the operation cancelled under its lock, so a completion function already running
    // finishes before this returns.
    if (handle->pending) {
        std::lock_guard<std::mutex> hold(handle->pending->lock);
        handle->pending->cancelled = true;
    }
    if (handle->pendingEvent != nullptr) tz::events::DetachPending(handle->pendingEvent);
    // Forgets the operation; the handle stays open, and TRUE is returned even when nothing was
    // pending.
    handle->pending.reset();
    handle->pendingEvent = nullptr;
    return TRUE;
}
