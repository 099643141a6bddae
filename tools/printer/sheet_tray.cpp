/*
 * SheetTray lays printed pages out as PNG files in a folder on a worker thread of its own. Print
 * queues a page with its copy count from the caller's thread and returns at once. The worker takes
 * sheets under lock_, writes one file per copy and then adds to the shared pages counter. After
 * each sheet it writes a byte to the wake descriptor, so the printer's thread knows to look. File
 * numbering continues after the highest page number already in the folder, and the destructor lets
 * the queue drain before joining.
 */
#include "tools/printer/sheet_tray.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/page_preview.h"

namespace tz::printer {
namespace {

// The highest page number in the tray folder.
uint32_t HighestTrayPage(const std::string& folder) {
    // The error_code overload turns a missing or unreadable folder into no entries, so numbering
    // then starts at 1.
    uint32_t highest = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        unsigned n = 0;
        // The %u conversion reads zero-padded names such as page-0007.png back as 7.
        if (std::sscanf(e.path().filename().c_str(), "page-%u.png", &n) == 1) highest = std::max<uint32_t>(highest, n);
    }
    return highest;
}

}  // namespace

SheetTray::SheetTray(std::string folder, std::string printerName, std::atomic<uint32_t>& pages, int wake)
    : folder_(std::move(folder)), printerName_(std::move(printerName)), pages_(pages), wake_(wake) {
    // nextPage_ is set before the thread starts. From then on, only the worker thread touches it.
    nextPage_ = HighestTrayPage(folder_) + 1;
    thread_ = std::thread([this] { Run(); });
}

SheetTray::~SheetTray() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // ending_ is set under the lock, so the wait predicate in Run cannot miss it between its
        // test and its sleep.
        ending_ = true;
    }
    changed_.notify_all();
    // Run returns only once the queue is empty, so every sheet handed over is written before
    // destruction ends.
    thread_.join();
}

uint64_t SheetTray::Print(std::shared_ptr<const tz::jobstream::Page> page, uint32_t copies) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back({std::move(page), copies});
    }
    changed_.notify_all();
    // The value returned is the count of sheets handed over so far, including this one.
    return ++handedOver_;
}

void SheetTray::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return ending_ || !queue_.empty(); });
        // When ending is set with work still queued, the loop goes on until the queue is empty.
        if (queue_.empty()) return;  // ending, and every sheet is out
        const Sheet sheet = std::move(queue_.front());
        queue_.pop_front();
        // The lock is released while files are written, so Print never waits for PNG encoding.
        hold.unlock();
        Lay(sheet);
        // A sheet that fails to decode or write is still counted as out, so out_ keeps pace with
        // the sheets handed over.
        ++out_;
        const char byte = 1;
        if (::write(wake_, &byte, 1) < 0) {
            // A full wake pipe already tells the printer's thread to look.
        }
        hold.lock();
    }
}

void SheetTray::Lay(const Sheet& sheet) {
    const tz::jobstream::Page& page = *sheet.page;
    tz::jobstream::Bitmap black;
    tz::jobstream::Bitmap color;
    // The black plane is required and the color plane is optional. A plane that fails to decode,
    // or a zero-sized black plane, skips the whole sheet without using a page number.
    if (page.black.empty() || tz::jobstream::DecodePlane(page.black, black) ||
        (!page.color.empty() && tz::jobstream::DecodePlane(page.color, color)) || black.width == 0 ||
        black.height == 0) {
        std::fprintf(stderr, "printer %s: a page whose planes do not decode\n", printerName_.c_str());
        return;
    }
    for (uint32_t i = 0; i < sheet.copies; ++i) {
        char name[32];
        // For example, nextPage_ 12 gives "page-0012.png", which HighestTrayPage reads back on the
        // next start.
        std::snprintf(name, sizeof name, "page-%04u.png", nextPage_);
        std::string error;
        if (!tz::jobstream::WritePagePreview(folder_ + "/" + name, black, color, tz::jobstream::kRed, true, error)) {
            std::fprintf(stderr, "printer %s: %s\n", printerName_.c_str(), error.c_str());
            // A failed write drops the remaining copies. The copies already written keep their
            // numbers and stay counted in pages_.
            return;
        }
        ++nextPage_;
        ++pages_;
    }
}

}  // namespace tz::printer
