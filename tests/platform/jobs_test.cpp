/*
 * Exercises the spooler's job queues and the Win32 print calls built on them. AddJob, RemoveJob,
 * UpdateJob and ChangeJob keep each printer's jobs, and machine printers' jobs are written to an
 * INI file under the machine. Ids come from one machine-wide counter that other processes share.
 * EnumJobsW/A, EnumPrintersW and GetPrinterW answer with the two-call protocol: a sizing call
 * returns the exact byte count, then a call with that many bytes gets the records followed by
 * their packed strings. Each test starts with two printers from SetUp and must close every printer
 * handle it opens. A fault armed with tz::fault fails the next call of that function with the
 * given error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/spooler/printing.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

using tz::spooler::JobRecord;

namespace {

// Printer names are matched ignoring case: "office", "kestro tz9050lb", "OFFICE" and "OWN" all
// find their printer.
constexpr char16_t kPrinter[] = u"KESTRO TZ9050LB";
constexpr char16_t kOffice[] = u"Office";
// The machine path of the queue store. Tests read it with the profile API and as raw text.
constexpr char16_t kJobsIni[] = u"C:\\Windows\\system32\\spool\\jobs.ini";
// The error EnumPrintersW gives when asked for a server's printers.
constexpr DWORD kErrorInvalidName = 123;

// Every job gets the same user and machine, and the strings sizes below count on that. The id is
// left for AddJob to assign.
JobRecord Job(const char16_t* document, DWORD status = JOB_STATUS_SPOOLING, DWORD totalPages = 0,
              DWORD pagesPrinted = 0) {
    JobRecord j;
    j.document = document;
    j.userName = u"user";
    j.machineName = u"\\\\KESTRO-PC";
    j.status = status;
    j.totalPages = totalPages;
    j.pagesPrinted = pagesPrinted;
    return j;
}

// Jobs per process in the concurrency test. The ids of both processes together must be exactly 1
// to 2 * kEach.
constexpr int kEach = 12;

// Another process adds kEach jobs to Office once it has said it is ready
// and the test has said go; spooled and waiting, so the queue keeps them
// after the process has ended.
TZ_CHILD_PART(AddOfficeJobs) {
    // Handshake: tell the test it is ready ('r'), then wait for 'g', so that both processes add at
    // the same time. Any other answer ends the child with 2.
    tz::test::TellTest('r');
    if (tz::test::HearTest() != 'g') return 2;
    int failures = 0;
    for (int i = 0; i < kEach; ++i)
        failures += tz::spooler::AddJob(kOffice, Job(u"child", JOB_STATUS_PRINTING)) == 0;
    return failures == 0 ? 0 : 1;
}

std::vector<DWORD> Ids(const std::vector<JobRecord>& jobs) {
    std::vector<DWORD> ids;
    for (const auto& j : jobs) ids.push_back(j.id);
    return ids;
}

template <typename Record>
Record RecordAt(const BYTE* buffer, size_t i) {
    Record r;
    std::memcpy(&r, buffer + i * sizeof r, sizeof r);
    return r;
}

// A string of an answer: inside the buffer, after the records, aligned.
std::u16string StringIn(const std::vector<BYTE>& buffer, size_t records, size_t recordSize, const WCHAR* s) {
    // Checks that a string points past the records, inside the buffer and at an even address for
    // WCHAR. A null pointer fails the first check before "<null>" is returned.
    const auto* p = reinterpret_cast<const BYTE*>(s);
    EXPECT_GE(p, buffer.data() + records * recordSize);
    EXPECT_LT(p, buffer.data() + buffer.size());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 2, 0u);
    return s == nullptr ? u"<null>" : std::u16string(s);
}

}  // namespace

class JobsTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        // Name, driver, port and comment. The order added is the order EnumPrintersW lists them.
        ASSERT_TRUE(tz::spooler::AddPrinter({kPrinter, u"TZ9050LB", u"USB001", u"Label printer"}));
        ASSERT_TRUE(tz::spooler::AddPrinter({kOffice, u"Other Driver", u"LPT1:", u""}));
    }
    void TearDown() override {
        // Every test must ClosePrinter each handle it opened, including handles to printers
        // deleted on the way.
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 0) << "a test left a printer handle open";
        tz::test::MachineTest::TearDown();
    }
    // Uses EXPECT rather than ASSERT, so a failed open gives nullptr and the last error in the
    // message.
    HANDLE Open(const char16_t* name) {
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr)) << GetLastError();
        return h;
    }
};

TEST_F(JobsTest, QueueStoreGivesEveryJobOfTheMachineItsOwnId) {
    // Ids count across printers: B on Office takes 2 between the two jobs of the label printer.
    EXPECT_EQ(tz::spooler::AddJob(kPrinter, Job(u"A")), 1u);
    EXPECT_EQ(tz::spooler::AddJob(u"office", Job(u"B")), 2u);
    EXPECT_EQ(tz::spooler::AddJob(kPrinter, Job(u"C")), 3u);
    EXPECT_TRUE(tz::spooler::RemoveJob(kPrinter, 3));
    // Id 3 was removed, yet the next job gets 4. The document's quotes and spaces come back
    // unchanged below.
    EXPECT_EQ(tz::spooler::AddJob(kPrinter, Job(u" \"D\" ")), 4u);  // an id is never given again
    EXPECT_EQ(Ids(tz::spooler::Jobs(u"kestro tz9050lb")), (std::vector<DWORD>{1, 4}));
    EXPECT_EQ(Ids(tz::spooler::Jobs(kOffice)), (std::vector<DWORD>{2}));
    EXPECT_EQ(tz::spooler::Jobs(kPrinter)[1].document, u" \"D\" ");

    // An unknown printer and a document with a line break are both refused with 0. Neither uses up
    // an id: NextJobId is still 5 below.
    EXPECT_EQ(tz::spooler::AddJob(u"No Such Printer", Job(u"E")), 0u);
    EXPECT_EQ(tz::spooler::AddJob(kPrinter, Job(u"two\nlines")), 0u);
    EXPECT_FALSE(tz::spooler::RemoveJob(kOffice, 1));  // job 1 is not Office's
    // Already removed above.
    EXPECT_FALSE(tz::spooler::RemoveJob(kPrinter, 3));

    // The queues are an INI file a person can read.
    WCHAR value[32];
    // Each job has a section "Job <id>" with the document and printer as keys.
    GetPrivateProfileStringW(u"Job 2", u"Document", u"", value, 32, kJobsIni);
    EXPECT_EQ(std::u16string(value), u"B");
    // Stored as "Office" although the job was added for "office".
    GetPrivateProfileStringW(u"Job 2", u"Printer", u"", value, 32, kJobsIni);
    EXPECT_EQ(std::u16string(value), kOffice);  // as the printer store spells it
    // The next id to hand out: four jobs were given ids 1 to 4.
    EXPECT_EQ(GetPrivateProfileIntW(u"Queue", u"NextJobId", 0, kJobsIni), 5u);

    for (DWORD id : {1u, 4u}) EXPECT_TRUE(tz::spooler::RemoveJob(kPrinter, id));
    EXPECT_TRUE(tz::spooler::RemoveJob(kOffice, 2));
    EXPECT_TRUE(tz::spooler::Jobs(kPrinter).empty());
    // Even with every queue empty, the counter goes on at 5 rather than starting again at 1.
    EXPECT_EQ(tz::spooler::AddJob(kOffice, Job(u"F")), 5u);
}

TEST_F(JobsTest, UpdateKeepsTheJobsPlace) {
    for (const char16_t* d : {u"A", u"B", u"C"}) ASSERT_NE(tz::spooler::AddJob(kPrinter, Job(d)), 0u);
    // The second job, B, in queue order.
    JobRecord b = tz::spooler::Jobs(kPrinter)[1];
    b.status = JOB_STATUS_PRINTING;
    b.totalPages = 12;
    b.pagesPrinted = 5;
    // The new document cannot be written in code page 936, but must come back unchanged.
    b.document = u"\u6807\u7B7E \U0001F5A8";  // outside code page 936
    // The job is found by id and keeps its place. Fields not changed here, such as the user, keep
    // their values.
    EXPECT_TRUE(tz::spooler::UpdateJob(kPrinter, b));
    const auto jobs = tz::spooler::Jobs(kPrinter);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].document, u"A");
    EXPECT_EQ(jobs[1].id, b.id);
    EXPECT_EQ(jobs[1].document, b.document);
    EXPECT_EQ(jobs[1].status, JOB_STATUS_PRINTING);
    EXPECT_EQ(jobs[1].totalPages, 12u);
    EXPECT_EQ(jobs[1].pagesPrinted, 5u);
    EXPECT_EQ(jobs[1].userName, u"user");
    EXPECT_EQ(jobs[2].document, u"C");

    // An unknown id is refused, and so is an id of this printer's job given to the other printer.
    b.id = 99;
    EXPECT_FALSE(tz::spooler::UpdateJob(kPrinter, b));
    EXPECT_FALSE(tz::spooler::UpdateJob(kOffice, jobs[0]));
}

TEST_F(JobsTest, DeletedPrinterTakesItsQueueAlong) {
    // Default-built except for the document, so the same record is added to both queues.
    tz::spooler::JobRecord job;
    job.document = u"old";
    ASSERT_NE(tz::spooler::AddJob(kPrinter, job), 0u);
    ASSERT_NE(tz::spooler::AddJob(kOffice, job), 0u);
    // Deleting the printer takes its queue with it; the printer added again under the same name
    // starts empty, while Office keeps its job.
    ASSERT_TRUE(tz::spooler::DeletePrinter(kPrinter));
    ASSERT_TRUE(tz::spooler::AddPrinter({kPrinter, u"TZ9050LB", u"USB001", u""}));
    EXPECT_TRUE(tz::spooler::Jobs(kPrinter).empty());
    EXPECT_EQ(tz::spooler::Jobs(kOffice).size(), 1u);
}

TEST_F(JobsTest, ProcessesAddingAtOnceGetDistinctIds) {
    // Starts AddOfficeJobs in another process and waits for its ready byte before telling it to
    // go.
    tz::test::Child child("AddOfficeJobs");
    ASSERT_EQ(child.Hear(), 'r');
    ASSERT_TRUE(child.Tell('g'));
    // The parent adds its jobs while the child adds to Office.
    for (int i = 0; i < kEach; ++i) EXPECT_NE(tz::spooler::AddJob(kPrinter, Job(u"parent")), 0u);
    EXPECT_EQ(child.Wait(), 0);

    // Ids from both queues go into one set: 2 * kEach distinct values running from 1 to 2 * kEach
    // show none was lost or given twice.
    std::set<DWORD> ids;
    for (const char16_t* printer : {kPrinter, kOffice}) {
        const auto jobs = tz::spooler::Jobs(printer);
        EXPECT_EQ(jobs.size(), static_cast<size_t>(kEach));
        for (const auto& j : jobs) ids.insert(j.id);
    }
    EXPECT_EQ(ids.size(), 2u * kEach);
    EXPECT_EQ(*ids.begin(), 1u);
    EXPECT_EQ(*ids.rbegin(), 2u * kEach);
}

// A printer of this process alone: listed after the machine's, opened and
// answered with its queue, never written into the machine's stores.
TEST_F(JobsTest, AProcessPrintersQueueIsAnsweredAndNeverStored) {
    constexpr char16_t kOwn[] = u"Own";
    // A process printer's name must differ, ignoring case, from the process's own printers and
    // from the machine's.
    ASSERT_TRUE(tz::spooler::AddProcessPrinter({kOwn, u"TZ9050LB_NET", u"FILE:", u"", 0}));
    EXPECT_FALSE(tz::spooler::AddProcessPrinter({u"OWN", u"TZ9050LB", u"FILE:", u"", 0}));
    EXPECT_FALSE(tz::spooler::AddProcessPrinter({kOffice, u"TZ9050LB", u"FILE:", u"", 0}));
    ASSERT_NE(tz::spooler::AddJob(kPrinter, Job(u"stored")), 0u);
    // Found by name ignoring case, like machine printers.
    const DWORD id = tz::spooler::AddJob(u"own", Job(u"mine", JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING, 3));
    ASSERT_NE(id, 0u);
    // ChangeJob edits the job with that id in place. An id not in the queue returns false.
    EXPECT_TRUE(tz::spooler::ChangeJob(kOwn, id, [](JobRecord& j) { j.totalPages = 2; }));
    EXPECT_FALSE(tz::spooler::ChangeJob(kOwn, id + 1, [](JobRecord& j) { j.totalPages = 9; }));

    DWORD needed = 0, returned = 0;
    // The sizing call, then the filling call. The process printer comes third, after the machine's
    // two.
    EnumPrintersW(PRINTER_ENUM_NAME, nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> printers(needed);
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_NAME, nullptr, 2, printers.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 3u);
    const auto own = RecordAt<PRINTER_INFO_2W>(printers.data(), 2);
    EXPECT_EQ(std::u16string(own.pPrinterName), kOwn);
    EXPECT_EQ(std::u16string(own.pDriverName), u"TZ9050LB_NET");
    EXPECT_EQ(std::u16string(own.pPortName), u"FILE:");
    // cJobs counts the process printer's own queue.
    EXPECT_EQ(own.cJobs, 1u);

    HANDLE h = Open(u"OWN");
    needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, info.data(), needed, &needed));
    EXPECT_EQ(RecordAt<PRINTER_INFO_2W>(info.data(), 0).cJobs, 1u);
    needed = 0;
    EnumJobsW(h, 0, 1, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> jobs(needed);
    ASSERT_TRUE(EnumJobsW(h, 0, 1, 2, jobs.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 1u);
    const auto job = RecordAt<JOB_INFO_2W>(jobs.data(), 0);
    EXPECT_EQ(std::u16string(job.pDocument), u"mine");
    // 2 as set through ChangeJob, not the 3 it was added with.
    EXPECT_EQ(job.TotalPages, 2u);
    EXPECT_EQ(job.Status, JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING);

    // Printers lists the machine's printers only.
    EXPECT_EQ(tz::spooler::Printers().size(), 2u);
    // Reads both stores as raw text: neither the process printer's name nor its job appears.
    for (const char16_t* store : {kJobsIni, u"C:\\Windows\\system32\\spool\\printers.ini"}) {
        std::string text;
        ASSERT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(store), text));
        EXPECT_EQ(text.find("mine"), std::string::npos);
        EXPECT_EQ(text.find("Own"), std::string::npos);
    }

    EXPECT_TRUE(tz::spooler::RemoveJob(kOwn, id));
    // The job is already gone.
    EXPECT_FALSE(tz::spooler::RemoveJob(kOwn, id));
    tz::spooler::RemoveProcessPrinter(kOwn);
    // A handle opened before the printer was removed now answers an invalid printer name.
    // ClosePrinter still succeeds, so TearDown's count reaches 0.
    EXPECT_FALSE(GetPrinterW(h, 2, info.data(), static_cast<DWORD>(info.size()), &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_TRUE(ClosePrinter(h));
    HANDLE gone = nullptr;
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(kOwn), &gone, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // AddJob refuses the removed printer.
    EXPECT_EQ(tz::spooler::AddJob(kOwn, Job(u"late")), 0u);
}

TEST_F(JobsTest, EnumJobsTwoCallProtocol) {
    ASSERT_EQ(tz::spooler::AddJob(kPrinter, Job(u"Label 1", JOB_STATUS_PRINTING, 3, 1)), 1u);
    HANDLE h = Open(kPrinter);
    // "KESTRO TZ9050LB", "\\KESTRO-PC", "user", "Label 1", "RAW", "TZ9050LB" with terminators.
    const DWORD kNeeded = sizeof(JOB_INFO_2W) + (16 + 12 + 5 + 8 + 4 + 9) * sizeof(WCHAR);

    // returned starts at 7 to show that the sizing call sets it to 0.
    DWORD needed = 0, returned = 7;
    // With no buffer the call fails with ERROR_INSUFFICIENT_BUFFER and reports the exact size: 54
    // WCHARs after the record.
    EXPECT_FALSE(EnumJobsW(h, 0, 10, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, kNeeded);
    EXPECT_EQ(returned, 0u);

    // One byte short fails the same way and repeats the size.
    std::vector<BYTE> small(kNeeded - 1);
    EXPECT_FALSE(EnumJobsW(h, 0, 10, 2, small.data(), kNeeded - 1, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, kNeeded);

    // The 0xCC fill would show through any string that was not written.
    std::vector<BYTE> buffer(kNeeded, 0xCC);
    ASSERT_TRUE(EnumJobsW(h, 0, 10, 2, buffer.data(), kNeeded, &needed, &returned));
    ASSERT_EQ(returned, 1u);
    const auto r = RecordAt<JOB_INFO_2W>(buffer.data(), 0);
    const auto text = [&](const WCHAR* s) { return StringIn(buffer, 1, sizeof(JOB_INFO_2W), s); };
    EXPECT_EQ(r.JobId, 1u);
    EXPECT_EQ(text(r.pPrinterName), kPrinter);
    EXPECT_EQ(text(r.pMachineName), u"\\\\KESTRO-PC");
    EXPECT_EQ(text(r.pUserName), u"user");
    EXPECT_EQ(text(r.pDocument), u"Label 1");
    EXPECT_EQ(text(r.pDatatype), u"RAW");
    EXPECT_EQ(text(r.pDriverName), u"TZ9050LB");
    EXPECT_EQ(r.Status, JOB_STATUS_PRINTING);
    // Position counts from 1 in the queue.
    EXPECT_EQ(r.Position, 1u);
    EXPECT_EQ(r.TotalPages, 3u);
    EXPECT_EQ(r.PagesPrinted, 1u);
    // No device mode is handed out.
    EXPECT_EQ(r.pDevMode, nullptr);

    // An odd buffer needs a byte more, so that the strings stay aligned.
    std::vector<BYTE> storage(kNeeded + 2);
    EXPECT_FALSE(EnumJobsW(h, 0, 10, 2, storage.data() + 1, kNeeded, &needed, &returned));
    EXPECT_EQ(needed, kNeeded + 1);
    EXPECT_TRUE(EnumJobsW(h, 0, 10, 2, storage.data() + 1, kNeeded + 1, &needed, &returned));
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(JobsTest, EnumJobsAnswersTheAskedPartOfTheQueue) {
    // Alternating adds give the printer's jobs ids 1, 3 and 5.
    for (const char16_t* d : {u"one", u"two", u"three"}) {
        ASSERT_NE(tz::spooler::AddJob(kPrinter, Job(d)), 0u);
        ASSERT_NE(tz::spooler::AddJob(kOffice, Job(u"elsewhere")), 0u);
    }
    const std::u16string kDocuments[] = {u"one", u"two", u"three"};
    // The printer's queue holds jobs 1, 3 and 5.
    HANDLE h = Open(kPrinter);
    struct Case {
        DWORD first, count;
        std::vector<DWORD> ids;
        DWORD firstPosition;
    };
    // first is a 0-based index into the queue, so Position is first + 1. A count running past the
    // end is cut at the queue's end, and the largest count does not wrap. A first index at or past
    // the end, or a count of 0, gives nothing.
    const Case cases[] = {
        {0, 3, {1, 3, 5}, 1},  {0, 10, {1, 3, 5}, 1}, {1, 1, {3}, 2},         {2, 5, {5}, 3},
        {1, 0xFFFFFFFFu, {3, 5}, 2}, {3, 1, {}, 0}, {0, 0, {}, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        DWORD needed = 0, returned = 7;
        // When nothing is asked for, even the sizing call succeeds with needed 0. Otherwise it
        // fails with the size.
        const BOOL empty = EnumJobsW(h, c.first, c.count, 2, nullptr, 0, &needed, &returned);
        EXPECT_EQ(empty, c.ids.empty());
        EXPECT_EQ(needed == 0, c.ids.empty());
        // For the empty cases the buffer has no bytes, and the call must still succeed with none
        // returned.
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(EnumJobsW(h, c.first, c.count, 2, buffer.data(), needed, &needed, &returned));
        ASSERT_EQ(returned, c.ids.size());
        for (size_t i = 0; i < returned; ++i) {
            const auto r = RecordAt<JOB_INFO_2W>(buffer.data(), i);
            EXPECT_EQ(r.JobId, c.ids[i]);
            EXPECT_EQ(r.Position, c.firstPosition + i);
            ASSERT_GE(r.Position, 1u);
            ASSERT_LE(r.Position, 3u);
            // The document at each position shows that the records follow queue order.
            EXPECT_EQ(StringIn(buffer, returned, sizeof r, r.pDocument), kDocuments[r.Position - 1]);
        }
    }
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(JobsTest, EnumPrintersTwoCallProtocol) {
    ASSERT_NE(tz::spooler::AddJob(kPrinter, Job(u"A")), 0u);
    ASSERT_NE(tz::spooler::AddJob(kOffice, Job(u"B")), 0u);
    ASSERT_NE(tz::spooler::AddJob(kPrinter, Job(u"C")), 0u);
    // "KESTRO TZ9050LB" 16, "USB001" 7, "TZ9050LB" 9, "Label printer" 14, "winprint" 9, "RAW" 4;
    // "Office" 7, "LPT1:" 6, "Other Driver" 13, "" 1, "winprint" 9, "RAW" 4.
    const DWORD kNeeded = 2 * sizeof(PRINTER_INFO_2W) + (59 + 40) * sizeof(WCHAR);

    // The counts above add to 16+7+9+14+9+4 = 59 for the label printer and 7+6+13+1+9+4 = 40 for
    // Office.
    struct Case {
        const char* what;
        DWORD flags;
        const char16_t* name;
    };
    // Local printers, a null or empty name with PRINTER_ENUM_NAME, and the local flag with
    // 0x00000004 added all give the same two printers.
    const Case cases[] = {
        {"local", PRINTER_ENUM_LOCAL, nullptr},
        {"by null name", PRINTER_ENUM_NAME, nullptr},
        {"by empty name", PRINTER_ENUM_NAME, u""},
        {"local and connections", PRINTER_ENUM_LOCAL | 0x00000004, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LPWSTR name = const_cast<LPWSTR>(c.name);
        DWORD needed = 0, returned = 7;
        EXPECT_FALSE(EnumPrintersW(c.flags, name, 2, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(needed, kNeeded);
        EXPECT_EQ(returned, 0u);
        std::vector<BYTE> small(kNeeded - 1);
        EXPECT_FALSE(EnumPrintersW(c.flags, name, 2, small.data(), kNeeded - 1, &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

        std::vector<BYTE> buffer(kNeeded, 0xCC);
        ASSERT_TRUE(EnumPrintersW(c.flags, name, 2, buffer.data(), kNeeded, &needed, &returned));
        ASSERT_EQ(returned, 2u);
        const auto text = [&](const WCHAR* s) { return StringIn(buffer, 2, sizeof(PRINTER_INFO_2W), s); };
        const auto p = RecordAt<PRINTER_INFO_2W>(buffer.data(), 0);
        const auto o = RecordAt<PRINTER_INFO_2W>(buffer.data(), 1);
        // Local printers carry no server name.
        EXPECT_EQ(p.pServerName, nullptr);
        EXPECT_EQ(text(p.pPrinterName), kPrinter);
        EXPECT_EQ(text(p.pPortName), u"USB001");
        EXPECT_EQ(text(p.pDriverName), u"TZ9050LB");
        EXPECT_EQ(text(p.pComment), u"Label printer");
        EXPECT_EQ(text(p.pPrintProcessor), u"winprint");
        EXPECT_EQ(text(p.pDatatype), u"RAW");
        // cJobs counts each printer's own jobs: 2 here, 1 on Office.
        EXPECT_EQ(p.cJobs, 2u);
        EXPECT_EQ(p.Status, 0u);
        EXPECT_EQ(text(o.pPrinterName), kOffice);
        EXPECT_EQ(text(o.pPortName), u"LPT1:");
        EXPECT_EQ(text(o.pDriverName), u"Other Driver");
        EXPECT_EQ(text(o.pComment), u"");
        EXPECT_EQ(o.cJobs, 1u);
    }
}

TEST_F(JobsTest, EnumPrintersOfOtherKindsAndServers) {
    DWORD needed = 5, returned = 5;
    // Connections and the like: none on this machine.
    EXPECT_TRUE(EnumPrintersW(0x00000004, nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
    // A server name is refused.
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_NAME, const_cast<LPWSTR>(u"\\\\SERVER"), 2, nullptr, 0, &needed,
                               &returned));
    EXPECT_EQ(GetLastError(), kErrorInvalidName);

    ASSERT_TRUE(tz::spooler::DeletePrinter(kPrinter));
    ASSERT_TRUE(tz::spooler::DeletePrinter(kOffice));
    needed = returned = 5;
    // With no printers left, asking for local printers succeeds with nothing.
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
}

TEST_F(JobsTest, GetPrinterTwoCallProtocol) {
    ASSERT_NE(tz::spooler::AddJob(kOffice, Job(u"B")), 0u);
    // Opened by the name in capitals.
    HANDLE h = Open(u"OFFICE");
    // Office's 40 WCHARs of strings.
    const DWORD kNeeded = sizeof(PRINTER_INFO_2W) + 40 * sizeof(WCHAR);  // as in EnumPrintersTwoCallProtocol
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, kNeeded);
    std::vector<BYTE> buffer(kNeeded);
    EXPECT_FALSE(GetPrinterW(h, 2, buffer.data(), kNeeded - 1, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), kNeeded, &needed));
    const auto r = RecordAt<PRINTER_INFO_2W>(buffer.data(), 0);
    const auto text = [&](const WCHAR* s) { return StringIn(buffer, 1, sizeof r, s); };
    EXPECT_EQ(text(r.pPrinterName), kOffice);
    EXPECT_EQ(text(r.pDriverName), u"Other Driver");
    EXPECT_EQ(text(r.pPortName), u"LPT1:");
    EXPECT_EQ(text(r.pDatatype), u"RAW");
    EXPECT_EQ(r.cJobs, 1u);

    // A printer deleted while a handle is open on it.
    ASSERT_TRUE(tz::spooler::DeletePrinter(kOffice));
    EXPECT_FALSE(GetPrinterW(h, 2, buffer.data(), kNeeded, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(JobsTest, CallsRefuseBadArguments) {
    HANDLE h = Open(kPrinter);
    // A null name opens a server handle, which EnumJobsW and GetPrinterW refuse as invalid.
    HANDLE server = Open(nullptr);
    // Closed at once, so its value is a stale handle.
    HANDLE closed = Open(kPrinter);
    ASSERT_TRUE(ClosePrinter(closed));
    // The address of an int is a handle that was never issued.
    int notAHandle = 0;
    std::vector<BYTE> buffer(4096);
    DWORD needed = 0, returned = 0;

    struct Case {
        const char* what;
        HANDLE handle;
        DWORD level;
        LPDWORD pcbNeeded;
        LPDWORD pcReturned;
        DWORD error;
    };
    // Each case has one bad argument. EnumJobsW and GetPrinterW must both give the listed error.
    const Case cases[] = {
        {"server handle", server, 2, &needed, &returned, ERROR_INVALID_HANDLE},
        {"closed handle", closed, 2, &needed, &returned, ERROR_INVALID_HANDLE},
        {"null handle", nullptr, 2, &needed, &returned, ERROR_INVALID_HANDLE},
        {"foreign pointer", &notAHandle, 2, &needed, &returned, ERROR_INVALID_HANDLE},
        {"level 3", h, 3, &needed, &returned, ERROR_INVALID_LEVEL},
        {"level 0", h, 0, &needed, &returned, ERROR_INVALID_LEVEL},
        {"no pcbNeeded", h, 2, nullptr, &returned, ERROR_INVALID_PARAMETER},
        {"no pcReturned", h, 2, &needed, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_FALSE(EnumJobsW(c.handle, 0, 1, c.level, buffer.data(), 4096, c.pcbNeeded, c.pcReturned));
        EXPECT_EQ(GetLastError(), c.error);
        if (c.pcReturned != nullptr) {  // GetPrinterW has no count to give
            SetLastError(0);
            EXPECT_FALSE(GetPrinterW(c.handle, c.level, buffer.data(), 4096, c.pcbNeeded));
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // EnumPrintersW refuses levels 1, 4 and 5 and sets ERROR_INVALID_LEVEL.
    for (DWORD level : {1u, 4u, 5u}) {
        EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, buffer.data(), 4096, &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    }
    // A null pcbNeeded is refused even with a large buffer.
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), 4096, nullptr, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ClosePrinter(h));
    EXPECT_TRUE(ClosePrinter(server));
}

TEST_F(JobsTest, ArmedFaultsFailTheCallsWithTheirError) {
    ASSERT_NE(tz::spooler::AddJob(kPrinter, Job(u"A")), 0u);
    HANDLE h = Open(kPrinter);
    std::vector<BYTE> buffer(4096);
    DWORD needed = 0, returned = 0;

    // Each call fails with exactly the armed error, whatever its arguments.
    tz::fault::Arm("EnumPrintersW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), 4096, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    tz::fault::Arm("GetPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(GetPrinterW(h, 2, buffer.data(), 4096, &needed));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    tz::fault::Arm("EnumJobsW", ERROR_INVALID_FUNCTION);
    EXPECT_FALSE(EnumJobsW(h, 0, 1, 2, buffer.data(), 4096, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);

    // Each fault was used up by its one call.
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), 4096, &needed, &returned));
    EXPECT_EQ(returned, 2u);
    EXPECT_TRUE(GetPrinterW(h, 2, buffer.data(), 4096, &needed));
    EXPECT_TRUE(EnumJobsW(h, 0, 1, 2, buffer.data(), 4096, &needed, &returned));
    EXPECT_EQ(returned, 1u);
    EXPECT_TRUE(ClosePrinter(h));
}

// The A form, as the uninstallation cancels a printer's jobs: the records
// of level 1 with code page 936 strings, packed after the records; an
// empty queue answers TRUE without a buffer.
TEST_F(JobsTest, EnumJobsAAnswersCodePage936AndSetJobACancels) {
    // An empty queue answers TRUE with needed and returned cleared from 7, even without a buffer.
    HANDLE h = Open(kPrinter);
    DWORD needed = 7, returned = 7;
    EXPECT_TRUE(EnumJobsA(h, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &returned)) << "an empty queue";
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);

    // The Chinese strings come back as code page 936 bytes: two characters of two bytes plus the
    // terminator make the user's 5, and three make the document's 7.
    JobRecord chinese = Job(u"标签一");
    chinese.userName = u"用户";
    ASSERT_EQ(tz::spooler::AddJob(kPrinter, chinese), 1u);
    ASSERT_EQ(tz::spooler::AddJob(kOffice, Job(u"elsewhere")), 2u);
    ASSERT_EQ(tz::spooler::AddJob(kPrinter, Job(u"two")), 3u);
    // Per job: "KESTRO TZ9050LB", "\\KESTRO-PC", the user, the document, "RAW"
    // as bytes with terminators.
    const DWORD kNeeded = 2 * sizeof(JOB_INFO_1A) + (16 + 12 + 5 + 7 + 4) + (16 + 12 + 5 + 4 + 4);
    // The A form has the same two-call protocol, sized in bytes rather than WCHARs.
    EXPECT_FALSE(EnumJobsA(h, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, kNeeded);
    EXPECT_EQ(returned, 0u);
    std::vector<BYTE> buffer(kNeeded - 1);
    EXPECT_FALSE(EnumJobsA(h, 0, 0xFFFFFFFF, 1, buffer.data(), kNeeded - 1, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    buffer.assign(kNeeded, 0xCC);
    ASSERT_TRUE(EnumJobsA(h, 0, 0xFFFFFFFF, 1, buffer.data(), kNeeded, &needed, &returned));
    ASSERT_EQ(returned, 2u);
    const auto text = [&](const char* s) {
        // The A strings are checked only to lie after the two records and inside the buffer.
        EXPECT_GE(reinterpret_cast<const BYTE*>(s), buffer.data() + 2 * sizeof(JOB_INFO_1A));
        EXPECT_LT(reinterpret_cast<const BYTE*>(s), buffer.data() + buffer.size());
        return std::string(s);
    };
    const auto first = RecordAt<JOB_INFO_1A>(buffer.data(), 0);
    EXPECT_EQ(first.JobId, 1u);
    EXPECT_EQ(first.Position, 1u);
    EXPECT_EQ(text(first.pPrinterName), "KESTRO TZ9050LB");
    // Compared with the converter's output, not with fixed bytes.
    EXPECT_EQ(text(first.pUserName), tz::text::Utf16ToCp936(u"用户"));
    EXPECT_EQ(text(first.pDocument), tz::text::Utf16ToCp936(u"标签一"));
    EXPECT_EQ(text(first.pDatatype), "RAW");
    const auto second = RecordAt<JOB_INFO_1A>(buffer.data(), 1);
    EXPECT_EQ(second.JobId, 3u);
    // The Office job 2 in between is skipped, so job 3 is second in this queue.
    EXPECT_EQ(second.Position, 2u);
    EXPECT_EQ(text(second.pDocument), "two");

    // Level 2 names the driver too.
    EnumJobsA(h, 1, 1, 2, nullptr, 0, &needed, &returned);
    // first = 1 and count 1 give the second job of the queue, job 3.
    buffer.assign(needed, 0);
    ASSERT_TRUE(EnumJobsA(h, 1, 1, 2, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 1u);
    const auto level2 = RecordAt<JOB_INFO_2A>(buffer.data(), 0);
    EXPECT_EQ(level2.JobId, 3u);
    EXPECT_STREQ(level2.pDriverName, "TZ9050LB");

    // Cancelling marks the job as deleting and leaves it in the queue: both jobs are still listed.
    ASSERT_TRUE(SetJobA(h, 3, 0, nullptr, JOB_CONTROL_CANCEL));
    const auto queue = tz::spooler::Jobs(kPrinter);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].status & JOB_STATUS_DELETING, 0u);
    EXPECT_EQ(queue[1].status & JOB_STATUS_DELETING, JOB_STATUS_DELETING);
    // Job 2 belongs to Office, so cancelling it through this printer's handle fails with
    // ERROR_INVALID_PARAMETER and leaves it unmarked.
    EXPECT_FALSE(SetJobA(h, 2, 0, nullptr, JOB_CONTROL_CANCEL)) << "a job of another printer";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tz::spooler::Jobs(kOffice)[0].status & JOB_STATUS_DELETING, 0u);

    // Each armed fault fails its call. The failed SetJobA leaves job 1 unmarked.
    tz::fault::Arm("EnumJobsA", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(EnumJobsA(h, 0, 1, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    tz::fault::Arm("SetJobA", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetJobA(h, 1, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(tz::spooler::Jobs(kPrinter)[0].status & JOB_STATUS_DELETING, 0u) << "the failed call cancelled nothing";
    EXPECT_TRUE(ClosePrinter(h));
}
