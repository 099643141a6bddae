// The network build's protocol object: its transport sends nothing and
// answers success, and a code 4 that the window took from the shared
// settings file cancels the printing job of the network queue, once.
#include <gtest/gtest.h>

#include "monitor/ppl_z4.h"
#include "platform/spooler/spooler.h"
#include "tests/monitor/monitor_fixture.h"

namespace {

class PplZ4NetTest : public tz::test::MonitorTest {
protected:
    DWORD PrintingJob(const std::u16string& queue) {
        tz::spooler::JobRecord job;
        job.document = u"doc";
        job.status = JOB_STATUS_PRINTING;
        return tz::spooler::AddJob(queue, job);
    }
    bool Cancelled(const std::u16string& queue, DWORD id) {
        for (const auto& job : tz::spooler::Jobs(queue))
            if (job.id == id) return (job.status & JOB_STATUS_DELETING) != 0;
        return false;
    }
};

TEST_F(PplZ4NetTest, RequestsSucceedWithoutAPrinterAndCodeFourCancelsOnce) {
    ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB", u"TZ9050LB", u"USB001", u""}));
    ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB_NET", u"TZ9050LB_NET", u"127.0.0.1", u""}));
    const DWORD usbJob = PrintingJob(u"TZ9050LB");
    const DWORD netJob = PrintingJob(u"TZ9050LB_NET");
    CVelkUsb usb;
    CPPL_Z4 link(usb);
    EXPECT_EQ(link.SendContinuePrint(), 1);
    EXPECT_FALSE(link.Usable());

    tz::monitor::SetSingleEvent(link.Events(), 4);
    EXPECT_EQ(link.QueryStatusGuarded(), 1);
    EXPECT_TRUE(Cancelled(u"TZ9050LB_NET", netJob));
    EXPECT_FALSE(Cancelled(u"TZ9050LB", usbJob));
    EXPECT_EQ(Setting("DRVMSG", "PortInUse"), "0");

    const DWORD next = PrintingJob(u"TZ9050LB_NET");
    tz::monitor::SetSingleEvent(link.Events(), 4);
    link.QueryStatusGuarded();
    EXPECT_FALSE(Cancelled(u"TZ9050LB_NET", next)) << "the same request cancels once";
}

}  // namespace
