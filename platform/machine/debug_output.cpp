// The debugger output channel: a capture for tests, else a log file named by
// $TZ9050LB_DEBUG_OUTPUT, else nowhere.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::debug {
namespace {

std::mutex g_lock;
std::optional<std::vector<Message>>& Capture() {
    static std::optional<std::vector<Message>> capture;
    return capture;
}

// Appends the text to the log file. The file is opened for each message so
// that several processes can share it; O_APPEND keeps their writes whole.
void AppendToFile(const char* path, const std::string& utf8) {
    if (utf8.empty()) return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    size_t done = 0;
    while (done < utf8.size()) {
        const ssize_t n = ::write(fd, utf8.data() + done, utf8.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

void Send(bool wide, std::u16string text) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (Capture()) {
            Capture()->push_back(Message{wide, std::move(text)});
            return;
        }
    }
    const char* path = std::getenv("TZ9050LB_DEBUG_OUTPUT");
    if (path == nullptr || *path == '\0') return;
    AppendToFile(path, tz::text::Utf16ToUtf8(text));
}

}  // namespace

std::string Message::Utf8() const { return tz::text::Utf16ToUtf8(text); }

void StartCapture() {
    std::lock_guard<std::mutex> hold(g_lock);
    Capture().emplace();
}

std::vector<Message> StopCapture() {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<Message> held = Capture() ? std::move(*Capture()) : std::vector<Message>();
    Capture().reset();
    return held;
}

std::vector<Message> Captured() {
    std::lock_guard<std::mutex> hold(g_lock);
    return Capture() ? *Capture() : std::vector<Message>();
}

}  // namespace tz::debug

// Tracing sits between a failing call and the caller's GetLastError, so the
// last error passes through unchanged.
void OutputDebugStringW(LPCWSTR text) {
    if (text == nullptr) return;
    const DWORD lastError = GetLastError();
    tz::debug::Send(true, std::u16string(text));
    SetLastError(lastError);
}

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    const DWORD lastError = GetLastError();
    tz::debug::Send(false, tz::text::Cp936ToUtf16(text));
    SetLastError(lastError);
}
