// The simulated printer's output tray: the sheets that the printer prints,
// decoded and laid in the tray folder as page-<NNNN>.png (black over the
// spot colour, the rows mirrored back) on a thread of their own, so that
// the printer goes on answering its queries while it prints, as a printer
// answers its status while sheets go through it.
//
// Sheets come out in the order they were handed over. Each sheet laid is
// counted in the printer's page count; each page handed over whose sheets
// are out is told on the wake descriptor (one byte), so that the printer's
// own thread, which polls it, learns it at once.
// A page whose planes do not decode lays nothing and is said on standard
// error. The tray lays every page handed over before it is destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/jobstream/job_stream.h"

namespace tz::printer {

class SheetTray {
public:
    // `folder`: the tray folder, whose pages are numbered on from its
    // highest; `pages`: the printer's count of pages laid; `wake`: the
    // descriptor written once a sheet is out.
    SheetTray(std::string folder, std::string printerName, std::atomic<uint32_t>& pages, int wake);
    ~SheetTray();
    SheetTray(const SheetTray&) = delete;
    SheetTray& operator=(const SheetTray&) = delete;

    // Hands over a page to be laid `copies` times; the count of pages handed
    // over so far, this one's number: its sheets are out once Out() reaches it.
    uint64_t Print(std::shared_ptr<const tz::jobstream::Page> page, uint32_t copies);
    // Pages handed over so far, and pages whose sheets are out (laid, or
    // passed over as undecodable).
    uint64_t HandedOver() const { return handedOver_; }
    uint64_t Out() const { return out_.load(); }

private:
    struct Sheet {
        std::shared_ptr<const tz::jobstream::Page> page;
        uint32_t copies = 1;
    };
    void Run();
    void Lay(const Sheet& sheet);

    std::string folder_;
    std::string printerName_;
    std::atomic<uint32_t>& pages_;
    int wake_;
    uint32_t nextPage_ = 1;
    uint64_t handedOver_ = 0;  // the printer's thread alone
    std::atomic<uint64_t> out_{0};
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Sheet> queue_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace tz::printer
