// What the monitor's logic tests share: a fresh provisioned machine on the
// virtual clock, a scripted printer behind PrinterLink, a window that records
// what it was asked to do, and helpers to read and write the data files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitor/printer_link.h"
#include "monitor/settings_store.h"
#include "monitor/status_view.h"
#include "platform/base/base.h"
#include "tests/support/machine_fixture.h"

namespace tz::test {

// A printer that answers each request with the next scripted reply for it,
// else with its standing reply for the request, else not at all.
class ScriptedPrinter : public tz::monitor::PrinterLink {
public:
    // The printer's state as its "Status?" reply.
    void SetStatus(const std::string& reply) { standing_["Status?"] = reply; }
    void Answer(const std::string& request, const std::string& reply) { standing_[request] = reply; }
    void AnswerOnce(const std::string& request, const std::string& reply) { once_[request].push_back(reply); }
    // Usable: requests reach the printer; findable: a device search makes it
    // usable.
    void SetUsable(bool usable) { usable_ = usable; }
    void SetFindable(bool findable) { findable_ = findable; }
    // A slow printer: every request is answered only after `ms`, waited for
    // in the transport's 500 ms pauses (through the pause function when one
    // is set, else sleeping); an abandoned pause leaves it unanswered.
    void AnswerAfter(DWORD ms) { answerAfterMs_ = ms; }

    void SetPause(std::function<bool(DWORD)> pause) override { pause_ = std::move(pause); }

    tz::monitor::ReplyList& Events() override { return events_; }
    bool Usable() const override { return usable_; }
    void OpenDevice(int) override {
        ++deviceSearches;
        usable_ = findable_;
    }
    int QueryPrinter(const char* request, int tries) override;
    void DiscardOneRead() override { ++discardedReads; }
    int QueryStatusGuarded() override;
    int SendCancelJob() override { return Command("CancelJob?"); }
    int SendMismatchPageAdd() override { return Command("MismatchPageAdd?"); }
    int SendMismatchPageDelete() override { return Command("MismatchPageDelete?"); }
    int SendContinuePrint() override { return Command("ContinuePrint?"); }
    int SendRetryCurrentPage() override { return Command("RetryCurrentPage?"); }
    int RunDrvInit() override { return Ran("RunDrvInit"); }
    int RunDrvCmd() override { return Ran("RunDrvCmd"); }
    int RunDrvDrv() override { return Ran("RunDrvDrv"); }

    std::vector<std::string> requests;  // every request, with its tries: "Status?/1"
    int discardedReads = 0;
    int deviceSearches = 0;

private:
    // A button command: its key with 3 tries (the real transport's count,
    // which PplZ4Test.AButtonCommandIsAskedThreeTimesOfAPrinterThatNeverAnswers
    // holds).
    int Command(const char* request) { return QueryPrinter(request, 3); }
    int Ran(const char* sequence) {
        requests.push_back(sequence);
        return 1;
    }
    tz::monitor::ReplyList events_{};
    std::map<std::string, std::string> standing_;
    std::map<std::string, std::deque<std::string>> once_;
    bool usable_ = true;
    bool findable_ = true;
    DWORD answerAfterMs_ = 0;
    std::function<bool(DWORD)> pause_;
};

class RecordingWindow : public tz::monitor::WindowActions {
public:
    void PopUp() override { actions.push_back("popup"); }
    void ShowTopmost() override { actions.push_back("topmost"); }
    void Hide() override { actions.push_back("hide"); }
    void EndAlert() override { actions.push_back("end"); }
    bool StartBrowser(const std::string& address) override {
        actions.push_back("browser " + address);
        return true;
    }
    int Count(const std::string& action) const;
    std::vector<std::string> actions;
};

class MonitorTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The test's machine: the machine root with its folders and services.
    virtual void MakeMachine();

    // The shipped [FW_MSG] and [WEBSITE] texts as the driver data file (code
    // page 936), with `extra` lines appended (UTF-8).
    void InstallDriverData(const std::string& extra = "");
    // Writes a key of the shared settings file (UTF-8 text).
    void SetSetting(const char* section, const char* key, const std::string& value);
    std::string Setting(const char* section, const char* key);
    std::string DriverData(const char* section, const char* key);
    // Moves the virtual clock on by whole days.
    void AdvanceDays(int days);
    // A job of `status` added to a printer queue, and whether a job was
    // cancelled (marked deleting).
    static DWORD AddQueueJob(const std::u16string& queue, DWORD status);
    static bool JobCancelled(const std::u16string& queue, DWORD id);
    // A UTF-8 text as code page 936, as the files and the window hold it.
    static std::string Gbk(const std::string& utf8);

    std::unique_ptr<tz::monitor::SettingsStore> store;
    ScriptedPrinter printer;
    RecordingWindow window;
    tz::monitor::StatusView view;
    tz::monitor::MonitorState state;
};

}  // namespace tz::test
