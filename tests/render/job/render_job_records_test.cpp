// The records that the rendering plug-in keeps in the shared settings file:
// [JobInfo] at every page start, the mark sections when their marks print,
// and [PRINT] with the document name and the end-of-document audit record.
// The file is read back raw, so that key order and code page 936 bytes show.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/render/job/job_fixture.h"

namespace tz::test::render::job {
namespace {

using Lines = std::vector<std::string>;

// Fixture for one plug-in build. Its helpers call the plug-in's page hooks directly on a throwaway
// surface, so a test can start or send a single page without running a whole job.
class RenderJobRecordsTest : public RenderJobTest {
protected:
    // Calls StartPage on a small page; the records are written there.
    void StartPage(Host& host) {
        // The page exists only for this call and its pixels are never checked. What matters is
        // that StartPage writes [JobInfo] and any mark sections from the DEVMODEs as they stand
        // now.
        PageSurface page(32, 8);
        SURFOBJ so = host.SurfaceFor(page);
        EXPECT_TRUE(HookOf<PFN_DrvStartPage>(host, INDEX_DrvStartPage)(&so));
    }
    void SendPage(Host& host) {
        // Sending the page is where the private DEVMODE gets written back, for example ZoomOptions
        // going from 0 to 1 for A3. Tests therefore read that value only after this call.
        PageSurface page(32, 8);
        SURFOBJ so = host.SurfaceFor(page);
        EXPECT_TRUE(HookOf<PFN_DrvSendPage>(host, INDEX_DrvSendPage)(&so));
    }
};

// ---- [JobInfo] ----------------------------------------------------------------

// Every field that [JobInfo] reports set apart from its neighbours; the
// private fields of the same names as public ones hold other values, so that
// the source of each key shows.
void SetBase(DEVMODEW& pub, OEMDEV& oem) {
    // The public DEVMODE feeds [JobInfo] wherever both DEVMODEs have the field. The base list
    // shows Copies 3 rather than the private 9, and yResolution 600 rather than 1200.
    // DMORIENT_PORTRAIT is reported as Orientation 0 and DMPAPER_A4 as PaperSize 0.
    pub.dmOrientation = DMORIENT_PORTRAIT;
    pub.dmCopies = 3;
    pub.dmCollate = 1;
    pub.dmPaperSize = DMPAPER_A4;
    pub.dmPaperWidth = 2100;
    pub.dmPaperLength = 2970;
    pub.dmYResolution = 600;
    // These private fields share names with the public ones but hold different values, so a report
    // taken from the wrong DEVMODE would show in the compared lines.
    oem.Orientation = 2;
    oem.Copies = 9;
    oem.Collate = 0;
    oem.PaperSize = 1;
    oem.yResolution = 1200;

    // From here on, the keys come only from the private DEVMODE, many of them through a mapping.
    // PaperType 358 gives 1, NupPages 2 gives 4, Poster 1 gives 2, and TopMargin 12 is reported
    // ten times larger, as 120.
    oem.ManuDblPrtFlag = 0;
    oem.xResolution = 300;
    oem.PrintQuality = 1200;
    oem.ColorMode = 1;
    oem.PaperType = 358;
    oem.TonerSave = 1;
    oem.PrintLayout = 2;
    oem.NupPages = 2;
    oem.NupOrder = 3;
    oem.NupFrame = 1;
    oem.ZoomOptions = 2;
    oem.ZoomPaperSize = 5;  // Legal: row 7
    oem.ZoomTo = 6;
    oem.ZoomRatio = 150;
    oem.ZoomLocation = 4;
    oem.Rotate180 = 1;
    oem.TopMargin = 12;
    oem.LeftMargin = 0;
    oem.UserWidth = 1000;
    oem.UserLength = 2000;
    oem.Poster = 1;
    oem.DSided = 1;
    oem.ds_edge = 1;
    // Both marks are off, so a base page start writes neither mark section and reports 0 for
    // LetterHead and WaterMark.
    oem.lh.printing = 0;
    oem.wm.printing = 0;
}

// These are the 33 [JobInfo] lines of the base page start, in file order. Tests compare whole line
// lists, so any key moved out of place fails. OS is 2000 whatever SetBase sets.
const std::vector<std::pair<std::string, std::string>> kBaseJobInfo = {
    {"OS", "2000"},         {"ManualDouble", "0"}, {"xResolution", "300"},  {"PrintQuality", "1200"},
    {"yResolution", "600"}, {"ColorMode", "1"},    {"Orientation", "0"},    {"Copies", "3"},
    {"Collate", "1"},       {"PaperSize", "0"},    {"PaperType", "1"},      {"TonerSave", "1"},
    {"PrintLayout", "2"},   {"NupPages", "4"},     {"NupOrder", "3"},       {"NupFrame", "1"},
    {"ZoomOptions", "2"},   {"ZoomPaperSize", "7"}, {"ZoomTo", "6"},        {"ZoomRatio", "150"},
    {"ZoomLocation", "4"},  {"Rotate180", "1"},    {"TopMargin", "120"},    {"LeftMargin", "0"},
    {"PaperWidth", "2100"}, {"PaperLength", "2970"}, {"UserWidth", "1000"}, {"UserLength", "2000"},
    {"Poster", "2"},        {"DSided", "1"},       {"ds_edge", "1"},        {"LetterHead", "0"},
    {"WaterMark", "0"},
};

// One row of the [JobInfo] table. The change is applied on top of SetBase, so a row names only
// what it alters and which reported keys differ.
struct JobInfoCase {
    const char* name;
    std::function<void(DEVMODEW&, OEMDEV&)> change;
    std::map<std::string, std::string> expect;  // keys whose values differ from the base
    int zoomAfterPage;                          // OEMDEV ZoomOptions once the page is sent
};

const JobInfoCase kJobInfoCases[] = {
    {"base", [](DEVMODEW&, OEMDEV&) {}, {}, 2},
    {"A3 with zoom off is zoomed",
     [](DEVMODEW& p, OEMDEV& o) {
         // A3 is paper number 8 and reports PaperSize 1. With zoom off, the page start reports
         // zoom 1 with target 0, and after SendPage the private ZoomOptions holds 1.
         p.dmPaperSize = 8;
         p.dmPaperWidth = 2970;
         p.dmPaperLength = 4200;
         o.ZoomOptions = 0;
     },
     {{"PaperSize", "1"}, {"ZoomOptions", "1"}, {"ZoomPaperSize", "0"}, {"PaperWidth", "2970"},
      {"PaperLength", "4200"}},
     1},
    {"A3 with zoom on keeps its zoom target",
     [](DEVMODEW& p, OEMDEV&) { p.dmPaperSize = 8; },
     {{"PaperSize", "1"}},
     2},
    {"B4 with zoom off", [](DEVMODEW& p, OEMDEV& o) { p.dmPaperSize = 12; o.ZoomOptions = 0; },
     {{"PaperSize", "3"}, {"ZoomOptions", "1"}, {"ZoomPaperSize", "0"}}, 1},
    {"11 x 17 in with zoom off", [](DEVMODEW& p, OEMDEV& o) { p.dmPaperSize = 362; o.ZoomOptions = 0; },
     {{"PaperSize", "10"}, {"ZoomOptions", "1"}, {"ZoomPaperSize", "0"}}, 1},
    {"311.2 x 457.2 mm with zoom off", [](DEVMODEW& p, OEMDEV& o) { p.dmPaperSize = 365; o.ZoomOptions = 0; },
     {{"PaperSize", "20"}, {"ZoomOptions", "1"}, {"ZoomPaperSize", "0"}}, 1},
    {"328 x 453 mm with zoom off", [](DEVMODEW& p, OEMDEV& o) { p.dmPaperSize = 363; o.ZoomOptions = 0; },
     {{"PaperSize", "21"}, {"ZoomOptions", "1"}, {"ZoomPaperSize", "0"}}, 1},
    {"Legal with zoom off is not zoomed", [](DEVMODEW& p, OEMDEV& o) { p.dmPaperSize = 5; o.ZoomOptions = 0; },
     {{"PaperSize", "7"}, {"ZoomOptions", "0"}}, 0},
    {"user size wider than the printer is zoomed when the page is sent",
     [](DEVMODEW& p, OEMDEV& o) {
         // A user size reports PaperSize 40. Width 2200 exceeds the 2160 that the neighbouring row
         // keeps unzoomed, yet the page start still reports ZoomOptions 0; only SendPage raises
         // the private value to 1.
         p.dmPaperSize = DMPAPER_USER;
         p.dmPaperWidth = 2200;
         o.ZoomOptions = 0;
     },
     {{"PaperSize", "40"}, {"ZoomOptions", "0"}, {"PaperWidth", "2200"}},
     1},
    {"user size 216.0 mm wide, the widest not zoomed",
     [](DEVMODEW& p, OEMDEV& o) {
         p.dmPaperSize = DMPAPER_USER;
         // 2160 is the widest width left unzoomed, and the next row's 2161 is zoomed at SendPage.
         // The length is held at 2970 so that only the width decides.
         p.dmPaperWidth = 2160;
         p.dmPaperLength = 2970;
         o.ZoomOptions = 0;
     },
     {{"PaperSize", "40"}, {"ZoomOptions", "0"}, {"PaperWidth", "2160"}, {"PaperLength", "2970"}},
     0},
    {"user size 216.1 mm wide is zoomed",
     [](DEVMODEW& p, OEMDEV& o) {
         p.dmPaperSize = DMPAPER_USER;
         p.dmPaperWidth = 2161;
         p.dmPaperLength = 2970;
         o.ZoomOptions = 0;
     },
     {{"PaperSize", "40"}, {"ZoomOptions", "0"}, {"PaperWidth", "2161"}, {"PaperLength", "2970"}},
     1},
    {"user size 355.6 mm long, the longest not zoomed",
     [](DEVMODEW& p, OEMDEV& o) {
         p.dmPaperSize = DMPAPER_USER;
         p.dmPaperWidth = 2100;
         // 3556 is the longest length left unzoomed, and the next row's 3557 is zoomed. The width
         // stays 2100 so that only the length decides.
         p.dmPaperLength = 3556;
         o.ZoomOptions = 0;
     },
     {{"PaperSize", "40"}, {"ZoomOptions", "0"}, {"PaperWidth", "2100"}, {"PaperLength", "3556"}},
     0},
    {"user size 355.7 mm long is zoomed",
     [](DEVMODEW& p, OEMDEV& o) {
         p.dmPaperSize = DMPAPER_USER;
         p.dmPaperWidth = 2100;
         p.dmPaperLength = 3557;
         o.ZoomOptions = 0;
     },
     {{"PaperSize", "40"}, {"ZoomOptions", "0"}, {"PaperWidth", "2100"}, {"PaperLength", "3557"}},
     1},
    {"paper number unknown, size known", [](DEVMODEW& p, OEMDEV&) {
         // 999 is not a known paper number, so the row is found from width and length instead,
         // which gives PaperSize 6.
         p.dmPaperSize = 999;
         p.dmPaperWidth = 1397;
         p.dmPaperLength = 2159;
     },
     {{"PaperSize", "6"}, {"PaperWidth", "1397"}, {"PaperLength", "2159"}}, 2},
    {"landscape", [](DEVMODEW& p, OEMDEV&) { p.dmOrientation = DMORIENT_LANDSCAPE; }, {{"Orientation", "1"}}, 2},
    {"one page a sheet drops the layout", [](DEVMODEW&, OEMDEV& o) { o.NupPages = 0; },
     {{"NupPages", "1"}, {"PrintLayout", "0"}}, 2},
    {"two pages a sheet", [](DEVMODEW&, OEMDEV& o) { o.NupPages = 1; }, {{"NupPages", "2"}}, 2},
    {"six pages a sheet", [](DEVMODEW&, OEMDEV& o) { o.NupPages = 3; }, {{"NupPages", "6"}}, 2},
    {"nine pages a sheet", [](DEVMODEW&, OEMDEV& o) { o.NupPages = 4; }, {{"NupPages", "9"}}, 2},
    {"sixteen pages a sheet", [](DEVMODEW&, OEMDEV& o) { o.NupPages = 5; }, {{"NupPages", "16"}}, 2},
    {"pages a sheet out of range", [](DEVMODEW&, OEMDEV& o) { o.NupPages = 7; },
     {{"NupPages", "1"}, {"PrintLayout", "0"}}, 2},
    {"pages a sheet negative", [](DEVMODEW&, OEMDEV& o) { o.NupPages = -1; },
     {{"NupPages", "1"}, {"PrintLayout", "0"}}, 2},
    {"no poster", [](DEVMODEW&, OEMDEV& o) { o.Poster = 0; }, {{"Poster", "1"}}, 2},
    {"poster of four tiles", [](DEVMODEW&, OEMDEV& o) { o.Poster = 2; }, {{"Poster", "4"}}, 2},
    {"poster out of range", [](DEVMODEW&, OEMDEV& o) { o.Poster = 3; }, {{"Poster", "1"}}, 2},
    {"media 359", [](DEVMODEW&, OEMDEV& o) { o.PaperType = 359; }, {{"PaperType", "2"}}, 2},
    {"media 360", [](DEVMODEW&, OEMDEV& o) { o.PaperType = 360; }, {{"PaperType", "3"}}, 2},
    {"media 357 has no number", [](DEVMODEW&, OEMDEV& o) { o.PaperType = 357; }, {{"PaperType", "0"}}, 2},
    {"negative margins", [](DEVMODEW&, OEMDEV& o) { o.TopMargin = -3; o.LeftMargin = -12; },
     {{"TopMargin", "-30"}, {"LeftMargin", "-120"}}, 2},
    {"manual duplex", [](DEVMODEW&, OEMDEV& o) { o.ManuDblPrtFlag = 1; }, {{"ManualDouble", "1"}}, 2},
    {"marks printing", [](DEVMODEW&, OEMDEV& o) { o.lh.printing = 1; o.wm.printing = 1; },
     {{"LetterHead", "1"}, {"WaterMark", "1"}}, 2},
};

TEST_P(RenderJobRecordsTest, JobInfoHoldsTheThirtyThreeKeysInOrder) {
    Host& host = StartHost();
    for (const JobInfoCase& c : kJobInfoCases) {
        SCOPED_TRACE(c.name);
        // SetBase rewrites every field that any row changes, including values SendPage wrote back.
        // One row's edits therefore never leak into the next on the shared host.
        SetBase(host.PublicDevmode(), Oem(host));
        c.change(host.PublicDevmode(), Oem(host));
        // This is read before the page start to prove that StartPage only reports. The private
        // ZoomOptions may change only at SendPage.
        const SHORT zoomBefore = Oem(host).ZoomOptions;

        StartPage(host);
        Lines expected;
        // The loop walks the base list, so the expected lines keep file order, and it substitutes
        // a row's value wherever the row names that key.
        for (const auto& [key, value] : kBaseJobInfo) {
            const auto changed = c.expect.find(key);
            expected.push_back(key + "=" + (changed != c.expect.end() ? changed->second : value));
        }
        EXPECT_EQ(SectionLines(Build(), "JobInfo"), expected);
        EXPECT_EQ(Oem(host).ZoomOptions, zoomBefore) << "the page start changes nothing in the private DEVMODE";

        SendPage(host);
        // For example, the A3 zoom-off row expects 1, the Legal zoom-off row expects 0, and the
        // base keeps its 2.
        EXPECT_EQ(Oem(host).ZoomOptions, c.zoomAfterPage);
    }
}

// The private DEVMODE that the first page raised to zoom is what the next
// page start reports: zoom on, and the zoom target's own row.
TEST_P(RenderJobRecordsTest, ThePageAfterARaisedZoomReportsTheZoomTarget) {
    Host& host = StartHost();
    SetBase(host.PublicDevmode(), Oem(host));
    // A3 with zoom off: the first page start reports zoom 1 with target 0, and that page's send
    // stores ZoomOptions 1 in the private DEVMODE.
    host.PublicDevmode().dmPaperSize = 8;  // A3
    Oem(host).ZoomOptions = 0;
    std::vector<std::pair<std::string, std::string>> seen;
    // Two pages give one reading each. The second page start already sees zoom on, so it reports
    // the ZoomPaperSize of 5 from SetBase through its row, 7, instead of 0.
    RunJob(host, u"A3", 2, 64, 16, BeforeEachPage([&](size_t) {
               seen.emplace_back(Setting(Build(), "JobInfo", "ZoomOptions"), Setting(Build(), "JobInfo", "ZoomPaperSize"));
           }));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"1", "0"}, {"1", "7"}}));
}

struct RotateCase {
    const char* name;
    SHORT orientation;
    SHORT nupPages;
    SHORT rotate;              // at the start of the job
    std::vector<std::string> reported;  // [JobInfo] Rotate180 at each page start
    SHORT after;               // in the private DEVMODE after the job
};

// Two or six pages a sheet on portrait paper turn every other page round.
TEST_P(RenderJobRecordsTest, PortraitTwoOrSixPagesASheetFlipRotationAtEveryPage) {
    // The flip turns 0 into 1 and any other value into 0, and it happens after the value is
    // reported. From 0, three pages report 0, 1, 0 and leave 1; from 5, they report 5, 0, 1 and
    // leave 0. Four a sheet and landscape never flip.
    const RotateCase cases[] = {
        {"portrait, two a sheet", DMORIENT_PORTRAIT, 1, 0, {"0", "1", "0"}, 1},
        {"portrait, six a sheet", DMORIENT_PORTRAIT, 3, 0, {"0", "1", "0"}, 1},
        {"portrait, two a sheet, from another value", DMORIENT_PORTRAIT, 1, 5, {"5", "0", "1"}, 0},
        {"portrait, four a sheet", DMORIENT_PORTRAIT, 2, 0, {"0", "0", "0"}, 0},
        {"landscape, two a sheet", DMORIENT_LANDSCAPE, 1, 0, {"0", "0", "0"}, 0},
    };
    Host& host = StartHost();
    for (const RotateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetBase sets Rotate180 to 1, so each case's own values have to be written after it.
        SetBase(host.PublicDevmode(), Oem(host));
        host.PublicDevmode().dmOrientation = c.orientation;
        Oem(host).NupPages = c.nupPages;
        Oem(host).Rotate180 = c.rotate;
        std::vector<std::string> reported;
        RunJob(host, u"Rotate", 3, 64, 16,
               BeforeEachPage([&](size_t) { reported.push_back(Setting(Build(), "JobInfo", "Rotate180")); }));
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(Oem(host).Rotate180, c.after);
    }
}

// ---- [LetterHead] and [WaterMark] -----------------------------------------------

void PutText(WCHAR* field, size_t cch, const std::u16string& text) {
    // Zero-filling first means no earlier text survives. The copy takes at most cch units, and a
    // text of exactly cch units leaves no terminator.
    std::fill(field, field + cch, WCHAR{0});
    std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(std::min(text.size(), cch)), field);
}

TEST_P(RenderJobRecordsTest, MarkSectionsFollowOnlyWhenTheirMarksPrint) {
    Host& host = StartHost();
    SetBase(host.PublicDevmode(), Oem(host));
    // Both marks are off from SetBase, so this page start writes neither section.
    StartPage(host);
    EXPECT_EQ(SectionLines(Build(), "LetterHead"), Lines{});
    EXPECT_EQ(SectionLines(Build(), "WaterMark"), Lines{});

    OEMMARK& lh = Oem(host).lh;
    lh.printing = 1;
    lh.placement = 0;
    lh.firstonly = 1;
    // 121 is the field's length in units. The text mixes double-byte and ASCII characters so that
    // the code page 936 conversion shows.
    PutText(lh.text, 121, u"信头 Letter");
    PutText(lh.fontname, 33, u"宋体");
    lh.fontsize = 12;
    // The colour is written in decimal: 255*65536 + 128*256 + 64 = 16744512.
    lh.fontcolor = 0x00FF8040;
    lh.underline = 1;
    lh.bold = 0;
    lh.italic = 1;
    lh.strikeout = 0;
    OEMMARK& wm = Oem(host).wm;
    wm.printing = 1;
    wm.placement = 1;
    wm.type = 1;
    wm.firstonly = 0;
    wm.intensity = 50;
    wm.xoffset = -5;
    wm.yoffset = 7;
    wm.unit = 2;
    // Control characters would start a new section and key in the file.
    PutText(wm.text, 121, u"机密\r\n[PRINT]\r\nstrDocmentName=x");
    PutText(wm.fontname, 33, u"Arial");
    wm.fontsize = 48;
    wm.fontcolor = 255;
    wm.angle = 45;
    wm.underline = 0;
    wm.bold = 1;
    wm.italic = 0;
    wm.outline = 1;
    wm.strikeout = 1;
    PutText(wm.file, 261, u"C:\\水印\\wm.bmp");
    wm.format = 2;
    wm.imagesize = 80;
    StartPage(host);

    // Keys follow the mark's field order, not alphabetic order, and text values appear as code
    // page 936 bytes.
    EXPECT_EQ(SectionLines(Build(), "LetterHead"),
              (Lines{"printing=1", "placement=0", "firstonly=1", "text=\xD0\xC5\xCD\xB7 Letter", "fontname=\xCB\xCE\xCC\xE5",
                     "fontsize=12", "fontcolor=16744512", "underline=1", "bold=0", "italic=1", "strikeout=0"}));
    // CR and LF each become one blank, so the injected section header and key remain inside the
    // single text line.
    EXPECT_EQ(SectionLines(Build(), "WaterMark"),
              (Lines{"printing=1", "placement=1", "type=1", "firstonly=0", "intensity=50", "xoffset=-5", "yoffset=7",
                     "unit=2", "text=\xBB\xFA\xC3\xDC  [PRINT]  strDocmentName=x", "fontname=Arial", "fontsize=48",
                     "fontcolor=255", "angle=45", "underline=0", "bold=1", "italic=0", "outline=1", "strikeout=1",
                     "file=C:\\\xCB\xAE\xD3\xA1\\wm.bmp", "format=2", "imagesize=80"}));
    EXPECT_EQ(SectionLines(Build(), "PRINT"), Lines{}) << "a mark text cannot start a section of its own";

    // Fields filled to the last unit, without terminator: 120, 32 and 260
    // characters are taken.
    std::fill(std::begin(wm.text), std::end(wm.text), u'字');
    std::fill(std::begin(wm.fontname), std::end(wm.fontname), u'F');
    std::fill(std::begin(wm.file), std::end(wm.file), u'p');
    StartPage(host);
    std::string text = "text=";
    // Each filled character takes two bytes in code page 936, so the 120 taken characters make 240
    // bytes after the key.
    for (int i = 0; i < 120; ++i) text += "\xD7\xD6";
    const Lines marks = SectionLines(Build(), "WaterMark");
    // The section has 21 keys; text, fontname and file sit at indexes 8, 9 and 18 in the order
    // checked above.
    ASSERT_EQ(marks.size(), 21u);
    EXPECT_EQ(marks[8], text);
    EXPECT_EQ(marks[9], "fontname=" + std::string(32, 'F'));
    EXPECT_EQ(marks[18], "file=" + std::string(260, 'p'));

    // Marks off: the sections keep what the last printing mark left.
    const Lines letterhead = SectionLines(Build(), "LetterHead");
    lh.printing = 0;
    wm.printing = 0;
    // The changed font sizes would show if the sections were rewritten. The comparison below
    // proves the old lines stay, while [JobInfo] reports both marks as 0.
    lh.fontsize = 99;
    wm.fontsize = 99;
    StartPage(host);
    EXPECT_EQ(SectionLines(Build(), "LetterHead"), letterhead);
    EXPECT_EQ(SectionLines(Build(), "WaterMark"), marks);
    EXPECT_EQ(Setting(Build(), "JobInfo", "LetterHead"), "0");
    EXPECT_EQ(Setting(Build(), "JobInfo", "WaterMark"), "0");
}

// ---- [PRINT] ----------------------------------------------------------------------

bool PluginLoaded(const PluginBuild& build) {
    // RTLD_NOLOAD only finds a library already in the process and never loads one. A successful
    // find adds a reference, which dlclose gives back.
    void* handle = dlopen(build.path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// The document name toggle lives in the loaded library: the first document
// start after loading writes the name, the next does not, and so on; a
// document without name uses its turn all the same.
TEST_P(RenderJobRecordsTest, DocumentNameIsWrittenAtEveryOtherDocumentStart) {
    // The name toggle is process-wide state of the loaded library, so this test needs the
    // library's first load. A library left loaded by an earlier test would start the sequence on
    // an unknown turn.
    ASSERT_FALSE(PluginLoaded(Build())) << "the library is still loaded; its process-wide state is not fresh";
    {
        // This host is the test's own, so Unload can drop the library before the reload check that
        // follows the scope.
        Host host;
        StartOwnHost(host, Build());
        if (HasFatalFailure()) return;
        // Odd starts write, so Doc 1, Doc 3 and Doc 7 replace the name, while even starts keep the
        // last one. The fifth job has no name and writes nothing, yet it spends an odd turn, so
        // Doc 6 lands on an even one.
        const std::vector<std::pair<const char16_t*, std::string>> jobs = {
            {u"Doc 1", "Doc 1"}, {u"Doc 2", "Doc 1"}, {u"Doc 3", "Doc 3"}, {u"Doc 4", "Doc 3"},
            {nullptr, "Doc 3"},  {u"Doc 6", "Doc 3"}, {u"Doc 7", "Doc 7"},
        };
        for (size_t i = 0; i < jobs.size(); ++i) {
            SCOPED_TRACE("job " + std::to_string(i + 1));
            RunJob(host, jobs[i].first, 1);
            EXPECT_EQ(Setting(Build(), "PRINT", "strDocmentName"), jobs[i].second);
        }
        host.Unload();
    }
    EXPECT_FALSE(PluginLoaded(Build())) << "unloading leaves the library loaded";
    // With the library gone, the toggle starts over, so the first document of the new load writes
    // its name.
    Host fresh;
    StartOwnHost(fresh, Build());
    if (HasFatalFailure()) return;
    RunJob(fresh, u"After reload", 1);
    EXPECT_EQ(Setting(Build(), "PRINT", "strDocmentName"), "After reload");
}

TEST_P(RenderJobRecordsTest, DocumentNameIsOneLineOfCodePage936Text) {
    std::u16string chinese130;
    std::string cut129;
    // Each of these characters takes two bytes, so 130 of them make 260 bytes against a 259-byte
    // limit. The cut drops the whole last character, keeping 129 characters (258 bytes) rather
    // than splitting one.
    for (int i = 0; i < 130; ++i) chinese130 += u"字";
    for (int i = 0; i < 129; ++i) cut129 += "\xD7\xD6";
    // A leading 'a' makes the same text 261 bytes, of which 259 fit: 'a' plus 129 characters.
    // Plain ASCII of 300 units is cut to 259, and 259 passes whole.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"红黑测试.doc", "\xBA\xEC\xBA\xDA\xB2\xE2\xCA\xD4.doc"},
        {u"Report\r\n[JobInfo]\r\nOS=95\tx\x1F", "Report  [JobInfo]  OS=95 x "},
        // DEL and the other control characters become blanks; 0x20 and 0x7E stay.
        {u"a\x7F" u"b\x01" u"c\x1B" u"d \x7E", "a b c d ~"},
        {std::u16string(300, u'n'), std::string(259, 'n')},
        {chinese130, cut129},                    // 260 bytes: the last character does not fit
        {u"a" + chinese130, "a" + cut129},       // 261 bytes: 259 of them
        {std::u16string(259, u'n'), std::string(259, 'n')},
    };
    Host& host = StartHost();
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(name));
        RunJob(host, name.c_str(), 0);  // the odd document start of the pair writes
        Lines written;
        for (const std::string& line : SectionLines(Build(), "PRINT"))
            if (line.rfind("strDocmentName=", 0) == 0) written.push_back(line);
        EXPECT_EQ(written, Lines{"strDocmentName=" + bytes});
        // No page was sent, so no page start wrote [JobInfo]; only the injected header could have
        // made one.
        EXPECT_EQ(SectionLines(Build(), "JobInfo"), Lines{}) << "a document name cannot start a section";
        // This job uses up the even turn, so the next case's job again falls on a writing start.
        RunJob(host, u"not written", 0);
    }
}

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    // The struct is zero-initialised, so the fields not set here, day of week and milliseconds,
    // stay 0.
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// The audit record at the end of a document: the computer, the local time at
// that moment, the pages sent (the blank even page not counted), the copies.
TEST_P(RenderJobRecordsTest, EndOfDocumentWritesTheAuditRecord) {
    tz::machine::Profile profile = tz::machine::ReadProfile();
    // The audit record's ComputerName comes from this machine profile, as the expected lines show.
    profile.computerName = "PRN-HOST-7";
    ASSERT_TRUE(tz::machine::WriteProfile(profile));
    tz::clock::UseVirtual({Time(2024, 3, 5, 7, 8, 4), 1000});
    Host& host = StartHost();
    // Copies in the audit record follows the public dmCopies.
    host.PublicDevmode().dmCopies = 2;

    // The clock moves on while the pages are sent; the time is that of the end.
    RunJob(host, u"Quarterly", 3, 64, 16, BeforeEachPage([](size_t) { tz::clock::Advance(1500); }));
    // Three advances of 1500 move the clock 4.5 seconds, so the seconds read 08 instead of the
    // start's 04.
    EXPECT_EQ(SectionLines(Build(), "PRINT"),
              (Lines{"strDocmentName=Quarterly", "ComputerName=PRN-HOST-7",
                     "strPrintTime=2024\xC4\xEA" "03\xD4\xC2" "05\xC8\xD5 07\xCA\xB1" "08\xB7\xD6" "08\xC3\xEB",
                     "PageNum=3", "Copies=2"}));

    // The next document counts its own pages; with manual duplex and no page
    // total from the spooler each page is followed by a blank even page.
    tz::clock::Advance(((60 + 2) * 60 + 3) * 1000);
    host.PublicDevmode().dmCopies = 4;
    Oem(host).ManuDblPrtFlag = 1;
    // Clearing the spool keeps only the second job's writes for the stream check.
    host.SpoolWrites().clear();
    RunJob(host, u"Second", 2);
    EXPECT_EQ(PageLetters(ParseStream(host).stream), "ObOb");
    // The second start is an even turn, so the name stays Quarterly. PageNum counts the two sent
    // pages, not the blank ones, and Copies follows the new dmCopies of 4.
    EXPECT_EQ(SectionLines(Build(), "PRINT"),
              (Lines{"strDocmentName=Quarterly", "ComputerName=PRN-HOST-7",
                     "strPrintTime=2024\xC4\xEA" "03\xD4\xC2" "05\xC8\xD5 08\xCA\xB1" "10\xB7\xD6" "11\xC3\xEB",
                     "PageNum=2", "Copies=4"}));
    // The record has no UserName line, as the full list above shows.
    EXPECT_EQ(Setting(Build(), "PRINT", "UserName"), "<none>");
}

// A failing name query skips the whole record; the page counter is reset
// all the same.
TEST_P(RenderJobRecordsTest, AuditRecordIsSkippedWhenANameCannotBeRead) {
    tz::clock::UseVirtual({Time(2024, 6, 1, 10, 0, 0), 0});
    Host& host = StartHost();
    // The name line is dropped because its turn alternates between jobs and would make the before
    // and after records differ for that reason alone.
    auto audit = [&] {
        Lines out;
        for (const std::string& line : SectionLines(Build(), "PRINT"))
            if (line.rfind("strDocmentName=", 0) != 0) out.push_back(line);
        return out;
    };
    // Each name query fails in its own round on the same host, so each round starts from the
    // record the previous one left.
    for (const char* fault : {"GetComputerName", "GetUserName"}) {
        SCOPED_TRACE(fault);
        RunJob(host, u"Before", 3);
        const Lines before = audit();
        // The four lines are ComputerName, strPrintTime, PageNum and Copies, in that order.
        ASSERT_EQ(before.size(), 4u);
        EXPECT_EQ(before[2], "PageNum=3");

        // The clock moves more than a minute, so any rewritten time line would differ from the
        // earlier one.
        tz::clock::Advance(61000);
        RunJob(host, u"Failing", 2, 64, 16, BeforeEachPage([&](size_t page) {
                   // The fault is armed for a single failure while pages are still being sent, so
                   // it hits the name query at the end of the document.
                   if (page == 1) tz::fault::Arm(fault, ERROR_NOT_ENOUGH_MEMORY, 1);
               }));
        // No audit line is rewritten, not even the time or the page count.
        EXPECT_EQ(audit(), before);

        tz::clock::Advance(61000);
        RunJob(host, u"After", 1);
        const Lines after = audit();
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(after[2], "PageNum=1") << "the page counter was reset at the failing end of document";
        EXPECT_NE(after[1], before[1]) << "a later end of document writes its time again";
    }
}

std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> files;
    // Only files are kept, and sorting makes the before and after snapshots comparable whatever
    // order the iterator yields.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Without the program folder there is no path for the settings file: the
// job goes on and no record lands anywhere else.
TEST_P(RenderJobRecordsTest, NothingIsWrittenWhenTheProgramFolderIsUnknown) {
    Host& host = StartHost();
    // The marks are on, so the page starts would also write mark sections if a settings path were
    // found.
    Oem(host).lh.printing = 1;
    Oem(host).wm.printing = 1;
    const std::string drive = tz::machine::HostPath(u"C:\\");
    const std::vector<std::string> before = FilesBelow(drive);
    // The fault is armed for up to 1000 failures, so every folder query in the job fails, not only
    // the first.
    tz::fault::Arm("SHGetFolderPath", ERROR_ACCESS_DENIED, 1000);
    RunJob(host, u"Nowhere", 2);
    // The faults are cleared before the checks so none reaches later calls.
    tz::fault::ClearAll();
    EXPECT_EQ(FilesBelow(drive), before);
    // The job itself is unaffected: both pages arrive in a stream that parses.
    const auto parsed = ParseStream(host);
    EXPECT_TRUE(parsed.ok()) << parsed.error->message;
    EXPECT_EQ(parsed.stream.pages.size(), 2u);
}

// Every test here runs once for each of the two builds.
INSTANTIATE_TEST_SUITE_P(Builds, RenderJobRecordsTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render::job
