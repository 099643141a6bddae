/*
 * Builds the wizard's dialog templates in code and registers them under the module: five property
 * pages, the IP address dialog and the shared path dialog. Page lays down the parts every page
 * shares and appends the page's own items. Text places a label in the content column to the right
 * of the step band. All positions are in dialog units.
 */
#include "setup/wizard/wizard_resources.h"

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "setup/common/get_path.h"
#include "setup/wizard/wizard_ids.h"

namespace setup::wizard {
namespace {

using tz::user::DialogItem;
using tz::user::DialogTemplate;

// A child control style with the font set, as property pages are embedded in the sheet.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
constexpr DWORD kLabel = SS_LEFT;
constexpr char16_t kPageCaption[] = u"KESTRO红黑激光打印机驱动安装/卸载向导";
// The pages' size in dialog units.
constexpr short kPageWidth = 427;
// The content column spans 128 to 413, so it starts 8 units right of the labels' right edge at
// 112.
constexpr short kPageHeight = 267;
// Right of the band of step labels.
constexpr short kContentLeft = 128;
constexpr short kContentWidth = 285;

// What every page has: the background over the whole page, then the four
// step labels down its left band. The background comes first, so it lies
// under everything else.
DialogTemplate Page(WORD id, std::vector<DialogItem> items) {
    // The picture is sized to the whole page here, while OnInitDialog draws its bitmap at the
    // page's pixel size.
    std::vector<DialogItem> all = {
        DialogItem{kBackgroundPicture, u"Static", SS_BITMAP, u"", 0, 0, kPageWidth, kPageHeight},
    };
    // The labels sit at y 72, 96, 120 and 144, each 16 units high, with ids kStepLabel1 onward.
    for (int step = 0; step < 4; ++step)
        all.push_back(DialogItem{kStepLabel1 + step, u"Static", kLabel, u"", 8, static_cast<short>(72 + 24 * step), 104,
                                 16});
    // Page items come after the shared ones, so they are later in the tab and drawing order.
    all.insert(all.end(), items.begin(), items.end());
    // All pages share the same caption, size and font.
    return DialogTemplate{id, kPageStyle, kPageCaption, 0, 0, kPageWidth, kPageHeight, u"宋体", 9, all};
}

// A label covering the full content width, 12 units high unless given otherwise.
DialogItem Text(int id, const char16_t* text, short y, short height = 12) {
    return DialogItem{id, u"Static", kLabel, text, kContentLeft, y, kContentWidth, height};
}

}  // namespace

void RegisterWizardResources(HINSTANCE module) {
    // The welcome page has no controls of its own. Its text is painted into its background bitmap.
    RegisterDialogTemplate(module, Page(kWelcomePage, {}));
    // WS_GROUP on the first radio button starts the group, so the two automatic radio buttons
    // exclude each other.
    RegisterDialogTemplate(
        module, Page(kChoicePage,
                     {
                         Text(IDC_STATIC, u"请选择要进行的操作：", 40),
                         DialogItem{kInstallRadio, u"Button", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, u"添加",
                                    148, 76, 160, 12},
                         Text(IDC_STATIC, u"安装打印驱动程序及相关软件。", 90),
                         DialogItem{kRemoveRadio, u"Button", BS_AUTORADIOBUTTON | WS_TABSTOP, u"卸载", 148, 120, 160,
                                    12},
                         Text(IDC_STATIC, u"删除已经安装的打印驱动程序及相关软件。", 134),
                     }));
    RegisterDialogTemplate(
        module, Page(kDriverPage,
                     {
                         Text(IDC_STATIC, u"请选择打印驱动：", 40),
                         DialogItem{kPrinterPicture, u"Static", SS_BITMAP, u"", 308, 70, 96, 96},
                         DialogItem{kLocalBox, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"安装本地打印驱动", 148, 84,
                                    150, 12},
                         DialogItem{kNetBox, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"安装网络打印驱动", 148, 112,
                                    150, 12},
                         Text(kStatusText, u"", 200),
                     }));
    // The four lines start empty above a progress bar across the content width.
    RegisterDialogTemplate(module, Page(kProgressPage,
                                        {
                                            Text(kTopLine, u"", 48),
                                            Text(kStepLine, u"", 80),
                                            Text(kDetailLine1, u"", 104),
                                            Text(kDetailLine2, u"", 124),
                                            DialogItem{kProgressBar, u"msctls_progress32", WS_BORDER, u"",
                                                       kContentLeft, 168, kContentWidth, 12},
                                        }));
    RegisterDialogTemplate(
        module, Page(kFinishPage,
                     {
                         Text(IDC_STATIC, u"驱动安装/卸载已完成。", 40),
                         Text(IDC_STATIC, u"点击“说 明 书”可阅读打印机的使用说明书。", 72),
                         DialogItem{kManualButton, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"说 明 书", 148, 92, 64, 16},
                         DialogItem{kRestartBox, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"立即重新启动计算机", 148,
                                    150, 150, 12},
                     }));
    // A standalone modal popup, 187 by 90 units and centred, with OK and Cancel ids on its
    // buttons.
    RegisterDialogTemplate(
        module, DialogTemplate{kIpAddressDialog,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
                               u"设置网络打印机",
                               0,
                               0,
                               187,
                               90,
                               u"宋体",
                               9,
                               {
                                   DialogItem{IDC_STATIC, u"Static", kLabel, u"请输入网络打印机IP地址：", 16, 14, 156, 12},
                                   DialogItem{kIpAddressControl, u"SysIPAddress32", WS_TABSTOP, u"", 16, 32, 155, 14},
                                   DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"确定", 36, 64, 50, 16},
                                   DialogItem{IDCANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"取消", 100, 64, 50, 16},
                               }});
    // The path dialog's template comes from its shared builder under the wizard's id.
    RegisterDialogTemplate(module, GetPathTemplate(kWizardGetPath));
}

}  // namespace setup::wizard
