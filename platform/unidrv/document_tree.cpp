/*
 * Builds the printer's document-options tree for the common property sheet UI (CPSUI) as a flat
 * OPTITEM array: a level-0 heading, sixteen driver items, then empty slots for the UI plug-in.
 * Type and Add create the option types, parameters and strings in deques, whose elements stay
 * where they are as more are added, so the raw pointers stored in the items stay valid. The
 * constructor seeds selections from the public DEVMODE and from a saved selection vector.
 * Selections returns that vector for a later tree, and ApplyToPublic writes the six public
 * settings back into a DEVMODE.
 */
#include "platform/unidrv/document_tree.h"

#include <algorithm>
#include <iterator>

namespace tz::unidrv {
namespace {

// The printer's papers in the order of its form list, with their DEVMODE
// numbers.
struct Paper {
    // Printer's paper number, unique within the table, so PaperPosition maps each number back to a
    // single row.
    SHORT number;
    const char16_t* name;
};
// Row order is the list order, so a list selection is a row index; row 0 (A4) is the fallback for
// unknown numbers and out-of-range positions.
constexpr Paper kPapers[] = {
    {9, u"A4"},          {8, u"A3"},           {11, u"A5"},          {12, u"B4 (JIS)"},     {13, u"B5 (JIS)"},
    {1, u"Letter"},      {357, u"Statement"},  {5, u"Legal"},        {359, u"8 x 10.5 in"}, {358, u"Folio"},
    {362, u"Ledger"},    {7, u"Executive"},    {360, u"210 x 330 mm"}, {374, u"16K"},       {37, u"Monarch 信封"},
    {20, u"No.10 信封"}, {27, u"DL 信封"},     {28, u"C5 信封"},     {31, u"C6 信封"},      {361, u"B5 (ISO)"},
    {365, u"A3F"},       {363, u"A3 Wide"},
};
// The zoom papers, in the order of the UI plug-in's output paper list.
constexpr int kZoomPapers[] = {0, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// Position in this array is the source list's selection.
constexpr SHORT kSources[] = {7, 1, 4};  // automatic, cassette, manual feed
// Add gives every item at or above this id OPTIF_CALLBACK, so the zoom and toner items (ids 103 to
// 108) report changes.
constexpr WORD kPluginIds = 100;         // public ids from here on belong to the plug-ins

// Maps the DEVMODE resolution to a row of the quality list: 1200 with Y 600 gives 2 (1200x600),
// other 1200 gives 1, 300 gives 3, anything else 0 (600x600).
LONG QualityPosition(const DEVMODEW& dm) {
    if (dm.dmPrintQuality == 1200) return dm.dmYResolution == 600 ? 2 : 1;
    if (dm.dmPrintQuality == 300) return 3;
    return 0;
}

}  // namespace

// Same names and order as the paper list item, so a list box filled from this lines up with the
// tree's positions.
std::vector<std::u16string> DocumentTree::PaperNames() {
    std::vector<std::u16string> names;
    for (const Paper& paper : kPapers) names.emplace_back(paper.name);
    return names;
}

// Linear search; an unknown number answers 0, so the list shows A4 rather than nothing.
int DocumentTree::PaperPosition(SHORT paperNumber) {
    for (size_t i = 0; i < std::size(kPapers); ++i)
        if (kPapers[i].number == paperNumber) return static_cast<int>(i);
    return 0;
}

// Any position outside 0..21 answers kPapers[0]'s number.
SHORT DocumentTree::PaperOfPosition(int position) {
    return (position >= 0 && position < static_cast<int>(std::size(kPapers))) ? kPapers[position].number
                                                                             : kPapers[0].number;
}

// Creates one option type whose OPTPARAMs point at copies of the choices kept in texts_; the
// returned pointer stays valid because types_ is a deque.
POPTTYPE DocumentTree::Type(BYTE type, std::vector<std::u16string> choices) {
    // The OPTPARAM vector is created at its final size and never resized, so pOptParam below stays
    // valid.
    std::vector<OPTPARAM>& params = params_.emplace_back(choices.size());
    for (size_t i = 0; i < choices.size(); ++i) {
        params[i].cbSize = sizeof(OPTPARAM);
        // The string is moved into the deque first and its storage is used, so the choice text
        // outlives this call.
        params[i].pData = texts_.emplace_back(std::move(choices[i])).data();
    }
    OPTTYPE& t = types_.emplace_back();
    t.cbSize = sizeof(OPTTYPE);
    t.Type = type;
    // The choice count is narrowed to WORD; the lists here hold at most 22 entries.
    t.Count = static_cast<WORD>(params.size());
    t.pOptParam = params.data();
    return &t;
}

// Appends one level-1 item; the returned pointer is valid only while items_ does not reallocate,
// which the constructor's reserve ensures.
POPTITEM DocumentTree::Add(const char16_t* name, BYTE pubId, POPTTYPE type, LONG sel) {
    OPTITEM& item = items_.emplace_back();
    item.cbSize = sizeof(OPTITEM);
    item.Level = 1;
    item.pName = texts_.emplace_back(name).data();
    item.pOptType = type;
    item.Sel = sel;
    item.DMPubID = pubId;
    if (pubId >= kPluginIds) item.Flags |= OPTIF_CALLBACK;
    return &item;
}

DocumentTree::DocumentTree(const DEVMODEW& dm, const std::vector<LONG>& saved, DWORD pluginSlots) {
    // The array never grows after this, so the items stay where they are.
    items_.reserve(17 + pluginSlots);
    // The tree's heading; its id is none that a plug-in acts on.
    Add(u"文档选项", DMPUB_USER, nullptr, 0)->Level = 0;
    // Builds the same names as PaperNames, for the paper list box.
    std::vector<std::u16string> papers;
    for (const Paper& p : kPapers) papers.emplace_back(p.name);
    // Starts at the row of the public paper number (row 0 when unknown); the item also gets a
    // callback despite its public id.
    Add(u"纸张尺寸", DMPUB_FORMNAME, Type(TVOT_LISTBOX, papers), PaperPosition(dm.dmPaperSize))->Flags |= OPTIF_CALLBACK;
    Add(u"方向", DMPUB_ORIENTATION, Type(TVOT_2STATES, {u"纵向", u"横向"}), dm.dmOrientation == DMORIENT_LANDSCAPE ? 1 : 0);
    // For an up-down item, CPSUI reads the range from the second OPTPARAM: IconID is the low end
    // and lParam the high end, here 1 to 999 copies.
    POPTTYPE copies = Type(TVOT_UDARROW, {u" 份", u""});
    copies->pOptParam[1].IconID = 1;
    copies->pOptParam[1].lParam = 999;
    collate_.cbSize = sizeof collate_;
    collate_.pTitle = texts_.emplace_back(u"逐份打印").data();
    // A zero or negative dmCopies still starts the counter at 1.
    POPTITEM copiesItem = Add(u"份数", DMPUB_COPIES_COLLATE, copies, std::max<LONG>(dm.dmCopies, 1));
    copiesItem->pExtChkBox = &collate_;
    // The collate check box starts checked when dmCollate is nonzero; ApplyToPublic reads the same
    // flag back.
    copiesItem->Flags |= OPTIF_CALLBACK | (dm.dmCollate ? OPTIF_ECB_CHECKED : 0);
    // An unknown dmDefaultSource leaves 0, automatic selection.
    LONG source = 0;
    for (size_t i = 0; i < std::size(kSources); ++i)
        if (kSources[i] == dm.dmDefaultSource) source = static_cast<LONG>(i);
    Add(u"纸张来源", DMPUB_DEFSOURCE, Type(TVOT_LISTBOX, {u"自动选择", u"纸盒", u"手动进纸"}), source);
    Add(u"打印质量", DMPUB_PRINTQUALITY,
        Type(TVOT_LISTBOX, {u"600x600 dpi", u"1200x1200 dpi", u"1200x600 dpi", u"300x300 dpi"}), QualityPosition(dm));
    // No public id, so ApplyToPublic leaves this item's selection out of the DEVMODE.
    Add(u"高级打印功能", DMPUB_NONE, Type(TVOT_2STATES, {u"启用", u"禁用"}), 0);
    Add(u"颜色", DMPUB_COLOR, Type(TVOT_2STATES, {u"单色", u"彩色"}), dm.dmColor == DMCOLOR_COLOR ? 1 : 0);
    Add(u"介质类型", DMPUB_MEDIATYPE, Type(TVOT_LISTBOX, {u"普通纸", u"厚纸(宽)", u"厚纸(窄)", u"透明胶片"}), 0);
    // Halftoning starts at row 3, the last choice.
    Add(u"半色调", DMPUB_NONE, Type(TVOT_LISTBOX, {u"无", u"平滑", u"正常", u"锐利"}), 3);
    Add(u"每张页数", DMPUB_NUP, Type(TVOT_LISTBOX, {u"1", u"2", u"4", u"6", u"9", u"16"}), 0);
    Add(u"页序", DMPUB_PAGEORDER, Type(TVOT_2STATES, {u"从前向后", u"从后向前"}), 0);
    Add(u"墨粉量保存", 103, Type(TVOT_2STATES, {u"关", u"开"}), 0);
    Add(u"缩放", 104, Type(TVOT_2STATES, {u"关", u"开"}), 0);
    // Zoom paper choices are rows of kPapers named by kZoomPapers; rows 1, 3 and 10 (A3, B4 (JIS),
    // Ledger) are left out. The item's selection is therefore a position in kZoomPapers, not a
    // kPapers row.
    std::vector<std::u16string> zoomPapers;
    for (const int row : kZoomPapers) zoomPapers.emplace_back(kPapers[row].name);
    Add(u"缩放纸张", 105, Type(TVOT_LISTBOX, zoomPapers), 0);
    // Ratio range 25 to 400 percent, starting at 100.
    POPTTYPE ratio = Type(TVOT_UDARROW, {u" %", u""});
    ratio->pOptParam[1].IconID = 25;
    ratio->pOptParam[1].lParam = 400;
    Add(u"缩放比", 107, ratio, 100);
    Add(u"页面中位置", 108, Type(TVOT_2STATES, {u"左上", u"中间"}), 0);
    // Counts the heading too: 17 items, the same number the reserve allows for before the plug-in
    // slots.
    driverCount_ = static_cast<DWORD>(items_.size());
    // What the public DEVMODE holds comes from it; the rest as saved.
    if (saved.size() == driverCount_)
        for (size_t i = 0; i < driverCount_; ++i) {
            OPTITEM& item = items_[i];
            // These six ids already took their selections from the DEVMODE, so saved values must
            // not override them. A negative saved value also keeps the default.
            const bool fromPublic = item.DMPubID == DMPUB_FORMNAME || item.DMPubID == DMPUB_ORIENTATION ||
                                    item.DMPubID == DMPUB_COPIES_COLLATE || item.DMPubID == DMPUB_DEFSOURCE ||
                                    item.DMPubID == DMPUB_PRINTQUALITY || item.DMPubID == DMPUB_COLOR;
            if (!fromPublic && saved[i] >= 0) item.Sel = saved[i];
        }
    // Slots have only cbSize set; pName and pOptType stay null until the plug-in fills them, which
    // HideEmptyPluginSlots tests.
    for (DWORD i = 0; i < pluginSlots; ++i) items_.emplace_back().cbSize = sizeof(OPTITEM);
}

// The heading's entry is included, so the vector has exactly driverCount_ entries and is accepted
// by the constructor of a later tree.
std::vector<LONG> DocumentTree::Selections() const {
    std::vector<LONG> sel;
    for (size_t i = 0; i < driverCount_; ++i) sel.push_back(items_[i].Sel);
    return sel;
}

// A slot lacking either a name or a type is hidden, even if the plug-in set the other.
void DocumentTree::HideEmptyPluginSlots() {
    for (size_t i = driverCount_; i < items_.size(); ++i)
        if (items_[i].pOptType == nullptr || items_[i].pName == nullptr) items_[i].Flags |= OPTIF_HIDE;
}

// Only the six public ids are written back; all other items, and any plug-in slots, leave the
// DEVMODE unchanged.
void DocumentTree::ApplyToPublic(DEVMODEW& dm) const {
    for (size_t i = 0; i < driverCount_; ++i) {
        const OPTITEM& item = items_[i];
        const LONG s = item.Sel;
        switch (item.DMPubID) {
            case DMPUB_FORMNAME: {
                // An out-of-range list position writes kPapers[0]'s number.
                dm.dmPaperSize = PaperOfPosition(s);
                // Since paper numbers are unique, this finds the row just chosen. The name is cut
                // to CCHFORMNAME - 1 characters so the terminator written next always fits.
                const size_t n = std::min<size_t>(std::char_traits<char16_t>::length(kPapers[PaperPosition(dm.dmPaperSize)].name),
                                                  CCHFORMNAME - 1);
                std::copy_n(kPapers[PaperPosition(dm.dmPaperSize)].name, n, dm.dmFormName);
                dm.dmFormName[n] = 0;
                break;
            }
            case DMPUB_ORIENTATION: dm.dmOrientation = s == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT; break;
            case DMPUB_COPIES_COLLATE:
                // The counter's value is narrowed to SHORT as it stands.
                dm.dmCopies = static_cast<SHORT>(s);
                dm.dmCollate = (item.Flags & OPTIF_ECB_CHECKED) ? 1 : 0;
                break;
            // Clamped so a stray selection still picks one of the three sources.
            case DMPUB_DEFSOURCE: dm.dmDefaultSource = kSources[std::clamp<LONG>(s, 0, 2)]; break;
            case DMPUB_PRINTQUALITY: {
                // Rows match the quality list's order; the first value goes to dmPrintQuality, the
                // second to dmYResolution.
                static constexpr SHORT kQuality[][2] = {{600, 600}, {1200, 1200}, {1200, 600}, {300, 300}};
                const auto& q = kQuality[std::clamp<LONG>(s, 0, 3)];
                dm.dmPrintQuality = q[0];
                dm.dmYResolution = q[1];
                break;
            }
            case DMPUB_COLOR: dm.dmColor = s == 1 ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME; break;
            default: break;
        }
    }
}

}  // namespace tz::unidrv
