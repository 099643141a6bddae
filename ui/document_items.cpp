/*
 * Builds the plug-in's two document items and answers the property tree's callback for them and
 * for the driver's own items. hrDocumentPropertyPage is called twice: first without an item array,
 * to ask for seven slots, then to blank those slots, find the driver items that lack a public id,
 * load the user forms, and fill Brightness and Rotate 180 from OEMDEV. DocUICB2 then sends
 * selection changes through OnSelectionChanged, which clamps copies and keeps the zoom fields
 * consistent. On apply, on leaving the page and on activation it writes every item into OEMDEV
 * with ApplyItemToOemDev. The advanced and dither positions and FormPaperMap are process-wide
 * state: each fill resets the positions, form choices rewrite the map, and the zoom checks read
 * it.
 */
#include "ui/document_items.h"

#include <algorithm>
#include <cstring>

#include "common/debug_trace.h"
#include "common/paper.h"
#include "platform/base/memory.h"
#include "ui/devmode.h"
#include "ui/driver_data.h"
#include "ui/message_box.h"
#include "ui/paper_lookup.h"

// clang-format off
SHORT FormPaperMap[FORM_PAPER_MAP_SIZE] = {
    9, 8, 11, 12, 13, 1, 357, 5, 359, 358, 362, 7, 360, 374, 37, 20, 27, 28, 31, 361, 365, 363,
    376, 377, 378, 379, 380, 381, 382, 383, 384, 385, 386, 387, 388, 389, 390, 391, 392, 393,
    256, 256, 256,
};
// clang-format on

namespace {

// CurrentPaperRow searches only entries 0 to 40 of FormPaperMap, so entries 41 and 42 are never
// matched.
constexpr int kSearchedFormEntries = 41;
// These are the positions used for the driver's advanced and dither items when the scan in
// hrDocumentPropertyPage finds no item without a public id for them.
constexpr int kDefaultOptAdvanced = 5;
constexpr int kDefaultOptDither = 8;
// Process-wide, so every sheet in the process sees the positions of the most recent fill.
int g_optAdvanced = kDefaultOptAdvanced;
int g_optDither = kDefaultOptDither;

constexpr int kBrightnessRow = 4;  // default rows of GetStringResource
constexpr int kRotateRow = 6;
// Ids of 180 and above make GetStringResource look up [DLG_MSG] keys "I%03d", so these two read
// "I1247" and "I1251".
constexpr DWORD kBrightnessName = 1247;
constexpr DWORD kRotateName = 1251;
// Stored in each item's HelpIndex by AddCustomUIHelp_Z4.
constexpr DWORD kBrightnessHelp = 1067;
constexpr DWORD kRotateHelp = 1074;
constexpr ULONG_PTR kIconOff = 64023;  // the common property sheet's stock icons
constexpr ULONG_PTR kIconOn = 64024;
// Upper end of the copies spin; OnSelectionChanged wraps or clamps any selection past it.
constexpr LONG kMaxCopies = 999;
// Passed to ShowDlgMsgBox when turning zoom off is refused for an oversized paper.
constexpr int kNoZoomMessage = 575;

// Yields null for a null parameter block, otherwise the private DEVMODE, which every handler here
// reads and writes as the record.
POEMDEV OemDev(POEMCUIPPARAM p) { return p != nullptr ? static_cast<POEMDEV>(p->pOEMDM) : nullptr; }

// The row of the current paper: the first of the form list's entries that
// holds the public paper number.
int CurrentPaperRow(SHORT publicPaper) {
    for (int position = 0; position < kSearchedFormEntries; ++position)
        if (FormPaperMap[position] == publicPaper) return position;
    // A paper missing from the searched entries falls back to row 0.
    return 0;
}

// The zoom ratio that fits the current paper onto the zoom paper.
SHORT FitRatio(const OEMDEV& dev, SHORT publicPaper) {
    // The current paper is found by its form-list row in PaperTable, and that entry's dmPaper is
    // then mapped back to a PaperTable index.
    const OEMPAPER& target = PaperTable[PaperIdToIndex(dev.ZoomPaperSize)];
    const OEMPAPER& current = PaperTable[PaperIdToIndex(PaperTable[CurrentPaperRow(publicPaper)].dmPaper)];
    // A zero or negative current size would divide by zero, so the existing ratio is kept instead.
    if (current.width <= 0 || current.length <= 0) return dev.ZoomRatio;
    // Both percentages truncate and the smaller wins, so the page fits both ways: a target of 210
    // x 297 over a current 297 x 420 gives 21000/297 = 70 across and 29700/420 = 70 down, so 70.
    const int across = target.width * 100 / current.width;
    const int down = target.length * 100 / current.length;
    return static_cast<SHORT>(std::min(across, down));
}

bool IsOversizedForNoZoom(SHORT publicPaper) {
    // Entries 1, 3, 10, 20 and 21 start as 8, 12, 358, 361 and 365, but form choices rewrite the
    // map, so the test reads their current values.
    for (const int entry : {1, 3, 10, 20, 21})
        if (FormPaperMap[entry] == publicPaper) return true;
    return false;
}

// A zoom item turned on and every zoom item shown again.
void SwitchZoomOn(POEMDEV dev, PCPSUICBPARAM cb, POEMCUIPPARAM p) {
    // Only a zoom that is off gets switched on and refreshed; a zoom that is already on leaves the
    // tree untouched.
    if (dev->ZoomOptions == 0) {
        dev->ZoomOptions = 1;
        RefreshZoomItems(cb, p);
    }
}

void OnSelectionChanged(PCPSUICBPARAM cb, POEMCUIPPARAM p) {
    POPTITEM item = cb->pCurItem;
    POEMDEV dev = OemDev(p);
    PDEVMODEW dm = p->pPublicDM;
    // Without the item, the record or the public DEVMODE, nothing is changed.
    if (item == nullptr || dev == nullptr || dm == nullptr) return;
    LONG s = item->Sel;
    switch (item->DMPubID) {
        case DMPUB_FORMNAME:
            // Records the public paper under the chosen form row, so later CurrentPaperRow and
            // IsOversizedForNoZoom lookups see it; a selection outside 0 to 40 writes entry 0.
            FormPaperMap[(s >= 0 && s <= 40) ? s : 0] = dm->dmPaperSize;
            break;
        case DMPUB_COPIES_COLLATE:
            // Wraps the spin at its ends: going up from 999 to 1000 gives 1, any other value above
            // 999 clamps to 999, and going down at 1 (old and new both 1) gives 999.
            if (s > kMaxCopies) {
                VERBOSE(DLLTEXT("DocUICB2...DMPUB_COPIES_COLLATE...Out of Range \r\n"));
                s = (cb->OldSel == kMaxCopies && s == kMaxCopies + 1) ? 1 : kMaxCopies;
            } else if (s == 1 && cb->OldSel == 1) {
                VERBOSE(DLLTEXT("DocUICB2...DMPUB_COPIES_COLLATE...Min->Max \r\n"));
                s = kMaxCopies;
            }
            item->Sel = s;
            break;
        case DMPUB_ZOOM:
            // Turning zoom off is refused for the oversized papers: the message is shown and the
            // old selection is restored before it reaches the record.
            if (s == 0 && IsOversizedForNoZoom(dm->dmPaperSize)) {
                ShowDlgMsgBox(kNoZoomMessage);
                item->Sel = cb->OldSel;
            }
            dev->ZoomOptions = static_cast<SHORT>(item->Sel);
            // Off resets the zoom to the current paper at 100 percent, with ZoomTo and location 0.
            // On, with an untouched 100 percent ratio, takes the fit ratio instead. Either way the
            // tree is refreshed to show the result.
            if (dev->ZoomOptions == 0) {
                dev->ZoomPaperSize = dm->dmPaperSize;
                dev->ZoomRatio = 100;
                dev->ZoomTo = 0;
                dev->ZoomLocation = 0;
                RefreshZoomItems(cb, p);
            } else if (dev->ZoomRatio == 100) {
                dev->ZoomRatio = FitRatio(*dev, dm->dmPaperSize);
                RefreshZoomItems(cb, p);
            }
            break;
        case DMPUB_ZOOM_PAPER:
            // A new zoom paper recomputes the fit ratio, shows it, and turns zoom on if it was
            // off, so choosing a zoom paper or ratio implies zoom.
            dev->ZoomPaperSize = ComboIndexToPaperId(static_cast<SHORT>(s));
            dev->ZoomRatio = FitRatio(*dev, dm->dmPaperSize);
            RefreshZoomItems(cb, p);
            SwitchZoomOn(dev, cb, p);
            break;
        case DMPUB_ZOOM_RATIO:
            dev->ZoomRatio = static_cast<SHORT>(s);
            SwitchZoomOn(dev, cb, p);
            break;
        case DMPUB_ZOOM_LOCATION:
            // The location alone does not turn zoom on.
            dev->ZoomLocation = static_cast<SHORT>(s);
            break;
        default:
            break;
    }
}

// The zoom items first show the record: the "其他选项" page changes the zoom
// fields behind the tree's back, and every zoom choice in the tree reached
// the record when it was made, so the record is the newer of the two.
void ApplyAll(PCPSUICBPARAM cb, POEMCUIPPARAM p) {
    // Without an item list there is nothing to refresh or apply.
    if (cb->pOptItem == nullptr) return;
    RefreshZoomItems(cb, p);
    // The index in the callback's list is the position that ApplyItemToOemDev compares against the
    // advanced and dither positions.
    for (WORD i = 0; i < cb->cOptItem; ++i) ApplyItemToOemDev(&cb->pOptItem[i], i, p);
}

// Copies a text onto the heap (null when the heap has no room).
PWSTR HeapText(HANDLE heap, const WCHAR* text) {
    const size_t n = std::char_traits<char16_t>::length(text);
    // The extra character stays zero from HEAP_ZERO_MEMORY and terminates the copy.
    auto* copy = static_cast<PWSTR>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (n + 1) * sizeof(WCHAR)));
    if (copy != nullptr) std::memcpy(copy, text, n * sizeof(WCHAR));
    return copy;
}

void FillItem(POPTITEM item, POEMCUIPPARAM p, BYTE pubId, INT nameRow, DWORD nameId, POPTTYPE type, LONG sel,
              DWORD help) {
    item->Level = 1;
    item->DMPubID = pubId;
    // OPTIF_CALLBACK makes the sheet report this item's changes to DocUICB2.
    item->Flags |= OPTIF_CALLBACK;
    // The name is null when both the [DLG_MSG] value and the default row give an empty text, or
    // when the heap is full.
    item->pName = GetStringResource(p->hOEMHeap, p->hModule, nameRow, nameId);
    item->pOptType = type;
    item->Sel = sel;
    AddCustomUIHelp_Z4(p->hPrinter, p->hOEMHeap, p->hModule, item, help);
}

}  // namespace

int OptAdvanced() { return g_optAdvanced; }
int OptDither() { return g_optDither; }

POPTTYPE CreateOptType(HANDLE hHeap, WORD count) {
    // Both allocations are zeroed, so Type, pData and IconID start at 0 for the caller to fill. A
    // failed OPTPARAM allocation frees the OPTTYPE and returns null.
    auto* type = static_cast<POPTTYPE>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE)));
    if (type == nullptr) {
        VERBOSE(ERRORTEXT("CreateOptType() failed to allocated memory for OPTTYPE!\r\n"));
        return nullptr;
    }
    type->cbSize = sizeof(OPTTYPE);
    type->Count = count;
    type->pOptParam = static_cast<POPTPARAM>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(OPTPARAM) * count));
    if (type->pOptParam == nullptr) {
        VERBOSE(ERRORTEXT("CreateOptType() failed to allocated memory for OPTPARAMs!\r\n"));
        HeapFree(hHeap, 0, type);
        return nullptr;
    }
    for (WORD i = 0; i < count; ++i) type->pOptParam[i].cbSize = sizeof(OPTPARAM);
    return type;
}

// The printer handle is unused. An item that already has an OIEXT keeps it, along with its help
// path; only the flag and the help index are set again.
BOOL AddCustomUIHelp_Z4(HANDLE, HANDLE hHeap, HANDLE hModule, POPTITEM pItem, DWORD helpIndex) {
    if (pItem->pOIExt == nullptr) {
        auto* ext = static_cast<POIEXT>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(OIEXT)));
        // The help path lives on the sheet's heap, so a later sheet that reads
        // the path again leaves this one's alone.
        PWSTR file = ext != nullptr ? HeapText(hHeap, HelpFile()) : nullptr;
        // On either failure the item is left without an OIEXT or the help flag, and FALSE is
        // returned.
        if (ext == nullptr || file == nullptr) {
            if (ext != nullptr) HeapFree(hHeap, 0, ext);
            VERBOSE(ERRORTEXT("AddCustomUIHelp_Z4() Error Allocation Failed.\r\n"));
            return FALSE;
        }
        ext->cbSize = sizeof(OIEXT);
        ext->hInstCaller = static_cast<HINSTANCE>(hModule);
        ext->pHelpFile = file;
        pItem->pOIExt = ext;
    }
    pItem->Flags |= OPTIF_HAS_POIEXT;
    pItem->HelpIndex = helpIndex;
    return TRUE;
}

HRESULT hrDocumentPropertyPage(POEMCUIPPARAM p) {
    // A null parameter block is answered with S_OK and no work.
    if (p == nullptr) return S_OK;
    // This is the first of the two calls: without an item array, only the number of slots wanted
    // is reported.
    if (p->pOEMOptItems == nullptr) {
        p->cOEMOptItems = DOCUMENT_ITEM_SLOTS;
        VERBOSE(DLLTEXT("hrDocumentPropertyPage() requesting %d number of items.\r\n"), p->cOEMOptItems);
        return S_OK;
    }

    p->OEMCUIPCallback = &DocUICB2;
    // The positions are reset before each scan, so a driver tree without such items does not keep
    // an earlier sheet's values.
    g_optAdvanced = kDefaultOptAdvanced;
    g_optDither = kDefaultOptDither;
    DWORD i = 0;
    // The first driver item without a public id becomes the advanced item, and the next one after
    // it the dither item. With DMPUB_NONE at 3 and 7 the positions are 3 and 7; with only one, at
    // 3, dither stays 8. When none is found, i reaches the count and the second scan never runs.
    for (; i < p->cDrvOptItems && p->pDrvOptItems != nullptr; ++i)
        if (p->pDrvOptItems[i].DMPubID == DMPUB_NONE) {
            g_optAdvanced = static_cast<int>(i);
            break;
        }
    for (++i; i < p->cDrvOptItems && p->pDrvOptItems != nullptr; ++i)
        if (p->pDrvOptItems[i].DMPubID == DMPUB_NONE) {
            g_optDither = static_cast<int>(i);
            break;
        }
    POEMDEV dev = OemDev(p);
    // LoadUserForms reads the printer's user forms into the record, and the count it returns is
    // kept in last.
    if (dev != nullptr) dev->last = LoadUserForms(p->hPrinter, dev);
    // At most the seven requested slots are touched. Each is blanked to a sized DMPUB_NONE item,
    // so any slot left unfilled shows nothing.
    const DWORD slots = std::min(p->cOEMOptItems, DOCUMENT_ITEM_SLOTS);
    for (DWORD n = 0; n < slots; ++n) {
        std::memset(&p->pOEMOptItems[n], 0, sizeof(OPTITEM));
        p->pOEMOptItems[n].cbSize = sizeof(OPTITEM);
        p->pOEMOptItems[n].DMPubID = DMPUB_NONE;
    }
    p->dwFlags |= 1;

    // The paths are built once per process, but the help name is read at each fill. It must come
    // before FillItem, because AddCustomUIHelp_Z4 copies HelpFile(), and it reads the driver data
    // path that InitSettingsPaths builds.
    if (!SettingsPathsBuilt()) InitSettingsPaths();
    ReadHelpFileName();

    // Brightness and rotate need the record and slots 0 and 1.
    if (dev == nullptr || slots < DOCUMENT_ITEMS_FILLED) return S_OK;
    // With zoom off, the zoom paper follows the public paper, so switching zoom on later starts
    // from the current paper.
    if (dev->ZoomOptions == 0 && p->pPublicDM != nullptr && dev->ZoomPaperSize != p->pPublicDM->dmPaperSize)
        dev->ZoomPaperSize = p->pPublicDM->dmPaperSize;

    // If the OPTTYPE allocation fails, that slot stays a blank DMPUB_NONE item.
    if (POPTTYPE type = CreateOptType(p->hOEMHeap, 3)) {
        type->Type = TVOT_LISTBOX;
        // The choice texts point into the process-wide [ITEM] table rather than the sheet's heap.
        for (int c = 0; c < 3; ++c) type->pOptParam[c].pData = const_cast<PWSTR>(BrightnessText(c));
        FillItem(&p->pOEMOptItems[0], p, DMPUB_BRIGHTNESS, kBrightnessRow, kBrightnessName, type, dev->Brightness,
                 kBrightnessHelp);
    }
    if (POPTTYPE type = CreateOptType(p->hOEMHeap, 2)) {
        type->Type = TVOT_2STATES;
        type->pOptParam[0].pData = const_cast<PWSTR>(RotateText(0));
        type->pOptParam[0].IconID = kIconOff;
        type->pOptParam[1].pData = const_cast<PWSTR>(RotateText(1));
        type->pOptParam[1].IconID = kIconOn;
        FillItem(&p->pOEMOptItems[1], p, DMPUB_ROTATE180, kRotateRow, kRotateName, type, dev->Rotate180,
                 kRotateHelp);
    }
    VERBOSE(DLLTEXT("add %d items.\r\n"), DOCUMENT_ITEMS_FILLED);
    return S_OK;
}

LONG DocUICB2(PCPSUICBPARAM cb, POEMCUIPPARAM p) {
    // Null blocks are ignored with CPSUICB_ACTION_NONE.
    if (cb == nullptr || p == nullptr) return CPSUICB_ACTION_NONE;
    POEMDEV dev = OemDev(p);
    switch (cb->Reason) {
        case CPSUICB_REASON_SEL_CHANGED:
            // The item is marked changed before the handler runs, so it is redrawn even when
            // OnSelectionChanged returns early.
            if (cb->pCurItem != nullptr) cb->pCurItem->Flags |= OPTIF_CHANGED;
            OnSelectionChanged(cb, p);
            return CPSUICB_ACTION_OPTIF_CHANGED;
        case CPSUICB_REASON_ECB_CHANGED:
            if (cb->pCurItem == nullptr) return CPSUICB_ACTION_OPTIF_CHANGED;
            cb->pCurItem->Flags |= OPTIF_CHANGED;
            // The collate check box of the copies item sets the record's Collate directly; any
            // other check box is only marked changed.
            if (cb->pCurItem->DMPubID == DMPUB_COPIES_COLLATE && dev != nullptr) {
                if (cb->pCurItem->Flags & OPTIF_ECB_CHECKED) {
                    dev->Collate = 1;
                    VERBOSE(DLLTEXT("     Collate = 1 (ECB_CHANGED)\r\n"));
                } else {
                    dev->Collate = 0;
                    VERBOSE(DLLTEXT("     Collate = 0 (ECB_CHANGED)\r\n"));
                }
            }
            return CPSUICB_ACTION_OPTIF_CHANGED;
        case CPSUICB_REASON_APPLYNOW:
        case CPSUICB_REASON_KILLACTIVE:
            // Both applying and leaving the page write every item into the record.
            ApplyAll(cb, p);
            return CPSUICB_ACTION_ITEMS_APPLIED;
        case CPSUICB_REASON_SETACTIVE:
            // On activation the zoom items first take the record's values and all items are
            // written into it; then slots 0 and 1 show the record's Brightness and Rotate180.
            ApplyAll(cb, p);
            if (dev != nullptr && p->pOEMOptItems != nullptr && p->cOEMOptItems >= DOCUMENT_ITEMS_FILLED) {
                p->pOEMOptItems[0].Sel = dev->Brightness;
                p->pOEMOptItems[0].Flags |= OPTIF_CHANGED;
                p->pOEMOptItems[1].Sel = dev->Rotate180;
                p->pOEMOptItems[1].Flags |= OPTIF_CHANGED;
            }
            return CPSUICB_ACTION_OPTIF_CHANGED;
        default:
            VERBOSE(DLLTEXT("DocUICB2() reason %d\r\n"), cb->Reason);
            return CPSUICB_ACTION_NONE;
    }
}

BOOL ApplyItemToOemDev(POPTITEM item, int position, POEMCUIPPARAM p) {
    POEMDEV dev = OemDev(p);
    if (item == nullptr || dev == nullptr) return TRUE;
    BYTE id = item->DMPubID;
    // Driver items without a public id are recognised by position alone. Any that sits at neither
    // position stays DMPUB_NONE and changes nothing.
    if (id == DMPUB_NONE) {
        if (position == g_optAdvanced)
            id = DMPUB_ADVANCED;
        else if (position == g_optDither)
            id = DMPUB_DITHERTYPE;
    }
    const LONG s = item->Sel;
    const auto sel = static_cast<SHORT>(s);
    switch (id) {
        case DMPUB_ORIENTATION:
            // Selection 0 stores 1; any other stores 2.
            dev->Orientation = s == 0 ? 1 : 2;
            break;
        case DMPUB_COPIES_COLLATE:
            // The copies also go into the public DEVMODE, and Collate is copied from its
            // dmCollate.
            if (p->pPublicDM != nullptr) {
                p->pPublicDM->dmCopies = sel;
                dev->Collate = p->pPublicDM->dmCollate;
            }
            dev->Copies = sel;
            break;
        case DMPUB_DEFSOURCE:
            // The selection is one above the source number: 3 stores 2, while 0 and 1 both store
            // 0.
            dev->PaperSource = s > 0 ? static_cast<SHORT>(s - 1) : 0;
            break;
        case DMPUB_PRINTQUALITY:
            // Selection 1 sets xResolution to 1 with 1200 x 1200. Selection 2 gives 1200 x 600 and
            // 3 gives 300 x 300, both leaving xResolution as it was. Any other selection, 0
            // included, gives 600 x 600 with xResolution 0.
            if (s == 1) {
                dev->xResolution = 1;
                dev->PrintQuality = 1200;
                dev->yResolution = 1200;
            } else if (s == 2) {
                dev->PrintQuality = 1200;
                dev->yResolution = 600;
            } else if (s == 3) {
                dev->PrintQuality = 300;
                dev->yResolution = 300;
            } else {
                dev->xResolution = 0;
                dev->PrintQuality = 600;
                dev->yResolution = 600;
            }
            break;
        case DMPUB_COLOR:
            // Colour is only traced; the record keeps its value.
            VERBOSE(DLLTEXT("DMPUB_COLOR = %d \r\n"), s);
            break;
        case DMPUB_MEDIATYPE:
            // Selections 1 to 3 store 358 to 360 (2 gives 359); any other stores 357.
            dev->PaperType = (s >= 1 && s <= 3) ? static_cast<SHORT>(357 + s) : 357;
            break;
        case DMPUB_DITHERTYPE:
            // Selection 0 turns dither off with Dithering 2; a selection n above 0 turns it on
            // with Dithering n - 1, so 3 gives 2.
            if (s == 0) {
                dev->Dither = 0;
                dev->Dithering = 2;
            } else {
                dev->Dither = 1;
                dev->Dithering = static_cast<SHORT>(s - 1);
            }
            break;
        case DMPUB_NUP:
            // Selection 0 turns N-up off; any other stores the selection itself as NupPages and
            // adds a frame.
            dev->NupOrder = 0;
            if (s == 0) {
                dev->PrintLayout = 0;
                dev->NupPages = 0;
                dev->NupFrame = 0;
            } else {
                dev->PrintLayout = 1;
                dev->NupPages = sel;
                dev->NupFrame = 1;
            }
            break;
        case DMPUB_PAGEORDER: dev->PageOrder = sel; break;
        case DMPUB_BRIGHTNESS: dev->Brightness = sel; break;
        case DMPUB_TONERSAVE: dev->TonerSave = sel; break;
        case DMPUB_ZOOM: dev->ZoomOptions = sel; break;
        case DMPUB_ZOOM_PAPER: dev->ZoomPaperSize = ComboIndexToPaperId(sel); break;
        case DMPUB_ZOOM_RATIO: dev->ZoomRatio = sel; break;
        case DMPUB_ZOOM_LOCATION: dev->ZoomLocation = sel; break;
        case DMPUB_ROTATE180: dev->Rotate180 = sel; break;
        // Inverted: selection 0 stores 1, and any other stores 0.
        case DMPUB_ADVANCED: dev->Advanced = s == 0 ? 1 : 0; break;
        default: break;  // the form name and every other id change nothing
    }
    return TRUE;
}

void RefreshZoomItems(PCPSUICBPARAM cb, POEMCUIPPARAM p) {
    POEMDEV dev = OemDev(p);
    // Nothing is refreshed without an item list or the record.
    if (cb == nullptr || cb->pOptItem == nullptr || dev == nullptr) return;
    for (WORD i = 0; i < cb->cOptItem; ++i) {
        OPTITEM& item = cb->pOptItem[i];
        switch (item.DMPubID) {
            case DMPUB_ZOOM: item.Sel = dev->ZoomOptions; break;
            case DMPUB_ZOOM_PAPER: item.Sel = PaperIdToComboIndex(dev->ZoomPaperSize); break;
            case DMPUB_ZOOM_RATIO: item.Sel = dev->ZoomRatio; break;
            case DMPUB_ZOOM_LOCATION: item.Sel = dev->ZoomLocation; break;
            // Items other than zoom are skipped, so only the zoom items are marked changed and
            // redrawn.
            default: continue;
        }
        item.Flags |= OPTIF_CHANGED;
    }
}
