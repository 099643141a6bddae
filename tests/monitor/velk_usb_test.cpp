// The USB transport against scripted printers and the simulated printer:
// the device search by hardware id, the tries, sleeps and drained late
// replies of a query, replies cut or filling the whole buffer, and a write
// to a printer that takes nothing. Sleeps and read waits run on the virtual
// clock, so their sums are exact.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "monitor/velk_usb.h"
#include "platform/devices/device_files.h"
#include "platform/devices/usb_devices.h"
#include "platform/machine/clock.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/monitor/usb_printer_fixture.h"
#include "tools/printer/simulator.h"

namespace {

using tz::test::ScriptedReply;
using tz::test::ScriptedUsbPrinter;

class VelkUsbTest : public tz::test::MonitorTest {
protected:
    void TearDown() override {
        printers.clear();
        EXPECT_EQ(tz::devices::OpenDeviceCount(), 0) << "no handle survives a request";
        MonitorTest::TearDown();
    }
    ScriptedUsbPrinter& AddPrinter(const std::string& name, const std::string& ids, tz::test::ReplyScript script,
                                   bool reads = true) {
        printers.push_back(std::make_unique<ScriptedUsbPrinter>(name, ids, std::move(script), reads));
        EXPECT_TRUE(printers.back()->started());
        return *printers.back();
    }
    // Milliseconds slept since the call began.
    uint64_t Slept(uint64_t before) const { return tz::clock::SleptMilliseconds() - before; }

    std::vector<std::unique_ptr<ScriptedUsbPrinter>> printers;
    CVelkUsb usb;
};

TEST_F(VelkUsbTest, DeviceSearchTakesTheFirstIdOrABeginningOfIt) {
    struct Case {
        const char* ids;
        bool found;
    };
    const Case cases[] = {
        {"USB\\VID_5B7E&PID_1201&REV_0001&MI_01\n", true},
        {"usb\\vid_5b7e&pid_1201&rev_0001&mi_01\n", true},
        {"USB\\VID_5B7E&PID_1201&REV_0001\n", true},  // without the interface: a beginning
        {"USB\\VID_5B7E&PID_1201\n", true},           // without revision and interface
        {"USB\\VID_5B7E&PID_1201&MI_01\n", false},    // without the revision only: no beginning
        {"USB\\VID_5B7E&PID_1201&REV_0001&MI_00\n", false},  // interface 0, the companion driver's
        {"USB\\VID_5B7E&PID_1201&REV_0001&MI_01&X\n", false},
        {"USB\\VID_1234&PID_0001&REV_0001&MI_01\n", false},
        {"USB\\VID_5B7E&PID_1201&MI_00\nUSB\\VID_5B7E&PID_1201&REV_0001&MI_01\n", false},  // only the first id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids);
        AddPrinter("p", c.ids, tz::test::AnswerAlways("1,Ready,;"));
        char path[260];
        std::memset(path, 'x', sizeof path);
        ASSERT_EQ(usb.FindDevicePath(path, sizeof path), c.found ? 1 : 0);
        EXPECT_EQ(usb.OpenDevice(1), c.found ? 1 : 0);
        EXPECT_EQ(usb.m_usable, c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(std::string(path), tz::devices::PresentUsbPrinters()[0].devicePath);
        } else {
            EXPECT_STREQ(path, "") << "the buffer is zeroed";
        }
        printers.clear();
    }
}

TEST_F(VelkUsbTest, TwoPrintersOfTheModelTheFirstOfTheSetIsUsed) {
    AddPrinter("a", "USB\\VID_5B7E&PID_1201&REV_0001&MI_00\n", tz::test::AnswerAlways("1,A,;"));
    AddPrinter("b", ScriptedUsbPrinter::PrinterIds(), tz::test::AnswerAlways("1,B,;"));
    AddPrinter("c", ScriptedUsbPrinter::PrinterIds(), tz::test::AnswerAlways("1,C,;"));
    ASSERT_EQ(usb.OpenDevice(1), 1);
    ASSERT_EQ(usb.QueryPrinter("Status?", 1), 1);
    EXPECT_STREQ(usb.m_reply.records[0].text, "B");
    EXPECT_TRUE(printers[2]->Requests().empty());
}

TEST_F(VelkUsbTest, NoDeviceNoRequest) {
    EXPECT_EQ(usb.OpenDevice(1), 0);
    EXPECT_EQ(usb.QueryPrinter("Status?", 3), 0);
    EXPECT_EQ(usb.SendOneWay("OSVersion=Windows98;", 3), 0);
    EXPECT_EQ(tz::clock::SleptMilliseconds(), 0u);
}

TEST_F(VelkUsbTest, AnsweredAtOnceOneWriteOneReadNoSleep) {
    auto& printer = AddPrinter("p", ScriptedUsbPrinter::PrinterIds(), tz::test::AnswerAlways("1,Ready,State=Idle;"));
    ASSERT_EQ(usb.OpenDevice(1), 1);
    const uint64_t before = tz::clock::SleptMilliseconds();
    ASSERT_EQ(usb.QueryPrinter("Status?", 3), 1);
    EXPECT_EQ(Slept(before), 0u);
    EXPECT_EQ(printer.Requests(), std::vector<std::string>{"Status?"});
    ASSERT_EQ(usb.m_reply.count, 1);
    EXPECT_EQ(usb.m_reply.records[0].code, 1);
    EXPECT_STREQ(usb.m_reply.records[0].rest, "State=Idle");
}

TEST_F(VelkUsbTest, AnsweredAtTheSecondTryTheLateFirstReplyIsDrained) {
    // The first try's reply comes only after the second request, behind
    // the second's own.
    auto& printer = AddPrinter("p", ScriptedUsbPrinter::PrinterIds(), [](int index, const std::string&) {
        if (index == 0) return std::vector<ScriptedReply>{};
        return std::vector<ScriptedReply>{{0, "3,Second,;"}, {40, "1001,Late,;"}};
    });
    ASSERT_EQ(usb.OpenDevice(1), 1);
    const uint64_t before = tz::clock::SleptMilliseconds();
    ASSERT_EQ(usb.QueryPrinter("Status?", 3), 1);
    // First try: a read and ten more 500 ms apart; the drain: 50 ms, and its
    // first read brings the late reply.
    EXPECT_EQ(Slept(before), 10u * 500 + 50);
    EXPECT_EQ(printer.Requests(), (std::vector<std::string>{"Status?", "Status?"}));
    ASSERT_EQ(usb.m_reply.count, 1);
    EXPECT_EQ(usb.m_reply.records[0].code, 3);
}

TEST_F(VelkUsbTest, NeverAnsweredEveryTryWaitsItsReadsAndFails) {
    auto& printer = AddPrinter("p", ScriptedUsbPrinter::PrinterIds(),
                               [](int, const std::string&) { return std::vector<ScriptedReply>{}; });
    ASSERT_EQ(usb.OpenDevice(1), 1);
    const uint64_t before = tz::clock::SleptMilliseconds();
    const DWORD start = GetTickCount();
    EXPECT_EQ(usb.QueryPrinter("Status?", 2), 0);
    EXPECT_EQ(Slept(before), 2u * 10 * 500);
    // Each try: eleven reads of 100 ms and ten sleeps of 500 ms.
    EXPECT_EQ(GetTickCount() - start, 2u * (11 * 100 + 10 * 500));
    EXPECT_EQ(printer.Requests().size(), 2u);
    EXPECT_EQ(usb.m_reply.count, 0);
    EXPECT_EQ(usb.m_usable, 1) << "no reply leaves the flag as it was";
}

// The waits between reads go through the pause function: each one is
// offered to it, in place of a sleep, and one that answers false ends the
// exchange at once with no records, the later tries not sent.
TEST_F(VelkUsbTest, ThePauseFunctionWaitsBetweenReadsAndCanAbandonTheExchange) {
    // The first try's reply comes behind the second's; later requests are
    // never answered.
    auto& printer = AddPrinter("p", ScriptedUsbPrinter::PrinterIds(), [](int index, const std::string&) {
        if (index != 1) return std::vector<ScriptedReply>{};
        return std::vector<ScriptedReply>{{0, "3,Second,;"}, {40, "1001,Late,;"}};
    });
    ASSERT_EQ(usb.OpenDevice(1), 1);
    std::vector<DWORD> pauses;
    usb.SetPause([&](DWORD ms) {
        pauses.push_back(ms);
        return true;
    });
    const uint64_t before = tz::clock::SleptMilliseconds();
    ASSERT_EQ(usb.QueryPrinter("Status?", 2), 1);
    EXPECT_EQ(Slept(before), 0u) << "the pause function waits, not the transport";
    std::vector<DWORD> expected(10, 500);
    expected.push_back(50);  // the drain of the first try's reply
    EXPECT_EQ(pauses, expected);

    pauses.clear();
    usb.SetPause([&](DWORD ms) {
        pauses.push_back(ms);
        return pauses.size() < 3;
    });
    EXPECT_EQ(usb.QueryPrinter("Status?", 3), 0);
    EXPECT_EQ(pauses.size(), 3u);
    EXPECT_EQ(printer.Requests().size(), 3u) << "one more request, its later tries not sent";
    EXPECT_EQ(usb.m_reply.count, 0);
    EXPECT_EQ(usb.m_usable, 1);
}

TEST_F(VelkUsbTest, ASplitReplyIsParsedFromItsFirstPart) {
    AddPrinter("p", ScriptedUsbPrinter::PrinterIds(), [](int, const std::string&) {
        return std::vector<ScriptedReply>{{0, "1001,Print"}, {300, "ing,;3004,Cover,;"}};
    });
    ASSERT_EQ(usb.OpenDevice(1), 1);
    ASSERT_EQ(usb.QueryPrinter("Status?", 1), 1);
    ASSERT_EQ(usb.m_reply.count, 1);
    EXPECT_EQ(usb.m_reply.records[0].code, 1001);
    EXPECT_STREQ(usb.m_reply.records[0].text, "Print");
}

TEST_F(VelkUsbTest, AFullBufferWithoutZeroByteIsMeasuredByTheBytesRead) {
    const std::string reply = "1,Ready," + std::string(512 - 8, 'x');
    AddPrinter("p", ScriptedUsbPrinter::PrinterIds(), tz::test::AnswerAlways(reply));
    ASSERT_EQ(usb.OpenDevice(1), 1);
    ASSERT_EQ(usb.OpenPipes(CVelkUsb::kPipeWrite | CVelkUsb::kPipeRead), 1);
    ASSERT_EQ(usb.WritePipe("Status?", 7, 1), 1);
    std::vector<char> buffer(CVelkUsb::kReplyBytes);  // exactly the room: a string length would run past it
    EXPECT_EQ(usb.ReadPipe(buffer.data(), static_cast<DWORD>(buffer.size())), 512);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), reply);
    usb.ClosePipes();

    ASSERT_EQ(usb.QueryPrinter("Status?", 1), 1);
    ASSERT_EQ(usb.m_reply.count, 1);
    EXPECT_STREQ(usb.m_reply.records[0].text, "Ready");
}

TEST_F(VelkUsbTest, AWriteToAPrinterThatTakesNothingIsBounded) {
    AddPrinter("p", ScriptedUsbPrinter::PrinterIds(), tz::test::AnswerAlways("1,Ready,;"), /*reads=*/false);
    ASSERT_EQ(usb.OpenDevice(1), 1);
    ASSERT_EQ(usb.OpenPipes(CVelkUsb::kPipeWrite), 1);
    // Far more than the connection holds, so that the printer stops taking.
    const std::vector<char> data(16 << 20, 'x');
    const DWORD start = GetTickCount();
    EXPECT_EQ(usb.WritePipe(data.data(), static_cast<DWORD>(data.size()), 2), 0);
    EXPECT_EQ(GetTickCount() - start, 2 * CVelkUsb::kWriteAttemptMs);
    EXPECT_EQ(usb.m_usable, 0);
    usb.ClosePipes();
    EXPECT_EQ(usb.QueryPrinter("Status?", 3), 0) << "an unusable transport fails at once";
}

TEST_F(VelkUsbTest, TheSimulatedPrinterAnswersItsQueries) {
    tz::printer::Simulator simulator(tz::printer::SimulatorOptions{});
    std::string error;
    ASSERT_TRUE(simulator.Start(error)) << error;
    ASSERT_EQ(usb.OpenDevice(1), 1);
    EXPECT_EQ(usb.SendOneWay("OSVersion=Windows98;", 3), 1);
    ASSERT_EQ(usb.QueryPrinter("Version?", 3), 1);
    EXPECT_STREQ(usb.m_reply.records[0].text, "FW=V1.4.3");
    ASSERT_EQ(usb.QueryPrinter("Status?", 1), 1);
    EXPECT_EQ(usb.m_reply.records[0].code, 1);
    EXPECT_EQ(tz::clock::SleptMilliseconds(), 0u) << "the OS statement's missing reply is not waited for";
}

}  // namespace
