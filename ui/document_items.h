// The UI plug-in's document items: its two items (Brightness and Rotate by
// 180) in UNIDRV's tree of document options, the tree's callback DocUICB2,
// and the write of every item's selection into OEMDEV.
#pragma once

#include "common/oemdev.h"
#include "platform/unidrv/printoemui.h"

// The plug-in's own public ids.
constexpr BYTE DMPUB_BRIGHTNESS = 102;
constexpr BYTE DMPUB_TONERSAVE = 103;
constexpr BYTE DMPUB_ZOOM = 104;
constexpr BYTE DMPUB_ZOOM_PAPER = 105;
constexpr BYTE DMPUB_ZOOM_RATIO = 107;
constexpr BYTE DMPUB_ZOOM_LOCATION = 108;
constexpr BYTE DMPUB_ROTATE180 = 109;
constexpr BYTE DMPUB_ADVANCED = 110;

constexpr DWORD DOCUMENT_ITEM_SLOTS = 7;  // items the plug-in asks room for
constexpr DWORD DOCUMENT_ITEMS_FILLED = 2;

// CommonUIProp for document properties: without an item array the number of
// items wanted; with one, the two items filled. S_OK.
HRESULT hrDocumentPropertyPage(POEMCUIPPARAM pOemCUIPParam);
// The tree's callback; answers a CPSUICB_ACTION_ code.
LONG DocUICB2(PCPSUICBPARAM pCallbackParam, POEMCUIPPARAM pOemCUIPParam);
// Writes one item's selection into OEMDEV (and the copies into the public
// DEVMODE); `position` is the item's place in the callback's list. TRUE.
BOOL ApplyItemToOemDev(POPTITEM pItem, int position, POEMCUIPPARAM pOemCUIPParam);
void RefreshZoomItems(PCPSUICBPARAM pCallbackParam, POEMCUIPPARAM pOemCUIPParam);
POPTTYPE CreateOptType(HANDLE hHeap, WORD count);
BOOL AddCustomUIHelp_Z4(HANDLE hPrinter, HANDLE hHeap, HANDLE hModule, POPTITEM pItem, DWORD helpIndex);

// Process-wide positions of the driver's items without a public id (set at
// every fill) and the paper numbers of the form list.
int OptAdvanced();
int OptDither();
constexpr int FORM_PAPER_MAP_SIZE = 43;
extern SHORT FormPaperMap[FORM_PAPER_MAP_SIZE];
