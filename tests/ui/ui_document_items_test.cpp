// The plug-in's document items and the tree's callback as UNIDRV calls it:
// every item's selection into OEMDEV, the copies' wrap, the zoom rules and
// message 575.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "platform/user/model.h"
#include "tests/platform/user/user_fixture.h"
#include "tests/ui/scripted_ui_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace tz::test::ui {
namespace {

// A tree as UNIDRV holds it while the callback runs: the driver's items (by
// their public ids), then the plug-in's seven slots, in one array.
class ItemTree {
public:
    ItemTree(tz::unidrv::UiHost& host, std::vector<BYTE> driverIds) : host_(host) {
        items_.resize(driverIds.size() + 7);
        for (size_t i = 0; i < driverIds.size(); ++i) {
            items_[i].cbSize = sizeof(OPTITEM);
            items_[i].DMPubID = driverIds[i];
        }
        block_ = host.DocumentItemBlock(items_.data(), static_cast<DWORD>(driverIds.size()));
        block_.pOEMOptItems = items_.data() + driverIds.size();
        block_.cOEMOptItems = 7;
        EXPECT_EQ(host.CommonUIProp(OEMCUIP_DOCPROP, block_), S_OK);
    }
    OPTITEM& Item(size_t i) { return items_[i]; }
    OEMDEV& Record() { return *reinterpret_cast<OEMDEV*>(host_.PrivateDevmode().data()); }
    DEVMODEW& Public() { return host_.PublicDevmode(); }

    // The callback for a reason; for a changed selection, item i goes from
    // its current selection to `sel`.
    LONG Call(WORD reason, size_t i = 0, LONG sel = 0) {
        CPSUICBPARAM p{};
        p.cbSize = sizeof p;
        p.Reason = reason;
        p.pOptItem = items_.data();
        p.cOptItem = static_cast<WORD>(items_.size());
        p.pCurItem = &items_[i];
        p.OldSel = items_[i].Sel;
        if (reason == CPSUICB_REASON_SEL_CHANGED) items_[i].Sel = sel;
        return block_.OEMCUIPCallback(&p, &block_);
    }

private:
    tz::unidrv::UiHost& host_;
    std::vector<OPTITEM> items_;
    OEMCUIPPARAM block_{};
};

class UiDocumentItemsTest : public ScriptedUiTest {
protected:
    // The user answers the next message box with OK, and what it said is kept.
    void AnswerMessageBox(std::u16string* caption, std::u16string* text) {
        steps_.push_back([caption, text] {
            const auto modal = tz::user::ModalWindows();
            ASSERT_FALSE(modal.empty());
            HWND box = modal.back();
            WCHAR buffer[256] = {};
            GetWindowTextW(box, buffer, 256);
            *caption = buffer;
            for (HWND child : tz::user::Children(box))
                if (tz::user::KindOf(child) == tz::user::Kind::Static) *text += tz::user::ShownText(child);
            EXPECT_EQ(tz::user::Click(GetDlgItem(box, IDOK)), "");
        });
    }
};

TEST_P(UiDocumentItemsTest, AppliedItemsWriteTheRecord) {
    tz::unidrv::UiHost& host = DefaultedUi();
    // Items without a public id at 2 and 4: the advanced switch and halftoning.
    ItemTree tree(host, {DMPUB_ORIENTATION, DMPUB_COPIES_COLLATE, 0, DMPUB_DEFSOURCE, 0, DMPUB_PRINTQUALITY,
                         DMPUB_MEDIATYPE, DMPUB_NUP, DMPUB_PAGEORDER, 103, 104, 105, 107, 108});
    struct Case {
        size_t item;
        LONG sel;
        std::function<int(const OEMDEV&)> field;
        int expected;
    };
    const Case cases[] = {
        {0, 1, [](const OEMDEV& d) { return d.Orientation; }, 2},
        {1, 4, [](const OEMDEV& d) { return d.Copies; }, 4},
        {2, 0, [](const OEMDEV& d) { return d.Advanced; }, 1},
        {2, 1, [](const OEMDEV& d) { return d.Advanced; }, 0},
        {3, 2, [](const OEMDEV& d) { return d.PaperSource; }, 1},
        {3, 0, [](const OEMDEV& d) { return d.PaperSource; }, 0},
        {4, 0, [](const OEMDEV& d) { return d.Dither * 10 + d.Dithering; }, 2},
        {4, 3, [](const OEMDEV& d) { return d.Dither * 10 + d.Dithering; }, 12},
        {5, 3, [](const OEMDEV& d) { return d.PrintQuality * 10000 + d.yResolution; }, 3000300},
        {6, 2, [](const OEMDEV& d) { return d.PaperType; }, 359},
        {6, 5, [](const OEMDEV& d) { return d.PaperType; }, 357},
        {7, 3, [](const OEMDEV& d) { return d.PrintLayout * 100 + d.NupPages * 10 + d.NupFrame; }, 131},
        {7, 0, [](const OEMDEV& d) { return d.PrintLayout * 100 + d.NupPages * 10 + d.NupFrame; }, 0},
        {8, 1, [](const OEMDEV& d) { return d.PageOrder; }, 1},
        {9, 1, [](const OEMDEV& d) { return d.TonerSave; }, 1},
        {10, 1, [](const OEMDEV& d) { return d.ZoomOptions; }, 1},
        {11, 10, [](const OEMDEV& d) { return d.ZoomPaperSize; }, 374},
        {11, 17, [](const OEMDEV& d) { return d.ZoomPaperSize; }, 376},
        {12, 180, [](const OEMDEV& d) { return d.ZoomRatio; }, 180},
        {13, 1, [](const OEMDEV& d) { return d.ZoomLocation; }, 1},
        {14, 2, [](const OEMDEV& d) { return d.Brightness; }, 2},
        {15, 1, [](const OEMDEV& d) { return d.Rotate180; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item) + " selection " + std::to_string(c.sel));
        // A zoom item is chosen as a user chooses it: the record follows at once
        // and the apply shows the record in the zoom items first.
        if (c.item >= 10 && c.item <= 13)
            tree.Call(CPSUICB_REASON_SEL_CHANGED, c.item, c.sel);
        else
            tree.Item(c.item).Sel = c.sel;
        EXPECT_EQ(tree.Call(CPSUICB_REASON_APPLYNOW), CPSUICB_ACTION_ITEMS_APPLIED);
        EXPECT_EQ(c.field(tree.Record()), c.expected);
    }
    EXPECT_EQ(tree.Public().dmCopies, 4) << "the copies reach the public DEVMODE";
}

// The "其他选项" page changes the zoom behind the tree's back: an apply of
// the tree keeps the page's zoom.
TEST_P(UiDocumentItemsTest, ApplyingTheTreeKeepsTheZoomThePageSet) {
    tz::unidrv::UiHost& host = DefaultedUi();
    ItemTree tree(host, {104, 105, 107, 108});
    tree.Item(2).Sel = 100;
    tree.Record().ZoomOptions = 1;
    tree.Record().ZoomRatio = 150;
    tree.Record().ZoomLocation = 1;
    for (const WORD reason : {CPSUICB_REASON_KILLACTIVE, CPSUICB_REASON_APPLYNOW, CPSUICB_REASON_SETACTIVE}) {
        tree.Call(reason);
        EXPECT_EQ(tree.Record().ZoomRatio, 150) << reason;
        EXPECT_EQ(tree.Record().ZoomOptions, 1);
        EXPECT_EQ(tree.Record().ZoomLocation, 1);
        EXPECT_EQ(tree.Item(2).Sel, 150) << "the tree shows the page's zoom";
    }
}

// The zoom paper item shows the record's paper at its place in the list of
// output papers: rows 0, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18,
// 19 at positions 0 to 16, the user forms from 17 on (row 22 is position
// 17), any paper outside the list at position 0.
TEST_P(UiDocumentItemsTest, TheZoomPaperItemShowsTheRecordsPaperAtItsListPosition) {
    tz::unidrv::UiHost& host = DefaultedUi();
    ItemTree tree(host, {105});
    const struct {
        SHORT paper;
        LONG position;
    } cases[] = {
        {9, 0},     // A4, row 0
        {13, 2},    // B5, row 4
        {8, 0},     // A3, row 1: not in the list
        {374, 10},  // 16K, row 13
        {376, 17},  // the first user form, row 22
        {256, 35},  // the user-defined size, row 40
        // The printer's own numbers: rows 15, 16, 17, 18, 13, 12 and 19.
        {121, 12},
        {122, 13},
        {123, 14},
        {124, 15},
        {126, 10},
        {131, 9},
        {132, 16},
        {999, 0},  // no row and no number of the printer's: row 0
        {0, 0},
    };
    for (const auto& c : cases) {
        tree.Record().ZoomPaperSize = c.paper;
        tree.Call(CPSUICB_REASON_APPLYNOW);
        EXPECT_EQ(tree.Item(0).Sel, c.position) << c.paper;
    }
}

TEST_P(UiDocumentItemsTest, PrintQualityTwoAfterOneKeeps1200Across) {
    tz::unidrv::UiHost& host = DefaultedUi();
    ItemTree tree(host, {DMPUB_PRINTQUALITY});
    tree.Item(0).Sel = 1;
    tree.Call(CPSUICB_REASON_KILLACTIVE);
    tree.Item(0).Sel = 2;
    tree.Call(CPSUICB_REASON_KILLACTIVE);
    EXPECT_EQ(tree.Record().xResolution, 1);
    EXPECT_EQ(tree.Record().PrintQuality, 1200);
    EXPECT_EQ(tree.Record().yResolution, 600);
}

TEST_P(UiDocumentItemsTest, CopiesWrapAtTheirEnds) {
    tz::unidrv::UiHost& host = DefaultedUi();
    ItemTree tree(host, {DMPUB_COPIES_COLLATE});
    const struct {
        LONG from, to, shown;
    } cases[] = {{999, 1000, 1}, {1, 1, 999}, {3, 5000, 999}, {998, 999, 999}, {2, 1, 1}};
    for (const auto& c : cases) {
        tree.Item(0).Sel = c.from;
        EXPECT_EQ(tree.Call(CPSUICB_REASON_SEL_CHANGED, 0, c.to), CPSUICB_ACTION_OPTIF_CHANGED);
        EXPECT_EQ(tree.Item(0).Sel, c.shown) << c.from << " -> " << c.to;
        EXPECT_TRUE(tree.Item(0).Flags & OPTIF_CHANGED);
    }
    tree.Item(0).Flags |= OPTIF_ECB_CHECKED;
    tree.Call(CPSUICB_REASON_ECB_CHANGED);
    EXPECT_EQ(tree.Record().Collate, 1);
}

TEST_P(UiDocumentItemsTest, ZoomCannotBeSwitchedOffForOversizedPaper) {
    WriteDataFile(kX64Folder, "[DLG_MSG]\r\nT575=Zoom\r\nI576=No\r\n");
    tz::unidrv::UiHost& host = DefaultedUi();
    ItemTree tree(host, {104, 105, 107, 108});
    tree.Record().ZoomOptions = 1;
    tree.Record().ZoomRatio = 150;
    tree.Item(0).Sel = 1;

    tree.Public().dmPaperSize = 8;  // A3
    std::u16string caption, text;
    AnswerMessageBox(&caption, &text);
    tree.Call(CPSUICB_REASON_SEL_CHANGED, 0, 0);
    EXPECT_EQ(caption, u"Zoom");
    EXPECT_NE(text.find(u"No"), std::u16string::npos);
    EXPECT_EQ(tree.Item(0).Sel, 1) << "the zoom stays on";
    EXPECT_EQ(tree.Record().ZoomOptions, 1);

    tree.Public().dmPaperSize = 9;  // A4
    tree.Record().ZoomTo = 1;
    tree.Record().ZoomLocation = 1;
    tree.Record().ZoomPaperSize = 11;
    tree.Call(CPSUICB_REASON_SEL_CHANGED, 0, 0);
    EXPECT_EQ(tree.Record().ZoomOptions, 0);
    EXPECT_EQ(tree.Record().ZoomRatio, 100);
    EXPECT_EQ(tree.Record().ZoomTo, 0);
    EXPECT_EQ(tree.Record().ZoomLocation, 0);
    EXPECT_EQ(tree.Record().ZoomPaperSize, 9);
    EXPECT_EQ(tree.Item(2).Sel, 100) << "the zoom items show the record again";
    EXPECT_TRUE(tree.Item(2).Flags & OPTIF_CHANGED);
}

TEST_P(UiDocumentItemsTest, AZoomPaperFitsThePageAndSwitchesZoomOn) {
    tz::unidrv::UiHost& host = DefaultedUi();
    ItemTree tree(host, {104, 105, 107, 108});
    tree.Call(CPSUICB_REASON_SEL_CHANGED, 1, 1);  // A5 while the paper is A4
    EXPECT_EQ(tree.Record().ZoomPaperSize, 11);
    EXPECT_EQ(tree.Record().ZoomRatio, 70);
    EXPECT_EQ(tree.Record().ZoomOptions, 1);
    EXPECT_EQ(tree.Item(0).Sel, 1);
    EXPECT_EQ(tree.Item(2).Sel, 70);

    tree.Call(CPSUICB_REASON_SEL_CHANGED, 2, 300);  // a ratio: not limited here
    EXPECT_EQ(tree.Record().ZoomRatio, 300);
}

TEST_P(UiDocumentItemsTest, ShowingThePageAgainKeepsThePlugInsChoices) {
    tz::unidrv::UiHost& host = DefaultedUi();
    ItemTree tree(host, {DMPUB_ORIENTATION});
    tree.Item(2).Sel = 1;  // Rotate by 180: On
    tree.Call(CPSUICB_REASON_KILLACTIVE);
    tree.Item(2).Sel = 0;
    EXPECT_EQ(tree.Call(CPSUICB_REASON_SETACTIVE), CPSUICB_ACTION_OPTIF_CHANGED);
    EXPECT_EQ(tree.Record().Rotate180, 0) << "the page's items are applied first";
    tree.Item(2).Sel = 1;
    tree.Call(CPSUICB_REASON_KILLACTIVE);
    EXPECT_EQ(tree.Call(CPSUICB_REASON_SETACTIVE), CPSUICB_ACTION_OPTIF_CHANGED);
    EXPECT_EQ(tree.Item(2).Sel, 1);
    EXPECT_EQ(tree.Record().Rotate180, 1);
    EXPECT_EQ(tree.Call(CPSUICB_REASON_ABOUT), CPSUICB_ACTION_NONE);
}

INSTANTIATE_TEST_SUITE_P(, UiDocumentItemsTest, ::testing::Values(kUsbUi, kNetUi), UiBuildName);

}  // namespace
}  // namespace tz::test::ui
