/*
 * Fills the plug-ins' private DEVMODE record with its default values. SetOemDefaults zeroes every
 * byte behind the header, writes each field that has a default, then hands the two mark records to
 * SetLetterheadDefaults and SetWatermarkDefaults. It never touches the header, so WriteOemHeader
 * must be called separately to stamp size, signature and version. Every text field is written
 * through CopyFieldText, which cuts the text to fit its field.
 */
#include "common/oemdev.h"

#include <cstring>

namespace {

#if defined(TZ9050LB_NET)
constexpr const WCHAR* kLetterheadText = u"Zephine TZ9050LB_NET MONITOR";
#else
constexpr const WCHAR* kLetterheadText = u"Zephine Q4815";
#endif

// The smallest user-defined size, the same 980 x 1480 tenths of a millimetre as paper row 41. The
// inch fields are that size in hundredths: 98 mm is 3.858 in, giving 386, and 148 mm is 5.827 in,
// giving 583.
constexpr OEMSIZE kUserMin = {980, 1480, 0, 980, 1480, 386, 583};

}  // namespace

void SetLetterheadDefaults(OEMMARK& lh) {
    lh.printing = 0;
    lh.placement = 1;
    lh.firstonly = 0;
    CopyFieldText(lh.text, std::size(lh.text), kLetterheadText);
    CopyFieldText(lh.fontname, std::size(lh.fontname), u"Arial");
    lh.fontsize = 10;
    lh.fontcolor = 0x000000;  // black
    lh.underline = 0;
    lh.italic = 0;
    lh.bold = 0;
    lh.strikeout = 0;
}

void SetWatermarkDefaults(OEMMARK& wm, BYTE placement) {
    wm.printing = 0;
    wm.placement = placement;
    wm.type = 0;
    wm.firstonly = 0;
    wm.intensity = 50;
    wm.xoffset = 0;
    wm.yoffset = 0;
    wm.unit = 0;
    CopyFieldText(wm.text, std::size(wm.text), u"Confidential");
    CopyFieldText(wm.fontname, std::size(wm.fontname), u"Arial");
    wm.fontsize = 72;
    wm.fontcolor = 0x808080;  // grey
    wm.angle = 55;
    wm.underline = 0;
    wm.italic = 0;
    wm.bold = 0;
    wm.strikeout = 0;
    wm.file[0] = 0;
    wm.format = 0;
    wm.imagesize = 0;
}

// Copies at most cch - 1 units and always terminates. With cch 4 and "Arial", the field holds
// "Ari" plus its terminator. A null source leaves an empty field, and a null destination or cch 0
// writes nothing.
void CopyFieldText(WCHAR* dst, size_t cch, const WCHAR* src) {
    if (dst == nullptr || cch == 0) return;
    size_t n = 0;
    if (src != nullptr)
        while (n + 1 < cch && src[n] != 0) {
            dst[n] = src[n];
            ++n;
        }
    dst[n] = 0;
}

void WriteOemHeader(POEMDEV pOemDM) {
    pOemDM->dmOEMExtra.dwSize = OEMDEV_SIZE;
    pOemDM->dmOEMExtra.dwSignature = OEM_SIGNATURE;
    pOemDM->dmOEMExtra.dwVersion = OEM_VERSION;
}

void SetOemDefaults(POEMDEV p, BYTE wmPlacement) {
    // Clear everything behind the header, so that reserved bytes and fields
    // without a default are the same in every plug-in and build.
    std::memset(reinterpret_cast<BYTE*>(p) + sizeof(OEM_DMEXTRAHEADER), 0, OEMDEV_SIZE - sizeof(OEM_DMEXTRAHEADER));

    p->Orientation = 1;
    p->PrintQuality = 600;
    p->xResolution = 0;
    p->yResolution = 600;
    p->ColorMode = 0;
    // 9 is the dmPaper number of paper table row 0, the A4 row, and ZoomPaperSize below takes the
    // same value.
    p->PaperSize = 9;
    p->PaperSource = 7;
    p->Copies = 1;
    p->Collate = 0;
    p->PaperType = 357;
    p->Dither = 1;
    p->Dithering = 2;
    // Brightness to ZoomOptions: sixteen bytes of zeros.
    std::memset(&p->Brightness, 0, offsetof(OEMDEV, ZoomPaperSize) - offsetof(OEMDEV, Brightness));
    p->ZoomPaperSize = 9;
    p->ZoomTo = 0;
    p->ZoomRatio = 100;
    p->ZoomLocation = 0;
    p->Rotate180 = 0;
    p->Poster = 0;
    p->DSided = 0;
    p->ds_edge = 0;
    p->TopMargin = 5;
    p->LeftMargin = 5;
    // The user-defined size starts at 2100 x 2970 tenths of a millimetre, the same size as row 40
    // and A4.
    p->UserWidth = 2100;
    p->UserLength = 2970;
    p->UserMin = kUserMin;
    p->Advanced = 1;
    p->Reserved122 = 0;
    p->Contrast = 0;
    CopyFieldText(p->ContrastValue, std::size(p->ContrastValue), u"1.0");
    p->ManuDblPrtFlag = 0;
    SetLetterheadDefaults(p->lh);
    SetWatermarkDefaults(p->wm, wmPlacement);
}
