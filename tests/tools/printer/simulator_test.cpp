// The simulated printer seen through the USB device calls, as the status
// monitor's transport sees it: its device, a reply on the read pipe, the
// faults it can be told to make, and a wait that stops its printing.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/devices/device_files.h"
#include "platform/devices/usb_devices.h"
#include "platform/machine/events.h"
#include "platform/machine/files.h"
#include "platform/spooler/port.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/processes.h"
#include "tests/tools/stream_fixture.h"
#include "tools/printer/simulator.h"

namespace tz::test::tools {
namespace {

using Clock = std::chrono::steady_clock;

class SimulatorTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        printer_ = std::make_unique<tz::printer::Simulator>(tz::printer::SimulatorOptions{});
        std::string error;
        ASSERT_TRUE(printer_->Start(error)) << error;
        const auto devices = tz::devices::PresentUsbPrinters();
        ASSERT_EQ(devices.size(), 1u);
        path_ = std::u16string(devices[0].devicePath.begin(), devices[0].devicePath.end());
    }
    void TearDown() override {
        printer_.reset();
        EXPECT_TRUE(tz::devices::PresentUsbPrinters().empty()) << "a stopped printer is not present";
        EXPECT_EQ(tz::devices::OpenDeviceCount(), 0);
        MachineTest::TearDown();
    }
    void Faults(const std::string& words) {
        std::string error;
        ASSERT_TRUE(tz::printer::SetPrinterFaults("TZ9050LB", words, error)) << error;
        std::this_thread::sleep_for(std::chrono::milliseconds(120));  // the printer looks every 50 ms
    }

    struct Exchange {
        std::string first;      // what the first read brought
        std::string all;        // everything within the wait
        Clock::duration firstAfter{};
        bool closed = false;    // the printer ended the connection
    };
    // Writes the request on \PIPE00 and reads \PIPE01 as the monitor does,
    // for at most `wait`.
    Exchange Ask(const std::string& request, std::chrono::milliseconds wait) {
        Exchange x;
        HANDLE out = CreateFileW((path_ + u"\\PIPE00").c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        HANDLE in = CreateFileW((path_ + u"\\PIPE01").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
        HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(out, request.data(), static_cast<DWORD>(request.size()), &written, nullptr));
        const auto start = Clock::now();
        while (Clock::now() - start < wait) {
            char buffer[4096] = {};
            OVERLAPPED ov{};
            ov.hEvent = event;
            DWORD got = 0;
            if (::ReadFile(in, buffer, sizeof buffer, &got, &ov)) {
                ov.InternalHigh = got;
            } else if (WaitForSingleObject(event, 100) != WAIT_OBJECT_0) {
                CancelIo(in);
                continue;
            }
            if (ov.InternalHigh == 0) {
                x.closed = true;
                break;
            }
            if (x.all.empty()) {
                x.first.assign(buffer, ov.InternalHigh);
                x.firstAfter = Clock::now() - start;
            }
            x.all.append(buffer, ov.InternalHigh);
        }
        CloseHandle(out);
        CloseHandle(in);
        CloseHandle(event);
        return x;
    }

    std::unique_ptr<tz::printer::Simulator> printer_;
    std::u16string path_;
};

TEST_F(SimulatorTest, TheFaultsShapeTheRepliesAsTold) {
    const std::string ready = "1,Ready,State=Idle;";
    {
        const Exchange x = Ask("Status?", std::chrono::milliseconds(300));
        EXPECT_EQ(x.first, ready);
        EXPECT_LT(x.firstAfter, std::chrono::milliseconds(250)) << "an answer at once";
    }
    {
        Faults("delay=400");
        const Exchange x = Ask("Status?", std::chrono::milliseconds(800));
        EXPECT_EQ(x.first, ready);
        EXPECT_GE(x.firstAfter, std::chrono::milliseconds(400));
    }
    {
        Faults("split");
        const Exchange x = Ask("Status?", std::chrono::milliseconds(600));
        EXPECT_EQ(x.first, ready.substr(0, ready.size() / 2)) << "the first read brings the first part only";
        EXPECT_EQ(x.all, ready);
    }
    {
        Faults("long");
        const Exchange x = Ask("Status?", std::chrono::milliseconds(300));
        EXPECT_EQ(x.all.rfind(ready, 0), 0u);
        EXPECT_GT(x.all.size(), 512u);
    }
    {
        Faults("many");
        const Exchange x = Ask("Status?", std::chrono::milliseconds(300));
        EXPECT_EQ(x.all.rfind(ready, 0), 0u);
        EXPECT_EQ(std::count(x.all.begin(), x.all.end(), ';'), 40);
    }
    {
        Faults("silent");
        const Exchange x = Ask("Status?", std::chrono::milliseconds(300));
        EXPECT_EQ(x.all, "");
        EXPECT_FALSE(x.closed);
    }
    {
        Faults("disconnect");
        const Exchange x = Ask("Status?", std::chrono::milliseconds(300));
        EXPECT_EQ(x.all, "");
        EXPECT_TRUE(x.closed);
    }
    Faults("");
    EXPECT_EQ(Ask("Status?", std::chrono::milliseconds(300)).first, ready);
}

// A word that names no fault is refused and the faults told before stay:
// the printer would pass over it and make none of what was asked.
TEST_F(SimulatorTest, AWordThatNamesNoFaultIsRefused) {
    Faults("split delay=250");
    const std::string file = tz::printer::PrinterFolder("TZ9050LB") + "/faults";
    const std::string before = ReadFile(file);
    for (const char* words : {"bogus", "split bogus", "delay=", "delay=abc", "delay=-5", "delay=1234567", "Split"}) {
        std::string error;
        EXPECT_FALSE(tz::printer::SetPrinterFaults("TZ9050LB", words, error)) << words;
        EXPECT_NE(error.find("unknown fault"), std::string::npos) << words << ": " << error;
        EXPECT_EQ(ReadFile(file), before) << words;
    }
    std::string error;
    EXPECT_TRUE(tz::printer::SetPrinterFaults("TZ9050LB", "", error)) << "no word: no fault; " << error;
    EXPECT_TRUE(tz::printer::SetPrinterFaults("TZ9050LB", "delay=0 long many silent disconnect", error)) << error;
}

TEST_F(SimulatorTest, AWaitStopsThePrintingUntilItIsCleared) {
    // A page of 13 x 5 whose only black pixel is the first of its first row,
    // as the plug-in sends it: the row reversed.
    Image plane{13, 5, std::vector<uint8_t>(2 * 5, 0)};
    plane.Set(12, 0);
    PageFields fields;
    fields.black = EncodeJbig(plane);
    StreamWriter writer(false);
    writer.Page(Path::A, fields);
    const std::string job = writer.bytes();
    std::string error;
    ASSERT_TRUE(tz::printer::SetPrinterState("TZ9050LB", tz::printer::PrinterState::Jam, error));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    auto port = tz::spooler::Port::Open(u"USB001", error);
    ASSERT_TRUE(port) << error;
    ASSERT_TRUE(port->Write(job.data(), job.size(), error)) << error;
    EXPECT_EQ(Ask("Status?", std::chrono::milliseconds(300)).first, "3019,PaperJam,Jam=Feed;");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(printer_->PagesPrinted(), 0u) << "nothing prints while the paper is jammed";
    EXPECT_EQ(Ask("RetryCurrentPage?", std::chrono::milliseconds(300)).first, "1001,Printing,Pages=0;");
    const auto start = Clock::now();
    while (printer_->PagesPrinted() == 0 && Clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(printer_->PagesPrinted(), 1u);
    EXPECT_EQ(Ask("Status?", std::chrono::milliseconds(300)).first, "1001,Printing,Pages=1;")
        << "printing while the job's connection is open";
    port.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(Ask("Status?", std::chrono::milliseconds(300)).first, "1,Ready,State=Idle;");

    // The sheet: the black plane's size, its row mirrored back.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (printer_->Tray() + "/page-0001.png").c_str()));
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr));
    ASSERT_EQ(image.width, 13u);
    ASSERT_EQ(image.height, 5u);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 13; ++x)
            EXPECT_EQ(grey[y * 13 + x] == 0, x == 0 && y == 0) << x << "," << y;
}

// The printer makes the copies the job asks for: a collated job's pages
// come out set after set, an uncollated one's copy after copy of each page.
TEST_F(SimulatorTest, TheCopiesOfAJobComeOutCollatedOrNotAsItAsks) {
    // Two pages told apart by their one black pixel.
    std::string pages[2];
    for (int i = 0; i < 2; ++i) {
        Image plane{13, 5, std::vector<uint8_t>(2 * 5, 0)};
        plane.Set(12 - i, 0);
        PageFields fields;
        fields.black = EncodeJbig(plane);
        StreamWriter writer(false);
        writer.Page(Path::A, fields);
        pages[i] = writer.bytes();
    }
    struct Case {
        const char* setup;
        std::vector<int> order;  // the tray's sheets by page
    };
    const Case cases[] = {
        {"Copies=2;Collate=On;", {0, 1, 0, 1}},
        {"Copies=3;Collate=Off;", {0, 0, 0, 1, 1, 1}},
        {"", {0, 1}},
    };
    uint32_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.setup != 0 ? c.setup : "one copy");
        std::string error;
        auto port = tz::spooler::Port::Open(u"USB001", error);
        ASSERT_TRUE(port) << error;
        const std::string job = c.setup + pages[0] + pages[1] + "Status?";
        ASSERT_TRUE(port->Write(job.data(), job.size(), error)) << error;
        EXPECT_EQ(port->ReadReply(2000), "1,Ready,State=Idle;") << "the job is out when its query is answered";
        ASSERT_EQ(printer_->PagesPrinted() - before, c.order.size());
        const std::string first = ReadFile(printer_->Tray() + "/page-0001.png");
        const std::string second = ReadFile(printer_->Tray() + "/page-0002.png");
        ASSERT_NE(first, second);
        for (size_t i = 0; i < c.order.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/page-%04u.png", static_cast<unsigned>(before + i + 1));
            EXPECT_EQ(ReadFile(printer_->Tray() + name), c.order[i] == 0 ? first : second) << name;
        }
        before = printer_->PagesPrinted();
    }
}

// The printer answers its status on another connection while it prints,
// as a printer answers while sheets go through it, and answers the job's
// own query once the job's sheets are out.
TEST_F(SimulatorTest, ThePrinterAnswersWhilePrinting) {
    constexpr uint32_t kCopies = 12;
    PageFields fields;
    fields.width = 2400;
    fields.height = 3400;
    fields.black = EncodeJbig(PatternImage(fields.width, fields.height));
    StreamWriter writer(false);
    writer.Assign("Copies", std::to_string(kCopies)).Assign("Collate", "Off").Page(Path::A, fields);
    std::string error;
    auto job = tz::spooler::Port::Open(u"USB001", error);
    ASSERT_TRUE(job) << error;
    ASSERT_TRUE(job->Write(writer.bytes().data(), writer.size(), error)) << error;
    ASSERT_TRUE(Eventually([&] { return printer_->PagesPrinted() >= 1; }));
    std::string reply;
    ASSERT_TRUE(tz::spooler::QueryPort(u"USB001", "Status?", reply, tz::devices::IoTimeout()));
    EXPECT_LT(printer_->PagesPrinted(), kCopies) << "answered while the copies went into the tray";
    EXPECT_EQ(reply.rfind("1001,Printing,", 0), 0u) << reply;
    ASSERT_TRUE(job->Write("Status?", 7, error)) << error;
    EXPECT_EQ(job->ReadReply(tz::devices::IoTimeout()), "1,Ready,State=Idle;");
    EXPECT_EQ(printer_->PagesPrinted(), kCopies) << "the job's query is answered once its sheets are out";
}

// A second printer of a name that runs already is refused, as a second
// listener on an address in use, and the first one goes on as it was: its
// device, its answers and its fingerprint store.
TEST_F(SimulatorTest, ASecondPrinterOfARunningNameIsRefusedAndTouchesNothing) {
    EXPECT_EQ(Ask("RegisterFinger=Zhang;", std::chrono::milliseconds(300)).first, "6177,Registered,;");
    const std::string fingers = printer_->Folder() + "/fingers";
    ASSERT_TRUE(Eventually([&] { return ReadFile(fingers) == "switch off\n1,Zhang\n"; }));
    for (const char* tray : {"", "other-tray"}) {
        SCOPED_TRACE(*tray != 0 ? "a tray of its own" : "the same tray");
        tz::printer::SimulatorOptions options;
        if (*tray != 0) options.tray = root() + "/" + tray;
        tz::printer::Simulator second(options);
        std::string error;
        EXPECT_FALSE(second.Start(error));
        EXPECT_NE(error.find("Address already in use"), std::string::npos) << error;
    }
    EXPECT_EQ(ReadFile(fingers), "switch off\n1,Zhang\n");
    ASSERT_EQ(tz::devices::PresentUsbPrinters().size(), 1u);
    EXPECT_EQ(Ask("FingerName?", std::chrono::milliseconds(300)).first, "6007,FingerName,1,Zhang;");
}

}  // namespace
}  // namespace tz::test::tools
