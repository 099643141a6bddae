// What the status window's tests share: the monitor's machine with its
// driver data, the window's resources under a test module, a user that runs
// one step per wait of the window's loop (and chooses a menu item when
// told), and a browser opener on PATH that records its arguments.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "monitor/window/monitor_dlg.h"
#include "platform/user/model.h"
#include "tests/monitor/monitor_fixture.h"

namespace tz::test {

class StepUser : public tz::user::Backend {
public:
    bool Idle(DWORD) override;
    UINT ChooseMenuItem(const std::vector<tz::user::MenuItem>& items, POINT where) override;
    // With `actsWhilePolled`, also one step each time the program polls its
    // queue and finds nothing (a pumping wait).
    void Poll() override;
    bool actsWhilePolled = false;

    std::deque<std::function<void()>> steps;
    UINT menuChoice = 0;
    std::vector<std::u16string> menusShown;  // the first item's text of each menu
};

class MonitorWindowTest : public MonitorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static HINSTANCE Module() { return reinterpret_cast<HINSTANCE>(0x6000); }
    // Runs the window modally over the scripted printer, the user doing
    // `steps` one per wait; answers DoModal's result.
    INT_PTR Run(std::vector<std::function<void(CMonitorDlg&)>> steps, bool alert = false, int portNumber = 1);
    // The shown text of a control of the window.
    static std::u16string Text(const CMonitorDlg& dlg, int id);
    static bool Visible(const CMonitorDlg& dlg, int id);
    static bool Topmost(const CMonitorDlg& dlg);
    // Lets the 3-second timer fire once more.
    static void NextTick();
    // The arguments the browser opener received, one line a start
    // ("COUNT|ARG|"), once `expected` starts have written theirs.
    std::vector<std::string> BrowserStarts(size_t expected) const;

    StepUser* user = nullptr;
    std::string openerLog;

private:
    std::string savedPath_;
};

}  // namespace tz::test
