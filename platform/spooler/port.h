// The ports through which the spooler reaches a printer, by the port's name:
//   - "USB001", "USB002", ...: the present USB printer device whose
//     printing interface has that port number (platform/devices/device_tree.h),
//     reached through its device path with the device file calls, on a
//     connection of the port's own;
//   - an IPv4 address ("127.0.0.1"): TCP port 9100 of that address;
//   - a Windows file path ("C:\out\job.prn"): the file, created anew.
// Every wait is bounded: a connection, a write that makes no progress and a
// reply each wait at most the timeout given or the device timeout.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/base.h"

namespace tz::spooler {

enum class PortKind { Usb, Network, File, Unknown };
TZ_EXPORT PortKind KindOfPort(const std::u16string& portName);

class TZ_EXPORT Port {
public:
    virtual ~Port() = default;
    // Sends all bytes; false with the error when the printer went away,
    // when the stop check said so while the printer took nothing (asked
    // every 200 ms of such a wait), or when the printer took nothing for the
    // device timeout and the wait check did not say to wait on.
    virtual bool Write(const void* bytes, size_t size, std::string& error) = 0;
    void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }
    // Asked after each device timeout in which the printer took nothing:
    // true when the printer is still there and tells why it waits (paper
    // out, a jam, ...), so the job waits on for it as long as nobody stops it.
    void SetWaitCheck(std::function<bool()> waiting) { waiting_ = std::move(waiting); }
    // Waits at most `milliseconds` for bytes from the printer and reads what
    // is there: "" when nothing came.
    virtual std::string ReadReply(DWORD milliseconds) = 0;

    // Opens a connection of its own to the port's printer; null with the error.
    static std::unique_ptr<Port> Open(const std::u16string& portName, std::string& error);

protected:
    std::function<bool()> stop_;
    std::function<bool()> waiting_;
};

// One exchange on a connection of its own: writes the request and reads the
// reply records up to the last ";" that arrives within `milliseconds`
// (at most 4096 bytes). False when the printer cannot be reached or says
// nothing.
TZ_EXPORT bool QueryPort(const std::u16string& portName, const std::string& request, std::string& reply,
                         DWORD milliseconds);

}  // namespace tz::spooler
