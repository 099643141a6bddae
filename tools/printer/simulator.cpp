#include "tools/printer/simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>

#include "platform/devices/usb_devices.h"
#include "platform/machine/machine.h"
#include "tools/jobstream/job_stream.h"
#include "tools/printer/sheet_tray.h"

namespace tz::printer {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kRawPort = 9100;
constexpr size_t kReadChunk = 64 * 1024;
// A request or statement that never ends is not kept beyond this.
constexpr size_t kMaxPendingStatement = 1 << 20;
constexpr auto kControlPoll = std::chrono::milliseconds(50);
constexpr auto kSplitPause = std::chrono::milliseconds(200);
// How long a register or identify waits for a finger.
constexpr auto kFingerWait = std::chrono::seconds(20);
constexpr const char* kCancelRecord = "4,Cancel,State=Cancel;";

struct Faults {
    int delayMs = 0;
    bool split = false;
    bool longReplies = false;
    bool manyRecords = false;
    bool silent = false;
    bool disconnect = false;
};

Faults ParseFaults(const std::string& text) {
    Faults f;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        if (w.rfind("delay=", 0) == 0)
            f.delayMs = std::max(0, std::atoi(w.c_str() + 6));
        else if (w == "split")
            f.split = true;
        else if (w == "long")
            f.longReplies = true;
        else if (w == "many")
            f.manyRecords = true;
        else if (w == "silent")
            f.silent = true;
        else if (w == "disconnect")
            f.disconnect = true;
    }
    return f;
}

struct Outgoing {
    std::string bytes;
    Clock::time_point due;
    // The answer that ends a job goes once the tray has laid the job's
    // pages: those handed over up to this count.
    uint64_t afterPrint = 0;
};

using PrintedPage = std::shared_ptr<const tz::jobstream::Page>;

struct Connection {
    int fd = -1;
    std::string in;
    std::deque<Outgoing> out;
    bool job = false;       // has sent job data
    bool peerClosed = false;  // sent everything it will send
    bool cancelled = false;  // its job was cancelled: the rest is read and dropped
    std::string pageBytes;  // the page block being received
    std::string held;       // a request that waits for a finger
    Clock::time_point heldUntil{};
    uint32_t copies = 1;    // of the job being received
    bool collate = false;
    // The pages of a collated job, printed again at its end for the other copies.
    std::vector<PrintedPage> sheets;
    // A manual-duplex job's even pages, printed once the stack is turned.
    std::vector<PrintedPage> backs;
    bool awaitsTurn = false;  // the printer waits for its odd pages to be turned
};

bool ReadFileText(const std::string& path, std::string& text) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool WriteFileText(const std::string& path, const std::string& text) {
    return tz::machine::MakeParentDirs(path) && tz::machine::WriteFileAtomic(path, text);
}

std::string NetFolder(const std::string& name) { return tz::machine::StatePath("devices/net/" + name); }

}  // namespace

class Simulator::Server {
public:
    Server(const SimulatorOptions& options, std::string folder, std::string tray, std::atomic<uint32_t>& pages)
        : options_(options), folder_(std::move(folder)), trayFolder_(std::move(tray)), pages_(pages) {}
    ~Server() {
        tray_.reset();  // its last sheets laid, before the descriptor it wakes goes
        for (auto& c : connections_) ::close(c.fd);
        if (listener_ >= 0) ::close(listener_);
        if (owner_ && !options_.network) ::unlink((folder_ + "/port").c_str());
        if (running_ >= 0) ::close(running_);
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
        for (int fd : laid_)
            if (fd >= 0) ::close(fd);
    }

    bool Listen(std::string& error) {
        // One running printer a folder: a second one of the name touches
        // nothing of the first's, as a second listener on an address in use.
        running_ = ::open((folder_ + "/running").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (running_ < 0 || ::flock(running_, LOCK_EX | LOCK_NB) != 0) {
            error = "printer " + options_.name + " is running already: " + std::strerror(EADDRINUSE);
            if (running_ >= 0) ::close(running_);
            running_ = -1;
            return false;
        }
        owner_ = true;
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(laid_, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = std::strerror(errno);
            return false;
        }
        std::error_code ec;
        std::filesystem::create_directories(trayFolder_, ec);
        tray_ = std::make_unique<SheetTray>(trayFolder_, options_.name, pages_, laid_[1]);
        std::filesystem::remove_all(folder_ + "/presented", ec);  // fingers of an earlier run are gone
        if (!(options_.network ? ListenTcp(error) : ListenUnix(error))) return false;
        SaveFingerStore();
        return true;
    }

    void RequestStop() {
        const char byte = 1;
        if (::write(wake_[1], &byte, 1) < 0) {
        }
    }

    void Run() {
        while (!stop_) {
            ReloadControls();
            std::vector<pollfd> fds;
            for (auto it = connections_.begin(); it != connections_.end();) {
                if (!it->held.empty() && !ReleaseHeld(*it)) {
                    Drop(*it);
                    it = connections_.erase(it);
                } else {
                    ++it;
                }
            }
            fds.push_back({wake_[0], POLLIN, 0});
            fds.push_back({listener_, POLLIN, 0});
            fds.push_back({laid_[0], POLLIN, 0});
            auto next = Clock::now() + kControlPoll;
            if (Busy()) next = std::min(next, busyUntil_);
            for (auto& c : connections_) {
                short events = 0;
                if (!c.peerClosed && !(Holds(c) || faults_.silent)) events |= POLLIN;
                if (!c.held.empty()) next = std::min(next, c.heldUntil);
                if (!c.out.empty() && Printed(c.out.front())) {
                    if (c.out.front().due <= Clock::now())
                        events |= POLLOUT;
                    else
                        next = std::min(next, c.out.front().due);
                }
                fds.push_back({c.fd, events, 0});
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) break;
            if (fds[1].revents & POLLIN) Accept();
            if (fds[2].revents & POLLIN) DrainLaid();
            size_t i = 3;
            for (auto it = connections_.begin(); it != connections_.end(); ++i) {
                const short revents = i < fds.size() ? fds[i].revents : 0;
                bool open = true;
                if (revents & (POLLIN | POLLHUP | POLLERR))
                    open = Receive(*it);
                else if (it->job && !it->in.empty() && !Holds(*it) && !faults_.silent)
                    open = Handle(*it);  // what waited while the printer could not print
                // A sender that is gone leaves at most a unit it never finished.
                const bool done = it->in.empty() || !it->job || (!Holds(*it) && !faults_.silent && it->held.empty());
                if (open && it->peerClosed && done && it->out.empty()) open = false;
                if (open && !it->out.empty()) open = Send(*it);
                if (!open) {
                    Drop(*it);
                    it = connections_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

private:
    bool ListenUnix(std::string& error) {
        const std::string path = folder_ + "/port";
        sockaddr_un address{};
        if (path.size() >= sizeof address.sun_path) {
            error = "the machine root's path is too long for the printer's socket " + path;
            return false;
        }
        if (!WriteFileText(folder_ + "/hardware_id", kHardwareIds)) {
            error = "cannot register the printer in " + folder_;
            return false;
        }
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        ::unlink(path.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            error = "cannot listen on " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    bool ListenTcp(std::string& error) {
        in_addr ip{};
        if (::inet_pton(AF_INET, options_.address.c_str(), &ip) != 1 || (ntohl(ip.s_addr) >> 24) != 127) {
            error = "the network printer listens on loopback addresses only (127.x.x.x), not " + options_.address;
            return false;
        }
        if (!WriteFileText(folder_ + "/address", options_.address + "\n")) {
            error = "cannot register the printer in " + folder_;
            return false;
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kRawPort);
        address.sin_addr = ip;
        if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            error = "cannot listen on " + options_.address + ":9100: " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Re-reads the state and faults files when they changed.
    void ReloadControls() {
        const auto now = Clock::now();
        if (now < nextControlCheck_) return;
        nextControlCheck_ = now + kControlPoll;
        std::string text;
        if (Changed(folder_ + "/state", stateStamp_) && ReadFileText(folder_ + "/state", text)) {
            text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                       text.end());
            PrinterState state;
            if (ParseState(text, state)) {
                if (state == PrinterState::Jam && model_.state != PrinterState::Jam) ++model_.jamCount;
                model_.state = state;
            }
        }
        if (Changed(folder_ + "/faults", faultsStamp_))
            faults_ = ReadFileText(folder_ + "/faults", text) ? ParseFaults(text) : Faults();
        if (Changed(folder_ + "/finger", fingerStamp_))
            model_.fingerWait = ReadFileText(folder_ + "/finger", text) && text.rfind("wait", 0) == 0;
        TakePresentedFingers();
    }

    // Each file of the "presented" folder is one finger laid on the reader
    // (its text: whose finger), taken in the order of the names.
    void TakePresentedFingers() {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(folder_ + "/presented", ec))
            if (e.path().filename().string().find('.') == std::string::npos) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::string whose;
            ReadFileText(f.string(), whose);
            std::filesystem::remove(f, ec);
            while (!whose.empty() && (whose.back() == '\n' || whose.back() == '\r')) whose.pop_back();
            model_.fingersPresented.push_back(whose);
        }
    }

    // A request that waited for a finger: answered when one came or the wait
    // is over; then the rest of the connection's requests. False when the
    // connection is to close.
    bool ReleaseHeld(Connection& c) {
        if (model_.AwaitsFinger(c.held) && Clock::now() < c.heldUntil) return true;
        const std::string request = std::move(c.held);
        c.held.clear();
        if (model_.AwaitsFinger(request))
            Queue(c, model_.FingerTimeout());
        else if (const auto reply = model_.Answer(request))
            Queue(c, Shaped(*reply));
        SaveFingerStore();
        return Handle(c);
    }

    // The fingerprint store as a file of the printer's folder, for whoever
    // looks at the printer from outside.
    void SaveFingerStore() {
        const std::string store = model_.FingerStore();
        if (store == savedStore_) return;
        if (WriteFileText(folder_ + "/fingers", store)) savedStore_ = store;
    }

    static bool Changed(const std::string& path, std::string& stamp) {
        struct stat st {};
        std::string now = "none";
        if (::stat(path.c_str(), &st) == 0)
            now = std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                  std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (now == stamp) return false;
        stamp = now;
        return true;
    }

    void Accept() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            Connection c;
            c.fd = fd;
            connections_.push_back(std::move(c));
        }
    }

    // Reads and handles what arrived; false when the connection is to close.
    bool Receive(Connection& c) {
        char buffer[kReadChunk];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            c.peerClosed = true;
            return Handle(c);
        }
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.in.append(buffer, static_cast<size_t>(n));
        return Handle(c);
    }

    // A job's data waits while the printer waits or still prints its last
    // sheet; a cancelled job's rest is read and dropped all the same, so its
    // sender is let go.
    bool Holds(const Connection& c) const { return c.job && !c.cancelled && (model_.Waiting() || Busy() || Printing()); }
    bool Busy() const { return Clock::now() < busyUntil_; }
    // Sheets are still on their way into the tray.
    bool Printing() const { return tray_->Out() < tray_->HandedOver(); }
    bool Printed(const Outgoing& o) const { return tray_->Out() >= o.afterPrint; }
    void DrainLaid() {
        char bytes[64];
        while (::read(laid_[0], bytes, sizeof bytes) > 0) {
        }
    }

    bool Handle(Connection& c) {
        for (;;) {
            if (Holds(c) || (c.job && faults_.silent)) return true;  // the rest waits in the buffer
            if (!c.held.empty()) return true;  // behind a request that waits for a finger
            bool counted = false;
            const size_t size = NextUnit(c.in, counted);
            if (size == std::string::npos) return false;  // not the job language
            if (size == 0) return c.in.size() <= kMaxPendingStatement;
            if (faults_.disconnect) return false;
            const bool query = !counted && c.in[size - 1] == '?';
            if (query && c.job && !c.cancelled && !c.backs.empty() && TurnStack(c)) return true;
            const std::string unit = c.in.substr(0, size);
            c.in.erase(0, size);
            if (counted || (!query && (c.job || IsJobStatement(unit)))) {
                JobData(c, unit);
                continue;
            }
            if (faults_.silent) continue;
            uint64_t afterPrint = 0;
            if (c.job) {
                // A query after job data: everything before it is worked
                // through, the job is over; the answer goes once its sheets
                // are out.
                const bool cancelled = c.cancelled;
                EndJob(c);
                afterPrint = tray_->HandedOver();
                if (cancelled && WithoutNetPrefix(unit) == "Status?") {
                    // The sender learns that its job was cancelled.
                    Queue(c, Shaped(kCancelRecord), afterPrint);
                    continue;
                }
            }
            if (model_.AwaitsFinger(unit)) {
                c.held = unit;
                c.heldUntil = Clock::now() + kFingerWait;
                return true;
            }
            if (const auto reply = model_.Answer(unit)) Queue(c, Shaped(*reply), afterPrint);
            TakeCancel();
            SaveFingerStore();
        }
    }

    // The end of a manual-duplex job whose even pages wait: the printer asks
    // for the stack of odd pages to be turned (the wait that ContinuePrint?
    // clears), then prints the even pages. True while it waits.
    bool TurnStack(Connection& c) {
        if (!c.awaitsTurn) {
            c.awaitsTurn = true;
            model_.state = PrinterState::ManualDuplex;
            return true;
        }
        c.awaitsTurn = false;
        for (const auto& page : c.backs) LayInTray(page, 1);
        c.backs.clear();
        return Busy() || Printing();
    }

    // A cancel applies to the jobs being received now, not to later ones:
    // their connections drop the rest of their data.
    void TakeCancel() {
        if (!model_.cancelling) return;
        bool any = false;
        for (auto& o : connections_) {
            if (!o.job) continue;
            o.cancelled = true;
            o.pageBytes.clear();
            any = true;
        }
        if (!any) model_.cancelling = false;
    }

    std::string Shaped(std::string reply) const {
        if (faults_.manyRecords) {
            size_t records = static_cast<size_t>(std::count(reply.begin(), reply.end(), ';'));
            for (; records < 40; ++records) reply += "0,Filler,Record=" + std::to_string(records) + ";";
        }
        if (faults_.longReplies)
            while (reply.size() <= 600) reply += "0,Filler,Padding=xxxxxxxxxxxxxxxxxxxx;";
        return reply;
    }

    void Queue(Connection& c, const std::string& reply, uint64_t afterPrint = 0) {
        const auto due = Clock::now() + std::chrono::milliseconds(faults_.delayMs);
        if (faults_.split && reply.size() > 1) {
            const size_t half = reply.size() / 2;
            c.out.push_back({reply.substr(0, half), due, afterPrint});
            c.out.push_back({reply.substr(half), due + kSplitPause, afterPrint});
        } else {
            c.out.push_back({reply, due, afterPrint});
        }
    }

    bool Send(Connection& c) {
        while (!c.out.empty() && c.out.front().due <= Clock::now() && Printed(c.out.front())) {
            std::string& bytes = c.out.front().bytes;
            const ssize_t n = ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            bytes.erase(0, static_cast<size_t>(n));
            if (!bytes.empty()) return true;
            c.out.pop_front();
        }
        return true;
    }

    void JobData(Connection& c, const std::string& unit) {
        if (!c.job) {
            c.job = true;
            if (!model_.printing) model_.jobPages = 0;
            model_.printing = true;
        }
        if (c.cancelled) return;
        const std::string bare = WithoutNetPrefix(unit);
        if (bare == "Event=StartOfJob;") return;
        if (bare.rfind("Copies=", 0) == 0) {
            c.copies = static_cast<uint32_t>(std::clamp(std::atoi(bare.c_str() + 7), 1, 999));
            return;
        }
        if (bare.rfind("Collate=", 0) == 0) {
            c.collate = bare == "Collate=On;";
            return;
        }
        if (bare == "Event=EndOfJob;") {
            EndJob(c);
            return;
        }
        c.pageBytes += unit;
        if (bare == "Event=EndOfPage;") PrintPage(c);
    }

    // The page block received: handed to the tray, or kept for later.
    void PrintPage(Connection& c) {
        auto parsed = tz::jobstream::ParseJobStream(c.pageBytes);
        c.pageBytes.clear();
        if (parsed.stream.pages.empty() || !parsed.stream.pages.back().finished) {
            std::fprintf(stderr, "printer %s: a page block it cannot read: %s\n", options_.name.c_str(),
                         parsed.error ? parsed.error->message.c_str() : "no page");
            return;
        }
        auto page = std::make_shared<const tz::jobstream::Page>(std::move(parsed.stream.pages.back()));
        // Uncollated copies come out page by page; collated ones as whole
        // sets, the later sets at the job's end.
        if (page->side == tz::jobstream::PageSide::EvenPage) {
            c.backs.push_back(std::move(page));
            return;
        }
        LayInTray(page, c.collate ? 1 : c.copies);
        if (c.collate && c.copies > 1) c.sheets.push_back(std::move(page));
    }

    void LayInTray(const PrintedPage& page, uint32_t copies) {
        tray_->Print(page, copies);
        model_.jobPages += copies;
        model_.totalPages += copies;
        if (options_.pagesPerMinute != 0)
            busyUntil_ = std::max(Clock::now(), busyUntil_) +
                         copies * std::chrono::microseconds(60000000 / options_.pagesPerMinute);
    }

    void EndJob(Connection& c) {
        if (!c.cancelled) {
            for (const auto& page : c.backs) LayInTray(page, 1);
            for (uint32_t copy = 1; copy < c.copies && !c.sheets.empty(); ++copy)
                for (const auto& page : c.sheets) LayInTray(page, 1);
        }
        c.sheets.clear();
        c.backs.clear();
        c.awaitsTurn = false;
        c.copies = 1;
        c.collate = false;
        c.job = false;
        c.cancelled = false;
        c.pageBytes.clear();
        const auto other = [&](bool cancelled) {
            return std::any_of(connections_.begin(), connections_.end(), [&](const Connection& o) {
                return &o != &c && o.job && (!cancelled || o.cancelled);
            });
        };
        model_.printing = other(false);
        model_.cancelling = other(true);
    }

    void Drop(Connection& c) {
        if (c.job) EndJob(c);
        ::close(c.fd);
    }

    SimulatorOptions options_;
    std::string folder_;
    std::string trayFolder_;
    std::atomic<uint32_t>& pages_;
    std::unique_ptr<SheetTray> tray_;
    PrinterModel model_;
    Faults faults_;
    int listener_ = -1;
    int running_ = -1;   // the lock of the running printer on its folder
    bool owner_ = false;
    int wake_[2] = {-1, -1};
    int laid_[2] = {-1, -1};  // a byte for each page whose sheets the tray laid
    bool stop_ = false;
    std::list<Connection> connections_;
    Clock::time_point nextControlCheck_{};
    Clock::time_point busyUntil_{};  // the sheet being printed is out then
    std::string stateStamp_;
    std::string faultsStamp_;
    std::string fingerStamp_;
    std::string savedStore_;
};

Simulator::Simulator(SimulatorOptions options) : options_(std::move(options)) {
    folder_ = options_.network ? NetFolder(options_.name) : tz::devices::SimulatedDeviceFolder(options_.name);
    tray_ = options_.tray.empty() ? folder_ + "/tray" : options_.tray;
}

Simulator::~Simulator() { Stop(); }

bool Simulator::Start(std::string& error) {
    if (server_) return true;
    if (options_.name.empty() || options_.name.find_first_of("/\\#") != std::string::npos || options_.name[0] == '.') {
        error = "a printer name holds no '/', '\\' or '#' and does not start with '.'";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    auto server = std::make_unique<Server>(options_, folder_, tray_, pagesPrinted_);
    if (!server->Listen(error)) return false;
    server_ = std::move(server);
    thread_ = std::thread([this] { server_->Run(); });
    return true;
}

void Simulator::Stop() {
    if (!server_) return;
    server_->RequestStop();
    thread_.join();
    server_.reset();
}

unsigned DefaultPagesPerMinute() {
    const char* set = std::getenv("TZ9050LB_PRINTER_PPM");
    if (set == nullptr || *set == 0) return kPagesPerMinute;
    char* end = nullptr;
    const unsigned long ppm = std::strtoul(set, &end, 10);
    return *end == 0 && ppm <= 6000 ? static_cast<unsigned>(ppm) : kPagesPerMinute;
}

std::string PrinterFolder(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name[0] == '.') return "";
    struct stat st {};
    const std::string usb = tz::devices::SimulatedDeviceFolder(name);
    if (::stat(usb.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return usb;
    const std::string net = NetFolder(name);
    if (::stat(net.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return net;
    return "";
}

namespace {
bool WriteControl(const std::string& name, const char* file, const std::string& text, std::string& error) {
    const std::string folder = PrinterFolder(name);
    if (folder.empty()) {
        error = "no printer " + name + " in this machine";
        return false;
    }
    if (!WriteFileText(folder + "/" + file, text)) {
        error = "cannot write " + folder + "/" + file;
        return false;
    }
    return true;
}
}  // namespace

bool SetPrinterState(const std::string& name, PrinterState state, std::string& error) {
    return WriteControl(name, "state", std::string(StateName(state)) + "\n", error);
}

bool IsFaultWord(const std::string& w) {
    const bool delay = w.rfind("delay=", 0) == 0 && w.size() > 6 && w.size() <= 12 &&
                       w.find_first_not_of("0123456789", 6) == std::string::npos;
    return delay || w == "split" || w == "long" || w == "many" || w == "silent" || w == "disconnect";
}

bool SetPrinterFaults(const std::string& name, const std::string& faults, std::string& error) {
    // Only words the printer knows are kept: a word it would pass over
    // would leave it without the fault that was asked for.
    std::istringstream words(faults);
    for (std::string w; words >> w;) {
        if (!IsFaultWord(w)) {
            error = "unknown fault '" + w + "' (faults: delay=MS split long many silent disconnect)";
            return false;
        }
    }
    return WriteControl(name, "faults", faults + "\n", error);
}

bool SetFingerWait(const std::string& name, bool wait, std::string& error) {
    return WriteControl(name, "finger", wait ? "wait\n" : "at-once\n", error);
}

bool PresentFinger(const std::string& name, const std::string& whose, std::string& error) {
    static int serial = 0;
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    char file[64];
    std::snprintf(file, sizeof file, "presented/finger-%020lld-%d-%d", static_cast<long long>(stamp),
                  static_cast<int>(::getpid()), ++serial);
    return WriteControl(name, file, whose + "\n", error);
}

}  // namespace tz::printer
