/*
 * Extends the monitor fixture to run the real monitor dialog modally under a scripted user.
 * StepUser runs one queued step each time the loop idles, and also on polls when actsWhilePolled
 * is set. It records the menus shown and answers them with a fixed choice. SetUp puts a fake
 * browser opener first on PATH that logs its arguments, and BrowserStarts reads that log back.
 * TearDown restores PATH and resets the user model.
 */
#include "tests/monitor/monitor_window_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "monitor/window/monitor_resources.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace tz::test {

bool StepUser::Idle(DWORD) {
    // With no steps left it reports that it did nothing.
    if (steps.empty()) return false;
    auto step = std::move(steps.front());
    steps.pop_front();
    step();
    return true;
}

void StepUser::Poll() {
    if (actsWhilePolled) Idle(0);
}

UINT StepUser::ChooseMenuItem(const std::vector<tz::user::MenuItem>& items, POINT) {
    // Only the first item's text is recorded, or an empty text for an empty menu.
    menusShown.push_back(items.empty() ? u"" : items.front().text);
    return menuChoice;
}

void MonitorWindowTest::SetUp() {
    MonitorTest::SetUp();
    InstallDriverData();
    tz::user::ResetModel();
    RegisterMonitorResources(Module());
    auto backend = std::make_unique<StepUser>();
    // The backend is owned by the user model, and the raw pointer lets the tests queue steps.
    user = backend.get();
    tz::user::SetBackend(std::move(backend));

    // A browser opener that writes its arguments, one start a line.
    const std::string bin = root() + "/bin";
    std::filesystem::create_directories(bin);
    openerLog = root() + "/opener.log";
    {
        std::ofstream script(bin + "/xdg-open");
        // Each start appends a line with the argument count and then each argument, all followed
        // by "|": one address gives "1|address|".
        script << "#!/bin/sh\nline=$(printf '%s|' \"$#\" \"$@\")\necho \"$line\" >> '" << openerLog << "'\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    // PATH is restored from this in TearDown, and an unset PATH comes back as an empty one.
    savedPath_ = path ? path : "";
    ::setenv("PATH", (bin + ":" + savedPath_).c_str(), 1);
}

void MonitorWindowTest::TearDown() {
    ::setenv("PATH", savedPath_.c_str(), 1);
    tz::user::ResetModel();
    MonitorTest::TearDown();
}

INT_PTR MonitorWindowTest::Run(std::vector<std::function<void(CMonitorDlg&)>> steps, bool alert, int portNumber) {
    CMonitorDlg dlg(Module(), printer, *store, state, alert, portNumber);
    // Each step captures the dialog by reference, which is valid only while DoModal runs.
    for (auto& step : steps) user->steps.push_back([&dlg, step] { step(dlg); });
    return dlg.DoModal();
}

std::u16string MonitorWindowTest::Text(const CMonitorDlg& dlg, int id) { return tz::user::ShownText(dlg.GetDlgItem(id)); }

bool MonitorWindowTest::Visible(const CMonitorDlg& dlg, int id) {
    // Id 0 tests the dialog window itself.
    return ::IsWindowVisible(id == 0 ? dlg.m_hWnd : dlg.GetDlgItem(id)) != FALSE;
}

bool MonitorWindowTest::Topmost(const CMonitorDlg& dlg) {
    return (::GetWindowLongW(dlg.m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void MonitorWindowTest::NextTick() { tz::clock::Advance(3000); }

std::vector<std::string> MonitorWindowTest::BrowserStarts(size_t expected) const {
    // The opener runs on its own: wait (real time, briefly) for the lines expected.
    std::vector<std::string> starts;
    // The log is reread in full up to 300 times, 10 ms apart. What was read is returned even if
    // fewer lines than expected arrived.
    for (int i = 0; i < 300; ++i) {
        starts.clear();
        std::ifstream in(openerLog);
        for (std::string line; std::getline(in, line);) starts.push_back(line);
        if (starts.size() >= expected) break;
        ::usleep(10000);
    }
    return starts;
}

}  // namespace tz::test
