/*
 * Simulates a USB printer for tests. The constructor writes hardware_id into the simulated device
 * folder, binds a nonblocking Unix stream socket at "port" and starts a thread running Serve.
 * Serve polls the listener and clients every 5 ms, cuts each client's input into requests with
 * NextUnit and records each request under lock_. It then asks the script for replies, which are
 * queued with a due time and sent to the same connection once due. Requests() copies the record
 * under lock_, and the destructor stops and joins the thread before closing and unlinking the
 * socket; if any setup step fails, no thread starts.
 */
#include "tests/monitor/usb_printer_fixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/devices/usb_devices.h"
#include "platform/machine/machine.h"
#include "tools/printer/printer_model.h"
#include "tools/printer/simulator.h"

namespace tz::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A reply goes to the connection its request came on, never to a later
// connection that got the same descriptor.
struct Pending {
    SteadyClock::time_point due;
    int connection;
    std::string bytes;
};

struct Client {
    int fd;
    // Numbered from 1 per accept in Serve, so a reused descriptor gets a new number; in holds a
    // partial request between reads.
    int connection;
    std::string in;
};

}  // namespace

const char* ScriptedUsbPrinter::PrinterIds() { return tz::printer::kHardwareIds; }

ReplyScript AnswerAlways(const std::string& reply) {
    // Every request, whatever its index or text, gets the same reply with no delay.
    return [reply](int, const std::string&) { return std::vector<ScriptedReply>{{0, reply}}; };
}

ScriptedUsbPrinter::ScriptedUsbPrinter(const std::string& name, const std::string& hardwareIds, ReplyScript script,
                                       bool reads)
    : script_(std::move(script)), reads_(reads) {
    const std::string folder = tz::devices::SimulatedDeviceFolder(name);
    // On failure nothing is created and socketPath_ stays empty, so the destructor unlinks
    // nothing.
    if (!tz::machine::MakeParentDirs(folder + "/hardware_id")) return;
    std::ofstream(folder + "/hardware_id") << hardwareIds;
    socketPath_ = folder + "/port";
    ::unlink(socketPath_.c_str());
    sockaddr_un address{};
    // sun_path must also hold the terminating zero; address is zero-initialized, so the copy
    // leaves it in place.
    if (socketPath_.size() >= sizeof address.sun_path) return;
    address.sun_family = AF_UNIX;
    socketPath_.copy(address.sun_path, socketPath_.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    // Started last, after listenFd_ is set, because Serve polls it from the first round.
    thread_ = std::thread([this] { Serve(); });
}

ScriptedUsbPrinter::~ScriptedUsbPrinter() {
    // Serve checks stop_ once per round, and the 5 ms poll timeout bounds how long the join waits.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
}

std::vector<std::string> ScriptedUsbPrinter::Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

void ScriptedUsbPrinter::Serve() {
    std::vector<Client> clients;
    std::vector<Pending> pending;
    int connections = 0;
    while (!stop_) {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
        // With reads_ false clients are polled for no events, so only a hangup or error makes them
        // readable.
        for (const Client& c : clients) fds.push_back({c.fd, static_cast<short>(reads_ ? POLLIN : 0), 0});
        ::poll(fds.data(), fds.size(), 5);
        const size_t polled = clients.size();  // a connection accepted now is polled next round
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) clients.push_back({fd, ++connections, {}});
        }
        for (size_t i = 0; i < polled; ++i) {
            Client& c = clients[i];
            // POLLHUP is included so a closed peer is read, gets 0 and is closed.
            if (!(fds[i + 1].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
            // EOF and read errors both close the client. It is only marked with -1 here and erased
            // after the sends, which skip it.
            if (n <= 0) {
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            c.in.append(buffer, static_cast<size_t>(n));
            for (;;) {
                bool counted = false;
                const size_t unit = tz::printer::NextUnit(c.in, counted);
                // 0 or npos means no complete request yet; the rest stays in c.in for the next
                // read.
                if (unit == 0 || unit == std::string::npos) break;
                const std::string request = c.in.substr(0, unit);
                c.in.erase(0, unit);
                int index = 0;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    // The index counts requests over all connections and is what the script gets.
                    index = static_cast<int>(requests_.size());
                    requests_.push_back(request);
                }
                for (const ScriptedReply& r : script_(index, request)) {
                    const auto due = SteadyClock::now() + std::chrono::milliseconds(r.delayMs);
                    pending.push_back({due, c.connection, r.bytes});
                }
            }
        }
        // Replies not yet due stay queued; a due reply whose connection is gone is dropped,
        // because no client matches it.
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due > SteadyClock::now()) {
                ++it;
                continue;
            }
            for (const Client& c : clients)
                if (c.fd >= 0 && c.connection == it->connection)
                    (void)::send(c.fd, it->bytes.data(), it->bytes.size(), MSG_NOSIGNAL);
            it = pending.erase(it);
        }
        for (auto it = clients.begin(); it != clients.end();) {
            if (it->fd < 0)
                it = clients.erase(it);
            else
                ++it;
        }
    }
    // On stop, open clients are closed and queued replies are dropped.
    for (const Client& c : clients) ::close(c.fd);
}

}  // namespace tz::test
