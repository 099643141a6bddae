// Quendra's dialog 102 and its icon 128; the dialog is never shown.
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/icon_resources.h"
#include "setup/quendra/instavo_dlg.h"

namespace setup::quendra {
namespace {

// A printer in two colours on a transparent ground.
tz::user::IconImage InstallerIcon() {
    tz::user::IconImage image;
    image.width = image.height = tz::user::kIconSize;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    // Rectangles are half-open (x0 ≤ x < x1, y0 ≤ y < y1) with no bounds check, so every rectangle
    // must fit within kIconSize. Later fills overwrite earlier ones. Example: fill(9, 3, 23, 12)
    // paints 14 × 9 pixels, and the body fill starting at (3, 11) then repaints that rectangle's
    // row 11.
    const auto fill = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) image.pixels[static_cast<size_t>(y) * image.width + x] = colour;
    };
    fill(9, 3, 23, 12, 0xFFFFFFFF);
    fill(3, 11, 29, 24, 0xFF5A5F69);
    fill(5, 13, 27, 16, 0xFF969BA5);
    fill(22, 18, 25, 20, 0xFF28C83C);
    fill(8, 21, 24, 29, 0xFFF5F5F5);
    fill(10, 25, 18, 26, 0xFFBE141E);
    return image;
}

}  // namespace

void RegisterQuendraResources(HINSTANCE module) {
    using tz::user::DialogItem;
    // The template is 186 × 62 dialog units at 0, 0 and is centred by DS_CENTER, with OK and
    // Cancel buttons. OnInitDialog ends the process before the dialog can appear.
    RegisterDialogTemplate(
        module, tz::user::DialogTemplate{
                    static_cast<WORD>(kInstavoDialog),
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
                    u"Instavo",
                    0,
                    0,
                    186,
                    62,
                    u"MS Shell Dlg",
                    8,
                    {
                        DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"确定", 32, 36, 50, 14},
                        DialogItem{IDCANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"取消", 104, 36, 50, 14},
                    }});
    tz::user::RegisterIconResource(module, kInstavoIcon, {InstallerIcon()});
}

}  // namespace setup::quendra
