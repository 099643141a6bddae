// The debug trace of the rendering plug-in as far as its entry points reach
// it: the message conventions over a whole session, and the exact messages
// of the DevMode operations and the paper lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/unidrv/host.h"
#include "tests/render/render_fixture.h"

namespace tz::test::render {
namespace {

using tz::unidrv::Host;

// A signature other than kSignature; the cases below expect records carrying it to draw the
// "unknown private OEM DEVMODE" message.
constexpr DWORD kForeignSignature = 0x44434241;  // 'ABCD'

// Builds a zeroed buffer of kRecordSize bytes with the claimed size at offset 0, the signature at
// offset 4 and a 1 at offset 8. The claimed size need not match the buffer's real length, so a 700
// here makes a record that only claims to be short.
std::vector<BYTE> Record(DWORD size, DWORD signature) {
    std::vector<BYTE> r(kRecordSize, 0);
    PutDword(r.data(), 0, size);
    PutDword(r.data(), 4, signature);
    PutDword(r.data(), 8, 1);
    return r;
}

// Takes its build from the parameter given at the end of the file, so each test runs once for the
// USB build and once for the network build.
class RenderTraceTest : public RenderBuildTest {};

// Every message from loading to unloading is a wide message with the
// plug-in's prefix, ends its line and fits 260 characters; at the shipped
// level both verbose and warning messages are written.
TEST_P(RenderTraceTest, WholeSessionFollowsTheConventions) {
    // Capture starts before the Host exists and stops only after the inner block has ended its
    // lifetime. Messages from loading, unloading and the Host's destruction are therefore all in
    // the list.
    tz::debug::StartCapture();
    {
        Host host;
        ASSERT_TRUE(host.Load(Build().path)) << host.Error();
        ASSERT_TRUE(host.OpenPrinter(kPrinterName));
        DWORD value = 0, size = 0;
        // The results of these calls are ignored; only the messages they cause are checked.
        host.GetInfoDword(OEMGI_GETSIGNATURE, value);
        host.GetInfoDword(OEMGI_GETINTERFACEVERSION, value);
        host.ImplementedMethods();
        host.DevModeSize(size);
        host.DevModeDefault();
        host.DevModeConvert(nullptr);
        host.DevModeMerge(nullptr);
        // A paper size with no match makes this second convert go through the paper lookup, which
        // adds the ChangedPaperSize messages seen in PaperLookupMessages.
        host.PublicDevmode().dmPaperSize = 9999;
        host.DevModeConvert(nullptr);
        host.EnableDriver();
        // Only the two resolutions are set; every other GDIINFO field stays zero.
        GDIINFO gdi{};
        gdi.ulHorzRes = 4800;
        gdi.ulVertRes = 6814;
        host.EnablePDEV(nullptr, &gdi);
        SURFOBJ so{};
        so.dhpdev = &host.DevObj();
        // Calls the plug-in's hooked DrvTextOut through the host's hook table with every argument
        // null but the surface, whose dhpdev points at the host's device object.
        reinterpret_cast<PFN_DrvTextOut>(host.Hook(INDEX_DrvTextOut))(&so, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, nullptr, nullptr, 0);
        void* refused = nullptr;
        // The plug-in is expected to refuse this query, which produces the warning message looked
        // for below.
        host.Plugin()->QueryInterface(IID_IClassFactory, &refused);
        host.DisablePDEV();
        host.DisableDriver();
        host.Unload();
    }
    const std::vector<tz::debug::Message> messages = tz::debug::StopCapture();
    // A floor on the count, so an empty or cut-off capture cannot pass the loop below with nothing
    // checked.
    ASSERT_GT(messages.size(), 20u);
    bool verbose = false, warning = false;
    for (const auto& m : messages) {
        SCOPED_TRACE(m.Utf8());
        EXPECT_TRUE(m.wide);
        // Error messages put "ERROR " in front of the prefix; both forms keep two spaces after the
        // colon.
        EXPECT_TRUE(m.text.starts_with(u"OEMUNI:  ") || m.text.starts_with(u"ERROR OEMUNI:  "));
        EXPECT_TRUE(m.text.ends_with(u"\r\n"));
        // The limit is counted in UTF-16 code units of the text, the line end included.
        EXPECT_LE(m.text.size(), 260u);
        verbose = verbose || m.Utf8() == "OEMUNI:  DllCanUnloadNow entered.\r\n";
        warning = warning || m.Utf8() ==
                                 "OEMUNI:  IOemUni::QueryInterface {00000001-0000-0000-C000-000000000046} not "
                                 "supported.\r\n";
    }
    EXPECT_TRUE(verbose) << "a verbose message";
    EXPECT_TRUE(warning) << "a warning message";
}

TEST_P(RenderTraceTest, DevModeMessages) {
    const std::string fromNothing = "OEMUNI:  SetDefault_OemDev (NULL) \r\n";
    const std::string fromRecord = "OEMUNI:  SetDefault_OemDev (DevIn) \r\n";
    const std::string unknown = "ERROR OEMUNI:  Dump(POEMDEV) unknown private OEM DEVMODE.\r\n";
    const std::string invalid = "ERROR OEMUNI:  ConvertOEMDevmode() invalid parameters.\r\n";
    const std::string noOutput = "OEMUNI:  pOemDMParam->pOEMDMOut is NULL. \r\n";
    struct Case {
        const char* what;
        DWORD mode;
        bool in;
        DWORD inSize, inSignature;
        bool out;
        DWORD outSignature;
        std::vector<std::string> traces;
    };
    const Case cases[] = {
        {"default", OEMDM_DEFAULT, false, 0, 0, true, kSignature, {fromNothing}},
        {"default from a record", OEMDM_DEFAULT, true, 2408, kSignature, true, kSignature, {fromRecord}},
        {"default without output", OEMDM_DEFAULT, true, 2408, kSignature, false, 0, {noOutput}},
        {"convert", OEMDM_CONVERT, true, 2408, kSignature, true, kSignature, {fromRecord}},
        {"convert a short record", OEMDM_CONVERT, true, 700, kSignature, true, kSignature, {unknown, fromRecord}},
        {"convert between foreign records", OEMDM_CONVERT, true, 2408, kForeignSignature, true, kForeignSignature,
         {unknown, fromRecord}},
        {"convert a foreign record", OEMDM_CONVERT, true, 2408, kForeignSignature, true, kSignature, {fromNothing}},
        {"merge without input", OEMDM_MERGE, false, 0, 0, true, kSignature, {invalid}},
        {"convert without records", OEMDM_CONVERT, false, 0, 0, false, 0, {invalid}},
    };
    // One loaded host serves every case, but each case builds fresh records and a fresh public
    // DEVMODE, so nothing one case writes reaches the next.
    Host& host = LoadHost(Build());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output record always claims 2408 bytes; only its signature changes between cases.
        std::vector<BYTE> in = Record(c.inSize, c.inSignature), out = Record(2408, c.outSignature);
        DEVMODEW dm = tz::unidrv::DefaultPublicDevmode(kPrinterName);
        OEMDMPARAM param{};
        param.cbSize = sizeof param;
        param.hPrinter = host.DevObj().hPrinter;
        // The same public DEVMODE is passed as both input and output.
        param.pPublicDMIn = &dm;
        param.pPublicDMOut = &dm;
        param.pOEMDMIn = c.in ? in.data() : nullptr;
        param.pOEMDMOut = c.out ? out.data() : nullptr;
        // Matches the size written into the well-formed records.
        param.cbBufSize = 2408;
        // Every case expects S_OK, even the two with invalid parameters; for those, the failure
        // shows only in the message.
        const auto traces = TracesOf([&] { EXPECT_EQ(host.DevModeCall(c.mode, param), S_OK); });
        EXPECT_EQ(traces, c.traces);
    }
}

TEST_P(RenderTraceTest, PaperLookupMessages) {
    struct Case {
        SHORT paper, width, length;
        std::vector<std::string> traces;
    };
    const Case cases[] = {
        {9, 2000, 2970, {}},
        {256, 1397, 2159, {}},
        {9999, 1000, 2413,
         {"OEMUNI:  ChangedPaperSize W:1000, L:2413 \r\n", "OEMUNI:  ChangedPaperSize W:1000, L:2413 \r\n"}},
        {9999, 0, 2413,
         {"OEMUNI:  ChangedPaperSize W:0, L:2413 \r\n", "OEMUNI:  no match ... V_USE \r\n",
          "OEMUNI:  ChangedPaperSize W:0, L:2413 \r\n"}},
    };
    Host& host = LoadHost(Build());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paper " << c.paper << ", " << c.width << " x " << c.length);
        // Both records are well-formed and carry the plug-in's signature, so the first message is
        // always the one checked below. It is removed before the rest are compared with the case.
        std::vector<BYTE> in = Record(2408, kSignature), out = Record(2408, kSignature);
        DEVMODEW dm = tz::unidrv::DefaultPublicDevmode(kPrinterName);
        dm.dmPaperSize = c.paper;
        dm.dmPaperWidth = c.width;
        dm.dmPaperLength = c.length;
        OEMDMPARAM param{};
        param.cbSize = sizeof param;
        // Only the output public DEVMODE and the records are set; hPrinter and pPublicDMIn stay
        // null.
        param.pPublicDMOut = &dm;
        param.pOEMDMIn = in.data();
        param.pOEMDMOut = out.data();
        param.cbBufSize = 2408;
        std::vector<std::string> traces = TracesOf([&] { EXPECT_EQ(host.DevModeCall(OEMDM_CONVERT, param), S_OK); });
        ASSERT_FALSE(traces.empty());
        EXPECT_EQ(traces.front(), "OEMUNI:  SetDefault_OemDev (DevIn) \r\n");
        traces.erase(traces.begin());
        EXPECT_EQ(traces, c.traces);
    }
}

// The empty first argument leaves the suite without a prefix; BuildName names each instance after
// its build.
INSTANTIATE_TEST_SUITE_P(, RenderTraceTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render
