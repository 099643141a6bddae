/*
 * Builds the status window's resources in code: MonitorTemplate describes dialog 140 control by
 * control in dialog units, and RegisterMonitorResources hands that template, the three severity
 * bitmaps, the tray icon images and the tray menu to the platform registry under the given module
 * handle. Registration has to come before a CDialog on IDD_MONITOR is created, because DoModal and
 * Create look the template up by that module and id.
 */
#include "monitor/window/monitor_resources.h"

#include "monitor/window/severity_pictures.h"
#include "monitor/window/tray_icon_picture.h"
#include "platform/user/bitmap_resources.h"
#include "platform/user/controls.h"
#include "platform/user/icon_resources.h"
#include "platform/user/menu.h"

namespace {

using tz::user::DialogItem;
using tz::user::DialogTemplate;

// The window is visible from its creation and has a minimize box; DS_SETFONT makes the template's
// font name and size (MS Shell Dlg, 8) apply to every control.
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT;
// Labels and value fields currently share one style, left-aligned static text.
constexpr DWORD kLabel = SS_LEFT;
constexpr DWORD kValue = SS_LEFT;
constexpr DWORD kGroup = BS_GROUPBOX;
// Push buttons take part in tab navigation; the close button uses the default push button style
// instead.
constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;

}  // namespace

// Each item gives its id, class, style, text and then x, y, width and height in dialog units.
// IDC_CONTINUE and IDC_RETRY occupy the same rectangle, so only one of them can usefully be
// visible at a time.
DialogTemplate MonitorTemplate() {
    return DialogTemplate{
        IDD_MONITOR, kDialogStyle, u"TZ9050LB状态监视", 0, 0, 300, 190, u"MS Shell Dlg", 8,
        {
            DialogItem{IDC_PICTURE, u"Button", BS_OWNERDRAW, u"", 7, 7, 70, 62},
            DialogItem{IDC_TITLE, u"Static", kLabel, u"", 84, 9, 209, 10},
            DialogItem{IDC_MESSAGE, u"Static", kLabel, u"", 84, 23, 209, 46},
            DialogItem{IDC_PRINTER_GROUP, u"Button", kGroup, u"打印机信息", 7, 74, 286, 80},
            DialogItem{IDC_COPIES_LABEL, u"Static", kLabel, u"份数:", 16, 90, 40, 10},
            DialogItem{IDC_COPIES, u"Static", kValue, u"", 58, 90, 30, 10},
            DialogItem{IDC_COLLATION, u"Static", kValue, u"", 90, 90, 50, 10},
            DialogItem{IDC_QUALITY_LABEL, u"Static", kLabel, u"打印质量:", 150, 90, 44, 10},
            DialogItem{IDC_QUALITY, u"Static", kValue, u"", 196, 90, 92, 10},
            DialogItem{IDC_PAPER_SIZE_LABEL, u"Static", kLabel, u"纸张尺寸:", 16, 110, 40, 10},
            DialogItem{IDC_PAPER_SIZE, u"Static", kValue, u"", 58, 110, 88, 10},
            DialogItem{IDC_PAPER_SOURCE_LABEL, u"Static", kLabel, u"纸张来源:", 150, 110, 44, 10},
            DialogItem{IDC_PAPER_SOURCE, u"Static", kValue, u"", 196, 110, 92, 10},
            DialogItem{IDC_PAPER_TYPE_LABEL, u"Static", kLabel, u"纸张类型:", 16, 130, 40, 10},
            DialogItem{IDC_PAPER_TYPE, u"Static", kValue, u"", 58, 130, 88, 10},
            DialogItem{IDC_SUPPLY_GROUP, u"Button", kGroup, u"耗材", 150, 124, 143, 30, true},
            DialogItem{IDC_TONER, u"Static", kValue, u"", 158, 138, 40, 10, true},
            DialogItem{IDC_DRUM, u"Static", kValue, u"", 200, 138, 40, 10, true},
            DialogItem{IDC_ORDER, u"Button", kPush, u"订购&O", 243, 136, 45, 14, true},
            DialogItem{IDC_CONTINUE, u"Button", kPush, u"继续打印&t", 7, 166, 60, 16},
            DialogItem{IDC_RETRY, u"Button", kPush, u"继续打印&R", 7, 166, 60, 16},
            DialogItem{IDC_CANCEL_JOB, u"Button", kPush, u"取消打印&l", 73, 166, 60, 16},
            DialogItem{IDC_CLOSE, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"关闭&C", 233, 166, 60, 16},
        }};
}

void RegisterMonitorResources(HINSTANCE module) {
    tz::user::RegisterDialogTemplate(module, MonitorTemplate());
    // Each severity bitmap is drawn by SeverityPicture at registration.
    for (WORD id : {IDB_SEVERITY_NORMAL, IDB_SEVERITY_ERROR, IDB_SEVERITY_WARNING})
        tz::user::RegisterBitmapResource(module, id, tz::monitor::SeverityPicture(id));
    // The tray icon is registered with both sizes, 32 x 32 first.
    tz::user::RegisterIconResource(module, IDI_TRAY, tz::monitor::TrayIconImages());
    // The menu holds one pop-up, whose items send ID_TRAY_OPEN and ID_TRAY_EXIT; ShowTrayMenu
    // opens it as the menu's first pop-up.
    tz::user::RegisterMenuTemplate(
        module, tz::user::MenuTemplate{IDR_TRAY_MENU,
                                       {tz::user::MenuItem{0,
                                                           u"状态窗口",
                                                           MF_POPUP,
                                                           {tz::user::MenuItem{ID_TRAY_OPEN, u"打开", 0, {}},
                                                            tz::user::MenuItem{ID_TRAY_EXIT, u"退出", 0, {}}}}}});
}
