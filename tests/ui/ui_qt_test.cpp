// The UI plug-in's pages shown by the Qt backend under the offscreen
// platform: every control of the plug-in's own templates is a widget where
// its dialog units put it, a click in Qt reaches the page, and what the page
// changes reaches the widgets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include "common/oemdev.h"
#include "platform/user/model.h"
#include "platform/user/propsheet.h"
#include "platform/user/qt/qt_backend.h"
#include "tests/ui/ui_fixture.h"

namespace tz::test::ui {
namespace {

class UiQtTest : public UiTest {
protected:
    void SetUp() override {
        // Qt reads QT_QPA_PLATFORM when the application object is created, so the variable is set
        // before EnsureApplication.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        UiTest::SetUp();
        tz::user::ResetModel();
        ASSERT_TRUE(tz::user::qt::EnsureApplication(true));
        auto backend = std::make_unique<tz::user::qt::QtBackend>();
        // qt keeps a pointer that does not own the backend; ownership moves into the model with
        // SetBackend.
        qt = backend.get();
        tz::user::SetBackend(std::move(backend));
    }
    void TearDown() override {
        tz::user::ResetModel();
        UiTest::TearDown();
    }
    // A modeless sheet with the pages the plug-in adds to a sheet.
    HWND OpenSheet(tz::unidrv::UiHost& host, bool document) {
        PROPSHEETUI_INFO info = host.SheetBlock(PROPSHEETUI_REASON_INIT);
        EXPECT_EQ(document ? host.DocumentPropertySheets(info, 0) : host.DevicePropertySheets(info, 0), S_OK);
        // pages_ keeps the page array that header.ppsp points to alive after this call returns,
        // because the sheet is modeless.
        pages_ = host.AddedPages();
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
        header.nPages = static_cast<UINT>(pages_.size());
        header.ppsp = pages_.data();
        return reinterpret_cast<HWND>(PropertySheetW(&header));
    }
    tz::user::qt::QtBackend* qt = nullptr;

private:
    std::vector<PROPSHEETPAGEW> pages_;
};

TEST_P(UiQtTest, EveryPageControlIsAWidgetWhereItsTemplatePutsIt) {
    tz::unidrv::UiHost& host = DefaultedUi();
    for (const bool document : {true, false}) {
        HWND sheet = OpenSheet(host, document);
        ASSERT_NE(sheet, nullptr);
        const std::vector<int> templates = tz::user::SheetPageTemplates(sheet);
        for (size_t i = 0; i < templates.size(); ++i) {
            SCOPED_TRACE("template " + std::to_string(templates[i]));
            ASSERT_EQ(tz::user::ChoosePage(sheet, static_cast<int>(i)), "");
            // Sync runs after the page is chosen, so the page's widgets exist before they are
            // looked up.
            qt->Sync();
            HWND page = tz::user::SheetPages(sheet)[i];
            const tz::user::DialogTemplate* t = tz::user::FindDialogTemplate(
                static_cast<HINSTANCE>(host.Module()), MAKEINTRESOURCEW(static_cast<WORD>(templates[i])));
            ASSERT_NE(t, nullptr);
            const tz::user::BaseUnits u = qt->Units(t->fontName, t->pointSize);
            // Dialog units are converted to pixels with rounding, x against the base width over 4
            // and y against the base height over 8. For example, with a base of 6 x 13, 30 units
            // give (180 + 2) / 4 = 45 across and (390 + 4) / 8 = 49 down.
            auto px = [](int dlu, int base, int per) { return (dlu * base + per / 2) / per; };
            for (const tz::user::DialogItem& item : t->items) {
                // All IDC_STATIC items share one id, so GetDlgItem cannot single one of them out.
                if (item.id == IDC_STATIC) continue;
                SCOPED_TRACE(item.id);
                QWidget* w = qt->WidgetOf(GetDlgItem(page, item.id));
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->x(), px(item.x, u.cx, 4));
                EXPECT_EQ(w->y(), px(item.y, u.cy, 8));
                EXPECT_EQ(w->width(), px(item.cx, u.cx, 4));
                // Visibility is checked against the parent widget, which asks whether the widget
                // would show when its parent is shown.
                EXPECT_EQ(w->isVisibleTo(w->parentWidget()), !item.hidden);
            }
        }
        DestroyWindow(sheet);
        qt->Sync();
    }
}

TEST_P(UiQtTest, AClickInQtReachesThePageAndThePageReachesTheWidgets) {
    tz::unidrv::UiHost& host = DefaultedUi();
    HWND sheet = OpenSheet(host, true);
    ASSERT_NE(sheet, nullptr);
    qt->Sync();
    HWND page = tz::user::SheetPages(sheet)[0];
    // The record is read through a reference, so the checks below see what the clicks wrote.
    const auto& dev = *reinterpret_cast<const OEMDEV*>(host.PrivateDevmode().data());

    auto* green = qobject_cast<QRadioButton*>(qt->WidgetOf(GetDlgItem(page, 1543)));
    auto* zoom = qobject_cast<QCheckBox*>(qt->WidgetOf(GetDlgItem(page, 1133)));
    ASSERT_NE(green, nullptr);
    ASSERT_NE(zoom, nullptr);
    green->click();
    zoom->click();
    // Sync carries the Qt clicks to the page and the page's changes back to the widgets before
    // anything is checked.
    qt->Sync();
    EXPECT_EQ(dev.ColorMode, 1);
    EXPECT_EQ(dev.ZoomOptions, 1);
    EXPECT_TRUE(zoom->isChecked()) << "the page shows the zoom it switched on";
    EXPECT_TRUE(qt->WidgetOf(GetDlgItem(page, 1137))->isEnabled());

    // Clicking 1169 through the model rather than in Qt checks the other direction: the defaults
    // written by the page must reach the widgets after Sync.
    EXPECT_EQ(tz::user::Click(GetDlgItem(page, 1169)), "");
    qt->Sync();
    EXPECT_FALSE(green->isChecked());
    EXPECT_FALSE(zoom->isChecked());
    EXPECT_FALSE(qt->WidgetOf(GetDlgItem(page, 1137))->isEnabled());
    EXPECT_EQ(qobject_cast<QLineEdit*>(qt->WidgetOf(GetDlgItem(page, 1556)))->text(), QStringLiteral("1.0"));
    DestroyWindow(sheet);
    qt->Sync();
}

INSTANTIATE_TEST_SUITE_P(, UiQtTest, ::testing::Values(kUsbUi, kNetUi), UiBuildName);

}  // namespace
}  // namespace tz::test::ui
