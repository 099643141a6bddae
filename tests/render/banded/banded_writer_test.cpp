// The statement orders of the banded monochrome and colour page blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "render/job_state.h"
#include "render/page_stream.h"
#include "tests/support/machine_fixture.h"
#include "tools/jobstream/job_stream.h"

namespace {

#if defined(TZ9050LB_NET)
// The network build writes every job-language key with a "NET." prefix, so the expected statements
// take the same prefix.
const std::string kPrefix = "NET.";
#else
const std::string kPrefix = "";
#endif

// RecordWrite is installed as a plain function pointer, so it reaches the fixture's vector through
// this pointer; SetUp sets it and TearDown clears it.
std::vector<std::string>* g_writes = nullptr;

// Keeps each spool buffer as one string and reports every byte as written.
DWORD RecordWrite(PDEVOBJ, PVOID buffer, DWORD bytes) {
    g_writes->emplace_back(static_cast<const char*>(buffer), bytes);
    return bytes;
}

class BandedWriterTest : public tz::test::MachineTest {
protected:
    // The machine is provisioned before the DEVOBJ is wired up; sPageNum and Totalpages are
    // globals, so each test resets them.
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        tz::provision::ProvisionMachine();  // a machine without this printer: the spooler has no page count
        g_writes = &writes_;
        procs_.DrvWriteSpoolBuf = &RecordWrite;
        std::memset(&dm_, 0, sizeof dm_);
        // The margins come out in the stream times ten: 5 gives "Origin.Top=+50;" and -3 gives
        // "Origin.Left=-30;".
        dm_.TopMargin = 5;
        dm_.LeftMargin = -3;
        devobj_.pDrvProcs = &procs_;
        devobj_.pOEMDM = &dm_;
        sPageNum = 0;
        Totalpages = 1;
    }
    void TearDown() override {
        g_writes = nullptr;
        tz::test::MachineTest::TearDown();
    }
    // Expected statements with the build's key prefix.
    static std::vector<std::string> Prefixed(std::vector<std::string> texts) {
        for (auto& t : texts) t = kPrefix + t;
        return texts;
    }
    // The statements of the stream as text.
    std::vector<std::string> Statements() const {
        // The writes are joined and parsed as one stream, and only the statements inside pages are
        // returned.
        std::string stream;
        for (const auto& w : writes_) stream += w;
        const auto parsed = tz::jobstream::ParseJobStream(std::string_view(stream));
        EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error->message);
        std::vector<std::string> texts;
        for (const auto& page : parsed.stream.pages)
            for (const auto& s : page.statements) texts.push_back(s.Text());
        return texts;
    }

    std::vector<std::string> writes_;
    DRVPROCS procs_{};
    OEMDEV dm_;
    DEVOBJ devobj_{};
};

TEST_F(BandedWriterTest, MonochromeBlockSendsTheBlankColourPlaneAfterTheDots) {
    // DSided and ds_edge are set, yet the expected stream still states "Sides=OneSided;".
    dm_.DSided = 1;  // two-sided printing is not stated on the banded road
    dm_.ds_edge = 1;
    // 40000 bytes go out as one chunk of 32768 and one of 7232.
    const std::vector<BYTE> black(40000, 0x5A);  // two chunks
    SendBandedPageBlock(&devobj_, BandedPage::Monochrome, 4960, 7014, black, {});
    const std::vector<std::string> want = {
        "Sides=OneSided;",
        "Origin.Top=+50;",
        "Origin.Left=-30;",
        "RasterObject.Width=4960;",
        "RasterObject.Height=7014;",
        "RasterObject.Data#32768=<32768 bytes>",
        "RasterObject.Data#7232=<7232 bytes>",
        "NumberOfDots=1740;",
        "Event=EndofPlane;",
        "RasterObject.RedData#128=<128 bytes>",
        "Event=EndOfPage;",
    };
    EXPECT_EQ(Statements(), Prefixed(want));
    // Eleven statements and eleven writes: each statement is one DrvWriteSpoolBuf call.
    EXPECT_EQ(writes_.size(), want.size());  // one spool write a statement
    // Index 9 is the RedData statement; it must carry the BlankJbigPage bytes verbatim between '='
    // and ';'.
    EXPECT_EQ(writes_[9], kPrefix + "RasterObject.RedData#128=" +
                              std::string(reinterpret_cast<const char*>(BlankJbigPage), BLANK_JBIG_BYTES) + ";");
    EXPECT_EQ(sPageNum, 1);
}

// In a colour block, EndofPlane follows the black data at once, and NumberOfDots comes after the
// red data.
TEST_F(BandedWriterTest, ColourBlockEndsTheBlackPlaneAtOnceAndCountsDotsAfterTheColour) {
    const std::vector<BYTE> black(100, 0x11);
    const std::vector<BYTE> red(32768, 0x22);
    SendBandedPageBlock(&devobj_, BandedPage::Color, 4960, 7014, black, red);
    const std::vector<std::string> want = {
        "Sides=OneSided;",
        "Origin.Top=+50;",
        "Origin.Left=-30;",
        "RasterObject.Width=4960;",
        "RasterObject.Height=7014;",
        "RasterObject.Data#100=<100 bytes>",
        "Event=EndofPlane;",
        "RasterObject.RedData#32768=<32768 bytes>",
        "NumberOfDots=1640;",
        "Event=EndOfPage;",
    };
    EXPECT_EQ(Statements(), Prefixed(want));
    EXPECT_EQ(sPageNum, 1);
}

TEST_F(BandedWriterTest, EmptyPlaneHasNoDataStatementAndManualDuplexStatesParity) {
    dm_.ManuDblPrtFlag = 1;
    Totalpages = 2;
    // Both planes are empty, so neither page gets a Data or RedData statement.
    SendBandedPageBlock(&devobj_, BandedPage::Color, 64, 8, {}, {});
    SendBandedPageBlock(&devobj_, BandedPage::Color, 64, 8, {}, {});
    const std::vector<std::string> page = {"Origin.Top=+50;",      "Origin.Left=-30;",  "RasterObject.Width=64;",
                                           "RasterObject.Height=8;", "Event=EndofPlane;", "NumberOfDots=1640;",
                                           "Event=EndOfPage;"};
    // Manual duplex marks the first page odd and the second even, each marker before its page's
    // origin statements.
    std::vector<std::string> want = {"Event=OddPage;"};
    want.insert(want.end(), page.begin(), page.end());
    want.push_back("Event=EvenPage;");
    want.insert(want.end(), page.begin(), page.end());
    // With a total of 2, nothing follows the even page.
    EXPECT_EQ(Statements(), Prefixed(want));  // an even total: no blank page follows
}

}  // namespace
