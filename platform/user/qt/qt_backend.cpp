// Qt 6 Widgets over the window model.

#include "platform/user/qt/qt_backend.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/user/controls.h"
#include "platform/user/icon_resources.h"
#include "platform/user/notify_icon.h"
#include "platform/user/propsheet.h"

namespace tz::user::qt {

namespace {

// Shows the window model through Qt Widgets and carries the user's actions back to it. Sync runs
// only when the model's revision differs from shownRevision_. It drops widgets of windows that are
// gone, makes a widget with Make for each new window, top-level windows first and then children,
// and copies each window's text, state, place and style onto its widget with Update. Widget
// signals call the model (Click, Type, Select, Scroll, ChoosePage) unless syncing_ is set, then
// reset shownRevision_ so the next Sync applies the model's state again. Fonts are matched through
// fontconfig, notification icons become tray icons, and waits run Qt's event loop.
QString ToQt(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string FromQt(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())); }

// A Windows label's '&' marks its mnemonic; "&&" is an '&'.
QString WithoutMnemonic(const std::u16string& text) {
    // Drops each single '&' and keeps one of each "&&" pair. For example, "Save && E&xit" becomes
    // "Save & Exit", and a trailing lone '&' disappears.
    QString out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') out += QChar(u'&'), ++i;
            continue;
        }
        out += QChar(text[i]);
    }
    return out;
}

// A Qt button shows "&&" as '&' and takes '&' as its mnemonic, as Windows does.
QString ButtonText(const std::u16string& text) { return ToQt(text); }

// Maps a Windows face name to an installed family. The match is cached by name for the life of the
// process, so fontconfig is asked only once per name.
QString FamilyFor(const std::u16string& fontName) {
    static std::map<std::u16string, QString> cache;
    auto it = cache.find(fontName);
    if (it != cache.end()) return it->second;
    QString family = ToQt(fontName);
    FcPattern* pattern = FcPatternCreate();
    QByteArray utf8 = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    // The texts of the dialogs are Chinese: ask for a font that has them.
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    // Config and default substitutions fill in the pattern before matching, as fontconfig expects.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        // When the match has no family, the requested name is kept as the family.
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = QString::fromUtf8(reinterpret_cast<const char*>(name));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    cache.emplace(fontName, family);
    return family;
}

}  // namespace

QFont FontFor(const std::u16string& fontName, WORD pointSize) {
    QFont font(FamilyFor(fontName));
    // Rounds to whole pixels; for example, 8 points gives (768 + 36) / 72 = 11 pixels.
    font.setPixelSize((pointSize * 96 + 36) / 72);  // points at 96 dots per inch
    return font;
}

// Turns a GDI font into a QFont. A null font, or one whose LOGFONTW cannot be read in full, gives
// Qt's default font.
QFont FontOf(HFONT font) {
    LOGFONTW lf{};
    if (!font || GetObjectW(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return QFont();
    static std::map<std::string, QFont> cache;  // by the whole LOGFONT: handles are reused
    const std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n] != 0) ++n;
    const std::u16string face(lf.lfFaceName, n);
    QFont q(FamilyFor(face.empty() ? u"sans-serif" : face));
    // The character height of the font's metrics, as the stand-in's text
    // drawing measures it (a positive height is the whole cell).
    LONG em = 0;
    // Measures the font through a memory DC; a failed selection leaves em at 0 for the fallback
    // below.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    if (old && GetTextMetricsW(dc, &tm)) em = tm.tmHeight - tm.tmInternalLeading;
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
    // The fallback is the LOGFONT height's magnitude, or 12 pixels when that height is 0.
    if (em <= 0) em = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight > 0 ? lf.lfHeight : 12;
    q.setPixelSize(static_cast<int>(em));
    // Windows weights pass through as Qt weights clamped to 100–900, and a weight of 0 becomes
    // normal.
    q.setWeight(lf.lfWeight > 0 ? static_cast<QFont::Weight>(std::clamp<LONG>(lf.lfWeight, 100, 900)) : QFont::Normal);
    q.setItalic(lf.lfItalic != 0);
    q.setUnderline(lf.lfUnderline != 0);
    q.setStrikeOut(lf.lfStrikeOut != 0);
    cache.emplace(key, q);
    return q;
}

// The user's runtime folder that Qt looks for, where the session gives
// none: the folder Qt would fall back to, made private as it expects, so
// that it neither complains about a missing one nor about its mode.
void EnsureRuntimeFolder() {
    // A session that sets XDG_RUNTIME_DIR is left alone.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const std::string folder = "/tmp/runtime-" + std::to_string(::getuid());
    // A folder that already exists is fine, and any other mkdir failure gives up.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    struct stat st {};
    // Refuses a link, a non-directory or a folder owned by someone else. Every early return leaves
    // the variable unset, so Qt behaves as it would without this function.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return;
    // The variable is set only after the folder is known to be this user's directory with mode
    // 0700.
    qputenv("XDG_RUNTIME_DIR", QByteArray(folder.c_str()));
}

// Creates the process's QApplication if there is none. It returns false when no platform plugin is
// chosen and neither an X nor a Wayland display is named; offscreen forces the offscreen plugin.
bool EnsureApplication(bool offscreen) {
    if (QApplication::instance()) return true;
    if (offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    EnsureRuntimeFolder();
    // These are static because QApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "tz9050lb";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the process
    return true;
}

QtBackend::QtBackend() = default;

QtBackend::~QtBackend() {
    // Frees the tray icons, then deletes only parentless widgets. Each child goes with its
    // top-level widget, and deleting it separately as well would free it twice.
    for (auto& [key, icon] : icons_) delete icon;
    std::vector<QWidget*> tops;
    for (auto& [h, w] : widgets_)
        if (!w->parentWidget()) tops.push_back(w);
    for (QWidget* w : tops) delete w;  // and their children with them
}

// Computes dialog base units: cx is the average width of the 52 letters, rounded, and cy is the
// font's line height. For example, a width of 312 gives 312 / 26 = 12, then (12 + 1) / 2 = 6.
BaseUnits QtBackend::Units(const std::u16string& fontName, WORD pointSize) {
    QFontMetrics metrics(FontFor(fontName, pointSize));
    int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return BaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

SIZE QtBackend::ScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, the base Backend's answer is used.
    if (!screen) return Backend::ScreenSize();
    return SIZE{screen->geometry().width(), screen->geometry().height()};
}

POINT QtBackend::CursorPos() {
    const QPoint p = QCursor::pos();
    return POINT{p.x(), p.y()};
}

RECT QtBackend::WorkArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return Backend::WorkArea();
    QRect r = screen->availableGeometry();
    // Right and bottom are exclusive, as in a RECT, hence left + width and top + height.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The help command and data are ignored, and a file that has no host path or does not exist opens
// nothing.
void QtBackend::Help(const std::u16string& file, UINT, DWORD) {
    // The desktop opens the file with the viewer for its type, if it has one.
    std::string host = tz::machine::HostPath(file);
    if (!host.empty() && QFileInfo::exists(QString::fromStdString(host)))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(host)));
}

// Shows a modal menu at the current cursor, ignoring the point it is given. It returns the chosen
// item's id, or 0 when the menu is dismissed.
UINT QtBackend::ChooseMenuItem(const std::vector<MenuItem>& items, POINT) {
    QMenu menu;
    for (const MenuItem& item : items) {
        if (item.flags & MF_SEPARATOR) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(ToQt(item.text));
        a->setData(item.id);
        // Items that are grayed or disabled are both shown as disabled actions.
        a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        a->setCheckable((item.flags & MF_CHECKED) != 0);
        a->setChecked((item.flags & MF_CHECKED) != 0);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toUInt() : 0;
}

void QtBackend::IconsChanged() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    std::vector<NotifyIcon> icons = NotifyIcons();
    // Drops the tray icon of every (window, id) pair no longer among the notify icons, before
    // showing those that are.
    for (auto it = icons_.begin(); it != icons_.end();) {
        bool kept = false;
        for (const NotifyIcon& i : icons) kept = kept || (i.window == it->first.first && i.id == it->first.second);
        if (kept) {
            ++it;
        } else {
            delete it->second;
            it = icons_.erase(it);
        }
    }
    for (const NotifyIcon& i : icons) {
        // The icon's own image where it has one, else the style's computer.
        QIcon picture = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
        if (const IconImage* image = IconImageOf(i.icon)) {
            // Four bytes per ARGB32 pixel; copy gives the icon its own pixels, since pixels only
            // wraps the model's buffer.
            const QImage pixels(reinterpret_cast<const uchar*>(image->pixels.data()), image->width, image->height,
                                image->width * 4, QImage::Format_ARGB32);
            picture = QIcon(QPixmap::fromImage(pixels.copy()));
        }
        // operator[] inserts a null entry for a new pair, which the branch below fills with a new
        // tray icon.
        QSystemTrayIcon*& tray = icons_[{i.window, i.id}];
        if (!tray) {
            tray = new QSystemTrayIcon(picture);
            HWND window = i.window;
            UINT id = i.id;
            // Context becomes WM_RBUTTONUP and DoubleClick becomes WM_LBUTTONDBLCLK; every other
            // activation is sent as WM_LBUTTONUP.
            QObject::connect(tray, &QSystemTrayIcon::activated, [window, id](QSystemTrayIcon::ActivationReason r) {
                UINT mouse = r == QSystemTrayIcon::Context       ? WM_RBUTTONUP
                             : r == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                                                 : WM_LBUTTONUP;
                ClickNotifyIcon(window, id, mouse);
            });
            tray->show();
        } else {
            tray->setIcon(picture);
        }
        tray->setToolTip(ToQt(i.tip));
    }
}

bool QtBackend::Idle(DWORD waitMs) {
    Sync();
    // An empty single-shot timer ends the wait after waitMs; with INFINITE, only an actual event
    // ends it.
    if (waitMs != INFINITE) QTimer::singleShot(static_cast<int>(waitMs), [] {});
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A second pass handles whatever the first one's events queued, without waiting.
    QApplication::processEvents();
    return true;
}

void QtBackend::Poll() {
    // A program that polls its queue keeps its windows alive; at most every
    // 10 ms, as a spinning wait peeks far more often.
    if (lastPoll_.isValid() && lastPoll_.elapsed() < 10) return;
    // lastPoll_ is invalid before the first poll, so that poll always runs; each run starts a new
    // 10 ms window.
    lastPoll_.start();
    Sync();
    QApplication::processEvents();
}

void QtBackend::AwaitInput(DWORD waitMs) {
    // The virtual clock's wait takes no real time: the user's events are
    // taken as at a poll.
    if (tz::clock::IsVirtual()) return Backend::AwaitInput(waitMs);
    // Asleep in Qt's event loop until the user acts or the time is up.
    Idle(waitMs);
}

// Returns null for a window that has no widget yet.
QWidget* QtBackend::WidgetOf(HWND window) const {
    auto it = widgets_.find(window);
    return it == widgets_.end() ? nullptr : it->second;
}

namespace {

// A top-level window whose close box asks the model.
class TopLevel : public QWidget {
public:
    explicit TopLevel(HWND window) : window_(window) {}

protected:
    // Qt never closes the window by itself. The model's Close decides, and if it destroys the
    // window, the next Sync removes the widget.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        Close(window_);
    }

private:
    HWND window_;
};

// A right click on a control is WM_CONTEXTMENU and F1 is WM_HELP, both to
// the control's dialog, as Windows sends them.
class HelpKeys : public QObject {
public:
    HelpKeys(HWND control, QObject* parent) : QObject(parent), control_(control) {}

protected:
    // Finds the dialog anew on each event as the control's parent. It consumes both events, so
    // Qt's own context menu and F1 handling do not run.
    bool eventFilter(QObject*, QEvent* event) override {
        HWND dialog = GetParent(control_);
        if (event->type() == QEvent::ContextMenu) {
            QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
            // Each coordinate is cut to 16 bits by the WORD cast before packing.
            SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control_),
                         MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            HELPINFO info{};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            info.iCtrlId = GetDlgCtrlID(control_);
            info.hItemHandle = control_;
            SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return true;
        }
        return false;
    }

private:
    HWND control_;
};

// The picture a control keeps, as the model last painted it; an owner-drawn
// button is pressed as a button is.
class PictureView : public QWidget {
public:
    PictureView(HWND control, QWidget* parent) : QWidget(parent), control_(control) {}
    // copy lets the image outlive p's pixels; Format_RGB32 ignores the fourth byte, and empty
    // pixels give a null image that draws nothing.
    void Show(const Picture& p) {
        if (p.pixels.empty()) {
            image_ = QImage();
        } else {
            image_ = QImage(reinterpret_cast<const uchar*>(p.pixels.data()), p.width, p.height, p.width * 4,
                            QImage::Format_RGB32)
                         .copy();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }
    // Counts only a left-button release inside the widget, on an owner-draw control whose style is
    // BS_OWNERDRAW; pictures of other statics ignore clicks.
    void mouseReleaseEvent(QMouseEvent* event) override {
        DWORD style = static_cast<DWORD>(GetWindowLongW(control_, GWL_STYLE));
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            KindOf(control_) == Kind::OwnerDraw && (style & BS_TYPEMASK) == BS_OWNERDRAW)
            Click(control_);
    }

private:
    HWND control_;
    QImage image_;
};

// An IP address control: four fields with dots between them in one frame.
// A field's third digit, or a dot typed after a field's digits, moves on to
// the next field (a dot in a field still empty does nothing, so that
// "192.168.0.1" typed with its dots fills the four fields).
class AddressBox : public QFrame {
public:
    // The frame is filled with the base colour so that the four fields and their dots look like a
    // single edit box.
    explicit AddressBox(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, p.color(QPalette::Base));
        setPalette(p);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(0);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                auto* dot = new QLabel(QStringLiteral("."), this);
                dot->setAlignment(Qt::AlignCenter);
                layout->addWidget(dot);
            }
            auto* field = new QLineEdit(this);
            field->setFrame(false);
            field->setAlignment(Qt::AlignCenter);
            field->setMaxLength(3);
            // The validator allows at most three digits and checks no range, so "999" is accepted.
            const QRegularExpression digits(QStringLiteral("[0-9]{0,3}"));
            field->setValidator(new QRegularExpressionValidator(digits, field));
            // The box watches each field to catch the '.' key.
            field->installEventFilter(this);
            layout->addWidget(field, 1);
            fields[i] = field;
        }
    }
    // "A.B.C.D" of the four fields as they stand.
    QString Typed() const {
        // Empty fields stay empty between the dots, for example "192..0.1".
        QStringList parts;
        for (QLineEdit* f : fields) parts << f->text();
        return parts.join(QLatin1Char('.'));
    }
    // Parts beyond the text's dots are cleared, so "10.0.0" leaves the fourth field empty. A field
    // is set only when its text differs, so the field being typed in keeps its cursor.
    void Show(const QString& text) {
        const QStringList parts = text.split(QLatin1Char('.'));
        for (qsizetype i = 0; i < static_cast<qsizetype>(fields.size()); ++i) {
            const QString part = i < parts.size() ? parts[i] : QString();
            QLineEdit* field = fields[static_cast<size_t>(i)];
            if (field->text() != part) field->setText(part);
        }
    }
    // Moving on from the last field does nothing.
    void MoveOn(size_t from) {
        if (from + 1 >= fields.size()) return;
        fields[from + 1]->setFocus();
        fields[from + 1]->selectAll();
    }
    std::array<QLineEdit*, 4> fields{};

protected:
    // Every '.' key press is consumed, so no field ever holds a dot; all other events pass on to
    // the field.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->text() != QStringLiteral("."))
            return false;
        for (size_t i = 0; i < fields.size(); ++i)
            if (watched == fields[i] && !fields[i]->text().isEmpty()) MoveOn(i);
        return true;
    }
};

// The colour a COLORREF names.
QColor ColorOf(DWORD c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A text control as its parent has it drawn (TextLookOf): the text colour,
// the background (none, or a brush's colour) and the font.
void ShowLook(QWidget* w, HWND window) {
    // Gives the widget the text colour and, only when look.filled is set, the background; an
    // unfilled widget lets its parent show through. Without its own font the widget takes its
    // parent widget's font, so it must have a parent.
    const TextLook look = TextLookOf(window);
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, ColorOf(look.color));
    palette.setColor(QPalette::ButtonText, ColorOf(look.color));
    if (look.filled) {
        palette.setColor(QPalette::Window, ColorOf(look.background));
        palette.setColor(QPalette::Button, ColorOf(look.background));  // a button's own background
    }
    w->setAutoFillBackground(look.filled);
    w->setPalette(palette);
    const QFont font = look.font ? FontOf(look.font) : w->parentWidget()->font();
    if (w->font() != font) w->setFont(font);
}

// Two stacked arrows: an up-down control, or a scroll bar no taller than a
// spin button.
QWidget* Arrows(HWND control, QWidget* parent) {
    // Each of the two buttons sends its own scroll code to the model on each click.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (WORD code : {SB_LINEUP, SB_LINEDOWN}) {
        auto* b = new QToolButton(box);
        b->setArrowType(code == SB_LINEUP ? Qt::UpArrow : Qt::DownArrow);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QObject::connect(b, &QToolButton::clicked, [control, code] { Scroll(control, code); });
        layout->addWidget(b);
    }
    return box;
}

}  // namespace

// Creates the widget for window's kind and records it in widgets_. Its text and state come only
// from Update, which SyncChildren and Sync call right after.
QWidget* QtBackend::Make(HWND window, QWidget* parent) {
    Kind kind = KindOf(window);
    DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    QWidget* w = nullptr;
    switch (kind) {
    case Kind::Static: {
        if ((style & SS_TYPEMASK) == SS_BITMAP) {
            w = new PictureView(window, parent);
            // A picture is no target for the mouse: what lies over it is.
            if (!(style & SS_NOTIFY)) w->setAttribute(Qt::WA_TransparentForMouseEvents);
            break;
        }
        auto* label = new QLabel(parent);
        DWORD align = style & SS_TYPEMASK;
        // The SS_ type sets the horizontal alignment, and the text always starts at the top.
        label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignTop);
        label->setWordWrap(true);
        w = label;
        break;
    }
    case Kind::Group: {
        auto* group = new QGroupBox(parent);
        // As on Windows, the frame's top line runs through the middle of the title.
        group->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                                            " margin-top: 0.5em; }"
                                            "QGroupBox::title { subcontrol-origin: margin; left: 6px;"
                                            " padding: 0 2px; }"));
        w = group;
        break;
    }
    case Kind::PushButton: {
        auto* b = new QPushButton(parent);
        QObject::connect(b, &QPushButton::clicked, [window] { Click(window); });
        w = b;
        break;
    }
    case Kind::CheckBox: {
        auto* b = new QCheckBox(parent);
        // Qt toggles the box by itself; resetting shownRevision_ makes the next Sync run even if
        // the model's revision did not change, putting back the state the model chose.
        QObject::connect(b, &QCheckBox::clicked, [this, window] {
            if (!syncing_) Click(window);
            shownRevision_ = ~0ull;  // the model decides the state
        });
        w = b;
        break;
    }
    case Kind::RadioButton: {
        auto* b = new QRadioButton(parent);
        // Which radio button in a group is checked is decided by the model, not by Qt.
        b->setAutoExclusive(false);
        QObject::connect(b, &QRadioButton::clicked, [this, window] {
            if (!syncing_) Click(window);
            shownRevision_ = ~0ull;
        });
        w = b;
        break;
    }
    case Kind::OwnerDraw:
        w = new PictureView(window, parent);
        break;
    case Kind::Edit: {
        auto* edit = new QLineEdit(parent);
        // textEdited fires only for the user's typing, not for setText in Update.
        QObject::connect(edit, &QLineEdit::textEdited, [this, window](const QString& text) {
            if (!syncing_) Type(window, FromQt(text));
            shownRevision_ = ~0ull;
        });
        w = edit;
        break;
    }
    case Kind::ScrollBar: {
        RECT r = PlaceInParent(window);
        bool vertical = (style & SBS_VERT) != 0;
        // A vertical bar less than three times as tall as it is wide becomes two arrows; for
        // example, 16 by 40 pixels gives 40 < 48.
        if (vertical && (r.bottom - r.top) < 3 * (r.right - r.left)) {
            w = Arrows(window, parent);
        } else {
            auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent);
            QObject::connect(bar, &QScrollBar::actionTriggered, [this, window](int action) {
                if (syncing_) return;
                // Single steps become SB_LINEUP and SB_LINEDOWN, a page up becomes SB_PAGEUP, and
                // every other action is sent as SB_PAGEDOWN.
                WORD code = action == QAbstractSlider::SliderSingleStepSub   ? SB_LINEUP
                            : action == QAbstractSlider::SliderSingleStepAdd ? SB_LINEDOWN
                            : action == QAbstractSlider::SliderPageStepSub   ? SB_PAGEUP
                                                                             : SB_PAGEDOWN;
                Scroll(window, code);
                shownRevision_ = ~0ull;
            });
            w = bar;
        }
        break;
    }
    case Kind::UpDown:
        w = Arrows(window, parent);
        break;
    case Kind::ComboBox: {
        auto* combo = new QComboBox(parent);
        QObject::connect(combo, &QComboBox::activated, [this, window](int index) {
            if (!syncing_) Select(window, index);
            shownRevision_ = ~0ull;
        });
        w = combo;
        break;
    }
    case Kind::ListBox: {
        auto* list = new QListWidget(parent);
        QObject::connect(list, &QListWidget::itemClicked, [this, window, list](QListWidgetItem* item) {
            if (!syncing_) Select(window, list->row(item));
            shownRevision_ = ~0ull;
        });
        w = list;
        break;
    }
    case Kind::Tree: {
        auto* tree = new QTreeWidget(parent);
        tree->setHeaderHidden(true);
        QObject::connect(tree, &QTreeWidget::itemClicked, [this, window](QTreeWidgetItem* item, int) {
            // Update stores each item's flat position in Qt::UserRole, and that position is the
            // index sent to the model.
            if (!syncing_) Select(window, item->data(0, Qt::UserRole).toInt());
            shownRevision_ = ~0ull;
        });
        w = tree;
        break;
    }
    case Kind::Progress: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        bar->setOrientation((style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
        w = bar;
        break;
    }
    case Kind::IpAddress: {
        auto* box = new AddressBox(parent);
        for (size_t i = 0; i < box->fields.size(); ++i)
            QObject::connect(box->fields[i], &QLineEdit::textEdited, [this, window, box, i](const QString& text) {
                if (syncing_) return;
                Type(window, FromQt(box->Typed()));
                shownRevision_ = ~0ull;
                if (text.size() == 3) box->MoveOn(i);
            });
        w = box;
        break;
    }
    case Kind::Sheet: {
        // A sheet inside another window becomes a plain widget; a top-level sheet becomes a
        // TopLevel.
        w = parent ? new QWidget(parent) : new TopLevel(window);
        if (IsWizard(window)) break;  // a wizard shows its pages without tabs
        auto* tabs = new QTabBar(w);
        // The name lets Update and Screenshot find the tab bar again.
        tabs->setObjectName(QStringLiteral("tabs"));
        tabs->setDrawBase(true);
        tabs->setExpanding(false);
        for (const std::u16string& title : SheetPageTitles(window)) tabs->addTab(WithoutMnemonic(title));
        // A tab click only asks the model. Update then shows ActivePage, so a tab the pages
        // refused turns back.
        QObject::connect(tabs, &QTabBar::tabBarClicked, [this, window](int index) {
            if (!syncing_ && index >= 0) ChoosePage(window, index);
            shownRevision_ = ~0ull;
        });
        break;
    }
    case Kind::Dialog:
    case Kind::Window:
        if (parent) {
            w = new QWidget(parent);
        } else {
            w = new TopLevel(window);
        }
        break;
    }
    // Every child control except dialogs and windows gets HelpKeys, owned by the widget itself.
    if (parent && kind != Kind::Dialog && kind != Kind::Window) w->installEventFilter(new HelpKeys(window, w));
    widgets_[window] = w;
    return w;
}

// Copies the model's state of window onto its widget, then its enabled state, place and
// visibility.
void QtBackend::Update(HWND window, QWidget* w) {
    Kind kind = KindOf(window);
    DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    std::u16string text = ShownText(window);
    RECT r = PlaceInParent(window);
    int width = r.right - r.left, height = r.bottom - r.top;
    switch (kind) {
    case Kind::Static:
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(WithoutMnemonic(text));
            ShowLook(label, window);
        } else {
            static_cast<PictureView*>(w)->Show(PictureOf(window));
        }
        break;
    case Kind::OwnerDraw:
        static_cast<PictureView*>(w)->Show(PictureOf(window));
        break;
    case Kind::Group:
        static_cast<QGroupBox*>(w)->setTitle(WithoutMnemonic(text));
        break;
    case Kind::PushButton:
        static_cast<QPushButton*>(w)->setText(ButtonText(text));
        break;
    case Kind::CheckBox:
        static_cast<QCheckBox*>(w)->setText(ButtonText(text));
        static_cast<QCheckBox*>(w)->setChecked(IsChecked(window));
        ShowLook(w, window);
        break;
    case Kind::RadioButton:
        static_cast<QRadioButton*>(w)->setText(ButtonText(text));
        static_cast<QRadioButton*>(w)->setChecked(IsChecked(window));
        ShowLook(w, window);
        break;
    case Kind::Progress: {
        auto* bar = static_cast<QProgressBar*>(w);
        const ScrollState s = ScrollOf(window);
        // A maximum below the minimum is raised to the minimum.
        bar->setRange(s.min, std::max(s.min, s.max));
        bar->setValue(s.pos);
        break;
    }
    case Kind::IpAddress:
        static_cast<AddressBox*>(w)->Show(ToQt(text));
        break;
    case Kind::Edit: {
        auto* edit = static_cast<QLineEdit*>(w);
        edit->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
        edit->setReadOnly((style & ES_READONLY) != 0);
        // Leaves room for the terminator, then trims the string to the length actually copied.
        std::u16string value(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
        value.resize(static_cast<size_t>(GetWindowTextW(window, value.data(), static_cast<int>(value.size()))));
        // Sets the text only when it differs, so the user's cursor stays in place while typing.
        if (edit->text() != ToQt(value)) edit->setText(ToQt(value));
        break;
    }
    case Kind::ScrollBar:
        if (auto* bar = qobject_cast<QScrollBar*>(w)) {
            ScrollState s = ScrollOf(window);
            bar->setRange(s.min, s.max);
            bar->setValue(s.pos);
        }
        break;
    case Kind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(w);
        QStringList items;
        for (const Item& item : Items(window)) items << ToQt(item.text);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        // Rebuilds the list only when its items differ from the model's.
        if (shown != items) {
            combo->clear();
            combo->addItems(items);
        }
        combo->setCurrentIndex(Selection(window));
        // The model's height includes the dropped list; the closed box is one line.
        height = std::min(height, combo->sizeHint().height());
        break;
    }
    case Kind::ListBox: {
        auto* list = static_cast<QListWidget*>(w);
        // Unlike the combo box, the list is rebuilt on every Update.
        list->clear();
        for (const Item& item : Items(window)) list->addItem(ToQt(item.text));
        list->setCurrentRow(Selection(window));
        break;
    }
    case Kind::Tree: {
        auto* tree = static_cast<QTreeWidget*>(w);
        tree->clear();
        std::vector<QTreeWidgetItem*> levels;
        int pos = 0;
        for (const Item& item : Items(window)) {
            // levels keeps the chain of ancestors. For items at depths 0, 1, 1 and 0, the first is
            // top-level, the next two become its children, and the last is top-level again.
            levels.resize(static_cast<size_t>(item.depth));
            auto* node = levels.empty() ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(levels.back());
            node->setText(0, ToQt(item.text));
            node->setData(0, Qt::UserRole, pos);
            if (pos == Selection(window)) tree->setCurrentItem(node);
            levels.push_back(node);
            ++pos;
        }
        tree->expandAll();
        break;
    }
    case Kind::Sheet: {
        auto* tabs = w->findChild<QTabBar*>(QStringLiteral("tabs"));
        std::vector<HWND> pages = SheetPages(window);
        // The tab strip sits just above the topmost page that has been made and spans from the
        // leftmost to the rightmost page; it is clamped so it never rises above the sheet's top.
        LONG top = height, left = width, right = 0;
        for (HWND p : pages)
            if (p) {
                RECT pr = PlaceInParent(p);
                top = std::min(top, pr.top);
                left = std::min(left, pr.left);
                right = std::max(right, pr.right);
            }
        if (tabs) {
            int tabHeight = tabs->sizeHint().height();
            tabs->setGeometry(left, std::max<LONG>(0, top - tabHeight), right - left, tabHeight);
            tabs->setCurrentIndex(ActivePage(window));
        }
        // A sheet then also takes a top-level window's title and stay-on-top flag.
        [[fallthrough]];
    }
    case Kind::Dialog:
    case Kind::Window:
        if (!w->parentWidget()) {
            w->setWindowTitle(ToQt(text));
            w->setWindowFlag(Qt::WindowStaysOnTopHint, (exStyle & WS_EX_TOPMOST) != 0);
        }
        break;
    default:
        break;
    }
    // The widget's enabled state follows WS_DISABLED, and its visibility follows WS_VISIBLE below.
    w->setEnabled(!(style & WS_DISABLED));
    if (w->parentWidget()) {
        w->setGeometry(r.left, r.top, width, height);
    } else {
        // A top-level window gets a fixed size, so the user cannot resize it away from the model's
        // size.
        w->setFixedSize(width, height);
        w->move(r.left, r.top);
    }
    w->setVisible((style & WS_VISIBLE) != 0);
}

// Makes or updates a widget for each child of window inside parent, and descends only into
// children that are dialogs or windows.
void QtBackend::SyncChildren(HWND window, QWidget* parent) {
    for (HWND child : Children(window)) {
        QWidget* w = WidgetOf(child);
        if (!w) {
            w = Make(child, parent);
            // Every control of a dialog shows the dialog's font.
            w->setFont(parent->font());
        }
        Update(child, w);
        // Sheets and controls are not descended into here.
        if (KindOf(child) == Kind::Dialog || KindOf(child) == Kind::Window) SyncChildren(child, w);
    }
}

void QtBackend::Sync() {
    // Does nothing while the widgets already show this revision of the model.
    if (Revision() == shownRevision_) return;
    // While syncing_ is set, the widget signals that Update causes are not passed back to the
    // model.
    syncing_ = true;
    // Widgets of windows that are gone go too.
    for (auto it = widgets_.begin(); it != widgets_.end();) {
        if (!IsWindow(it->first)) {
            // A widget deleted later goes with its parent or alone, whichever comes first.
            it->second->hide();
            it->second->deleteLater();
            it = widgets_.erase(it);
        } else {
            ++it;
        }
    }
    for (HWND top : TopLevelWindows()) {
        QWidget* w = WidgetOf(top);
        if (!w) {
            // A new top-level window starts in the sheet and dialog base font, which SyncChildren
            // passes on to its controls.
            w = Make(top, nullptr);
            w->setFont(FontFor(u"MS Shell Dlg", 8));
        }
        Update(top, w);
        SyncChildren(top, w);
    }
    // Hidden top-level windows are hidden in Qt too.
    for (auto& [h, w] : widgets_)
        if (!w->parentWidget() && !IsWindowVisible(h)) w->hide();
    // Recorded only after every widget matches the model, so a Sync that made changes is not
    // repeated.
    shownRevision_ = Revision();
    syncing_ = false;
}

// Saves window as a PNG at path after bringing the widgets up to date. With page >= 0 the window
// must be a sheet whose page has been made; the shot then shows that page and its tab. Returns
// false when the widget is missing or saving fails.
bool QtBackend::Screenshot(HWND window, int page, const std::string& path) {
    Sync();
    QWidget* w = WidgetOf(window);
    if (!w) return false;
    if (page >= 0) {
        if (KindOf(window) != Kind::Sheet) return false;
        const std::vector<HWND> pages = SheetPages(window);
        if (static_cast<size_t>(page) >= pages.size() || !pages[static_cast<size_t>(page)]) return false;
        // The page as it looks when its tab is chosen.
        for (HWND p : pages)
            if (QWidget* pw = WidgetOf(p)) pw->setVisible(p == pages[static_cast<size_t>(page)]);
        if (auto* tabs = w->findChild<QTabBar*>(QStringLiteral("tabs"))) tabs->setCurrentIndex(page);
        // The next Sync shows the model's own page again.
        shownRevision_ = ~0ull;
    }
    return w->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace tz::user::qt

// Returns null when there is no display to show windows on.
extern "C" tz::user::Backend* TzUiQtCreateBackend() {
    if (!tz::user::qt::EnsureApplication(false)) return nullptr;
    return new tz::user::qt::QtBackend();
}

// Measures units offscreen with a temporary backend; a null fontName means "MS Shell Dlg".
extern "C" void TzUiQtUnits(const char16_t* fontName, WORD pointSize, int* cx, int* cy) {
    tz::user::qt::EnsureApplication(true);
    tz::user::qt::QtBackend backend;
    tz::user::BaseUnits u = backend.Units(fontName ? fontName : u"MS Shell Dlg", pointSize);
    *cx = u.cx;
    *cy = u.cy;
}

// Returns 0 when the PNG is saved and -1 otherwise, including when path is null, since the empty
// path cannot be saved to.
extern "C" int TzUiQtScreenshot(HWND window, int page, const char* path) {
    if (!tz::user::qt::EnsureApplication(true)) return -1;
    tz::user::qt::QtBackend backend;
    return backend.Screenshot(window, page, path ? path : "") ? 0 : -1;
}
