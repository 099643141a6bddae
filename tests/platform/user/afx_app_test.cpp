// The application framework's life cycle: the command line as the program
// gets it, InitInstance, the message loop of Run, ExitInstance after every
// start and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "tests/platform/user/user_fixture.h"

namespace {

class TestApp : public CWinApp {
public:
    explicit TestApp(BOOL start) : start_(start) {}
    BOOL InitInstance() override {
        calls.push_back(std::string("init [") + m_lpCmdLine + "]");
        // A program that goes on posts its end as its window would.
        if (start_) PostQuitMessage(7);
        return start_;
    }
    int ExitInstance() override {
        calls.push_back("exit");
        return CWinApp::ExitInstance();
    }
    std::vector<std::string> calls;

private:
    BOOL start_;
};

class AfxAppTest : public tz::test::UserTest {};

TEST_F(AfxAppTest, LifeCycleCommandLineAndExitCode) {
    struct Case {
        std::vector<const char*> argv;
        BOOL start;
        const char* line;
        int exitCode;
    };
    const Case cases[] = {
        {{"TZ9050LB_PSM.EXE"}, FALSE, "", 0},
        {{"TZ9050LB_PSM.EXE", "INI"}, FALSE, "INI", 0},
        {{"TZ9050LB_PSM.EXE", "a", "b c", ""}, TRUE, "a b c ", 7},  // the message loop ends on WM_QUIT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        {
            TestApp app(c.start);
            EXPECT_EQ(AfxGetApp(), &app);
            std::vector<char*> argv;
            for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
            EXPECT_EQ(AfxWinMain(static_cast<int>(argv.size()), argv.data()), c.exitCode);
            EXPECT_EQ(app.calls, (std::vector<std::string>{std::string("init [") + c.line + "]", "exit"}));
            EXPECT_NE(AfxGetInstanceHandle(), nullptr);
        }
        EXPECT_EQ(AfxGetApp(), nullptr);
    }
}

TEST_F(AfxAppTest, NoApplicationObject) {
    char name[] = "x";
    char* argv[] = {name};
    EXPECT_EQ(AfxWinMain(1, argv), -1);
}

}  // namespace
