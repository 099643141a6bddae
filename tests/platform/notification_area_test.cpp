// The machine's notification area and the shell that keeps it: icons of
// every process of the machine, an icon that outlives its program, the
// shell's task bar windows, its memory as another process reaches it, and
// the walk over its toolbar's buttons that removes a program's stale icons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/process/processes.h"
#include "platform/process/toolhelp.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/model.h"
#include "platform/user/notification_area.h"
#include "platform/user/notify_icon.h"
#include "platform/user/toolbar.h"
#include "platform/user/user.h"
#include "tests/platform/probe_fixture.h"
#include "tests/support/processes.h"

namespace tz::test {
namespace {

using tz::user::IconOwner;

// A hidden popup Static window of this process, used only to own icons; each test that makes one
// destroys it before it ends.
HWND NewWindow() {
    return CreateWindowExW(0, u"Static", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Adds an icon of this process through the A form; a null tip: none.
bool AddIcon(HWND window, UINT id, const char* tip) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = id;
    data.uFlags = NIF_MESSAGE | (tip != nullptr ? NIF_TIP : 0);
    data.uCallbackMessage = WM_APP + 1;
    // The tip, with its terminator, must fit szTip; the bytes go in unchanged, so the walk test
    // passes code page 936 bytes here.
    if (tip != nullptr) std::strcpy(data.szTip, tip);
    return Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
}

std::vector<std::u16string> Tips() {
    std::vector<std::u16string> tips;
    for (const auto& icon : tz::user::NotificationArea()) tips.push_back(icon.tip.value_or(u"<none>"));
    return tips;
}

// The toolbar of the notification area, found as a program finds it.
HWND FindToolbar() {
    // Each class is looked up only under the window found one level up; a missing link anywhere
    // yields null. TheShellsWindowsAndProcess shows SysPager is not a direct child of the tray.
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    HWND notify = tray != nullptr ? FindWindowExA(tray, nullptr, "TrayNotifyWnd", nullptr) : nullptr;
    HWND pager = notify != nullptr ? FindWindowExA(notify, nullptr, "SysPager", nullptr) : nullptr;
    return pager != nullptr ? FindWindowExA(pager, nullptr, "ToolbarWindow32", nullptr) : nullptr;
}

// Opens the process that owns the toolbar's window, which is the shell. All rights by default,
// because allocating and writing there need more than PROCESS_VM_READ.
HANDLE OpenShell(HWND toolbar, DWORD access = PROCESS_ALL_ACCESS) {
    DWORD processId = 0;
    GetWindowThreadProcessId(toolbar, &processId);
    return OpenProcess(access, FALSE, processId);
}

// One button as a 32-bit program reads it from the shell's memory.
struct Button {
    int32_t bitmap = 0, command = 0;
    BYTE state = 0, style = 0;
    uint32_t data = 0;
    int32_t string = 0;
};
// Failures are non-fatal expectations, so a failed read reports and then returns a Button of
// zeros. The reserved bytes must be zero.
Button ReadButton(HANDLE shell, LPVOID at) {
    BYTE bytes[20] = {};
    SIZE_T read = 0;
    EXPECT_TRUE(ReadProcessMemory(shell, at, bytes, sizeof bytes, &read)) << GetLastError();
    EXPECT_EQ(read, sizeof bytes);
    Button b;
    std::memcpy(&b.bitmap, bytes, 4);
    std::memcpy(&b.command, bytes + 4, 4);
    b.state = bytes[8];
    b.style = bytes[9];
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(bytes[11], 0);
    std::memcpy(&b.data, bytes + 12, 4);
    std::memcpy(&b.string, bytes + 16, 4);
    return b;
}
// Widens a 32-bit address taken from the shell's records into a pointer. It has meaning only as an
// address in the shell's memory.
LPCVOID Address(uint32_t address) { return reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(address)); }

// The uninstallation's walk: every button from the last down, its tip read
// from the shell's memory, the buttons of the tip deleted.
void RemoveIconsWithTip(const std::u16string& tip) {
    HWND toolbar = FindToolbar();
    ASSERT_NE(toolbar, nullptr);
    HANDLE shell = OpenShell(toolbar);
    ASSERT_NE(shell, nullptr) << GetLastError();
    // Sent as the walk sends them; nothing in the test depends on their effect.
    SendMessageW(toolbar, WM_PAINT, 0, 0);
    InvalidateRect(toolbar, nullptr, FALSE);
    const int count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    // TB_GETBUTTON writes the button to an address in the shell's memory, so one region there
    // takes each button in turn. An address outside that memory is refused.
    LPVOID remote = VirtualAllocEx(shell, nullptr, 1024, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr) << GetLastError();
    // Deleting button i shifts every later button down by one, so walking downward keeps the
    // unvisited indices valid. Going upward over tips A, A would delete 0, move the second A to 0
    // and then skip it at index 1.
    for (int i = count - 1; i >= 0; --i) {
        ASSERT_TRUE(SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote)));
        const Button b = ReadButton(shell, remote);
        char16_t text[256] = {};
        SIZE_T read = 0;
        // iString -1 means no tip; text then stays empty. 255 bytes fill at most 127 characters,
        // and the zeroed rest of text always terminates the copy.
        if (b.string != -1) {
            ASSERT_TRUE(ReadProcessMemory(shell, Address(static_cast<uint32_t>(b.string)), text, 255, &read));
        }
        // The comparison stops at the first zero, so a tip matches only when it equals the whole
        // string read.
        if (std::u16string(text) == tip) {
            EXPECT_TRUE(SendMessageW(toolbar, TB_DELETEBUTTON, static_cast<WPARAM>(i), 0));
        }
    }
    EXPECT_TRUE(VirtualFreeEx(shell, remote, 0, MEM_RELEASE));
    EXPECT_TRUE(CloseHandle(shell));
}

class NotificationAreaTest : public ProbeTest {};

// An icon belongs to the shell: another process sees it, and it stays
// after its program was ended, until it is removed or pointed at.
TEST_F(NotificationAreaTest, AnIconOfAnEndedProgramStaysUntilRemoved) {
    PROCESS_INFORMATION info{};
    // The checks below expect the probe to add icons 5 and 6 with tip Probe_PSM and callback
    // WM_APP + 7, and to keep running until it is ended.
    ASSERT_TRUE(Start(std::string(kProbe) + " tray 5 Probe_PSM tray 6 Probe_PSM wait C:\\never", info));
    // The probe adds its icons in its own time, so the count is polled.
    ASSERT_TRUE(Eventually([] { return tz::user::NotificationArea().size() == 2; }));
    auto icons = tz::user::NotificationArea();
    for (const auto& icon : icons) {
        EXPECT_EQ(icon.processId, info.dwProcessId);
        EXPECT_EQ(icon.tip, u"Probe_PSM");
        EXPECT_EQ(icon.callbackMessage, static_cast<UINT>(WM_APP + 7));
        EXPECT_EQ(tz::user::OwnerOf(icon), IconOwner::Running);
    }
    // The area keeps icons in the order they were added.
    EXPECT_EQ(icons[0].id, 5u);
    EXPECT_EQ(icons[1].id, 6u);
    HWND window = NewWindow();
    // It has the same id 5 as the probe's first icon, but a different window; the area later holds
    // three icons, so both are kept.
    ASSERT_TRUE(AddIcon(window, 5, "Mine"));
    // NotifyIcons lists only this process's icons; NotificationArea lists those of every process.
    EXPECT_EQ(tz::user::NotifyIcons().size(), 1u) << "this process's own icons";
    const std::string pid = std::to_string(info.dwProcessId);
    // In the dump, another running process's icon ends in "process <pid>", this process's icons
    // have no suffix, and an ended program's icons end in "ended <pid>".
    EXPECT_NE(tz::user::actions::DumpWindows().find("tray 5\tProbe_PSM\tprocess " + pid + "\ntray 6\tProbe_PSM\tprocess " +
                                           pid + "\ntray 5\tMine\n"),
              std::string::npos)
        << tz::user::actions::DumpWindows();

    ASSERT_TRUE(TerminateProcess(info.hProcess, 9));
    // Finish hands back the exit code given to TerminateProcess.
    EXPECT_EQ(Finish(info), 9u);
    icons = tz::user::NotificationArea();
    ASSERT_EQ(icons.size(), 3u) << "the ended program's icons stay";
    // icons[0] and icons[1] are the probe's, and icons[2] is this process's "Mine".
    EXPECT_EQ(tz::user::OwnerOf(icons[0]), IconOwner::Ended);
    EXPECT_EQ(tz::user::OwnerOf(icons[2]), IconOwner::ThisProcess);
    EXPECT_NE(tz::user::actions::DumpWindows().find("tray 6\tProbe_PSM\tended " + pid + "\n"), std::string::npos);

    // The pointer over the area takes the icons of ended programs away.
    tz::user::PointAtNotificationArea();
    EXPECT_EQ(Tips(), std::vector<std::u16string>{u"Mine"});
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 5;
    // Deleted by window and id through the W form, which leaves the area empty.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_TRUE(tz::user::NotificationArea().empty());
    EXPECT_TRUE(DestroyWindow(window));
}

// The walk as the uninstallation makes it removes every icon of the one
// tip, whoever added it, and leaves the others in their order.
TEST_F(NotificationAreaTest, TheWalkFromTheLastButtonDownRemovesEveryIconOfOneTip) {
    // AddIcon uses the A form, so the tip goes in as code page 936 bytes; Tips() reads it back as
    // the UTF-16 text.
    const std::string monitorTip = tz::text::Utf16ToCp936(u"TZ9050LB状态监视");
    HWND window = NewWindow();
    ASSERT_TRUE(AddIcon(window, 1, monitorTip.c_str()));
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(std::string(kProbe) + " tray 5 Probe_PSM wait C:\\never", info));
    // Two icons: this process's icon 1 and the probe's icon 5, which sits between icons 1 and 2 in
    // the area.
    ASSERT_TRUE(Eventually([] { return tz::user::NotificationArea().size() == 2; }));
    ASSERT_TRUE(AddIcon(window, 2, nullptr));
    ASSERT_TRUE(AddIcon(window, 3, monitorTip.c_str()));
    ASSERT_TRUE(AddIcon(window, 4, "Other"));
    // The ended probe's icon stays, so the walk also meets an icon whose program is gone.
    ASSERT_TRUE(TerminateProcess(info.hProcess, 0));
    Finish(info);
    ASSERT_EQ(Tips(), (std::vector<std::u16string>{u"TZ9050LB状态监视", u"Probe_PSM", u"<none>",
                                                   u"TZ9050LB状态监视", u"Other"}));

    // What a button says: its tip and its icon's record in the shell's memory.
    HWND toolbar = FindToolbar();
    HANDLE shell = OpenShell(toolbar);
    LPVOID remote = VirtualAllocEx(shell, nullptr, 1024, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    // The button's fields are 32 bits wide, so the region must lie below 4 GiB for Address() to
    // reach it again.
    EXPECT_LT(reinterpret_cast<uintptr_t>(remote), 0x100000000u) << "a 32-bit record holds the address";
    EXPECT_EQ(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 5);
    struct Expected {
        UINT id;
        const char16_t* tip;  // null: none
    };
    // Only the first four buttons are checked; "Other" is at index 4.
    const Expected expected[] = {{1, u"TZ9050LB状态监视"}, {5, u"Probe_PSM"}, {2, nullptr}, {3, u"TZ9050LB状态监视"}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(remote)));
        const Button b = ReadButton(shell, remote);
        EXPECT_EQ(b.state, TBSTATE_ENABLED);
        uint32_t record[2] = {};
        // dwData points at the icon's record in the shell's memory: the owner window in its first
        // 32 bits and the icon id in the next.
        ASSERT_TRUE(ReadProcessMemory(shell, Address(b.data), record, sizeof record, nullptr));
        EXPECT_EQ(record[1], expected[i].id);
        // The probe's window is not known here, so its owner field goes unchecked.
        if (expected[i].id != 5) {
            EXPECT_EQ(record[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
        }
        if (expected[i].tip == nullptr) {
            EXPECT_EQ(b.string, -1);
            continue;
        }
        const std::u16string tip = expected[i].tip;
        // One character more than the tip, prefilled with 'x', so a missing terminator shows up as
        // an 'x'.
        std::u16string text(tip.size() + 1, u'x');
        ASSERT_TRUE(ReadProcessMemory(shell, Address(static_cast<uint32_t>(b.string)), text.data(),
                                      text.size() * sizeof(char16_t), nullptr));
        EXPECT_EQ(text, tip + u'\0') << "the tip as UTF-16 with its terminator";
    }
    EXPECT_FALSE(SendMessageW(toolbar, TB_GETBUTTON, 5, reinterpret_cast<LPARAM>(remote))) << "no sixth button";
    // 0x10 is no address in the shell's memory, so the toolbar cannot write the button there.
    EXPECT_FALSE(SendMessageW(toolbar, TB_GETBUTTON, 0, 0x10)) << "an address outside the shell's memory";
    EXPECT_TRUE(VirtualFreeEx(shell, remote, 0, MEM_RELEASE));
    EXPECT_TRUE(CloseHandle(shell));

    RemoveIconsWithTip(u"TZ9050LB状态监视");
    EXPECT_EQ(Tips(), (std::vector<std::u16string>{u"Probe_PSM", u"<none>", u"Other"}));
    // The tip decides, so the ended probe's icon goes too.
    RemoveIconsWithTip(u"Probe_PSM");
    EXPECT_EQ(Tips(), (std::vector<std::u16string>{u"<none>", u"Other"}));
    // Only indices 0 and 1 remain; deleting index 2 fails and changes nothing.
    EXPECT_FALSE(SendMessageW(toolbar, TB_DELETEBUTTON, 2, 0)) << "no third button";
    EXPECT_EQ(Tips(), (std::vector<std::u16string>{u"<none>", u"Other"}));

    // The removed icons are gone for their own program too.
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 3;
    data.uFlags = NIF_TIP;
    std::strcpy(data.szTip, "back");
    // Deleting a button does not remove this process's own record of icon 3, so changing its tip
    // still succeeds.
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data)) << "this process still has its icon";
    EXPECT_EQ(Tips(), (std::vector<std::u16string>{u"<none>", u"Other"})) << "the area does not take it back";
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_TRUE(DestroyWindow(window));
}

// The shell's windows are found by class without regard to case, are no
// windows a person sees, and belong to the shell's process.
TEST_F(NotificationAreaTest, TheShellsWindowsAndProcess) {
    HWND toolbar = FindToolbar();
    ASSERT_NE(toolbar, nullptr);
    // Class names match without regard to case, and both forms find the same tray.
    HWND tray = FindWindowW(u"shell_traywnd", nullptr);
    EXPECT_EQ(tray, FindWindowA("Shell_TrayWnd", ""));
    EXPECT_EQ(FindWindowExA(tray, nullptr, "SysPager", nullptr), nullptr) << "a grandchild, not a child";
    EXPECT_EQ(FindWindowA("TrayNotifyWnd", nullptr), nullptr) << "not a top-level window";
    HWND notify = FindWindowExW(tray, nullptr, u"TRAYNOTIFYWND", nullptr);
    EXPECT_EQ(FindWindowExW(tray, notify, u"TrayNotifyWnd", nullptr), nullptr) << "only one";
    // The shell's windows cannot be destroyed by this process; the refusal sets
    // ERROR_ACCESS_DENIED and the window remains.
    EXPECT_FALSE(DestroyWindow(tray));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(tray));
    // The shell's windows are not counted among the visible top-level windows, and the dump has no
    // "window" line for them.
    EXPECT_TRUE(tz::user::TopLevelWindows().empty());
    EXPECT_EQ(tz::user::actions::DumpWindows().find("window"), std::string::npos) << tz::user::actions::DumpWindows();

    DWORD shellId = 0;
    const DWORD thread = GetWindowThreadProcessId(toolbar, &shellId);
    EXPECT_NE(thread, 0u);
    EXPECT_NE(shellId, GetCurrentProcessId());
    DWORD trayId = 0;
    GetWindowThreadProcessId(tray, &trayId);
    EXPECT_EQ(trayId, shellId);
    HWND mine = NewWindow();
    DWORD mineId = 0;
    EXPECT_NE(GetWindowThreadProcessId(mine, &mineId), 0u);
    EXPECT_EQ(mineId, GetCurrentProcessId());
    EXPECT_TRUE(DestroyWindow(mine));
    // Once destroyed, the window has no thread, so the call returns 0.
    EXPECT_EQ(GetWindowThreadProcessId(mine, &mineId), 0u);

    // The shell runs for good, and is not a program of the snapshot.
    HANDLE shell = OpenProcess(PROCESS_ALL_ACCESS, FALSE, shellId);
    ASSERT_NE(shell, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(shell, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(shell, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The shell cannot be ended, even through a handle with every right.
    EXPECT_FALSE(TerminateProcess(shell, 1));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // The process snapshot never lists the shell's id.
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        EXPECT_NE(entry.th32ProcessID, shellId);
    EXPECT_TRUE(CloseHandle(snapshot));
    EXPECT_TRUE(CloseHandle(shell));
}

// The shell's memory: what a process wrote there it reads back, within its
// regions only; other processes' memory is not reached.
TEST_F(NotificationAreaTest, TheShellsMemoryAsAnotherProcessReachesIt) {
    DWORD shellId = 0;
    GetWindowThreadProcessId(FindToolbar(), &shellId);
    HANDLE shell = OpenProcess(PROCESS_ALL_ACCESS, FALSE, shellId);
    // A commit-only request of 100 bytes, and 5000 bytes committed and reserved together.
    auto* first = static_cast<BYTE*>(VirtualAllocEx(shell, nullptr, 100, MEM_COMMIT, PAGE_READWRITE));
    auto* second = static_cast<BYTE*>(VirtualAllocEx(shell, nullptr, 5000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Regions begin on 64 KiB boundaries.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 0x10000, 0u);
    // The 100 bytes are rounded up to a whole 4 KiB page, so the second region starts at least one
    // page later.
    EXPECT_GE(second, first + 0x1000) << "a region is of whole pages";

    const char text[] = "shell memory";
    SIZE_T count = 0;
    ASSERT_TRUE(WriteProcessMemory(shell, first, text, sizeof text, &count));
    EXPECT_EQ(count, sizeof text);
    char back[sizeof text] = {};
    ASSERT_TRUE(ReadProcessMemory(shell, first, back, sizeof back, &count));
    EXPECT_STREQ(back, text);
    BYTE page[0x1000];
    EXPECT_TRUE(ReadProcessMemory(shell, first, page, sizeof page, &count)) << "the whole page is the region's";
    EXPECT_EQ(page[0x0FFF], 0) << "zeroed when made";

    // Bytes past a region's end: the part within is copied and counted.
    BYTE over[16];
    // The read starts 4 bytes before the end of the page and asks for 16 bytes; only the 4 inside
    // are copied and counted, and ERROR_PARTIAL_COPY is set.
    EXPECT_FALSE(ReadProcessMemory(shell, first + 0x1000 - 4, over, sizeof over, &count));
    EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
    EXPECT_EQ(count, 4u);
    // A write over the end behaves the same way and counts 4 bytes.
    EXPECT_FALSE(WriteProcessMemory(shell, first + 0x1000 - 4, over, sizeof over, &count));
    EXPECT_EQ(count, 4u);

    struct Refusal {
        const char* what;
        HANDLE process;
        DWORD error;
    };
    HANDLE readOnly = OpenProcess(PROCESS_VM_READ, FALSE, shellId);
    const Refusal refusals[] = {
        {"this process", GetCurrentProcess(), ERROR_ACCESS_DENIED},
        {"a handle without the rights", readOnly, ERROR_ACCESS_DENIED},
        {"no process handle", nullptr, ERROR_INVALID_HANDLE},
    };
    // Each handle is refused both for allocating and for writing. For this process's own handle
    // the refusal is ERROR_ACCESS_DENIED.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        SetLastError(0);
        EXPECT_EQ(VirtualAllocEx(r.process, nullptr, 100, MEM_COMMIT, PAGE_READWRITE), nullptr);
        EXPECT_EQ(GetLastError(), r.error);
        EXPECT_FALSE(WriteProcessMemory(r.process, first, text, sizeof text, &count));
        EXPECT_EQ(GetLastError(), r.error);
    }
    // The same read-only handle that was refused for writing may read.
    EXPECT_TRUE(ReadProcessMemory(readOnly, first, back, sizeof back, &count)) << "reading needs PROCESS_VM_READ alone";
    EXPECT_TRUE(CloseHandle(readOnly));
    // A size of zero, or MEM_RESERVE without MEM_COMMIT, is refused as a bad parameter.
    EXPECT_EQ(VirtualAllocEx(shell, nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VirtualAllocEx(shell, nullptr, 100, MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A release needs a size of zero and the region's own start. A nonzero size is a bad
    // parameter, and an address inside the region is a bad address.
    EXPECT_FALSE(VirtualFreeEx(shell, first, 100, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(VirtualFreeEx(shell, first + 16, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_TRUE(VirtualFreeEx(shell, first, 0, MEM_RELEASE));
    // A released region reads as nothing: no byte is copied.
    EXPECT_FALSE(ReadProcessMemory(shell, first, back, sizeof back, &count)) << "released";
    EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
    EXPECT_EQ(count, 0u);
    // A region can be released only once.
    EXPECT_FALSE(VirtualFreeEx(shell, first, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_TRUE(VirtualFreeEx(shell, second, 0, MEM_RELEASE));
    EXPECT_TRUE(CloseHandle(shell));
}

}  // namespace
}  // namespace tz::test
