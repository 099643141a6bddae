/*
 * Finds the printer's USB printing interface through SetupAPI, derives two pipe names from its
 * device path, and exchanges text requests and replies over those pipes with overlapped I/O whose
 * every wait is bounded. OpenDevice must run first: it fills the pipe names and the usable flag
 * that QueryPrinter and SendOneWay check. Each exchange opens its pipes, writes, reads and parses
 * into m_reply, then closes them again. Sleeps between reads go through Pause, which a caller can
 * replace to keep a window responsive or to abandon the exchange. The network build swaps every
 * transport method for a stub that touches no device.
 */
#include "monitor/velk_usb.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/devices/device_files.h"
#include "platform/devices/setupapi.h"
#include "platform/machine/clock.h"
#include "platform/machine/events.h"
#include "platform/machine/files.h"

#if !defined(TZ9050LB_NET)

namespace {

// Room for a device path, the same size as the pipe-name buffers; FindDevicePath keeps only paths
// shorter than this, so a terminator always fits.
constexpr size_t kPathRoom = 260;

// The hardware id of the printer's printing interface, from its pieces.
std::string ExpectedHardwareId() {
    return std::string("usb\\") + "vid_5b7e" + "&" + "pid_1201" + "&rev_0001&mi_01";
}

// Maps both an empty name and INVALID_HANDLE_VALUE to null, so each handle member has a single
// "not open" value, the one that CloseAndClear and the pipe methods test. An empty name, left by a
// failed OpenDevice, never reaches CreateFileA.
HANDLE OpenOrNull(const char* name, DWORD access, DWORD share, DWORD flags) {
    if (name[0] == 0) return nullptr;
    HANDLE h = CreateFileA(name, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Clearing after closing lets ClosePipes run any number of times without closing a handle twice.
void CloseAndClear(HANDLE& h) {
    if (h != nullptr) CloseHandle(h);
    h = nullptr;
}

}  // namespace

CVelkUsb::CVelkUsb() = default;

CVelkUsb::~CVelkUsb() { ClosePipes(); }

int CVelkUsb::FindDevicePath(char* buffer, size_t size) {
    // Zeroed first, so on every failure the buffer holds an empty string and the answer is 0.
    std::memset(buffer, 0, size);
    HDEVINFO set =
        SetupDiGetClassDevsA(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return 0;
    const std::string expected = ExpectedHardwareId();
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    bool found = false;
    // The loop stops right after the matching device: found turns true and is tested before the
    // next enumeration, so device still describes the match. When nothing matches, the
    // enumeration's failure ends the loop with found false.
    for (DWORD index = 0; !found && SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        char ids[1024] = {};
        DWORD type = 0;
        DWORD needed = 0;
        // One byte is held back from the read size, so even a full property leaves a zero at the
        // end of ids; strnlen then yields only the first string of the id list.
        SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, &type, reinterpret_cast<PBYTE>(ids),
                                          sizeof ids - 1, &needed);
        const size_t length = strnlen(ids, sizeof ids);
        // Lower-casing the ASCII letters lets an id reported in capitals match the lower-case
        // expected id; for example "USB\VID_5B7E&PID_1201" becomes "usb\vid_5b7e&pid_1201", a
        // beginning of the expected id, and matches.
        for (size_t i = 0; i < length; ++i)
            if (ids[i] >= 'A' && ids[i] <= 'Z') ids[i] = static_cast<char>(ids[i] - 'A' + 'a');
        // The device's id matches when it is the expected id or a beginning
        // of it; an empty id would match anything and is not taken.
        found = length > 0 && length <= expected.size() && expected.compare(0, length, ids, length) == 0;
    }
    int result = 0;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    // The detail structure ends in a variable-length path, so it lives in a 4096-byte aligned
    // buffer; cbSize must still be the size of the fixed structure, not of the buffer, for
    // SetupAPI to accept it.
    alignas(8) char detailBuffer[4096] = {};
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detailBuffer);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    DWORD needed = 0;
    // Only interface 0 of the matched device is asked for; a failed search skips both calls.
    if (found && SetupDiEnumDeviceInterfaces(set, &device, &GUID_DEVINTERFACE_USBPRINT, 0, &interfaceData) &&
        SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, sizeof detailBuffer, &needed, nullptr)) {
        // The path starts after the DWORD cbSize, so this bound keeps strnlen inside detailBuffer.
        const size_t length = strnlen(detail->DevicePath, sizeof detailBuffer - sizeof(DWORD));
        // Because buffer was zeroed and length < size, the copied path is always terminated; a
        // path of 260 characters or more answers 0.
        if (length < kPathRoom && length < size) {
            std::memcpy(buffer, detail->DevicePath, length);
            result = 1;
        }
    }
    // The list is freed on every path once it was created.
    SetupDiDestroyDeviceInfoList(set);
    return result;
}

// The port number is not used; the device is found by its hardware id alone.
int CVelkUsb::OpenDevice(int /*portNumber*/) {
    char path[kPathRoom];
    if (!FindDevicePath(path, sizeof path)) {
        m_usable = 0;
        return 0;
    }
    // A path too long for its pipe names leaves the printer unusable.
    const int writeLength = std::snprintf(m_writePipeName, sizeof m_writePipeName, "%s\\PIPE00", path);
    const int readLength = std::snprintf(m_readPipeName, sizeof m_readPipeName, "%s\\PIPE01", path);
    if (writeLength < 0 || readLength < 0 || static_cast<size_t>(writeLength) >= sizeof m_writePipeName ||
        static_cast<size_t>(readLength) >= sizeof m_readPipeName) {
        // Clearing both names makes OpenOrNull refuse them at once rather than open a truncated
        // path.
        m_writePipeName[0] = m_readPipeName[0] = 0;
        m_usable = 0;
        return 0;
    }
    // The device is opened only as a test and closed right away; m_usable records whether it
    // opened, and the pipes themselves are opened per exchange by OpenPipes.
    HANDLE device = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    m_usable = device != INVALID_HANDLE_VALUE ? 1 : 0;
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
    return m_usable;
}

int CVelkUsb::OpenPipes(int which) {
    // Closing first keeps handles from an earlier call from leaking; a which of 0 opens nothing
    // and answers 1.
    ClosePipes();
    bool open = true;
    if (which & kPipeWrite) {
        // Overlapped, so that every write can be bounded.
        m_writePipe = OpenOrNull(m_writePipeName, GENERIC_WRITE, FILE_SHARE_WRITE, FILE_FLAG_OVERLAPPED);
        // The event is manual-reset and created signalled; an overlapped ReadFile or WriteFile
        // resets it when the operation starts, so the later wait sees only that operation's
        // completion.
        if (m_writePipe != nullptr) m_writeEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        // On failure, the handles that did open stay open; every caller in this file follows a 0
        // with ClosePipes.
        open = open && m_writePipe != nullptr && m_writeEvent != nullptr;
    }
    if (which & kPipeRead) {
        m_readPipe = OpenOrNull(m_readPipeName, GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_OVERLAPPED);
        if (m_readPipe != nullptr) m_readEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        open = open && m_readPipe != nullptr && m_readEvent != nullptr;
    }
    return open ? 1 : 0;
}

int CVelkUsb::ClosePipes() {
    CloseAndClear(m_writePipe);
    CloseAndClear(m_readPipe);
    CloseAndClear(m_readEvent);
    CloseAndClear(m_writeEvent);
    return 1;
}

int CVelkUsb::WritePipe(const void* bytes, DWORD length, int attempts) {
    const auto* data = static_cast<const char*>(bytes);
    DWORD remaining = length;
    // Each attempt writes what is still left: for length 10 with 4 bytes taken on the first
    // attempt, the next write starts at data + 4 with 6 remaining. A length of 0 succeeds without
    // writing; a null write pipe ends the attempts early.
    for (int attempt = 0; attempt < attempts && remaining > 0; ++attempt) {
        if (m_writePipe == nullptr) break;
        OVERLAPPED ov{};
        ov.hEvent = m_writeEvent;
        DWORD written = 0;
        const BOOL done = WriteFile(m_writePipe, data + (length - remaining), remaining, &written, &ov);
        if (!done && GetLastError() == ERROR_IO_PENDING) {
            // A write still pending after kWriteAttemptMs is cancelled, and the overlapped result
            // then reports how many bytes went out before that.
            if (WaitForSingleObject(m_writeEvent, kWriteAttemptMs) != WAIT_OBJECT_0) CancelIo(m_writePipe);
            GetOverlappedResult(m_writePipe, &ov, &written, FALSE);
        }
        // The clamp keeps remaining from wrapping below zero if written ever exceeded it.
        remaining -= written <= remaining ? written : remaining;
    }
    if (remaining > 0) {
        // Failure clears the usable flag, so QueryPrinter and SendOneWay refuse until OpenDevice
        // succeeds again.
        m_usable = 0;
        return 0;
    }
    return 1;
}

int CVelkUsb::ReadPipe(char* buffer, DWORD size) {
    // Zeroed first, so after any failure the buffer holds no old text.
    std::memset(buffer, 0, size);
    if (m_readPipe == nullptr || m_readEvent == nullptr) return 0;
    OVERLAPPED ov{};
    ov.hEvent = m_readEvent;
    DWORD read = 0;
    // A read that completes at once leaves the event signalled, so the wait below returns
    // immediately; only a failure other than pending ends here.
    if (!ReadFile(m_readPipe, buffer, size, &read, &ov) && GetLastError() != ERROR_IO_PENDING) {
        ResetEvent(m_readEvent);
        return 0;
    }
    const DWORD wait = WaitForSingleObject(m_readEvent, kReadWaitMs);
    // A timed-out read is cancelled and counts as no reply; only a signalled wait with a
    // successful overlapped result yields bytes.
    if (wait == WAIT_TIMEOUT) CancelIo(m_readPipe);
    ResetEvent(m_readEvent);
    if (wait != WAIT_OBJECT_0 || !GetOverlappedResult(m_readPipe, &ov, &read, FALSE)) return 0;
    // The bytes read, not a string length: a full buffer has no zero byte.
    return static_cast<int>(strnlen(buffer, read < size ? read : size));
}

void CVelkUsb::ReadReply() {
    // An empty or failed read gives ParseReply a length of 0.
    const int length = ReadPipe(m_replyBuffer, sizeof m_replyBuffer);
    tz::monitor::ParseReply(m_reply, m_replyBuffer, static_cast<size_t>(length));
}

bool CVelkUsb::DrainLateReply(DWORD firstSleep) {
    char scratch[kReplyBytes];
    if (!Pause(firstSleep)) return false;
    int length = ReadPipe(scratch, sizeof scratch);
    // Reads stop at the first non-empty reply; at worst that is 50 + 10 × 500 ms of pauses plus 11
    // reads of up to 100 ms each. Only an abandoning pause answers false.
    for (int i = 0; i < kRetryReads && length == 0; ++i) {
        if (!Pause(kRetryReadSleepMs)) return false;
        length = ReadPipe(scratch, sizeof scratch);
    }
    return true;
}

int CVelkUsb::QueryPrinter(const char* request, int tries) {
    // The request's reply replaces the records; none came: no records.
    std::memset(&m_reply, 0, sizeof m_reply);
    // An unusable printer answers 0 with no I/O, its records already cleared.
    if (!m_usable) return 0;
    if (!OpenPipes(kPipeWrite | kPipeRead)) {
        // A pipe that does not open fails the write that would follow.
        ClosePipes();
        m_usable = 0;
        return 0;
    }
    const DWORD length = static_cast<DWORD>(std::strlen(request));
    int result = 0;
    bool arrived = false;
    bool abandoned = false;
    // Each try writes the request again; a write that fails its 3 attempts leaves result 0 and
    // moves on to the next try.
    for (int remaining = tries; remaining > 0 && !abandoned; --remaining) {
        result = WritePipe(request, length, kWriteAttempts);
        if (result) {
            ReadReply();
            for (int i = 0; i < kRetryReads && m_reply.count == 0; ++i) {
                if (!Pause(kRetryReadSleepMs)) {
                    abandoned = true;
                    break;
                }
                ReadReply();
            }
        }
        if (!abandoned && result && m_reply.count > 0) {
            // Each earlier try whose reply never came may still answer:
            // read those replies away so that the next request gets its own.
            for (int late = tries - remaining; late > 0 && !abandoned; --late)
                abandoned = !DrainLateReply(kDrainSleepMs);
            arrived = true;
            break;
        }
    }
    // The pipes are closed on every path once they were opened.
    ClosePipes();
    if (abandoned) {
        std::memset(&m_reply, 0, sizeof m_reply);
        return 0;
    }
    // Running out of tries answers 0.
    return arrived ? result : 0;
}

int CVelkUsb::SendOneWay(const char* request, int attempts) {
    // Like QueryPrinter without the reading: m_reply is left as it is.
    if (!m_usable) return 0;
    if (!OpenPipes(kPipeWrite)) {
        ClosePipes();
        m_usable = 0;
        return 0;
    }
    const int result = WritePipe(request, static_cast<DWORD>(std::strlen(request)), attempts);
    ClosePipes();
    return result;
}

void CVelkUsb::DiscardOneRead() {
    char scratch[kReplyBytes];
    // Opens only the read pipe; the pipes are closed whether or not it opened.
    if (OpenPipes(kPipeRead)) ReadPipe(scratch, sizeof scratch);
    ClosePipes();
}

#endif

// Defined in both builds. With no pause function set, it sleeps and always answers true, so only a
// set pause can abandon an exchange.
bool CVelkUsb::Pause(DWORD ms) {
    if (m_pause) return m_pause(ms);
    Sleep(ms);
    return true;
}

#if defined(TZ9050LB_NET)  // the network build: no device, no pipes

CVelkUsb::CVelkUsb() = default;
CVelkUsb::~CVelkUsb() = default;

int CVelkUsb::FindDevicePath(char* buffer, size_t size) {
    std::memset(buffer, 0, size);
    return 0;
}
// Nothing here sets the flag, so it answers whatever m_usable already holds.
int CVelkUsb::OpenDevice(int) { return m_usable; }
int CVelkUsb::OpenPipes(int) { return 0; }
int CVelkUsb::ClosePipes() { return 1; }
int CVelkUsb::WritePipe(const void*, DWORD, int) { return 1; }
int CVelkUsb::ReadPipe(char* buffer, DWORD size) {
    std::memset(buffer, 0, size);
    return 0;
}
// Answers success without sending anything and leaves m_reply untouched.
int CVelkUsb::QueryPrinter(const char*, int) { return 1; }
int CVelkUsb::SendOneWay(const char*, int) { return 1; }
void CVelkUsb::DiscardOneRead() {}

#endif
