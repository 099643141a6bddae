// A scripted USB printer for the transport's tests: a simulated USB device
// of the machine root (its hardware id and a listening socket) whose
// answers a test writes: for the n-th request (counted from 0) the script
// gives the replies to send, each after its delay; a printer that never
// reads stands for one that stopped taking data.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {

struct ScriptedReply {
    int delayMs;        // after the request arrived
    std::string bytes;  // sent as they are (no terminator added)
};
using ReplyScript = std::function<std::vector<ScriptedReply>(int index, const std::string& request)>;

class ScriptedUsbPrinter {
public:
    // Registers the device `name` with `hardwareIds` (one id a line) and
    // serves until destroyed. `reads` false: requests are never read.
    ScriptedUsbPrinter(const std::string& name, const std::string& hardwareIds, ReplyScript script,
                       bool reads = true);
    ~ScriptedUsbPrinter();
    ScriptedUsbPrinter(const ScriptedUsbPrinter&) = delete;
    ScriptedUsbPrinter& operator=(const ScriptedUsbPrinter&) = delete;

    bool started() const { return listenFd_ >= 0; }
    std::vector<std::string> Requests() const;

    // The printer's ids as the simulator has them.
    static const char* PrinterIds();

private:
    void Serve();

    ReplyScript script_;
    bool reads_;
    std::string socketPath_;
    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A script that answers every request with `reply` at once.
ReplyScript AnswerAlways(const std::string& reply);

}  // namespace tz::test
