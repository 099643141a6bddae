/*
 * Handles the plug-in's private DEVMODE record, OEMDEV, for the size, default, convert and merge
 * requests. OemDevMode dispatches on the mode. Convert and merge copy a matching incoming record
 * with ConvertOemDev; SetDefaultOemDev then either copies it field by field through FieldCopier
 * or, without a usable source, fills defaults, the user-size name and spooler forms through the
 * rules' callbacks. SyncPaperSize makes the public paper width and length equal those of the
 * PaperTable row the rules pick. FillUserForms also writes the spooler's user forms into the
 * process-wide PaperTable.
 */
#include "common/devmode_ops.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/debug_trace.h"
#include "common/paper.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"

namespace {

#if defined(TZ9050LB_NET)
// The network build names its own driver data file; DriverDataFilePath joins this name to the
// driver directory.
constexpr const WCHAR* kDriverDataFile = u"TZ9050LB_NET_RES.DAT";
#else
constexpr const WCHAR* kDriverDataFile = u"TZ9050LB_RES.DAT";
#endif

// FillUserForms fills only slots below this; SetDefaultOemDev writes slot 5 itself.
constexpr int kUserFormSlots = 5;        // slots 0-4 take spooler forms; slot 5 is the user-defined size
constexpr OEMSIZE kA4Size = {2100, 2970, 0, 2100, 2970, 827, 1169};

// Only traces an unknown record; callers decide what to do with it.
void ReportOemDevmode(const OEMDEV* p) {
    if (p == nullptr || p->dmOEMExtra.dwSize < OEMDEV_SIZE || p->dmOEMExtra.dwSignature != OEM_SIGNATURE)
        VERBOSE(ERRORTEXT("Dump(POEMDEV) unknown private OEM DEVMODE.\r\n"));
}

// Field-by-field copy from a source record that may be shorter than the
// whole record: a field is copied only when it lies wholly inside it.
class FieldCopier {
public:
    // The limit is the smaller of the size the source claims and OEMDEV_SIZE; a source claiming
    // 200 bytes gives only the fields ending at or before byte 200. The source's header is read
    // here, so src must not be null.
    FieldCopier(POEMDEV dst, const OEMDEV* src)
        : dst_(reinterpret_cast<BYTE*>(dst)),
          src_(reinterpret_cast<const BYTE*>(src)),
          limit_(std::min<DWORD>(src->dmOEMExtra.dwSize, OEMDEV_SIZE)) {}

    // memmove because destination and source may be the same record.
    void Bytes(size_t offset, size_t size) {
        if (offset + size <= limit_) std::memmove(dst_ + offset, src_ + offset, size);
    }
    void Text(size_t offset, size_t cch) {
        // A count of zero or above 261 characters, or a field reaching past the limit, is skipped
        // and leaves the destination as it was.
        if (cch == 0 || cch > 261 || offset + cch * sizeof(WCHAR) > limit_) return;
        WCHAR field[261];
        std::memcpy(field, src_ + offset, cch * sizeof(WCHAR));
        // The last character is forced to zero, so an unterminated source of 32 characters gives
        // 31 characters and a terminator; only the bytes up to the terminator are written, and the
        // rest of the destination field keeps its old contents.
        field[cch - 1] = 0;
        std::memcpy(dst_ + offset, field, (std::char_traits<char16_t>::length(field) + 1) * sizeof(WCHAR));
    }

private:
    BYTE* dst_;
    const BYTE* src_;
    size_t limit_;
};

// Each macro expands to an offset and a size (or character count), the two arguments of Bytes or
// Text.
#define FIELD(f) offsetof(OEMDEV, f), sizeof(OEMDEV::f)
#define SPAN(first, last) offsetof(OEMDEV, first), (offsetof(OEMDEV, last) + sizeof(OEMDEV::last) - offsetof(OEMDEV, first))
#define MARK_FIELD(base, f) (base) + offsetof(OEMMARK, f), sizeof(OEMMARK::f)
#define MARK_TEXT(base, f) (base) + offsetof(OEMMARK, f), (sizeof(OEMMARK::f) / sizeof(WCHAR))

// The fields of a mark record that are copied: the letterhead's styles and
// text, and the whole watermark but its `outline`.
void CopyMark(FieldCopier& c, int which) {
    // The letterhead has no type, intensity, offsets, unit, angle, file, format or image size
    // here; those destination bytes stay as they were.
    if (which == MARK_LETTERHEAD) {
        constexpr size_t base = offsetof(OEMDEV, lh);
        c.Bytes(MARK_FIELD(base, printing));
        c.Bytes(MARK_FIELD(base, placement));
        c.Bytes(MARK_FIELD(base, firstonly));
        c.Text(MARK_TEXT(base, text));
        c.Text(MARK_TEXT(base, fontname));
        c.Bytes(MARK_FIELD(base, fontsize));
        c.Bytes(MARK_FIELD(base, fontcolor));
        c.Bytes(MARK_FIELD(base, underline));
        c.Bytes(MARK_FIELD(base, bold));
        c.Bytes(MARK_FIELD(base, italic));
        c.Bytes(MARK_FIELD(base, strikeout));
    } else {
        constexpr size_t base = offsetof(OEMDEV, wm);
        c.Bytes(MARK_FIELD(base, printing));
        c.Bytes(MARK_FIELD(base, placement));
        c.Bytes(MARK_FIELD(base, type));
        c.Bytes(MARK_FIELD(base, firstonly));
        c.Bytes(MARK_FIELD(base, intensity));
        c.Bytes(MARK_FIELD(base, xoffset));
        c.Bytes(MARK_FIELD(base, yoffset));
        c.Bytes(MARK_FIELD(base, unit));
        c.Text(MARK_TEXT(base, text));
        c.Text(MARK_TEXT(base, fontname));
        c.Bytes(MARK_FIELD(base, fontsize));
        c.Bytes(MARK_FIELD(base, fontcolor));
        c.Bytes(MARK_FIELD(base, angle));
        c.Bytes(MARK_FIELD(base, underline));
        c.Bytes(MARK_FIELD(base, bold));
        c.Bytes(MARK_FIELD(base, italic));
        c.Bytes(MARK_FIELD(base, strikeout));
        c.Text(MARK_TEXT(base, file));
        c.Bytes(MARK_FIELD(base, format));
        c.Bytes(MARK_FIELD(base, imagesize));
    }
}


// Each field is bounded separately, so a short source copies its leading fields and leaves the
// later ones untouched; fields named nowhere here, such as the header, are never copied.
void CopyFields(POEMDEV dst, const OEMDEV* src) {
    FieldCopier c(dst, src);
    c.Bytes(FIELD(Orientation));
    c.Bytes(FIELD(PrintQuality));
    c.Bytes(FIELD(yResolution));
    // One block from PaperSize through Rotate180, which relies on those fields lying together in
    // OEMDEV.
    c.Bytes(SPAN(PaperSize, Rotate180));  // twenty SHORTs
    c.Bytes(FIELD(TopMargin));
    c.Bytes(FIELD(LeftMargin));
    c.Bytes(FIELD(Poster));
    c.Bytes(FIELD(DSided));
    c.Bytes(FIELD(xResolution));
    c.Bytes(FIELD(ColorMode));
    c.Bytes(FIELD(ds_edge));

    CopyMark(c, MARK_LETTERHEAD);
    CopyMark(c, MARK_WATERMARK);

    c.Bytes(FIELD(UserLength));
    c.Bytes(FIELD(UserWidth));
    c.Bytes(SPAN(UserMin, Reserved122));  // nine SHORTs
    c.Bytes(FIELD(Contrast));
    c.Bytes(FIELD(ManuDblPrtFlag));
    c.Text(offsetof(OEMDEV, ContrastValue), (sizeof(OEMDEV::ContrastValue) / sizeof(WCHAR)));
    // All six slots, the user-defined slot 5 included; index and the three SHORTs after it are
    // copied as one block.
    for (int slot = 0; slot < 6; ++slot) {
        const size_t base = offsetof(OEMDEV, UserForms) + slot * sizeof(OEMFORM);
        c.Bytes(base + offsetof(OEMFORM, index), 4 * sizeof(SHORT));
        c.Text(base + offsetof(OEMFORM, name), (sizeof(OEMFORM::name) / sizeof(WCHAR)));
    }
    c.Bytes(SPAN(index, UserSize));  // nine SHORTs
    c.Text(offsetof(OEMDEV, name), (sizeof(OEMDEV::name) / sizeof(WCHAR)));
}

#undef FIELD
#undef SPAN
#undef MARK_FIELD
#undef MARK_TEXT

}  // namespace


HRESULT OemDevMode(DWORD dwMode, POEMDMPARAM pOemDMParam, const OemDevRules& rules) {
    // The range check treats OEMDM_SIZE to OEMDM_MERGE as consecutive values; anything else sets
    // ERROR_INVALID_PARAMETER and fails.
    if (pOemDMParam == nullptr || dwMode < OEMDM_SIZE || dwMode > OEMDM_MERGE) {
        VERBOSE(ERRORTEXT("DevMode() ERROR_INVALID_PARAMETER.\r\n"));
        VERBOSE(DLLTEXT("\tdwMode = %d, pOemDMParam = %#lx.\r\n"), dwMode,
                static_cast<ULONG>(reinterpret_cast<uintptr_t>(pOemDMParam)));
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }

    POEMDEV pOut = static_cast<POEMDEV>(pOemDMParam->pOEMDMOut);
    const OEMDEV* pIn = static_cast<const OEMDEV*>(pOemDMParam->pOEMDMIn);

    switch (dwMode) {
        case OEMDM_SIZE:
            // Only reports the size; no record is touched.
            pOemDMParam->cbBufSize = OEMDEV_SIZE;
            break;

        case OEMDM_DEFAULT:
            // The header is written first, because the field copy that follows never writes it.
            if (pOut != nullptr) WriteOemHeader(pOut);
            if (pOemDMParam->pPublicDMOut != nullptr) SyncPaperSize(pOemDMParam->pPublicDMOut, rules);
            // A record with another signature is traced and then dropped, so the output gets
            // defaults instead.
            if (rules.ownRecordsOnly && pIn != nullptr) {
                ReportOemDevmode(pIn);
                if (pIn->dmOEMExtra.dwSignature != OEM_SIGNATURE) pIn = nullptr;
            }
            if (pOut != nullptr)
                SetDefaultOemDev(pOut, pIn, pOemDMParam->hPrinter, true, rules);
            else
                VERBOSE(DLLTEXT("pOemDMParam->pOEMDMOut is NULL. \r\n"));
            // Collation is cleared in both the incoming and the outgoing public DEVMODE.
            if (pOemDMParam->pPublicDMOut != nullptr) pOemDMParam->pPublicDMOut->dmCollate = 0;
            if (pOemDMParam->pPublicDMIn != nullptr) pOemDMParam->pPublicDMIn->dmCollate = 0;
            break;

        case OEMDM_CONVERT:
            ConvertOemDev(pIn, pOut, pOemDMParam->hPrinter, rules);
            // Unlike the default case, no null check here; SyncPaperSize returns on a null DEVMODE
            // itself.
            SyncPaperSize(pOemDMParam->pPublicDMOut, rules);
            break;

        case OEMDM_MERGE:
            ConvertOemDev(pIn, pOut, pOemDMParam->hPrinter, rules);
            // ConvertOemDev has already written the header; merge writes it once more after the
            // copy.
            if (pOut != nullptr) WriteOemHeader(pOut);
            SyncPaperSize(pOemDMParam->pPublicDMOut, rules);
            break;
    }
    return S_OK;
}

void SyncPaperSize(PDEVMODEW pdm, const OemDevRules& rules) {
    if (pdm == nullptr) return;
    // Width and length are rewritten only when they differ from the chosen row.
    const OEMPAPER& row = PaperTable[rules.publicPaperRow(pdm)];
    if (pdm->dmPaperWidth != row.width || pdm->dmPaperLength != row.length) {
        pdm->dmPaperWidth = row.width;
        pdm->dmPaperLength = row.length;
    }
}

BOOL ConvertOemDev(const OEMDEV* pIn, POEMDEV pOut, HANDLE hPrinter, const OemDevRules& rules) {
    if (pIn == nullptr || pOut == nullptr) {
        VERBOSE(ERRORTEXT("ConvertOEMDevmode() invalid parameters.\r\n"));
        return FALSE;
    }
    // Without ownRecordsOnly any incoming record counts as ours; it must still carry the same
    // signature the output had before its header is rewritten.
    const bool ours = !rules.ownRecordsOnly || pIn->dmOEMExtra.dwSignature == OEM_SIGNATURE;
    if (ours && pIn->dmOEMExtra.dwSignature == pOut->dmOEMExtra.dwSignature) {
        ReportOemDevmode(pIn);
        // Never more than the record itself, whatever either side claims.
        const size_t bytes = std::min({pIn->dmOEMExtra.dwSize, pOut->dmOEMExtra.dwSize, OEMDEV_SIZE});
        std::memmove(pOut, pIn, bytes);
    } else {
        // A refused input falls back to the defaults path of SetDefaultOemDev.
        pIn = nullptr;
    }
    WriteOemHeader(pOut);
    // After the block copy the fields are copied again from the input through FieldCopier, each
    // bounded by the input's claimed size.
    SetDefaultOemDev(pOut, pIn, hPrinter, false, rules);
    return TRUE;
}

void SetDefaultOemDev(POEMDEV pDst, const OEMDEV* pSrc, HANDLE hPrinter, bool fromParamBlock,
                      const OemDevRules& rules) {
    if (rules.traceDefaultSource) {
        if (pSrc != nullptr)
            VERBOSE(DLLTEXT("SetDefault_OemDev (DevIn) \r\n"));
        else
            VERBOSE(DLLTEXT("SetDefault_OemDev (NULL) \r\n"));
    }
    if (pDst == nullptr) {
        VERBOSE(DLLTEXT("pOemDMParam->pOEMDMOut is NULL. \r\n"));
        return;
    }
    if (pSrc != nullptr) {
        CopyFields(pDst, pSrc);
        return;
    }

    // Defaults path: the name is read before the forms are loaded, and both user-size copies of it
    // come from that one read.
    SetOemDefaults(pDst, rules.wmPlacement);
    WCHAR name[(sizeof(OEMDEV::name) / sizeof(WCHAR))];
    rules.readUserSizeName(name, std::size(name));
    pDst->index = 0;
    // last holds whatever count the rules' form loader returns.
    pDst->last = rules.loadUserForms(pDst, hPrinter, fromParamBlock);
    // Slot 5 is always the user-defined size, reset here to 2100 by 2970 with unit 0.
    OEMFORM& user = pDst->UserForms[5];
    user.index = 5;
    user.unit = 0;
    user.width = 2100;
    user.length = 2970;
    CopyFieldText(user.name, std::size(user.name), name);
    pDst->UserSize = kA4Size;
    CopyFieldText(pDst->name, std::size(pDst->name), name);
}

void SetMarkDefaults(POEMDEV pDst, const OEMDEV* pSrc, int which, BYTE wmPlacement) {
    if (pDst == nullptr) return;
    // A source copies just the chosen mark through the same bounded copier; without one, only that
    // mark's defaults are set and the rest of the record is untouched.
    if (pSrc != nullptr) {
        FieldCopier c(pDst, pSrc);
        CopyMark(c, which);
    } else if (which == MARK_LETTERHEAD) {
        SetLetterheadDefaults(pDst->lh);
    } else {
        SetWatermarkDefaults(pDst->wm, wmPlacement);
    }
}

SHORT FillUserForms(POEMDEV pDst, HANDLE hPrinter) {
    DWORD needed = 0;
    DWORD returned = 0;
    // The first call passes no buffer only to learn the size; any error other than
    // ERROR_INSUFFICIENT_BUFFER gives zero forms.
    if (!EnumFormsW(hPrinter, 1, nullptr, 0, &needed, &returned) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    std::unique_ptr<BYTE[]> buffer;
    // Forms added by another job between the two calls make the answer
    // larger: asked again with the size it needs now.
    for (int attempt = 0;; ++attempt) {
        // A needed size of zero still allocates one byte.
        buffer.reset(new (std::nothrow) BYTE[needed ? needed : 1]);
        if (!buffer) return 0;
        if (EnumFormsW(hPrinter, 1, buffer.get(), needed, &needed, &returned)) break;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
        // At most nine tries before the loop stops asking.
        if (attempt == 8) break;
    }

    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.get());
    SHORT taken = 0;
    // Only user forms count. Example: seven user forms fill seven PaperTable rows from
    // PAPER_FIRST_USER_FORM, but only slots 0-4 of the record, and 7 is returned, as long as
    // PAPER_USER_FORM_ROWS allows seven.
    for (DWORD i = 0; i < returned && taken < PAPER_USER_FORM_ROWS; ++i) {
        if (forms[i].Flags != FORM_USER) continue;
        // Example: a form 210000 thousandths of a millimetre wide gives 2100.
        const auto width = static_cast<SHORT>(forms[i].Size.cx / 100);   // thousandths to tenths of a mm
        const auto length = static_cast<SHORT>(forms[i].Size.cy / 100);
        PaperTable[PAPER_FIRST_USER_FORM + taken].width = width;
        PaperTable[PAPER_FIRST_USER_FORM + taken].length = length;
        if (taken < kUserFormSlots) {
            OEMFORM& slot = pDst->UserForms[taken];
            slot.index = taken;
            slot.unit = 0;
            slot.width = width;
            slot.length = length;
            CopyFieldText(slot.name, std::size(slot.name), forms[i].pName);
        }
        ++taken;
    }
    return taken;
}

std::u16string DriverDataFilePath(const WCHAR* environment) {
    // 260 bytes hold 130 characters; the size passed leaves the last character unwritten, so the
    // zeroed buffer stays terminated.
    BYTE directory[260] = {};
    DWORD needed = 0;
    // Copied into a mutable string because the call takes a non-const pointer; a null environment
    // is still passed on as null.
    std::u16string env = environment != nullptr ? environment : u"";
    GetPrinterDriverDirectoryW(nullptr, environment != nullptr ? env.data() : nullptr, 1, directory,
                               sizeof directory - sizeof(WCHAR), &needed);
    // The data file sits in the subfolder 3 of the driver directory; if the directory query
    // failed, the buffer is still empty and the path starts with the separator.
    return tz::text::Format(u"%s\\3\\%s", reinterpret_cast<const WCHAR*>(directory), kDriverDataFile);
}
