// The query protocol over the USB transport: the initialise sequence
// against the simulated printer, the command batch with its lines, bounds
// and error box, judged and unjudged replies, the button commands, and the
// cancel of the printing job on code 4.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitor/ppl_z4.h"
#include "platform/machine/machine.h"
#include "platform/spooler/spooler.h"
#include "platform/user/actions.h"
#include "platform/user/model.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/monitor/usb_printer_fixture.h"
#include "tools/printer/simulator.h"

namespace {

using tz::test::ScriptedReply;
using tz::test::ScriptedUsbPrinter;

// The user who sees every message box and closes it; what each showed is
// kept.
class BoxReader : public tz::user::Backend {
public:
    explicit BoxReader(std::vector<std::string>* seen) : seen_(seen) {}
    // Each idle call records one dump of the open windows, so the tests read boxes.size() as the
    // number of boxes that appeared.
    bool Idle(DWORD) override {
        seen_->push_back(tz::user::actions::DumpWindows());
        return false;
    }

private:
    std::vector<std::string>* seen_;
};

class PplZ4Test : public tz::test::MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        InstallDriverData();
        // The box reader is installed before the protocol object exists, so no box shown by the
        // code under test is missed.
        tz::user::SetBackend(std::make_unique<BoxReader>(&boxes));
        printer = std::make_unique<CPPL_Z4>(usb);
    }
    void TearDown() override {
        // The protocol object goes first, before the scripted printer it talks to and the user
        // model that shows its boxes.
        printer.reset();
        scripted.reset();
        tz::user::ResetModel();
        MonitorTest::TearDown();
    }
    // A printer answering every request through `script`, found.
    void UseScriptedPrinter(tz::test::ReplyScript script) {
        // The printer must be started before device 1 is opened; each test calls this once, except
        // the bounds test, which resets it after every case.
        scripted = std::make_unique<ScriptedUsbPrinter>("p", ScriptedUsbPrinter::PrinterIds(), std::move(script));
        ASSERT_TRUE(scripted->started());
        ASSERT_EQ(usb.OpenDevice(1), 1);
    }
    static tz::test::ReplyScript Replies(std::map<std::string, std::string> replies, std::string otherwise) {
        // Lookup is on the whole request text, final ";" included; every request gets exactly one
        // reply, and unlisted ones get `otherwise`.
        return [replies, otherwise](int, const std::string& request) {
            const auto it = replies.find(request);
            return std::vector<ScriptedReply>{{0, it != replies.end() ? it->second : otherwise}};
        };
    }

    CVelkUsb usb;
    std::unique_ptr<CPPL_Z4> printer;
    std::unique_ptr<ScriptedUsbPrinter> scripted;
    std::vector<std::string> boxes;
};

TEST_F(PplZ4Test, InitialiseAgainstTheSimulatedPrinterStoresWhatItReports) {
    tz::printer::Simulator simulator(tz::printer::SimulatorOptions{});
    std::string error;
    ASSERT_TRUE(simulator.Start(error)) << error;
    ASSERT_EQ(usb.OpenDevice(1), 1);
    // A running simulator with default options is enough for the whole initialise sequence to
    // succeed and leave no box.
    EXPECT_EQ(printer->RunDrvInit(), 1);
    // "0,FW=V1.4.3,OPL=2.1.0;": the text after its "=", and three characters
    // of the rest's value.
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "V1.4.3");
    EXPECT_EQ(Setting("DRVGET", "OPLVersion"), "2.1");
    EXPECT_EQ(Setting("DRVGET", "TonerRemain"), "80");
    EXPECT_EQ(Setting("DRVGET", "EngFWVer"), "E1.02");
    EXPECT_EQ(Setting("DRVSET", "SleepMode"), "2");  // 15 minutes
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PplZ4Test, SequencesWithoutAPrinterFailAtTheirFirstStep) {
    // Nothing opened the device, so both sequences stop before writing any value.
    EXPECT_EQ(printer->RunDrvInit(), 0);
    EXPECT_EQ(printer->RunDrvDrv(), 0);
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "<missing>");
}

TEST_F(PplZ4Test, DriverQueryAsksVersionAndValuesWithoutOsStatementOrPoll) {
    // Only "Version?" has its own answer; every other request gets the same sleep record.
    UseScriptedPrinter(Replies({{"Version?", "0,FW=V2,OPL=3.0.1;"}}, "200,Sleep,SleepMode=30;"));
    EXPECT_EQ(printer->RunDrvDrv(), 1);
    // Exactly these six requests, in this order.
    EXPECT_EQ(scripted->Requests(), (std::vector<std::string>{"Version?", "Features?", "SER.Features?",
                                                              "CSICValues?", "OPCValues?", "USBInfo?"}));
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "V2");
    // "3.0.1" keeps three characters, as with "2.1.0" above.
    EXPECT_EQ(Setting("DRVGET", "OPLVersion"), "3.0");
}

TEST_F(PplZ4Test, BatchWithAMissingFirstLineSendsZeroAndKeepsTheLastResult) {
    // The unknown-code reply is refused, while "20,OK" is accepted for a batch line.
    UseScriptedPrinter(Replies({{"SleepMode=15;", "20,OK,SleepMode=15;"}}, "0,Unknown,0;"));
    // MaxCount 2 with only Cmd2 set leaves Cmd1 missing, which is sent as "0;".
    SetSetting("DRVCMD", "MaxCount", "2");
    SetSetting("DRVCMD", "Cmd2", "SleepMode=15");
    EXPECT_EQ(printer->RunDrvCmd(), 1);
    // "0;" is refused three times, then the box; the batch goes on.
    EXPECT_EQ(scripted->Requests(), (std::vector<std::string>{"0;", "0;", "0;", "SleepMode=15;"}));
    // Result follows the last line that was run, not the first failure; Run is cleared to "0" when
    // the batch ends.
    EXPECT_EQ(Setting("DRVCMD", "Result"), "1");
    EXPECT_EQ(Setting("DRVCMD", "Run"), "0");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("window 打印机错误"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("写入打印机失败。"), std::string::npos) << boxes[0];
}

TEST_F(PplZ4Test, BatchErrorBoxWithoutItsTextsUsesTheFixedOnes) {
    const std::string dataFile = tz::machine::HostPathA(printer->Store().DriverDataFile());
    // The driver data is left with only the section header, so both box texts are absent and the
    // fixed English ones are used.
    ASSERT_TRUE(tz::machine::WriteFileAtomic(dataFile, "[FW_MSG]\r\n"));
    UseScriptedPrinter(tz::test::AnswerAlways("0,Unknown,;"));
    SetSetting("DRVCMD", "MaxCount", "1");
    SetSetting("DRVCMD", "Cmd1", "Bogus=1");
    // The only line is refused, so the batch returns 0 and Result is "0".
    EXPECT_EQ(printer->RunDrvCmd(), 0);
    EXPECT_EQ(Setting("DRVCMD", "Result"), "0");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("window ERROR!"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Flash Writing Error"), std::string::npos) << boxes[0];
}

TEST_F(PplZ4Test, BatchCountAndLineLengthAreBounded) {
    struct Case {
        const char* maxCount;
        size_t firstLineLength;  // of Cmd1, "K=" and x's; the other lines are short
        size_t sent;
        const char* result;
    };
    const Case cases[] = {
        {"12", 5, 10, "1"},  // only Cmd1 to Cmd10 exist
        {"-3", 5, 0, "0"},
        {"1", 63, 1, "1"},   // 63 characters and ";" fill the 64-byte request
        {"1", 64, 0, "0"},   // one more does not fit: refused, not cut
        {"2", 64, 1, "1"},   // a refused line does not end the batch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.maxCount) + " " + std::to_string(c.firstLineLength));
        UseScriptedPrinter(tz::test::AnswerAlways("20,OK,;"));
        SetSetting("DRVCMD", "MaxCount", c.maxCount);
        // The length counts "K=", so 5 gives "K=xxx" and 63 gives "K=" followed by 61 x's.
        const std::string first = "K=" + std::string(c.firstLineLength - 2, 'x');
        SetSetting("DRVCMD", "Cmd1", first);
        // Cmd2 to Cmd10 are set and Cmd11 and Cmd12 are not, so MaxCount 12 sends ten lines.
        for (int i = 2; i <= 10; ++i) SetSetting("DRVCMD", ("Cmd" + std::to_string(i)).c_str(), "SleepMode=15");
        printer->RunDrvCmd();
        const auto requests = scripted->Requests();
        EXPECT_EQ(requests.size(), c.sent);
        if (c.firstLineLength == 63) {
            // The 63-character line goes out whole, with only ";" added.
            EXPECT_EQ(requests.at(0), first + ";");
        }
        for (const std::string& r : requests) EXPECT_LE(r.size(), CPPL_Z4::kRequestBytes);
        EXPECT_EQ(Setting("DRVCMD", "Result"), c.result);
        // Every sent line gets "20,OK", and a too-long line is refused before it is sent, so no
        // case shows a box.
        EXPECT_TRUE(boxes.empty());
        // The next case starts from a new scripted printer whose request list is empty.
        scripted.reset();
    }
}

TEST_F(PplZ4Test, AFatalCodeInAJudgedReplyLeavesTheTransportUnusable) {
    // The refresh's own "Status?" reply is not judged.
    UseScriptedPrinter(tz::test::AnswerAlways("1,Ready,;3042,Fatal,;"));
    EXPECT_EQ(printer->QueryStatusGuarded(), 1);
    EXPECT_TRUE(printer->Usable());

    // A batch line's reply is.
    SetSetting("DRVCMD", "MaxCount", "1");
    SetSetting("DRVCMD", "Cmd1", "SleepMode=15");
    EXPECT_EQ(printer->RunDrvCmd(), 0);
    EXPECT_FALSE(printer->Usable());
    // The batch line is sent only once here, while a refused line is tried three times, because
    // the fatal reply leaves the transport unusable.
    EXPECT_EQ(scripted->Requests(), (std::vector<std::string>{"Status?", "SleepMode=15;"}))
        << "the later rounds fail at once";
    EXPECT_EQ(boxes.size(), 1u);

    // And so is the initialise sequence's final status poll.
    usb.OpenDevice(1);
    EXPECT_EQ(printer->PollStatus(), 0);
    EXPECT_FALSE(printer->Usable());
}

TEST_F(PplZ4Test, GuardedStatusQueryHoldsThePortFlagWhileItAsks) {
    std::string duringRequest;
    // The script runs while the request is outstanding, so reading the setting here sees the flag
    // as the query holds it.
    UseScriptedPrinter([&](int, const std::string&) {
        duringRequest = Setting("DRVMSG", "PortInUse");
        return std::vector<ScriptedReply>{{0, "1,Ready,;"}};
    });
    EXPECT_EQ(printer->QueryStatusGuarded(), 1);
    EXPECT_EQ(duringRequest, "1");
    EXPECT_EQ(Setting("DRVMSG", "PortInUse"), "0");
}

TEST_F(PplZ4Test, ButtonCommandsSendTheirQueries) {
    UseScriptedPrinter(tz::test::AnswerAlways("1,Ready,;"));
    struct Case {
        // A pointer to member lets one loop drive all six commands through the same object.
        int (CPPL_Z4::*send)();
        const char* request;
    };
    const Case cases[] = {
        {&CPPL_Z4::SendCancelJob, "CancelJob?"},
        {&CPPL_Z4::SendMismatchPageAdd, "MismatchPageAdd?"},
        {&CPPL_Z4::SendMismatchPageDelete, "MismatchPageDelete?"},
        {&CPPL_Z4::SendContinuePrint, "ContinuePrint?"},
        {&CPPL_Z4::SendGoNextPage, "GoNextPage?"},
        {&CPPL_Z4::SendRetryCurrentPage, "RetryCurrentPage?"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ((printer.get()->*c.send)(), 1) << c.request;
        expected.push_back(c.request);
    }
    // Each command sends exactly one request when it gets an answer, in the order called.
    EXPECT_EQ(scripted->Requests(), expected);
}

TEST_F(PplZ4Test, AButtonCommandIsAskedThreeTimesOfAPrinterThatNeverAnswers) {
    // An empty reply list means the printer never answers.
    UseScriptedPrinter([](int, const std::string&) { return std::vector<ScriptedReply>{}; });
    EXPECT_EQ(printer->SendContinuePrint(), 0);
    // Three tries, then 0.
    EXPECT_EQ(scripted->Requests(), std::vector<std::string>(3, "ContinuePrint?"));
}

class CancelTest : public PplZ4Test {
protected:
    void SetUp() override {
        PplZ4Test::SetUp();
        // A printing job of another driver on a parallel port, which no code 4 may cancel.
        ASSERT_TRUE(tz::spooler::AddPrinter({u"Other", u"OtherDriver", u"LPT1:", u""}));
        otherJob = AddQueueJob(u"Other", JOB_STATUS_PRINTING);
        // Each request answers with the current `status`, so a test changes the printer's report
        // between queries by assigning to it.
        UseScriptedPrinter([this](int, const std::string&) { return std::vector<ScriptedReply>{{0, status}}; });
    }
    std::string status = "4,Cancel,;";
    DWORD otherJob = 0;
};

TEST_F(CancelTest, NoQueueOfTheDriverCancelsNothing) {
    EXPECT_EQ(printer->QueryStatus(), 1);
    // The status query works, but the driver has no queue of its own, so the cancel finds nothing
    // and answers 0.
    EXPECT_EQ(printer->CancelPrintingJob(), 0);
    EXPECT_FALSE(JobCancelled(u"Other", otherJob));
}

TEST_F(CancelTest, CodeFourCancelsThePrintingJobOfItsQueueOnceWhenItAppears) {
    ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB", u"TZ9050LB", u"USB001", u""}));
    const DWORD spooling = AddQueueJob(u"TZ9050LB", JOB_STATUS_SPOOLING);
    const DWORD first = AddQueueJob(u"TZ9050LB", JOB_STATUS_PRINTING);

    status = "4,Cancel";  // without its final ";"
    EXPECT_EQ(printer->QueryStatusGuarded(), 1);
    EXPECT_TRUE(JobCancelled(u"TZ9050LB", first));
    // Only a job marked printing is cancelled; the spooling job of the same queue is left.
    EXPECT_FALSE(JobCancelled(u"TZ9050LB", spooling));
    EXPECT_FALSE(JobCancelled(u"Other", otherJob));

    // The printer still says 4 while it cancels; a job started meanwhile goes on.
    ASSERT_TRUE(tz::spooler::RemoveJob(u"TZ9050LB", first));
    const DWORD second = AddQueueJob(u"TZ9050LB", JOB_STATUS_PRINTING);
    // Code 4 appears twice among other records; the request is still the one already served, so
    // nothing is cancelled.
    status = "1001,Printing,;4,Cancel,;4,Cancel,;";
    EXPECT_EQ(printer->QueryStatusGuarded(), 1);
    EXPECT_FALSE(JobCancelled(u"TZ9050LB", second));

    // A new request after the code went away cancels again.
    status = "1,Ready,;";
    // A reply without code 4 ends the request, so the next code 4 counts as a new one.
    printer->QueryStatusGuarded();
    status = "4,Cancel,;";
    printer->QueryStatusGuarded();
    EXPECT_TRUE(JobCancelled(u"TZ9050LB", second));
}

// A code 4 that comes before the spooler marks the job printing finds
// nothing to cancel; it is tried again while the code stands.
TEST_F(CancelTest, CodeFourIsTriedAgainWhileNothingWasCancelled) {
    ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB", u"TZ9050LB", u"USB001", u""}));
    const DWORD job = AddQueueJob(u"TZ9050LB", JOB_STATUS_SPOOLING);
    EXPECT_EQ(printer->QueryStatusGuarded(), 1);
    EXPECT_FALSE(JobCancelled(u"TZ9050LB", job)) << "not printing yet";

    ASSERT_TRUE(tz::spooler::ChangeJob(u"TZ9050LB", job, [](tz::spooler::JobRecord& queued) {
        queued.status = JOB_STATUS_PRINTING;
    }));
    EXPECT_EQ(printer->QueryStatusGuarded(), 1);
    EXPECT_TRUE(JobCancelled(u"TZ9050LB", job)) << "the code that still stands cancels it now";

    // Cancelled once: a job that prints next is not cancelled by the same code.
    const DWORD next = AddQueueJob(u"TZ9050LB", JOB_STATUS_PRINTING);
    // The job that prints next is left alone by the same standing code.
    EXPECT_EQ(printer->QueryStatusGuarded(), 1);
    EXPECT_FALSE(JobCancelled(u"TZ9050LB", next));
}

}  // namespace
