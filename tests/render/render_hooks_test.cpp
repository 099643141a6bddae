// The DDI hook table and the per-PDEV record: which hooks the plug-in hands
// to UNIDRV, how each one reaches UNIDRV's own function, what EnablePDEV
// copies into the private DEVMODE, and the text snapshot of OEMTextOut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/unidrv/host.h"
#include "render/oempdev.h"
#include "tests/render/render_fixture.h"

namespace tz::test::render {
namespace {

using tz::unidrv::Host;
using Ints = std::vector<uint64_t>;

// ---- recording UNIDRV functions ---------------------------------------------

struct DdiCall {
    // The DDI index under which the recording function was entered, so a call that reaches another
    // index's function shows up as a different index.
    ULONG index;
    // Every argument as an integer through AsInt, in declaration order; the defaulted operator==
    // compares index and all arguments, so a forward must pass each argument unchanged.
    Ints args;
    bool operator==(const DdiCall&) const = default;
};
// Lets gtest print a mismatching call readably; arguments are printed in hex, e.g. a scalar at
// position 2 shows as 22b.
void PrintTo(const DdiCall& c, std::ostream* os) {
    *os << "index " << c.index << " (";
    for (uint64_t a : c.args) *os << std::hex << a << ' ';
    *os << ')';
}

// Shared by every recording function and cleared in SetUp and before each hook call, so each check
// sees only the calls of one hook.
std::vector<DdiCall> g_calls;
// Counted by DrawingTextOut; reset in SetUp because the counter outlives each test.
int g_textOutCalls = 0;
// Every pointer argument points into these zeros.
alignas(16) BYTE g_arena[64 * 1024];

// Turns any argument or result into one comparable integer: pointers through uintptr_t, scalars by
// static_cast, so a LONG of -1 becomes 0xFFFFFFFFFFFFFFFF, the value of kMinusOne.
template <typename T>
uint64_t AsInt(T value) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<uint64_t>(value);
}

// What UNIDRV's function for a DDI index answers: a value of its own.
template <typename R>
R UnidrvResult(ULONG index) {
    // Pointers come from the arena's upper half, 16 bytes per index (index 74 ends 1184 bytes past
    // 32768), apart from argument pointers below 4096. Scalars are 0x7000 + index, e.g. 0x700C for
    // index 12, which is never TRUE, so a hook answering 1 itself can't pass for a forward.
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(g_arena + 32768 + 16 * index);
    else
        return static_cast<R>(0x7000 + index);
}

// UNIDRV's function for DDI index `Index`: records every argument.
template <ULONG Index, typename Fn>
struct Recorder;
// Specialised on the function pointer type so that Call has exactly the DDI function's signature
// and can be entered as that index's PFN in a DRVFN table.
template <ULONG Index, typename R, typename... A>
struct Recorder<Index, R (*)(A...)> {
    // Records before answering, so the call is seen even when its result is discarded.
    static R Call(A... args) {
        g_calls.push_back({Index, {AsInt(args)...}});
        return UnidrvResult<R>(Index);
    }
};

// ---- calling a hook ---------------------------------------------------------

// The surfaces of a call: the target of the device context, and others whose
// DEVOBJ has no record (a hook that took its record from one of them could
// not forward).
struct Surfaces {
    // The DEVOBJ whose record holds UNIDRV's functions; target's dhpdev points at it.
    DEVOBJ* devobj = nullptr;
    SURFOBJ target{};
    // An empty DEVOBJ with no record, shared by every other surface.
    DEVOBJ foreign{};
    // Indexed directly by argument position, so a hook may have at most 16 parameters; position 0
    // never uses this array.
    SURFOBJ others[16]{};
    explicit Surfaces(DEVOBJ* d) : devobj(d) {
        target.dhpdev = d;
        for (SURFOBJ& s : others) s.dhpdev = &foreign;
    }
};

// Makes each argument distinct by position: a SURFOBJ* or DHPDEV at position 0 leads to the real
// DEVOBJ, later ones to the foreign DEVOBJ or the arena at 256 bytes per position, and scalars
// become 0x100 * position + 0x2B, e.g. 0x32B at position 3.
template <typename T>
T Argument(Surfaces& s, size_t position) {
    if constexpr (std::is_same_v<T, SURFOBJ*>)
        return position == 0 ? &s.target : &s.others[position];
    else if constexpr (std::is_same_v<T, DHPDEV>)
        return position == 0 ? static_cast<DHPDEV>(s.devobj) : static_cast<DHPDEV>(g_arena + 256 * position);
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(g_arena + 256 * position);
    else
        return static_cast<T>(0x100 * position + 0x2B);
}

struct Outcome {
    Ints passed;               // the arguments given to the hook
    uint64_t result;           // what the hook answered
    // Computed from UnidrvResult without calling a recorder, so comparing it with result shows
    // whether the hook passed UNIDRV's answer back unchanged.
    uint64_t unidrvResult;     // what UNIDRV's function would have answered
};

template <typename Fn>
struct Invoke;
// Specialised on the hook's PFN_Drv type so that Run can turn an untyped PFN into a call with
// correctly typed arguments.
template <typename R, typename... A>
struct Invoke<R (*)(A...)> {
    static Outcome Run(PFN hook, Surfaces& s, ULONG index) { return With(hook, s, index, std::index_sequence_for<A...>{}); }
    template <size_t... I>
    static Outcome With(PFN hook, Surfaces& s, ULONG index, std::index_sequence<I...>) {
        // Arguments are built once and kept in a tuple, so the values recorded in passed are the
        // very ones given to the hook.
        std::tuple<A...> args{Argument<A>(s, I)...};
        Outcome out{{AsInt(std::get<I>(args))...}, 0, AsInt(UnidrvResult<R>(index))};
        // The PFN is cast back to the hook's real signature; calling through any other type would
        // be undefined.
        out.result = AsInt(reinterpret_cast<R (*)(A...)>(hook)(std::get<I>(args)...));
        return out;
    }
};

// ---- the hook table ---------------------------------------------------------

enum class Kind {
    Forward,      // traces its entry only, and hands the call to UNIDRV
    ForwardMore,  // hands the call to UNIDRV; the document, page and band hooks
    True,         // TRUE without UNIDRV: OEMRealizeBrush
    TrueMore,     // TRUE without UNIDRV: OEMSendPage
};

// One row per hook: its slot, its DDI index, the exact trace line it must write first, how it
// behaves, and what it answers without UNIDRV.
struct HookCase {
    // Position both in the plug-in's hook table and in record->UnidrvProcs.
    int pos;
    ULONG index;
    const char* trace;
    Kind kind;
    uint64_t failure;  // the answer when UNIDRV has no function
    Outcome (*run)(PFN, Surfaces&, ULONG);
    PFN unidrv;  // UNIDRV's recording function for the index
};

constexpr uint64_t kNull = 0;
const uint64_t kMinusOne = AsInt(LONG{-1});

// Builds one HookCase from a DDI name: the trace is "OEMUNI:  " + traced + "() entry.\r\n", and
// name selects the PFN_Drv type used both to call the hook and to record UNIDRV's function. traced
// is given apart from name because it must match the plug-in's trace text exactly.
#define HOOK(pos, index, name, traced, kind, failure)                                                         \
    HookCase {                                                                                                \
        pos, index, "OEMUNI:  " traced "() entry.\r\n", Kind::kind, failure, &Invoke<PFN_Drv##name>::Run,     \
            reinterpret_cast<PFN>(&Recorder<index, PFN_Drv##name>::Call)                                     \
    }
// Ordered by position 0 to 28; the hook table test expects the plug-in's table to hold exactly
// these 29 entries in this order.
const HookCase kHooks[HOOK_COUNT] = {
    HOOK(0, 12, RealizeBrush, "OEMRealizeBrush", True, 1),
    HOOK(1, 13, DitherColor, "OEMDitherColor", Forward, 0),
    HOOK(2, 19, CopyBits, "OEMCopyBits", Forward, 0),
    HOOK(3, 18, BitBlt, "OEMBitBlt", Forward, 0),
    HOOK(4, 20, StretchBlt, "OEMStretchBlt", Forward, 0),
    HOOK(5, 23, TextOut, "OEMTextOut", Forward, 0),
    HOOK(6, 14, StrokePath, "OEMStokePath", Forward, 0),
    HOOK(7, 15, FillPath, "OEMFillPath", Forward, 0),
    HOOK(8, 16, StrokeAndFillPath, "OEMStrokeAndFillPath", Forward, 0),
    HOOK(9, 17, Paint, "OEMPaint", Forward, 0),
    HOOK(10, 31, LineTo, "OEMLineTo", Forward, 0),
    HOOK(11, 33, StartPage, "OEMStartPage", ForwardMore, 0),
    HOOK(12, 32, SendPage, "OEMSendPage", TrueMore, 1),
    HOOK(13, 24, Escape, "OEMEscape", Forward, 0),
    HOOK(14, 35, StartDoc, "OEMStartDoc", ForwardMore, 0),
    HOOK(15, 34, EndDoc, "OEMEndDoc", ForwardMore, 0),
    HOOK(16, 58, NextBand, "OEMNextBand", ForwardMore, 0),
    HOOK(17, 57, StartBanding, "OEMStartBanding", ForwardMore, 0),
    HOOK(18, 26, QueryFont, "OEMQueryFont", Forward, kNull),
    HOOK(19, 27, QueryFontTree, "OEMQueryFontTree", Forward, kNull),
    HOOK(20, 28, QueryFontData, "OEMQueryFontData", Forward, kMinusOne),
    HOOK(21, 53, QueryAdvanceWidths, "OEMQueryAdvanceWidths", Forward, 0),
    HOOK(22, 47, FontManagement, "OEMFontManagement", Forward, 0),
    HOOK(23, 37, GetGlyphMode, "OEMGetGlyphMode", Forward, 0),
    HOOK(24, 69, StretchBltROP, "OEMStretchBltROP", Forward, 0),
    HOOK(25, 70, PlgBlt, "OEMPlgBlt", Forward, 0),
    HOOK(26, 74, TransparentBlt, "OEMTransparentBlt", Forward, 0),
    HOOK(27, 71, AlphaBlend, "OEMAlphaBlend", Forward, 0),
    HOOK(28, 68, GradientFill, "OEMGradientFill", Forward, 0),
};
#undef HOOK

// Entries of indexes that the plug-in does not hook; calling one records a
// call the test does not expect.
std::vector<DRVFN> ForeignEntries() {
    // Indexes 0, 1, 59 and 93 with recorders of unrelated signatures; the plug-in must leave them
    // out of its record, and any call to one adds an entry that breaks the g_calls comparison.
    return {DRVFN{0, reinterpret_cast<PFN>(&Recorder<0, PFN_DrvPaint>::Call)},
            DRVFN{1, reinterpret_cast<PFN>(&Recorder<1, PFN_DrvTextOut>::Call)},
            DRVFN{59, reinterpret_cast<PFN>(&Recorder<59, PFN_DrvBitBlt>::Call)},
            DRVFN{93, reinterpret_cast<PFN>(&Recorder<93, PFN_DrvStartPage>::Call)}};
}

// The per-PDEV record left in the host's DEVOBJ by the plug-in's EnablePDEV.
POEMPDEV RecordOf(Host& host) { return static_cast<POEMPDEV>(host.DevObj().pdevOEM); }

class RenderHooksTest : public RenderBuildTest {
protected:
    void SetUp() override {
        RenderBuildTest::SetUp();
        g_calls.clear();
        g_textOutCalls = 0;
    }
};

// Checks the table that OEMEnableDriver hands to UNIDRV: version, count, the DDI index at each
// position, and that no two positions share a function.
TEST_P(RenderHooksTest, EnableDriverHandsOverTheHookTable) {
    Host& host = LoadHost(Build());
    HRESULT hr = E_FAIL;
    // TracesOf collects the trace lines written during the call; only the entry line may appear.
    const auto traces = TracesOf([&] { hr = host.EnableDriver(); });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(traces, std::vector<std::string>{"OEMUNI:  OEMEnableDriver() entry.\r\n"});
    const DRVENABLEDATA& table = host.PluginTable();
    EXPECT_EQ(table.iDriverVersion, 0x00010000u);
    // Asserted, because the loop below reads pdrvfn at positions up to 28.
    ASSERT_EQ(table.c, 29u);
    ASSERT_NE(table.pdrvfn, nullptr);
    std::vector<PFN> seen;
    for (const HookCase& h : kHooks) {
        EXPECT_EQ(table.pdrvfn[h.pos].iFunc, h.index) << "position " << h.pos;
        EXPECT_NE(table.pdrvfn[h.pos].pfn, nullptr);
        seen.push_back(table.pdrvfn[h.pos].pfn);
    }
    // Sorting puts equal pointers side by side, so adjacent_find finds any function used at two
    // positions.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "every hook is a function of its own";
}

// Every hook against a UNIDRV table: the full one, the same in another order
// with entries the plug-in does not hook, one with every other function
// missing, and an empty one.
TEST_P(RenderHooksTest, EveryHookReachesUnidrvsFunctionForItsIndex) {
    struct Table {
        const char* name;
        std::vector<DRVFN> entries;
        std::vector<bool> present;  // by hook position
    };
    std::vector<Table> tables(4);
    tables[0].name = "full";
    tables[1].name = "shuffled";
    tables[2].name = "partial";
    tables[3].name = "empty";
    for (const HookCase& h : kHooks) {
        tables[0].entries.push_back({h.index, h.unidrv});
        // Inserting at the front reverses the hook order, so the plug-in must look entries up by
        // index, not by position.
        tables[1].entries.insert(tables[1].entries.begin(), DRVFN{h.index, h.unidrv});
        // Odd positions only: 14 of the 29 hooks have a UNIDRV function, the other 15 must fail.
        if (h.pos % 2 == 1) tables[2].entries.push_back({h.index, h.unidrv});
        tables[0].present.push_back(true);
        tables[1].present.push_back(true);
        tables[2].present.push_back(h.pos % 2 == 1);
        tables[3].present.push_back(false);
    }
    for (const DRVFN& e : ForeignEntries()) {
        // Each foreign entry goes in at offset 7, among the hooked entries rather than at either
        // end.
        tables[1].entries.insert(tables[1].entries.begin() + 7, e);
        // In the partial table the foreign entries come ahead of every hooked entry.
        tables[2].entries.insert(tables[2].entries.begin(), e);
    }

    Host& host = LoadHost(Build());
    // One OEMEnableDriver, then one PDEV per table on the same host, disabled at the end of each
    // pass.
    ASSERT_EQ(host.EnableDriver(), S_OK);
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        ASSERT_EQ(host.EnablePDEV(&table.entries), S_OK);
        POEMPDEV record = RecordOf(host);
        ASSERT_NE(record, nullptr);
        // Each slot holds the recorder for its own index, or null when the table lacks that index.
        for (const HookCase& h : kHooks)
            EXPECT_EQ(record->UnidrvProcs[h.pos], table.present[h.pos] ? h.unidrv : nullptr) << "slot " << h.pos;

        // Only position 0 surfaces and DHPDEVs lead to the DEVOBJ with the record.
        Surfaces surfaces(&host.DevObj());
        for (const HookCase& h : kHooks) {
            SCOPED_TRACE(h.trace);
            PFN hook = host.Hook(h.index);
            ASSERT_NE(hook, nullptr);
            g_calls.clear();
            // Cleared so that the last-error checks below see only what the hook set.
            SetLastError(0);
            Outcome out;
            const auto traces = TracesOf([&] { out = h.run(hook, surfaces, h.index); });
            const DWORD lastError = GetLastError();

            ASSERT_FALSE(traces.empty());
            EXPECT_EQ(traces[0], h.trace);
            // Forward and True hooks write only the entry line; the More kinds may add lines after
            // it.
            if (h.kind == Kind::Forward || h.kind == Kind::True) {
                EXPECT_EQ(traces.size(), 1u);
            }

            // OEMRealizeBrush and OEMSendPage answer TRUE themselves; UNIDRV's function is not
            // reached even when the table has it.
            if (h.kind == Kind::True || h.kind == Kind::TrueMore) {
                EXPECT_EQ(out.result, 1u) << "TRUE";
                EXPECT_TRUE(g_calls.empty()) << "UNIDRV's function is not called";
                if (h.kind == Kind::True) {
                    EXPECT_EQ(lastError, 0u);
                }
            } else if (table.present[h.pos]) {
                // Exactly one call, to the function for this hook's index, with the very arguments
                // the hook was given; a hook that took its record from another surface could not
                // have reached it.
                EXPECT_EQ(g_calls, (std::vector<DdiCall>{{h.index, out.passed}}));
                EXPECT_EQ(out.result, out.unidrvResult);
                // The document and page hooks do more, which may leave a last error of its own.
                if (h.kind == Kind::Forward) {
                    EXPECT_EQ(lastError, 0u);
                }
            } else {
                // Without UNIDRV's function: no call, the failure value from kHooks (0, null or
                // -1) and ERROR_NOT_SUPPORTED as the last error.
                EXPECT_TRUE(g_calls.empty());
                EXPECT_EQ(out.result, h.failure);
                EXPECT_EQ(lastError, ERROR_NOT_SUPPORTED);
            }
        }
        // Releases this table's record before the next table's EnablePDEV.
        ASSERT_EQ(host.DisablePDEV(), S_OK);
    }
}

// Which of the public DEVMODE, the private DEVMODE and GDIINFO EnablePDEV is
// given decides what it copies and traces.
TEST_P(RenderHooksTest, EnablePdevCopiesIntoThePrivateDevmode) {
    // Lines for the public DEVMODE set below; paper 256 is traced with its width and length,
    // 980x1480.
    const std::vector<std::string> publicLines = {
        "OEMUNI:  <<< pPublicDM >>> \r\n",
        "OEMUNI:  -->Orient:2, Copies:3, Collate:1 \r\n",
        "OEMUNI:  -->Tray:15, Size:256 ( 980x1480mm) \r\n",
    };
    const std::vector<std::string> gdiLines = {
        "OEMUNI:  <<< pGdiInfo >>> \r\n",
        "OEMUNI:  -->ulHorzSize=203200, ulVertSize=-288 \r\n",
        "OEMUNI:  -->ulHorzRes=4800, ulVertRes=6814\r\n",
        "OEMUNI:  -->ulLogPixelsX=600, ulLogPixelsY=1200\r\n",
        "OEMUNI:  -->ulAspectX=100, ulAspectY=200, ulAspectXY=224\r\n",
        "OEMUNI:  -->xStyleStep=1, ulAspectY=2, denStyleStep=3\r\n",
        "OEMUNI:  -->ptlPhysOffset xy(100,118)\r\n",
    };
    GDIINFO gdi{};
    // The plug-in traces this field inverted, so the line reads 203200.
    gdi.ulHorzSize = ~203200u;  // micrometres, stored inverted
    // Also traced inverted: ~287 as a signed 32-bit value is -288, the value in gdiLines.
    gdi.ulVertSize = 287;       // millimetres
    gdi.ulHorzRes = 4800;
    gdi.ulVertRes = 6814;
    gdi.ulLogPixelsX = 600;
    gdi.ulLogPixelsY = 1200;
    gdi.ulAspectX = 100;
    gdi.ulAspectY = 200;
    gdi.ulAspectXY = 224;
    gdi.xStyleStep = 1;
    gdi.yStyleStep = 2;
    gdi.denStyleStep = 3;
    gdi.ptlPhysOffset = {100, 118};

    // Bits 0, 1 and 2 of combo choose public DEVMODE, private DEVMODE and GDIINFO, covering all 8
    // cases; e.g. combo 5 has public and GDIINFO but no private DEVMODE.
    for (int combo = 0; combo < 8; ++combo) {
        const bool withPublic = combo & 1, withPrivate = combo & 2, withGdi = combo & 4;
        SCOPED_TRACE(testing::Message() << "public " << withPublic << ", private " << withPrivate << ", GDIINFO "
                                        << withGdi);
        // A host of its own per case, not LoadHost and without OpenPrinter, destroyed at the end
        // of each pass.
        Host host;
        ASSERT_TRUE(host.Load(Build().path)) << host.Error();
        DWORD size = 0;
        ASSERT_EQ(host.DevModeSize(size), S_OK);
        std::vector<BYTE>& oem = host.PrivateDevmode();
        // A non-zero pattern repeating every 61 bytes, so a zero written by the plug-in or a byte
        // written at another offset shows as a difference.
        for (size_t i = 0; i < oem.size(); ++i) oem[i] = static_cast<BYTE>(0x80 + i % 61);
        const std::vector<BYTE> before = oem;

        DEVMODEW& dm = host.PublicDevmode();
        dm.dmOrientation = 2;
        dm.dmCopies = 3;
        dm.dmCollate = 1;
        dm.dmDefaultSource = 15;
        dm.dmPaperSize = 256;
        dm.dmPaperWidth = 980;
        dm.dmPaperLength = 1480;
        // Nulling the DEVOBJ's pointers is how a case lacks a DEVMODE; the buffers themselves stay
        // filled.
        if (!withPublic) host.DevObj().pPublicDM = nullptr;
        if (!withPrivate) host.DevObj().pOEMDM = nullptr;

        HRESULT hr = E_FAIL;
        const auto traces = TracesOf([&] { hr = host.EnablePDEV(nullptr, withGdi ? &gdi : nullptr); });
        EXPECT_EQ(hr, S_OK);
        POEMPDEV record = RecordOf(host);
        ASSERT_NE(record, nullptr) << "the record is made whatever is missing";
        // A new record starts with no snapshot and no text drawn.
        EXPECT_EQ(record->pTextSnapshot, nullptr);
        EXPECT_EQ(record->bTextDrawn, 0);

        std::vector<std::string> expectedTraces = {"OEMUNI:  OEMEnablePDEV() entry.\r\n"};
        if (withPublic) expectedTraces.insert(expectedTraces.end(), publicLines.begin(), publicLines.end());
        if (withGdi) {
            expectedTraces.insert(expectedTraces.end(), gdiLines.begin(), gdiLines.end());
            // The extra line reports the resolution copied into the private DEVMODE, written only
            // when both GDIINFO and the private DEVMODE exist.
            if (withPrivate) expectedTraces.push_back("OEMUNI:  -->ulHorzRes=4800, ulVertRes=6814 (pOemDM)\r\n");
        } else {
            expectedTraces.push_back("OEMUNI:  pGdiInfo is NULL\r\n");
        }
        EXPECT_EQ(traces, expectedTraces);

        // Only these fields may change: without GDIINFO the resolution becomes 0, and the paper
        // width and length are copied only when the public DEVMODE exists too.
        std::vector<BYTE> expected = before;
        if (withPrivate) {
            PutDword(expected.data(), 12, withGdi ? 4800 : 0);  // ulHorzRes
            PutDword(expected.data(), 16, withGdi ? 6814 : 0);  // ulVertRes
            if (withPublic) {
                PutShort(expected.data(), 102, 980);   // UserWidth
                PutShort(expected.data(), 104, 1480);  // UserLength
            }
        }
        EXPECT_EQ(Differences(oem, expected), "");
        EXPECT_EQ(host.DisablePDEV(), S_OK);
    }
}

// UNIDRV's DrvTextOut: draws into the band by inverting its first and last byte.
BOOL DrawingTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    // Lets a test see that the hook forwarded to this function.
    ++g_textOutCalls;
    auto* bits = static_cast<BYTE*>(pso->pvBits);
    // Inverting the first and last byte marks the band as drawn; band(n) starts with 0, so byte 0
    // becomes 0xFF.
    bits[0] = static_cast<BYTE>(~bits[0]);
    bits[pso->cjBits - 1] = static_cast<BYTE>(~bits[pso->cjBits - 1]);
    // An answer no hook makes itself, so the hook must return UNIDRV's result unchanged.
    return 0x55;
}

TEST_P(RenderHooksTest, TextOutKeepsASnapshotOfTheBandOnlyWhileBanding) {
    // The host's UNIDRV table with only DrvTextOut, index 23, replaced by the drawing function.
    std::vector<DRVFN> unidrv = tz::unidrv::UnidrvDdiTable();
    for (DRVFN& e : unidrv)
        if (e.iFunc == 23) e.pfn = reinterpret_cast<PFN>(&DrawingTextOut);
    Host& host = LoadHost(Build());
    ASSERT_EQ(host.EnableDriver(), S_OK);
    ASSERT_EQ(host.EnablePDEV(&unidrv), S_OK);
    POEMPDEV record = RecordOf(host);
    ASSERT_NE(record, nullptr);
    // Indexes 23, 57 and 33 are DrvTextOut, DrvStartBanding and DrvStartPage, as in kHooks.
    const auto textOut = reinterpret_cast<PFN_DrvTextOut>(host.Hook(23));
    const auto startBanding = reinterpret_cast<PFN_DrvStartBanding>(host.Hook(57));
    const auto startPage = reinterpret_cast<PFN_DrvStartPage>(host.Hook(33));
    ASSERT_NE(textOut, nullptr);

    // A band surface of n bytes whose contents tell each byte apart.
    auto band = [&](size_t n) {
        std::vector<BYTE> bits(n);
        // The shifts make each 256-byte block differ from the last, e.g. byte 256 is 1 where i %
        // 256 would give 0, so a copy from a shifted offset would not match; byte 0 is 0.
        for (size_t i = 0; i < n; ++i) bits[i] = static_cast<BYTE>(i ^ (i >> 8) ^ (i >> 16));
        return bits;
    };
    auto surfaceOf = [&](std::vector<BYTE>& bits) {
        SURFOBJ so{};
        // dhpdev leads to the DEVOBJ that holds the record.
        so.dhpdev = &host.DevObj();
        so.pvBits = bits.data();
        so.cjBits = static_cast<ULONG>(bits.size());
        return so;
    };
    auto draw = [&](SURFOBJ& so) {
        // DrawingTextOut reads only pso, so every other argument is null.
        return textOut(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D);
    };

    // Outside banding: drawn, forwarded, nothing kept.
    std::vector<BYTE> bits = band(1000);
    SURFOBJ so = surfaceOf(bits);
    EXPECT_EQ(draw(so), 0x55);
    EXPECT_EQ(g_textOutCalls, 1);
    // bTextDrawn is set by each text call, even without banding.
    EXPECT_EQ(record->bTextDrawn, 1);
    EXPECT_EQ(record->pTextSnapshot, nullptr);

    // StartPage alone does not start banding.
    ASSERT_EQ(startPage(&so), TRUE);
    EXPECT_EQ(record->bBanding, 0);
    POINTL origin{0, 0};
    // StartBanding makes the snapshot, zeroed, and resets bTextDrawn for the new band.
    ASSERT_EQ(startBanding(&so, &origin), TRUE);
    ASSERT_NE(record->pTextSnapshot, nullptr);
    BYTE* snapshot = record->pTextSnapshot;
    EXPECT_EQ(record->bTextDrawn, 0);
    EXPECT_EQ(record->bBanding, 1);
    // The snapshot is 7,000,000 bytes, all zero before any text is drawn.
    EXPECT_TRUE(std::all_of(snapshot, snapshot + 7000000, [](BYTE b) { return b == 0; }));

    // While banding: the snapshot is the band as UNIDRV left it.
    bits = band(100000);
    so = surfaceOf(bits);
    EXPECT_EQ(draw(so), 0x55);
    EXPECT_EQ(record->bTextDrawn, 1);
    // The first 100,000 bytes match the band after drawing; bytes past the band stay zero.
    EXPECT_EQ(std::memcmp(snapshot, bits.data(), bits.size()), 0);
    EXPECT_EQ(snapshot[0], static_cast<BYTE>(~0u)) << "taken after UNIDRV drew";
    EXPECT_TRUE(std::all_of(snapshot + bits.size(), snapshot + 7000000, [](BYTE b) { return b == 0; }));

    // A band larger than the snapshot: only the snapshot's 7,000,000 bytes.
    bits = band(7000000 + 4096);
    // 7,004,096 bytes: the copy stops at the snapshot's 7,000,000 bytes.
    so = surfaceOf(bits);
    EXPECT_EQ(draw(so), 0x55);
    EXPECT_EQ(std::memcmp(snapshot, bits.data(), 7000000), 0);

    // The next band keeps the buffer and clears it.
    ASSERT_EQ(startBanding(&so, &origin), TRUE);
    // The same pointer: one buffer serves every band of the PDEV.
    EXPECT_EQ(record->pTextSnapshot, snapshot);
    EXPECT_EQ(record->bTextDrawn, 0);
    EXPECT_TRUE(std::all_of(snapshot, snapshot + 7000000, [](BYTE b) { return b == 0; }));
    // DisablePDEV releases the buffer (the sanitizer build sees a leak otherwise).
    EXPECT_EQ(host.DisablePDEV(), S_OK);
}

TEST_P(RenderHooksTest, DisablePdevWithoutRecordReturnsQuietly) {
    Host& host = LoadHost(Build());
    // A DEVOBJ with no record: OEMDisablePDEV must still answer S_OK with only its entry line, as
    // it must for a null DEVOBJ.
    DEVOBJ devobj{};
    devobj.dwSize = sizeof devobj;
    HRESULT hr = E_FAIL;
    auto traces = TracesOf([&] { hr = host.Plugin()->DisablePDEV(&devobj); });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(traces, std::vector<std::string>{"OEMUNI:  OEMDisablePDEV() entry.\r\n"});
    traces = TracesOf([&] { hr = host.Plugin()->DisablePDEV(nullptr); });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(traces, std::vector<std::string>{"OEMUNI:  OEMDisablePDEV() entry.\r\n"});
}

// ResetPDEV between an old and a new PDEV must not carry the text state across.
TEST_P(RenderHooksTest, ResetPdevCarriesNothingOver) {
    Host& host = LoadHost(Build());
    ASSERT_EQ(host.EnableDriver(), S_OK);
    ASSERT_EQ(host.EnablePDEV(), S_OK);
    POEMPDEV old = RecordOf(host);
    ASSERT_NE(old, nullptr);
    SURFOBJ so{};
    so.dhpdev = &host.DevObj();
    // Text drawn on the old PDEV sets its bTextDrawn; without banding nothing else is kept.
    reinterpret_cast<PFN_DrvTextOut>(host.Hook(23))(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, 0);
    ASSERT_EQ(old->bTextDrawn, 1);

    // A second device context beside the first, as UNIDRV has them on a reset.
    DEVOBJ fresh = host.DevObj();
    std::vector<DRVFN> unidrv = tz::unidrv::UnidrvDdiTable();
    // The UNIDRV table for the second PDEV, enabled directly on the plug-in so that the host's own
    // PDEV stays in place.
    DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5, static_cast<ULONG>(unidrv.size()), unidrv.data()};
    DEVINFO devinfo{};
    PDEVOEM made = nullptr;
    ASSERT_EQ(host.Plugin()->EnablePDEV(&fresh, nullptr, 0, nullptr, 0, nullptr, sizeof devinfo, &devinfo, &ded, &made),
              S_OK);
    // The copy still held the old record; replacing it gives the two DEVOBJs records of their own.
    fresh.pdevOEM = made;
    HRESULT hr = E_FAIL;
    // The host's DEVOBJ is passed as the old PDEV and fresh as the new one.
    const auto traces = TracesOf([&] { hr = host.Plugin()->ResetPDEV(&host.DevObj(), &fresh); });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(traces, std::vector<std::string>{"OEMUNI:  OEMResetPDEV() entry.\r\n"});
    // The new record keeps its 0 and the old one its 1.
    EXPECT_EQ(static_cast<POEMPDEV>(made)->bTextDrawn, 0);
    EXPECT_EQ(old->bTextDrawn, 1);
    // fresh is not the host's DEVOBJ, so its record is released here through the plug-in directly.
    EXPECT_EQ(host.Plugin()->DisablePDEV(&fresh), S_OK);
}

// Runs every test once per build, named Usb and Net by BuildName; the empty first argument gives
// the suite no prefix.
INSTANTIATE_TEST_SUITE_P(, RenderHooksTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render
