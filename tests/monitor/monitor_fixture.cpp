/*
 * Implements the test doubles and fixture helpers declared in the header. ScriptedPrinter answers
 * requests from its reply tables and logs each request with its tries. RecordingWindow counts
 * recorded actions. MonitorTest prepares the machine, the virtual clock and the settings store.
 * Its helpers read and write the profile files and spooler jobs.
 */
#include "tests/monitor/monitor_fixture.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/provision/provision.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"

namespace tz::test {

using tz::monitor::ParseReply;

// For "CancelJob?" with 3 tries the log gets "CancelJob?/3". The result is nonzero only when the
// parsed reply yields at least one event.
int ScriptedPrinter::QueryPrinter(const char* request, int tries) {
    requests.push_back(std::string(request) + "/" + std::to_string(tries));
    // An unusable transport fails every request at once.
    if (!usable_) return 0;
    // Delays are waited for in whole 500 ms pauses: a delay of 1200 ms takes three pauses, or 1500
    // ms.
    for (DWORD waited = 0; waited < answerAfterMs_; waited += 500) {
        if (!pause_) {
            Sleep(500);
        } else if (!pause_(500)) {
            // An abandoned pause clears the event list before failing.
            std::memset(&events_, 0, sizeof events_);
            return 0;
        }
    }
    std::string reply;
    // One-time replies are used first, oldest first. The standing reply applies only when none is
    // left, and with neither the reply is empty.
    auto once = once_.find(request);
    if (once != once_.end() && !once->second.empty()) {
        reply = once->second.front();
        once->second.pop_front();
    } else if (auto standing = standing_.find(request); standing != standing_.end()) {
        reply = standing->second;
    }
    ParseReply(events_, reply.c_str(), reply.size());
    return events_.count > 0;
}

int ScriptedPrinter::QueryStatusGuarded() {
#if defined(TZ9050LB_NET)
    // The network build's transport sends nothing: the event list stays.
    requests.push_back("Status?");
    return 1;
#else
    return QueryPrinter("Status?", 1);
#endif
}

int RecordingWindow::Count(const std::string& action) const {
    return static_cast<int>(std::count(actions.begin(), actions.end(), action));
}

void MonitorTest::SetUp() {
    MachineTest::SetUp();
    MakeMachine();
    // Tuesday 15 December 2026, 10:00.
    tz::clock::UseVirtual({SYSTEMTIME{2026, 12, 2, 15, 10, 0, 0, 0}, 1000});
    store = std::make_unique<tz::monitor::SettingsStore>();
    // Both paths must exist for the helpers below to read and write the files.
    ASSERT_FALSE(store->SettingsFile().empty());
    ASSERT_FALSE(store->DriverDataFile().empty());
}

void MonitorTest::MakeMachine() { ASSERT_TRUE(tz::provision::ProvisionMachine()); }

// The store is released while the virtual clock and machine still exist, then the clock and
// machine are restored.
void MonitorTest::TearDown() {
    store.reset();
    tz::clock::UseReal();
    MachineTest::TearDown();
}

DWORD MonitorTest::AddQueueJob(const std::u16string& queue, DWORD status) {
    tz::spooler::JobRecord job;
    job.document = u"doc";
    job.status = status;
    return tz::spooler::AddJob(queue, job);
}

// A job id that is no longer in the queue counts as not cancelled.
bool MonitorTest::JobCancelled(const std::u16string& queue, DWORD id) {
    for (const auto& job : tz::spooler::Jobs(queue))
        if (job.id == id) return (job.status & JOB_STATUS_DELETING) != 0;
    return false;
}

std::string MonitorTest::Gbk(const std::string& utf8) {
    return tz::text::Utf16ToCp936(tz::text::Utf8ToUtf16(utf8));
}

void MonitorTest::InstallDriverData(const std::string& extra) {
    std::string part;
    // The extra lines are appended before conversion, so the whole file ends up in code page 936.
    ASSERT_TRUE(tz::machine::ReadWholeFile(TZ_SOURCE_DIR "/data/fw_msg.ini.part", part));
    const std::string host = tz::machine::HostPathA(store->DriverDataFile());
    ASSERT_TRUE(tz::machine::MakeParentDirs(host));
    ASSERT_TRUE(tz::machine::WriteFileAtomic(host, Gbk(part + extra)));
}

void MonitorTest::SetSetting(const char* section, const char* key, const std::string& value) {
    ASSERT_TRUE(WritePrivateProfileStringA(section, key, Gbk(value).c_str(), store->SettingsFile().c_str()));
}

std::string MonitorTest::Setting(const char* section, const char* key) {
    char value[512] = {};
    // "<missing>" comes back when the key is absent. Values are cut to fit the 512-byte buffer.
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, store->SettingsFile().c_str());
    return value;
}

std::string MonitorTest::DriverData(const char* section, const char* key) {
    char value[512] = {};
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, store->DriverDataFile().c_str());
    return value;
}

// The product is computed as a DWORD, which holds up to 49 whole days.
void MonitorTest::AdvanceDays(int days) { tz::clock::Advance(static_cast<DWORD>(days) * 24u * 3600u * 1000u); }

}  // namespace tz::test
