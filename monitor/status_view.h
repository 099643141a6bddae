// What the status window holds for its refresh, without any widget: the row
// and values it shows, the flags the selection and the refresh use, and the
// texts and button states the refresh leaves for the controls. The window
// copies them into its controls; WindowActions is what the logic asks the
// window itself to do.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/settings_store.h"

namespace tz::monitor {

struct StatusView {
    bool alert = false;  // alert mode ("ALE")
    uint16_t shownRow = 0;
    uint16_t shownCode = 1;
    uint16_t runPaperSourceIndex = 0;
    uint16_t runPaperSizeIndex = 0;
    uint32_t tonerPercent = 100;
    uint32_t drumPercent = 100;
    int16_t portNumber = 1;
    int32_t selectedRecord = 0;
    int32_t popupPending = 1;
    bool answered = false;
    int8_t repeatCounter = 0;
    int32_t jobFlag = 0;  // last [DRVSPA] Printing
    NoticeSettings notice;
    int16_t monitorTime = 3;
    int16_t noOrderAuto = 0;
    int32_t orderPageDone = 0;

    // Left by the refresh for the controls.
    MessageText message;        // 1402, 1403
    bool buttonShown[4] = {};   // 1424, 1425, 1426, 1427
    bool topmost = false;       // stacking while a job prints: topmost on a severe status
    // The job values 1414 copies, 1415 collation, 1417 quality, 1419 paper
    // size, 1421 paper source, 1423 paper type (code page 936).
    std::string copies, collation, quality, paperSize, paperSource, paperType;
};

// The monitor's process-wide state around the window.
struct MonitorState {
    bool severe = false;         // the last selection came from the severe or priority scan
    uint16_t lastShownCode = 0;  // the code of the last pop-up test
    bool refreshGuard = false;   // a refresh is running
    uint16_t selectedRow = 0;    // the store's copy of the selected row
};

class WindowActions {
public:
    virtual ~WindowActions() = default;
    // Shows the window normally, places it above the task bar at the bottom
    // right and makes it topmost.
    virtual void PopUp() = 0;
    // Shows the window normally and makes it topmost, where it is.
    virtual void ShowTopmost() = 0;
    // Hides the window; the program stays in the notification area.
    virtual void Hide() = 0;
    // Alert mode: kills the timers and ends the window through OnOK.
    virtual void EndAlert() = 0;
    // Starts the web browser on `address`; true when it started.
    virtual bool StartBrowser(const std::string& address) = 0;
};

}  // namespace tz::monitor
