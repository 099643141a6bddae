// Band capture of banded pages: the page geometry of a banded page, the
// plane files in the Temp folder that grow band by band, and the two band
// converters, SaveMonoBmp for 1-bit bands and SaveColorBmp for 24-bit bands,
// which split a band into a black and a colour plane.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "platform/unidrv/ddi.h"
#include "render/band_table.h"
#include "render/oempdev.h"

// ---- page geometry ------------------------------------------------------------

// A banded page: its planes run along the band's longer side.
struct BandedGeometry {
    LONG width = 0;     // W: the band's longer side
    LONG height = 0;    // H: the rows a band adds x the band count
    LONG stride = 0;    // S: bytes of a plane row, whole 32-bit words
    LONG bandRows = 0;  // plane rows a band adds: its shorter side
    int bands = 0;      // band count of the page
    bool tall = false;  // cy >= cx: the band's columns become plane rows
    size_t PlaneBytes() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }
};

// A colour job: the public DEVMODE's dmColor is DMCOLOR_COLOR.
bool IsColorJob(PDEVOBJ pdevobj);
// The paper that decides the band count: the zoom paper when zooming to a
// paper (ZoomOptions 1), else the public DEVMODE's paper.
SHORT BandedPaperSize(const OEMDEV* dm, const DEVMODEW* pdm);
// The geometry of a page banded in bands of cx x cy pixels.
BandedGeometry BandedPageGeometry(PDEVOBJ pdevobj, LONG cx, LONG cy);

// ---- plane files --------------------------------------------------------------

enum class PlaneFile { Black, Color };
// "<Windows>\Temp\TempRedelseFile.bmp" or "...\TempRedFile.bmp" ("Nic..."
// in the network build).
std::u16string PlaneFileName(PlaneFile which);

// The file header, the information header and the two palette entries of a
// plane file of W x H pixels.
constexpr size_t PLANE_HEADER_BYTES = 62;
std::array<BYTE, PLANE_HEADER_BYTES> PlaneFileHeader(LONG width, LONG height);
// Creates (or truncates) a plane file holding only its header.
void CreatePlaneFile(PlaneFile which, LONG width, LONG height);
// Appends a band's plane rows to the end of a plane file.
void AppendToPlaneFile(PlaneFile which, const BYTE* data, size_t bytes);
// Returns when every band's planes handed on by the band converters are in
// the plane files (they are written on a worker while UNIDRV draws the next
// band).
void FinishPlaneAppends(POEMPDEV record);
// Opens a plane file to read it back: no sharing, created when missing.
HANDLE OpenPlaneFile(PlaneFile which);

// ---- band converters ----------------------------------------------------------

// The 4 x 4 dither thresholds, row by row; pixel (x, y) of a band takes
// entry (y % 4) x 4 + x % 4.
extern const BYTE DitherMatrix[16];

// The plane rows of one 1-bit band (rows of ((cx + 31) / 32) x 4 bytes, bit
// 1 white) in `bits` (`bytes` of them): a wide band's rows mirrored end for
// end, a tall band turned so that its columns become rows, then darkened
// (Brightness 1 and 2; other values as 0) and inverted to bit 1 printed.
// `plane` holds geometry.bandRows rows of geometry.stride bytes. Band rows
// that `bytes` does not hold are not read and come out white.
void ConvertMonoBand(const BYTE* bits, size_t bytes, LONG cx, LONG cy, SHORT brightness, BYTE* plane,
                     LONG planeStride);

// What the colour separation reads of the job.
struct SeparationSettings {
    bool greenBlack = false;  // ColorMode other than 0
    bool contrast = false;    // Contrast: the channels go through the gamma curve
    double gamma = 1.0;       // dGamma
};

// Splits one 24-bit band (rows of ((cx x 24 + 31) / 32) x 4 bytes, red,
// green, blue) into a black and a colour plane (bit 1 printed, zeroed by the
// caller): a wide band's pixel (x, y) at plane row y, bit x, a tall band's at
// plane row x, bit cy - 1 - y. `snapshot` is the band as it stood after its
// last text (null when no text was drawn); a coloured pixel over text also
// takes its black bit from there. Pixels past the snapshot's `snapshotBytes`
// have no snapshot. A band of many rows is split into runs of rows that
// threads separate side by side; a tall band's runs never share a plane byte.
// Where the runs of rows of a band separated side by side end: `runs` ends,
// ascending, the last one `rows`, each other one where cy - end is a
// multiple of 8 (so that a tall band's rows of one plane byte share a run).
std::vector<LONG> SeparationRunEnds(LONG rows, LONG cy, LONG runs);

class ColorSeparator {
public:
    explicit ColorSeparator(const SeparationSettings& settings);
    void Separate(const BYTE* bits, size_t bytes, const BYTE* snapshot, size_t snapshotBytes, LONG cx, LONG cy,
                  BYTE* black, BYTE* color, LONG planeStride);

    // The fewest rows a thread is given.
    static constexpr LONG kRowsPerThread = 64;

private:
    // Rows firstRow to endRow - 1 of the band.
    void SeparateRows(const BYTE* bits, const BYTE* snapshot, size_t snapshotBytes, LONG cx, LONG cy, LONG firstRow,
                      LONG endRow, BYTE* black, BYTE* color, LONG planeStride);
    // A pixel's verdict: coloured with the strength (D - lo) that is held
    // against the threshold, or not coloured with its luminance.
    struct Verdict {
        bool coloured;
        BYTE value;
    };
    // A text snapshot pixel's verdict: a colour candidate (no black), or
    // not with its luminance.
    struct TextVerdict {
        bool candidate;
        BYTE luminance;
    };
    // The channels after the contrast curve, the dominant one and the
    // smaller other, the luminance, and the colour candidate test.
    struct Channels {
        int r, g, b;
        int d = 0;
        int lo = 0;
        BYTE luminance = 0;
        bool candidate = false;
    };
    Channels Test(BYTE r, BYTE g, BYTE b) const;
    Verdict Classify(BYTE r, BYTE g, BYTE b) const;
    TextVerdict ClassifyText(BYTE r, BYTE g, BYTE b) const;
    // Verdicts are remembered by colour: pages repeat few distinct colours.
    template <typename V>
    struct Memo {
        static constexpr size_t kSlots = 4096;
        std::array<uint32_t, kSlots> keys{};  // colour + 1 << 24; 0 empty
        std::array<V, kSlots> verdicts{};
    };
    template <typename V, typename Classifier>
    V Remember(Memo<V>& memo, BYTE r, BYTE g, BYTE b, Classifier classify) const;
    Verdict Lookup(BYTE r, BYTE g, BYTE b);
    TextVerdict LookupText(BYTE r, BYTE g, BYTE b);

    SeparationSettings settings_;
    std::array<BYTE, 256> curve_{};  // the gamma curve, by channel value
    Memo<Verdict> memo_;
    Memo<TextVerdict> textMemo_;
};

// The text snapshot of a banded page (TEXT_SNAPSHOT_BYTES, zeroed), held in
// the job's record from the page's first band to its end. A new one comes
// zeroed from the system; one held from an earlier page is cleared.
void HoldTextSnapshot(POEMPDEV record);
void ReleaseTextSnapshot(POEMPDEV record);

// The band converters of OEMNextBand: each appends its band's planes to the
// plane files.
void SaveMonoBmp(SURFOBJ* pso);
void SaveColorBmp(SURFOBJ* pso);
