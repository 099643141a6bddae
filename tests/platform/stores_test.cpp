// The spooler's stores under stress: stores that cannot be read, several
// processes changing them at once, large stores, jobs of ended processes and
// the job id counter at its end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/provision/provision.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;
using tz::spooler::JobRecord;

namespace {

constexpr char16_t kPrinter[] = u"KESTRO TZ9050LB";
constexpr char16_t kPrintersIni[] = u"C:\\Windows\\system32\\spool\\printers.ini";
constexpr char16_t kJobsIni[] = u"C:\\Windows\\system32\\spool\\jobs.ini";
constexpr char16_t kFormsIni[] = u"C:\\Windows\\system32\\spool\\forms.ini";

JobRecord Job(const char16_t* document, DWORD status) {
    JobRecord j;
    j.document = document;
    j.status = status;
    return j;
}

// A change of a store made by a process of its own (args: the store,
// "printers", "jobs" or "forms", and "unprivileged" when the process is to
// drop, under root, to an unprivileged user first, so that file modes hold
// for it): 1 when the change was made, 0 when it was refused.
TZ_CHILD_PART(ChangeStore) {
    if (args.at(1) == "unprivileged" && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 99;
    if (args[0] == "printers") return tz::spooler::AddPrinter({u"Second", u"TZ9050LB", u"USB002", u""}) ? 1 : 0;
    if (args[0] == "jobs") return tz::spooler::AddJob(kPrinter, Job(u"new", JOB_STATUS_PRINTING)) != 0 ? 1 : 0;
    return tz::spooler::AddForm({u"Label 80x50", FORM_USER, 80000, 50000}) ? 1 : 0;
}

// One of several processes at once adds a form, a printer and a job, named
// by its number (args: the number): it says it is ready and starts when the
// test says go.
TZ_CHILD_PART(AddFormPrinterAndJob) {
    tz::test::TellTest('r');
    if (tz::test::HearTest() != 'g') return 2;
    const int i = std::stoi(args.at(0));
    const std::u16string n = tz::text::Utf8ToUtf16(args[0]);
    bool ok = tz::spooler::AddForm({u"Form " + n, FORM_USER, 50000 + i, 60000});
    ok = tz::spooler::AddPrinter({u"Printer " + n, u"TZ9050LB", u"USB001", u""}) && ok;
    ok = tz::spooler::AddJob(kPrinter, Job(u"job", JOB_STATUS_PRINTING)) != 0 && ok;
    return ok ? 0 : 1;
}

// A process that ends with a job still spooling and a spooled one.
TZ_CHILD_PART(EndWithJobsQueued) {
    const bool ok = tz::spooler::AddJob(kPrinter, Job(u"killed", JOB_STATUS_SPOOLING)) != 0 &&
                    tz::spooler::AddJob(kPrinter, Job(u"spooled", JOB_STATUS_PRINTING)) != 0;
    return ok ? 0 : 1;
}

std::string Bytes(const char16_t* windowsPath) {
    std::string bytes;
    return tz::machine::ReadWholeFile(tz::machine::HostPath(windowsPath), bytes) ? bytes : "<missing>";
}

class StoresTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        ASSERT_TRUE(tz::spooler::AddPrinter({kPrinter, u"TZ9050LB", u"USB001", u""}));
    }
};

// A store that is there but cannot be read is an error; it is never taken
// for an empty store and written back.
TEST_F(StoresTest, AStoreThatCannotBeReadIsNeverReplaced) {
    ASSERT_TRUE(tz::spooler::AddForm({u"Label 60x40", FORM_USER, 60000, 40000}));
    ASSERT_NE(tz::spooler::AddJob(kPrinter, Job(u"queued", JOB_STATUS_PRINTING)), 0u);
    // The unprivileged child may walk and change the machine, but not read the store.
    for (const auto& entry : fs::recursive_directory_iterator(root()))
        fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(root(), fs::perms::all, fs::perm_options::add);

    struct Case {
        const char* what;  // the store, as ChangeStore names it
        const char16_t* store;
    };
    const Case cases[] = {
        {"printers", kPrintersIni},
        {"jobs", kJobsIni},
        {"forms", kFormsIni},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string host = tz::machine::HostPath(c.store);
        const std::string before = Bytes(c.store);
        for (bool folder : {false, true}) {
            // Unreadable by its mode, or a folder in the store's place.
            if (folder) {
                fs::rename(host, host + ".kept");
                fs::create_directory(host);
            } else {
                // A new file of the same bytes, which no process has read yet.
                WriteMachineFile(c.store, before);
                fs::permissions(host, fs::perms::none);
            }
            EXPECT_EQ(tz::test::RunChild("ChangeStore", {c.what, folder ? "as-is" : "unprivileged"}), 0);
            if (folder) {
                fs::remove(host);
                fs::rename(host + ".kept", host);
            } else {
                fs::permissions(host, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
            }
            EXPECT_EQ(Bytes(c.store), before);
        }
    }
    EXPECT_EQ(tz::spooler::Printers().size(), 1u);
    EXPECT_EQ(tz::spooler::Jobs(kPrinter).size(), 1u);
    EXPECT_EQ(tz::spooler::Forms().back().name, u"Label 60x40");
}

// Eight processes adding forms, printers and jobs at once: every change stays.
TEST_F(StoresTest, ChangesOfProcessesAtOnceAllStay) {
    constexpr int kProcesses = 8;
    std::vector<std::unique_ptr<tz::test::Child>> children;
    for (int i = 0; i < kProcesses; ++i)
        children.push_back(std::make_unique<tz::test::Child>("AddFormPrinterAndJob", std::vector{std::to_string(i)}));
    for (auto& child : children) EXPECT_EQ(child->Hear(), 'r');
    for (auto& child : children) EXPECT_TRUE(child->Tell('g'));
    for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
    std::set<std::u16string> forms;
    for (const auto& f : tz::spooler::Forms())
        if (f.flags == FORM_USER) forms.insert(f.name);
    EXPECT_EQ(forms.size(), static_cast<size_t>(kProcesses));
    EXPECT_EQ(tz::spooler::Printers().size(), 1u + kProcesses);
    std::set<DWORD> ids;
    for (const auto& j : tz::spooler::Jobs(kPrinter)) ids.insert(j.id);
    EXPECT_EQ(ids.size(), static_cast<size_t>(kProcesses));
}

// Stores of thousands of sections: each call reads and writes the store once,
// so this runs in well under a second (a cost that grew with the square of
// the size took minutes and ran into the test's time limit).
TEST_F(StoresTest, LargeStoresStayFast) {
    std::string jobs = "[Queue]\r\nNextJobId=20001\r\n";
    std::string printers;
    for (int i = 1; i <= 20000; ++i) {
        jobs += "\r\n[Job " + std::to_string(i) + "]\r\nPrinter=KESTRO TZ9050LB\r\nDocument=d\r\nStatus=16\r\n";
        printers += "[Printer " + std::to_string(i) + "]\r\nDriverName=TZ9050LB\r\nPortName=USB001\r\n";
    }
    WriteMachineFile(kJobsIni, jobs);
    WriteMachineFile(kPrintersIni, printers + "[KESTRO TZ9050LB]\r\nDriverName=TZ9050LB\r\n");

    const DWORD id = tz::spooler::AddJob(kPrinter, Job(u"new", JOB_STATUS_SPOOLING));
    EXPECT_EQ(id, 20001u);
    EXPECT_EQ(tz::spooler::Jobs(kPrinter).size(), 20001u);
    EXPECT_TRUE(tz::spooler::RemoveJob(kPrinter, id));
    EXPECT_TRUE(tz::spooler::AddPrinter({u"One more", u"TZ9050LB", u"USB001", u""}));
    EXPECT_EQ(tz::spooler::Printers().size(), 20002u);
}

// A job still spooling when its process ended is dropped; a spooled job, and
// a job that names no process, stay.
TEST_F(StoresTest, JobsOfEndedProcessesAreDropped) {
    EXPECT_EQ(tz::test::RunChild("EndWithJobsQueued"), 0);
    const DWORD mine = tz::spooler::AddJob(kPrinter, Job(u"mine", JOB_STATUS_SPOOLING));
    ASSERT_NE(mine, 0u);
    ASSERT_TRUE(WritePrivateProfileStringW(u"Job 77", u"Printer", kPrinter, kJobsIni));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Job 77", u"Status", u"8", kJobsIni));

    std::vector<std::u16string> documents;
    for (const auto& j : tz::spooler::Jobs(kPrinter)) documents.push_back(j.document);
    EXPECT_EQ(documents, (std::vector<std::u16string>{u"spooled", u"mine", u""}));
}

// The counter at its end wraps to 1 and never hands out an id in use.
TEST_F(StoresTest, JobIdsAreNeverReused) {
    WriteMachineFile(kJobsIni,
                     "[Queue]\r\nNextJobId=4294967295\r\n\r\n[Job 4294967295]\r\nPrinter=KESTRO TZ9050LB\r\n"
                     "Document=last\r\nStatus=16\r\n\r\n[Job 1]\r\nPrinter=KESTRO TZ9050LB\r\nDocument=first\r\n"
                     "Status=16\r\n");
    EXPECT_EQ(tz::spooler::AddJob(kPrinter, Job(u"a", JOB_STATUS_PRINTING)), 2u);
    EXPECT_EQ(tz::spooler::AddJob(kPrinter, Job(u"b", JOB_STATUS_PRINTING)), 3u);
    std::set<DWORD> ids;
    for (const auto& j : tz::spooler::Jobs(kPrinter)) ids.insert(j.id);
    EXPECT_EQ(ids, (std::set<DWORD>{1u, 2u, 3u, 4294967295u}));

    // Counter below a queued id that is itself the last one.
    WriteMachineFile(kJobsIni,
                     "[Queue]\r\nNextJobId=4294967295\r\n\r\n[Job 4294967295]\r\nPrinter=KESTRO TZ9050LB\r\n"
                     "Document=last\r\nStatus=16\r\n");
    EXPECT_EQ(tz::spooler::AddJob(kPrinter, Job(u"c", JOB_STATUS_PRINTING)), 1u);
    EXPECT_EQ(tz::spooler::Jobs(kPrinter).size(), 2u);
}

}  // namespace
