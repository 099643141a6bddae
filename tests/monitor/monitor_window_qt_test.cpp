// The status window in Qt under the offscreen platform: its controls where
// dialog 140 puts them, the message text in blue, the severity picture
// drawn, and a click on a decision button sending its command.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLabel>
#include <QPushButton>

#include "monitor/window/monitor_resources.h"
#include "platform/user/qt/qt_backend.h"
#include "tests/monitor/monitor_window_fixture.h"

// Fontconfig keeps its configuration and caches for the life of the
// process (Qt never finalises it); those blocks are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class MonitorWindowQtTest : public tz::test::MonitorWindowTest {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        MonitorWindowTest::SetUp();
        ASSERT_TRUE(tz::user::qt::EnsureApplication(true));
        auto backend = std::make_unique<tz::user::qt::QtBackend>();
        qt = backend.get();
        tz::user::SetBackend(std::move(backend));
    }
    tz::user::qt::QtBackend* qt = nullptr;
};

TEST_F(MonitorWindowQtTest, ControlsWhereTheTemplatePutsThemAndAClickSendsTheCommand) {
    SetSetting("DRVSPA", "Printing", "1");
    printer.SetStatus("3076,Toner,;");
    CMonitorDlg dlg(Module(), printer, *store, state, false, 1);
    ASSERT_TRUE(dlg.Create());
    qt->Sync();

    const tz::user::BaseUnits u = qt->Units(u"MS Shell Dlg", 8);
    const auto px = [](int dlu, int base, int per) { return (dlu * base + per / 2) / per; };
    for (const tz::user::DialogItem& item : MonitorTemplate().items) {
        SCOPED_TRACE(item.id);
        QWidget* w = qt->WidgetOf(dlg.GetDlgItem(item.id));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->x(), px(item.x, u.cx, 4));
        EXPECT_EQ(w->y(), px(item.y, u.cy, 8));
        EXPECT_EQ(w->width(), px(item.cx, u.cx, 4));
        EXPECT_EQ(w->height(), px(item.cy, u.cy, 8));
    }
    auto* message = qobject_cast<QLabel*>(qt->WidgetOf(dlg.GetDlgItem(IDC_MESSAGE)));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->text().isEmpty());
    EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    auto* title = qobject_cast<QLabel*>(qt->WidgetOf(dlg.GetDlgItem(IDC_TITLE)));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8("非原装墨粉盒"));
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0, 0, 0));

    // The picture, centred in the control: the red disc's colour at its
    // point (47, 50), as in the model's test.
    ::UpdateWindow(dlg.GetDlgItem(IDC_PICTURE));
    const tz::user::Picture picture = tz::user::PictureOf(dlg.GetDlgItem(IDC_PICTURE));
    ASSERT_GE(picture.width, 75);
    ASSERT_GE(picture.height, 60);
    const LONG left = (picture.width - 75) / 2, top = (picture.height - 60) / 2;
    EXPECT_EQ(picture.pixels[static_cast<size_t>((top + 50) * picture.width + left + 47)], 0xCD2323u);

    auto* button = qobject_cast<QPushButton*>(qt->WidgetOf(dlg.GetDlgItem(IDC_CONTINUE)));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisibleTo(button->parentWidget()));
    printer.requests.clear();
    button->click();
    ASSERT_FALSE(printer.requests.empty());
    EXPECT_EQ(printer.requests.front(), "ContinuePrint?/3");
    EXPECT_EQ(Setting("DRVMSG", "msgResult"), "1");
}

}  // namespace
