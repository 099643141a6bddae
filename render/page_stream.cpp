/*
 * Writes each page's block of job-language statements to the spool through DrvWriteSpoolBuf,
 * keeping statement order, and echoes chosen statements to the trace. Send_JBIG_File and
 * SendBandedPageBlock each write one page block, add one to the shared sPageNum, and then call
 * SendManuDblLastEvenPage. That call may add a blank even page when a manual duplex job has an odd
 * page count. Small helpers build the sides or parity statement, the signed origins, the numeric
 * statements and the chunked data statements, and the 128-byte BlankJbigPage stands in for an
 * empty plane.
 */
#include "render/page_stream.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/debug_trace.h"
#include "common/job_language.h"
#include "render/job_count.h"
#include "render/job_state.h"
#include "render/oempdev.h"

// clang-format off
const BYTE BlankJbigPage[BLANK_JBIG_BYTES] = {
    0x00, 0x00, 0x01, 0x00,              // DL, D, P, reserved
    0x00, 0x00, 0x12, 0xE0,              // XD 4832
    0x00, 0x00, 0x1A, 0xDA,              // YD 6874
    0x00, 0x00, 0x00, 0x80,              // L0 128
    0x08, 0x00, 0x03, 0x1C,              // MX, MY, order, options
#define EMPTY_STRIPE 0xFF, 0x02
#define TEN_STRIPES EMPTY_STRIPE, EMPTY_STRIPE, EMPTY_STRIPE, EMPTY_STRIPE, EMPTY_STRIPE, \
                    EMPTY_STRIPE, EMPTY_STRIPE, EMPTY_STRIPE, EMPTY_STRIPE, EMPTY_STRIPE
    TEN_STRIPES, TEN_STRIPES, TEN_STRIPES, TEN_STRIPES, TEN_STRIPES,
    EMPTY_STRIPE, EMPTY_STRIPE, EMPTY_STRIPE, EMPTY_STRIPE,
#undef TEN_STRIPES
#undef EMPTY_STRIPE
};
// clang-format on

namespace {

constexpr int kDotsMonochrome = 1740;
constexpr int kDotsColor = 1640;

enum class Echo { No, Yes };

// With no pdevobj or no write procedure, every statement is dropped without any error being
// reported.
void Spool(PDEVOBJ pdevobj, const void* data, size_t bytes) {
    if (pdevobj == nullptr || pdevobj->pDrvProcs == nullptr || pdevobj->pDrvProcs->DrvWriteSpoolBuf == nullptr)
        return;
    pdevobj->pDrvProcs->DrvWriteSpoolBuf(pdevobj, const_cast<void*>(data), static_cast<DWORD>(bytes));
}

void Statement(PDEVOBJ pdevobj, const char* text, Echo echo) {
    Spool(pdevobj, text, std::strlen(text));
    if (echo == Echo::Yes) EchoStatement(text);
}

// "key=value;" for a table key.
void Number(PDEVOBJ pdevobj, JobLanguageKey key, int value, Echo echo) {
    // snprintf cuts text that does not fit in 128 bytes, so a very long key would lose its closing
    // ";".
    char text[128];
    std::snprintf(text, sizeof text, "%s=%d;", JobLanguageKeys[key], value);
    Statement(pdevobj, text, echo);
}

// The origins carry their sign: "+0", "+50", "-30".
void Origin(PDEVOBJ pdevobj, JobLanguageKey key, int value, Echo echo) {
    char text[128];
    // A negative value gets its minus sign from %d, so the format only has to add "+" for zero and
    // above.
    std::snprintf(text, sizeof text, value >= 0 ? "%s=+%d;" : "%s=%d;", JobLanguageKeys[key], value);
    Statement(pdevobj, text, echo);
}

void Origins(PDEVOBJ pdevobj, const OEMDEV* dm, Echo echo) {
    // The margins are multiplied by ten: a TopMargin of 5 is written as "+50".
    Origin(pdevobj, JL_Origin_Top, dm->TopMargin * 10, echo);
    Origin(pdevobj, JL_Origin_Left, dm->LeftMargin * 10, echo);
}

// Counted data in chunks of at most 32768 bytes, each chunk with its prefix
// and closing ";" in one write. Nothing at all for an empty image.
void CountedData(PDEVOBJ pdevobj, const char* prefixFormat, const BYTE* data, size_t bytes, Echo echoPrefix) {
    std::string chunk;
    for (size_t done = 0; done < bytes;) {
        // For 70000 bytes the chunks are 32768, 32768 and 4464 bytes, and each prefix is formatted
        // with its own chunk's size. When bytes is 0 the loop never runs.
        const size_t n = bytes - done < MAX_DATA_CHUNK ? bytes - done : MAX_DATA_CHUNK;
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, prefixFormat, static_cast<int>(n));
        chunk.assign(prefix);
        chunk.append(reinterpret_cast<const char*>(data + done), n);
        chunk.push_back(';');
        Spool(pdevobj, chunk.data(), chunk.size());
        // Only the prefix is echoed, never the image bytes.
        if (echoPrefix == Echo::Yes) EchoStatement(prefix);
        done += n;
    }
}

void BlankPlane(PDEVOBJ pdevobj, const char* prefixFormat, Echo echo) {
    CountedData(pdevobj, prefixFormat, BlankJbigPage, BLANK_JBIG_BYTES, echo);
}

// Parity of a manual duplex page: 0 odd, 1 even.
int Parity() {
    // Once sPageNum reaches Totalpages, the count wraps by Totalpages: with Totalpages 5 and count
    // 7, 7 % 5 = 2, which gives parity 0 (odd).
    const DWORD count = static_cast<DWORD>(static_cast<LONG>(sPageNum));
    if (count < Totalpages || Totalpages == 0) return static_cast<int>(count % 2);
    return static_cast<int>((count % Totalpages) % 2);
}

// The first statement of a page block: parity for manual duplex, else the
// sides (two-sided only where the page path allows it).
void ParityOrSides(PDEVOBJ pdevobj, const OEMDEV* dm, bool twoSidedAllowed, Echo echo) {
    if (dm->ManuDblPrtFlag) {
        // In manual duplex the parity event takes the place of the sides statement.
        Statement(pdevobj, JobLanguageKeys[Parity() == 0 ? JL_Event_OddPage : JL_Event_EvenPage], echo);
        return;
    }
    const char* value = "OneSided";
    // ds_edge chooses the short edge when it is nonzero. When twoSidedAllowed is false the page is
    // always "OneSided".
    if (twoSidedAllowed && dm->DSided) value = dm->ds_edge ? "TwoSidedShortEdge" : "TwoSidedLongEdge";
    char text[128];
    std::snprintf(text, sizeof text, "%s=%s;", JobLanguageKeys[JL_Sides], value);
    Statement(pdevobj, text, echo);
}

}  // namespace

int Send_JBIG_File(SURFOBJ* pso, SHORT /*row*/, SHORT /*zoomRow*/, SHORT width, SHORT height, const BYTE* jbig,
                   size_t jbigBytes) {
    PDEVOBJ pdevobj = DevObjOf(pso);
    const OEMDEV* dm = PrivateDevmode(pdevobj);
    if (dm == nullptr) return 0;

#if defined(TZ9050LB_NET)
    Statement(pdevobj, JL_CompressionJbig, Echo::Yes);
    Statement(pdevobj, JL_PlanesOnly, Echo::Yes);
    Statement(pdevobj, JL_BitsPerPixelOnly, Echo::Yes);
    ParityOrSides(pdevobj, dm, true, Echo::Yes);
    Origins(pdevobj, dm, Echo::Yes);
    Number(pdevobj, JL_RasterObject_Width, width, Echo::Yes);
    Number(pdevobj, JL_RasterObject_Height, height, Echo::Yes);
#else
    ParityOrSides(pdevobj, dm, true, Echo::Yes);
    Origins(pdevobj, dm, Echo::Yes);
    Statement(pdevobj, JL_CompressionJbig, Echo::Yes);
    Number(pdevobj, JL_RasterObject_Width, width, Echo::Yes);
    Number(pdevobj, JL_RasterObject_Height, height, Echo::Yes);
    Statement(pdevobj, JL_PlanesAndBits, Echo::Yes);
#endif
    // The image data is not echoed. The dots statement and the end-of-plane event follow the black
    // plane, and the blank image fills the colour plane.
    CountedData(pdevobj, JL_DataPrefix, jbig, jbigBytes, Echo::No);
    Number(pdevobj, JL_NumberOfDots, kDotsMonochrome, Echo::Yes);
    Statement(pdevobj, JobLanguageKeys[JL_Event_EndofPlane], Echo::Yes);
    BlankPlane(pdevobj, JL_RedDataPrefix, Echo::Yes);
    Statement(pdevobj, JobLanguageKeys[JL_Event_EndOfPage], Echo::Yes);

    // The count goes up only after the whole block is written, so Parity() for this page used the
    // count from before it.
    ++sPageNum;
    VERBOSE(DLLTEXT("eop 11 poempdev->sPageNum=%d\r\n"), sPageNum);
    SendManuDblLastEvenPage(pdevobj, width, height);
    return 0;
}

void SendBandedPageBlock(PDEVOBJ pdevobj, BandedPage kind, LONG width, LONG height, const std::vector<BYTE>& black,
                         const std::vector<BYTE>& color) {
    const OEMDEV* dm = PrivateDevmode(pdevobj);
    if (dm == nullptr) return;

    // Two-sided is not allowed on this path, so unless manual duplex is set the page is always
    // one-sided.
    ParityOrSides(pdevobj, dm, false, Echo::No);
    Origins(pdevobj, dm, Echo::No);
    Number(pdevobj, JL_RasterObject_Width, width, Echo::No);
    Number(pdevobj, JL_RasterObject_Height, height, Echo::No);
    CountedData(pdevobj, JL_DataPrefix, black.data(), black.size(), Echo::No);
    if (kind == BandedPage::Monochrome) {
        // Only the last four statements are echoed on this path.
        Number(pdevobj, JL_NumberOfDots, kDotsMonochrome, Echo::Yes);
        Statement(pdevobj, JobLanguageKeys[JL_Event_EndofPlane], Echo::Yes);
        BlankPlane(pdevobj, JL_RedDataPrefix, Echo::Yes);
        Statement(pdevobj, JobLanguageKeys[JL_Event_EndOfPage], Echo::Yes);
    } else {
        // In the colour block, end-of-plane comes before the colour data and the dots statement
        // comes after it, which is the reverse of the order in the monochrome block.
        Statement(pdevobj, JobLanguageKeys[JL_Event_EndofPlane], Echo::No);
        CountedData(pdevobj, JL_RedDataPrefix, color.data(), color.size(), Echo::No);
        Number(pdevobj, JL_NumberOfDots, kDotsColor, Echo::No);
        Statement(pdevobj, JobLanguageKeys[JL_Event_EndOfPage], Echo::No);
    }

    ++sPageNum;
    VERBOSE(DLLTEXT("eop poempdev->sPageNum=%d\r\n"), sPageNum);
    SendManuDblLastEvenPage(pdevobj, width, height);
}

void SendManuDblLastEvenPage(PDEVOBJ pdevobj, LONG width, LONG height) {
    const OEMDEV* dm = PrivateDevmode(pdevobj);
    if (dm == nullptr) return;

    const DWORD spooled = QueryJobPageCount();
    // Totalpages is the spooled count plus the pages already sent, minus one. With 2 spooled and
    // sPageNum 3 it becomes 4. When the query returns 0, the last value of Totalpages is kept.
    if (spooled > 0) Totalpages = spooled + static_cast<DWORD>(static_cast<LONG>(sPageNum)) - 1;
    VERBOSE(DLLTEXT("SendManuDblLastEvenPage Totalpages %d %d sPageNum %d pOEMDevOut->ManuDblPrtFlag %d.\r\n"),
            Totalpages, spooled, sPageNum, dm->ManuDblPrtFlag);

    const DWORD count = static_cast<DWORD>(static_cast<LONG>(sPageNum));
    // A blank page is written only after an odd total is reached exactly or by a multiple: with
    // Totalpages 3 it is written when sPageNum is 3 or 6, and never when sPageNum is 4.
    if (!dm->ManuDblPrtFlag || Totalpages == 0 || count < Totalpages || Totalpages % 2 == 0 ||
        count % Totalpages != 0)
        return;

    // This page block is not counted in sPageNum. It uses the caller's width and height, while
    // both of its planes are the fixed blank image.
    Statement(pdevobj, JobLanguageKeys[JL_Event_EvenPage], Echo::No);
    Origins(pdevobj, dm, Echo::Yes);
    Statement(pdevobj, JL_CompressionJbig, Echo::Yes);
    Number(pdevobj, JL_RasterObject_Width, width, Echo::Yes);
    Number(pdevobj, JL_RasterObject_Height, height, Echo::Yes);
    Statement(pdevobj, JL_PlanesAndBits, Echo::Yes);
    BlankPlane(pdevobj, JL_DataPrefix, Echo::Yes);
    Number(pdevobj, JL_NumberOfDots, kDotsMonochrome, Echo::Yes);
    Statement(pdevobj, JobLanguageKeys[JL_Event_EndofPlane], Echo::Yes);
    BlankPlane(pdevobj, JL_RedDataPrefix, Echo::Yes);
    Statement(pdevobj, JobLanguageKeys[JL_Event_EndOfPage], Echo::Yes);
}
