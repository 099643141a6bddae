// The shell's start of a program of the machine and of a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/current_directory.h"
#include "platform/process/win_exec.h"
#include "platform/process/shell_execute.h"
#include "platform/user/user.h"
#include "tests/platform/probe_fixture.h"
#include "tests/support/processes.h"

namespace fs = std::filesystem;
using tz::machine::HostPath;

namespace {

// Puts a shell script named xdg-open first on PATH for each test. Every run of it appends its
// argument count and arguments to openerLog_, so a test learns what ShellExecute handed to the
// desktop opener by reading that log.
class ShellExecuteTest : public tz::test::ProbeTest {
protected:
    void SetUp() override {
        ProbeTest::SetUp();
        // DocumentGoesToTheOpener opens this folder, and WhatCannotBeOpened writes its files into
        // it.
        fs::create_directories(HostPath(u"C:\\out"));
        // An opener that writes its arguments, one start a line.
        const std::string bin = root() + "/bin";
        fs::create_directories(bin);
        openerLog_ = root() + "/opener.log";
        // One line in one write: openers that run at once never mix their lines.
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nline=$(printf '%s|' \"$#\" \"$@\")\necho \"$line\" >> '"
                                         << openerLog_ << "'\n";
        // Without the execute bit the script could not be run as the opener.
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // A missing PATH is saved as empty, so TearDown still has a value to set back.
        savedPath_ = path ? path : "";
        ::setenv("PATH", (bin + ":" + savedPath_).c_str(), 1);
    }
    // Restores PATH, including after WhatCannotBeOpened points it at a folder with no opener.
    void TearDown() override {
        ::setenv("PATH", savedPath_.c_str(), 1);
        ProbeTest::TearDown();
    }
    // Rereads the whole log until it has at least expected lines and returns the last read. With
    // expected 0 the first read ends the wait, so Opened(0).empty() checks the log only at that
    // moment.
    std::vector<std::string> Opened(size_t expected) const {
        std::vector<std::string> lines;
        tz::test::Eventually([&] {
            lines.clear();
            std::ifstream in(openerLog_);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            return lines.size() >= expected;
        });
        return lines;
    }
    // ShellExecute's HINSTANCE is a result code: above 32 means started, 32 or below is an SE_ERR
    // or error value.
    static intptr_t Answer(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }

    std::string openerLog_;
    std::string savedPath_;
};

// The manual of the setup's last page: a document relative to the current
// directory, handed to the opener as one argument.
TEST_F(ShellExecuteTest, DocumentGoesToTheOpener) {
    // ShellExecuteA below must turn its narrow relative name into this wide one and resolve it
    // against E:\pkg to find the file.
    WriteMachineFile(u"E:\\pkg\\file\\TZ9050LB_\u4F7F\u7528\u8BF4\u660E\u4E66.pdf", "%PDF");
    ASSERT_TRUE(SetCurrentDirectoryW(u"E:\\pkg"));
    const std::string manual = ".\\file\\TZ9050LB_\xCA\xB9\xD3\xC3\xCB\xB5\xC3\xF7\xCA\xE9.pdf";  // 使用说明书
    EXPECT_GT(Answer(ShellExecuteA(nullptr, "open", manual.c_str(), nullptr, nullptr, SW_SHOWNORMAL)), 32);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // A null verb opens the folder as the default action.
    EXPECT_GT(Answer(ShellExecuteW(nullptr, nullptr, u"C:\\out", nullptr, nullptr, SW_SHOWNORMAL)), 32)
        << "a folder opens too";
    // The openers run on their own, in either order.
    auto opened = Opened(2);
    // Both lists are sorted so the comparison does not depend on which opener wrote first.
    std::sort(opened.begin(), opened.end());
    // Each run gets one argument, the absolute host path, whatever relative or narrow form the
    // caller used.
    std::vector<std::string> expected = {
        "1|" + HostPath(u"E:\\pkg\\file\\TZ9050LB_\u4F7F\u7528\u8BF4\u660E\u4E66.pdf") + "|",
        "1|" + HostPath(u"C:\\out") + "|"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
}

// A program of the machine starts as CreateProcess starts it, with the
// parameters after its quoted path and the directory given.
TEST_F(ShellExecuteTest, ProgramStartsWithItsParameters) {
    const HINSTANCE answer = ShellExecuteW(nullptr, u"OPEN", u"probe.exe", u"report C:\\out\\s.txt",
                                           u"C:\\Program Files (x86)\\Probe", SW_SHOWNORMAL);
    EXPECT_GT(Answer(answer), 32);
    // Polls the probe's report until it holds ProcessId; only then are its other keys read.
    ASSERT_TRUE(tz::test::Eventually([&] { return Report(u"C:\\out\\s.txt").count("ProcessId") == 1; }));
    auto report = Report(u"C:\\out\\s.txt");
    // The full program path, joined from the directory given and the relative file name, is quoted
    // ahead of the parameters; AfxCmdLine holds the parameters alone.
    EXPECT_EQ(report["CommandLine"], "\"C:\\Program Files (x86)\\Probe\\probe.exe\" report C:\\out\\s.txt");
    EXPECT_EQ(report["AfxCmdLine"], "report C:\\out\\s.txt");
    EXPECT_EQ(report["CurrentDirectory"], "C:\\Program Files (x86)\\Probe");
    EXPECT_TRUE(Opened(0).empty()) << "no opener for a program";
}

TEST_F(ShellExecuteTest, WhatCannotBeOpened) {
    WriteMachineFile(u"C:\\out\\notes", "no extension");
    WriteMachineFile(u"C:\\out\\fake.exe", "no program");
    WriteMachineFile(u"C:\\out\\a.pdf", "%PDF");
    struct Case {
        const char16_t* verb;
        const char16_t* file;
        intptr_t answer;
        DWORD error;
    };
    // fake.exe puts an error value in the answer while the last error is ERROR_BAD_EXE_FORMAT. The
    // print verb finds no association even for a PDF that open would hand to the opener, and an
    // empty name counts as a missing file.
    const Case cases[] = {
        {u"open", u"C:\\out\\missing.pdf", SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {u"open", u"C:\\missing\\a.pdf", SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {u"open", u"C:\\out\\notes", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {u"open", u"C:\\out\\fake.exe", ERROR_BAD_FORMAT, ERROR_BAD_EXE_FORMAT},
        {u"print", u"C:\\out\\a.pdf", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {u"open", u"", SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.file));
        // Clears the error first, so a value left by the previous case cannot pass as this one's.
        SetLastError(0);
        EXPECT_EQ(Answer(ShellExecuteW(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOWNORMAL)), c.answer);
        EXPECT_EQ(GetLastError(), c.error);
    }
    ::setenv("PATH", "/nonexistent", 1);
    // With no xdg-open on PATH, a document finds no association; TearDown puts PATH back.
    EXPECT_EQ(Answer(ShellExecuteW(nullptr, u"open", u"C:\\out\\a.pdf", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC)
        << "no opener on this desktop";
    EXPECT_TRUE(Opened(0).empty());
}

}  // namespace
