// The road of a job to the simulated printer: tz9050lb print through the
// USB queue and the network queue into the tray, the language monitor's
// records, cancel, a printer that goes silent or away, the fingerprint
// printer data, and the page count that closes a manual-duplex job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/device_files.h"
#include "platform/machine/machine.h"
#include "platform/machine/mutex.h"
#include "platform/profile/profile.h"
#include "platform/spooler/language_monitor.h"
#include "platform/spooler/port.h"
#include "platform/spooler/printing.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/installed_machine.h"
#include "tests/support/processes.h"
#include "tests/tools/stream_fixture.h"
#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"
#include "tools/jobstream/page_preview.h"
#include "tools/printer/simulator.h"

namespace tz::test::tools {
namespace {

using tz::printer::Simulator;
using tz::printer::SimulatorOptions;

const std::string kTool = TZ_BIN_DIR "/tz9050lb";
// The device timeout of the tests whose printer waits for paper or a jam
// until the job is cancelled: the cancel, not the bound, ends the wait.
constexpr DWORD kCancelTimeout = 20000;
// A cancelled job ends (the cancel looked for every 200 ms, the installed
// print log recorder's run after the job, and room for a loaded machine)
// long before that bound would end it.
constexpr auto kCancelledJobEnds = std::chrono::milliseconds(kCancelTimeout / 2);

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Narrow(const std::u16string& s) { return tz::text::Utf16ToCp936(s); }

class PrinterRoadTest : public InstalledMachineTest {
protected:
    void SetUp() override {
        InstalledMachineTest::SetUp();
        ::setenv("TZ9050LB_MACHINE", root().c_str(), 1);
        ::setenv("TZ9050LB_DEVICE_TIMEOUT_MS", "1500", 1);
        address_ = OwnLoopbackAddress();
        // The installed network queue on this test's own address, so that
        // the network printers of tests at once do not share port 9100.
        ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB_NET", u"TZ9050LB_NET", tz::text::Utf8ToUtf16(address_), u""}));
    }
    void TearDown() override {
        usb_.reset();
        net_.reset();
        ::unsetenv("TZ9050LB_MACHINE");
        ::unsetenv("TZ9050LB_DEVICE_TIMEOUT_MS");
        tz::devices::SetIoTimeout(0);
        MachineTest::TearDown();
    }

    Simulator& StartPrinter(bool network) {
        SimulatorOptions options;
        options.network = network;
        options.name = network ? "TZ9050LB_NET" : "TZ9050LB";
        options.address = address_;
        auto& slot = network ? net_ : usb_;
        slot = std::make_unique<Simulator>(options);
        std::string error;
        EXPECT_TRUE(slot->Start(error)) << error;
        return *slot;
    }

    // The printer put into the state, and waited for until it answers with
    // it: it reads its state file from time to time, and a job sent before
    // would go through as if nothing had happened.
    void TakeState(bool network, tz::printer::PrinterState state) {
        std::string error;
        ASSERT_TRUE(tz::printer::SetPrinterState(network ? "TZ9050LB_NET" : "TZ9050LB", state, error)) << error;
        tz::printer::PrinterModel model;
        model.state = state;
        const std::string expected = model.StatusRecords();
        const std::u16string port = network ? tz::text::Utf8ToUtf16(address_) : u"USB001";
        std::string reply;
        ASSERT_TRUE(Eventually([&] {
            return tz::spooler::QueryPort(port, std::string(network ? "NET." : "") + "Status?", reply,
                                          tz::devices::IoTimeout()) &&
                   reply == expected;
        })) << reply;
    }
    // The printer told to answer nothing, and waited for until it does so.
    void MakeSilent(bool network) {
        std::string error;
        ASSERT_TRUE(tz::printer::SetPrinterFaults(network ? "TZ9050LB_NET" : "TZ9050LB", "silent", error)) << error;
        const std::u16string port = network ? tz::text::Utf8ToUtf16(address_) : u"USB001";
        ASSERT_TRUE(Eventually([&] {
            std::string reply;
            return !tz::spooler::QueryPort(port, std::string(network ? "NET." : "") + "Status?", reply, 200);
        }));
    }

    ToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), kTool);
        ToolRun run;
        run.status = RunProgram(args, dir_.File("stdout"), dir_.File("stderr"));
        run.out = ReadFile(dir_.File("stdout"));
        run.err = ReadFile(dir_.File("stderr"));
        return run;
    }

    static std::string Setting(bool network, const char* section, const char* key) {
        const std::u16string file = tz::spooler::SettingsFileOf({u"", network ? u"TZ9050LB_NET" : u"TZ9050LB", u"", u""});
        char value[3000];
        GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, Narrow(file).c_str());
        return value;
    }

    // WIN.INI [DRVSTM_TZ9050LB_NET] Connect: what the network status monitor
    // shows of the printer, which it cannot reach itself.
    static std::string NetConnect() {
        char value[16];
        GetProfileStringA("DRVSTM_TZ9050LB_NET", "Connect", "<none>", value, sizeof value);
        return value;
    }
    static void SetNetConnect(const char* value) {
        ASSERT_TRUE(WriteProfileStringA("DRVSTM_TZ9050LB_NET", "Connect", value));
    }

    // A job of `bytes` counted data and no end of page: the printer keeps
    // reading it and prints nothing.
    static std::string EndlessPage(size_t bytes) {
        std::string stream;
        const std::string chunk(32768, '\x55');
        while (stream.size() < bytes) stream += "RasterObject.Data#32768=" + chunk + ";";
        return stream;
    }

    // Spools a job on the queue and ends it on a thread of its own; the
    // future gives EndDocPrinter's answer and last error.
    std::future<std::pair<BOOL, DWORD>> SpoolJob(const std::u16string& queue, const std::string& stream,
                                                   DWORD& jobId) {
        std::u16string name = queue;
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
        std::u16string document = u"road";
        DOC_INFO_1W info{document.data(), nullptr, nullptr};
        jobId = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
        EXPECT_NE(jobId, 0u);
        DWORD written = 0;
        EXPECT_TRUE(WritePrinter(printer_, const_cast<char*>(stream.data()), static_cast<DWORD>(stream.size()), &written));
        return std::async(std::launch::async, [this] {
            const BOOL ok = EndDocPrinter(printer_);
            return std::make_pair(ok, ok ? DWORD{0} : GetLastError());
        });
    }
    void ClosePrinterHandle() {
        if (printer_ != nullptr) ClosePrinter(printer_);
        printer_ = nullptr;
    }

    TempDir dir_;
    std::string address_;
    std::unique_ptr<Simulator> usb_;
    std::unique_ptr<Simulator> net_;
    HANDLE printer_ = nullptr;
};

TEST_F(PrinterRoadTest, AJobThroughEachQueueLandsInTheTrayAsItsDecodedPages) {
    ASSERT_EQ(Run({"sample-page", dir_.File("page.pbm"), "--paper", "A5"}).status, 0);
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network queue" : "USB queue");
        Simulator& printer = StartPrinter(network);
        SetNetConnect("0");  // as a printer that did not answer before left it
        std::vector<std::string> options = {"--paper", "A5", dir_.File("page.pbm"), dir_.File("page.pbm")};
        if (network) options.insert(options.begin(), "--net");
        std::vector<std::string> toFile = {"print", "-o", dir_.File("job")};
        toFile.insert(toFile.end(), options.begin(), options.end());
        ASSERT_EQ(Run(toFile).status, 0);
        std::vector<std::string> toPrinter = {"print"};
        toPrinter.insert(toPrinter.end(), options.begin(), options.end());
        const ToolRun run = Run(toPrinter);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(Eventually([&] { return printer.PagesPrinted() == 2; }));

        const auto parsed = tz::jobstream::ParseJobStream(ReadFile(dir_.File("job")));
        ASSERT_TRUE(parsed.ok());
        ASSERT_EQ(parsed.stream.pages.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            tz::jobstream::Bitmap black;
            tz::jobstream::Bitmap color;
            ASSERT_FALSE(tz::jobstream::DecodePlane(parsed.stream.pages[i].black, black));
            ASSERT_FALSE(tz::jobstream::DecodePlane(parsed.stream.pages[i].color, color));
            std::string error;
            const std::string expected = dir_.File("expected.png");
            ASSERT_TRUE(tz::jobstream::WritePagePreview(expected, black, color, tz::jobstream::kRed, true, error));
            EXPECT_EQ(ReadFile(printer.Tray() + "/page-000" + std::to_string(i + 1) + ".png"), ReadFile(expected));
        }
        EXPECT_EQ(Setting(network, "PRINT", "PrintResult"), Narrow(tz::spooler::kPrintResultPrinted));
        EXPECT_EQ(Setting(network, "PRINT", "UserName"), "user");
        EXPECT_EQ(Setting(network, "DRVSPA", "Printing"), "0");
        EXPECT_EQ(Setting(network, "DRVMSG", "msgCode"), network ? "1" : "<none>");
        // The printer answered: the network monitor shows it connected again.
        EXPECT_EQ(NetConnect(), network ? "1" : "0");
        EXPECT_TRUE(tz::spooler::Jobs(network ? u"TZ9050LB_NET" : u"TZ9050LB").empty());
    }
    // Each build's installed recorder ran once, on this machine: each print
    // log holds its job's row.
    // (A recorder still running when the job ends finishes on its own.)
    for (const char16_t* database : {u"C:\\PrintLog\\TZ9050LB_PLg.MDB", u"C:\\PrintLog\\TZ9050LB_NET_PLg.MDB"}) {
        EXPECT_TRUE(Eventually([&] {
            const ShellResult rows = QueryWithShell(tz::machine::HostPath(database), "40392717",
                                                    "SELECT 文件名, 打印结果 FROM PRINTDOC;");
            return rows.ok && rows.rows == std::vector<std::string>{"page.pbm|打印成功"};
        })) << Narrow(database);
    }
}

// The printer's properties open on UNIDRV's general page: the printer's
// name and model, its features and papers. 首选项 opens Printing
// Preferences over it; 打印测试页 prints a page through the queue to the
// printer, or says that it could not.
TEST_F(PrinterRoadTest, TheGeneralPageShowsThePrinterAndPrintsATestPage) {
    const std::string dump = dir_.File("dump");
    const std::string actions = dir_.File("actions");
    WriteFile(actions, "dump\nclick 120\ndump\ncancel\nclick 121\ndump\nanswer ok\ncancel\n");
    ::setenv("TZ9050LB_UI_DUMP", dump.c_str(), 1);
    const ToolRun offline = Run({"properties", "--actions", actions});
    const std::string failed = ReadFile(dump);
    Simulator& printer = StartPrinter(false);
    const ToolRun online = Run({"properties", "--actions", actions});
    ::unsetenv("TZ9050LB_UI_DUMP");
    const std::string printed = ReadFile(dump);

    EXPECT_EQ(online.status, 0) << online.err;
    for (const char* line :
         {"window TZ9050LB 属性\n101\tedit\tTZ9050LB\t\n", "106\tedit\tTZ9050LB\t\n",
          "110\tstatic\t彩色: 是\t\n", "111\tstatic\t双面: 否\t\n", "114\tstatic\t最大分辨率: 1200 dpi\t\n",
          "116\tlist\t\t\n\tA4\n\tA3\n", "120\tbutton\t首选项(&E)...\t\n", "121\tbutton\t打印测试页(&T)\t\n",
          "window TZ9050LB 打印首选项\n", "window 打印测试页\n-1\tstatic\t打印机测试页已发送到打印机。\t\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    EXPECT_TRUE(Eventually([&] { return printer.PagesPrinted() == 1; }));

    EXPECT_EQ(offline.status, 0) << offline.err;
    EXPECT_NE(failed.find("window 打印测试页\n-1\tstatic\t无法打印测试页。"), std::string::npos) << failed;
    EXPECT_NE(offline.err.find("no printer answers on port USB001"), std::string::npos) << offline.err;
}

// With no printer on the queue's port, the command names the port, or the
// address, and the command that starts a simulated printer there.
TEST_F(PrinterRoadTest, APrintWithoutAPrinterNamesThePortAndHowToStartOne) {
    ASSERT_EQ(Run({"sample-page", dir_.File("page.pbm"), "--paper", "A5"}).status, 0);
    struct Case {
        bool network;
        std::string port;
        std::string start;
    };
    for (const Case& c : {Case{false, "on port USB001", "'tz9050lb printer run'"},
                          Case{true, "at " + address_ + " (TCP port 9100)",
                               "'tz9050lb printer run --net --address " + address_ + "'"}}) {
        SCOPED_TRACE(c.port);
        std::vector<std::string> args = {"print", "--paper", "A5", dir_.File("page.pbm")};
        if (c.network) args.insert(args.begin() + 1, "--net");
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("no printer answers " + c.port), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.start), std::string::npos) << run.err;
    }
}

// A print cancelled while it waits for the printer says it was cancelled.
// Its pages are noise, whose job is too large to wait whole in the
// connection's buffers, so the job is still printing when it is cancelled.
TEST_F(PrinterRoadTest, ACancelledPrintSaysItWasCancelled) {
    std::string noise = "P4\n4800 6800\n";
    uint32_t state = 12345;
    for (size_t i = 0; i < size_t{600} * 6800; ++i) {
        state = state * 1664525u + 1013904223u;
        noise += static_cast<char>(state >> 24);
    }
    WriteFile(dir_.File("page.pbm"), noise + noise);  // two pages
    StartPrinter(true);
    TakeState(true, tz::printer::PrinterState::PaperOut);
    ::setenv("TZ9050LB_DEVICE_TIMEOUT_MS", std::to_string(kCancelTimeout).c_str(), 1);
    auto printed = std::async(std::launch::async,
                              [&] { return Run({"print", "--net", dir_.File("page.pbm")}); });
    ASSERT_TRUE(Eventually([&] {
        const auto jobs = tz::spooler::Jobs(u"TZ9050LB_NET");
        return jobs.size() == 1 && (jobs[0].status & JOB_STATUS_PRINTING) != 0;
    }));
    std::u16string name = u"TZ9050LB_NET";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    EXPECT_TRUE(SetJobW(printer_, tz::spooler::Jobs(u"TZ9050LB_NET")[0].id, 0, nullptr, JOB_CONTROL_CANCEL));
    ASSERT_EQ(printed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const ToolRun run = printed.get();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the job was cancelled"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("error 63"), std::string::npos) << run.err;
    ClosePrinterHandle();
}

TEST_F(PrinterRoadTest, ACancelledJobStopsAndIsReportedCancelled) {
    Simulator& printer = StartPrinter(true);
    TakeState(true, tz::printer::PrinterState::PaperOut);
    ::setenv("TZ9050LB_DEVICE_TIMEOUT_MS", std::to_string(kCancelTimeout).c_str(), 1);
    DWORD job = 0;
    auto ended = SpoolJob(u"TZ9050LB_NET", EndlessPage(8 << 20), job);
    // While the printer waits for paper the job is printing and the network
    // status monitor's code is the printer's.
    ASSERT_TRUE(Eventually([&] { return Setting(true, "DRVMSG", "msgCode") == "3078"; }));
    EXPECT_EQ(Setting(true, "DRVSPA", "Printing"), "1");
    const auto jobs = tz::spooler::Jobs(u"TZ9050LB_NET");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status & (JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING), JOB_STATUS_PRINTING);

    // The status monitor's cancel: the first printing job of level 1.
    DWORD needed = 0;
    DWORD returned = 0;
    EnumJobsW(printer_, 0, 1, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumJobsW(printer_, 0, 1, 1, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 1u);
    const auto* listed = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    EXPECT_EQ(listed->JobId, job);
    EXPECT_NE(listed->Status & JOB_STATUS_PRINTING, 0u);
    EXPECT_EQ(std::u16string(listed->pDocument), u"road");
    const auto cancelledAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(SetJobW(printer_, listed->JobId, 0, nullptr, JOB_CONTROL_CANCEL));
    ASSERT_EQ(ended.wait_for(kCancelledJobEnds), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, kCancelledJobEnds);
    EXPECT_EQ(ended.get(), std::make_pair(BOOL{FALSE}, ERROR_PRINT_CANCELLED));
    EXPECT_EQ(Setting(true, "PRINT", "PrintResult"), Narrow(tz::spooler::kPrintResultCancelled));
    EXPECT_EQ(Setting(true, "DRVSPA", "Printing"), "0");
    EXPECT_TRUE(tz::spooler::Jobs(u"TZ9050LB_NET").empty());
    EXPECT_EQ(printer.PagesPrinted(), 0u);
    EXPECT_FALSE(SetJobW(printer_, job, 0, nullptr, JOB_CONTROL_CANCEL)) << "the job is gone";
    ClosePrinterHandle();
}

TEST_F(PrinterRoadTest, APrinterThatGoesSilentOrAwayOrIsMissingFailsTheJob) {
    constexpr DWORD kTimeout = 1000;
    tz::devices::SetIoTimeout(kTimeout);
    // The job ends within the road's waits (the device timeout without
    // progress, the status asked on a connection of its own, the print log
    // recorder's run) and room for a loaded machine: far less than the
    // default device timeout, which a wait not bounded by the one set here
    // would take.
    const auto bound = std::chrono::milliseconds(3 * kTimeout + 15000);
    struct Case {
        const char* what;
        bool network;
        bool silent;    // the printer stops reading
        bool away;      // the printer stops while the job goes out
        bool missing;   // no printer at all
    };
    const Case cases[] = {
        {"silent USB printer", false, true, false, false},
        {"silent network printer", true, true, false, false},
        {"USB printer going away", false, false, true, false},
        {"network printer going away", true, false, true, false},
        {"no USB printer", false, false, false, true},
        {"no network printer", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string queue = c.network ? u"TZ9050LB_NET" : u"TZ9050LB";
        Simulator* printer = c.missing ? nullptr : &StartPrinter(c.network);
        SetNetConnect("1");  // as the installation leaves it
        if (c.silent) MakeSilent(c.network);
        if (c.away) TakeState(c.network, tz::printer::PrinterState::Jam);
        DWORD job = 0;
        const auto started = std::chrono::steady_clock::now();
        auto ended = SpoolJob(queue, EndlessPage(8 << 20), job);
        if (c.away) {
            ASSERT_TRUE(Eventually([&] { return Setting(c.network, "DRVSPA", "Printing") == "1"; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            printer->Stop();
        }
        ASSERT_EQ(ended.wait_for(bound), std::future_status::ready) << "nothing hangs";
        EXPECT_LT(std::chrono::steady_clock::now() - started, bound);
        const auto [ok, code] = ended.get();
        EXPECT_FALSE(ok);
        EXPECT_NE(code, ERROR_PRINT_CANCELLED);
        EXPECT_EQ(Setting(c.network, "PRINT", "PrintResult"), Narrow(tz::spooler::kPrintResultFailed));
        EXPECT_EQ(Setting(c.network, "DRVSPA", "Printing"), "0");
        // The printer did not answer its status: the network monitor shows
        // no communication, not the last code it answered.
        EXPECT_EQ(NetConnect(), c.network ? "0" : "1");
        EXPECT_TRUE(tz::spooler::Jobs(queue).empty());
        ClosePrinterHandle();
        (c.network ? net_ : usb_).reset();
        std::filesystem::remove_all(tz::machine::StatePath("devices"));
    }
}

// The status monitor's 取消打印 while the printer is jammed: the printer
// drops the job, the job ends cancelled at once, and the printer and the
// queue take the next job as if nothing had happened.
TEST_F(PrinterRoadTest, ACancelDuringAJamLeavesThePrinterReadyForTheNextJob) {
    ASSERT_EQ(Run({"sample-page", dir_.File("page.pbm"), "--paper", "A5"}).status, 0);
    ::setenv("TZ9050LB_DEVICE_TIMEOUT_MS", std::to_string(kCancelTimeout).c_str(), 1);
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network queue" : "USB queue");
        const std::u16string queue = network ? u"TZ9050LB_NET" : u"TZ9050LB";
        const std::u16string port = network ? tz::text::Utf8ToUtf16(address_) : u"USB001";
        const std::string prefix = network ? "NET." : "";
        Simulator& printer = StartPrinter(network);
        TakeState(network, tz::printer::PrinterState::Jam);
        DWORD job = 0;
        auto ended = SpoolJob(queue, EndlessPage(8 << 20), job);
        ASSERT_TRUE(Eventually([&] {
            const auto jobs = tz::spooler::Jobs(queue);
            return jobs.size() == 1 && (jobs[0].status & JOB_STATUS_PRINTING) != 0;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the printer holds the job's first bytes
        // The monitor's button, then the cancel of the printing job in the
        // queue that its next status query makes.
        std::string reply;
        ASSERT_TRUE(tz::spooler::QueryPort(port, prefix + "CancelJob?", reply, kCancelTimeout));
        const auto cancelledAt = std::chrono::steady_clock::now();
        EXPECT_TRUE(SetJobW(printer_, job, 0, nullptr, JOB_CONTROL_CANCEL));
        ASSERT_EQ(ended.wait_for(kCancelledJobEnds), std::future_status::ready);
        EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, kCancelledJobEnds);
        EXPECT_EQ(ended.get(), std::make_pair(BOOL{FALSE}, ERROR_PRINT_CANCELLED));
        ClosePrinterHandle();
        EXPECT_EQ(Setting(network, "PRINT", "PrintResult"), Narrow(tz::spooler::kPrintResultCancelled));
        EXPECT_TRUE(tz::spooler::Jobs(queue).empty());
        EXPECT_TRUE(Eventually([&] {
            return tz::spooler::QueryPort(port, prefix + "Status?", reply, 1000) && reply == "1,Ready,State=Idle;";
        })) << reply;

        std::vector<std::string> next = {"print", "--paper", "A5", dir_.File("page.pbm"), dir_.File("page.pbm")};
        if (network) next.insert(next.begin() + 1, "--net");
        const ToolRun run = Run(next);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(printer.PagesPrinted(), 2u);
        EXPECT_EQ(Setting(network, "PRINT", "PrintResult"), Narrow(tz::spooler::kPrintResultPrinted));
        (network ? net_ : usb_).reset();
    }
}

// A job is printed when the printer has worked through it, not when its
// bytes are in the connection's buffers: a jammed printer holds the job,
// which waits beyond the device timeout while the printer answers, comes out
// once the jam is cleared, and fails if the printer goes away first.
TEST_F(PrinterRoadTest, AJobForAJammedPrinterWaitsForItAndIsPrintedOnlyWhenItHasPrinted) {
    ASSERT_EQ(Run({"sample-page", dir_.File("page.pbm"), "--paper", "A5"}).status, 0);
    constexpr DWORD kTimeout = 1000;
    tz::devices::SetIoTimeout(kTimeout);
    struct Case {
        const char* what;
        bool network;
        size_t padding;  // job statements ahead of the pages, to fill the connection
        bool away;       // the printer stops while jammed
    };
    const Case cases[] = {
        {"small USB job", false, 0, false},
        {"small network job", true, 0, false},
        {"USB job that fills the connection", false, 2 << 20, false},
        {"network job that fills the connection", true, 2 << 20, false},
        {"USB printer going away before it printed", false, 0, true},
        {"network printer going away before it printed", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string queue = c.network ? u"TZ9050LB_NET" : u"TZ9050LB";
        const std::string name = c.network ? "TZ9050LB_NET" : "TZ9050LB";
        std::vector<std::string> toFile = {"print", "-o", dir_.File("job"), "--paper", "A5", dir_.File("page.pbm"),
                                           dir_.File("page.pbm")};
        if (c.network) toFile.insert(toFile.begin() + 1, "--net");
        ASSERT_EQ(Run(toFile).status, 0);
        std::string stream;
        const std::string pad = std::string(c.network ? "NET." : "") + "Windows=" + std::string(30000, 'w') + ";";
        while (stream.size() < c.padding) stream += pad;
        stream += ReadFile(dir_.File("job"));

        Simulator& printer = StartPrinter(c.network);
        TakeState(c.network, tz::printer::PrinterState::Jam);
        DWORD job = 0;
        auto ended = SpoolJob(queue, stream, job);
        // A printer taken for gone would end the job after the device
        // timeout without progress and one more for the status.
        EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(2 * kTimeout + 300)), std::future_status::timeout)
            << "the job waits for the jammed printer beyond the device timeout";
        EXPECT_EQ(printer.PagesPrinted(), 0u);
        EXPECT_EQ(Setting(c.network, "PRINT", "PrintResult"), "<none>");
        EXPECT_TRUE(Eventually([&] { return Setting(c.network, "DRVSPA", "Printing") == "1"; }));
        if (c.away) {
            printer.Stop();
        } else {
            std::string error;
            ASSERT_TRUE(tz::printer::SetPrinterState(name, tz::printer::PrinterState::Ready, error)) << error;
        }
        // The job's end includes the print log recorder's run.
        ASSERT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const auto [ok, code] = ended.get();
        ClosePrinterHandle();
        if (c.away) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(code, ERROR_NOT_READY);
            EXPECT_EQ(Setting(c.network, "PRINT", "PrintResult"), Narrow(tz::spooler::kPrintResultFailed));
        } else {
            EXPECT_TRUE(ok) << code;
            EXPECT_EQ(printer.PagesPrinted(), 2u) << "the pages were out when the job ended";
            EXPECT_EQ(Setting(c.network, "PRINT", "PrintResult"), Narrow(tz::spooler::kPrintResultPrinted));
        }
        EXPECT_TRUE(tz::spooler::Jobs(queue).empty());
        (c.network ? net_ : usb_).reset();
        std::filesystem::remove_all(tz::machine::StatePath("devices"));
        WritePrivateProfileStringA("PRINT", nullptr, nullptr,
                                   Narrow(tz::spooler::SettingsFileOf({u"", queue, u"", u""})).c_str());
    }
}

// A printer that answers its status slowly, but within the device timeout,
// is there: a job for it while it is jammed waits on through both queues
// and is printed once the jam is cleared.
TEST_F(PrinterRoadTest, AJobWaitsForAJammedPrinterThatAnswersSlowly) {
    ASSERT_EQ(Run({"sample-page", dir_.File("page.pbm"), "--paper", "A5"}).status, 0);
    constexpr DWORD kTimeout = 3000;
    constexpr int kAnswersAfter = 1500;  // more than the second that the network build's status reports wait
    tz::devices::SetIoTimeout(kTimeout);
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network queue" : "USB queue");
        const std::u16string queue = network ? u"TZ9050LB_NET" : u"TZ9050LB";
        const std::u16string port = network ? tz::text::Utf8ToUtf16(address_) : u"USB001";
        const std::string name = network ? "TZ9050LB_NET" : "TZ9050LB";
        std::vector<std::string> toFile = {"print", "-o", dir_.File("job"), "--paper", "A5", dir_.File("page.pbm"),
                                           dir_.File("page.pbm")};
        if (network) toFile.insert(toFile.begin() + 1, "--net");
        ASSERT_EQ(Run(toFile).status, 0);

        Simulator& printer = StartPrinter(network);
        std::string error;
        ASSERT_TRUE(tz::printer::SetPrinterFaults(name, "delay=" + std::to_string(kAnswersAfter), error)) << error;
        ASSERT_TRUE(tz::printer::SetPrinterState(name, tz::printer::PrinterState::Jam, error)) << error;
        std::string reply;
        ASSERT_TRUE(Eventually([&] {
            const auto asked = std::chrono::steady_clock::now();
            return tz::spooler::QueryPort(port, std::string(network ? "NET." : "") + "Status?", reply, kTimeout) &&
                   reply.rfind("3019,", 0) == 0 &&
                   std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(kAnswersAfter);
        })) << "the printer is jammed and answers slowly: " << reply;
        SetNetConnect("1");
        DWORD job = 0;
        auto ended = SpoolJob(queue, ReadFile(dir_.File("job")), job);
        // The status reports that wait a second go unanswered meanwhile, but
        // the printer answers within the device timeout: it is there, and
        // the network monitor never shows it gone.
        bool shownGone = false;
        const auto waited = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kTimeout + 300);
        while (std::chrono::steady_clock::now() < waited &&
               ended.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout)
            shownGone = shownGone || NetConnect() == "0";
        EXPECT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the job waits for the printer that answers";
        EXPECT_FALSE(shownGone);
        ASSERT_TRUE(tz::printer::SetPrinterState(name, tz::printer::PrinterState::Ready, error));
        ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const auto [ok, code] = ended.get();
        ClosePrinterHandle();
        EXPECT_TRUE(ok) << code;
        EXPECT_EQ(printer.PagesPrinted(), 2u);
        EXPECT_EQ(Setting(network, "PRINT", "PrintResult"), Narrow(tz::spooler::kPrintResultPrinted));
        (network ? net_ : usb_).reset();
    }
}

TEST_F(PrinterRoadTest, TheJobCallsKeepTheirOrderAndAFilePortGetsTheWholeJob) {
    ASSERT_TRUE(tz::spooler::AddPrinter({u"ToFile", u"TZ9050LB", u"C:\\out\\job.prn", u""}));
    std::u16string name = u"ToFile";
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    DWORD written = 0;
    char bytes[] = "Event=EndOfPage;";
    EXPECT_FALSE(WritePrinter(h, bytes, 16, &written));
    EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);

    std::u16string document = u"to a file";
    DOC_INFO_1W info{document.data(), nullptr, nullptr};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(id, 0u);
    EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u) << "one document a handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
    const auto queued = tz::spooler::Jobs(u"ToFile");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].status, JOB_STATUS_SPOOLING);
    EXPECT_EQ(queued[0].document, u"to a file");
    EXPECT_EQ(queued[0].userName, u"user");
    const std::string big = EndlessPage(3 << 20);
    for (size_t at = 0; at < big.size(); at += 100000) {
        const DWORD n = static_cast<DWORD>(std::min<size_t>(100000, big.size() - at));
        ASSERT_TRUE(WritePrinter(h, const_cast<char*>(big.data() + at), n, &written));
        EXPECT_EQ(written, n);
    }
    struct stat st {};
    ASSERT_EQ(::stat(tz::spooler::SpoolFilePath(id).c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), big.size()) << "the writes are in the spool file as they come";
    EXPECT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(ReadFile(tz::machine::HostPath(u"C:\\out\\job.prn")), big);
    EXPECT_NE(::stat(tz::spooler::SpoolFilePath(id).c_str(), &st), 0) << "the spool file is gone";
    EXPECT_TRUE(tz::spooler::Jobs(u"ToFile").empty());

    // A job cancelled while it spools: its writes stop, and nothing goes out.
    ASSERT_TRUE(tz::machine::WriteFileAtomic(tz::machine::HostPath(u"C:\\out\\job.prn"), "before"));
    const DWORD cancelled = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(cancelled, 0u);
    EXPECT_TRUE(SetJobW(h, cancelled, 0, nullptr, JOB_CONTROL_CANCEL));
    BOOL ok = TRUE;
    for (size_t at = 0; ok && at < big.size(); at += 100000)
        ok = WritePrinter(h, const_cast<char*>(big.data() + at), 100000, &written);
    EXPECT_FALSE(ok) << "the writer learns of the cancel within a megabyte";
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    EXPECT_EQ(ReadFile(tz::machine::HostPath(u"C:\\out\\job.prn")), "before");
    EXPECT_TRUE(tz::spooler::Jobs(u"ToFile").empty());
    ClosePrinter(h);
}

// The copies a job asks for come out of the printer, each page as often as
// the job says, through both queues.
TEST_F(PrinterRoadTest, TheCopiesOfAJobComeOutOfThePrinter) {
    ASSERT_EQ(Run({"sample-page", dir_.File("page.pbm"), "--paper", "A5"}).status, 0);
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network queue" : "USB queue");
        Simulator& printer = StartPrinter(network);
        std::vector<std::string> args = {"print", "--copies", "3", "--paper", "A5", dir_.File("page.pbm"),
                                         dir_.File("page.pbm")};
        if (network) args.insert(args.begin() + 1, "--net");
        const ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(printer.PagesPrinted(), 6u) << "the sheets are out when the job ends";
        EXPECT_EQ(Setting(network, "PRINT", "Copies"), "3");
        EXPECT_EQ(Setting(network, "PRINT", "PageNum"), "2");
        (network ? net_ : usb_).reset();
    }
}

// Two jobs at once on one queue: each keeps its record in the settings file
// until its print log recorder has read it, so each gets its own row.
TEST_F(PrinterRoadTest, TwoJobsAtOnceOnOneQueueEachGetTheirOwnRecord) {
    ASSERT_EQ(Run({"sample-page", dir_.File("first.pbm"), "--paper", "A5"}).status, 0);
    ASSERT_EQ(Run({"sample-page", dir_.File("second.pbm"), "--paper", "A5"}).status, 0);
    SimulatorOptions options;
    options.pagesPerMinute = 60;  // a second a sheet: the jobs overlap
    usb_ = std::make_unique<Simulator>(options);
    std::string error;
    ASSERT_TRUE(usb_->Start(error)) << error;

    std::vector<int> pids;
    for (const char* file : {"first.pbm", "second.pbm"})
        pids.push_back(StartProcess({kTool, "print", "--paper", "A5", dir_.File(file), dir_.File(file)}, root(), ""));
    for (int pid : pids) EXPECT_EQ(WaitProcess(pid), 0);
    EXPECT_EQ(usb_->PagesPrinted(), 4u);
    // (A recorder still running when its job ends finishes on its own.)
    const std::vector<std::string> expected{"first.pbm|打印成功", "second.pbm|打印成功"};
    ShellResult log;
    EXPECT_TRUE(Eventually([&] {
        log = QueryWithShell(tz::machine::HostPath(u"C:\\PrintLog\\TZ9050LB_PLg.MDB"), "40392717",
                             "SELECT 文件名, 打印结果 FROM PRINTDOC ORDER BY 文件名;");
        return log.ok && log.rows == expected;
    })) << testing::PrintToString(log.rows);
}

// Links planted in the machine lead no job out of it: the spool file and a
// file port's file are made anew in place of a link at their names, and a
// spool file swapped for a link is not read through.
TEST_F(PrinterRoadTest, PlantedLinksLeadNoJobOutOfTheMachine) {
    ASSERT_TRUE(tz::spooler::AddPrinter({u"ToFile", u"TZ9050LB", u"C:\\out\\job.prn", u""}));
    const std::string outside = dir_.File("outside");
    const std::string portFile = tz::machine::HostPath(u"C:\\out\\job.prn");
    ASSERT_TRUE(tz::machine::MakeParentDirs(portFile));
    ASSERT_TRUE(tz::machine::MakeParentDirs(tz::spooler::SpoolFilePath(1)));
    std::u16string name = u"ToFile";
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    std::u16string document = u"linked";
    DOC_INFO_1W info{document.data(), nullptr, nullptr};
    std::string job = "Event=EndOfPage;";
    struct Case {
        const char* what;
        bool spoolLink;     // a link at the next job's spool file name
        bool portLink;      // the port's file is a link
        bool swappedSpool;  // the spool file is swapped for a link before the job goes out
    };
    const Case cases[] = {
        {"spool file name", true, false, false},
        {"port file", false, true, false},
        {"spool file swapped", false, false, true},
    };
    DWORD expectedId = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(outside, "SECRET");
        std::filesystem::remove(portFile);
        const std::string spool = tz::spooler::SpoolFilePath(expectedId);
        if (c.spoolLink) std::filesystem::create_symlink(outside, spool);
        if (c.portLink) std::filesystem::create_symlink(outside, portFile);
        const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
        ASSERT_EQ(id, expectedId++);
        DWORD written = 0;
        EXPECT_TRUE(WritePrinter(h, job.data(), static_cast<DWORD>(job.size()), &written));
        if (c.swappedSpool) {
            std::filesystem::remove(spool);
            std::filesystem::create_symlink(outside, spool);
        }
        EXPECT_EQ(EndDocPrinter(h), c.swappedSpool ? FALSE : TRUE);
        EXPECT_EQ(ReadFile(outside), "SECRET") << "nothing outside was written";
        EXPECT_FALSE(std::filesystem::is_symlink(portFile));
        if (c.swappedSpool)
            EXPECT_NE(ReadFile(portFile), "SECRET") << "nothing outside was read";
        else
            EXPECT_EQ(ReadFile(portFile), job);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(spool))) << "the spool file is gone";
    }
    ClosePrinter(h);
}

// A print process that dies leaves nothing behind: its job and its spool
// file go at the next look at the queue, and the plane files of a page it
// held go when the next job of its build takes the page lock.
// A print process that dies in the middle of its job and of its page (args:
// the plane file it writes): it ends without a word to the spooler, holding
// the page lock; 0 when it got that far.
TZ_CHILD_PART(DieInTheMiddleOfAJobAndAPage) {
    std::u16string queue = u"TZ9050LB";
    HANDLE h = nullptr;
    std::u16string document = u"killed";
    DOC_INFO_1W info{document.data(), nullptr, nullptr};
    std::string bytes(1 << 20, 'x');
    DWORD written = 0;
    HANDLE lock = CreateMutexW(nullptr, FALSE, u"Global\\TZ9050LB_PlaneFiles");
    const bool ok = OpenPrinterW(queue.data(), &h, nullptr) && StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info)) != 0 &&
                    WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written) && lock != nullptr &&
                    WaitForSingleObject(lock, 1000) == WAIT_OBJECT_0 && tz::machine::WriteFileAtomic(args.at(0), bytes);
    return ok ? 0 : 1;
}

TEST_F(PrinterRoadTest, WhatAKilledPrintProcessLeftIsRemoved) {
    const std::string planeFile = tz::machine::HostPath(u"C:\\Windows\\Temp\\TempRedelseFile.bmp");
    ASSERT_EQ(RunChild("DieInTheMiddleOfAJobAndAPage", {planeFile}), 0);
    ASSERT_TRUE(std::filesystem::exists(tz::spooler::SpoolFilePath(1)));
    ASSERT_TRUE(std::filesystem::exists(planeFile));

    EXPECT_TRUE(tz::spooler::Jobs(u"TZ9050LB").empty());
    EXPECT_FALSE(std::filesystem::exists(tz::spooler::SpoolFilePath(1)));

    ASSERT_EQ(Run({"sample-page", dir_.File("page.pbm"), "--paper", "A5"}).status, 0);
    ASSERT_EQ(Run({"print", "-o", dir_.File("job"), "--paper", "A5", dir_.File("page.pbm")}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(planeFile));
}

TEST_F(PrinterRoadTest, FingerprintPrinterDataIsAnsweredByThePrinter) {
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network build" : "USB build");
        StartPrinter(network);
        std::u16string queue = network ? u"TZ9050LB_NET" : u"TZ9050LB";
        const std::u16string prefix = network ? u"NET." : u"";
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(queue.data(), &h, nullptr));
        const std::string settings = Narrow(tz::spooler::SettingsFileOf({u"", queue, u"", u""}));
        auto query = [&](const std::u16string& name) {
            std::u16string value = prefix + name;
            DWORD result = 0xFFFFFFFF;
            DWORD needed = 0;
            DWORD type = 0;
            EXPECT_EQ(GetPrinterDataW(h, value.data(), &type, reinterpret_cast<LPBYTE>(&result), 4, &needed),
                      ERROR_SUCCESS);
            EXPECT_EQ(needed, 4u);
            EXPECT_EQ(type, REG_DWORD);
            return result;
        };
        WritePrivateProfileStringA("FINGER", "RegisterFinger", "Zhang", settings.c_str());
        EXPECT_EQ(query(u"RegisterFinger"), 6177u);
        WritePrivateProfileStringA("FINGER", "RegisterFinger", "Li", settings.c_str());
        EXPECT_EQ(query(u"RegisterFinger"), 6177u);
        EXPECT_EQ(query(u"FingerName?"), 6007u);
        EXPECT_EQ(Setting(network, "DRVMSG", "msgData"), "1,Zhang-2,Li;");
        EXPECT_EQ(query(u"IdentifyFinger?"), 6176u);
        WritePrivateProfileStringA("FINGER", "DeleteSingleFinger", "Zhang", settings.c_str());
        EXPECT_EQ(query(u"DeleteSingleFinger"), 6178u);
        // A name that would carry a second statement to the printer is not sent.
        WritePrivateProfileStringA("FINGER", "RegisterFinger", "Wang;DeleteAllFinger?", settings.c_str());
        EXPECT_EQ(query(u"RegisterFinger"), 0u);
        EXPECT_EQ(query(u"FingerName?"), 6007u);
        EXPECT_EQ(Setting(network, "DRVMSG", "msgData"), "2,Li;") << "nothing was registered or deleted";
        EXPECT_EQ(query(u"StartFinger=On;"), 6000u);
        EXPECT_EQ(query(u"DeleteAllFinger?"), 6179u);
        EXPECT_EQ(query(u"FingerName?"), 6007u);
        EXPECT_EQ(Setting(network, "DRVMSG", "msgData"), ";");

        // Other names, the other build's names and a small buffer.
        std::u16string other = network ? u"FingerName?" : u"NET.FingerName?";
        DWORD result = 0;
        DWORD needed = 0;
        EXPECT_EQ(GetPrinterDataW(h, other.data(), nullptr, reinterpret_cast<LPBYTE>(&result), 4, &needed),
                  ERROR_FILE_NOT_FOUND);
        std::u16string list = prefix + u"FingerName?";
        EXPECT_EQ(GetPrinterDataW(h, list.data(), nullptr, reinterpret_cast<LPBYTE>(&result), 2, &needed),
                  ERROR_MORE_DATA);
        EXPECT_EQ(needed, 4u);
        ClosePrinter(h);
    }
    // A printer that is not there answers 0.
    usb_.reset();
    HANDLE h = nullptr;
    std::u16string queue = u"TZ9050LB";
    ASSERT_TRUE(OpenPrinterW(queue.data(), &h, nullptr));
    std::u16string name = u"FingerName?";
    DWORD result = 0xFFFF;
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, name.data(), nullptr, reinterpret_cast<LPBYTE>(&result), 4, &needed), ERROR_SUCCESS);
    EXPECT_EQ(result, 0u);
    ClosePrinter(h);
}

// A silent printer: the fingerprint commands that do not wait for a finger
// answer 0 within a few seconds, not after the device timeout.
TEST_F(PrinterRoadTest, ASilentPrinterFailsTheFingerprintCommandsWithinSeconds) {
    ::setenv("TZ9050LB_DEVICE_TIMEOUT_MS", "30000", 1);
    tz::devices::SetIoTimeout(30000);
    StartPrinter(false);
    MakeSilent(false);
    HANDLE h = nullptr;
    std::u16string queue = u"TZ9050LB";
    ASSERT_TRUE(OpenPrinterW(queue.data(), &h, nullptr));
    for (const char16_t* command : {u"FingerName?", u"DeleteAllFinger?", u"StartFinger=On;"}) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(command));
        std::u16string name = command;
        DWORD result = 0xFFFF;
        DWORD needed = 0;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(GetPrinterDataW(h, name.data(), nullptr, reinterpret_cast<LPBYTE>(&result), 4, &needed),
                  ERROR_SUCCESS);
        // The 5 s of such a command, with room: half the device timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
        EXPECT_EQ(result, 0u);
    }
    ClosePrinter(h);
}

// The page count that the spooler keeps for the job makes a three-page
// manual-duplex job odd, even, odd, and closes it with one blank even page.
TEST_F(PrinterRoadTest, AThreePageManualDuplexJobEndsWithOneBlankEvenPage) {
    ASSERT_EQ(Run({"sample-page", dir_.File("page.pbm"), "--paper", "A5"}).status, 0);
    Simulator& printer = StartPrinter(false);
    const std::string page = dir_.File("page.pbm");
    ASSERT_EQ(Run({"print", "-o", dir_.File("job"), "--paper", "A5", "--manual-duplex", page, page, page}).status, 0);
    const auto parsed = tz::jobstream::ParseJobStream(ReadFile(dir_.File("job")));
    ASSERT_TRUE(parsed.ok());
    std::vector<tz::jobstream::PageSide> sides;
    for (const auto& p : parsed.stream.pages) sides.push_back(p.side);
    using tz::jobstream::PageSide;
    EXPECT_EQ(sides, (std::vector<PageSide>{PageSide::OddPage, PageSide::EvenPage, PageSide::OddPage,
                                            PageSide::EvenPage}));
    ASSERT_EQ(parsed.stream.pages.size(), 4u);
    EXPECT_EQ(parsed.stream.pages[3].black.bytes.size(), 128u) << "the last page is the blank page";
    // Through the queue the printer gets the same four sheets: the odd
    // ones, then, once the stack is turned, the even ones.
    auto printed = std::async(std::launch::async,
                              [&] { return Run({"print", "--paper", "A5", "--manual-duplex", page, page, page}).status; });
    std::string reply;
    ASSERT_TRUE(Eventually([&] {
        return tz::spooler::QueryPort(u"USB001", "Status?", reply, 1000) && reply == "3079,ManualDuplex,Paper=Reload;";
    })) << reply;
    EXPECT_EQ(printer.PagesPrinted(), 2u) << "the odd pages are out, the even ones wait";
    EXPECT_EQ(printed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_TRUE(tz::spooler::QueryPort(u"USB001", "ContinuePrint?", reply, 1000));
    EXPECT_EQ(printed.get(), 0);
    EXPECT_EQ(printer.PagesPrinted(), 4u);
    EXPECT_EQ(Setting(false, "PRINT", "PrintResult"), Narrow(tz::spooler::kPrintResultPrinted));
}

// The printer prints at its pace: a job's sheets take their time, so a jam
// set after the first sheet catches the job in the middle, and the job
// waits for it.
TEST_F(PrinterRoadTest, ThePrinterPrintsAtItsPaceSoAJamCatchesTheJobInTheMiddle) {
    ASSERT_EQ(Run({"sample-page", dir_.File("page.pbm"), "--paper", "A5"}).status, 0);
    SimulatorOptions options;
    options.pagesPerMinute = 120;  // half a second a sheet
    usb_ = std::make_unique<Simulator>(options);
    std::string error;
    ASSERT_TRUE(usb_->Start(error)) << error;
    const std::string page = dir_.File("page.pbm");
    const auto started = std::chrono::steady_clock::now();
    auto printed = std::async(std::launch::async,
                              [&] { return Run({"print", "--paper", "A5", page, page, page, page}).status; });
    ASSERT_TRUE(Eventually([&] { return usb_->PagesPrinted() >= 1; }));
    ASSERT_TRUE(tz::printer::SetPrinterState("TZ9050LB", tz::printer::PrinterState::Jam, error));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LT(usb_->PagesPrinted(), 4u) << "the jam came before the last sheet";
    EXPECT_EQ(printed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ASSERT_TRUE(tz::printer::SetPrinterState("TZ9050LB", tz::printer::PrinterState::Ready, error));
    EXPECT_EQ(printed.get(), 0);
    EXPECT_EQ(usb_->PagesPrinted(), 4u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000)) << "four sheets at 120 a minute";
}

}  // namespace
}  // namespace tz::test::tools
