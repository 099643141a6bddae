// Named mutexes over files of the machine root.
//
// A mutex named N is three files in the root's "mutexes" folder. Every open
// handle holds a shared flock on N.open, so the mutex exists while any
// process holds it; whether it existed is found by trying for an exclusive
// lock on that file, under the exclusive lock of N.guard so that two
// processes creating at once cannot both see a new mutex. Ownership is the
// exclusive flock on N.owner, whose first byte says whether an owner holds
// it ('1') or gave it up ('0'): the kernel drops the lock of a process that
// ends, the byte stays '1', and the next owner learns that the mutex was
// abandoned. Ownership belongs to the handle (the programs of the system
// use a mutex from one thread).
#include "platform/machine/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::mutex {
namespace {

constexpr DWORD kPollMilliseconds = 10;

struct Mutex {
    int presenceFd = -1;
    int ownerFd = -1;
    DWORD owned = 0;  // ownership count of this handle

    ~Mutex() {
        if (ownerFd >= 0) ::close(ownerFd);
        if (presenceFd >= 0) ::close(presenceFd);
    }
};

std::mutex g_lock;
std::map<HANDLE, std::unique_ptr<Mutex>>& Live() {
    static std::map<HANDLE, std::unique_ptr<Mutex>> live;
    return live;
}

// The name as a file name: letters, digits, '.', '-' and '_' stay, every
// other byte of its UTF-8 form becomes %XX.
std::string FileName(const std::u16string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : tz::text::Utf16ToUtf8(name)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int OpenStateFile(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// Takes the owner lock without waiting; true when taken, with `abandoned`
// telling whether the last owner ended without releasing.
bool TryOwn(Mutex& m, bool& abandoned) {
    if (::flock(m.ownerFd, LOCK_EX | LOCK_NB) != 0) return false;
    char state = '0';
    abandoned = ::pread(m.ownerFd, &state, 1, 0) == 1 && state == '1';
    const char held = '1';
    (void)::pwrite(m.ownerFd, &held, 1, 0);
    return true;
}

// The mutex of a handle; null with ERROR_INVALID_HANDLE for any other.
Mutex* Find(HANDLE h) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Live().find(h);
    if (it != Live().end()) return it->second.get();
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

bool Close(HANDLE h) {
    std::unique_ptr<Mutex> m;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = Live().find(h);
        if (h == nullptr || it == Live().end()) return false;
        m = std::move(it->second);
        Live().erase(it);
    }
    // Closing the descriptors drops both locks; an owner's byte stays '1'.
    return true;
}

}  // namespace tz::mutex

HANDLE CreateMutexW(void* /*lpMutexAttributes*/, BOOL bInitialOwner, LPCWSTR lpName) {
    using namespace tz::mutex;
    if (const DWORD error = tz::fault::Take("CreateMutex")) return Fail(error);
    auto m = std::make_unique<Mutex>();
    bool created = true;
    const std::u16string name = lpName != nullptr ? std::u16string(lpName) : std::u16string();
    if (!name.empty()) {
        const std::string base = tz::machine::StatePath("mutexes/" + FileName(name));
        if (base.empty() || !tz::machine::MakeParentDirs(base)) return Fail(ERROR_PATH_NOT_FOUND);
        const int guard = OpenStateFile(base + ".guard");
        if (guard < 0) return Fail(ERROR_ACCESS_DENIED);
        ::flock(guard, LOCK_EX);
        m->presenceFd = OpenStateFile(base + ".open");
        m->ownerFd = OpenStateFile(base + ".owner");
        bool ok = m->presenceFd >= 0 && m->ownerFd >= 0;
        if (ok) {
            created = ::flock(m->presenceFd, LOCK_EX | LOCK_NB) == 0;
            ok = ::flock(m->presenceFd, LOCK_SH) == 0;
        }
        ::close(guard);  // drops the guard lock
        if (!ok) return Fail(ERROR_ACCESS_DENIED);
    } else {
        // A mutex without a name: an owner file that no other handle opens.
        char pattern[] = "/tmp/tz9050lb-mutex-XXXXXX";
        m->ownerFd = ::mkstemp(pattern);
        if (m->ownerFd < 0) return Fail(ERROR_ACCESS_DENIED);
        ::unlink(pattern);
    }
    bool abandoned = false;
    if (created && bInitialOwner && TryOwn(*m, abandoned)) m->owned = 1;
    HANDLE h = m.get();
    {
        std::lock_guard<std::mutex> hold(g_lock);
        Live().emplace(h, std::move(m));
    }
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return h;
}

HANDLE OpenMutexW(DWORD /*dwDesiredAccess*/, BOOL /*bInheritHandle*/, LPCWSTR lpName) {
    using namespace tz::mutex;
    if (lpName == nullptr || *lpName == 0) return Fail(ERROR_INVALID_PARAMETER);
    const std::string base = tz::machine::StatePath("mutexes/" + FileName(lpName));
    if (base.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    // Opened as they are: a mutex that was never made has no files, and
    // looking for one writes nothing.
    const int guard = ::open((base + ".guard").c_str(), O_RDONLY | O_CLOEXEC);
    if (guard < 0) return Fail(ERROR_FILE_NOT_FOUND);
    ::flock(guard, LOCK_EX);
    auto m = std::make_unique<Mutex>();
    m->presenceFd = ::open((base + ".open").c_str(), O_RDONLY | O_CLOEXEC);
    bool held = false;
    if (m->presenceFd >= 0) {
        // An exclusive lock is had only when no handle holds the mutex.
        held = ::flock(m->presenceFd, LOCK_EX | LOCK_NB) != 0;
        held = held && ::flock(m->presenceFd, LOCK_SH) == 0;
    }
    if (held) {
        m->ownerFd = ::open((base + ".owner").c_str(), O_RDWR | O_CLOEXEC);
        if (m->ownerFd < 0) m->ownerFd = ::open((base + ".owner").c_str(), O_RDONLY | O_CLOEXEC);
        held = m->ownerFd >= 0;
    }
    ::close(guard);
    if (!held) return Fail(ERROR_FILE_NOT_FOUND);
    HANDLE h = m.get();
    {
        std::lock_guard<std::mutex> hold(g_lock);
        Live().emplace(h, std::move(m));
    }
    SetLastError(ERROR_SUCCESS);
    return h;
}

HANDLE CreateMutexA(void* lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName) {
    if (lpName == nullptr) return CreateMutexW(lpMutexAttributes, bInitialOwner, nullptr);
    const std::u16string name = tz::text::Cp936ToUtf16(lpName);
    return CreateMutexW(lpMutexAttributes, bInitialOwner, name.c_str());
}

bool tz::mutex::IsMutex(HANDLE h) { return tz::mutex::Find(h) != nullptr; }

DWORD tz::mutex::Wait(HANDLE hHandle, DWORD dwMilliseconds) {
    Mutex* m = Find(hHandle);
    if (m == nullptr) return WAIT_FAILED;
    if (m->owned > 0) {
        ++m->owned;
        return WAIT_OBJECT_0;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        bool abandoned = false;
        if (TryOwn(*m, abandoned)) {
            m->owned = 1;
            return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
        }
        const DWORD waited = GetTickCount() - start;
        if (dwMilliseconds != INFINITE && waited >= dwMilliseconds) return WAIT_TIMEOUT;
        DWORD step = kPollMilliseconds;
        if (dwMilliseconds != INFINITE && dwMilliseconds - waited < step) step = dwMilliseconds - waited;
        Sleep(step);
    }
}

BOOL ReleaseMutex(HANDLE hMutex) {
    using namespace tz::mutex;
    Mutex* m = Find(hMutex);
    if (m == nullptr) return FALSE;
    if (m->owned == 0) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--m->owned == 0) {
        const char released = '0';
        (void)::pwrite(m->ownerFd, &released, 1, 0);
        ::flock(m->ownerFd, LOCK_UN);
    }
    return TRUE;
}
