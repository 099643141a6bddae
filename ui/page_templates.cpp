// The dialog templates of the plug-in's pages, registered under its module
// when the library is loaded.
#include "ui/page_templates.h"

#include "platform/user/controls.h"
#include "ui/about_page.h"
#include "ui/fingerprint_page.h"
#include "ui/other_options_page.h"
#include "ui/password_dialogs.h"
#include "ui/watermark_editor.h"

namespace {

using tz::user::DialogItem;
using tz::user::DialogTemplate;

// A child style with DS_CONTROL, as a page hosted inside a property sheet needs; DS_SETFONT makes
// the template's font and size apply.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
// A plain check box: Windows does not toggle it, so OnCommand flips the field and sets the check
// itself for zoom and watermark.
constexpr DWORD kCheck = BS_CHECKBOX | WS_TABSTOP;
// An automatic check box: Windows toggles the check, and OnCommand only flips the field, as for
// manual duplex and contrast.
constexpr DWORD kAutoCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// A plain radio button: the page checks each pair itself with CheckRadioButton, and WS_GROUP on
// the first button of a pair starts its group.
constexpr DWORD kRadio = BS_RADIOBUTTON | WS_TABSTOP;
constexpr DWORD kGroup = BS_GROUPBOX;
constexpr DWORD kLabel = SS_LEFT;
constexpr DWORD kEdit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;

}  // namespace

DialogTemplate OtherOptionsTemplate() {
    // Arguments in order: id, style, title, position and size in dialog units, font and point
    // size, then the items, each with id, class, style, text, position and size. The combo's
    // height of 130 includes its drop-down list. The vertical scroll bar beside the ratio edit box
    // sends the WM_VSCROLL that steps the ratio. IDC_PICTURE is owner-drawn, so its parent paints
    // it. Both unnamed group and label items use IDC_STATIC.
    return DialogTemplate{
        IDD_OTHER_OPTIONS, kPageStyle, u"其他选项", 0, 0, 350, 337, u"MS Shell Dlg", 8,
        {
            DialogItem{IDC_MANUAL_DUPLEX, u"Button", kAutoCheck, u"手动双面打印", 11, 15, 64, 10},
            DialogItem{IDC_PICTURE, u"Button", BS_OWNERDRAW, u"", 238, 12, 90, 110},
            DialogItem{IDC_STATIC, u"Button", kGroup, u"", 0, 37, 227, 58},
            DialogItem{IDC_ZOOM, u"Button", kCheck, u"缩放选项", 11, 35, 60, 10},
            DialogItem{IDC_ZOOM_RATIO_LABEL, u"Static", kLabel, u"缩放比:", 11, 54, 80, 8},
            DialogItem{IDC_ZOOM_RATIO, u"Edit", kEdit, u"", 96, 52, 40, 14},
            DialogItem{IDC_ZOOM_SCROLL, u"ScrollBar", SBS_VERT, u"", 136, 52, 10, 14},
            DialogItem{IDC_PERCENT, u"Static", kLabel, u"%", 147, 54, 10, 8},
            DialogItem{IDC_LOCATION_LABEL, u"Static", kLabel, u"页面中位置:", 11, 72, 80, 8},
            DialogItem{IDC_UPPER_LEFT, u"Button", kRadio | WS_GROUP, u"左上", 96, 70, 49, 10},
            DialogItem{IDC_CENTER, u"Button", kRadio, u"中间", 156, 70, 37, 10},
            DialogItem{IDC_COLOR_GROUP, u"Button", kGroup, u"选择颜色", 0, 96, 228, 40},
            DialogItem{IDC_RED_BLACK, u"Button", kRadio | WS_GROUP, u"红黑打印", 25, 109, 56, 10},
            DialogItem{IDC_GREEN_BLACK, u"Button", kRadio, u"绿黑打印", 25, 121, 58, 10},
            DialogItem{IDC_CONTRAST_GROUP, u"Button", kGroup, u"对比度", 1, 137, 227, 54},
            DialogItem{IDC_CONTRAST, u"Button", kAutoCheck, u"调整对比度", 21, 147, 120, 10},
            DialogItem{IDC_CONTRAST_LABEL, u"Static", kLabel, u"对比度值：", 23, 161, 41, 8},
            DialogItem{IDC_CONTRAST_VALUE, u"Edit", kEdit, u"", 69, 161, 40, 14},
            DialogItem{IDC_STATIC, u"Static", kLabel, u"对比度值范围为0~3,数值越小打印越浅", 24, 176, 146, 11},
            DialogItem{IDC_WATERMARK_GROUP, u"Button", kGroup, u"水印", 0, 193, 228, 51},
            DialogItem{IDC_WATERMARK, u"Button", kCheck, u"水印打印", 11, 203, 120, 10},
            DialogItem{IDC_WATERMARK_TYPE, u"Static", kLabel, u"水印类型:", 14, 217, 45, 12},
            DialogItem{IDC_VISIBLE, u"Button", kRadio | WS_GROUP, u"明水印", 59, 216, 47, 10},
            DialogItem{IDC_HIDDEN, u"Button", kRadio, u"暗水印", 59, 229, 47, 10},
            DialogItem{IDC_EDIT_WATERMARK, u"Button", kPush, u"编辑(&E)", 115, 219, 50, 14},
            DialogItem{IDC_DEFAULTS, u"Button", kPush, u"&默认", 230, 263, 50, 14},
            DialogItem{IDC_OUTPUT_PAPER_LABEL, u"Static", kLabel, u"输出纸张尺寸", 11, 281, 80, 8, true},
            DialogItem{IDC_OUTPUT_PAPER, u"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, u"", 96, 278, 100,
                       130, true},
        }};
}

DialogTemplate AboutTemplate() {
    // Uses the same page style and font as the other-options page; its picture button is also
    // owner-drawn.
    return DialogTemplate{IDD_ABOUT, kPageStyle, u"关于", 0, 0, 320, 200, u"MS Shell Dlg", 8,
                          {
                              DialogItem{IDC_ABOUT_PICTURE, u"Button", BS_OWNERDRAW, u"", 15, 15, 30, 30},
                              DialogItem{IDC_PRODUCT, u"Static", kLabel, u"KESTRO红黑激光打印机", 60, 15, 150, 8},
                              DialogItem{IDC_VERSION, u"Static", kLabel, u"版本1.4.3.0", 60, 30, 150, 8},
                              DialogItem{IDC_RIGHTS1, u"Static", kLabel, u"版权所有 © KESTRO 公司", 60, 50, 150, 8},
                              DialogItem{IDC_RIGHTS2, u"Static", kLabel, u"保留所有权利。", 60, 65, 150, 8},
                          }};
}

// Registers six templates under one module instance. The other-options page opens
// IDD_WATERMARK_EDITOR with ModuleHandle() as the instance, so the editor's template belongs here
// too.
void RegisterPageTemplates(HINSTANCE module) {
    tz::user::RegisterDialogTemplate(module, OtherOptionsTemplate());
    tz::user::RegisterDialogTemplate(module, AboutTemplate());
    tz::user::RegisterDialogTemplate(module, FingerprintTemplate());
    tz::user::RegisterDialogTemplate(module, AdminLoginTemplate());
    tz::user::RegisterDialogTemplate(module, ChangePasswordTemplate());
    // The watermark editor runs as a modal dialog rather than a page but is registered the same
    // way.
    tz::user::RegisterDialogTemplate(module, WatermarkEditorTemplate());
}
