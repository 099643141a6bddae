// The job's page total from the spooler, seen where it matters: the parity of
// manual-duplex pages and the blank even page that closes a job with an odd
// total. The total is fetched at the document start and updated after every
// page from the spooler's count.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/render/job/job_fixture.h"

namespace tz::test::render::job {
namespace {

using Lines = std::vector<std::string>;

struct QueuedJob {
    DWORD status;
    DWORD totalPages;
};
struct Printer {
    std::u16string name;
    std::vector<QueuedJob> jobs;
};

struct CountCase {
    const char* name;
    std::vector<Printer> printers;  // printers with the plug-in's driver
    bool keepQueue;                 // false: the queue empties once the document has started
    bool manualDuplex;
    size_t pages;
    std::string letters;            // O odd, E even, b blank even page, S sides
    Lines countTraces;              // the jobs counted, in order, over the whole job
};

constexpr DWORD kPrinting = JOB_STATUS_PRINTING;
constexpr DWORD kSpooling = JOB_STATUS_SPOOLING;

std::string CountTrace(int pages, int position) {
    return "OEMUNI:  dwPage " + std::to_string(pages) + " JOBID " + std::to_string(position) + ".\r\n";
}

const CountCase kCountCases[] = {
    // Without a count the total is 1: every page is odd and closed by a blank page.
    {"no printer with the driver", {}, false, true, 3, "ObObOb", {}},
    {"printer without jobs", {{u"Kestro A", {}}}, false, true, 3, "ObObOb", {}},
    {"jobs neither printing nor spooling",
     {{u"Kestro A", {{JOB_STATUS_PAUSED, 3}, {JOB_STATUS_PRINTED, 5}, {JOB_STATUS_ERROR, 7}}}},
     false, true, 3, "ObObOb", {}},
    {"without manual duplex no parity and no blank page", {}, false, false, 3, "SSS", {}},
    // The last printing or spooling job gives the total.
    {"older job printing 3, newer spooling 5",
     {{u"Kestro A", {{kPrinting, 3}, {kSpooling, 5}}}},
     false, true, 5, "OEOEOb", {CountTrace(3, 0), CountTrace(5, 1)}},
    {"spooling 3, then a paused job",
     {{u"Kestro A", {{kSpooling, 3}, {JOB_STATUS_PAUSED, 5}}}},
     false, true, 5, "OEObOE", {CountTrace(3, 0)}},
    {"an even total has no blank page", {{u"Kestro A", {{kPrinting, 4}}}}, false, true, 5, "OEOEO", {CountTrace(4, 0)}},
    {"the last printer with the driver counts",
     {{u"Kestro A", {{kSpooling, 3}}}, {u"Kestro B", {{kSpooling | kPrinting, 5}}}},
     false, true, 5, "OEOEOb", {CountTrace(5, 0)}},
    // A count after each page: the total becomes that count plus the pages
    // sent, less one.
    {"the spooler keeps counting 3", {{u"Kestro A", {{kPrinting, 3}}}}, true, true, 3, "OEO",
     {CountTrace(3, 0), CountTrace(3, 0), CountTrace(3, 0), CountTrace(3, 0)}},
    {"the spooler keeps counting 1", {{u"Kestro A", {{kSpooling, 1}}}}, true, true, 3, "ObOOb",
     {CountTrace(1, 0), CountTrace(1, 0), CountTrace(1, 0), CountTrace(1, 0)}},
};

class RenderJobCountTest : public RenderJobTest {
protected:
    static void Queue(const std::vector<Printer>& printers, const PluginBuild& build,
                      std::vector<std::pair<std::u16string, DWORD>>* ids) {
        for (const Printer& p : printers) {
            AddKestroPrinter(p.name, build);
            for (const QueuedJob& j : p.jobs) {
                tz::spooler::JobRecord job;
                job.document = u"queued";
                job.status = j.status;
                job.totalPages = j.totalPages;
                const DWORD id = tz::spooler::AddJob(p.name, job);
                ASSERT_NE(id, 0u);
                if (ids != nullptr) ids->emplace_back(p.name, id);
            }
        }
    }
};

TEST_P(RenderJobCountTest, PageTotalDecidesParityAndTheBlankEvenPage) {
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        // The printers of the last case go, their queues first (the store
        // keeps a deleted printer's queue for a new printer of its name).
        for (const auto& p : tz::spooler::Printers()) {
            if (p.driverName != DriverOf(Build()) || p.name == kPrinterName) continue;
            for (const auto& j : tz::spooler::Jobs(p.name)) ASSERT_TRUE(tz::spooler::RemoveJob(p.name, j.id));
            ASSERT_TRUE(tz::spooler::DeletePrinter(p.name));
        }
        std::vector<std::pair<std::u16string, DWORD>> ids;
        Queue(c.printers, Build(), &ids);

        Host host;
        StartOwnHost(host, Build());
        if (HasFatalFailure()) return;
        Oem(host).ManuDblPrtFlag = c.manualDuplex ? 1 : 0;

        JobSteps steps;
        if (!c.keepQueue)
            steps.afterStartDoc = [&] {
                for (const auto& [printer, id] : ids) EXPECT_TRUE(tz::spooler::RemoveJob(printer, id));
            };
        const auto traces = TracesOf([&] { RunJob(host, u"Counted", c.pages, 64, 8, steps); });
        const auto parsed = ParseStream(host);
        ASSERT_TRUE(parsed.ok()) << parsed.error->message;
        EXPECT_EQ(PageLetters(parsed.stream), c.letters);
        Lines counted;
        for (const auto& t : traces)
            if (t.rfind("OEMUNI:  dwPage ", 0) == 0) counted.push_back(t);
        EXPECT_EQ(counted, c.countTraces);
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 1) << "only the host's own printer handle is open";
    }
}

struct FaultCase {
    const char* fault;
    int skip;  // calls that pass first
    const char* trace;
};

// A failing spooler call gives no count (a total of 1) and leaves no printer
// open, also when one printer was opened before the failure.
TEST_P(RenderJobCountTest, SpoolerFailuresGiveNoCountAndLeakNoHandle) {
    const FaultCase cases[] = {
        {"EnumPrintersW", 0, "OEMUNI:  pcbNeeded == 0.\r\n"},
        {"EnumPrintersW", 1, "OEMUNI:  GetLastError.\r\n"},
        {"OpenPrinterW", 0, "OEMUNI:  OpenPrinter err.\r\n"},
        {"OpenPrinterW", 1, "OEMUNI:  OpenPrinter err.\r\n"},
        {"GetPrinterW", 0, "OEMUNI:  GetJobs err.\r\n"},
        {"GetPrinterW", 1, "OEMUNI:  GetJobs err.\r\n"},
        {"EnumJobsW", 1, "OEMUNI:  GetJobs err.\r\n"},
    };
    Queue({{u"Kestro A", {{kSpooling, 3}}}, {u"Kestro B", {{kSpooling, 3}}}}, Build(), nullptr);
    Host& host = StartHost();
    Oem(host).ManuDblPrtFlag = 1;
    {
        // Without a fault the total is 3 and one page is not closed.
        RunJob(host, u"Counted", 1);
        EXPECT_EQ(PageLetters(ParseStream(host).stream), "O");
    }
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " after " + std::to_string(c.skip));
        host.SpoolWrites().clear();
        tz::fault::Arm(c.fault, ERROR_NOT_ENOUGH_MEMORY, 1000, c.skip);
        const auto traces = TracesOf([&] { RunJob(host, u"Counted", 1); });
        tz::fault::ClearAll();
        EXPECT_EQ(PageLetters(ParseStream(host).stream), "Ob");
        EXPECT_NE(std::find(traces.begin(), traces.end(), c.trace), traces.end());
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 1) << "only the host's own printer handle is open";
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RenderJobCountTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render::job
