// The folder browser under Qt's offscreen platform: its tree is a tree
// widget with the machine's drives and folders, a click on a folder in Qt
// chooses it in the model, and an actions run writes its screenshot.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QMouseEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <deque>
#include <filesystem>
#include <functional>

#include "platform/machine/machine.h"
#include "platform/shell/folder_browser.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/qt/qt_backend.h"
#include "tests/platform/user/user_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace tz::test;

// Runs the folder browser on the Qt backend with no display. Each test makes folders on C: and D:
// only, so the tree has exactly those two drives.
class FolderBrowserQtTest : public UserTest {
protected:
    void SetUp() override {
        // This is set before the base SetUp and EnsureApplication, so the Qt application that gets
        // made uses the offscreen platform.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        UserTest::SetUp();
        ASSERT_TRUE(tz::user::qt::EnsureApplication(true));
        for (const char16_t* folder : {u"C:\\Program Files", u"C:\\Windows", u"D:\\Logs\\2026", u"D:\\打印日志"})
            fs::create_directories(tz::machine::HostPath(folder));
    }
    // Returns the chosen path in UTF-8. It returns "(none)" when the dialog gives no list and "(no
    // path)" when the list has no file system path; the list is freed in both cases.
    static std::string Browse() {
        BROWSEINFOW bi{};
        bi.lpszTitle = u"设置本地打印日志保存路径";
        bi.ulFlags = BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&bi);
        if (list == nullptr) return "(none)";
        WCHAR path[MAX_PATH];
        const bool has = SHGetPathFromIDListW(list, path);
        ILFree(list);
        return has ? tz::text::Utf16ToUtf8(path) : "(no path)";
    }
};

// The Qt backend with a scripted user: each wait of the dialog's loop
// shows the model in Qt and runs the next step, which acts on the widgets.
class ScriptedQt : public tz::user::qt::QtBackend {
public:
    explicit ScriptedQt(std::deque<std::function<void()>>* steps) : steps_(steps) {}
    // Returning false when no steps are left ends the scripted user. Sync runs before each step,
    // so the Qt widgets show the model's current state when the step inspects them.
    bool Idle(DWORD) override {
        if (steps_->empty()) return false;
        Sync();
        // The step is taken off the queue before it runs, so a nested wait inside it moves on to
        // the next step and does not run this one again.
        auto step = std::move(steps_->front());
        steps_->pop_front();
        step();
        return true;
    }

private:
    std::deque<std::function<void()>>* steps_;
};

// Sends a left press and then a release at a point in the widget's own coordinates. The release
// reports no buttons held, as a real release does.
void ClickAt(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

TEST_F(FolderBrowserQtTest, TheTreeIsATreeWidgetAndAClickInQtChoosesAFolder) {
    auto backend = std::make_unique<ScriptedQt>(&steps);
    ScriptedQt* qt = backend.get();
    tz::user::SetBackend(std::move(backend));
    // The first step checks the Qt tree against the machine's folders and clicks 打印日志. The second
    // step sees that the model's edit followed the click, then presses OK.
    Script({[&] {
                HWND dialog = tz::user::ModalWindows().back();
                auto* tree = qobject_cast<QTreeWidget*>(qt->WidgetOf(GetDlgItem(dialog, tz::shell::kBrowseTree)));
                ASSERT_NE(tree, nullptr);
                ASSERT_EQ(tree->topLevelItemCount(), 1);
                QTreeWidgetItem* computer = tree->topLevelItem(0);
                EXPECT_EQ(computer->text(0), QString::fromUtf8("计算机"));
                // Only C: and D: have folders made in SetUp, so the computer has two children and
                // D: is the second.
                ASSERT_EQ(computer->childCount(), 2);
                QTreeWidgetItem* d = computer->child(1);
                EXPECT_EQ(d->text(0), QString::fromUtf8("本地磁盘 (D:)"));
                ASSERT_EQ(d->childCount(), 2);
                EXPECT_EQ(d->child(0)->text(0), QString::fromUtf8("Logs"));
                EXPECT_EQ(d->child(1)->text(0), QString::fromUtf8("打印日志"));
                auto* title = qobject_cast<QLabel*>(qt->WidgetOf(GetDlgItem(dialog, tz::shell::kBrowseTitle)));
                ASSERT_NE(title, nullptr);
                EXPECT_EQ(title->text(), QString::fromUtf8("设置本地打印日志保存路径"));
                // Scrolling first makes sure the item has a visible rectangle in the viewport, so
                // the click lands on it.
                tree->scrollToItem(d->child(1));
                ClickAt(tree->viewport(), tree->visualItemRect(d->child(1)).center());
            },
            [&] {
                HWND dialog = tz::user::ModalWindows().back();
                auto* edit = qobject_cast<QLineEdit*>(qt->WidgetOf(GetDlgItem(dialog, tz::shell::kBrowseEdit)));
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->text(), QString::fromUtf8("打印日志")) << "the edit follows the choice";
                EXPECT_EQ(tz::user::Click(GetDlgItem(dialog, IDOK)), "");
            }});
    EXPECT_EQ(Browse(), "D:\\打印日志");
}

TEST_F(FolderBrowserQtTest, AnActionsRunWritesItsScreenshot) {
    const std::string shot = root() + "/browse.png";
    // The tree is selected but nothing presses OK, so the run ends by cancelling and Browse gives
    // "(none)".
    tz::user::actions::UseActions("select 14145 5\n", "");
    tz::user::actions::UseScreenshots(shot);
    EXPECT_EQ(Browse(), "(none)") << "cancelled when the actions ran out";
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    // A fresh backend is used only to measure the dialog font's base units.
    const tz::user::BaseUnits u = tz::user::qt::QtBackend().Units(u"MS Shell Dlg", 8);
    // Dialog units convert to pixels as units × cx / 4, rounded by the +2. With cx = 7: (1610 + 2)
    // / 4 = 403.
    EXPECT_EQ(image.width(), (230 * u.cx + 2) / 4) << "the template's 230 units at the Qt font's base units";
    // Setting this variable keeps a copy of the screenshot outside the test's root.
    if (const char* keep = std::getenv("TZ_KEEP_SCREENSHOTS"))
        fs::copy_file(shot, std::string(keep) + "/folder-browser.png", fs::copy_options::overwrite_existing);
}

}  // namespace
