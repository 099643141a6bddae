// Qt 6 Widgets over the window model: each model window and control is
// shown by one widget, placed at the model's pixels (which come from the
// dialog units and the base units of the template's font, as this backend
// measures them); a user's action in Qt becomes the model's user action
// (tz::user::Click, Type, Select, Scroll, ChoosePage, Close), and after
// every change of the model the widgets show it again; while the program
// polls its queue (a pumping wait) the widgets are shown again and Qt's
// events served too. Template fonts
// ("MS Shell Dlg" and the Chinese UI fonts) are matched through fontconfig
// for Chinese text, at 96 dots per inch.
//
// Loaded by libtzplatform from the same folder when windows are to be shown
// (TzUiQtCreateBackend), and for screenshots of an actions run.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "platform/user/model.h"

class QApplication;
class QSystemTrayIcon;

namespace tz::user::qt {

class QtBackend : public Backend {
public:
    QtBackend();
    ~QtBackend() override;
    bool Idle(DWORD waitMs) override;
    BaseUnits Units(const std::u16string& fontName, WORD pointSize) override;
    SIZE ScreenSize() override;
    RECT WorkArea() override;
    POINT CursorPos() override;
    void Help(const std::u16string& file, UINT command, DWORD context) override;
    UINT ChooseMenuItem(const std::vector<MenuItem>& items, POINT where) override;
    void IconsChanged() override;
    void Poll() override;
    void AwaitInput(DWORD waitMs) override;

    // Brings the widgets up to the model now.
    void Sync();
    // The widget that shows a model window (nullptr before Sync).
    QWidget* WidgetOf(HWND window) const;
    // Writes a PNG of a top-level window: as it shows now (page -1), or a
    // property sheet as it looks when the tab of `page` is chosen; false
    // when the window or page is not there or the file cannot be written.
    bool Screenshot(HWND window, int page, const std::string& path);

private:
    QWidget* Make(HWND window, QWidget* parent);
    void Update(HWND window, QWidget* widget);
    void SyncChildren(HWND window, QWidget* parent);

    std::map<HWND, QWidget*> widgets_;
    std::map<std::pair<HWND, UINT>, QSystemTrayIcon*> icons_;
    uint64_t shownRevision_ = ~0ull;
    bool syncing_ = false;
    QElapsedTimer lastPoll_;
};

// The widget font of a template font.
QFont FontFor(const std::u16string& fontName, WORD pointSize);
// The widget font of a font a program made (WM_SETFONT): its face (the
// system's sans serif without one), the character height its metrics give,
// weight, italic, underline and strikeout.
QFont FontOf(HFONT font);
// Creates the application when there is none; false when no display can be
// reached (and QT_QPA_PLATFORM names none).
bool EnsureApplication(bool offscreen);

}  // namespace tz::user::qt

extern "C" {
TZ_EXPORT tz::user::Backend* TzUiQtCreateBackend();
TZ_EXPORT void TzUiQtUnits(const char16_t* fontName, WORD pointSize, int* cx, int* cy);
// QtBackend::Screenshot on a backend of its own: 0, or -1 when it failed.
TZ_EXPORT int TzUiQtScreenshot(HWND window, int page, const char* path);
}
