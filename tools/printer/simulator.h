// The simulated TZ9050LB: a printer in the machine root that the system
// reaches as it reaches the real one.
//
// A USB printer registers as the machine's simulated USB device <name>
// (platform/devices/usb_devices.h: devices/usb/<name>/hardware_id and the
// Unix socket devices/usb/<name>/port); a network printer listens on TCP
// port 9100 of a loopback address and keeps its folder in
// devices/net/<name>/. Every connection is served at the same time, on the
// simulator's thread: requests get the replies of PrinterModel, job
// streams (page blocks, framed by job statements or not) are read page by
// page with the job-stream reader, and every page lands in the tray folder
// as page-<NNNN>.png, the sheet as it comes out (black over the spot colour,
// the rows mirrored back), laid by a thread of the tray's own
// (sheet_tray.h), so that queries are answered while sheets are printed;
// a job's next page is read once its sheets are out. While the printer
// waits (paper out, jam, ...) it reads no job data, so the sender waits too. A cancel applies to the jobs
// being received: their connections' data is read and dropped, also while
// the printer waits, and later jobs print. A query on a connection after
// its job data ends that job: it is answered once the pages before it are
// out ("Status?" of a cancelled job: 4,Cancel). A job's "Copies=<n>;" and
// "Collate=On;" / "Collate=Off;" ahead of its pages make the copies: each
// page n times at once, or, collated, the whole set again at the job's end.
// The printer prints at its pace (SimulatorOptions::pagesPerMinute): while a
// sheet is being printed no more job data is read. A manual-duplex job's
// even pages wait until its end, where the printer asks for the stack to be
// turned (state manual-duplex, 3079) and prints them once ContinuePrint?
// clears the wait. One printer of a name runs
// at a time: a second one is refused and touches nothing of the first's.
//
// The folder also holds the files through which other processes steer a
// running printer: "state" (a state name of PrinterModel) and "faults"
// (words: delay=<ms> before every reply, split (replies in two parts 200 ms
// apart), long (replies padded beyond 512 bytes), many (replies of 40
// records), silent (no replies and no job data read), disconnect (every
// connection is closed at its next request or job data)), "finger" ("wait":
// register and identify wait for a finger; "at-once": a finger is presented
// at once) and the folder "presented" (a file a finger laid on the reader,
// its text whose finger). The printer writes its fingerprint store into
// "fingers" (PrinterModel::FingerStore) whenever it changes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tools/printer/printer_model.h"

namespace tz::printer {

inline constexpr unsigned kPagesPerMinute = 20;
unsigned DefaultPagesPerMinute();

struct SimulatorOptions {
    bool network = false;
    std::string name = "TZ9050LB";
    std::string address = "127.0.0.1";  // network printer: a loopback address
    std::string tray;                   // default: the printer's folder's "tray"
    // Its pace: sheets a minute, 0 as fast as it can.
    // Default $TZ9050LB_PRINTER_PPM, else kPagesPerMinute.
    unsigned pagesPerMinute = DefaultPagesPerMinute();
};

// The hardware ids of the printer's USB printing interface (interface 1).
inline constexpr const char* kHardwareIds = "USB\\VID_5B7E&PID_1201&REV_0001&MI_01\nUSB\\VID_5B7E&PID_1201&MI_01\n";

class Simulator {
public:
    explicit Simulator(SimulatorOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Registers the printer and serves on a thread of its own; false with
    // the error when it cannot listen.
    bool Start(std::string& error);
    // Stops serving, closes every connection and withdraws the listening
    // socket (the USB device is then not present).
    void Stop();

    const std::string& Folder() const { return folder_; }
    const std::string& Tray() const { return tray_; }
    // Pages that landed in the tray since the start.
    uint32_t PagesPrinted() const { return pagesPrinted_; }

private:
    class Server;
    SimulatorOptions options_;
    std::string folder_;
    std::string tray_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    std::atomic<uint32_t> pagesPrinted_{0};
};

// The folder of a printer of this machine root by its name, USB first;
// "" when there is none.
std::string PrinterFolder(const std::string& name);
// Writes the state file of the printer of that name; false with the error.
bool SetPrinterState(const std::string& name, PrinterState state, std::string& error);
// Whether a word names a fault of the faults file: delay=MS (at most six
// digits), split, long, many, silent or disconnect.
bool IsFaultWord(const std::string& word);
// Writes the faults file; false with the error, writing nothing, for a word
// that names no fault.
bool SetPrinterFaults(const std::string& name, const std::string& faults, std::string& error);
// Register and identify wait for a finger (or take one at once).
bool SetFingerWait(const std::string& name, bool wait, std::string& error);
// Lays the finger of `whose` ("" someone registered) on the reader.
bool PresentFinger(const std::string& name, const std::string& whose, std::string& error);

}  // namespace tz::printer
