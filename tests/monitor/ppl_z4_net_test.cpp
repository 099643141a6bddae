// The network build's protocol object: its transport sends nothing and
// answers success, and a code 4 that the window took from the shared
// settings file cancels the printing job of the network queue, once.
#include <gtest/gtest.h>

#include "monitor/ppl_z4.h"
#include "platform/spooler/spooler.h"
#include "tests/monitor/monitor_fixture.h"

namespace {

class PplZ4NetTest : public tz::test::MonitorTest {};

TEST_F(PplZ4NetTest, RequestsSucceedWithoutAPrinterAndCodeFourCancelsOnce) {
    // Two queues of the same driver, one on a USB port and one on a network address, each with a
    // printing job, so the cancel can be seen to reach only the network queue.
    ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB", u"TZ9050LB", u"USB001", u""}));
    ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB_NET", u"TZ9050LB_NET", u"127.0.0.1", u""}));
    const DWORD usbJob = AddQueueJob(u"TZ9050LB", JOB_STATUS_PRINTING);
    const DWORD netJob = AddQueueJob(u"TZ9050LB_NET", JOB_STATUS_PRINTING);
    CVelkUsb usb;
    // The transport is never opened here, yet the network build's object answers 1 for a button
    // command and still reports itself unusable.
    CPPL_Z4 link(usb);
    EXPECT_EQ(link.SendContinuePrint(), 1);
    EXPECT_FALSE(link.Usable());

    // Code 4 is put into the link's event store directly; QueryStatusGuarded then acts on it as if
    // the printer had reported it.
    tz::monitor::SetSingleEvent(link.Events(), 4);
    EXPECT_EQ(link.QueryStatusGuarded(), 1);
    EXPECT_TRUE(JobCancelled(u"TZ9050LB_NET", netJob));
    EXPECT_FALSE(JobCancelled(u"TZ9050LB", usbJob));
    // The port flag is set back to "0" once the guarded query ends.
    EXPECT_EQ(Setting("DRVMSG", "PortInUse"), "0");

    // A fresh printing job on the same queue, with code 4 given again, stays untouched because the
    // earlier cancel already used this request.
    const DWORD next = AddQueueJob(u"TZ9050LB_NET", JOB_STATUS_PRINTING);
    tz::monitor::SetSingleEvent(link.Events(), 4);
    link.QueryStatusGuarded();
    EXPECT_FALSE(JobCancelled(u"TZ9050LB_NET", next)) << "the same request cancels once";
}

TEST_F(PplZ4NetTest, CodeFourBeforeTheJobPrintsIsTriedAgain) {
    ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB_NET", u"TZ9050LB_NET", u"127.0.0.1", u""}));
    // Still spooling, so the first code 4 finds no printing job; because nothing was cancelled,
    // the request stays open for the next query.
    const DWORD job = AddQueueJob(u"TZ9050LB_NET", JOB_STATUS_SPOOLING);
    CVelkUsb usb;
    CPPL_Z4 link(usb);
    tz::monitor::SetSingleEvent(link.Events(), 4);
    link.QueryStatusGuarded();
    EXPECT_FALSE(JobCancelled(u"TZ9050LB_NET", job));
    ASSERT_TRUE(tz::spooler::ChangeJob(u"TZ9050LB_NET", job, [](tz::spooler::JobRecord& queued) {
        queued.status = JOB_STATUS_PRINTING;
    }));
    tz::monitor::SetSingleEvent(link.Events(), 4);
    link.QueryStatusGuarded();
    EXPECT_TRUE(JobCancelled(u"TZ9050LB_NET", job));
}

}  // namespace
