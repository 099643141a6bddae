// The Qt backend under the offscreen platform: a template's controls are
// shown by their widgets at the places their dialog units give, a click in
// Qt reaches the model, a change of the model reaches the widget, and
// screenshots are written.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>

#include "platform/user/actions.h"
#include "platform/user/bitmap_resources.h"
#include "platform/user/painting.h"
#include "platform/user/propsheet.h"
#include "platform/user/qt/qt_backend.h"
#include "tests/platform/user/user_fixture.h"

// Fontconfig keeps its configuration and caches for the life of the
// process (Qt never finalises it); those blocks are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace tz::test;

// The "其他选项" page's template, as the UI plug-in holds it: Chinese texts,
// every control kind the page uses.
tz::user::DialogTemplate OtherOptions() {
    using tz::user::DialogItem;
    // Style shorthands shared by the template's check boxes and radio buttons.
    const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP, radio = BS_AUTORADIOBUTTON;
    // Id 113 is also the first page of the two-page sheets below; the last two items carry true
    // and start hidden.
    return {113, WS_CHILD | DS_SETFONT, u"其他选项", 0, 0, 350, 337, u"MS Shell Dlg", 8,
            {
                DialogItem{1550, u"Button", check, u"手动双面打印", 11, 15, 64, 10},
                DialogItem{1131, u"Button", BS_OWNERDRAW, u"", 238, 12, 90, 110},
                DialogItem{-1, u"Button", BS_GROUPBOX, u"", 0, 37, 227, 58},
                DialogItem{1133, u"Button", check, u"缩放选项", 11, 35, 60, 10},
                DialogItem{1136, u"Static", SS_LEFT, u"缩放比:", 11, 54, 80, 8},
                DialogItem{1137, u"Edit", ES_AUTOHSCROLL | WS_BORDER, u"", 96, 52, 40, 14},
                DialogItem{1138, u"ScrollBar", SBS_VERT, u"", 136, 52, 10, 14},
                DialogItem{1139, u"Static", SS_LEFT, u"%", 147, 54, 10, 8},
                DialogItem{1140, u"Static", SS_LEFT, u"页面中位置:", 11, 72, 80, 8},
                DialogItem{1142, u"Button", radio | WS_GROUP, u"左上", 96, 70, 49, 10},
                DialogItem{1143, u"Button", radio, u"中间", 156, 70, 37, 10},
                DialogItem{1122, u"Button", BS_GROUPBOX, u"选择颜色", 0, 96, 228, 40},
                DialogItem{1542, u"Button", radio | WS_GROUP, u"红黑打印", 25, 109, 56, 10},
                DialogItem{1543, u"Button", radio, u"绿黑打印", 25, 121, 58, 10},
                DialogItem{1552, u"Button", BS_GROUPBOX, u"对比度", 1, 137, 227, 54},
                DialogItem{1553, u"Button", check, u"调整对比度", 21, 147, 120, 10},
                DialogItem{1551, u"Static", SS_LEFT, u"对比度值：", 23, 161, 41, 8},
                DialogItem{1556, u"Edit", ES_AUTOHSCROLL | WS_BORDER, u"", 69, 161, 40, 14},
                DialogItem{-1, u"Static", SS_LEFT, u"对比度值范围为0~3,数值越小打印越浅", 24, 176, 146, 11},
                DialogItem{1156, u"Button", BS_GROUPBOX, u"水印", 0, 193, 228, 51},
                DialogItem{1157, u"Button", check, u"水印打印", 11, 203, 120, 10},
                DialogItem{1159, u"Static", SS_LEFT, u"水印类型:", 14, 217, 45, 12},
                DialogItem{1160, u"Button", radio | WS_GROUP, u"明水印", 59, 216, 47, 10},
                DialogItem{1161, u"Button", radio, u"暗水印", 59, 229, 47, 10},
                DialogItem{1158, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"编辑(&E)", 115, 219, 50, 14},
                DialogItem{1169, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"&默认", 230, 263, 50, 14},
                DialogItem{1134, u"Static", SS_LEFT, u"输出纸张尺寸", 11, 281, 80, 8, true},
                DialogItem{1135, u"ComboBox", CBS_DROPDOWNLIST, u"", 96, 278, 100, 130, true},
            }};
}

class QtTest : public UserTest {
protected:
    void SetUp() override {
        // Set before EnsureApplication so the offscreen platform is in force when the application
        // object is created; no display is needed.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        UserTest::SetUp();
        ASSERT_TRUE(tz::user::qt::EnsureApplication(true));
        auto backend = std::make_unique<tz::user::qt::QtBackend>();
        qt = backend.get();
        // SetBackend takes ownership; qt keeps a raw pointer to the backend so the tests can reach
        // its widgets.
        tz::user::SetBackend(std::move(backend));
        tz::user::RegisterDialogTemplate(TestModule(), OtherOptions());
    }
    tz::user::qt::QtBackend* qt = nullptr;
};

TEST_F(QtTest, EachControlIsAWidgetWhereItsDialogUnitsPutIt) {
    HWND dlg = OpenTestDialog();
    // Sync brings the widgets up to date with the model; each test calls it after changing either
    // side.
    qt->Sync();
    tz::user::DialogTemplate t = TestTemplate();
    tz::user::BaseUnits u = qt->Units(u"MS Shell Dlg", 8);
    ASSERT_GT(u.cx, 0);
    ASSERT_GT(u.cy, 0);
    // Converts dialog units to pixels, rounding to the nearest: horizontal units are quarters of
    // cx, vertical ones eighths of cy; with cx 6, 11 units give (66 + 2) / 4 = 17.
    auto px = [](int dlu, int base, int per) { return (dlu * base + per / 2) / per; };
    for (const tz::user::DialogItem& item : t.items) {
        SCOPED_TRACE(item.id);
        QWidget* w = qt->WidgetOf(GetDlgItem(dlg, item.id));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->x(), px(item.x, u.cx, 4));
        EXPECT_EQ(w->y(), px(item.y, u.cy, 8));
        // Sizes convert on their own, as the dialog manager converts them.
        EXPECT_EQ(w->width(), px(item.cx, u.cx, 4));
        if (item.className != u"ComboBox") {  // a closed combo box is one line high
            EXPECT_EQ(w->height(), px(item.cy, u.cy, 8));
        }
        // Visibility relative to the parent checks each control's own shown state, not whether the
        // dialog is on screen.
        EXPECT_EQ(w->isVisibleTo(w->parentWidget()), !item.hidden);
    }
    EXPECT_NE(qobject_cast<QCheckBox*>(qt->WidgetOf(GetDlgItem(dlg, kCheck))), nullptr);
    EXPECT_NE(qobject_cast<QRadioButton*>(qt->WidgetOf(GetDlgItem(dlg, kRadioA))), nullptr);
    EXPECT_NE(qobject_cast<QLineEdit*>(qt->WidgetOf(GetDlgItem(dlg, kEdit))), nullptr);
    EXPECT_NE(qobject_cast<QComboBox*>(qt->WidgetOf(GetDlgItem(dlg, kCombo))), nullptr);
    EXPECT_NE(qobject_cast<QPushButton*>(qt->WidgetOf(GetDlgItem(dlg, kPush))), nullptr);
    auto* label = qobject_cast<QLabel*>(qt->WidgetOf(GetDlgItem(dlg, kHiddenLabel)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("输出纸张尺寸"));
    EXPECT_EQ(qt->WidgetOf(dlg)->windowTitle(), QString::fromUtf8("测试对话框"));
}

TEST_F(QtTest, AClickInQtReachesTheModelAndTheModelReachesTheWidget) {
    HWND dlg = OpenTestDialog();
    qt->Sync();
    auto* autoCheck = qobject_cast<QCheckBox*>(qt->WidgetOf(GetDlgItem(dlg, kAutoCheck)));
    auto* plainCheck = qobject_cast<QCheckBox*>(qt->WidgetOf(GetDlgItem(dlg, kCheck)));
    autoCheck->click();
    // Clicks arrive in the order they were made: the auto check box's command first, then the
    // plain one's.
    plainCheck->click();  // a plain check box stays as the program leaves it
    qt->Sync();
    EXPECT_EQ(IsDlgButtonChecked(dlg, kAutoCheck), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_UNCHECKED);
    EXPECT_FALSE(plainCheck->isChecked());
    EXPECT_EQ(log, (std::vector<std::string>{"command 102 0", "command 101 0"}));

    auto* edit = qobject_cast<QLineEdit*>(qt->WidgetOf(GetDlgItem(dlg, kNumber)));
    // Emitting textEdited stands in for typing; the model drops the letter to 30, and Sync writes
    // that back into the widget.
    emit edit->textEdited(QStringLiteral("3x0"));
    qt->Sync();
    EXPECT_EQ(GetDlgItemInt(dlg, kNumber, nullptr, FALSE), 30u);
    EXPECT_EQ(edit->text(), QStringLiteral("30"));

    // Each change below is made through the model only; after one Sync every widget must show it.
    CheckDlgButton(dlg, kCheck, BST_CHECKED);
    SetDlgItemTextW(dlg, kEdit, u"150");
    EnableWindow(GetDlgItem(dlg, kPush), FALSE);
    SendDlgItemMessageW(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
    SendDlgItemMessageW(dlg, kCombo, CB_SETCURSEL, 0, 0);
    qt->Sync();
    EXPECT_TRUE(plainCheck->isChecked());
    EXPECT_EQ(qobject_cast<QLineEdit*>(qt->WidgetOf(GetDlgItem(dlg, kEdit)))->text(), QStringLiteral("150"));
    EXPECT_FALSE(qt->WidgetOf(GetDlgItem(dlg, kPush))->isEnabled());
    EXPECT_EQ(qobject_cast<QComboBox*>(qt->WidgetOf(GetDlgItem(dlg, kCombo)))->currentText(), QStringLiteral("A4"));

    // A tree's items, nested by their depth.
    HWND tree = GetDlgItem(dlg, kTree);
    TVINSERTSTRUCTW ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPWSTR>(u"文档选项");
    // The first insert's handle becomes hParent, so the second item is placed under the first.
    ins.hParent = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    ins.item.pszText = const_cast<LPWSTR>(u"方向: 纵向");
    SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
    qt->Sync();
    auto* treeWidget = qobject_cast<QTreeWidget*>(qt->WidgetOf(tree));
    ASSERT_NE(treeWidget, nullptr);
    ASSERT_EQ(treeWidget->topLevelItemCount(), 1);
    ASSERT_EQ(treeWidget->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(treeWidget->topLevelItem(0)->child(0)->text(0), QString::fromUtf8("方向: 纵向"));
    // The signal is emitted directly, as a click would emit it, and the model's selection follows.
    treeWidget->itemClicked(treeWidget->topLevelItem(0)->child(0), 0);
    EXPECT_EQ(tz::user::Selection(tree), 1);

    // Context help: a right click and F1 on a control reach its dialog.
    log.clear();
    QWidget* number = qt->WidgetOf(GetDlgItem(dlg, kNumber));
    // A context menu and an F1 key press sent to the number field are logged by the dialog with
    // that control's id.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2), number->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(number, &menu);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(number, &f1);
    EXPECT_EQ(log, (std::vector<std::string>{"contextmenu 106", "help 106"}));

    DestroyWindow(dlg);
    qt->Sync();
    // Once the window is destroyed and synced, no widget remains for it.
    EXPECT_EQ(qt->WidgetOf(dlg), nullptr);
}

// RGB(200, 30, 60) appears in the widget as 0xC81E3C.
COLORREF g_ownerFill = RGB(200, 30, 60);
int g_ownerClicks = 0;

INT_PTR OwnerDrawProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && LOWORD(wParam) == kOwnerDrawn && HIWORD(wParam) == BN_CLICKED) ++g_ownerClicks;
    // Returns TRUE only for WM_INITDIALOG; other messages but WM_DRAWITEM return FALSE.
    if (msg != WM_DRAWITEM) return msg == WM_INITDIALOG;
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    HBRUSH fill = CreateSolidBrush(g_ownerFill);
    FillRect(dis->hDC, &dis->rcItem, fill);
    DeleteObject(fill);
    return TRUE;
}

TEST_F(QtTest, AnOwnerDrawnControlShowsWhatItsOwnerDrewAndIsPressedInQt) {
    HWND dlg = CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), nullptr, OwnerDrawProc, 0);
    HWND owner = GetDlgItem(dlg, kOwnerDrawn);
    MSG msg;
    auto shown = [&] {
        // Masking with 0xFFFFFF drops the alpha, so the centre pixel compares as 0x00RRGGBB.
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);  // the loop paints
        qt->Sync();
        QImage image = qt->WidgetOf(owner)->grab().toImage();
        return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFFu;
    };
    EXPECT_EQ(shown(), 0xC81E3Cu);
    g_ownerFill = RGB(0, 90, 255);
    // A new colour and an invalidation: the next call to shown() must see the repaint reach the
    // widget.
    InvalidateRect(owner, nullptr, TRUE);
    EXPECT_EQ(shown(), 0x005AFFu);

    QWidget* w = qt->WidgetOf(owner);
    QPointF inside(5, 5);
    // A left press and release at (5, 5), inside the widget, make one click, which reaches
    // OwnerDrawProc as a single BN_CLICKED.
    QMouseEvent press(QEvent::MouseButtonPress, inside, w->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, w->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    g_ownerClicks = 0;
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
    EXPECT_EQ(g_ownerClicks, 1);
    DestroyWindow(dlg);
}

// A modal sheet of the pages made from templates 113 and 122, each with `proc`.
INT_PTR RunTwoPageSheet(DWORD flags, const char16_t* caption, DLGPROC proc = nullptr) {
    PROPSHEETPAGEW pages[2]{};
    const WORD ids[2] = {113, 122};
    for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].hInstance = TestModule();
        pages[i].pszTemplate = MAKEINTRESOURCEW(ids[i]);
        // With proc null the pages have no procedure of their own.
        pages[i].pfnDlgProc = proc;
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = flags;
    h.pszCaption = caption;
    h.nPages = 2;
    h.ppsp = pages;
    return PropertySheetW(&h);
}

TEST_F(QtTest, AnActionsRunWritesAScreenshotOfEveryPage) {
    tz::user::DialogTemplate about{122, WS_CHILD, u"关于", 0, 0, 320, 200, u"MS Shell Dlg", 8,
                                   {{1221, u"Button", BS_OWNERDRAW, u"", 15, 15, 30, 30},
                                    {1222, u"Static", SS_LEFT, u"KESTRO红黑激光打印机", 60, 15, 150, 8},
                                    {1223, u"Static", SS_LEFT, u"版本1.4.3.0", 60, 30, 150, 8}}};
    tz::user::RegisterDialogTemplate(TestModule(), about);
    std::string shot = root() + "/sheet.png";
    // Four actions, one per line: two clicks, typing 150, and a switch to page 122; when they run
    // out the sheet is cancelled.
    tz::user::actions::UseActions("click 1133\nclick 1543\ntype 1137 150\npage 122\n", "");
    tz::user::actions::UseScreenshots(shot);
    // Cancelled when the actions ran out.
    EXPECT_EQ(RunTwoPageSheet(PSH_PROPSHEETPAGE | PSH_HASHELP, u"TZ9050LB 打印首选项"), 0);
    QImage first(QString::fromStdString(shot)), second(QString::fromStdString(root() + "/sheet-2.png"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // 337 units * 13 / 8 = 547 pixels for the page alone; the picture must be taller because the
    // sheet's buttons sit below it.
    EXPECT_GT(first.height(), 337 * 13 / 8);  // the page and the buttons below it
    // Only when TZ_KEEP_SCREENSHOTS names a directory are the pictures copied there; the test does
    // not depend on it.
    if (const char* keep = std::getenv("TZ_KEEP_SCREENSHOTS")) {
        std::filesystem::copy_file(shot, std::string(keep) + "/other-options.png",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(root() + "/sheet-2.png", std::string(keep) + "/about.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace

namespace {

// A wizard page that sets the wizard's buttons when it is shown: Next on
// the first page, Back and Finish on the last.
INT_PTR ButtonsPageProc(HWND page, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_SETACTIVE) {
        // Control 1222 is only in template 122, so its presence marks the last page.
        const bool last = GetDlgItem(page, 1222) != nullptr;
        SendMessageW(GetParent(page), PSM_SETWIZBUTTONS, 0, last ? PSWIZB_BACK | PSWIZB_FINISH : PSWIZB_NEXT);
    }
    // Always FALSE: the page only sets the buttons and leaves every message to default processing.
    return FALSE;
}

// A scripted user whose windows are laid out with Qt's fonts, as an
// actions run that writes screenshots lays them out.
class ScriptedQtUser : public ScriptedUser {
public:
    using ScriptedUser::ScriptedUser;
    tz::user::BaseUnits Units(const std::u16string& fontName, WORD pointSize) override {
        // A temporary Qt backend measures the font, so that windows are laid out in the same sizes
        // as an actions run lays them out.
        return tz::user::qt::QtBackend().Units(fontName, pointSize);
    }
};

TEST_F(QtTest, AWizardIsPicturedOnEachPageWithThatPagesButtons) {
    // Template 122 is replaced for this test by a page as wide as page 113, with the static that
    // ButtonsPageProc looks for.
    tz::user::RegisterDialogTemplate(TestModule(), {122, WS_CHILD, u"关于", 0, 0, 350, 200, u"MS Shell Dlg", 8,
                                                    {{1222, u"Static", SS_LEFT, u"安装完成", 60, 15, 150, 8}}});
    const auto runWizard = [] { RunTwoPageSheet(PSH_PROPSHEETPAGE | PSH_WIZARD, u"安装", ButtonsPageProc); };
    // Each page as the user sees it while it is shown.
    const std::string seen = root() + "/seen";
    const auto picture = [&](int n) {
        const HWND sheet = tz::user::TopLevelWindows().front();
        // Pictures the front top-level window, which is the sheet, into seen1.png or seen2.png; 0
        // means the file was written.
        ASSERT_EQ(TzUiQtScreenshot(sheet, -1, (seen + std::to_string(n) + ".png").c_str()), 0);
    };
    // The scripted user replaces the backend installed in SetUp for the first run.
    tz::user::SetBackend(std::make_unique<ScriptedQtUser>(&steps));
    Script({[&] {
                picture(1);
                ASSERT_EQ(tz::user::Click(GetDlgItem(tz::user::TopLevelWindows().front(), ID_WIZNEXT)), "");
            },
            [&] { picture(2); }});
    runWizard();

    // The same steps on actions, which run out on the last page.
    const std::string shot = root() + "/wizard.png";
    // One "next", after which the actions run out on the last page.
    tz::user::actions::UseActions("next\n", "");
    tz::user::actions::UseScreenshots(shot);
    runWizard();
    const QImage first(QString::fromStdString(shot)), last(QString::fromStdString(root() + "/wizard-2.png"));
    const QImage seenFirst(QString::fromStdString(seen + "1.png")), seenLast(QString::fromStdString(seen + "2.png"));
    ASSERT_FALSE(seenFirst.isNull());
    // The two pages differ in contents and in their buttons, so identical pictures would show the
    // wrong page.
    EXPECT_FALSE(seenFirst == seenLast) << "the pages and their buttons differ";
    EXPECT_TRUE(first == seenFirst) << "the first page with its Next, as it was shown";
    EXPECT_TRUE(last == seenLast) << "the last page with its Back and Finish";
    // Two pages were shown, so a third picture must not exist.
    EXPECT_FALSE(std::filesystem::exists(root() + "/wizard-3.png")) << "one picture a page shown";
    if (const char* keep = std::getenv("TZ_KEEP_SCREENSHOTS")) {
        std::filesystem::copy_file(shot, std::string(keep) + "/wizard-first.png",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(root() + "/wizard-2.png", std::string(keep) + "/wizard-last.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(QtTest, AScreenshotWithoutActionsShowsTheWindowAsItOpens) {
    std::string shot = root() + "/dialog.png";
    // No actions and a screenshot path: the window is pictured as it opens.
    tz::user::actions::UseCommandOptions("", shot);
    DialogBoxParamW(TestModule(), MAKEINTRESOURCEW(kTestTemplate), nullptr, nullptr, 0);
    QImage image(QString::fromStdString(shot));
    if (const char* keep = std::getenv("TZ_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(shot, std::string(keep) + "/test-dialog.png",
                                   std::filesystem::copy_options::overwrite_existing);
    ASSERT_FALSE(image.isNull());
    tz::user::BaseUnits u = tz::user::qt::QtBackend().Units(u"MS Shell Dlg", 8);
    // The same rounding as the dialog-unit conversion: 200 * cx / 4, rounded to the nearest pixel.
    EXPECT_EQ(image.width(), (200 * u.cx + 2) / 4);  // the template's 200 units at the Qt font's base units
    EXPECT_FALSE(std::filesystem::exists(root() + "/dialog-2.png"));
}

}  // namespace

namespace {

TEST_F(QtTest, AWizardShowsNoTabsAndItsButtonsAsTheModelHasThem) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.hInstance = TestModule();
    page.pszTemplate = MAKEINTRESOURCEW(113);
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_MODELESS;
    h.pszCaption = u"安装";
    h.nPages = 1;
    h.ppsp = &page;
    // With PSH_MODELESS, PropertySheetW returns the sheet's window instead of running a loop.
    auto sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
    ASSERT_TRUE(IsWindow(sheet));
    // Finish alone: Next is hidden, Finish shown and Back disabled, as checked below.
    SendMessageW(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_FINISH);
    qt->Sync();
    QWidget* frame = qt->WidgetOf(sheet);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->findChild<QTabBar*>(), nullptr);
    EXPECT_FALSE(qt->WidgetOf(GetDlgItem(sheet, ID_WIZNEXT))->isVisibleTo(frame));
    EXPECT_TRUE(qt->WidgetOf(GetDlgItem(sheet, ID_WIZFINISH))->isVisibleTo(frame));
    EXPECT_FALSE(qt->WidgetOf(GetDlgItem(sheet, ID_WIZBACK))->isEnabled());
    qobject_cast<QPushButton*>(qt->WidgetOf(GetDlgItem(sheet, ID_WIZFINISH)))->click();
    EXPECT_FALSE(IsWindow(sheet));  // a modeless sheet ends by going away
}

}  // namespace

namespace {

constexpr WORD kStepsPage = 240, kStepsBitmap = 131;
constexpr int kBackground = 1045, kFirstStep = 1046, kNotice = 1050, kRestartBox = 1034;
// The background's size in pixels; the static showing it takes this size.
constexpr LONG kBitmapWidth = 720, kBitmapHeight = 480;

// The background's colour at a pixel: a dark blue band on the left, where
// the step labels are, and a pale blue field with a gradient on the right.
QRgb BackgroundAt(int x, int y) {
    // The left band's green rises by one every 8 rows (40 to 99); on the right, red rises by one
    // every 40 columns (200 to 217) and blue falls by one every 16 rows (250 to 221).
    if (x < 150) return qRgb(20, 40 + y / 8, 110);
    return qRgb(200 + x / 40, 220, 250 - y / 16);
}

std::vector<BYTE> BackgroundBitmap() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = kBitmapWidth;
    h.biHeight = kBitmapHeight;  // bottom-up
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::vector<BYTE> dib(sizeof h);
    std::memcpy(dib.data(), &h, sizeof h);
    // Rows are padded to multiples of 4 bytes; 720 * 3 = 2160 already is one, so the stride is
    // 2160 and no padding is added.
    const size_t stride = ((static_cast<size_t>(kBitmapWidth) * 3 + 3) / 4) * 4;
    // A positive height stores rows bottom-up, so y 479 is written first and y 0 last.
    for (LONG row = kBitmapHeight - 1; row >= 0; --row) {
        std::vector<BYTE> line(stride, 0);
        for (LONG x = 0; x < kBitmapWidth; ++x) {
            const QRgb c = BackgroundAt(x, row);
            // DIB pixels are stored blue, green, red.
            line[static_cast<size_t>(x) * 3] = static_cast<BYTE>(qBlue(c));
            line[static_cast<size_t>(x) * 3 + 1] = static_cast<BYTE>(qGreen(c));
            line[static_cast<size_t>(x) * 3 + 2] = static_cast<BYTE>(qRed(c));
        }
        dib.insert(dib.end(), line.begin(), line.end());
    }
    return dib;
}

// Created in WM_INITDIALOG and deleted in WM_DESTROY; the test reads it in between to measure the
// font.
HFONT g_stepFont = nullptr;

// A wizard page's look: step labels drawn transparently in a bold Swiss
// font, the current step white and the others light grey; other texts black
// on white.
INT_PTR StepsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        // Height 16, bold, Swiss family, no face name.
        g_stepFont = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, "");
        for (int id = kFirstStep; id < kFirstStep + 4; ++id)
            SendDlgItemMessageW(page, id, WM_SETFONT, reinterpret_cast<WPARAM>(g_stepFont), TRUE);
        CheckDlgButton(page, kRestartBox, BST_CHECKED);
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        auto dc = reinterpret_cast<HDC>(wParam);
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        // The four step labels: transparent mode and NULL_BRUSH leave the bitmap visible behind
        // their text.
        if (id >= kFirstStep && id < kFirstStep + 4) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, id == kFirstStep ? RGB(255, 255, 255) : RGB(195, 195, 195));
            return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
        }
        SetTextColor(dc, RGB(0, 0, 0));
        // Every other static, and the check box too, gets black text on the stock white brush.
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    }
    case WM_DESTROY:
        DeleteObject(g_stepFont);
        g_stepFont = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

TEST_F(QtTest, StepLabelsAreDrawnOverTheBackgroundBitmapInTheirFontAndColour) {
    ASSERT_TRUE(tz::user::RegisterBitmapResource(TestModule(), kStepsBitmap, BackgroundBitmap()));
    using tz::user::DialogItem;
    tz::user::RegisterDialogTemplate(
        TestModule(), {kStepsPage, WS_CHILD | DS_CONTROL | DS_SETFONT, u"欢迎", 0, 0, 360, 220, u"宋体", 9,
                       {
                           DialogItem{kBackground, u"Static", SS_BITMAP, u"#131", 0, 0, 360, 220},
                           DialogItem{kFirstStep, u"Static", SS_LEFT, u"  1.欢迎", 8, 30, 70, 12},
                           DialogItem{kFirstStep + 1, u"Static", SS_LEFT, u"  2.选择驱动", 8, 50, 70, 12},
                           DialogItem{kFirstStep + 2, u"Static", SS_LEFT, u"  3.安装", 8, 70, 70, 12},
                           DialogItem{kFirstStep + 3, u"Static", SS_LEFT, u"  4.完成", 8, 90, 70, 12},
                           DialogItem{kNotice, u"Static", SS_LEFT, u"为确保您的打印机可正常安装，请关闭杀毒软件。",
                                      120, 40, 220, 12},
                           DialogItem{kRestartBox, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"立即重新启动计算机",
                                      120, 180, 100, 12},
                       }});
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.hInstance = TestModule();
    psp.pszTemplate = MAKEINTRESOURCEW(kStepsPage);
    psp.pfnDlgProc = StepsPageProc;
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_MODELESS;
    h.pszCaption = u"KESTRO红黑激光打印机驱动安装程序";
    h.nPages = 1;
    h.ppsp = &psp;
    auto sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
    ASSERT_TRUE(IsWindow(sheet));
    SendMessageW(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
    HWND page = tz::user::SheetPages(sheet)[0];
    MSG msg;
    // One turn paints the bitmap static, and Sync copies the result into the widgets.
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);  // the loop paints the bitmap
    qt->Sync();
    // RGB32 gives the grab a fixed format for the pixel comparisons.
    const QImage shot = qt->WidgetOf(sheet)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::string path = root() + "/steps.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(path), "PNG"));
    if (const char* keep = std::getenv("TZ_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(path, std::string(keep) + "/wizard-steps.png",
                                   std::filesystem::copy_options::overwrite_existing);

    // The background static sits at the page's origin, so a point (x, y) in page coordinates shows
    // BackgroundAt(x, y); pagePlace shifts it into the grab.
    const RECT pagePlace = tz::user::PlaceInParent(page);
    const RECT bitmapPlace = tz::user::PlaceInParent(GetDlgItem(page, kBackground));
    EXPECT_EQ(bitmapPlace.right - bitmapPlace.left, kBitmapWidth) << "the static takes its bitmap's size";
    // In each label's place: its text colour where the glyphs are, the bitmap
    // everywhere else, never a background of the label's own.
    for (int id = kFirstStep; id < kFirstStep + 4; ++id) {
        SCOPED_TRACE(id);
        HWND label = GetDlgItem(page, id);
        auto* widget = qobject_cast<QLabel*>(qt->WidgetOf(label));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->font().bold());
        EXPECT_FALSE(widget->autoFillBackground());
        const QRgb ink = id == kFirstStep ? qRgb(255, 255, 255) : qRgb(195, 195, 195);
        const RECT r = tz::user::PlaceInParent(label);
        // The page's own window colour; no pixel in a label's place may show it.
        const QRgb face = qt->WidgetOf(page)->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
        int inked = 0, bitmap = 0, faced = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                const QRgb seen = shot.pixel(pagePlace.left + x, pagePlace.top + y) & 0xFFFFFF;
                // Each comparison adds 1 when true and 0 when false.
                inked += seen == (ink & 0xFFFFFF);
                bitmap += seen == (BackgroundAt(x, y) & 0xFFFFFF);
                faced += seen == face;
            }
        EXPECT_GT(inked, 20) << "the text is there, in its colour";
        // More than half of the label's area must show the bitmap's exact colour.
        EXPECT_GT(bitmap, (r.right - r.left) * (r.bottom - r.top) / 2) << "the bitmap shows behind the text";
        EXPECT_EQ(faced, 0) << "no background of the dialog's own";
    }
    // The font is the bold Swiss one of 16, as the stand-in measures it.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, g_stepFont);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    // Measured on a memory context: the widget's pixel size is the font's cell height without its
    // internal leading.
    EXPECT_EQ(qt->WidgetOf(GetDlgItem(page, kFirstStep))->font().pixelSize(), tm.tmHeight - tm.tmInternalLeading);
    // The notice is black on white, the check box over the bitmap shows its own look.
    auto* notice = qobject_cast<QLabel*>(qt->WidgetOf(GetDlgItem(page, kNotice)));
    EXPECT_TRUE(notice->autoFillBackground());
    EXPECT_EQ(notice->palette().color(QPalette::Window), QColor(255, 255, 255));
    auto* box = qobject_cast<QCheckBox*>(qt->WidgetOf(GetDlgItem(page, kRestartBox)));
    EXPECT_TRUE(box->isChecked());
    // A point near the right edge of the check box, half way down, mapped into the sheet's
    // coordinates; white there means the box took the brush from WM_CTLCOLORSTATIC.
    const QPoint inBox = box->mapTo(qt->WidgetOf(sheet), QPoint(box->width() - 2, box->height() / 2));
    EXPECT_EQ(shot.pixel(inBox) & 0xFFFFFF, 0xFFFFFFu) << "a check box asks its colours as a static does";
    DestroyWindow(sheet);
}

constexpr WORD kNetworkDialog = 135;
constexpr int kNetworkAddress = 1031, kNetworkProgress = 1004;

TEST_F(QtTest, AProgressBarAndAnAddressAreWidgetsAndTypingInQtFillsTheFields) {
    using tz::user::DialogItem;
    tz::user::RegisterDialogTemplate(
        TestModule(), {kNetworkDialog, WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, u"设置网络打印机", 0, 0, 187, 90,
                       u"宋体", 9,
                       {DialogItem{-1, u"Static", SS_LEFT, u"请输入网络打印机IP地址：", 10, 10, 150, 10},
                        DialogItem{kNetworkAddress, WC_IPADDRESSW, WS_TABSTOP, u"", 10, 28, 110, 14},
                        DialogItem{kNetworkProgress, PROGRESS_CLASSW, 0, u"", 10, 50, 160, 8},
                        DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON, u"确定", 30, 68, 50, 14},
                        DialogItem{IDCANCEL, u"Button", BS_PUSHBUTTON, u"取消", 100, 68, 50, 14}}});
    HWND dlg = CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(kNetworkDialog), nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    HWND address = GetDlgItem(dlg, kNetworkAddress);
    // A range of 0..50 and a position of 20, read back from the widget below.
    SendDlgItemMessageW(dlg, kNetworkProgress, PBM_SETRANGE32, 0, 50);
    SendDlgItemMessageW(dlg, kNetworkProgress, PBM_SETPOS, 20, 0);
    qt->Sync();
    auto* bar = qobject_cast<QProgressBar*>(qt->WidgetOf(GetDlgItem(dlg, kNetworkProgress)));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 50);
    EXPECT_EQ(bar->value(), 20);

    QWidget* box = qt->WidgetOf(address);
    ASSERT_NE(box, nullptr);
    // The address control is one widget holding four line edits, one per field.
    const QList<QLineEdit*> fields = box->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 4);
    const RECT place = tz::user::PlaceInParent(address);
    EXPECT_EQ(box->geometry(), QRect(place.left, place.top, place.right - place.left, place.bottom - place.top));
    // Keys as a user types them: the third digit and a dot after digits move on.
    auto type = [&](const QString& keys) {
        for (QChar c : keys) {
            QWidget* focused = box->window()->focusWidget();
            QWidget* target = fields.contains(qobject_cast<QLineEdit*>(focused)) ? focused : fields[0];
            QKeyEvent press(QEvent::KeyPress, c == u'.' ? Qt::Key_Period : Qt::Key_0 + (c.unicode() - u'0'),
                            Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
        }
        qt->Sync();
    };
    box->window()->show();
    fields[0]->setFocus();
    type(QStringLiteral("192.168.0.5"));
    EXPECT_EQ(tz::user::ShownText(address), u"192.168.0.5");
    DWORD packed = 0;
    EXPECT_EQ(SendMessageW(address, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed)), 4);
    // IPM_GETADDRESS returns the count of filled fields and packs them first byte highest: 192,
    // 168, 0, 5 give 0xC0A80005.
    EXPECT_EQ(packed, 0xC0A80005u);

    // A field typed above its range: the warning box over the dialog, which
    // the user answers in Qt, then the field shows what the model made of it.
    QString warning;
    QTimer poll;  // the user looks for the box while the model waits for an answer
    // Every 10 ms: the top-level window that is not the dialog is the warning box; once visible,
    // its title and label texts are recorded and its first button is clicked.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        HWND warningBox = nullptr;
        for (HWND w : tz::user::TopLevelWindows())
            if (w != dlg) warningBox = w;
        QWidget* shown = warningBox != nullptr ? qt->WidgetOf(warningBox) : nullptr;
        if (shown == nullptr || !shown->isVisible()) return;
        poll.stop();
        warning = shown->windowTitle() + QStringLiteral(": ");
        for (QLabel* label : shown->findChildren<QLabel*>()) warning += label->text();
        if (const char* keep = std::getenv("TZ_KEEP_SCREENSHOTS")) {
            // The box where it stands over the dialog, as the screen shows them.
            QWidget* dialog = qt->WidgetOf(dlg);
            const QRect both = dialog->frameGeometry().united(shown->frameGeometry());
            QImage screen(both.size(), QImage::Format_RGB32);
            screen.fill(Qt::darkGray);
            QPainter painter(&screen);
            painter.drawPixmap(dialog->geometry().topLeft() - both.topLeft(), dialog->grab());
            painter.drawPixmap(shown->geometry().topLeft() - both.topLeft(), shown->grab());
            painter.end();
            screen.save(QString::fromStdString(std::string(keep) + "/network-address-warning.png"), "PNG");
        }
        if (QPushButton* ok = shown->findChild<QPushButton*>()) ok->click();
    });
    poll.start(10);
    fields[3]->setFocus();
    // With the old 5 selected, typing 300 replaces it; 300 is above 255, so the box appears and
    // the field becomes 255.
    fields[3]->selectAll();
    type(QStringLiteral("300"));
    EXPECT_EQ(warning, QStringLiteral("设置网络打印机: 300 不是有效项。请指定一个介于 0 和 255 之间的值。"));
    // Once answered, the box is gone and only the dialog remains.
    EXPECT_EQ(tz::user::TopLevelWindows().size(), 1u) << "the box is answered";
    EXPECT_EQ(tz::user::ShownText(address), u"192.168.0.255");
    EXPECT_EQ(fields[3]->text(), QStringLiteral("255"));
    if (const char* keep = std::getenv("TZ_KEEP_SCREENSHOTS"))
        qt->WidgetOf(dlg)->grab().save(QString::fromStdString(std::string(keep) + "/network-address.png"), "PNG");

    // The program's address reaches the fields.
    SendMessageW(address, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 1));
    qt->Sync();
    EXPECT_EQ(fields[0]->text(), QStringLiteral("10"));
    EXPECT_EQ(fields[3]->text(), QStringLiteral("1"));
    SendMessageW(address, IPM_CLEARADDRESS, 0, 0);
    qt->Sync();
    // IPM_CLEARADDRESS empties every field; the second is checked.
    EXPECT_TRUE(fields[1]->text().isEmpty());
    DestroyWindow(dlg);
}

}  // namespace
