// The fingerprint page of the printer's properties, worked by a file of
// actions, against a printer of the test's own that answers the page's
// printer-data queries (and records them with the settings they saw).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/profile/profile.h"
#include "platform/spooler/language_monitor.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/model.h"
#include "tests/support/window_dump.h"
#include "tests/ui/ui_fixture.h"
#include "tests/support/installed_machine.h"

namespace tz::test::ui {
namespace {

constexpr char kLogIn[] = "page 112\nclick 1126\ntype 1530 9518\nclick 1531\n";

struct Query {
    std::string name;   // without the build's "NET."
    std::string named;  // [FINGER] of a register or delete at the time of the query
};

class UiFingerprintTest : public UiTest {
protected:
    // The package installed: the queues' printer data goes through the
    // drivers' language monitors.
    void MakeMachine() override {
        std::string error;
        ASSERT_TRUE(CopyInstalledMachine(root(), error)) << error;
    }
    void SetUp() override {
        UiTest::SetUp();
        tz::user::ResetModel();
        tz::clock::UseVirtual({{2026, 12, 3, 16, 9, 0, 0, 0}, 1000});
        dump_ = root() + "/dump.txt";
        std::string shipped;
        ASSERT_TRUE(tz::machine::ReadWholeFile(std::string(TZ_BIN_DIR) + "/" + tz::text::Utf16ToUtf8(Build().dataFile),
                                               shipped));
        WriteDataFile(kX64Folder, shipped);
        tz::spooler::SetPrinterDataResponder([this](const std::u16string& value) { return Answer(value); });
    }
    void TearDown() override {
        tz::spooler::SetPrinterDataResponder(nullptr);
        tz::clock::UseReal();
        tz::user::ResetModel();
        UiTest::TearDown();
    }

    // What the test's printer does: every query is recorded; the list query
    // takes the next list text of `lists` (6007 with it in msgData, or the
    // code given), the others answer from `codes` by name, else 0.
    DWORD Answer(const std::u16string& value) {
        std::string name = tz::text::Utf16ToUtf8(value);
        const std::string prefix = Build().printer == std::u16string(u"TZ9050LB_NET") ? "NET." : "";
        EXPECT_EQ(name.rfind(prefix, 0), 0u) << name << " lacks the build's prefix";
        name = name.substr(std::min(prefix.size(), name.size()));
        Query q{name, ""};
        if (name == "RegisterFinger" || name == "DeleteSingleFinger") q.named = Setting("FINGER", name.c_str());
        queries_.push_back(q);
        if (name == "FingerName?") {
            listed_ = std::chrono::steady_clock::now();
            if (lists_.empty()) return 0;
            const auto [code, text] = lists_.front();
            lists_.erase(lists_.begin());
            WritePrivateProfileStringW(u"DRVMSG", u"msgData", tz::text::Utf8ToUtf16(text).c_str(), SettingsFile().c_str());
            return code;
        }
        if (afterQuery_) afterQuery_(name);
        for (const auto& [n, code] : codes_)
            if (n == name) return code;
        return 0;
    }

    // Shows the printer's properties on the actions; the dump they wrote.
    std::string Run(const std::string& actions) {
        tz::unidrv::UiHost& host = DefaultedUi();
        tz::user::actions::UseActions(actions + "cancel\n", dump_);
        host.ShowDeviceSheet();
        std::string text;
        tz::machine::ReadWholeFile(dump_, text);
        return text;
    }
    std::string Setting(const char* section, const char* key, const std::u16string& file) {
        WCHAR value[3000] = {};
        GetPrivateProfileStringW(tz::text::Utf8ToUtf16(section).c_str(), tz::text::Utf8ToUtf16(key).c_str(), u"<none>",
                                 value, 3000, file.c_str());
        return tz::text::Utf16ToUtf8(value);
    }
    std::string Setting(const char* section, const char* key) { return Setting(section, key, SettingsFile()); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& q : queries_) names.push_back(q.name);
        return names;
    }
    // The switch commands among them.
    std::vector<std::string> Switches() const {
        std::vector<std::string> names;
        for (const auto& q : queries_)
            if (q.name.rfind("StartFinger", 0) == 0) names.push_back(q.name);
        return names;
    }
    bool IsNet() const { return Build().printer == std::u16string(u"TZ9050LB_NET"); }

    // The items of list 1527 in the last dump (or in the one before `before`).
    static std::vector<std::string> ListItems(const std::string& dump, size_t before = std::string::npos) {
        return DumpedItems(dump, 1527, before);
    }

    std::vector<std::pair<DWORD, std::string>> lists_;
    std::vector<std::pair<std::string, DWORD>> codes_;
    std::vector<Query> queries_;
    // When the list was last asked for (a register asks for it first).
    std::chrono::steady_clock::time_point listed_;
    // Called at each query other than the list's, as the printer answers.
    std::function<void(const std::string&)> afterQuery_;

private:
    std::string dump_;
};

// The list texts that the page is given, and the names it shows in order.
TEST_P(UiFingerprintTest, TheListTextGivesTheNamesInThePrintersOrder) {
    const std::string longName(40, 'x');
    struct Case {
        DWORD code;
        std::string text;
        std::vector<std::string> shown;
    } cases[] = {
        {6007, "1,Zhang-2,Li;", {"Zhang", "Li"}},
        {6007, "Zhang-Li;", {"Zhang", "Li"}},
        {6007, "1,Zhang-2,Li", {"Zhang"}},
        {6007, "--;", {}},
        {6007, "", {}},
        {6007, "3,王芳-1,Zhang;", {"王芳", "Zhang"}},
        {6007, "1," + longName + ";", {std::string(31, 'x')}},
        {6021, "1,New;", {"Old"}},  // not the list: the list stays
        {0, "1,New;", {"Old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        queries_.clear();
        lists_ = {{6007, "1,Old;"}, {c.code, c.text}};
        // The USB build lists at log-in; the network build only on Refresh.
        const std::string dump = Run(std::string(kLogIn) + (IsNet() ? "click 1538\n" : "") + "click 1538\ndump\n");
        EXPECT_EQ(ListItems(dump), c.shown);
        EXPECT_EQ(Setting("DRVMSG", "msgCode"), "0");
        EXPECT_EQ(Setting("DRVMSG", "msgSending"), "0");
    }
}

// The checks of a name in their order; only the first failing one is shown.
TEST_P(UiFingerprintTest, RegisterChecksTheNameBeforeItIsSent) {
    const std::string twenty = "abcdefghijklmnopqrst";
    struct Case {
        std::string typed;
        std::string caption;  // empty: registered
        std::string text;
    } cases[] = {
        {"Wang-", "姓名填写错误", "姓名中不能含有\"-\"!!"},
        {"-" + twenty, "姓名填写错误", "姓名中不能含有\"-\"!!"},
        {"Wang,Li", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        {"Wang;", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        {"a=b", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        {"Wang?", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        {"Wang\tLi", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        // What code page 936 or the settings file would not carry unchanged.
        {"张😀", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        {"naïve", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        {"'q'", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        {"\"q\"", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        {"  sp", "姓名填写错误", "姓名中不能含有“,”“;”“=”“?”或控制字符!!"},
        {"s p", "", ""},
        {"'q", "", ""},
        {"lü", "", ""},
        {"", "请填写姓名", "指纹姓名不能为空!!"},
        {twenty + "u", "请重新填写姓名", "指纹姓名过长!!"},
        {"Zhang", "请重新填写姓名", "该姓名已注册!!"},
        {twenty, "", ""},
        {"zhang", "", ""},
        {"李明", "", ""},
    };
    codes_ = {{"RegisterFinger", 6177}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        queries_.clear();
        lists_ = {{6007, "1,Zhang;"}, {6007, "1,Zhang;"}, {6007, "1,Zhang;"}};
        const std::string dump = Run(std::string(kLogIn) + (IsNet() ? "click 1538\n" : "") + "type 1526 " + c.typed +
                                     "\nclick 1520\n" + (c.caption.empty() ? "await 1520\n" : "") + "dump\n" +
                                     (c.caption.empty() ? "" : "answer ok\n"));
        if (c.caption.empty()) {
            ASSERT_FALSE(queries_.empty());
            EXPECT_EQ(queries_.back().name, "RegisterFinger");
            EXPECT_EQ(queries_.back().named, c.typed) << "the name is in [FINGER] before the query";
            EXPECT_EQ(Setting("DRVMSG", "msgCode"), "6177");
            EXPECT_EQ(dump.find("\nwindow 姓名"), std::string::npos) << dump;
        } else {
            EXPECT_NE(dump.find("window " + c.caption + "\n-1\tstatic\t" + c.text + "\t"), std::string::npos) << dump;
            EXPECT_NE(Names().back(), "RegisterFinger");
        }
        EXPECT_EQ(Names().back() == "RegisterFinger" ? Names()[Names().size() - 2] : Names().back(), "FingerName?")
            << "the list is asked for first";
    }
}

TEST_P(UiFingerprintTest, DeleteOneDeleteAllAndNothingSelected) {
    codes_ = {{"DeleteSingleFinger", 6178}, {"DeleteAllFinger?", 6179}};
    // Nothing selected: the warning, no command, the exchange free again.
    lists_ = {{6007, ";"}, {6007, ";"}, {6007, ";"}};
    std::string dump = Run(std::string(kLogIn) + (IsNet() ? "click 1538\n" : "") + "click 1522\ndump\nanswer ok\n");
    EXPECT_NE(dump.find("window 未选择要删除的指纹\n-1\tstatic\t请选择需要删除的指纹\t"), std::string::npos) << dump;
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "0");
    EXPECT_EQ(Names().back(), "FingerName?") << "the list follows";
    for (const auto& q : queries_) EXPECT_NE(q.name, "DeleteSingleFinger");

    // The chosen name, then all at once without a question.
    queries_.clear();
    lists_ = {{6007, "1,Zhang-2,Li;"}, {6007, "1,Zhang;"}, {6007, ";"}};
    dump = Run(std::string(kLogIn) + (IsNet() ? "click 1538\n" : "") +
               "select 1527 1\nclick 1522\nclick 1529\nclick 1522\ndump\n");
    const std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 4u);
    const std::vector<std::string> tail(names.end() - 4, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"DeleteSingleFinger", "FingerName?", "DeleteAllFinger?", "FingerName?"}));
    EXPECT_EQ(queries_[queries_.size() - 4].named, "Li");
    EXPECT_EQ(Setting("FINGER", "DeleteSingleFinger"), "Li");
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "0") << "the list query after the delete writes 0";
    EXPECT_NE(dump.find("1527\tcombo\t\tdisabled"), std::string::npos) << "all: the list is off: " << dump;
    EXPECT_EQ(ListItems(dump), std::vector<std::string>{});
}

// The switch is sent and recorded by Save only, and only when a radio was
// picked; the network build records it in its own shared settings file.
TEST_P(UiFingerprintTest, SaveSendsAndRecordsOnlyAChangedSwitch) {
    const std::u16string usbFile = std::u16string(kProgramFolder) + u"TZ9050LB_SMD.DAT";
    std::string dump = Run(std::string(kLogIn) + "click 1523\n");
    EXPECT_EQ(Names()[0], "StartFinger=Off;") << "the log-in sends the recorded switch";
    EXPECT_EQ(Switches(), (std::vector<std::string>{"StartFinger=Off;"})) << "Save sent nothing";
    EXPECT_EQ(Setting("JobInfo", "fingerswitch"), "<none>") << "Save without a change does nothing";

    queries_.clear();
    dump = Run(std::string(kLogIn) + "click 1542\ndump\nclick 1543\nclick 1523\n");
    EXPECT_NE(dump.find("12321\tbutton\t应用(&A)\t\n"), std::string::npos) << "a picked radio enables Apply: " << dump;
    EXPECT_EQ(Switches(), (std::vector<std::string>{"StartFinger=Off;"})) << "picked and put back: nothing is sent";
    EXPECT_EQ(Setting("JobInfo", "fingerswitch"), "0");

    queries_.clear();
    dump = Run(std::string(kLogIn) + "click 1542\nclick 1523\ndump\n");
    EXPECT_EQ(Names().back(), "StartFinger=On;");
    EXPECT_EQ(Setting("JobInfo", "fingerswitch"), "1");
    if (IsNet()) {
        EXPECT_EQ(Setting("JobInfo", "fingerswitch", usbFile), "<none>") << "not the USB build's file";
    }

    queries_.clear();
    dump = Run(std::string(kLogIn) + "dump\n");
    EXPECT_EQ(Names()[0], "StartFinger=On;");
    EXPECT_NE(dump.find("1542\tradio\t开启\tchecked"), std::string::npos) << dump;
}

// Which queries the log-in, Refresh and Identify make in each build.
TEST_P(UiFingerprintTest, TheValueNamesOfTheBuild) {
    codes_ = {{"IdentifyFinger?", 6176}};
    const std::string dump = Run(std::string(kLogIn) + "click 1538\nclick 1521\nawait 1521\n");
    const std::vector<std::string> usb{"StartFinger=Off;", "FingerName?", "FingerName?", "IdentifyFinger?"};
    const std::vector<std::string> net{"StartFinger=Off;", "FingerName?", "IdentifyFinger?"};
    EXPECT_EQ(Names(), IsNet() ? net : usb) << "the prefix is checked by the printer";
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "6176");
}

// A query that fails leaves the result 0, and the list as it was.
TEST_P(UiFingerprintTest, AFailingQueryWrites0) {
    tz::spooler::SetPrinterDataResponder(nullptr);  // the queue's printer: not there
    const std::string dump = Run(std::string(kLogIn) + "click 1521\nawait 1521\nclick 1538\ndump\n");
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "0");
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "0");
    EXPECT_EQ(ListItems(dump), std::vector<std::string>{});

    tz::spooler::SetPrinterDataResponder([this](const std::u16string& value) { return Answer(value); });
    codes_ = {{"IdentifyFinger?", 6176}};
    tz::fault::Arm("GetPrinterData", ERROR_WRITE_FAULT, 1, IsNet() ? 1 : 2);
    Run(std::string(kLogIn) + "click 1521\nawait 1521\n");
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "0") << "the identify query failed";
}

// A command gives the exchange back before it writes its result, so that
// the status monitor never takes a finished command's code for one in
// flight: the first settings write after the query is the flag's (here it
// is made to fail, and the result still follows).
TEST_P(UiFingerprintTest, TheExchangeIsGivenBackBeforeTheResultIsWritten) {
    codes_ = {{"IdentifyFinger?", 6176}};
    afterQuery_ = [](const std::string& name) {
        if (name == "IdentifyFinger?") tz::fault::Arm("WritePrivateProfileString", ERROR_ACCESS_DENIED);
    };
    Run(std::string(kLogIn) + "click 1521\nawait 1521\n");
    tz::fault::ClearAll();
    EXPECT_EQ(Names().back(), "IdentifyFinger?");
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "1") << "the write that failed was the flag's";
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "6176");
}

// A msgSending "1" holds every command while it is fresh; one that stood
// longer than the bound is taken as free, and the page says so.
TEST_P(UiFingerprintTest, AMsgSendingLeftAt1ByAnotherProgram) {
    codes_ = {{"IdentifyFinger?", 6176}};
    WritePrivateProfileStringW(u"DRVMSG", u"msgSending", u"1", SettingsFile().c_str());
    WritePrivateProfileStringW(u"DRVMSG", u"msgCode", u"5", SettingsFile().c_str());
    tz::debug::StartCapture();
    const std::string wait = "wait 61000\n";  // beyond the page's bound of 60 s
    Run(std::string(kLogIn) + "click 1521\nawait 1521\nwait 30000\nclick 1521\nawait 1521\n");
    EXPECT_EQ(Names(), (std::vector<std::string>(1, "StartFinger=Off;"))) << "held: only the switch is sent";
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "5");
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "1");

    Run(std::string(kLogIn) + wait + "click 1521\nawait 1521\n");
    EXPECT_EQ(Names().back(), "IdentifyFinger?");
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "6176");
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "0");
    bool traced = false;
    for (const auto& m : tz::debug::StopCapture())
        traced = traced || m.Utf8().find("UI:  PaperQualityDlgProc - msgSending stale for ") == 0;
    EXPECT_TRUE(traced);

    // A "1" stamped at a time still to come (the clock was set back since)
    // is held from now on for the page's bound, not until that time.
    WritePrivateProfileStringW(u"DRVMSG", u"msgSending", u"1", SettingsFile().c_str());
    WritePrivateProfileStringW(u"DRVMSG", u"msgSendingTime", u"99999999999", SettingsFile().c_str());
    const size_t sent = Names().size();
    Run(std::string(kLogIn) + "click 1521\nawait 1521\n");
    EXPECT_EQ(Names().size(), sent + 1) << "held: only the switch is sent";
    Run(std::string(kLogIn) + wait + "click 1521\nawait 1521\n");
    EXPECT_EQ(Names().back(), "IdentifyFinger?");
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "0");
}

// The threads of this process, from the host's view of it.
int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// The page's buttons while a command waits for the printer and after it.
bool Disabled(const std::string& dump, int id, size_t from = 0) {
    const size_t at = dump.find("\n" + std::to_string(id) + "\t", from);
    const size_t end = dump.find('\n', at + 1);
    return at != std::string::npos && dump.substr(at, end - at).find("disabled") != std::string::npos;
}

// While the printer answers, the page serves its window with its buttons
// off; they come back as they were (the list stays off with "delete all").
TEST_P(UiFingerprintTest, ButtonsAreOffWhileTheCommandWaitsAndComeBackAsTheyWere) {
    codes_ = {{"RegisterFinger", 6177}, {"IdentifyFinger?", 6176}};
    for (const char* command : {"type 1526 Wang\nclick 1520\n", "click 1521\n"}) {
        SCOPED_TRACE(command);
        lists_ = {{6007, ";"}, {6007, ";"}, {6007, ";"}};
        const std::string dump = Run(std::string(kLogIn) + (IsNet() ? "click 1538\n" : "") + "click 1529\n" +
                                     command + "dump\nawait 1520\ndump\n");
        const size_t after = dump.rfind("window");
        ASSERT_NE(after, std::string::npos) << dump;
        for (const int id : {1520, 1521, 1522, 1523, 1526, 1538, 1539, 1542})
            EXPECT_TRUE(Disabled(dump.substr(0, after), id)) << id << " during the command: " << dump;
        for (const int id : {1520, 1521, 1522, 1523, 1526, 1538, 1539, 1542})
            EXPECT_FALSE(Disabled(dump, id, after)) << id << " after the command: " << dump;
        EXPECT_TRUE(Disabled(dump, 1527, after)) << "the list stays off with delete all";
        EXPECT_TRUE(Disabled(dump, 1126, after)) << "the log-in stays off";
    }
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "6176");
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "0");
}

// A register waiting for a finger: the window still takes the user's
// actions, and Cancel ends the sheet at once. The command goes on without
// the window, holding the exchange until the finger comes; it then gives
// the exchange back and writes the result, and the release of the plug-in
// waits for it, leaving no thread behind.
TEST_P(UiFingerprintTest, CancelWhileARegisterWaitsForTheFinger) {
    codes_ = {{"RegisterFinger", 6177}};
    lists_ = {{6007, ";"}, {6007, ";"}, {6007, ";"}};
    std::mutex lock;
    std::condition_variable laid;
    bool finger = false;
    std::chrono::steady_clock::time_point asked{};
    afterQuery_ = [&](const std::string& name) {
        if (name != "RegisterFinger") return;
        std::unique_lock<std::mutex> hold(lock);
        asked = std::chrono::steady_clock::now();
        laid.wait_for(hold, std::chrono::seconds(20), [&] { return finger; });
    };
    const int threads = ThreadCount();
    tz::unidrv::UiHost& host = DefaultedUi();
    const std::string dumpFile = root() + "/cancel-dump.txt";
    tz::user::actions::UseActions(std::string(kLogIn) + (IsNet() ? "click 1538\n" : "") +
                                      "type 1526 Wang\nclick 1520\ndump\ncancel\n",
                                  dumpFile);
    host.ShowDeviceSheet();
    const auto ended = std::chrono::steady_clock::now();
    std::string dump;
    tz::machine::ReadWholeFile(dumpFile, dump);
    EXPECT_TRUE(Disabled(dump, 1520)) << "the window answered during the wait: " << dump;
    EXPECT_TRUE(tz::user::TopLevelWindows().empty()) << "the sheet ended";
    EXPECT_LT(ended - listed_, std::chrono::seconds(1)) << "Cancel did not wait for the printer";
    {
        std::unique_lock<std::mutex> hold(lock);
        // The worker may reach the printer only after the sheet has gone.
        for (int i = 0; i < 1000 && asked == std::chrono::steady_clock::time_point{}; ++i) {
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            hold.lock();
        }
        EXPECT_NE(asked, std::chrono::steady_clock::time_point{}) << "the register was sent";
        EXPECT_EQ(Setting("DRVMSG", "msgSending"), "1") << "the command still holds the exchange";
        EXPECT_EQ(ThreadCount(), threads + 1) << "the command goes on";
        finger = true;
    }
    laid.notify_all();
    host.Unload();
    EXPECT_EQ(ThreadCount(), threads) << "no thread is left once the plug-in is released";
    ASSERT_FALSE(queries_.empty());
    EXPECT_EQ(queries_.back().name, "RegisterFinger");
    EXPECT_EQ(queries_.back().named, "Wang");
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "0");
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "6177");
}

INSTANTIATE_TEST_SUITE_P(, UiFingerprintTest, ::testing::Values(kUsbUi, kNetUi), UiBuildName);

}  // namespace
}  // namespace tz::test::ui
