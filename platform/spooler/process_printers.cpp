// The printers that this process alone sees (spooler.h, AddProcessPrinter),
// each with its queue, kept in the process's memory under one lock.
#include <algorithm>
#include <mutex>

#include "platform/spooler/spooler.h"
#include "platform/spooler/spooler_internal.h"

namespace tz::spooler {
namespace {

// Guards the vector of ProcessPrinters; every function here that reads or changes it holds this
// lock.
std::mutex g_processPrintersLock;

std::vector<internal::ProcessQueue>& ProcessPrinters() {
    static std::vector<internal::ProcessQueue> printers;
    return printers;
}

// The queue of the printer of that name; the caller holds the lock.
std::vector<internal::ProcessQueue>::iterator Named(const std::u16string& name) {
    // The first queue whose printer name matches under SameName's case folding, or end() when none
    // does.
    auto& printers = ProcessPrinters();
    return std::find_if(printers.begin(), printers.end(),
                        [&](const internal::ProcessQueue& q) { return internal::SameName(q.printer.name, name); });
}

}  // namespace

bool AddProcessPrinter(const PrinterRecord& printer) {
    // A name FindPrinter knows in the machine's store is refused, and so is any name when that
    // store cannot be read (ERROR_ACCESS_DENIED is not ERROR_INVALID_PRINTER_NAME).
    PrinterRecord stored;
    if (!internal::IsStorablePrinter(printer) ||
        internal::FindPrinter(printer.name, stored) != ERROR_INVALID_PRINTER_NAME)
        return false;
    const std::lock_guard<std::mutex> hold(g_processPrintersLock);
    // The process's own printers are checked again under the lock, so two adds of one name leave
    // one printer.
    if (Named(printer.name) != ProcessPrinters().end()) return false;
    internal::ProcessQueue queue;
    queue.printer = printer;
    // Status is cleared, so a process printer never starts pending deletion.
    queue.printer.status = 0;
    ProcessPrinters().push_back(std::move(queue));
    return true;
}

void RemoveProcessPrinter(const std::u16string& name) {
    const std::lock_guard<std::mutex> hold(g_processPrintersLock);
    if (const auto it = Named(name); it != ProcessPrinters().end()) ProcessPrinters().erase(it);
}

namespace internal {

// Returns a copy taken under the lock; the caller reads it without the lock, and changes to it
// reach no queue.
std::vector<ProcessQueue> ProcessQueues() {
    const std::lock_guard<std::mutex> hold(g_processPrintersLock);
    return ProcessPrinters();
}

// The change runs with the lock held, so it must not call a function here that takes the lock:
// std::mutex would deadlock.
bool ChangeProcessQueue(const std::u16string& printer, const std::function<void(ProcessQueue&)>& change) {
    const std::lock_guard<std::mutex> hold(g_processPrintersLock);
    const auto it = Named(printer);
    if (it == ProcessPrinters().end()) return false;
    change(*it);
    return true;
}

bool FindProcessPrinter(const std::u16string& name, PrinterRecord& found) {
    // Copies the record through ChangeProcessQueue's lookup; false when the process has no printer
    // of that name.
    return ChangeProcessQueue(name, [&](ProcessQueue& q) { found = q.printer; });
}

}  // namespace internal
}  // namespace tz::spooler
