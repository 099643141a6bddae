// The private DEVMODE operations through IPrintOemUni::DevMode: its size, the
// defaults with the spooler's user forms and the driver data file's name,
// conversion and merge of an incoming record, and the public DEVMODE's paper
// size. Records are read by the byte offsets of the stored format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/spooler/spooler.h"
#include "platform/unidrv/host.h"
#include "tests/render/render_fixture.h"

namespace tz::test::render {
namespace {

using tz::spooler::FormRecord;
using tz::unidrv::Host;

// The name that Defaults writes into both name fields, at 172 and at 592, when no driver data file
// supplies one.
constexpr char16_t kUserDefinedSize[] = u"User Defined Size";
constexpr DWORD kForeignSignature = 0x44434241;  // 'ABCD'

// ---- the stored record, by offset ------------------------------------------------

struct Slot {
    // Written as UTF-16 text at the slot's offset plus 8, in a 62-byte field.
    std::u16string name;
    int width;  // tenths of a millimetre
    // Uses the same unit as width; the two become the slot's third and fourth shorts.
    int length;
};

// Each value takes the next 16-bit position, so {5, 5} at 96 lands at 96 and 98.
void PutShorts(std::vector<BYTE>& r, size_t off, std::initializer_list<int> values) {
    for (int v : values) {
        PutShort(r.data(), off, v);
        off += 2;
    }
}

// The defaults: `slots` are the first (at most five) user forms, `last` the
// number of user forms, `name` the user-defined size's name.
std::vector<BYTE> Defaults(const PluginBuild& build, const std::u16string& name, const std::vector<Slot>& slots = {},
                           int last = 0) {
    // The record starts zeroed, so every byte Defaults does not set is expected to be zero. That
    // includes unused slots and the gaps between fields.
    std::vector<BYTE> r(kRecordSize, 0);
    BYTE* p = r.data();
    // The header is three dwords: size 2408 at 0, signature at 4, and 1 at 8. AfterCopy and
    // NoIncomingRecord expect the same header to be rewritten.
    PutDword(p, 0, 2408);
    PutDword(p, 4, kSignature);
    PutDword(p, 8, 1);
    // Orientation, PrintQuality, xResolution, yResolution, ColorMode, PaperSize,
    // PaperSource, Copies, Collate, PaperType, Dither, Dithering.
    PutShorts(r, 40, {1, 600, 0, 600, 0, 9, 7, 1, 0, 357, 1, 2});
    // Brightness .. ZoomOptions are zeros; ZoomPaperSize, ZoomTo, ZoomRatio.
    PutShorts(r, 80, {9, 0, 100});
    PutShorts(r, 96, {5, 5});          // TopMargin, LeftMargin
    PutShorts(r, 102, {2100, 2970});   // UserWidth, UserLength
    PutShorts(r, 106, {980, 1480, 0, 980, 1480, 386, 583});  // UserMin
    PutShort(p, 120, 1);               // Advanced
    PutText(p, 132, u"1.0");           // ContrastValue
    // The user-form count goes at 156, after the index short at 154 (left zero) and before
    // UserSize at 158.
    PutShort(p, 156, last);
    PutShorts(r, 158, {2100, 2970, 0, 2100, 2970, 827, 1169});  // UserSize
    // The field at 172 is 62 bytes, or 31 UTF-16 units: thirty characters plus a terminator, which
    // is why longer names are cut to thirty.
    PutText(p, 172, name);
    // Slot k starts at 234 + 70k, with four shorts (k, zero, width, length) and then the name at
    // +8. Slot 0 is at 234 and slot 4 at 514, so at most five user forms get a slot.
    for (size_t k = 0; k < slots.size() && k < 5; ++k) {
        PutShorts(r, 234 + 70 * k, {static_cast<int>(k), 0, slots[k].width, slots[k].length});
        PutText(p, 234 + 70 * k + 8, slots[k].name);
    }
    // Slot 5, at 234 + 70 * 5 = 584, is the user-defined size: 2100 x 2970 with its name at 592.
    PutShorts(r, 584, {5, 0, 2100, 2970});
    PutText(p, 592, name);
    // Letterhead at 656.
    p[656 + 1] = 1;  // placement: hidden
    // The letterhead text at 672 is the only field in which the two builds' defaults differ.
    PutText(p, 656 + 16, build.letterhead);
    PutText(p, 656 + 258, u"Arial");
    PutShort(p, 656 + 324, 10);
    // Watermark at 1532.
    p[1532 + 1] = 1;
    PutShort(p, 1532 + 4, 50);  // intensity
    PutText(p, 1532 + 16, u"Confidential");
    PutText(p, 1532 + 258, u"Arial");
    PutShort(p, 1532 + 324, 72);
    PutDword(p, 1532 + 328, 0x808080);
    PutShort(p, 1532 + 332, 55);  // angle
    return r;
}

// The fields that the field-by-field copy carries: offset, size, whether a text.
struct Field {
    // Byte offset from the start of the record.
    size_t off;
    size_t size;
    // Text fields hold UTF-16. ZeroTexts clears them, and AfterCopy ends a full one with a
    // terminator.
    bool text;
};
// Any byte not covered by a field keeps the held record's value after a copy; this includes the
// header, 100..101, 124..129 and 654..655. Shorts and bytes get one entry each, so a record that
// ends mid-block still copies the entries that lie wholly inside it. For example, a size of 41
// copies nothing, because Orientation needs bytes 40..41.
std::vector<Field> CopiedFields() {
    std::vector<Field> f;
    auto shorts = [&](size_t off, int n) {
        for (int i = 0; i < n; ++i) f.push_back({off + 2 * static_cast<size_t>(i), 2, false});
    };
    auto bytes = [&](size_t off, int n) {
        for (int i = 0; i < n; ++i) f.push_back({off + static_cast<size_t>(i), 1, false});
    };
    // Thirty shorts from 40 cover 40..99, ending at LeftMargin at 98.
    shorts(40, 30);                   // Orientation .. LeftMargin
    shorts(102, 2);                   // UserWidth, UserLength
    shorts(106, 9);                   // UserMin, Advanced, Reserved122
    shorts(130, 1);                   // Contrast
    f.push_back({132, 20, true});     // ContrastValue
    shorts(152, 1);                   // ManuDblPrtFlag
    // Covers 154..171: the index, the user-form count, and the seven UserSize shorts.
    shorts(154, 9);                   // index, last, UserSize
    f.push_back({172, 62, true});     // name
    // The six slots cover 234..653; slot 5 is the user-defined one at 584.
    for (size_t k = 0; k < 6; ++k) {
        shorts(234 + 70 * k, 4);
        f.push_back({242 + 70 * k, 62, true});
    }
    const size_t lh = 656, wm = 1532;
    // Letterhead byte 658 is not listed, unlike the watermark, whose four leading bytes all are.
    bytes(lh + 0, 2);                 // printing, placement
    bytes(lh + 3, 1);                 // firstonly
    f.push_back({lh + 16, 242, true});
    f.push_back({lh + 258, 66, true});
    shorts(lh + 324, 1);
    // Four bytes taken as one field, so they are copied only when all four fit.
    f.push_back({lh + 328, 4, false});
    bytes(lh + 336, 4);               // underline, italic, bold, strikeout
    bytes(wm + 0, 4);                 // printing, placement, type, firstonly
    shorts(wm + 4, 1);                // intensity
    shorts(wm + 8, 3);                // xoffset, yoffset, unit
    f.push_back({wm + 16, 242, true});
    f.push_back({wm + 258, 66, true});
    shorts(wm + 324, 1);
    f.push_back({wm + 328, 4, false});
    shorts(wm + 332, 1);              // angle
    bytes(wm + 336, 4);
    // The file path runs 1880..2401, the format byte is at 2402 and imagesize at 2404..2405. The
    // last copied byte is therefore 2405, and a 2407-byte record still carries every field.
    f.push_back({wm + 348, 522, true});  // file
    bytes(wm + 870, 1);               // format
    shorts(wm + 872, 1);              // imagesize
    return f;
}

// Clears every text field so that no pattern bytes are left to run on as unterminated text.
void ZeroTexts(std::vector<BYTE>& r) {
    for (const Field& f : CopiedFields())
        if (f.text) std::fill_n(r.begin() + static_cast<long>(f.off), f.size, 0);
}

// An incoming record in which every byte tells its offset, with texts in
// every text field (the letterhead's fills its field without a terminator).
std::vector<BYTE> Incoming(DWORD size, DWORD signature, size_t bufferBytes) {
    // The buffer is sized to at least the full record, so every offset below can be written; the
    // resize at the end then cuts it to bufferBytes.
    std::vector<BYTE> r(std::max<size_t>(bufferBytes, kRecordSize));
    // Byte i holds (i * 7 + 3) mod 256, for example 10 at offset 1. A byte carried from the wrong
    // place then shows up in Differences.
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<BYTE>(i * 7 + 3);
    ZeroTexts(r);
    BYTE* p = r.data();
    PutText(p, 132, u"2.5");
    PutText(p, 172, u"Kundenformat");
    for (size_t k = 0; k < 6; ++k) PutText(p, 242 + 70 * k, u"Form " + std::u16string(1, u'A' + k));
    // 121 'L' units fill the whole 242-byte field 672..913 with no terminator; AfterCopy expects
    // the copy to zero its last unit at 912.
    for (size_t i = 0; i < 121; ++i) PutShort(p, 672 + 2 * i, 'L');
    PutText(p, 914, u"Courier New");
    PutText(p, 1548, u"Entwurf 水印");
    PutText(p, 1790, u"Times");
    PutText(p, 1880, u"C:\\marks\\mark.bmp");
    // The header is written last, over the pattern. The 7 at offset 8 differs from the held
    // record's 9 and the defaults' 1.
    PutDword(p, 0, size);
    PutDword(p, 4, signature);
    PutDword(p, 8, 7);
    // Cuts the buffer, so DevMode can see only inBuffer bytes. "incoming claims nothing" keeps 12
    // bytes but claims 0.
    r.resize(bufferBytes);
    return r;
}

// The record that UNIDRV holds before the call.
std::vector<BYTE> Held(DWORD size, DWORD signature) {
    std::vector<BYTE> r(kRecordSize);
    // A different pattern from Incoming's, (i * 13 + 5) mod 256, so each byte shows which record
    // it came from.
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<BYTE>(i * 13 + 5);
    ZeroTexts(r);
    PutDword(r.data(), 0, size);
    PutDword(r.data(), 4, signature);
    PutDword(r.data(), 8, 9);
    return r;
}

// `held` after a copy: `block` bytes copied whole, the header written, then
// each listed field lying wholly inside the first `limit` bytes of `in`.
std::vector<BYTE> AfterCopy(std::vector<BYTE> held, const std::vector<BYTE>& in, size_t block, size_t limit) {
    // The block copy comes first; for DEFAULT the block is 0 bytes. The header written next
    // replaces whatever the block brought from the incoming record.
    std::copy_n(in.begin(), block, held.begin());
    PutDword(held.data(), 0, 2408);
    PutDword(held.data(), 4, kSignature);
    PutDword(held.data(), 8, 1);
    for (const Field& f : CopiedFields()) {
        // limit is the incoming record's claimed size, capped at the record size. With a limit of
        // 800, the letterhead text (672 + 242 = 914) is skipped, and bytes 672..799 keep what the
        // block copy put there.
        if (f.off + f.size > limit) continue;
        std::copy_n(in.begin() + static_cast<long>(f.off), f.size, held.begin() + static_cast<long>(f.off));
        // A text that fills its field with no terminator keeps one unit fewer: the letterhead's
        // 121 'L's become 120 followed by a zero.
        if (f.text && TextAt(held.data(), f.off, f.size / 2).size() == f.size / 2)
            PutShort(held.data(), f.off + f.size - 2, 0);  // kept with its terminator
    }
    return held;
}

// ---- calling DevMode --------------------------------------------------------

OEMDMPARAM Param(Host& host, DEVMODEW* publicIn, DEVMODEW* publicOut, void* in, void* out) {
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = host.DevObj().hPrinter;
    param.pPublicDMIn = publicIn;
    param.pPublicDMOut = publicOut;
    param.pOEMDMIn = in;
    param.pOEMDMOut = out;
    // Defaults to the full record size; SIZE and the invalid-request test set 7 to see whether it
    // changes.
    param.cbBufSize = static_cast<DWORD>(kRecordSize);
    return param;
}

DEVMODEW PublicDevmode(SHORT paper, SHORT width, SHORT length) {
    // Starts from the host's default public DEVMODE, so only the three paper fields vary between
    // cases.
    DEVMODEW dm = tz::unidrv::DefaultPublicDevmode(kPrinterName);
    dm.dmPaperSize = paper;
    dm.dmPaperWidth = width;
    dm.dmPaperLength = length;
    return dm;
}

// OEMDM_DEFAULT into a buffer full of garbage.
std::vector<BYTE> DefaultRecord(Host& host) {
    DWORD size = 0;
    EXPECT_EQ(host.DevModeSize(size), S_OK);
    // The 0xCC fill makes any byte DEFAULT leaves unwritten differ from the zeros that Defaults
    // expects.
    std::fill(host.PrivateDevmode().begin(), host.PrivateDevmode().end(), 0xCC);
    EXPECT_EQ(host.DevModeDefault(), S_OK);
    return host.PrivateDevmode();
}

// The public DEVMODE's size after an operation that fills no user forms
// (CONVERT of a valid record), for a paper number and a size.
std::pair<int, int> SyncedSize(Host& host, SHORT paper, SHORT width, SHORT length, DWORD mode = OEMDM_CONVERT) {
    // Both records carry size 2408 and the driver's signature, so CONVERT copies fields instead of
    // writing defaults, and no user forms are filled.
    std::vector<BYTE> in = Held(2408, kSignature), out = Held(2408, kSignature);
    DEVMODEW dm = PublicDevmode(paper, width, length);
    OEMDMPARAM param = Param(host, &dm, &dm, in.data(), out.data());
    EXPECT_EQ(host.DevModeCall(mode, param), S_OK);
    // Only the synced width and length are returned; the records are not checked here.
    return {dm.dmPaperWidth, dm.dmPaperLength};
}

// The spooler's built-in forms with user forms and a printer form among them.
std::vector<FormRecord> FormsWith(const std::vector<FormRecord>& userForms) {
    // Each user form follows a built-in one, and after the user forms come the built-ins from
    // index userForms.size() % builtin.size() onward. User forms are therefore found among other
    // forms and in their own order.
    std::vector<FormRecord> builtin = tz::spooler::BuiltinForms();
    std::vector<FormRecord> forms;
    for (size_t i = 0; i < userForms.size(); ++i) {
        forms.push_back(builtin[i % builtin.size()]);
        // The printer form before the third user form must take no slot and no row; the expected
        // slots skip it.
        if (i == 2) forms.push_back({u"Tray Label", FORM_PRINTER, 50800, 25400});
        forms.push_back(userForms[i]);
    }
    forms.insert(forms.end(), builtin.begin() + static_cast<long>(userForms.size() % builtin.size()), builtin.end());
    return forms;
}

// Seven user forms; sizes in thousandths of a millimetre, divided down to tenths.
const std::vector<FormRecord> kSevenForms = {
    {u"Banner", FORM_USER, 150000, 200000},    // 1500 x 2000
    {u"Ticket", FORM_USER, 123456, 234567},    // 1234 x 2345
    {u"Square", FORM_USER, 100099, 100099},    // 1000 x 1000
    {u"Briefbogen", FORM_USER, 215900, 279400},  // 2159 x 2794
    {u"Plakat", FORM_USER, 300000, 400000},    // 3000 x 4000
    {u"Schmal", FORM_USER, 99999, 150001},     // 999 x 1500
    {u"Karton", FORM_USER, 250000, 350000},    // 2500 x 3500
};
// The first five forms only, because Defaults writes at most five slots.
const std::vector<Slot> kSevenSlots = {
    {u"Banner", 1500, 2000}, {u"Ticket", 1234, 2345}, {u"Square", 1000, 1000},
    {u"Briefbogen", 2159, 2794}, {u"Plakat", 3000, 4000},
};
// Expected sizes for the paper rows 376 to 382, in form order.
const std::pair<int, int> kSevenSizes[] = {{1500, 2000}, {1234, 2345}, {1000, 1000}, {2159, 2794},
                                          {3000, 4000}, {999, 1500},   {2500, 3500}};

std::u16string DataFilePath(const char16_t* folder, const char16_t* file) {
    // folder is the environment directory (x64 or W32X86) and "3" the driver version subdirectory
    // under the spooler's driver directory.
    return std::u16string(u"C:\\Windows\\system32\\spool\\drivers\\") + folder + u"\\3\\" + file;
}

// Parameterized over the two builds at the end of the file.
class RenderDevModeTest : public RenderBuildTest {};

TEST_P(RenderDevModeTest, SizeAnswers2408AndTouchesNothingElse) {
    Host& host = LoadHost(Build());
    // A held record claiming 100 bytes that SIZE must leave byte for byte.
    std::vector<BYTE> out = Held(100, kSignature);
    const std::vector<BYTE> before = out;
    DEVMODEW dm = PublicDevmode(9, 1, 1);
    OEMDMPARAM param = Param(host, &dm, &dm, nullptr, out.data());
    // 7 is not a record size, so the 2408 that comes back is written by SIZE itself.
    param.cbBufSize = 7;
    // A full copy, so each member except cbBufSize can be checked as unchanged.
    const OEMDMPARAM given = param;
    EXPECT_EQ(host.DevModeCall(OEMDM_SIZE, param), S_OK);
    EXPECT_EQ(param.cbBufSize, 2408u);
    EXPECT_EQ(param.cbSize, given.cbSize);
    EXPECT_EQ(param.pdriverobj, given.pdriverobj);
    EXPECT_EQ(param.hPrinter, given.hPrinter);
    EXPECT_EQ(param.hModule, given.hModule);
    EXPECT_EQ(param.pPublicDMIn, given.pPublicDMIn);
    EXPECT_EQ(param.pPublicDMOut, given.pPublicDMOut);
    EXPECT_EQ(param.pOEMDMIn, given.pOEMDMIn);
    EXPECT_EQ(param.pOEMDMOut, given.pOEMDMOut);
    EXPECT_EQ(out, before);
    EXPECT_EQ(dm.dmPaperWidth, 1) << "SIZE does not sync the paper size";
}

TEST_P(RenderDevModeTest, DefaultsAreTheDriversRecord) {
    Host& host = LoadHost(Build());
    // With no user forms, the expected count is 0 and no slots are filled; the public paper
    // becomes slot 5's 2100 x 2970.
    EXPECT_EQ(Differences(DefaultRecord(host), Defaults(Build(), kUserDefinedSize)), "");
    EXPECT_EQ(host.PublicDevmode().dmPaperWidth, 2100);
    EXPECT_EQ(host.PublicDevmode().dmPaperLength, 2970);
}

TEST_P(RenderDevModeTest, BothBuildsDefaultAlikeButForTheLetterhead) {
    Host& usb = LoadHost(kUsbBuild);
    const std::vector<BYTE> a = DefaultRecord(usb);
    Host& net = LoadHost(kNetBuild);
    const std::vector<BYTE> b = DefaultRecord(net);
    // Skips only 672..913, the letterhead text.
    for (size_t i = 0; i < kRecordSize; ++i)
        if (i < 672 || i >= 914) {
            // ASSERT stops at the first differing offset and reports it.
            ASSERT_EQ(a[i], b[i]) << "offset " << i;
        }
    EXPECT_EQ(TextAt(a.data(), 672, 121), u"Zephine Q4815");
    EXPECT_EQ(TextAt(b.data(), 672, 121), u"Zephine TZ9050LB_NET MONITOR");
}

TEST_P(RenderDevModeTest, DefaultSyncsThePaperAndClearsCollateInBothPublicDevmodes) {
    Host& host = LoadHost(Build());
    std::vector<BYTE> out(kRecordSize, 0xCC);
    // The output DEVMODE starts at width 2000, so syncing it to 2100 is visible.
    DEVMODEW in = PublicDevmode(9, 2100, 2970), dmOut = PublicDevmode(9, 2000, 2970);
    // Both collate flags are set to 1, so the clearing is seen in each DEVMODE.
    in.dmCollate = 1;
    dmOut.dmCollate = 1;
    OEMDMPARAM param = Param(host, &in, &dmOut, nullptr, out.data());
    EXPECT_EQ(host.DevModeCall(OEMDM_DEFAULT, param), S_OK);
    EXPECT_EQ(in.dmCollate, 0);
    EXPECT_EQ(dmOut.dmCollate, 0);
    EXPECT_EQ(dmOut.dmPaperWidth, 2100);
    EXPECT_EQ(dmOut.dmPaperLength, 2970);
    EXPECT_EQ(in.dmPaperWidth, 2100) << "only the output DEVMODE is synced";
}

TEST_P(RenderDevModeTest, SevenUserFormsFillTheSlotsAndThePaperRows) {
    // The forms are set before the host loads, so the default fill reads them from the spooler.
    ASSERT_TRUE(tz::spooler::SetForms(FormsWith(kSevenForms)));
    Host& host = LoadHost(Build());
    EXPECT_EQ(Differences(DefaultRecord(host), Defaults(Build(), kUserDefinedSize, kSevenSlots, 7)), "");
    EXPECT_EQ(tz::spooler::OpenHandleCount(), 1) << "only the host's own handle is open";

    // Row 376 + n is user form n + 1. Paper 9999 is not in the table, so the same form must be
    // found by its size alone.
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(SyncedSize(host, static_cast<SHORT>(376 + n), 1, 1), kSevenSizes[n]) << "form " << n + 1;
        const auto [w, l] = kSevenSizes[n];
        EXPECT_EQ(SyncedSize(host, 9999, static_cast<SHORT>(w), static_cast<SHORT>(l)), kSevenSizes[n])
            << "found by its size";
    }
    // Row 383 would belong to an eighth form; with seven forms it keeps 2100 x 2970.
    EXPECT_EQ(SyncedSize(host, 383, 1, 1), (std::pair{2100, 2970})) << "row of an eighth form keeps A4";
    // 2500 x 3501 is one tenth off Karton's length and matches no row.
    EXPECT_EQ(SyncedSize(host, 9999, 2500, 3501), (std::pair{2100, 2970})) << "no row: the user-defined size";
}

TEST_P(RenderDevModeTest, AtMostEighteenUserFormsAreTaken) {
    std::vector<FormRecord> forms;
    // Form i is 1000 + 10i by 1100 + 20i tenths. Form 18 (i = 17) is 1170 x 1440 at row 393; form
    // 19 is 1180 x 1460.
    for (int i = 0; i < 20; ++i)
        forms.push_back({u"Form " + tz::text::Utf8ToUtf16(std::to_string(i + 1)), FORM_USER, 100000 + 1000 * i,
                         110000 + 2000 * i});
    ASSERT_TRUE(tz::spooler::SetForms(FormsWith(forms)));
    Host& host = LoadHost(Build());
    std::vector<Slot> slots;
    for (int i = 0; i < 5; ++i) slots.push_back({forms[i].name, 1000 + 10 * i, 1100 + 20 * i});
    // Of twenty forms, the expected count is 18, with five slots filled.
    EXPECT_EQ(Differences(DefaultRecord(host), Defaults(Build(), kUserDefinedSize, slots, 18)), "");
    EXPECT_EQ(SyncedSize(host, 393, 1, 1), (std::pair{1170, 1440})) << "form 18";
    EXPECT_EQ(SyncedSize(host, 9999, 1170, 1440), (std::pair{1170, 1440}));
    EXPECT_EQ(SyncedSize(host, 9999, 1180, 1460), (std::pair{2100, 2970})) << "form 19 is not taken";
}

TEST_P(RenderDevModeTest, LongFormNamesAreCutToThirtyUnits) {
    const std::u16string thirty = u"0123456789abcdefghijABCDEFGHIJ";
    const std::u16string cjk = u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    // The names are thirty units, thirty-one units, forty units and thirty-five units long; all
    // forms are 1000 x 1000 tenths.
    ASSERT_TRUE(tz::spooler::SetForms(FormsWith({
        {thirty, FORM_USER, 100000, 100000},
        {thirty.substr(0, 29) + u"+K", FORM_USER, 100000, 100000},
        {thirty + u"KLMNOPQRST", FORM_USER, 100000, 100000},
        {cjk + u"甲乙丙丁戊", FORM_USER, 100000, 100000},
    })));
    Host& host = LoadHost(Build());
    // Each name is cut to its first thirty UTF-16 units.
    const std::vector<Slot> slots = {
        {thirty, 1000, 1000}, {thirty.substr(0, 29) + u"+", 1000, 1000}, {thirty, 1000, 1000}, {cjk, 1000, 1000}};
    EXPECT_EQ(Differences(DefaultRecord(host), Defaults(Build(), kUserDefinedSize, slots, 4)), "");
}

TEST_P(RenderDevModeTest, UserDefinedSizeNameComesFromTheDriverDataFile) {
    // "自定义尺寸" in code page 936.
    const std::string cp936Name = "\xD7\xD4\xB6\xA8\xD2\xE5\xB3\xDF\xB4\xE7";
    // The other build's data file name, written in some cases to show that only the build's own
    // file counts.
    const std::u16string other = std::u16string(Build().dataFile) == u"TZ9050LB_RES.DAT" ? u"TZ9050LB_NET_RES.DAT"
                                                                                          : u"TZ9050LB_RES.DAT";
    struct Case {
        const char* what;
        bool x86;
        const char16_t* folder;  // where the file is written; null: nowhere
        bool ownFile;            // the build's own file, else the other build's
        std::string contents;
        // Whether GetPrinterDriverDirectoryW is made to fail with ERROR_NOT_ENOUGH_MEMORY.
        bool failDirectory;
        // The expected user-defined name, cut to thirty units like form names.
        std::u16string name;
    };
    const Case cases[] = {
        {"name in code page 936", false, u"x64", true, "[SETDRV]\r\nPAPER_USERDEFINED=" + cp936Name + "\r\n", false,
         u"自定义尺寸"},
        {"no file", false, nullptr, true, "", false, kUserDefinedSize},
        {"no key", false, u"x64", true, "[SETDRV]\r\nPAPER_USER=Wide\r\n", false, kUserDefinedSize},
        {"thirty characters", false, u"x64", true,
         "[SETDRV]\r\nPAPER_USERDEFINED=0123456789abcdefghijABCDEFGHIJ\r\n", false, u"0123456789abcdefghijABCDEFGHIJ"},
        {"forty characters", false, u"x64", true,
         "[SETDRV]\r\nPAPER_USERDEFINED=0123456789abcdefghijABCDEFGHIJKLMNOPQRST\r\n", false,
         u"0123456789abcdefghijABCDEFGHIJ"},
        {"the other build's file", false, u"x64", false, "[SETDRV]\r\nPAPER_USERDEFINED=Fremd\r\n", false,
         kUserDefinedSize},
        {"32-bit machine", true, u"W32X86", true, "[SETDRV]\r\nPAPER_USERDEFINED=Klein\r\n", false, u"Klein"},
        {"file of the other environment", false, u"W32X86", true, "[SETDRV]\r\nPAPER_USERDEFINED=Klein\r\n", false,
         kUserDefinedSize},
        {"no driver directory", false, u"x64", true, "[SETDRV]\r\nPAPER_USERDEFINED=Weg\r\n", true, kUserDefinedSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes both builds' files from both environment folders, so a file written in an
        // earlier case cannot be read in this one.
        for (const char16_t* folder : {u"x64", u"W32X86"})
            for (const std::u16string& file : {std::u16string(Build().dataFile), other})
                std::filesystem::remove(tz::machine::HostPath(DataFilePath(folder, file.c_str())));
        tz::machine::Profile profile;
        // The machine's architecture selects the folder that counts: x64 reads x64 and x86 reads
        // W32X86.
        profile.architecture = c.x86 ? "x86" : "x64";
        ASSERT_TRUE(tz::machine::WriteProfile(profile));
        if (c.folder != nullptr)
            WriteMachineFile(DataFilePath(c.folder, c.ownFile ? Build().dataFile : other.c_str()), c.contents);
        // Armed before the host is created, so the directory lookup fails during this case's load
        // and default.
        if (c.failDirectory) tz::fault::Arm("GetPrinterDriverDirectoryW", ERROR_NOT_ENOUGH_MEMORY);
        Host host;
        ASSERT_TRUE(host.Load(Build().path)) << host.Error();
        ASSERT_TRUE(host.OpenPrinter(kPrinterName));
        EXPECT_EQ(Differences(DefaultRecord(host), Defaults(Build(), c.name)), "");
        // Cleared on every pass, so the fault does not carry into the next case.
        tz::fault::ClearAll();
    }
}

TEST_P(RenderDevModeTest, SpoolerFailuresGiveNoUserFormsButTheDefaults) {
    ASSERT_TRUE(tz::spooler::SetForms(FormsWith(kSevenForms)));
    struct Case {
        const char* what;
        DWORD error;  // 0: no fault
        // With 0 the first EnumFormsW call, the size query, fails; with 1 that call passes and the
        // second one fails.
        int skip;
        // Without OpenPrinter there is no printer handle to enumerate forms with.
        bool printer;
    };
    const Case cases[] = {
        {"size query fails", ERROR_ACCESS_DENIED, 0, true},
        {"size query fails with a bad handle", ERROR_INVALID_HANDLE, 0, true},
        {"enumeration fails", ERROR_NOT_ENOUGH_MEMORY, 1, true},
        {"no printer handle", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        ASSERT_TRUE(host.Load(Build().path)) << host.Error();
        if (c.printer) {
            ASSERT_TRUE(host.OpenPrinter(kPrinterName));
        }
        if (c.error != 0) tz::fault::Arm("EnumFormsW", c.error, 1, c.skip);
        EXPECT_EQ(Differences(DefaultRecord(host), Defaults(Build(), kUserDefinedSize)), "");
        // Row 376 would be the first user form; after a failure it keeps 2100 x 2970.
        EXPECT_EQ(SyncedSize(host, 376, 1, 1), (std::pair{2100, 2970})) << "the paper rows are not filled";
        // One handle when the host opened the printer, none otherwise, so a failed fill leaves no
        // extra handle open.
        EXPECT_EQ(tz::spooler::OpenHandleCount(), c.printer ? 1 : 0);
        tz::fault::ClearAll();
    }
}

// CONVERT and MERGE take the incoming record only when its signature is the
// one the held record has; DEFAULT with an incoming record copies its fields.
TEST_P(RenderDevModeTest, IncomingRecordIsCopiedWithinBothSizes) {
    struct Case {
        const char* what;
        DWORD mode;
        DWORD inSize;
        size_t inBuffer;  // bytes UNIDRV holds for the incoming record
        DWORD outSize;
        DWORD signature;  // of both records
    };
    const Case cases[] = {
        {"fields only: held record is a header", OEMDM_CONVERT, 2408, 2408, 12, kSignature},
        {"merge, fields only", OEMDM_MERGE, 2408, 2408, 12, kSignature},
        {"default with an incoming record", OEMDM_DEFAULT, 2408, 2408, 2408, kSignature},
        {"default with a short incoming record", OEMDM_DEFAULT, 700, 700, 2408, kSignature},
        {"short incoming record", OEMDM_CONVERT, 700, 700, 2408, kSignature},
        {"merge of a short incoming record", OEMDM_MERGE, 700, 700, 2408, kSignature},
        {"incoming ends inside Orientation", OEMDM_CONVERT, 41, 41, 2408, kSignature},
        // the text field (672, 242 bytes) is cut: counted in characters it would seem whole
        {"incoming ends inside the letterhead's text", OEMDM_CONVERT, 800, 800, 2408, kSignature},
        {"incoming is a header", OEMDM_CONVERT, 12, 12, 2408, kSignature},
        {"incoming claims nothing", OEMDM_CONVERT, 0, 12, 2408, kSignature},
        {"incoming one byte short", OEMDM_CONVERT, 2407, 2407, 2408, kSignature},
        {"incoming larger than the record", OEMDM_CONVERT, 5000, 5000, 2408, kSignature},
        {"held claims more than its buffer", OEMDM_CONVERT, 2408, 2408, 5000, kSignature},
        {"both larger", OEMDM_MERGE, 3000, 3000, 3000, kSignature},
        {"same foreign signature", OEMDM_CONVERT, 2408, 2408, 2408, kForeignSignature},
    };
    Host& host = LoadHost(Build());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> in = Incoming(c.inSize, c.signature, c.inBuffer);
        std::vector<BYTE> out = Held(c.outSize, c.signature);
        const std::vector<BYTE> held = out;
        DEVMODEW dm = PublicDevmode(9, 2100, 2970);
        OEMDMPARAM param = Param(host, &dm, &dm, in.data(), out.data());
        EXPECT_EQ(host.DevModeCall(c.mode, param), S_OK);
        // Fields must lie wholly within the incoming record's claimed size, capped at the record
        // size; a claim of 0 copies no field.
        const size_t limit = std::min<size_t>(c.inSize, kRecordSize);
        // DEFAULT copies no block. The other modes copy the smallest of the two claimed sizes and
        // the record size: 700 for "short incoming record", 12 when the held record is a header,
        // and 2408 when the held record claims 5000.
        const size_t block = c.mode == OEMDM_DEFAULT ? 0 : std::min<size_t>({c.inSize, c.outSize, kRecordSize});
        // The expected record is built from a full-size incoming buffer, because only fields
        // within limit are taken from it.
        EXPECT_EQ(Differences(out, AfterCopy(held, Incoming(c.inSize, c.signature, kRecordSize), block, limit)), "");
    }
}

TEST_P(RenderDevModeTest, AnotherSignatureGivesTheDefaults) {
    ASSERT_TRUE(tz::spooler::SetForms(FormsWith({kSevenForms[0], kSevenForms[1]})));
    struct Case {
        const char* what;
        DWORD mode;
        DWORD inSignature;
        DWORD outSignature;
        DWORD inSize;
    };
    const Case cases[] = {
        {"incoming foreign", OEMDM_CONVERT, kForeignSignature, kSignature, 2408},
        {"held record without signature", OEMDM_MERGE, kSignature, 0, 2408},
        {"short incoming, held foreign", OEMDM_CONVERT, kSignature, kForeignSignature, 700},
    };
    // Two user forms give two slots and a count of 2; every case must produce exactly this.
    const std::vector<BYTE> defaults =
        Defaults(Build(), kUserDefinedSize, {kSevenSlots[0], kSevenSlots[1]}, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        ASSERT_TRUE(host.Load(Build().path)) << host.Error();
        ASSERT_TRUE(host.OpenPrinter(kPrinterName));
        std::vector<BYTE> in = Incoming(c.inSize, c.inSignature, c.inSize);
        std::vector<BYTE> out = Held(2408, c.outSignature);
        // Paper 376 with size 1 x 1 can only become 1500 x 2000 through the user-form rows that
        // this default fill writes.
        DEVMODEW dm = PublicDevmode(376, 1, 1);
        OEMDMPARAM param = Param(host, &dm, &dm, in.data(), out.data());
        EXPECT_EQ(host.DevModeCall(c.mode, param), S_OK);
        EXPECT_EQ(Differences(out, defaults), "");
        EXPECT_EQ(dm.dmPaperWidth, 1500) << "synced with the rows of this fill";
        EXPECT_EQ(dm.dmPaperLength, 2000);
    }
}

TEST_P(RenderDevModeTest, NoOutputRecordChangesNothingAndSucceeds) {
    Host& host = LoadHost(Build());
    for (DWORD mode : {OEMDM_DEFAULT, OEMDM_CONVERT, OEMDM_MERGE}) {
        for (bool withIn : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (withIn ? " with" : " without") << " input");
            // Filled whether or not it is passed, so its bytes can be checked as unchanged.
            std::vector<BYTE> in = Incoming(2408, kSignature, 2408);
            const std::vector<BYTE> before = in;
            // 2000 x 1 for paper 9 shows the sync even without an output record.
            DEVMODEW dm = PublicDevmode(9, 2000, 1);
            dm.dmCollate = 1;
            OEMDMPARAM param = Param(host, &dm, &dm, withIn ? in.data() : nullptr, nullptr);
            std::vector<std::string> traces;
            HRESULT hr = E_FAIL;
            // Captures the debug output written during the call.
            traces = TracesOf([&] { hr = host.DevModeCall(mode, param); });
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(in, before);
            EXPECT_EQ(dm.dmPaperWidth, 2100) << "the public DEVMODE is still synced";
            EXPECT_EQ(dm.dmPaperLength, 2970);
            // Only DEFAULT clears collate; CONVERT and MERGE leave it at 1.
            EXPECT_EQ(dm.dmCollate, mode == OEMDM_DEFAULT ? 0 : 1);
            EXPECT_EQ(traces, std::vector<std::string>{mode == OEMDM_DEFAULT
                                                           ? "OEMUNI:  pOemDMParam->pOEMDMOut is NULL. \r\n"
                                                           : "ERROR OEMUNI:  ConvertOEMDevmode() invalid parameters.\r\n"});
        }
    }
}

TEST_P(RenderDevModeTest, NoIncomingRecord) {
    Host& host = LoadHost(Build());
    for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        // A 100-byte held record with a foreign signature; without an incoming record, CONVERT is
        // expected to leave it as it is.
        std::vector<BYTE> out = Held(100, kForeignSignature);
        std::vector<BYTE> expected = out;
        // MERGE is expected to write only the three header dwords and leave the rest of the held
        // bytes.
        if (mode == OEMDM_MERGE) {
            PutDword(expected.data(), 0, 2408);
            PutDword(expected.data(), 4, kSignature);
            PutDword(expected.data(), 8, 1);
        }
        DEVMODEW dm = PublicDevmode(9, 2100, 2970);
        OEMDMPARAM param = Param(host, &dm, &dm, nullptr, out.data());
        EXPECT_EQ(host.DevModeCall(mode, param), S_OK);
        EXPECT_EQ(Differences(out, expected), "") << "MERGE writes the header, CONVERT nothing";
    }
}

TEST_P(RenderDevModeTest, InvalidRequestsFail) {
    struct Case {
        DWORD mode;
        bool param;
        const char* modeText;
    };
    // Modes 0, 5 and 0xFFFFFFFF are rejected even with parameters; modes 1 to 4 are rejected when
    // the parameter pointer is null.
    const Case cases[] = {
        {0, true, "0"}, {5, true, "5"}, {0xFFFFFFFF, true, "-1"}, {1, false, "1"}, {2, false, "2"},
        {3, false, "3"}, {4, false, "4"},
    };
    Host& host = LoadHost(Build());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.modeText << (c.param ? "" : " without parameters"));
        std::vector<BYTE> out = Held(2408, kSignature);
        const std::vector<BYTE> before = out;
        DEVMODEW dm = PublicDevmode(9, 1, 1);
        OEMDMPARAM param = Param(host, &dm, &dm, nullptr, out.data());
        param.cbBufSize = 7;
        // Cleared first, so ERROR_INVALID_PARAMETER afterwards can only come from DevMode.
        SetLastError(0);
        HRESULT hr = S_OK;
        // Calls the plug-in's DevMode directly, so a null parameter pointer can be passed.
        const auto traces = TracesOf([&] { hr = host.Plugin()->DevMode(c.mode, c.param ? &param : nullptr); });
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        char pointer[32];
        // Formats the low 32 bits with %#lx, which prints "0" without a prefix for a null pointer.
        std::snprintf(pointer, sizeof pointer, "%#lx",
                      static_cast<unsigned long>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.param ? &param : nullptr))));
        EXPECT_EQ(traces, (std::vector<std::string>{
                              "ERROR OEMUNI:  DevMode() ERROR_INVALID_PARAMETER.\r\n",
                              std::string("OEMUNI:  \tdwMode = ") + c.modeText + ", pOemDMParam = " + pointer + ".\r\n"}));
        // A rejected call leaves cbBufSize, the held record and the public DEVMODE as they were.
        EXPECT_EQ(param.cbBufSize, 7u);
        EXPECT_EQ(out, before);
        EXPECT_EQ(dm.dmPaperWidth, 1);
    }
}

TEST_P(RenderDevModeTest, PaperSizeFollowsThePaperTable) {
    struct Case {
        SHORT paper, width, length;
        int wantWidth, wantLength;
    };
    // A known paper number takes its table size whatever size is given, for example 8 → 2970 x
    // 4200. Paper 256 and the empty user rows 376 and 393 give 2100 x 2970. Paper 9999 or 0 is
    // matched by size: 2099 x 3299 takes 2100 x 3300, and 1000 x 2413 takes 1048 x 2413. No match,
    // such as 1500 x 2000, or a zero width gives 2100 x 2970.
    const Case cases[] = {
        {9, 2000, 2970, 2100, 2970},   {9, 2100, 2970, 2100, 2970},   {8, 2100, 2970, 2970, 4200},
        {1, 2100, 2970, 2159, 2794},   {357, 0, 0, 1397, 2159},       {20, 0, 0, 1048, 2413},
        {31, 0, 0, 1140, 1620},        {363, 0, 0, 3280, 4530},       {256, 1397, 2159, 2100, 2970},
        {256, 980, 1480, 2100, 2970},  {376, 1, 1, 2100, 2970},       {393, 1, 1, 2100, 2970},
        {9999, 1397, 2159, 1397, 2159}, {0, 1397, 2159, 1397, 2159},  {9999, 1000, 2413, 1048, 2413},
        {9999, 0, 2413, 2100, 2970},   {9999, 2032, 2667, 2032, 2667}, {9999, 2159, 3302, 2159, 3302},
        {9999, 2099, 3299, 2100, 3300}, {9999, 1950, 2700, 1949, 2699}, {9999, 1949, 2699, 1949, 2699},
        {9999, 1760, 2501, 1760, 2500}, {9999, 1759, 2500, 1760, 2500}, {9999, 1099, 2199, 1100, 2200},
        {9999, 500, 2289, 1620, 2290}, {9999, 0, 2289, 2100, 2970},   {9999, 500, 1619, 1140, 1620},
        {9999, 0, 1619, 2100, 2970},   {9999, 1759, 2499, 1760, 2500}, {9999, 2794, 4318, 2794, 4318},
        {9999, 3279, 4529, 3280, 4530}, {9999, 3111, 4572, 3112, 4572}, {9999, 1500, 2000, 2100, 2970},
    };
    Host& host = LoadHost(Build());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paper " << c.paper << ", " << c.width << " x " << c.length);
        EXPECT_EQ(SyncedSize(host, c.paper, c.width, c.length), (std::pair{c.wantWidth, c.wantLength}));
    }
    // The same 2000 x 2970 for paper 9 through MERGE also becomes 2100 x 2970.
    EXPECT_EQ(SyncedSize(host, 9, 2000, 2970, OEMDM_MERGE), (std::pair{2100, 2970})) << "MERGE syncs too";
}

// Runs every test once for kUsbBuild and once for kNetBuild, named by BuildName.
INSTANTIATE_TEST_SUITE_P(, RenderDevModeTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render
