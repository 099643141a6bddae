/*
 * Runs the status window's periodic refresh. Each tick settles which event code stands, lets
 * SelectStatus turn it into a status row, and fills the window's view with that row's texts, its
 * buttons and the current job values. The event comes from the exchange flag and msgCode while
 * another program holds the printer; otherwise it comes from the WIN.INI requests and the driver's
 * code or from a printer status query. The network build also reports a missing connection. view_
 * remembers what was last shown, so an unchanged status is not shown again. state_.refreshGuard
 * keeps one tick's update from running inside another. PrepareOpening sets the baselines before
 * the first tick.
 */
#include "monitor/status_refresh.h"

#include <cstdio>

#include "monitor/daily_marks.h"
#include "monitor/status_select.h"
#include "monitor/status_table.h"
#include "platform/text/text.h"

namespace tz::monitor {

namespace {

constexpr size_t kReadyRow = 1;          // code 1
constexpr size_t kCommErrorRow = 71;     // code 5001
constexpr size_t kButtonClose = 3;       // 1427 in StatusRow::buttons

// Paper names of the paper table's rows 0 to 21.
constexpr const char* kPaperNames[] = {
    "A4",  "A3",  "A5", "B4",   "B5",      "LETTER", "Half LETTER", "LEGAL",  "GLT",    "GLG", "B",
    "EXE", "F4",  "C16K", "ENV_MON", "ENV_10", "ENV_DL", "ENV_C5", "ENV_C6", "IB5", "A3F", "A3W"};
constexpr int kNamedPaperRows = sizeof kPaperNames / sizeof *kPaperNames;

std::string Cp936(const char16_t* text) { return tz::text::Utf16ToCp936(text); }

// Covers JobInfo PaperSource indexes 0 to 2; any other value leaves the field empty.
std::string PaperSourceText(int source) {
    switch (source) {
        case 0: return Cp936(u"自动");
        case 1: return Cp936(u"纸仓");
        case 2: return Cp936(u"手动进纸");
        default: return {};
    }
}

// Types 0 to 2 are the three of the document options; 3 is the fourth media
// type of the job language (transparency), which the rendering plug-in also
// records.
std::string PaperTypeText(int type) {
    switch (type) {
        case 0: return Cp936(u"普通纸");
        case 1: return "Thick-Wide";
        case 2: return "Thick-Narrow";
        case 3: return Cp936(u"投影胶片");
        default: return {};
    }
}

// [DRVMSG] msgCode, or `fallback` when it is missing or "0" (which the
// fingerprint page writes for no code).
uint16_t MessageCode(const SettingsStore& store, int fallback) {
    // The fallback serves twice, as the default for a missing key and in place of a stored 0; with
    // fallback 1001, both cases give 1001.
    const int code = store.ReadInt(DrvMsg::msgCode, fallback);
    return static_cast<uint16_t>(code != 0 ? code : fallback);
}

// The supply-low codes; the first one shown after opening opens the order page.
bool IsSupplyLowCode(uint16_t code) { return code == 2006 || code == 2007 || code == 6206 || code == 6207; }

}  // namespace

// True only when the row and all four reply values that ShowRow copied still match. A changed
// toner or drum percentage alone shows the same row again.
bool StatusRefresh::Unchanged(size_t row) const {
    const ReplyValues& v = store_.Values();
    return row == view_.shownRow && v.runPaperSourceIndex == view_.runPaperSourceIndex &&
           v.runPaperSizeIndex == view_.runPaperSizeIndex && v.tonerPercent == view_.tonerPercent &&
           v.drumPercent == view_.drumPercent;
}

void StatusRefresh::UpdateInformation() {
    // Read once, so the branches below and the hide checks at the end all see the same exchange
    // state.
    const int sending = store_.ExchangeHeld() ? 1 : 0;
    view_.notice = store_.ReadNoticeSettings();
    ReplyList& events = printer_.Events();
#if defined(TZ9050LB_NET)
    const bool connected = store_.ReadInt(DrvStm::Connect, 0) != 0;
    if (!connected) {
        // Without a connection the only event is 5001, and the printer is not queried.
        SetSingleEvent(events, 5001);
    } else if (sending) {
        SetSingleEvent(events, MessageCode(store_, 1001));
        // Resetting shownRow means the next tick compares against row 0, so any other row chosen
        // afterwards is shown again.
        view_.shownRow = 0;
    } else {
        const int stored = store_.ReadInt(DrvMsg::msgCode, 1);
        SetSingleEvent(events, MessageCode(store_, 1));
        printer_.QueryStatusGuarded();
        // msgCode is reset to "1" when it held 0 or when the query left a first record with code
        // 0.
        if (stored == 0 || (events.count > 0 && events.records[0].code == 0)) store_.WriteText(DrvMsg::msgCode, "1");
    }
#else
    const bool connected = true;
    if (view_.portNumber == 0) {
        // Without a port, the standalone build shows 5003 and never queries the printer.
        SetSingleEvent(events, 5003);
        view_.shownRow = 0;
    } else if (sending) {
        const uint16_t code = MessageCode(store_, 1001);
        SetSingleEvent(events, code);
        view_.shownRow = 0;
        view_.shownCode = code;
    } else {
        // Each WIN.INI request runs its sequence once and is then cleared to 0, so the next tick
        // does not repeat it. They run in the order DrvInit, DrvCmd, DrvDrv.
        if (store_.ReadInt(DrvStm::DrvInit, 0)) {
            printer_.RunDrvInit();
            store_.WriteStmFlag(DrvStm::DrvInit, 0);
        }
        if (store_.ReadInt(DrvStm::DrvCmd, 0)) {
            printer_.RunDrvCmd();
            store_.WriteStmFlag(DrvStm::DrvCmd, 0);
        }
        if (store_.ReadInt(DrvStm::DrvDrv, 0)) {
            printer_.RunDrvDrv();
            store_.WriteStmFlag(DrvStm::DrvDrv, 0);
        }
        view_.shownCode = static_cast<uint16_t>(store_.ReadInt(DrvMsg::msgCode, 1001));
        // A code the driver reported, as judged with the notice settings, is shown as it stands.
        // Otherwise the printer is queried, and a failed query becomes 5001.
        if (IsDriverReportedCode(view_.shownCode, view_.notice, store_))
            SetSingleEvent(events, view_.shownCode);
        else if (!printer_.QueryStatusGuarded())
            SetSingleEvent(printer_.Events(), 5001);
    }
#endif

    view_.jobFlag = store_.ReadInt(DrvSpa::Printing, 0);
    // Selection works on the event list as the branch above left it.
    size_t row = SelectStatus(view_, printer_.Events(), state_, store_, printer_, window_);
    state_.selectedRow = static_cast<uint16_t>(row);

    // A row past the table is looked up as row 0 only for this check; the replacement with code
    // 3000 happens later.
    const uint16_t message = kStatusTable[row < kStatusRowCount ? row : 0].message;
    // In alert mode, a ready or printing status ends the alert instead of showing a row.
    if (view_.alert && (message == kMsgReady || message == kMsgPrinting)) {
        window_.EndAlert();
        return;
    }

    if (Unchanged(row)) {
#if defined(TZ9050LB_NET)
        // An unchanged ready row hides the window. An unchanged communication error hides it only
        // while no other program holds the exchange.
        if (connected && view_.shownRow == kReadyRow) window_.Hide();
        if (!connected && view_.shownRow == kCommErrorRow && sending == 0) window_.Hide();
        return;
#else
        if (view_.shownRow == kReadyRow) {
            store_.WriteReadyRepeatText();
            window_.Hide();
        }
        if (view_.shownRow == kCommErrorRow && sending == 0) window_.Hide();
        if (!view_.jobFlag) {
            view_.repeatCounter = 0;
            return;
        }
        // Once the user has hidden the window twice while the job prints, an
        // unchanged status shows again only every eleventh refresh.
        if (view_.repeatCounter >= 2) {
            // Trace: at 2 the tick returns and the counter becomes 3, and so on until old value 10
            // returns with 11. The next tick sees 11, sets the counter back to 0 and goes on to
            // show the row.
            const int8_t old = view_.repeatCounter++;
            if (old <= 10) return;
            view_.repeatCounter = 0;
        }
#endif
    } else {
        view_.repeatCounter = 0;
    }
    // A row past the table is replaced by the row of code 3000 before it is shown.
    if (row >= kStatusRowCount) row = FindStatusRow(3000);
    ShowRow(row, connected);
}

void StatusRefresh::ShowRow(size_t row, bool connected) {
    const ReplyValues& v = store_.Values();
    // These copies are what Unchanged compares against on the next tick.
    view_.shownRow = static_cast<uint16_t>(row);
    view_.runPaperSourceIndex = v.runPaperSourceIndex;
    view_.runPaperSizeIndex = v.runPaperSizeIndex;
    view_.tonerPercent = v.tonerPercent;
    view_.drumPercent = v.drumPercent;
    const StatusRow& r = kStatusTable[row];

    // orderPageDone is set before the browser starts, so the page is tried only once per opening
    // even when it fails. PopupOrder "1" records the popup in [DRVSET].
    if (!view_.orderPageDone && IsSupplyLowCode(r.code)) {
        view_.orderPageDone = 1;
        store_.WriteText(DrvSet::PopupOrder, "1");
        OpenOrderPage();
    }

    view_.message = store_.ComposeMessageText(row);

    // The job fields are cleared here; RefreshTick calls FillJobValues right after
    // UpdateInformation, which fills them again.
    view_.copies.clear();
    view_.quality.clear();
    view_.paperSize.clear();
    view_.paperSource.clear();
    view_.paperType.clear();
    view_.collation = "  ";

    // While a job prints, the network build takes only the close button from the row and the other
    // build takes all four. Without a job only the close button can show, and the repeat counter
    // starts over.
    if (view_.jobFlag) {
#if defined(TZ9050LB_NET)
        view_.buttonShown[kButtonClose] = r.buttons[kButtonClose] != 0;
        if (connected) {
            view_.topmost = state_.severe;
        } else {
            // A lost connection during a job makes the window topmost whatever the severity.
            window_.ShowTopmost();
            view_.topmost = true;
        }
#else
        (void)connected;
        for (size_t b = 0; b < 4; ++b) view_.buttonShown[b] = r.buttons[b] != 0;
        view_.topmost = state_.severe;
#endif
    } else {
        view_.repeatCounter = 0;
        for (size_t b = 0; b < kButtonClose; ++b) view_.buttonShown[b] = false;
        view_.buttonShown[kButtonClose] = r.buttons[kButtonClose] != 0;
    }
}

bool StatusRefresh::OpenOrderPage() {
    const std::string address = store_.ReadOrderPageAddress();
    return !address.empty() && window_.StartBrowser(address);
}

void StatusRefresh::FillJobValues() {
    char text[64];
    // xResolution is an index: 0 gives 600 and 1 gives 1200, so index 1 with yResolution 600 reads
    // "1200x600 dpi". yResolution is used as it stands.
    std::snprintf(text, sizeof text, "%dx%d dpi", (store_.ReadInt(JobInfo::xResolution, 0) + 1) * 600,
                  store_.ReadInt(JobInfo::yResolution, 600));
    view_.quality = text;
    std::snprintf(text, sizeof text, "%d", store_.ReadInt(JobInfo::Copies, 1));
    view_.copies = text;
    view_.paperSource = PaperSourceText(store_.ReadInt(JobInfo::PaperSource, 0));
    view_.paperType = PaperTypeText(store_.ReadInt(JobInfo::PaperType, 0));
    // With zoom on, the zoomed paper is shown instead of the document's paper.
    const int paper = store_.ReadInt(JobInfo::ZoomOptions, 0) ? store_.ReadInt(JobInfo::ZoomPaperSize, 0)
                                                              : store_.ReadInt(JobInfo::PaperSize, 0);
    // Indexes 0 to 21 have names; any other index, negative ones included, shows the custom-size
    // text.
    view_.paperSize =
        paper >= 0 && paper < kNamedPaperRows ? std::string(kPaperNames[paper]) : Cp936(u"自定义纸张尺寸");
}

bool StatusRefresh::RefreshTick() {
    // A nested tick skips the update but still reads MonitorTime.
    if (!state_.refreshGuard) {
        state_.refreshGuard = true;
#if !defined(TZ9050LB_NET)
        // The standalone build reopens the device on its port when the link is not usable.
        if (!printer_.Usable()) printer_.OpenDevice(view_.portNumber);
#endif
        UpdateInformation();
        FillJobValues();
        state_.refreshGuard = false;
    }
    // Returns true when MonitorTime differs from the value last seen; a missing key counts as 3.
    const int16_t monitorTime = static_cast<int16_t>(store_.ReadInt(DrvDrv::MonitorTime, 3));
    const bool changed = monitorTime != view_.monitorTime;
    view_.monitorTime = monitorTime;
    return changed;
}

void StatusRefresh::PrepareOpening(bool startsMinimised) {
    view_.jobFlag = store_.ReadInt(DrvSpa::Printing, 0);
    // DailyMarks runs before PopupOrder is read below, so that read sees any mark it changed.
    DailyMarks(store_, true);
    view_.noOrderAuto = static_cast<int16_t>(store_.ReadInt(DrvDrv::NoOrderAuto, 0));
    // The order page counts as already done when NoOrderAuto is non-zero, in alert mode, or when
    // PopupOrder is already set.
    view_.orderPageDone = view_.noOrderAuto != 0 || view_.alert || store_.ReadInt(DrvSet::PopupOrder, 0) != 0;
    view_.repeatCounter = 0;
    view_.answered = false;
    store_.WriteText(DrvMsg::msgWorking, "1");
    if (!startsMinimised) view_.popupPending = 1;
    // Sets the baseline, so the first RefreshTick reports a change only if MonitorTime moves.
    view_.monitorTime = static_cast<int16_t>(store_.ReadInt(DrvDrv::MonitorTime, 3));
}

}  // namespace tz::monitor
