// UNIDRV's tree of document options for this printer, as its printer
// description gives them, under one heading: paper, orientation, copies, source, print quality,
// an advanced switch, colour, media type, halftoning, pages per sheet, page
// order, toner saving and the zoom items, with their public ids. The tree's
// selections start from the public DEVMODE and the private record, and a
// chosen tree goes back into the public DEVMODE when the sheet is applied.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/cpsui/cpsui.h"
#include "platform/unidrv/ddi.h"

namespace tz::unidrv {

class TZ_EXPORT DocumentTree {
public:
    // The items UNIDRV owns, then `pluginSlots` empty slots for the UI
    // plug-in's items, in one array (the callback sees them all). The
    // selections that the public DEVMODE does not hold come from `saved`
    // (Selections() of an earlier tree; empty: the printer's defaults).
    DocumentTree(const DEVMODEW& publicDm, const std::vector<LONG>& saved, DWORD pluginSlots);
    DocumentTree(const DocumentTree&) = delete;
    DocumentTree& operator=(const DocumentTree&) = delete;

    POPTITEM Items() { return items_.data(); }
    WORD Count() const { return static_cast<WORD>(items_.size()); }
    POPTITEM DriverItems() { return items_.data(); }
    DWORD DriverCount() const { return driverCount_; }
    POPTITEM PluginItems() { return items_.data() + driverCount_; }
    DWORD PluginCount() const { return static_cast<DWORD>(items_.size()) - driverCount_; }

    // The selections of UNIDRV's own items, in item order.
    std::vector<LONG> Selections() const;
    // Hides the plug-in's slots that it left without an item.
    void HideEmptyPluginSlots();
    // UNIDRV's part of applying the sheet: orientation, paper, copies and
    // collation, source, print quality and colour into the public DEVMODE.
    void ApplyToPublic(DEVMODEW& dm) const;

    // Position of the paper list (public id DMPUB_FORMNAME) for a paper
    // number, and the paper number of a position.
    static int PaperPosition(SHORT paperNumber);
    static SHORT PaperOfPosition(int position);
    // The names of the papers of the list, in its order.
    static std::vector<std::u16string> PaperNames();

private:
    POPTTYPE Type(BYTE type, std::vector<std::u16string> choices);
    POPTITEM Add(const char16_t* name, BYTE pubId, POPTTYPE type, LONG sel);

    std::vector<OPTITEM> items_;
    DWORD driverCount_ = 0;
    std::deque<OPTTYPE> types_;
    std::deque<std::vector<OPTPARAM>> params_;
    std::deque<std::u16string> texts_;
    EXTCHKBOX collate_{};
};

}  // namespace tz::unidrv
