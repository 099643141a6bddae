/*
 * Asks the print spooler how many pages the current job of this driver's printer has.
 * QueryJobPageCount lists the installed printers and opens the last one whose driver name equals
 * this build's. PagesOfPrinter then reads that printer's job count and its jobs, each through two
 * calls: one to learn the size, one with a buffer of that size. FetchPageTotal stores the answer
 * in the shared Totalpages only while bQueryPageCount asks for it, then clears that flag, so the
 * spooler is queried once per request.
 */
#include "render/job_count.h"

#include <memory>
#include <new>

#include "common/debug_trace.h"
#include "platform/spooler/spooler.h"
#include "render/job_state.h"

namespace {

// The printers of this build's driver, as the installation names it.
#ifdef TZ9050LB_NET
constexpr const WCHAR* kDriverName = u"TZ9050LB_NET";
#else
constexpr const WCHAR* kDriverName = u"TZ9050LB";
#endif

// A zero size still yields a one-byte buffer, so a null pointer means only that the allocation
// failed.
std::unique_ptr<BYTE[]> Allocate(DWORD bytes) { return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[bytes ? bytes : 1]); }

// Exact, case-sensitive comparison; a null on either side never matches.
bool SameText(const WCHAR* a, const WCHAR* b) {
    if (a == nullptr || b == nullptr) return false;
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

// The job total of an open printer, or 0 (with the trace) when the spooler
// fails.
DWORD PagesOfPrinter(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    auto info = Allocate(needed);
    if (needed == 0 || !info || !GetPrinterW(printer, 2, info.get(), needed, &needed)) {
        VERBOSE(DLLTEXT("GetJobs err.\r\n"));
        return 0;
    }
    const DWORD jobCount = reinterpret_cast<PRINTER_INFO_2W*>(info.get())->cJobs;

    DWORD returned = 0;
    needed = 0;
    // The job count read just before bounds the enumeration, so jobs added since then are not
    // listed.
    EnumJobsW(printer, 0, jobCount, 2, nullptr, 0, &needed, &returned);
    auto jobs = Allocate(needed);
    if (!jobs || (needed > 0 && !EnumJobsW(printer, 0, jobCount, 2, jobs.get(), needed, &needed, &returned))) {
        VERBOSE(DLLTEXT("GetJobs err.\r\n"));
        return 0;
    }
    // When no bytes are needed there are no jobs, so the loop below is skipped.
    if (needed == 0) returned = 0;

    DWORD pages = 0;
    const auto* list = reinterpret_cast<const JOB_INFO_2W*>(jobs.get());
    for (DWORD i = 0; i < returned; ++i) {
        // Later printing or spooling jobs overwrite earlier ones. With a printing job of 3 pages
        // listed before a spooling job of 5, the result is 5.
        if ((list[i].Status & (JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING)) == 0) continue;
        pages = list[i].TotalPages;
        VERBOSE(DLLTEXT("dwPage %d JOBID %d.\r\n"), pages, i);
    }
    return pages;
}

}  // namespace

DWORD QueryJobPageCount() {
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPrintersW(PRINTER_ENUM_NAME, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) {
        VERBOSE(DLLTEXT("pcbNeeded == 0.\r\n"));
        return 0;
    }
    auto buffer = Allocate(needed);
    if (!buffer || !EnumPrintersW(PRINTER_ENUM_NAME, nullptr, 2, buffer.get(), needed, &needed, &returned)) {
        VERBOSE(DLLTEXT("GetLastError.\r\n"));
        return 0;
    }

    // The last matching printer is the one used; earlier ones are closed.
    HANDLE printer = nullptr;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.get());
    for (DWORD i = 0; i < returned; ++i) {
        if (!SameText(printers[i].pDriverName, kDriverName)) continue;
        HANDLE opened = nullptr;
        if (!OpenPrinterW(printers[i].pPrinterName, &opened, nullptr)) {
            VERBOSE(DLLTEXT("OpenPrinter err.\r\n"));
            if (printer != nullptr) ClosePrinter(printer);
            return 0;
        }
        if (printer != nullptr) ClosePrinter(printer);
        printer = opened;
    }
    if (printer == nullptr) return 0;

    const DWORD pages = PagesOfPrinter(printer);
    ClosePrinter(printer);
    return pages;
}

void FetchPageTotal() {
    if (!bQueryPageCount) return;
    Totalpages = QueryJobPageCount();
    // Zero means the spooler could not tell, so after a query Totalpages is never left at 0.
    if (Totalpages == 0) Totalpages = 1;
    bQueryPageCount = 0;
}
