// The recorder's start-up in this process on the virtual clock: a recorder
// that does not get its turn within the bound keeps its row for the next run.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/mutex.h"
#include "platform/user/user.h"
#include "printlog/print_log_record.h"
#include "printlog/recorder_startup.h"
#include "tests/printlog/print_log_fixture.h"

namespace tz::test::printlog {
namespace {

class RecorderTurnTest : public PrintLogTest {
protected:
    void TearDown() override {
        tz::clock::UseReal();
        PrintLogTest::TearDown();
    }
};

// What a window made of the class below was created with.
std::u16string g_createdClass, g_createdTitle;
int g_creates = 0;
HWND g_created = nullptr;

LRESULT CaptureCreate(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ++g_creates;
        g_created = hWnd;
        g_createdClass = cs->lpszClass ? cs->lpszClass : u"";
        g_createdTitle = cs->lpszName ? cs->lpszName : u"";
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

// The recorder's hidden window is of the class "DRVMSG" and titled so: with
// that class already registered by the process, the recorder's window is
// made of it. (First in this file: a recorder run before in the process
// leaves its class and window behind.)
TEST_F(RecorderTurnTest, TheHiddenWindowIsOfClassAndTitleDrvmsg) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CaptureCreate;
    wc.lpszClassName = u"DRVMSG";
    if (RegisterClassW(&wc) == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        GTEST_SKIP() << "a recorder ran in this process before";

    RunPrintLogRecorder();
    if (g_created != nullptr) DestroyWindow(g_created);
    EXPECT_TRUE(UnregisterClassW(u"DRVMSG", nullptr));
    EXPECT_EQ(g_creates, 1);
    EXPECT_EQ(g_createdClass, u"DRVMSG");
    EXPECT_EQ(g_createdTitle, u"DRVMSG");
}

TEST_F(RecorderTurnTest, NoTurnWithinTheBoundKeepsTheRow) {
    WriteMachineFile(kSettingsFile, "[FAX]\r\nPrintLog=C:\\PrintLog\\TZ9050LB_PLg.MDB\r\n[PRINT]\r\nstrDocmentName=late\r\n");
    tz::clock::UseVirtual({{2026, 3, 0, 2, 10, 0, 0, 0}, 5000});
    HANDLE first = CreateMutexW(nullptr, TRUE, u"TZ9050LB_EXEPrintLog.DLL");
    ASSERT_NE(first, nullptr);
    tz::debug::StartCapture();
    EXPECT_EQ(RunPrintLogRecorder(), kPrintLogKeptPending);
    EXPECT_EQ(GetTickCount(), 5000u + 60000u);
    std::string traces;
    for (const auto& m : tz::debug::StopCapture()) traces += m.Utf8();
    EXPECT_NE(traces.find("ERROR PRINTLOG:  the other recorder did not finish within 60000 ms"), std::string::npos)
        << traces;
    EXPECT_EQ(::access((DatabaseHost() + ".pending").c_str(), F_OK), 0);
    EXPECT_TRUE(Rows(kShippedPassword).rows.empty());

    ReleaseMutex(first);
    CloseHandle(first);
    WriteMachineFile(kSettingsFile, "[FAX]\r\nPrintLog=C:\\PrintLog\\TZ9050LB_PLg.MDB\r\n[PRINT]\r\nstrDocmentName=next\r\n");
    EXPECT_EQ(RunPrintLogRecorder(), kPrintLogRecorded);
    const auto read = Rows(kShippedPassword);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.rows, (std::vector<std::string>{"||late||0|0|", "||next||0|0|"}));
}

}  // namespace
}  // namespace tz::test::printlog
