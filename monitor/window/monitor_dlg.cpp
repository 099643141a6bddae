/*
 * The printer monitor's status window: a dialog that shows the view refresh_ fills in, keeps an
 * icon in the system tray, and turns the user's button choices into printer commands and result
 * texts in the settings store. Printer exchanges run inside Exchanging, whose waits pump messages
 * through PauseWithInput. While an exchange runs, timer ticks and updates are skipped and commands
 * are queued, then sent in order once it ends. The ending_ flag, set when the dialog or program
 * ends, makes any pending pause answer false, so the exchange is abandoned and nothing more
 * touches the window.
 */
#include "monitor/window/monitor_dlg.h"

#include <algorithm>
#include <string>

#include "monitor/daily_marks.h"
#include "monitor/status_table.h"
#include "monitor/window/monitor_browser.h"
#include "monitor/window/monitor_resources.h"
#include "monitor/window/severity_pictures.h"
#include "platform/gdi/gdi.h"
#include "platform/machine/clock.h"
#include "platform/user/bitmap_resources.h"
#include "platform/user/controls.h"
#include "platform/user/icon_resources.h"
#include "platform/user/menu.h"
#include "platform/user/notify_icon.h"

using tz::monitor::DrvMsg;
using tz::monitor::kStatusTable;

namespace {

// Commands with this id are swallowed by OnNothing.
constexpr UINT kIgnoredCommand = 57664;
// PauseWithInput sleeps at most this long between looks at the message queue, so input is answered
// within about 10 ms during a pause.
constexpr DWORD kInputEveryMs = 10;
// Pixels kept between the window's bottom edge and the task bar.
constexpr int kPlaceAboveTaskBar = 30;
// In the order of view_.buttonShown: index 0 Continue, 1 Retry, 2 Cancel job, 3 Close.
constexpr int kDecisionButtons[] = {IDC_CONTINUE, IDC_RETRY, IDC_CANCEL_JOB, IDC_CLOSE};

#if defined(TZ9050LB_NET)
constexpr char16_t kTrayTip[] = u"TZ9050LB_NET状态监视";
#else
constexpr char16_t kTrayTip[] = u"TZ9050LB状态监视";
#endif

// For mismatch codes, Continue adds the mismatch page and Cancel deletes it; the retry codes make
// Continue and Retry resend the current page.
bool IsMismatchCode(uint16_t code) { return code == 2008 || code == 3026; }
bool IsRetryCode(uint16_t code) { return code == 3019 || code == 3078 || code == 6378 || code == 6379; }

}  // namespace

CMonitorDlg::CMonitorDlg(HINSTANCE module, tz::monitor::PrinterLink& printer, tz::monitor::SettingsStore& store,
                         tz::monitor::MonitorState& state, bool alert, int portNumber, bool startsMinimised)
    : CDialog(module, IDD_MONITOR),
      module_(module),
      printer_(printer),
      store_(store),
      state_(state),
      refresh_(view_, state_, store_, printer_, *this),
      startsMinimised_(startsMinimised) {
    view_.alert = alert;
    view_.portNumber = static_cast<int16_t>(portNumber);
}

// Clears the pause so the printer link no longer calls into this window once it is gone; OnDestroy
// already did the same.
CMonitorDlg::~CMonitorDlg() { printer_.SetPause({}); }

const MessageMapEntry* CMonitorDlg::GetMessageMap() const {
    // WM_CLOSE and the Close button share OnClose, which hides the window rather than ending it.
    static const MessageMapEntry kMap[] = {
        {WM_COMMAND, kIgnoredCommand, MapHandler(&CMonitorDlg::OnNothing)},
        {WM_TIMER, 0, MapHandler(&CMonitorDlg::OnTimer), kThenDefault},
        {WM_DESTROY, 0, MapHandler(&CMonitorDlg::OnDestroy), kThenDefault},
        {WM_CTLCOLORSTATIC, 0, MapHandler(&CMonitorDlg::OnCtlColor)},
        {WM_CTLCOLOREDIT, 0, MapHandler(&CMonitorDlg::OnCtlColor)},
        {WM_DRAWITEM, 0, MapHandler(&CMonitorDlg::OnDrawItem), kThenDefault},
        {WM_COMMAND, IDC_PICTURE, MapHandler(&CMonitorDlg::OnNothing)},
        {WM_COMMAND, IDC_RETRY, MapHandler(&CMonitorDlg::OnRetry)},
        {WM_COMMAND, IDC_CANCEL_JOB, MapHandler(&CMonitorDlg::OnCancelJob)},
        {WM_COMMAND, IDC_CONTINUE, MapHandler(&CMonitorDlg::OnContinue)},
        {WM_TRAY_NOTIFY, 0, MapHandler(&CMonitorDlg::OnTrayNotify)},
        {WM_COMMAND, IDC_ORDER, MapHandler(&CMonitorDlg::OnOrder)},
        {WM_COMMAND, IDC_CLOSE, MapHandler(&CMonitorDlg::OnClose)},
        {WM_SIZE, 0, MapHandler(&CMonitorDlg::OnSize), kThenDefault},
        {WM_CLOSE, 0, MapHandler(&CMonitorDlg::OnClose)},
        {WM_COMMAND, ID_TRAY_OPEN, MapHandler(&CMonitorDlg::OnTrayOpen)},
        {WM_COMMAND, ID_TRAY_EXIT, MapHandler(&CMonitorDlg::OnTrayExit)},
        {0, 0, nullptr},
    };
    return kMap;
}

void CMonitorDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_TITLE, title_);
    DDX_Text(pDX, IDC_MESSAGE, message_);
}

BOOL CMonitorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    refresh_.PrepareOpening(startsMinimised_);
    AddTrayIcon();
    // Shown at the bottom right from the start, where it later pops up.
    PlaceWindow();
    UpdateInformation();
#if !defined(TZ9050LB_NET)
    ::EnableWindow(GetDlgItem(IDC_ORDER), !store_.ReadOrderPageAddress().empty());
#endif
    // From here on the window is there for its user: the waits of the
    // exchanges take the user's input.
    printer_.SetPause([this](DWORD ms) { return PauseWithInput(ms); });
    // Status refresh every 3 s; OnTimer acts only on kRefreshTimer, so the one-second timer's
    // ticks have no effect there.
    SetTimer(kRefreshTimer, 3000);
    SetTimer(kSecondTimer, 1000);
    return TRUE;
}

template <class Exchange>
void CMonitorDlg::Exchanging(Exchange exchange) {
    // The flag makes UpdateInformation and RefreshTick return at once, and makes Send queue its
    // command, while the exchange's pauses dispatch input.
    exchanging_ = true;
    exchange();
    // A command taken while the exchange ran may itself wait for input
    // that takes more commands: they all go, in their order.
    while (!waitingCommands_.empty()) {
        // Commands run while exchanging_ is still true, so any that a command's own pauses add are
        // queued behind it and run by this same loop.
        const auto command = waitingCommands_.front();
        waitingCommands_.erase(waitingCommands_.begin());
        (printer_.*command)();
    }
    exchanging_ = false;
}

void CMonitorDlg::UpdateInformation() {
    if (exchanging_) return;
    Exchanging([this] { refresh_.UpdateInformation(); });
    ShowData();
}

void CMonitorDlg::RefreshTick() {
    if (exchanging_) return;
    bool timeChanged = false;
    Exchanging([&] { timeChanged = refresh_.RefreshTick(); });
    // The exchange's pauses may have ended the dialog; the window is then left alone.
    if (ending_) return;
    // Restarting the timer puts the next tick a full 3 s after a time change.
    if (timeChanged) SetTimer(kRefreshTimer, 3000);
    ShowData();
    Invalidate();
}

bool CMonitorDlg::PauseWithInput(DWORD ms) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg{};
        // The queue is drained completely before each time check; dialog keys go through
        // IsDialogMessageW.
        while (!ending_ && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The modal loop ends on it: it is left for that loop.
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                ending_ = true;
            } else if (!::IsDialogMessageW(m_hWnd, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        // False abandons the printer exchange that is waiting.
        if (ending_) return false;
        // Unsigned subtraction keeps this right across a GetTickCount wrap. For ms = 500, the loop
        // checks input, sleeps 10 ms, and answers true once 500 ms have passed.
        const DWORD waited = ::GetTickCount() - start;
        if (waited >= ms) return true;
        ::Sleep(std::min(ms - waited, kInputEveryMs));
    }
}

void CMonitorDlg::Send(int (tz::monitor::PrinterLink::*command)()) {
    // During an exchange the command waits in the queue; otherwise it runs at once as its own
    // exchange.
    if (exchanging_)
        waitingCommands_.push_back(command);
    else
        Exchanging([&] { (printer_.*command)(); });
}

void CMonitorDlg::ShowData() {
    title_ = view_.message.title;
    message_ = view_.message.text;
    // Pushes title_ and message_ to their controls through DoDataExchange.
    UpdateData(FALSE);
    ::SetDlgItemTextA(m_hWnd, IDC_COPIES, view_.copies.c_str());
    ::SetDlgItemTextA(m_hWnd, IDC_COLLATION, view_.collation.c_str());
    ::SetDlgItemTextA(m_hWnd, IDC_QUALITY, view_.quality.c_str());
    ::SetDlgItemTextA(m_hWnd, IDC_PAPER_SIZE, view_.paperSize.c_str());
    ::SetDlgItemTextA(m_hWnd, IDC_PAPER_SOURCE, view_.paperSource.c_str());
    ::SetDlgItemTextA(m_hWnd, IDC_PAPER_TYPE, view_.paperType.c_str());
    ::SetDlgItemInt(m_hWnd, IDC_TONER, view_.tonerPercent, FALSE);
    ::SetDlgItemInt(m_hWnd, IDC_DRUM, view_.drumPercent, FALSE);
    for (size_t b = 0; b < 4; ++b) ::ShowWindow(GetDlgItem(kDecisionButtons[b]), view_.buttonShown[b] ? SW_SHOW : SW_HIDE);
    // The topmost state changes only while jobFlag is set, and without activating the window.
    if (view_.jobFlag)
        ::SetWindowPos(m_hWnd, view_.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::InvalidateRect(GetDlgItem(IDC_PICTURE), nullptr, TRUE);
}

// Puts the window at the screen's right edge, 30 pixels above the task bar: a 1024×768 screen with
// work-area bottom 738 gives taskBar 30, and a 300×200 client goes to x 724, y 768 − 200 − 30 − 30
// = 508.
void CMonitorDlg::PlaceWindow() {
    HDC screen = ::CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    const int width = ::GetDeviceCaps(screen, HORZRES);
    const int height = ::GetDeviceCaps(screen, VERTRES);
    ::DeleteDC(screen);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int taskBar = ::GetSystemMetrics(SM_CYSCREEN) - work.bottom;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::SetWindowPos(m_hWnd, nullptr, width - client.right, height - client.bottom - taskBar - kPlaceAboveTaskBar, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMonitorDlg::ShowTrayMenu() {
    HMENU menu = ::LoadMenuW(module_, MAKEINTRESOURCEW(IDR_TRAY_MENU));
    if (menu == nullptr) return;
    ::SetForegroundWindow(m_hWnd);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

void CMonitorDlg::PopUp() {
    ShowNormalPlaced();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CMonitorDlg::ShowTopmost() {
    ShowWindow(SW_SHOWNORMAL);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CMonitorDlg::Hide() { ShowWindow(SW_HIDE); }

void CMonitorDlg::EndAlert() {
    // ending_ is set first so a pause in progress abandons its exchange; both timers stop before
    // the dialog ends.
    ending_ = true;
    KillTimer(kRefreshTimer);
    KillTimer(kSecondTimer);
    OnOK();
}

bool CMonitorDlg::StartBrowser(const std::string& address) { return tz::monitor::StartBrowser(address); }

void CMonitorDlg::ShowNormalPlaced() {
    ShowWindow(SW_SHOWNORMAL);
    PlaceWindow();
}

const tz::monitor::StatusRow& CMonitorDlg::ShownRow() const {
    // A shown row outside the table falls back to row 0.
    return kStatusTable[view_.shownRow < tz::monitor::kStatusRowCount ? view_.shownRow : 0];
}

void CMonitorDlg::WriteResult(const char* result) { store_.WriteText(DrvMsg::msgResult, result); }

void CMonitorDlg::AddTrayIcon() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = m_hWnd;
    data.uID = IDI_TRAY;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAY_NOTIFY;
    data.hIcon = ::LoadIconW(module_, MAKEINTRESOURCEW(IDI_TRAY));
    // Copies the tip together with its terminating zero.
    std::char_traits<char16_t>::copy(data.szTip, kTrayTip, std::char_traits<char16_t>::length(kTrayTip) + 1);
    // Records success so that RemoveTrayIcon deletes only an icon that was added, and only once.
    trayIcon_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void CMonitorDlg::RemoveTrayIcon() {
    if (!trayIcon_) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = m_hWnd;
    data.uID = IDI_TRAY;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    trayIcon_ = false;
}

// Clears the run flag and marks the answer as given; an alert window ends here, otherwise code
// "1001" is written and the status refreshed at once.
void CMonitorDlg::Decided() {
    store_.WriteText(DrvMsg::msgRun, "0");
    view_.answered = true;
    if (view_.alert) {
        OnOK();
        return;
    }
    store_.WriteText(DrvMsg::msgCode, "1001");
    RefreshTick();
}

LRESULT CMonitorDlg::OnNothing(WPARAM, LPARAM) { return 0; }

LRESULT CMonitorDlg::OnTimer(WPARAM wParam, LPARAM) {
    if (wParam == kRefreshTimer) RefreshTick();
    return 0;
}

LRESULT CMonitorDlg::OnDestroy(WPARAM, LPARAM) {
    KillTimer(kRefreshTimer);
    KillTimer(kSecondTimer);
    printer_.SetPause({});
    // No way out leaves the icon behind.
    RemoveTrayIcon();
    return 0;
}

LRESULT CMonitorDlg::OnCtlColor(WPARAM wParam, LPARAM lParam) {
    // Only the message text is drawn blue; the default processing supplies the brush.
    if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_MESSAGE)
        ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
    return ::DefWindowProcW(m_hWnd, WM_CTLCOLORSTATIC, wParam, lParam);
}

LRESULT CMonitorDlg::OnDrawItem(WPARAM, LPARAM lParam) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (item == nullptr || item->CtlID != IDC_PICTURE || item->hDC == nullptr) return 0;
    HBITMAP bitmap =
        ::LoadBitmapW(module_, MAKEINTRESOURCEW(tz::monitor::SeverityPictureId(ShownRow().severity)));
    if (bitmap == nullptr) return 0;
    BITMAP size{};
    ::GetObjectW(bitmap, sizeof size, &size);
    HDC memory = ::CreateCompatibleDC(item->hDC);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    const RECT place = tz::monitor::PicturePlace(item->rcItem, size.bmWidth, size.bmHeight);
    ::StretchBlt(item->hDC, place.left, place.top, place.right - place.left, place.bottom - place.top, memory, 0, 0,
                 size.bmWidth, size.bmHeight, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);
    return 0;
}

LRESULT CMonitorDlg::OnContinue(WPARAM, LPARAM) {
    const uint16_t code = ShownRow().code;
    // Mismatch codes send the page-add and write "1", 3076 resumes printing and writes "1", retry
    // codes resend the page and write "0", and anything else writes "0".
    if (IsMismatchCode(code)) {
        Send(&tz::monitor::PrinterLink::SendMismatchPageAdd);
        WriteResult("1");
    } else if (code == 3076) {
        Send(&tz::monitor::PrinterLink::SendContinuePrint);
        WriteResult("1");
    } else if (IsRetryCode(code)) {
        Send(&tz::monitor::PrinterLink::SendRetryCurrentPage);
        WriteResult("0");
    } else {
        WriteResult("0");
    }
    Decided();
    return 0;
}

LRESULT CMonitorDlg::OnRetry(WPARAM, LPARAM) {
    const uint16_t code = ShownRow().code;
    // These three codes write "2" and send nothing.
    if (code == 6212 || code == 6338 || code == 6368) {
        WriteResult("2");
    } else if (IsRetryCode(code)) {
        Send(&tz::monitor::PrinterLink::SendRetryCurrentPage);
        WriteResult("0");
    } else {
        WriteResult("0");
    }
    Decided();
    return 0;
}

LRESULT CMonitorDlg::OnCancelJob(WPARAM, LPARAM) {
    const uint16_t code = ShownRow().code;
    // A toner-low notice in state 2 is marked as seen before the job decision.
    if (view_.notice.TonerLow == 2) tz::monitor::MarkTonerLowNoticed(store_, code);
    if (IsMismatchCode(code)) {
        Send(&tz::monitor::PrinterLink::SendMismatchPageDelete);
        WriteResult("8");
    } else if (store_.ExchangeHeld()) {
        WriteResult("4");
    } else {
        Send(&tz::monitor::PrinterLink::SendCancelJob);
        WriteResult("68");
    }
    Decided();
    return 0;
}

LRESULT CMonitorDlg::OnTrayNotify(WPARAM, LPARAM lParam) {
    if (lParam == WM_LBUTTONDBLCLK) ShowNormalPlaced();
    else if (lParam == WM_RBUTTONUP) ShowTrayMenu();
    return 0;
}

LRESULT CMonitorDlg::OnOrder(WPARAM, LPARAM) {
    refresh_.OpenOrderPage();
    return 0;
}

LRESULT CMonitorDlg::OnClose(WPARAM, LPARAM) {
#if !defined(TZ9050LB_NET)
    // Counts from 0 to 11 and wraps: 10 becomes 11, and 11 becomes 0.
    view_.repeatCounter = view_.repeatCounter > 10 ? 0 : static_cast<int8_t>(view_.repeatCounter + 1);
#endif
    // "0" is written only if no button answered first.
    if (!view_.answered) {
        WriteResult("0");
        view_.answered = true;
    }
    store_.WriteText(DrvMsg::msgWorking, "0");
    store_.WriteText(DrvMsg::msgRun, "0");
    if (view_.notice.TonerLow == 2) tz::monitor::MarkTonerLowNoticed(store_, ShownRow().code);
    // Closing only hides the window; the monitor keeps running in the tray.
    Hide();
    return 0;
}

LRESULT CMonitorDlg::OnSize(WPARAM wParam, LPARAM) {
    // Minimising also hides the window, leaving only the tray icon.
    if (wParam == SIZE_MINIMIZED) Hide();
    return 0;
}

LRESULT CMonitorDlg::OnTrayOpen(WPARAM, LPARAM) {
    ShowNormalPlaced();
    return 0;
}

LRESULT CMonitorDlg::OnTrayExit(WPARAM, LPARAM) {
    // ending_ stops any pause in progress; the icon is removed before the quit message ends the
    // loop.
    ending_ = true;
    RemoveTrayIcon();
    ::PostQuitMessage(0);
    return 0;
}

void CMonitorDlg::OnOK() {
    // Makes the same store writes as OnClose, then removes the icon and ends the dialog.
    if (!view_.answered) {
        WriteResult("0");
        view_.answered = true;
    }
    store_.WriteText(DrvMsg::msgWorking, "0");
    store_.WriteText(DrvMsg::msgRun, "0");
    RemoveTrayIcon();
    ending_ = true;
    EndDialog(IDOK);
}

void CMonitorDlg::OnCancel() {
    // Cancel on a mismatch code deletes the mismatch page and writes "8"; otherwise it writes "0".
    if (IsMismatchCode(ShownRow().code)) {
        Send(&tz::monitor::PrinterLink::SendMismatchPageDelete);
        WriteResult("8");
    } else {
        WriteResult("0");
    }
    store_.WriteText(DrvMsg::msgRun, "0");
    store_.WriteText(DrvMsg::msgWorking, "0");
    RemoveTrayIcon();
    ending_ = true;
    EndDialog(IDCANCEL);
}
