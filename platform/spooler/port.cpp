/*
 * Opens a printer port by its name and carries a job's bytes to it: a name USBnnn opens the USB
 * printer device, an IPv4 address opens a TCP connection, and a drive path creates a fresh file
 * beneath the machine's root. Port::Open tries the kinds in the same order as KindOfPort and hands
 * back a UsbPort or DescriptorPort behind Port's Write and ReadReply. A write that stalls is
 * waited on in slices of kStopSlice, asking the Port's stop check each slice and its waiting check
 * once the device timeout passes without progress. QueryPort opens a port, writes a request and
 * gathers the reply.
 */
#include "platform/spooler/port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/devices/device_files.h"
#include "platform/devices/device_tree.h"
#include "platform/devices/usb_devices.h"
#include "platform/machine/beneath.h"
#include "platform/machine/events.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::spooler {
namespace {

// Every address port connects to this TCP port on its host.
constexpr uint16_t kRawPort = 9100;
// Buffer size of one ReadReply; QueryPort also stops adding parts once its reply has reached this
// size.
constexpr size_t kMaxReply = 4096;
// How often a write that waits asks the stop check.
constexpr DWORD kStopSlice = 200;

// Exactly six characters, "USB" in any case, then three digits that are not all zero: "usb003"
// gives 3, while "USB000" and "USB12" are refused.
bool ParseUsbPort(const std::u16string& name, DWORD& number) {
    if (name.size() != 6) return false;
    const std::string n = tz::text::Utf16ToUtf8(name);
    if ((n[0] != 'U' && n[0] != 'u') || (n[1] != 'S' && n[1] != 's') || (n[2] != 'B' && n[2] != 'b')) return false;
    number = 0;
    for (size_t i = 3; i < 6; ++i) {
        if (n[i] < '0' || n[i] > '9') return false;
        number = number * 10 + static_cast<DWORD>(n[i] - '0');
    }
    return number != 0;
}

bool ParseAddress(const std::u16string& name, in_addr& address) {
    const std::string n = tz::text::Utf16ToUtf8(name);
    return !n.empty() && ::inet_pton(AF_INET, n.c_str(), &address) == 1;
}

// A drive letter, a colon and a backslash, as in "C:\out.prn"; "C:" or "C:out" is no file path.
bool IsFilePath(const std::u16string& name) {
    return name.size() >= 3 && ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z')) &&
           name[1] == u':' && name[2] == u'\\';
}

// Appends GetLastError, so it must be called before anything else can change the last error.
std::string LastError(const char* what) { return std::string(what) + " (error " + std::to_string(GetLastError()) + ")"; }

// A USB printer device through the device file calls: one open of the
// device path for writing and reading.
class UsbPort final : public Port {
public:
    // Manual-reset event shared by every read and write of this port; the destructor closes it
    // only when it was created.
    explicit UsbPort(HANDLE device) : device_(device) { event_ = CreateEventW(nullptr, TRUE, TRUE, nullptr); }
    ~UsbPort() override {
        CloseHandle(device_);
        if (event_ != nullptr) CloseHandle(event_);
    }
    // Overlapped, so that the wait for a printer that takes nothing is
    // sliced and the stop check is asked between the slices.
    bool Write(const void* bytes, size_t size, std::string& error) override {
        const auto* p = static_cast<const BYTE*>(bytes);
        while (size > 0) {
            const DWORD part = static_cast<DWORD>(std::min<size_t>(size, 1u << 20));
            DWORD written = 0;
            if (!WriteOnce(p, part, written, error)) return false;
            p += written;
            size -= written;
        }
        return true;
    }
    // One overlapped read of up to kMaxReply bytes; an error or a timeout gives an empty string,
    // and a timeout cancels the pending read first.
    std::string ReadReply(DWORD milliseconds) override {
        char buffer[kMaxReply];
        OVERLAPPED ov{};
        ov.hEvent = event_;
        DWORD read = 0;
        if (ReadFile(device_, buffer, sizeof buffer, &read, &ov)) return std::string(buffer, read);
        if (GetLastError() != ERROR_IO_PENDING) return "";
        if (WaitForSingleObject(event_, milliseconds) != WAIT_OBJECT_0) {
            CancelIo(device_);
            return "";
        }
        // InternalHigh holds the bytes the completed read transferred.
        return std::string(buffer, ov.InternalHigh);
    }

private:
    // A write that completes at once returns directly; a pending one is waited on in kStopSlice
    // slices, and any growth of InternalHigh counts as progress and restarts the quiet timer.
    bool WriteOnce(const BYTE* p, DWORD part, DWORD& written, std::string& error) {
        OVERLAPPED ov{};
        ov.hEvent = event_;
        if (WriteFile(device_, p, part, &written, &ov)) return true;
        if (GetLastError() != ERROR_IO_PENDING) {
            error = LastError("the USB printer went away");
            return false;
        }
        ULONG_PTR seen = ov.InternalHigh;
        auto quietSince = std::chrono::steady_clock::now();
        for (;;) {
            if (WaitForSingleObject(event_, kStopSlice) == WAIT_OBJECT_0) {
                written = static_cast<DWORD>(ov.InternalHigh);
                // Internal is the completion status; zero means the write succeeded.
                if (ov.Internal == 0) return true;
                error = "the USB printer went away (error " + std::to_string(ov.Internal) + ")";
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            if (ov.InternalHigh != seen) {
                seen = ov.InternalHigh;
                quietSince = now;
            }
            if (stop_ && stop_()) {
                CancelIo(device_);
                error = "stopped while the printer took nothing";
                return false;
            }
            // After the device timeout without progress the waiting check decides: absent or false
            // cancels and fails, true waits another full timeout.
            if (now - quietSince >= std::chrono::milliseconds(tz::devices::IoTimeout())) {
                if (!waiting_ || !waiting_()) {
                    CancelIo(device_);
                    error = "the USB printer took no data for " + std::to_string(tz::devices::IoTimeout()) + " ms";
                    return false;
                }
                quietSince = now;
            }
        }
    }

    HANDLE device_;
    HANDLE event_ = nullptr;
};

// A descriptor of our own: a TCP connection or a file.
class DescriptorPort final : public Port {
public:
    explicit DescriptorPort(int fd) : fd_(fd) {}
    ~DescriptorPort() override { ::close(fd_); }
    bool Write(const void* bytes, size_t size, std::string& error) override {
        const auto* p = static_cast<const char*>(bytes);
        while (size > 0) {
            // MSG_NOSIGNAL turns a closed connection into an EPIPE error instead of a signal; a
            // file descriptor answers ENOTSOCK, so the same bytes go through write instead.
            const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
            const ssize_t m = (n < 0 && errno == ENOTSOCK) ? ::write(fd_, p, size) : n;
            if (m > 0) {
                p += m;
                size -= static_cast<size_t>(m);
                continue;
            }
            if (m < 0 && errno == EINTR) continue;
            // The socket is non-blocking, so a full send buffer comes back as EAGAIN and is waited
            // out rather than blocking.
            if (m < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (WaitWritable(error)) continue;
                return false;
            }
            error = std::string("the printer went away: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    // Polls up to the given time, then makes one non-blocking recv; a timeout, a closed connection
    // or an error all give an empty string.
    std::string ReadReply(DWORD milliseconds) override {
        pollfd r{fd_, POLLIN, 0};
        if (::poll(&r, 1, static_cast<int>(milliseconds)) <= 0) return "";
        char buffer[kMaxReply];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }

private:
    // Waits until the printer takes bytes again, at most the device timeout,
    // asking the stop check between slices of the wait.
    bool WaitWritable(std::string& error) {
        // waited adds whole slices rather than measured time; with a bound of 1000 ms, five silent
        // polls of 200 ms reach it, then the waiting check may reset the count to zero.
        const DWORD bound = tz::devices::IoTimeout();
        for (DWORD waited = 0;; waited += kStopSlice) {
            if (stop_ && stop_()) {
                error = "stopped while the printer took nothing";
                return false;
            }
            if (waited >= bound) {
                if (!waiting_ || !waiting_()) break;
                waited = 0;
            }
            pollfd w{fd_, POLLOUT, 0};
            // Each poll lasts at most the time left before the bound, so the last slice is
            // shortened when the bound is no multiple of kStopSlice.
            if (::poll(&w, 1, static_cast<int>(std::min<DWORD>(kStopSlice, bound - waited))) > 0) return true;
        }
        error = "the printer took no data for " + std::to_string(bound) + " ms";
        return false;
    }

    int fd_;
};

// Connects without blocking: EINPROGRESS is waited on for writability up to the device timeout,
// then SO_ERROR tells whether the connection came up. The socket stays non-blocking for
// DescriptorPort; -1 comes back with error set.
int ConnectTcp(const in_addr& address, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kRawPort);
    to.sin_addr = address;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS) {
            error = std::string("cannot connect: ") + std::strerror(errno);
            ::close(fd);
            return -1;
        }
        pollfd w{fd, POLLOUT, 0};
        int failure = 0;
        socklen_t length = sizeof failure;
        if (::poll(&w, 1, static_cast<int>(tz::devices::IoTimeout())) <= 0 ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
            // A poll timeout leaves failure at zero, which is reported as no answer.
            error = std::string("cannot connect: ") + (failure != 0 ? std::strerror(failure) : "no answer");
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

}  // namespace

// Classifies by name only; nothing is opened.
PortKind KindOfPort(const std::u16string& portName) {
    DWORD index = 0;
    in_addr address{};
    if (ParseUsbPort(portName, index)) return PortKind::Usb;
    if (ParseAddress(portName, address)) return PortKind::Network;
    if (IsFilePath(portName)) return PortKind::File;
    return PortKind::Unknown;
}

// Null with error set when the name fits no kind or its device, connection or file cannot be had.
std::unique_ptr<Port> Port::Open(const std::u16string& portName, std::string& error) {
    const std::string shown = tz::text::Utf16ToUtf8(portName);
    DWORD number = 0;
    in_addr address{};
    if (ParseUsbPort(portName, number)) {
        tz::devices::UsbPrinter printer;
        if (!tz::devices::UsbPortDevice(number, printer)) {
            error = "no USB printer device for port " + shown;
            return nullptr;
        }
        const std::u16string path = tz::text::Utf8ToUtf16(printer.devicePath);
        // A connection of its own: the job goes beside the programs' queries.
        HANDLE device = tz::devices::OpenOwnConnection(path, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
        if (device == INVALID_HANDLE_VALUE) {
            error = LastError(("cannot open the USB printer of port " + shown).c_str());
            return nullptr;
        }
        return std::make_unique<UsbPort>(device);
    }
    if (ParseAddress(portName, address)) {
        const int fd = ConnectTcp(address, error);
        if (fd < 0) {
            error = shown + ":9100: " + error;
            return nullptr;
        }
        return std::make_unique<DescriptorPort>(fd);
    }
    if (IsFilePath(portName)) {
        // An empty host path counts as a file that cannot be placed.
        const std::string host = tz::machine::HostPath(portName);
        // The file is made anew below the root: a link or a second name
        // planted there is replaced, so the job never lands outside.
        const bool placed = !host.empty() && tz::machine::MakeParentDirs(host) &&
                            (tz::machine::beneath::Unlink(host) == 0 || errno == ENOENT);
        const int fd =
            placed ? tz::machine::beneath::Open(host, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644) : -1;
        if (fd < 0) {
            error = "cannot write the file of port " + shown;
            return nullptr;
        }
        return std::make_unique<DescriptorPort>(fd);
    }
    error = "port " + shown + " is no USB, network or file port";
    return nullptr;
}

// Opens a port of its own for each query; a file port gives false, and so does a failed open or
// write.
bool QueryPort(const std::u16string& portName, const std::string& request, std::string& reply, DWORD milliseconds) {
    reply.clear();
    std::string error;
    const auto port = Port::Open(portName, error);
    if (!port || KindOfPort(portName) == PortKind::File || !port->Write(request.data(), request.size(), error))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Gathers parts until one ends the reply with ';', the reply reaches kMaxReply, the shared
    // deadline passes or a read brings nothing; each read gets only the time left.
    while (reply.size() < kMaxReply && (reply.empty() || reply.back() != ';')) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        const std::string part = port->ReadReply(static_cast<DWORD>(left));
        if (part.empty()) break;
        reply += part;
    }
    // True for any bytes read, even without the closing ';'.
    return !reply.empty();
}

}  // namespace tz::spooler
