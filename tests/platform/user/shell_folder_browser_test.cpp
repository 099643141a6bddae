// The shell's folder browser driven as a user drives it, headless: a typed
// path, a choice in the tree of the machine's drives and folders, the
// computer (no path), Cancel, a typed path that is no folder, the owner, the
// A form, a root, and the calls it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/com/runtime.h"
#include "platform/machine/machine.h"
#include "platform/shell/folder_browser.h"
#include "platform/shell/shell_link.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "tests/platform/user/user_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace tz::test;
using tz::shell::kBrowseEdit;
using tz::shell::kBrowseTitle;
using tz::shell::kBrowseTree;

// Each test sees C:\Windows, C:\Program Files, D:\Logs\2026, D:\日志 and an empty E:. It also sees
// D:\notes.txt, a file, so that a typed path naming a file can be refused.
class FolderBrowserTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        for (const char16_t* folder : {u"C:\\Windows", u"C:\\Program Files", u"D:\\Logs\\2026", u"D:\\日志", u"E:\\"})
            fs::create_directories(tz::machine::HostPath(folder));
        WriteMachineFile(u"D:\\notes.txt", "not a folder");
    }
    // The topmost modal window: the browser itself, or a message box over it.
    static HWND Browser() { return tz::user::ModalWindows().back(); }
    static HWND Item(int id) { return GetDlgItem(Browser(), id); }
    // The tree as a person sees it: each item indented by its depth.
    static std::string TreeShown() {
        std::string out;
        for (const tz::user::Item& item : tz::user::Items(Item(kBrowseTree)))
            out += std::string(static_cast<size_t>(item.depth), ' ') + tz::text::Utf16ToUtf8(item.text) + "\n";
        return out;
    }
    // The index in the flat list of items, as Select takes it. The first match wins, and -1 means
    // the text is not shown.
    static int Position(const std::u16string& text) {
        const std::vector<tz::user::Item> items = tz::user::Items(Item(kBrowseTree));
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].text == text) return static_cast<int>(i);
        return -1;
    }
    // If the text is absent, ASSERT_GE ends only this helper and the failure is recorded; the step
    // that called it goes on.
    static void Choose(const std::u16string& text) {
        const int pos = Position(text);
        ASSERT_GE(pos, 0) << tz::text::Utf16ToUtf8(text);
        EXPECT_EQ(tz::user::Select(Item(kBrowseTree), pos), "");
    }
    static void TypeAndOk(const std::u16string& text) {
        EXPECT_EQ(tz::user::Type(Item(kBrowseEdit), text), "");
        EXPECT_EQ(tz::user::Click(Item(IDOK)), "");
    }

    // Browses with the installation's call (no owner, no root, the new
    // dialog style); the answer's path ("(none)" for NULL, "(no path)" for
    // a list without one) and its display name.
    struct Answer {
        std::string path;
        std::u16string name;
    };
    // The display name starts as "#" and iImage as -1, so the checks can tell whether the browser
    // wrote them. On success iImage must become 0; on NULL both stay as they were. When there is
    // no path, the path buffer must be emptied.
    Answer Browse(UINT flags = BIF_NEWDIALOGSTYLE, HWND owner = nullptr, PCIDLIST_ABSOLUTE root = nullptr) {
        WCHAR name[MAX_PATH] = u"#";
        BROWSEINFOW bi{};
        bi.hwndOwner = owner;
        bi.pidlRoot = root;
        bi.pszDisplayName = name;
        bi.lpszTitle = u"设置本地打印日志保存路径";
        bi.ulFlags = flags;
        bi.iImage = -1;
        PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&bi);
        Answer answer{"(none)", name};
        if (list != nullptr) {
            EXPECT_EQ(bi.iImage, 0);
            WCHAR path[MAX_PATH] = u"#";
            answer.path = SHGetPathFromIDListW(list, path) ? tz::text::Utf16ToUtf8(path) : "(no path)";
            if (answer.path == "(no path)") {
                EXPECT_EQ(path[0], u'\0');
            }
            ILFree(list);
        } else {
            EXPECT_EQ(bi.iImage, -1);
        }
        return answer;
    }
};

TEST_F(FolderBrowserTest, TheDialogShowsTheTitleAndTheMachinesDrivesAndFolders) {
    Script({[&] {
        // The window title is five characters long.
        EXPECT_EQ(GetWindowTextLengthW(Browser()), 5) << "浏览文件夹";
        EXPECT_EQ(tz::user::ShownText(Item(kBrowseTitle)), u"设置本地打印日志保存路径");
        EXPECT_EQ(TreeShown(),
                  "计算机\n"
                  " 本地磁盘 (C:)\n"
                  "  Program Files\n"
                  "  Windows\n"
                  " 本地磁盘 (D:)\n"
                  "  Logs\n"
                  "  日志\n"
                  " 本地磁盘 (E:)\n");
        EXPECT_EQ(tz::user::ShownText(Item(kBrowseTree)), u"计算机") << "the tree starts on its root";
        EXPECT_EQ(tz::user::ShownText(Item(kBrowseEdit)), u"计算机");
        // Without BIF_RETURNONLYFSDIRS, OK is enabled even on the computer, which has no path.
        EXPECT_TRUE(IsWindowEnabled(Item(IDOK)));
        // Choosing a folder shows its own folders.
        Choose(u"Logs");
        // Choosing Logs opens it, so 2026 now appears three deep, between Logs and 日志.
        EXPECT_NE(TreeShown().find("  Logs\n   2026\n  日志\n"), std::string::npos) << TreeShown();
        EXPECT_EQ(tz::user::ShownText(Item(kBrowseEdit)), u"Logs");
        tz::user::Close(Browser());
    }});
    EXPECT_EQ(Browse().path, "(none)");
}

TEST_F(FolderBrowserTest, ATypedPathThatNamesAFolderWins) {
    struct Case {
        std::u16string typed;
        std::string path;
        std::u16string name;
    };
    // Typed paths are normalised. Forward slashes and case follow the machine's names, surrounding
    // spaces are trimmed, ".." is resolved, and a bare drive gives its root with the drive's label
    // as the display name.
    const Case cases[] = {
        {u"D:\\Logs", "D:\\Logs", u"Logs"},
        {u"d:/logs/", "D:\\Logs", u"Logs"},  // the machine's spelling of its names
        {u"  D:\\LOGS\\2026 ", "D:\\Logs\\2026", u"2026"},
        {u"D:\\Logs\\..\\日志", "D:\\日志", u"日志"},
        {u"e:", "E:\\", u"本地磁盘 (E:)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.typed));
        // The tree's choice loses to what is typed after it.
        Script({[&] {
            // Windows is chosen first, so a pass shows that the typed path, not the tree's choice,
            // made the answer.
            Choose(u"Windows");
            TypeAndOk(c.typed);
        }});
        const Answer answer = Browse();
        EXPECT_EQ(answer.path, c.path);
        EXPECT_EQ(answer.name, c.name);
    }
}

TEST_F(FolderBrowserTest, ANameIsTypedWithinTheSelectedFolder) {
    struct Case {
        std::u16string selected;
        std::u16string typed;
        std::string path;
    };
    // A relative name is taken inside the chosen folder. A leading backslash starts at that
    // folder's drive root, and ".." from D:\Logs gives D:\.
    const Case cases[] = {
        {u"本地磁盘 (D:)", u"Logs\\2026", "D:\\Logs\\2026"},
        {u"Logs", u"2026", "D:\\Logs\\2026"},
        {u"Logs", u"\\日志", "D:\\日志"},
        {u"Logs", u"..", "D:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.typed));
        Script({[&] {
            Choose(c.selected);
            TypeAndOk(c.typed);
        }});
        EXPECT_EQ(Browse().path, c.path);
    }
}

TEST_F(FolderBrowserTest, TheTreesChoiceIsTheAnswer) {
    struct Case {
        std::vector<std::u16string> walk;  // chosen one after another
        std::string path;
        std::u16string name;
    };
    // Only the last choice counts, even when the walk crosses drives, as in 日志 followed by Program
    // Files.
    const Case cases[] = {
        {{u"Logs"}, "D:\\Logs", u"Logs"},
        {{u"Logs", u"2026"}, "D:\\Logs\\2026", u"2026"},
        {{u"本地磁盘 (C:)"}, "C:\\", u"本地磁盘 (C:)"},
        {{u"日志", u"Program Files"}, "C:\\Program Files", u"Program Files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.walk.back()));
        Script({[&] {
            for (const std::u16string& step : c.walk) Choose(step);
            EXPECT_EQ(tz::user::Click(Item(IDOK)), "");
        }});
        const Answer answer = Browse(BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS);
        EXPECT_EQ(answer.path, c.path);
        EXPECT_EQ(answer.name, c.name);
    }
}

TEST_F(FolderBrowserTest, TheComputerHasNoPath) {
    // The tree starts on the computer, so OK at once returns a list with no path whose display
    // name is 计算机.
    Script({[&] { EXPECT_EQ(tz::user::Click(Item(IDOK)), ""); }});
    const Answer answer = Browse();
    EXPECT_EQ(answer.path, "(no path)");
    EXPECT_EQ(answer.name, u"计算机");

    // Only folders of the file system: OK waits for one.
    Script({[&] {
                EXPECT_FALSE(IsWindowEnabled(Item(IDOK)));
                EXPECT_EQ(tz::user::Click(Item(IDOK)), "the control is disabled");
                Choose(u"本地磁盘 (E:)");
                EXPECT_TRUE(IsWindowEnabled(Item(IDOK)));
                Choose(u"计算机");
                EXPECT_FALSE(IsWindowEnabled(Item(IDOK)));
                Choose(u"本地磁盘 (E:)");
            },
            [&] { EXPECT_EQ(tz::user::Click(Item(IDOK)), ""); }});
    EXPECT_EQ(Browse(BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS | BIF_EDITBOX).path, "E:\\");
}

TEST_F(FolderBrowserTest, CancelAnswersNothing) {
    Script({[&] {
        Choose(u"Logs");
        EXPECT_EQ(tz::user::Click(Item(IDCANCEL)), "");
    }});
    Answer answer = Browse();
    EXPECT_EQ(answer.path, "(none)");
    // Cancel leaves pszDisplayName untouched.
    EXPECT_EQ(answer.name, u"#") << "the display name stays as it was";
    // Closing it, and a user who goes away, are Cancel too.
    Script({[&] {
        // The bad path brings up a message box. The first Close removes it, and the second closes
        // the browser itself.
        TypeAndOk(u"D:\\Nope");
        tz::user::Close(Browser());  // the message box
        tz::user::Close(Browser());
    }});
    EXPECT_EQ(Browse().path, "(none)");
    // No steps are left, so the user has gone and the dialog ends as if cancelled.
    EXPECT_EQ(Browse().path, "(none)");
}

TEST_F(FolderBrowserTest, ATypedPathThatIsNoFolderIsToldAndTheDialogStays) {
    // The inputs are a missing folder, a file, a missing drive, ".." above a root, a bare name
    // while the tree is on 计算机 (which has no folder to resolve it in), and a character no name may
    // hold.
    for (const char16_t* typed : {u"D:\\Nope", u"D:\\notes.txt", u"Q:\\", u"D:\\..\\..", u"Logs", u"*:\\x"}) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(typed));
        HWND dialog = nullptr;
        // The steps are: type and press OK, then see a message box naming the input and dismiss
        // it, then find the dialog still up with the text still in the edit, then enter a good
        // path.
        Script({[&] {
                    dialog = Browser();
                    TypeAndOk(typed);
                },
                [&] {
                    HWND box = Browser();
                    ASSERT_NE(box, dialog) << "a message box is up";
                    bool named = false;
                    for (HWND child : tz::user::Children(box))
                        named = named || tz::user::ShownText(child).find(typed) != std::u16string::npos;
                    EXPECT_TRUE(named) << "the box names what was typed";
                    EXPECT_EQ(tz::user::Click(GetDlgItem(box, IDOK)), "");
                },
                [&] {
                    EXPECT_EQ(Browser(), dialog) << "the dialog stays";
                    EXPECT_EQ(tz::user::ShownText(Item(kBrowseEdit)), typed);
                    TypeAndOk(u"D:\\Logs");
                }});
        EXPECT_EQ(Browse().path, "D:\\Logs");
    }
}

TEST_F(FolderBrowserTest, AnOwnerWaitsWhileTheDialogRuns) {
    HWND owner = OpenTestDialog();
    Script({[&] {
        // While the browser runs, its owner is disabled; after it returns, the owner is enabled
        // again.
        EXPECT_FALSE(IsWindowEnabled(owner));
        TypeAndOk(u"D:\\Logs");
    }});
    EXPECT_EQ(Browse(BIF_NEWDIALOGSTYLE, owner).path, "D:\\Logs");
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST_F(FolderBrowserTest, TheAFormSpeaksCodePage936) {
    // The A title is converted from code page 936 for display. This step sees that conversion as
    // UTF-16, and the name and path come back in the same code page.
    Script({[&] {
        EXPECT_EQ(tz::user::ShownText(Item(kBrowseTitle)), u"设置网络打印日志保存路径");
        TypeAndOk(u"D:\\日志");
    }});
    char name[MAX_PATH] = "#";
    BROWSEINFOA bi{};
    bi.pszDisplayName = name;
    bi.lpszTitle = "\xC9\xE8\xD6\xC3\xCD\xF8\xC2\xE7\xB4\xF2\xD3\xA1\xC8\xD5\xD6\xBE\xB1\xA3\xB4\xE6\xC2\xB7\xBE\xB6";
    bi.ulFlags = BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&bi);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(name), "\xC8\xD5\xD6\xBE");
    char path[MAX_PATH] = "#";
    EXPECT_TRUE(SHGetPathFromIDListA(list, path));
    EXPECT_EQ(std::string(path), "D:\\\xC8\xD5\xD6\xBE");
    ILFree(list);
}

// The first browse only obtains the list for D:\Logs, which the second browse then uses as its
// root.
TEST_F(FolderBrowserTest, ARootOfThisShellRootsTheTree) {
    Script({[&] { TypeAndOk(u"D:\\Logs"); }});
    WCHAR name[MAX_PATH];
    BROWSEINFOW bi{};
    bi.pszDisplayName = name;
    PIDLIST_ABSOLUTE logs = SHBrowseForFolderW(&bi);
    ASSERT_NE(logs, nullptr);
    Script({[&] {
        // With that root, the tree holds only Logs and what lies under it, yet the answer is still
        // a full path.
        EXPECT_EQ(TreeShown(), "Logs\n 2026\n");
        Choose(u"2026");
        EXPECT_EQ(tz::user::Click(Item(IDOK)), "");
    }});
    EXPECT_EQ(Browse(BIF_NEWDIALOGSTYLE, nullptr, logs).path, "D:\\Logs\\2026");
    ILFree(logs);
}

TEST_F(FolderBrowserTest, WhatTheBrowserCannotShowIsRefusedUnseen) {
    // `shown` turns true only if a dialog runs a step. Every case must be refused before that
    // happens.
    bool shown = false;
    Script({[&] { shown = true; }});
    const BYTE notAList[] = {0x05, 0x00, 0x77, 0x77, 0x77, 0x00, 0x00};
    // The list of D:\Gone, a folder that is not there, from a shell link.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IShellLinkW* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    link->SetPath(u"D:\\Gone");
    PIDLIST_ABSOLUTE gone = nullptr;
    ASSERT_EQ(link->GetIDList(&gone), S_OK);
    link->Release();
    // COM is needed only to build the link. The list it returns is owned here and freed at the
    // end.
    CoUninitialize();
    struct Case {
        const char* what;
        UINT flags;
        BFFCALLBACK callback;
        PCIDLIST_ABSOLUTE root;
    };
    const BFFCALLBACK callback = [](HWND, UINT, LPARAM, LPARAM) { return 0; };
    const Case cases[] = {
        {"a callback", BIF_NEWDIALOGSTYLE, callback, nullptr},
        {"browsing for computers", BIF_BROWSEFORCOMPUTER, nullptr, nullptr},
        {"files too", BIF_NEWDIALOGSTYLE | BIF_BROWSEINCLUDEFILES, nullptr, nullptr},
        {"validation", BIF_EDITBOX | BIF_VALIDATE, nullptr, nullptr},
        {"a root that is no list of this shell", BIF_NEWDIALOGSTYLE, nullptr,
         reinterpret_cast<PCIDLIST_ABSOLUTE>(notAList)},
        {"a root that is not there", BIF_NEWDIALOGSTYLE, nullptr, gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BROWSEINFOW bi{};
        bi.ulFlags = c.flags;
        bi.lpfn = c.callback;
        bi.pidlRoot = c.root;
        EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
    }
    // Both the W and the A forms refuse a null BROWSEINFO.
    EXPECT_EQ(SHBrowseForFolderW(nullptr), nullptr);
    EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
    EXPECT_FALSE(shown) << "no dialog ran";
    ILFree(gone);
}

TEST_F(FolderBrowserTest, AScriptAnswersItWithTypeOrSelectThenOk) {
    struct Case {
        const char* actions;
        std::string path;
    };
    // The dump test shows 14145 as the tree and 14148 as the edit. Tree position 5 is Logs (计算机,
    // C:, Program Files, Windows, D:, Logs). Once Logs is open, position 6 is 2026, and position 3
    // is Windows. "answer ok" dismisses the box that D:\Nope brings up.
    const Case cases[] = {
        {"type 14148 D:\\Logs\nok\n", "D:\\Logs"},
        {"select 14145 5\nok\n", "D:\\Logs"},
        {"select 14145 5\nselect 14145 6\nok\n", "D:\\Logs\\2026"},
        {"select 14145 3\ncancel\n", "(none)"},
        {"type 14148 D:\\Nope\nok\nanswer ok\ntype 14148 E:\\\nok\n", "E:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        tz::user::actions::UseActions(c.actions, "");
        EXPECT_EQ(Browse().path, c.path);
    }
}

TEST_F(FolderBrowserTest, TheDumpShowsTheDialogAsAScriptSeesIt) {
    const std::string dump = root() + "/dump.txt";
    tz::user::actions::UseActions("select 14145 5\ndump\n", dump);
    // No OK follows the dump, so the run ends by cancelling.
    EXPECT_EQ(Browse().path, "(none)");
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    // Each control appears as id, class, text and state, separated by tabs, with list or tree
    // entries below it and indented by tabs to their depth. The label without an id shows as -1.
    EXPECT_EQ(text.str(),
              "window 浏览文件夹\n"
              "14146\tstatic\t设置本地打印日志保存路径\t\n"
              "14145\ttree\tLogs\t\n"
              "\t计算机\n"
              "\t\t本地磁盘 (C:)\n"
              "\t\t\tProgram Files\n"
              "\t\t\tWindows\n"
              "\t\t本地磁盘 (D:)\n"
              "\t\t\tLogs\n"
              "\t\t\t\t2026\n"
              "\t\t\t日志\n"
              "\t\t本地磁盘 (E:)\n"
              "-1\tstatic\t文件夹(&F):\t\n"
              "14148\tedit\tLogs\t\n"
              "1\tbutton\t确定\t\n"
              "2\tbutton\t取消\t\n");
}

}  // namespace
