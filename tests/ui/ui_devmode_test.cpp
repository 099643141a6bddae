// The UI plug-in's private DEVMODE through DevMode, as UNIDRV's user
// interface asks for it: the same record as the rendering plug-in's but for
// the watermark's placement, foreign records never copied, user forms and
// the user-defined size's name read as the driver data file says, and the
// seven fields shared with the public DEVMODE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "tests/ui/ui_fixture.h"

namespace tz::test::ui {
namespace {

// The signature of a record that is not this plug-in's, put into an incoming or a held record.
constexpr DWORD kForeignSignature = 0x44434241;  // 'ABCD'
// The byte offset of the watermark's placement in OEMDEV, the one byte in which the two plug-ins'
// defaults differ.
constexpr size_t kWatermarkPlacement = offsetof(OEMDEV, wm) + offsetof(OEMMARK, placement);

// An incoming record: a copy of `base` with its own size and signature and
// a few fields that no default has.
std::vector<BYTE> Incoming(const std::vector<BYTE>& base, DWORD size, DWORD signature) {
    // Size and signature are overwritten at bytes 0 and 4; zoom ratio 150, colour mode 1 and the
    // text "Draft" differ from the defaults (100, 0 and "Confidential"), so a copy shows in those
    // fields.
    std::vector<BYTE> in = base;
    PutDword(in.data(), 0, size);
    PutDword(in.data(), 4, signature);
    PutShort(in.data(), offsetof(OEMDEV, ZoomRatio), 150);
    PutShort(in.data(), offsetof(OEMDEV, ColorMode), 1);
    PutText(in.data(), offsetof(OEMDEV, wm) + offsetof(OEMMARK, text), u"Draft");
    return in;
}

class UiDevModeTest : public UiTest {};

TEST_P(UiDevModeTest, SizeIsTheRecordAndChangesNothingElse) {
    tz::unidrv::UiHost& host = LoadUi();
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    std::vector<BYTE> out(100, 0x5A);
    param.pOEMDMOut = out.data();
    // OEMDM_SIZE reports the record's size in cbBufSize and must leave the 100-byte output buffer
    // at 0x5A.
    EXPECT_EQ(host.Plugin()->DevMode(OEMDM_SIZE, &param), S_OK);
    EXPECT_EQ(param.cbBufSize, kRecordSize);
    EXPECT_EQ(out, std::vector<BYTE>(100, 0x5A));
}

// The one test of the two plug-ins' records side by side, field by field:
// the defaults differ in the watermark's placement only.
TEST_P(UiDevModeTest, DefaultsEqualTheRenderingPlugInsButTheWatermarkIsVisible) {
    // Both data files name the user-defined size "Mine", so both plug-ins read the same name
    // whichever folder they read, and the added user form makes `last` 1.
    WriteDataFile(kX64Folder, "[SETDRV]\r\nPAPER_USERDEFINED=Mine\r\n");
    WriteDataFile(kX86Folder, "[SETDRV]\r\nPAPER_USERDEFINED=Mine\r\n");
    ASSERT_TRUE(tz::spooler::AddForm({u"Form A", FORM_USER, 200000, 300000}));
    std::vector<BYTE> render = RenderDefaults();
    tz::unidrv::UiHost& host = DefaultedUi();
    const std::vector<BYTE>& ui = host.PrivateDevmode();
    ASSERT_EQ(ui.size(), kRecordSize);
    EXPECT_EQ(ui[kWatermarkPlacement], 0);
    EXPECT_EQ(render[kWatermarkPlacement], 1);
    // The placement is zeroed in the rendering copy so that Differences, empty when the records
    // match, compares every other byte.
    render[kWatermarkPlacement] = 0;
    EXPECT_EQ(Differences(ui, render), "");
    EXPECT_EQ(TextAt(ui.data(), offsetof(OEMDEV, name), 31), u"Mine");
    EXPECT_EQ(Short(ui.data(), offsetof(OEMDEV, last)), 1);
    EXPECT_EQ(host.PublicDevmode().dmCollate, 0);
}

TEST_P(UiDevModeTest, IncomingRecordsAreCopiedOnlyWhenTheyAreOurs) {
    tz::unidrv::UiHost& host = DefaultedUi();
    // Restored into the held record before each case so that no case inherits another's changes.
    const std::vector<BYTE> defaults = host.PrivateDevmode();
    const std::string dump = "ERROR UI:  Dump(POEMDEV) unknown private OEM DEVMODE.\r\n";
    struct Case {
        const char* what;
        DWORD mode;
        DWORD inSize, inSignature;
        DWORD heldSignature;
        bool copied;
        std::vector<std::string> traces;
    };
    // Fields are copied only when the incoming and the held record both carry our signature. A
    // 700-byte record of ours is copied but traces the dump error, and a record claiming 9000
    // bytes is copied as well. A foreign incoming or held record copies nothing, and a foreign one
    // under OEMDM_DEFAULT traces the dump error.
    const Case cases[] = {
        {"convert ours", OEMDM_CONVERT, 2408, kSignature, kSignature, true, {}},
        {"merge ours", OEMDM_MERGE, 2408, kSignature, kSignature, true, {}},
        {"default from ours", OEMDM_DEFAULT, 2408, kSignature, kSignature, true, {}},
        {"convert a short one", OEMDM_CONVERT, 700, kSignature, kSignature, true, {dump}},
        {"convert a foreign one", OEMDM_CONVERT, 2408, kForeignSignature, kSignature, false, {}},
        {"both foreign alike", OEMDM_CONVERT, 2408, kForeignSignature, kForeignSignature, false, {}},
        {"ours into a foreign buffer", OEMDM_MERGE, 2408, kSignature, kForeignSignature, false, {}},
        {"default from a foreign one", OEMDM_DEFAULT, 2408, kForeignSignature, kSignature, false, {dump}},
        {"one that claims more", OEMDM_CONVERT, 9000, kSignature, kSignature, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.PrivateDevmode() = defaults;
        // The held record's signature is set per case to test a foreign output buffer.
        PutDword(host.PrivateDevmode().data(), 4, c.heldSignature);
        const std::vector<BYTE> in = Incoming(defaults, c.inSize, c.inSignature);
        const std::vector<std::string> traces = TracesOf([&] {
            OEMDMPARAM param{};
            param.cbSize = sizeof param;
            param.hPrinter = host.Printer();
            param.pPublicDMIn = param.pPublicDMOut = &host.PublicDevmode();
            param.pOEMDMIn = const_cast<BYTE*>(in.data());
            param.pOEMDMOut = host.PrivateDevmode().data();
            param.cbBufSize = kRecordSize;
            EXPECT_EQ(host.Plugin()->DevMode(c.mode, &param), S_OK);
        });
        const BYTE* out = host.PrivateDevmode().data();
        // Whatever came in, the output keeps the size kRecordSize and our signature, even over a
        // held foreign signature or an incoming size of 700 or 9000.
        EXPECT_EQ(Dword(out, 0), kRecordSize);
        EXPECT_EQ(Dword(out, 4), kSignature);
        EXPECT_EQ(Short(out, offsetof(OEMDEV, ZoomRatio)), c.copied ? 150 : 100);
        EXPECT_EQ(Short(out, offsetof(OEMDEV, ColorMode)), c.copied ? 1 : 0);
        // The watermark text lies past 700 bytes: a short record cannot bring it.
        const bool textCopied = c.copied && c.inSize >= offsetof(OEMDEV, wm) + offsetof(OEMMARK, text) + 242;
        EXPECT_EQ(TextAt(out, offsetof(OEMDEV, wm) + offsetof(OEMMARK, text), 121), textCopied ? u"Draft" : u"Confidential");
        EXPECT_EQ(traces, c.traces);
    }
}

TEST_P(UiDevModeTest, ConvertWithoutRecordsFailsQuietlyAndSucceeds) {
    tz::unidrv::UiHost& host = DefaultedUi();
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    const std::vector<std::string> traces = TracesOf([&] {
        // With no records, OEMDM_CONVERT traces an invalid-parameters line yet answers S_OK; the
        // unknown mode 5 fails with E_FAIL and ERROR_INVALID_PARAMETER.
        EXPECT_EQ(host.Plugin()->DevMode(OEMDM_CONVERT, &param), S_OK);
        EXPECT_EQ(host.Plugin()->DevMode(5, &param), E_FAIL);
    });
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[0], "ERROR UI:  ConvertOEMDevmode() invalid parameters.\r\n");
    EXPECT_EQ(traces[1], "ERROR UI:  DevMode() ERROR_INVALID_PARAMETER.\r\n");
    // The third trace ends with the block's address, which changes from run to run, so only its
    // beginning is compared.
    EXPECT_EQ(traces[2].rfind("UI:  \tdwMode = 5, pOemDMParam = 0x", 0), 0u) << traces[2];
}

TEST_P(UiDevModeTest, ThePublicPaperSizeFollowsThePaperTable) {
    tz::unidrv::UiHost& host = DefaultedUi();
    DEVMODEW& dm = host.PublicDevmode();
    // Sizes are in tenths of a millimetre: paper 9 becomes 2100 x 2970 even though the DEVMODE
    // said 2000 wide, and paper 11 replaces the 1 x 1 it was given with 1480 x 2100.
    const struct {
        SHORT paper, width, length, expectWidth, expectLength;
    } cases[] = {
        {9, 2000, 2970, 2100, 2970},
        {8, 2970, 4200, 2970, 4200},
        {11, 1, 1, 1480, 2100},
        // The printer's own numbers, which no row carries: 131 is row 12
        // (210 x 330 mm), 121 the No. 10 envelope, 126 the 16K paper.
        {131, 2100, 2970, 2100, 3300},
        {121, 2100, 2970, 1048, 2413},
        {122, 1, 1, 1100, 2200},
        {123, 1, 1, 1620, 2290},
        {124, 1, 1, 1140, 1620},
        {126, 1, 1, 1949, 2699},
        {132, 1, 1, 1760, 2500},
        // Any other number is row 0's A4, whatever size the DEVMODE gives
        // (2032 x 2667 is the size of row 8, 100 x 100 of no row).
        {999, 2032, 2667, 2100, 2970},
        {-5, 1000, 1000, 2100, 2970},
        // The user-defined size is row 40.
        {256, 1000, 1000, 2100, 2970},
    };
    for (const auto& c : cases) {
        dm.dmPaperSize = c.paper;
        dm.dmPaperWidth = c.width;
        dm.dmPaperLength = c.length;
        // DevModeConvert with no incoming record resets width and length from the paper table for
        // dmPaperSize.
        EXPECT_EQ(host.DevModeConvert(nullptr), S_OK);
        EXPECT_EQ(dm.dmPaperWidth, c.expectWidth) << c.paper;
        EXPECT_EQ(dm.dmPaperLength, c.expectLength) << c.paper;
    }
}

TEST_P(UiDevModeTest, UserFormsFillTheSlotsAndRowsAndKeepTheMarks) {
    // Seven user forms named "Form 1" to "Form 7", each 100000 + i * 10000 wide and 200000 long.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(tz::spooler::AddForm({u"Form " + std::u16string(1, static_cast<char16_t>(u'1' + i)),
                                          FORM_USER, 100000 + i * 10000, 200000}));
    tz::unidrv::UiHost& host = DefaultedUi();
    const BYTE* p = host.PrivateDevmode().data();
    EXPECT_EQ(Short(p, offsetof(OEMDEV, last)), 7);
    // `last` counts all seven forms, but only slots 0 to 4 hold them, each scaled down by 100:
    // form 2's 110000 x 200000 becomes 1100 x 2000.
    for (int slot = 0; slot < 5; ++slot) {
        const size_t base = offsetof(OEMDEV, UserForms) + slot * sizeof(OEMFORM);
        EXPECT_EQ(Short(p, base + offsetof(OEMFORM, index)), slot);
        EXPECT_EQ(Short(p, base + offsetof(OEMFORM, width)), 1000 + slot * 100);
        EXPECT_EQ(Short(p, base + offsetof(OEMFORM, length)), 2000);
    }
    // The slot after the five forms holds the user-defined size with index 5, width 2100 and its
    // name; the watermark text keeps its default.
    const size_t user = offsetof(OEMDEV, UserForms) + 5 * sizeof(OEMFORM);
    EXPECT_EQ(Short(p, user + offsetof(OEMFORM, index)), 5);
    EXPECT_EQ(Short(p, user + offsetof(OEMFORM, width)), 2100);
    EXPECT_EQ(TextAt(p, user + offsetof(OEMFORM, name), 31), u"User Defined Size");
    EXPECT_EQ(TextAt(p, offsetof(OEMDEV, wm) + offsetof(OEMMARK, text), 121), u"Confidential");
    EXPECT_EQ(p[offsetof(OEMDEV, lh) + offsetof(OEMMARK, placement)], 1);
}

// A conversion without a usable source reads the forms of the printer that
// the x86 driver data file names, whatever handle it came with.
TEST_P(UiDevModeTest, AConversionReadsTheFormsOfThePrinterTheDataFileNames) {
    // One user form of 200000 x 300000, which the converted record shows as a width of 2000.
    ASSERT_TRUE(tz::spooler::AddForm({u"Form A", FORM_USER, 200000, 300000}));
    tz::unidrv::UiHost& host = DefaultedUi();
    const std::vector<BYTE> foreign = Incoming(host.PrivateDevmode(), 2408, kForeignSignature);

    // With the printer deleted no forms can be read, so a conversion from a foreign record leaves
    // `last` at 0.
    ASSERT_TRUE(tz::spooler::DeletePrinter(Build().printer));
    EXPECT_EQ(host.DevModeConvert(foreign.data()), S_OK);
    EXPECT_EQ(Short(host.PrivateDevmode().data(), offsetof(OEMDEV, last)), 0) << "the named printer is gone";

    ASSERT_TRUE(tz::spooler::AddPrinter({u"Other", u"TZ9050LB", u"USB002", u""}));
    // The x86 data file names the printer "Other", which the conversion then reads its form from,
    // and gives the user-defined name; the x64 file's name must not be used.
    WriteDataFile(kX86Folder, "[COMMON]\r\nPRINTER_NAME=Other\r\n[SETDRV]\r\nPAPER_USERDEFINED=x86 name\r\n");
    WriteDataFile(kX64Folder, "[SETDRV]\r\nPAPER_USERDEFINED=x64 name\r\n");
    EXPECT_EQ(host.DevModeConvert(foreign.data()), S_OK);
    const BYTE* p = host.PrivateDevmode().data();
    EXPECT_EQ(Short(p, offsetof(OEMDEV, last)), 1);
    EXPECT_EQ(Short(p, offsetof(OEMDEV, UserForms) + offsetof(OEMFORM, width)), 2000);
    EXPECT_EQ(TextAt(p, offsetof(OEMDEV, name), 31), u"x86 name") << "the name comes from the x86 driver files";
}

TEST_P(UiDevModeTest, SheetInitialisationCopiesTheSharedFieldsFromThePublicDevmode) {
    tz::unidrv::UiHost& host = DefaultedUi();
    DEVMODEW& dm = host.PublicDevmode();
    // Seven shared fields are set in the public DEVMODE; the document sheets' INIT copies each
    // into the field at the same place in the private record and traces the update and a summary.
    dm.dmOrientation = 2;
    dm.dmPrintQuality = 1200;
    dm.dmYResolution = 1200;
    dm.dmPaperSize = 11;
    dm.dmDefaultSource = 4;
    dm.dmCopies = 3;
    dm.dmCollate = 1;
    PROPSHEETUI_INFO info = host.SheetBlock(PROPSHEETUI_REASON_INIT);
    const std::vector<std::string> traces = TracesOf([&] { EXPECT_EQ(host.DocumentPropertySheets(info, 0), S_OK); });
    const BYTE* p = host.PrivateDevmode().data();
    const struct {
        size_t offset;
        int value;
    } fields[] = {{offsetof(OEMDEV, Orientation), 2}, {offsetof(OEMDEV, PrintQuality), 1200},
                  {offsetof(OEMDEV, yResolution), 1200}, {offsetof(OEMDEV, PaperSize), 11},
                  {offsetof(OEMDEV, PaperSource), 4},   {offsetof(OEMDEV, Copies), 3},
                  {offsetof(OEMDEV, Collate), 1}};
    for (const auto& f : fields) EXPECT_EQ(Short(p, f.offset), f.value) << "offset " << f.offset;
    EXPECT_NE(std::find(traces.begin(), traces.end(), "UI:  Updating... lpoemdev <- lpdm \r\n"), traces.end());
    EXPECT_NE(std::find(traces.begin(), traces.end(), "UI:  DM2MY Copies:3, Collate:1, PS:11\r\n"), traces.end());
}

// Each test runs once per build, named by UiBuildName.
INSTANTIATE_TEST_SUITE_P(, UiDevModeTest, ::testing::Values(kUsbUi, kNetUi), UiBuildName);

}  // namespace
}  // namespace tz::test::ui
