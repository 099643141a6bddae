/*
 * Turns each rendered band into 1-bit ink planes and appends them to two temporary BMP files, one
 * black and one colour. BandedPageGeometry lays a band out wide, or turned when it is at least as
 * tall as it is wide. SaveMonoBmp mirrors or turns a mono band into a single black plane.
 * SaveColorBmp has ColorSeparator decide, pixel by pixel, between black and colour ink; it uses a
 * memoised hue and lightness test and the 4 x 4 DitherMatrix, and can split the rows over several
 * runs. CreatePlaneFile writes each file's header before any band is appended. AppendBandPlanes
 * queues a band's writes on a task in the job record and first finishes the previous band's task,
 * so bands land in order.
 */
#include "render/band_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/debug_trace.h"
#include "platform/machine/files.h"
#include "platform/text/text.h"
#include "render/job_state.h"
#include "render/oempdev.h"
#include "render/page_raster.h"
#include "render/rotate_toner.h"
#include "render/side_by_side.h"

// Row y of a band uses entries (y % 4) * 4 to (y % 4) * 4 + 3, and pixel x uses entry x & 3 of
// that row.
const BYTE DitherMatrix[16] = {56, 168, 104, 40, 120, 200, 248, 184, 152, 216, 232, 136, 8, 72, 88, 24};

namespace {

// Temp files are opened as themselves: a link planted at the name is
// replaced, never written through.
constexpr DWORD kTempFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// Little-endian, as BMP fields are: 0x4D42 is stored as 0x42, 0x4D.
void PutWord(BYTE* p, uint16_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void PutDword(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Rows of a 24-bit band.
inline LONG ColorBandStride(LONG cx) { return (cx * 24 + 31) / 32 * 4; }

// An 8 x 8 bit block turned: byte r of `rows` (row r, pixel c in bit 7 - c)
// becomes byte c of the result (row c, pixel r in bit 7 - r).
inline void TurnBlock(const BYTE (&rows)[8], BYTE (&out)[8]) {
    // Row 0 goes into the top byte, so byte order in the word follows bit order in a byte, where
    // bit 7 is the first pixel.
    uint64_t x = 0;
    for (int r = 0; r < 8; ++r) x |= static_cast<uint64_t>(rows[r]) << (56 - 8 * r);
    x = Transpose8(x);
    for (int c = 0; c < 8; ++c) out[c] = static_cast<BYTE>(x >> (56 - 8 * c));
}

// Darkening and inversion of a band's plane rows (bit 1 white in, bit 1
// printed out). The records start afresh with every band.
void Darken(BYTE* plane, LONG stride, LONG rows, SHORT brightness) {
    const size_t s = static_cast<size_t>(stride);
    // The two earlier-row records start all 0xFF, which is white on input, so the band's first row
    // has no dark rows above it.
    if (brightness == 1 || brightness == 2) {
        std::vector<BYTE> oneUp(s, 0xFF);
        std::vector<BYTE> twoUp(s, 0xFF);
        for (LONG y = 0; y < rows; ++y)
            DarkenRow(plane + static_cast<size_t>(y) * s, s, brightness, oneUp.data(), twoUp.data(),
                      [](BYTE, unsigned t) { return static_cast<BYTE>(~t); });
        return;
    }
    // Normal, and any value the setting does not know.
    const size_t all = s * static_cast<size_t>(rows);
    // A plain inversion: an input byte 0xF0 (four white pixels, then four dark) becomes 0x0F.
    for (size_t i = 0; i < all; ++i) plane[i] = static_cast<BYTE>(~plane[i]);
}

// The bits past the plane's width are not paper: they are never printed
// (the copy leaves them 0, which the inversion would turn into black).
void ClearPadding(BYTE* plane, LONG stride, LONG rows, LONG width) {
    // A width that fills every byte of the stride leaves no padding to clear.
    if (width >= stride * 8) return;
    const size_t s = static_cast<size_t>(stride);
    const size_t full = static_cast<size_t>(width / 8);
    // For width 10 and stride 4: full is 1, and keep is 0xFF00 >> 2 truncated to 0xC0. Pixels 8
    // and 9 survive in byte 1, and bytes 2 and 3 become 0.
    const BYTE keep = static_cast<BYTE>(0xFF00 >> (width % 8));
    for (LONG y = 0; y < rows; ++y) {
        BYTE* row = plane + static_cast<size_t>(y) * s;
        size_t j = full;
        if (width % 8 != 0) row[j++] &= keep;
        std::memset(row + j, 0, s - j);
    }
}

}  // namespace

// ---- page geometry ------------------------------------------------------------

bool IsColorJob(PDEVOBJ pdevobj) {
    const DEVMODEW* pdm = PublicDevmode(pdevobj);
    // With no public devmode the job counts as mono.
    return pdm != nullptr && pdm->dmColor == DMCOLOR_COLOR;
}

SHORT BandedPaperSize(const OEMDEV* dm, const DEVMODEW* pdm) {
    // Zoom option 1 puts the zoom paper size in place of the devmode's; with neither devmode the
    // size is 0.
    if (dm != nullptr && dm->ZoomOptions == 1) return dm->ZoomPaperSize;
    return pdm != nullptr ? pdm->dmPaperSize : 0;
}

// The longer side becomes the plane width and the shorter side the band's rows. For example, cx
// 4960 and cy 64 give a wide band: width 4960, bandRows 64, height 64 * bands. A square band
// counts as tall.
BandedGeometry BandedPageGeometry(PDEVOBJ pdevobj, LONG cx, LONG cy) {
    BandedGeometry g;
    // Negative sizes are clamped, so they give an empty band rather than a negative stride.
    cx = std::max<LONG>(cx, 0);
    cy = std::max<LONG>(cy, 0);
    g.tall = cy >= cx;
    g.width = g.tall ? cy : cx;
    g.bandRows = g.tall ? cx : cy;
    g.stride = StrideOf(g.width);
    const OEMDEV* dm = PrivateDevmode(pdevobj);
    g.bands = BandCount(IsColorJob(pdevobj), dm != nullptr ? dm->PrintQuality : 0,
                        BandedPaperSize(dm, PublicDevmode(pdevobj)));
    g.height = g.bandRows * g.bands;
    return g;
}

// ---- plane files --------------------------------------------------------------

std::u16string PlaneFileName(PlaneFile which) {
    WCHAR windows[MAX_PATH + 1] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
#if defined(TZ9050LB_NET)
    const WCHAR* format = which == PlaneFile::Black ? u"%s\\Temp\\NicTempRedelseFile.bmp" : u"%s\\Temp\\NicTempRedFile.bmp";
#else
    const WCHAR* format = which == PlaneFile::Black ? u"%s\\Temp\\TempRedelseFile.bmp" : u"%s\\Temp\\TempRedFile.bmp";
#endif
    std::u16string path = tz::text::Format(format, windows);
    // Truncated to 259 characters, so the name plus its terminator fits MAX_PATH.
    if (path.size() > MAX_PATH - 1) path.resize(MAX_PATH - 1);  // a buffer of 260 characters
    return path;
}

std::array<BYTE, PLANE_HEADER_BYTES> PlaneFileHeader(LONG width, LONG height) {
    std::array<BYTE, PLANE_HEADER_BYTES> h{};
    // Only bytes for the given height are counted, and the callers pass the whole page's height. A
    // positive BMP height means the rows are stored bottom-up.
    const auto bytes = static_cast<uint32_t>(StrideOf(width)) * static_cast<uint32_t>(height);
    PutWord(&h[0], 0x4D42);  // "BM"
    PutDword(&h[2], static_cast<uint32_t>(PLANE_HEADER_BYTES) + bytes);
    PutDword(&h[10], static_cast<uint32_t>(PLANE_HEADER_BYTES));
    PutDword(&h[14], 40);
    PutDword(&h[18], static_cast<uint32_t>(width));
    PutDword(&h[22], static_cast<uint32_t>(height));
    PutWord(&h[26], 1);
    PutWord(&h[28], 1);
    // Compression, image size, resolutions and colour counts stay 0.
    h[54] = h[55] = h[56] = 0xFF;  // palette entry 0 white, entry 1 black
    return h;
}

void CreatePlaneFile(PlaneFile which, LONG width, LONG height) {
    const std::u16string path = PlaneFileName(which);
    // CREATE_ALWAYS empties any earlier page's file. Share mode 0 keeps other opens out while the
    // header is written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, kTempFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;  // the page writer finds out
    const auto header = PlaneFileHeader(width, height);
    DWORD written = 0;
    WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
    CloseHandle(file);
}

void AppendToPlaneFile(PlaneFile which, const BYTE* data, size_t bytes) {
    const std::u16string path = PlaneFileName(which);
    // OPEN_ALWAYS plus the seek to the end appends after the header and after the bands already
    // written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, kTempFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;  // the plane ends short; missing rows read as white
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(bytes), &written, nullptr);
    CloseHandle(file);
}

void FinishPlaneAppends(POEMPDEV record) {
    // A record with no pending task is a no-op.
    if (record == nullptr || record->pPlaneAppend == nullptr) return;
    delete record->pPlaneAppend;  // waits for it
    // Cleared, so a later call neither waits again nor deletes twice.
    record->pPlaneAppend = nullptr;
}

namespace {

// A band's planes to the plane files, colour (when there is one) before
// black, after the bands before it; without a record, at once.
void AppendBandPlanes(POEMPDEV record, Block color, Block black, size_t bytes) {
    // The previous band's writes must end first: each append opens the file with share mode 0, and
    // band order in the file is page order.
    FinishPlaneAppends(record);
    // The shared pair owns both blocks, so the lambda can be copied and the blocks live until the
    // last write ends.
    auto planes = std::make_shared<std::pair<Block, Block>>(std::move(color), std::move(black));
    auto append = [planes, bytes] {
        if (planes->first) AppendToPlaneFile(PlaneFile::Color, planes->first.get(), bytes);
        AppendToPlaneFile(PlaneFile::Black, planes->second.get(), bytes);
    };
    // With no record, or when the task cannot be allocated, the append runs on this thread before
    // returning.
    if (record != nullptr) record->pPlaneAppend = new (std::nothrow) TaskBeside(append);
    if (record == nullptr || record->pPlaneAppend == nullptr) append();
}

}  // namespace

HANDLE OpenPlaneFile(PlaneFile which) {
    const std::u16string path = PlaneFileName(which);
    // OPEN_ALWAYS creates a missing file empty rather than failing; the caller closes the handle.
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, kTempFlags, nullptr);
}

// ---- band converters ----------------------------------------------------------

void ConvertMonoBand(const BYTE* bits, size_t bytes, LONG cx, LONG cy, SHORT brightness, BYTE* plane,
                     LONG planeStride) {
    if (cx <= 0 || cy <= 0) return;
    const bool tall = cy >= cx;
    const LONG bandStride = StrideOf(cx);
    // Rows are bounded by the bytes the surface holds. For example, cy 64, a 620-byte stride and
    // 31000 bytes give rows 50, so rows 50 to 63 become white below.
    const LONG rows = static_cast<LONG>(std::min<size_t>(static_cast<size_t>(cy), bytes / static_cast<size_t>(bandStride)));
    const size_t ps = static_cast<size_t>(planeStride);
    if (!tall) {
        // Each row mirrored: plane pixel x is band pixel cx - 1 - x (the
        // plane's stride is the band's: both are cx wide).
        const Block scratch = AllocBytes(static_cast<size_t>(bandStride), 0);
        if (!scratch) return;
        for (LONG y = 0; y < rows; ++y) {
            BYTE* row = plane + static_cast<size_t>(y) * ps;
            std::memcpy(row, bits + static_cast<size_t>(y) * static_cast<size_t>(bandStride),
                        static_cast<size_t>(std::min(bandStride, planeStride)));
            ReverseRowPixels(row, cx, scratch.get());
        }
        // Rows that the surface does not hold are white.
        for (LONG y = rows; y < cy; ++y) std::memset(plane + static_cast<size_t>(y) * ps, 0xFF, ps);
        Darken(plane, planeStride, cy, brightness);
        ClearPadding(plane, planeStride, cy, cx);
        return;
    }
    // Turned: plane row x pixel y is band row y pixel x, 8 x 8 pixels a step.
    // Rows that the surface does not hold, and those past the band, are white.
    for (LONG y0 = 0; y0 < cy; y0 += 8) {
        const size_t outByte = static_cast<size_t>(y0 / 8);
        // Band rows past the plane stride's eight-pixel capacity are dropped.
        if (static_cast<LONG>(outByte) >= planeStride) break;
        for (LONG bx = 0; bx * 8 < cx; ++bx) {
            BYTE block[8];
            for (int r = 0; r < 8; ++r)
                block[r] = y0 + r < rows ? bits[static_cast<size_t>(y0 + r) * static_cast<size_t>(bandStride) +
                                                static_cast<size_t>(bx)]
                                         : BYTE{0xFF};
            BYTE turned[8];
            TurnBlock(block, turned);
            // The last block of a width not divisible by 8 writes only the plane rows that exist.
            for (int c = 0; c < 8 && bx * 8 + c < cx; ++c)
                plane[static_cast<size_t>(bx * 8 + c) * ps + outByte] = turned[c];
        }
    }
    // Turned, the plane has cx rows that are cy pixels wide.
    Darken(plane, planeStride, cx, brightness);
    ClearPadding(plane, planeStride, cx, cy);
}

ColorSeparator::ColorSeparator(const SeparationSettings& settings) : settings_(settings) {
    // A gamma table, truncated. For example, gamma 2.0 maps 128 to 255 * 0.502^2, about 64.3,
    // giving 64.
    for (int c = 0; c < 256; ++c)
        curve_[static_cast<size_t>(c)] = static_cast<BYTE>(static_cast<int>(255.0 * std::pow(c / 255.0, settings.gamma)));
}

ColorSeparator::Channels ColorSeparator::Test(BYTE r8, BYTE g8, BYTE b8) const {
    Channels c{r8, g8, b8};
    if (settings_.contrast) {
        c.r = curve_[r8];
        c.g = curve_[g8];
        c.b = curve_[b8];
    }
    // d is the tested channel: red, or green when greenBlack. Blue and the remaining channel give
    // lo and hi.
    c.d = settings_.greenBlack ? c.g : c.r;
    const int other = settings_.greenBlack ? c.r : c.g;
    c.lo = std::min(other, c.b);
    const int hi = std::max(other, c.b);
    // The weights add up to 256, so white (255, 255, 255) gives luminance 255.
    c.luminance = static_cast<BYTE>((76 * c.r + 150 * c.g + 30 * c.b) >> 8);
    // Only a pixel whose tested channel strictly exceeds both others is a candidate. That also
    // keeps d - lo above 0 for the division.
    if (c.d > hi) {
        // For r 200, g 100, b 50 (red tested): lo 50, hi 100, hue 50 * 60 / 150 = 20. Since hi is
        // green and 20 <= 30, the pixel is a candidate.
        const int hue = (hi - c.lo) * 60 / (c.d - c.lo);
        c.candidate = settings_.greenBlack ? hue <= 50 : ((hi == c.g && hue <= 30) || (hi == c.b && hue <= 50));
    }
    return c;
}

ColorSeparator::Verdict ColorSeparator::Classify(BYTE r8, BYTE g8, BYTE b8) const {
    const Channels c = Test(r8, g8, b8);
    if (!c.candidate) return {false, c.luminance};
    const int d = c.d;
    const int lo = c.lo;
    // Lightness on a 0 to 240 scale. For r 200, g 100, b 50: l = 125 * 240 / 255 = 117, and sat =
    // 150 * 240 / 250 = 144.
    const int l = ((d + lo) >> 1) * 240 / 255;
    const int sat = l < 120 ? (d - lo) * 240 / (d + lo) : (d - lo) * 240 / (510 - d - lo);
    bool coloured = true;
    // Outside the middle range (too dark, too light, or l + sat below 200), a pixel stays coloured
    // only if l > 120 and sat - 90 >= l - 120. The example pixel (117, 144) is in range and stays
    // coloured with value 150.
    if (l < 40 || l > 200 || l + sat < 200) coloured = !(l <= 120 || sat - 90 < l - 120);
    if (!coloured) return {false, c.luminance};
    // A coloured verdict carries d - lo as its ink strength; a black one carries luminance.
    return {true, static_cast<BYTE>(d - lo)};
}

ColorSeparator::TextVerdict ColorSeparator::ClassifyText(BYTE r8, BYTE g8, BYTE b8) const {
    // Text pixels get only the candidate test, without the lightness and saturation check.
    const Channels c = Test(r8, g8, b8);
    return {c.candidate, c.luminance};
}

namespace {
// Unsigned 32-bit wrap-around leaves the product's top 12 bits after the shift, giving slots 0 to
// 4095. A colliding colour simply takes the slot over.
inline size_t MemoSlot(uint32_t key) { return (key * 2654435761u) >> 20; }  // 12 bits
}  // namespace

template <typename V, typename Classifier>
V ColorSeparator::Remember(Memo<V>& memo, BYTE r, BYTE g, BYTE b, Classifier classify) const {
    // Bit 24 makes every key non-zero, so a slot or last key of 0 never matches a real colour.
    const uint32_t key = uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | 1u << 24;
    const size_t slot = MemoSlot(key);
    // Each slot remembers one colour; a miss recomputes the verdict and replaces it.
    if (memo.keys[slot] != key) {
        memo.keys[slot] = key;
        memo.verdicts[slot] = (this->*classify)(r, g, b);
    }
    return memo.verdicts[slot];
}

ColorSeparator::Verdict ColorSeparator::Lookup(BYTE r, BYTE g, BYTE b) {
    return Remember(memo_, r, g, b, &ColorSeparator::Classify);
}

ColorSeparator::TextVerdict ColorSeparator::LookupText(BYTE r, BYTE g, BYTE b) {
    return Remember(textMemo_, r, g, b, &ColorSeparator::ClassifyText);
}

namespace {

inline uint64_t Load8(const BYTE* p) {
    uint64_t v;
    // memcpy allows unaligned pixel addresses.
    std::memcpy(&v, p, 8);
    return v;
}

// Eight pixels of a 24-bit row, all white: 24 bytes of 0xFF.
inline bool EightWhite(const BYTE* px) { return (Load8(px) & Load8(px + 8) & Load8(px + 16)) == ~uint64_t{0}; }

// Eight pixels of a 24-bit row, all of one colour: every byte equals the
// byte three further on.
inline bool EightAlike(const BYTE* px) {
    // The three compares cover bytes 0 to 20 against bytes 3 to 23. So every byte equals the one
    // three further on, which makes each pixel equal to the next.
    return Load8(px) == Load8(px + 3) && Load8(px + 8) == Load8(px + 11) && Load8(px + 13) == Load8(px + 16);
}

// The bits of eight pixels from x = 0 mod 8 that one test of the row's four
// thresholds sets: bit 7 - k and bit 3 - k for threshold k.
template <typename Inks>
inline BYTE EightBits(const BYTE* thresholds, Inks inks) {
    // Thresholds repeat every four pixels, so pixels k and k + 4 share a test. For example, if
    // tests 0 and 2 pass, four is 0xA and the result is 0xAA.
    BYTE four = 0;
    for (int k = 0; k < 4; ++k)
        if (inks(thresholds[k])) four |= static_cast<BYTE>(0x8 >> k);
    return static_cast<BYTE>(four << 4 | four);
}

}  // namespace

void ColorSeparator::Separate(const BYTE* bits, size_t bytes, const BYTE* snapshot, size_t snapshotBytes, LONG cx,
                              LONG cy, BYTE* black, BYTE* color, LONG planeStride) {
    if (cx <= 0 || cy <= 0) return;
    const size_t bandStride = static_cast<size_t>(ColorBandStride(cx));
    // The same row bound as the mono path, with a 24-bit stride padded to 4 bytes: cx 10 gives
    // (240 + 31) / 32 * 4 = 32 bytes.
    const LONG rows = static_cast<LONG>(std::min<size_t>(static_cast<size_t>(cy), bytes / bandStride));
    // At most WorkerCount(8) runs, at least 1, and about one per kRowsPerThread rows.
    const LONG runs = std::min<LONG>(static_cast<LONG>(WorkerCount(8)), std::max<LONG>(rows / kRowsPerThread, 1));
    if (runs == 1) {
        SeparateRows(bits, snapshot, snapshotBytes, cx, cy, 0, rows, black, color, planeStride);
        return;
    }
    // Each further run has its own memos.
    std::vector<ColorSeparator> others(static_cast<size_t>(runs - 1), *this);
    std::vector<std::function<void()>> tasks;
    LONG first = 0;
    const std::vector<LONG> ends = SeparationRunEnds(rows, cy, runs);
    for (size_t k = 0; k < ends.size(); ++k) {
        const LONG end = ends[k];
        ColorSeparator& separator = k == 0 ? *this : others[k - 1];
        // first and end are captured by value at this turn, so each task keeps its own row range.
        tasks.emplace_back([=, &separator] {
            separator.SeparateRows(bits, snapshot, snapshotBytes, cx, cy, first, end, black, color, planeStride);
        });
        first = end;
    }
    RunSideBySide(tasks);
}

// Ends ascend and the last is always rows. For rows = cy = 100 and 2 runs: share 50, then 100 - 48
// = 52, giving ends {52, 100}.
std::vector<LONG> SeparationRunEnds(LONG rows, LONG cy, LONG runs) {
    std::vector<LONG> ends;
    LONG first = 0;
    for (LONG k = 1; k < runs; ++k) {
        // The k-th share of the rows, moved on to the first row where
        // cy - y is a multiple of 8.
        const LONG share = static_cast<LONG>(int64_t{rows} * k / runs);
        // With cy - y a multiple of 8 at each boundary, rows of different runs never share a tall
        // plane byte ((cy - 1 - y) / 8), so the runs write disjoint bytes.
        first = std::clamp<LONG>(cy - (cy - share) / 8 * 8, first, rows);
        ends.push_back(first);
    }
    ends.push_back(rows);
    return ends;
}

// Bits are only ever set, never cleared, so the planes must start with no ink.
void ColorSeparator::SeparateRows(const BYTE* bits, const BYTE* snapshot, size_t snapshotBytes, LONG cx, LONG cy,
                                  LONG firstRow, LONG endRow, BYTE* black, BYTE* color, LONG planeStride) {
    const bool tall = cy >= cx;
    const size_t bandStride = static_cast<size_t>(ColorBandStride(cx));
    const size_t ps = static_cast<size_t>(planeStride);
    // Neighbouring pixels mostly share their colour: the last verdicts are
    // kept beside the memos (keys as in Remember; 0 is none).
    uint32_t lastKey = 0;
    Verdict last{};
    uint32_t lastTextKey = 0;
    TextVerdict lastText{};
    for (LONG y = firstRow; y < endRow; ++y) {
        const size_t rowStart = static_cast<size_t>(y) * bandStride;
        const BYTE* px = bits + rowStart;
        const BYTE* thresholds = DitherMatrix + (y % 4) * 4;
        // Where this row's pixels go: a wide band's row y bit x, a tall
        // band's row x bit cy - 1 - y.
        BYTE* wideBlack = black + static_cast<size_t>(y) * ps;
        BYTE* wideColor = color + static_cast<size_t>(y) * ps;
        // In a tall band row y becomes bit cy - 1 - y of plane row x. For example, cy 64 and y 0
        // give byte 7 and bit 0x01.
        const size_t tallByte = static_cast<size_t>((cy - 1 - y) / 8);
        const BYTE tallBit = static_cast<BYTE>(0x80 >> ((cy - 1 - y) % 8));
        // Eight pixels a step, the pixels of one byte of a wide plane row.
        for (LONG x0 = 0; x0 < cx; x0 += 8) {
            const LONG n = std::min<LONG>(8, cx - x0);
            BYTE blackBits = 0;
            BYTE colorBits = 0;
            const BYTE* group = px + 3 * static_cast<size_t>(x0);
            // White is no ink; eight of one colour give a wide band's byte
            // from the thresholds alone unless a coloured pixel looks at the
            // snapshot.
            if (n == 8 && EightWhite(group)) continue;
            if (n == 8 && EightAlike(group)) {
                const uint32_t key = uint32_t{group[0]} | uint32_t{group[1]} << 8 | uint32_t{group[2]} << 16 | 1u << 24;
                if (key != lastKey) {
                    last = Lookup(group[0], group[1], group[2]);
                    lastKey = key;
                }
                // Only wide bands take this shortcut, because a tall band's eight bits go to eight
                // plane rows. A coloured group whose pixels may consult the snapshot also goes
                // pixel by pixel.
                if (!tall && (!last.coloured || snapshot == nullptr)) {
                    const BYTE v = last.value;
                    if (last.coloured)
                        wideColor[x0 / 8] |= EightBits(thresholds, [v](BYTE t) { return v >= t; });
                    else
                        wideBlack[x0 / 8] |= EightBits(thresholds, [v](BYTE t) { return t >= v; });
                    continue;
                }
            }
            for (LONG x = x0; x < x0 + n; ++x) {
                const BYTE r = px[3 * x];
                const BYTE g = px[3 * x + 1];
                const BYTE b = px[3 * x + 2];
                // A white pixel gets no ink and no lookup.
                if ((r & g & b) == 0xFF) continue;
                const BYTE t = thresholds[x & 3];
                const uint32_t key = uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | 1u << 24;
                if (key != lastKey) {
                    last = Lookup(r, g, b);
                    lastKey = key;
                }
                bool inkBlack = false;
                bool inkColor = false;
                if (!last.coloured) {
                    inkBlack = t >= last.value;
                } else {
                    inkColor = last.value >= t;
                    const size_t at = rowStart + 3 * static_cast<size_t>(x);
                    // The snapshot is indexed like the band's bits, and any pixel past its end is
                    // not consulted.
                    if (snapshot != nullptr && at + 3 <= snapshotBytes) {
                        const BYTE* s = snapshot + at;
                        const uint32_t textKey = uint32_t{s[0]} | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16 | 1u << 24;
                        if (textKey != lastTextKey) {
                            lastText = LookupText(s[0], s[1], s[2]);
                            lastTextKey = textKey;
                        }
                        // A coloured pixel whose snapshot pixel is not a colour candidate also
                        // gets black by the snapshot's luminance, so it can get both inks.
                        if (!lastText.candidate) inkBlack = t >= lastText.luminance;
                    }
                }
                if (tall) {
                    const size_t index = static_cast<size_t>(x) * ps + tallByte;
                    if (inkBlack) black[index] |= tallBit;
                    if (inkColor) color[index] |= tallBit;
                } else {
                    const BYTE bit = static_cast<BYTE>(0x80 >> (x - x0));
                    if (inkBlack) blackBits |= bit;
                    if (inkColor) colorBits |= bit;
                }
            }
            // Only non-empty groups touch the wide planes.
            if (blackBits != 0) wideBlack[x0 / 8] |= blackBits;
            if (colorBits != 0) wideColor[x0 / 8] |= colorBits;
        }
    }
}

void HoldTextSnapshot(POEMPDEV record) {
    if (record == nullptr) return;
    // An existing snapshot is reused and zeroed; a new one comes zero-filled from GPTR. If
    // allocation fails the snapshot stays null and no snapshot is used.
    if (record->pTextSnapshot != nullptr)
        std::memset(record->pTextSnapshot, 0, TEXT_SNAPSHOT_BYTES);
    else
        record->pTextSnapshot = static_cast<BYTE*>(GlobalAlloc(GPTR, TEXT_SNAPSHOT_BYTES));
}

void ReleaseTextSnapshot(POEMPDEV record) {
    if (record == nullptr) return;
    GlobalFree(record->pTextSnapshot);
    // Cleared, so SaveColorBmp stops using the freed block.
    record->pTextSnapshot = nullptr;
}

void SaveMonoBmp(SURFOBJ* pso) {
    VERBOSE(DLLTEXT("(SaveColorBmp) Enter SaveColorBmp \r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    const OEMDEV* dm = PrivateDevmode(pdevobj);
    if (pso == nullptr || pso->pvBits == nullptr) return;
    const LONG cx = pso->sizlBitmap.cx;
    const LONG cy = pso->sizlBitmap.cy;
    const BandedGeometry g = BandedPageGeometry(pdevobj, cx, cy);
    const size_t bytes = static_cast<size_t>(g.stride) * static_cast<size_t>(g.bandRows);
    // At least one byte, so an empty band still gets a block.
    auto plane = AllocBytes(std::max<size_t>(bytes, 1), 0);
    if (!plane) {
        VERBOSE(ERRORTEXT("(SaveColorBmp) no memory for the band's plane \r\n"));
        return;
    }
    // Without a private devmode the brightness is 0, which takes the plain inversion in Darken.
    ConvertMonoBand(static_cast<const BYTE*>(pso->pvBits), pso->cjBits, cx, cy, dm != nullptr ? dm->Brightness : 0,
                    plane.get(), g.stride);
    // An empty colour block means only the black file is appended.
    AppendBandPlanes(RecordOf(pdevobj), Block(), std::move(plane), bytes);
    VERBOSE(DLLTEXT("(SaveColorBmp) Leave SaveColorBmp \r\n"));
}

void SaveColorBmp(SURFOBJ* pso) {
    VERBOSE(DLLTEXT("(SaveColorBmp) Enter SaveColorBmp \r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    POEMPDEV record = RecordOf(pdevobj);
    const OEMDEV* dm = PrivateDevmode(pdevobj);
    if (pso == nullptr || pso->pvBits == nullptr) return;
    const LONG cx = pso->sizlBitmap.cx;
    const LONG cy = pso->sizlBitmap.cy;
    const BandedGeometry g = BandedPageGeometry(pdevobj, cx, cy);
    const size_t bytes = static_cast<size_t>(g.stride) * static_cast<size_t>(g.bandRows);
    auto black = AllocBytes(std::max<size_t>(bytes, 1), 0);
    auto color = AllocBytes(std::max<size_t>(bytes, 1), 0);
    SeparationSettings settings;
    if (dm != nullptr) {
        // A non-zero ColorMode makes green the tested channel.
        settings.greenBlack = dm->ColorMode != 0;
        settings.contrast = dm->Contrast != 0;
    }
    settings.gamma = dGamma;
    auto separator = std::make_unique<ColorSeparator>(settings);
    if (!black || !color) {
        VERBOSE(ERRORTEXT("(SaveColorBmp) no memory for the band's planes \r\n"));
        // The text flag is cleared even for a dropped band, so this band's text never applies to
        // the next one.
        if (record != nullptr) record->bTextDrawn = 0;
        return;
    }
    // The snapshot counts only when text was drawn into this band.
    const BYTE* snapshot =
        record != nullptr && record->bTextDrawn && record->pTextSnapshot != nullptr ? record->pTextSnapshot : nullptr;
    separator->Separate(static_cast<const BYTE*>(pso->pvBits), pso->cjBits, snapshot, TEXT_SNAPSHOT_BYTES, cx, cy,
                        black.get(), color.get(), g.stride);
    AppendBandPlanes(record, std::move(color), std::move(black), bytes);
    // Each band starts with no text drawn.
    if (record != nullptr) record->bTextDrawn = 0;
    VERBOSE(DLLTEXT("(SaveColorBmp) Leave SaveColorBmp \r\n"));
}
