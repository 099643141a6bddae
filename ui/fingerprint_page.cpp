/*
 * Runs the fingerprint property page: WM_INITDIALOG resets the process-wide page state and locks
 * every control but the log-in, and a granted log-in unlocks the rest and sends the saved switch.
 * Each command takes msgSending in the shared settings file, writes any name there, runs one
 * printer-data query and gives msgSending back before writing msgCode. List queries, deletes and
 * the switch run on the page's thread. Register and identify go through FingerCommand to the
 * worker of ui/finger_exchange.h, with the page's buttons off and `exchanging` set until the
 * worker ends. RefreshFingerList feeds ParseFingerList, and the Register and Delete paths read
 * back the list it fills.
 */
#include "ui/fingerprint_page.h"

#include <string>
#include <utility>
#include <vector>

#include "common/debug_trace.h"
#include "common/sending_flag.h"
#include "platform/profile/profile.h"
#include "platform/spooler/language_monitor.h"
#include "platform/text/text.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "platform/user/propsheet.h"
#include "ui/driver_data.h"
#include "ui/finger_exchange.h"
#include "ui/intrface.h"
#include "ui/message_box.h"
#include "ui/page_notify.h"
#include "ui/password_dialogs.h"

namespace {

#if defined(TZ9050LB_NET)
// Adjacent literals join, so in the network build FINGER_VALUE(u"RegisterFinger") becomes
// u"NET.RegisterFinger".
#define FINGER_VALUE(name) u"NET." name
#else
#define FINGER_VALUE(name) name
#endif

constexpr const WCHAR* kFingerName = FINGER_VALUE(u"FingerName?");
constexpr const WCHAR* kRegisterFinger = FINGER_VALUE(u"RegisterFinger");
constexpr const WCHAR* kIdentifyFinger = FINGER_VALUE(u"IdentifyFinger?");
constexpr const WCHAR* kDeleteSingleFinger = FINGER_VALUE(u"DeleteSingleFinger");
constexpr const WCHAR* kDeleteAllFinger = FINGER_VALUE(u"DeleteAllFinger?");
constexpr const WCHAR* kStartFingerOn = FINGER_VALUE(u"StartFinger=On;");
constexpr const WCHAR* kStartFingerOff = FINGER_VALUE(u"StartFinger=Off;");

// Only this answer to the list query means msgData holds a fresh list; RefreshFingerList leaves
// the drop-down as it was on any other answer.
constexpr DWORD kListResult = 6007;
// Capacity of the buffer msgData is read into; GetPrivateProfileStringW cuts a longer list to fit.
constexpr DWORD kListChars = 3000;
// ParseFingerList cuts each entry to this length, and Delete's name buffer holds this many
// characters plus the terminator.
constexpr int kEntryChars = 31;
constexpr int kNameRoom = 30;  // at most 29 characters are read
// Names of 21 to 29 characters are refused by Register; a longer typed name is first cut to 29 by
// GetDlgItemTextW and then refused the same way.
constexpr size_t kLongestName = 20;
constexpr int kBadCharacterMessage = 610;

// Disabled at WM_INITDIALOG; IDC_LOG_IN is not listed, so it is the only button left on until a
// log-in.
constexpr int kLockedControls[] = {IDC_SWITCH_ON, IDC_SWITCH_OFF, IDC_SAVE,       IDC_NAME,   IDC_REGISTER,
                                   IDC_REFRESH,   IDC_IDENTIFY,   IDC_DELETE_ONE, IDC_DELETE_ALL, IDC_FINGER_LIST,
                                   IDC_DELETE,    IDC_CHANGE_PASSWORD};
// Enabled by the log-in, in this order; 1523 last.
constexpr int kAdministratorControls[] = {IDC_NAME,     IDC_DELETE_ALL, IDC_DELETE_ONE, IDC_FINGER_LIST,
                                          IDC_REGISTER, IDC_IDENTIFY,   IDC_DELETE,     IDC_CHANGE_PASSWORD,
                                          IDC_REFRESH,  IDC_SWITCH_ON,  IDC_SWITCH_OFF};

// Process-wide state of the one fingerprint page, reset as a whole at each WM_INITDIALOG.
struct FingerprintPage {
    POEMUIPSPARAM param = nullptr;
    // The switch as last sent at log-in or save and written to [JobInfo] fingerswitch; 0 off, 1
    // on.
    SHORT savedSwitch = 0;
    // The radio choice not yet saved; Save sends it only when it differs from savedSwitch.
    SHORT chosenSwitch = 0;
    // Set by any switch radio click; makes WM_COMMAND send PSM_CHANGED and lets Save run once.
    bool switchChanged = false;
    bool exchanging = false;  // a register or identify is waiting for the printer
};

FingerprintPage g_page;

const WCHAR* Settings() { return SharedSettingsFile(); }

// [JobInfo] goes through the narrow profile functions, into the build's own
// shared settings file.
std::string JobInfoFile() { return tz::text::Utf16ToCp936(SharedSettingsFile()); }

// The narrow path that the msgSending helpers take.
std::string SettingsA() { return tz::text::Utf16ToCp936(SharedSettingsFile()); }

void WriteSending(bool busy) { tz::common::WriteSending(SettingsA(), busy); }

// Whether the exchange is free: msgSending reads 0, or its "1" is stale.
bool ExchangeFree() {
    // Stays -1 unless SendingHeld reports a held "1" that it counts as stale; then it holds that
    // age in seconds and is only traced.
    long long staleSeconds = -1;
    if (tz::common::SendingHeld(SettingsA(), &staleSeconds)) return false;
    if (staleSeconds >= 0)
        VERBOSE(DLLTEXT("PaperQualityDlgProc - msgSending stale for %d s, taken as free \r\n"),
                static_cast<int>(staleSeconds));
    return true;
}

// Signed decimal: a result of 0xFFFFFFFF is written as "-1".
void WriteCode(DWORD code) {
    WritePrivateProfileStringW(u"DRVMSG", u"msgCode", tz::text::Format(u"%d", static_cast<int>(code)).c_str(),
                               Settings());
}

// One printer-data query; 0 when it fails or the page has no printer.
DWORD QueryPrinter(POEMUIPSPARAM param, const WCHAR* valueName) {
    // Starts at 0, so a page without a printer answers 0 with no query made.
    DWORD result = 0;
    DWORD needed = 0;
    if (param != nullptr)
        GetPrinterDataW(param->hPrinter, const_cast<LPWSTR>(valueName), nullptr, reinterpret_cast<LPBYTE>(&result),
                        sizeof result, &needed);
    return result;
}

// With the exchange held: the name (if any) where the language monitor reads
// it, the query, then the exchange given back before its result is written,
// so that whoever sees the result sees the exchange free.
void SendHeldCommand(const WCHAR* valueName, const WCHAR* nameKey, const WCHAR* name) {
    if (nameKey != nullptr) WritePrivateProfileStringW(u"FINGER", nameKey, name, Settings());
    const DWORD result = QueryPrinter(g_page.param, valueName);
    WriteSending(false);
    WriteCode(result);
}

// When msgSending is held this returns silently: nothing is sent and no message is shown.
void GuardedCommand(const WCHAR* valueName) {
    if (!ExchangeFree()) return;
    WriteSending(true);
    SendHeldCommand(valueName, nullptr, nullptr);
}

// Register and identify: the printer holds their query while it waits for a
// finger, so the query runs on a worker thread (ui/finger_exchange.h) while
// the page's thread serves the windows, with the page's buttons off so that
// nothing is started twice. The worker has its own printer handle and its
// own copies of the names, since the sheet may end before the printer
// answers; like SendHeldCommand it gives the exchange back before it writes
// the result.
void FingerCommand(HWND hDlg, const WCHAR* valueName, const WCHAR* nameKey = nullptr, const WCHAR* name = nullptr) {
    // A held exchange makes the click do nothing, as in GuardedCommand.
    if (!ExchangeFree()) return;
    WriteSending(true);
    // The name is written on the page's thread before the worker exists, so the language monitor
    // finds it when the query arrives.
    if (nameKey != nullptr) WritePrivateProfileStringW(u"FINGER", nameKey, name, Settings());
    // With no printer name the worker opens nothing and writes msgCode "0".
    const bool printer = g_page.param != nullptr && g_page.param->pPrinterName != nullptr;
    // Everything is captured by value, and the lambda is mutable so that data() gives the
    // non-const pointers OpenPrinterW and GetPrinterDataW take.
    auto command = [printerName = std::u16string(printer ? g_page.param->pPrinterName : u""), printer,
                    value = std::u16string(valueName), settings = std::u16string(Settings())]() mutable {
        DWORD result = 0;
        HANDLE handle = nullptr;
        // A failed open leaves result 0, which is still written as msgCode after msgSending is
        // freed.
        if (printer && OpenPrinterW(printerName.data(), &handle, nullptr)) {
            DWORD needed = 0;
            GetPrinterDataW(handle, value.data(), nullptr, reinterpret_cast<LPBYTE>(&result), sizeof result, &needed);
            ClosePrinter(handle);
        }
        tz::common::WriteSending(tz::text::Utf16ToCp936(settings), false);
        WritePrivateProfileStringW(u"DRVMSG", u"msgCode", tz::text::Format(u"%d", static_cast<int>(result)).c_str(),
                                   settings.c_str());
    };
    // Each button's enabled state is recorded before it is switched off, so the restore puts back
    // exactly what was there: the list stays off when "delete all" was chosen.
    std::vector<std::pair<HWND, BOOL>> buttons;
    for (const int id : kAdministratorControls) buttons.emplace_back(GetDlgItem(hDlg, id), FALSE);
    buttons.emplace_back(GetDlgItem(hDlg, IDC_SAVE), FALSE);
    for (auto& [button, enabled] : buttons) {
        enabled = IsWindowEnabled(button);
        EnableWindow(button, FALSE);
    }
    // Set before the pump so that any click it dispatches is swallowed by Command, including one
    // on IDC_LOG_IN, which is not in the disabled set.
    g_page.exchanging = true;
    // When no thread starts, the query runs here on the page's thread and the windows are not
    // served until the printer answers.
    if (!StartFingerExchange(command)) {
        command();  // no thread to be had: the page waits, as it did
    } else if (!PumpWhileFingerExchange(hDlg)) {
        // `exchanging` stays true and the buttons stay off; the next WM_INITDIALOG clears the page
        // state.
        return;  // the sheet ended: the worker finishes by itself
    }
    g_page.exchanging = false;
    for (const auto& [button, enabled] : buttons) EnableWindow(button, enabled);
}

void Warn(HWND owner, const WCHAR* text, const WCHAR* caption) {
    MessageBoxW(owner, text, caption, MB_OK | MB_ICONWARNING);
}

// A name travels in the printer's list text ("," and ";" part it) and in a
// job-language statement ("=" and "?", which the language monitor refuses to
// send); control characters would break the settings file it is written to.
bool HasBadCharacter(const std::u16string& name) {
    // c < 0x20 covers tab, CR and LF; 0x7F is DEL.
    for (const char16_t c : name)
        if (c == u',' || c == u';' || c == u'=' || c == u'?' || c < 0x20 || c == 0x7F) return true;
    return false;
}

// The name goes to the language monitor through the settings file as code
// page 936 text: a character that code page has not (it would arrive as
// "?"), blanks at either end (the file drops them) or one pair of quotes
// round it (the file drops those too) would register another name than the
// one typed.
bool NameChangesOnItsWay(const std::u16string& name) {
    // A round trip through code page 936 that changes the text means some character could not be
    // carried.
    if (tz::text::Cp936ToUtf16(tz::text::Utf16ToCp936(name)) != name) return true;
    // An empty name passes here so that Register gives its own warning for it.
    if (name.empty()) return false;
    if (name.front() == u' ' || name.back() == u' ') return true;
    // "'Ann'" and "\"Ann\"" are caught; "'Ann\"" and a lone quote (size 1) are not.
    return name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') && name.back() == name.front();
}

// Exact, case-sensitive comparison against every entry of the drop-down.
bool Listed(HWND list, const std::u16string& name) {
    const auto count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // A negative length (CB_ERR) is taken as 0; the extra character is room for the terminator
        // CB_GETLBTEXT writes.
        std::u16string entry(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(static_cast<size_t>(length > 0 ? length : 0));
        if (entry == name) return true;
    }
    return false;
}

// The list is refreshed first so that the duplicate check sees the printer's current names; while
// msgSending is held the refresh is skipped and the old list is used.
void Register(HWND hDlg) {
    RefreshFingerList(hDlg, g_page.param);
    WCHAR text[kNameRoom] = {};
    GetDlgItemTextW(hDlg, IDC_NAME, text, kNameRoom);
    const std::u16string name = text;
    // Checks run in order and only the first failure warns: "-" ends a name in the list text, so
    // it is refused before anything else.
    if (name.find(u'-') != std::u16string::npos)
        Warn(hDlg, u"姓名中不能含有\"-\"!!", u"姓名填写错误");
    else if (HasBadCharacter(name) || NameChangesOnItsWay(name))
        ShowDlgMsgBox(kBadCharacterMessage, hDlg);
    else if (name.empty())
        Warn(hDlg, u"指纹姓名不能为空!!", u"请填写姓名");
    else if (name.size() > kLongestName)
        Warn(hDlg, u"指纹姓名过长!!", u"请重新填写姓名");
    else if (Listed(GetDlgItem(hDlg, IDC_FINGER_LIST), name))
        Warn(hDlg, u"该姓名已注册!!", u"请重新填写姓名");
    else
        FingerCommand(hDlg, kRegisterFinger, u"RegisterFinger", name.c_str());
}

void Delete(HWND hDlg) {
    const bool all = IsDlgButtonChecked(hDlg, IDC_DELETE_ALL) == BST_CHECKED;
    const bool one = IsDlgButtonChecked(hDlg, IDC_DELETE_ONE) == BST_CHECKED;
    // Read once up front; when the exchange is held neither branch runs and only the refresh below
    // is attempted, which returns at once.
    const bool free = ExchangeFree();
    if (one && !all && free) {
        WriteSending(true);
        HWND list = GetDlgItem(hDlg, IDC_FINGER_LIST);
        const auto chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // No selection: msgSending is given back and msgCode is left as it was.
        if (chosen == CB_ERR) {
            MessageBoxW(nullptr, u"请选择需要删除的指纹", u"未选择要删除的指纹", MB_OK | MB_ICONWARNING);
            WriteSending(false);
        } else {
            WCHAR name[kEntryChars + 1] = {};
            // The length check keeps CB_GETLBTEXT within the buffer; entries come from
            // ParseFingerList and are at most 31 characters.
            if (SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0) <= kEntryChars)
                SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(name));
            SendHeldCommand(kDeleteSingleFinger, u"DeleteSingleFinger", name);
        }
    } else if (all && !one && free) {
        GuardedCommand(kDeleteAllFinger);
    }
    // Runs after either delete, or with neither radio checked, so the list shows what the printer
    // now holds.
    RefreshFingerList(hDlg, g_page.param);
}

// Not guarded by msgSending and its answer is dropped: msgCode is not written.
void SendSwitch(SHORT on) { QueryPrinter(g_page.param, on != 0 ? kStartFingerOn : kStartFingerOff); }

void LogIn(HWND hDlg) {
    const INT_PTR in = DialogBoxParamW(static_cast<HINSTANCE>(ModuleHandle()), MAKEINTRESOURCEW(IDD_ADMIN_LOGIN), hDlg,
                                       &AdminAuthDlgProc, 0);
    // Only a dialog result of 1 grants the log-in; cancel or failure leaves the page locked.
    if (in != 1) return;
    for (const int id : kAdministratorControls) EnableWindow(GetDlgItem(hDlg, id), TRUE);
    EnableWindow(GetDlgItem(hDlg, IDC_LOG_IN), FALSE);
    EnableWindow(GetDlgItem(hDlg, IDC_SAVE), TRUE);
    CheckRadioButton(hDlg, IDC_DELETE_ONE, IDC_DELETE_ALL, IDC_DELETE_ONE);
    SetFocus(GetDlgItem(hDlg, IDC_NAME));
    const SHORT saved =
        GetPrivateProfileIntA("JobInfo", "fingerswitch", 0, JobInfoFile().c_str()) != 0 ? SHORT{1} : SHORT{0};
    g_page.savedSwitch = saved;
    g_page.chosenSwitch = saved;
    VERBOSE(DLLTEXT("PaperQualityDlgProc - FingerSwitch %d \r\n"), saved);
    CheckRadioButton(hDlg, IDC_SWITCH_ON, IDC_SWITCH_OFF, saved != 0 ? IDC_SWITCH_ON : IDC_SWITCH_OFF);
    // Each log-in sends the recorded switch, so the printer matches the settings file before
    // anything is changed.
    SendSwitch(saved);
#if !defined(TZ9050LB_NET)
    RefreshFingerList(hDlg, g_page.param);
#endif
}

// Runs only after a switch click; when the choice equals the saved one nothing is sent but the
// file is written again.
void Save() {
    if (!g_page.switchChanged) return;
    g_page.switchChanged = false;
    if (g_page.chosenSwitch != g_page.savedSwitch) {
        g_page.savedSwitch = g_page.chosenSwitch;
        SendSwitch(g_page.savedSwitch);
    }
    WritePrivateProfileStringA("JobInfo", "fingerswitch", g_page.savedSwitch != 0 ? "1" : "0", JobInfoFile().c_str());
}

void ChooseSwitch(SHORT on) {
    g_page.chosenSwitch = on;
    g_page.switchChanged = true;
}

// The page's buttons; false for a command the page does not handle.
bool Command(HWND hDlg, int id) {
    // Returning true here marks the click as handled, so WM_COMMAND still sends PSM_CHANGED when a
    // switch choice is unsaved.
    if (g_page.exchanging) return true;  // a register or identify is in flight: its buttons are off
    switch (id) {
        case IDC_LOG_IN:
            LogIn(hDlg);
            return true;
        case IDC_REGISTER:
            Register(hDlg);
            return true;
        case IDC_IDENTIFY:
            FingerCommand(hDlg, kIdentifyFinger);
            return true;
        case IDC_DELETE:
            Delete(hDlg);
            return true;
        case IDC_REFRESH:
            RefreshFingerList(hDlg, g_page.param);
            return true;
        case IDC_DELETE_ONE:
            EnableWindow(GetDlgItem(hDlg, IDC_FINGER_LIST), TRUE);
            return true;
        case IDC_DELETE_ALL:
            EnableWindow(GetDlgItem(hDlg, IDC_FINGER_LIST), FALSE);
            return true;
        case IDC_SWITCH_ON:
            ChooseSwitch(1);
            return true;
        case IDC_SWITCH_OFF:
            ChooseSwitch(0);
            return true;
        case IDC_SAVE:
            Save();
            return true;
        case IDC_CHANGE_PASSWORD:
            DialogBoxParamW(static_cast<HINSTANCE>(ModuleHandle()), MAKEINTRESOURCEW(IDD_CHANGE_PASSWORD), hDlg,
                            &ChangePasswordDlgProc, 0);
            return true;
        default:
            return false;
    }
}

}  // namespace

// Example: "Ann-Bob-;" adds Ann then Bob, and the empty piece before ";" is skipped; "Ann-Bo" adds
// only Ann.
int ParseFingerList(const WCHAR* text, HWND list) {
    if (text == nullptr || text[0] == u'\0') return 0;
    int position = 0;
    auto add = [&](const WCHAR* start, const WCHAR* end) {
        if (end == start) return;
        const std::u16string entry(start, end - start > kEntryChars ? start + kEntryChars : end);
        // The running index keeps the entries in the order of the text.
        SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(position++), reinterpret_cast<LPARAM>(entry.c_str()));
    };
    const WCHAR* start = text;
    for (const WCHAR* p = text; *p != u'\0'; ++p) {
        if (*p == u',') {
            start = p + 1;
        } else if (*p == u'-') {
            add(start, p);
            start = p + 1;
        } else if (*p == u';') {
            add(start, p);
            break;
        }
    }
    // 1 even when no name was added, e.g. for ";".
    return 1;
}

void RefreshFingerList(HWND hDlg, POEMUIPSPARAM pageParam) {
    // A held exchange leaves the drop-down, msgSending and msgCode untouched.
    if (!ExchangeFree()) return;
    WriteSending(true);
    if (QueryPrinter(pageParam, kFingerName) == kListResult) {
        WCHAR text[kListChars] = {};
        GetPrivateProfileStringW(u"DRVMSG", u"msgData", u"", text, kListChars, Settings());
        HWND list = GetDlgItem(hDlg, IDC_FINGER_LIST);
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        ParseFingerList(text, list);
    }
    WriteSending(false);
    WriteCode(0);
}

INT_PTR PaperQualityDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            VERBOSE(DLLTEXT("PaperQualityDlgProc - WM_INITDIALOG() \r\n"));
            // Runs before anything on the page reads the settings paths.
            InitSettingsPaths();
            const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
            // Clears a stale `exchanging` left by a sheet that ended during a register or
            // identify.
            g_page = FingerprintPage{};
            if (psp != nullptr) {
                g_page.param = reinterpret_cast<POEMUIPSPARAM>(psp->lParam);
                SetWindowLongPtrW(hDlg, GWLP_USERDATA, psp->lParam);
            }
            for (const int id : kLockedControls) EnableWindow(GetDlgItem(hDlg, id), FALSE);
            SetFocus(GetDlgItem(hDlg, IDC_LOG_IN));
            return TRUE;
        }
        case WM_COMMAND: {
            // Only button clicks are handled; other notifications and unknown ids go to the
            // default handling.
            if (HIWORD(wParam) != BN_CLICKED || !Command(hDlg, LOWORD(wParam))) return FALSE;
            // PSM_CHANGED marks the sheet as changed while a switch click has not been saved.
            if (g_page.switchChanged)
                SendMessageW(GetParent(hDlg), PSM_CHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
            return nm != nullptr ? PageNotifyHandler(hDlg, nm->code, PAGE_FINGERPRINT) : FALSE;
        }
        case WM_HELP:
        case WM_CONTEXTMENU:
            OpenContextHelp(hDlg, message, wParam, lParam);
            return TRUE;
        default:
            return FALSE;
    }
}

// Coordinates are dialog units; WS_GROUP on the first radio of each pair keeps the arrow keys
// within that pair, and CheckRadioButton relies on each pair's ids being consecutive.
tz::user::DialogTemplate FingerprintTemplate() {
    using tz::user::DialogItem;
    constexpr DWORD kGroup = BS_GROUPBOX;
    constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
    constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP;
    constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
    return tz::user::DialogTemplate{
        IDD_FINGERPRINT, WS_CHILD | DS_SETFONT | DS_CONTROL, u"指纹识别", 0, 0, 320, 240, u"MS Shell Dlg", 8,
        {
            DialogItem{IDC_SWITCH_GROUP, u"Button", kGroup, u"指纹打印开关", 7, 7, 306, 32},
            DialogItem{IDC_SWITCH_ON, u"Button", kRadio | WS_GROUP, u"开启", 20, 20, 50, 10},
            DialogItem{IDC_SWITCH_OFF, u"Button", kRadio, u"关闭", 80, 20, 50, 10},
            DialogItem{IDC_SAVE, u"Button", kDefault, u"保存", 250, 18, 50, 14},
            DialogItem{IDC_REGISTER_GROUP, u"Button", kGroup, u"指纹注册", 7, 44, 306, 34},
            DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"姓名", 20, 59, 24, 8},
            DialogItem{IDC_NAME, u"Edit", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, u"", 48, 56, 120, 14},
            DialogItem{IDC_REGISTER, u"Button", kDefault, u"注册", 190, 56, 50, 14},
            DialogItem{IDC_REFRESH, u"Button", kPush, u"刷新", 250, 56, 50, 14},
            DialogItem{IDC_STATIC, u"Button", kGroup, u"指纹识别", 7, 83, 306, 32},
            DialogItem{IDC_IDENTIFY, u"Button", kPush, u"识别", 250, 95, 50, 14},
            DialogItem{IDC_STATIC, u"Button", kGroup, u"指纹删除", 7, 120, 306, 50},
            DialogItem{IDC_DELETE_ONE, u"Button", kRadio | WS_GROUP, u"删除单个指纹", 20, 134, 80, 10},
            DialogItem{IDC_DELETE_ALL, u"Button", kRadio, u"删除所有指纹", 20, 150, 80, 10},
            DialogItem{IDC_FINGER_LIST, u"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, u"", 110, 132, 120,
                       100},
            DialogItem{IDC_DELETE, u"Button", kPush, u"删除", 250, 132, 50, 14},
            DialogItem{IDC_STATIC, u"Button", kGroup, u"权限管理", 7, 175, 306, 32},
            DialogItem{IDC_CHANGE_PASSWORD, u"Button", kPush, u"修改密码", 130, 187, 80, 14},
            DialogItem{IDC_LOG_IN, u"Button", kPush, u"获得管理员权限", 220, 187, 80, 14},
        }};
}
