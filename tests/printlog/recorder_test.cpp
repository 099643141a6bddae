// The print log recorder run as a process against a machine root: a printed
// job becomes one row that the sqlcipher shell reads back; the values of
// [PRINT] as they are stored; a changed database password; failures that
// exit non-zero with the row kept for the next run; recorders at once.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/passwords.h"
#include "platform/jet/ado.h"
#include "platform/jet/dao.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/mutex.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "tests/printlog/print_log_fixture.h"

namespace tz::test::printlog {
namespace {

// The recorder binary, run as its own process by Record and by the concurrent tests.
const std::string kRecorder = TZ_BIN_DIR "/TZ9050LB_EXEPrintLog.DLL";

class RecorderTest : public PrintLogTest {
protected:
    std::string DebugFile() const { return root() + "/debug.txt"; }
    // Each run writes its traces to debug.txt in the machine root. The tests below expect status 0
    // when the row went in, 1 when it was kept for the next run, and 2 when no database is named.
    int Record() { return RunProcess({kRecorder}, root(), DebugFile()).status; }
    std::string Debug() const {
        std::string bytes;
        tz::machine::ReadWholeFile(DebugFile(), bytes);
        return bytes;
    }
    // [PRINT] as the rendering plug-in and the language monitor leave it:
    // code page 936 text; keys "" are not written.
    void WritePrint(const std::vector<std::pair<std::string, std::string>>& keys) {
        // The whole settings file is rewritten, so only [FAX] PrintLog and the given keys remain
        // and any earlier [PRINT] values are gone.
        std::string section = "[FAX]\r\nPrintLog=C:\\PrintLog\\TZ9050LB_PLg.MDB\r\n[PRINT]\r\n";
        for (const auto& [key, value] : keys)
            section += key + "=" + tz::text::Utf16ToCp936(tz::text::Utf8ToUtf16(value)) + "\r\n";
        WriteMachineFile(kSettingsFile, section);
    }
    void WriteJob(const std::string& document, const std::string& pages = "2") {
        WritePrint({{"strDocmentName", document},
                    {"ComputerName", "KESTRO-PC"},
                    {"strPrintTime", "2026年03月02日 10时05分09秒"},
                    {"PageNum", pages},
                    {"Copies", "1"},
                    {"UserName", "张三"},
                    {"PrintResult", "OK"}});
    }
    std::vector<std::string> RowsNow() {
        // Read with the shipped key; a test whose database password changed reads through Rows
        // with its own key instead.
        const auto read = Rows(kShippedPassword);
        EXPECT_TRUE(read.ok);
        return read.rows;
    }
    // Rows the recorder could not insert are kept in this file beside the database; when it is
    // absent, nothing waits.
    std::string PendingHost() const { return DatabaseHost() + ".pending"; }
    bool PendingExists() const { return ::access(PendingHost().c_str(), F_OK) == 0; }
};

TEST_F(RecorderTest, PrintedJobBecomesARow) {
    const std::string image = root() + "/周报.pbm";
    std::ofstream(image) << "P1\n3 2\n1 0 0\n0 0 1\n";
    // Two images printed with three copies, so the row should show 2 pages and 3 copies.
    const auto printed = RunProcess({TZ_BIN_DIR "/tz9050lb", "print", "-o", root() + "/job.prn", "--copies", "3",
                                     image, image},
                                    root(), "");
    ASSERT_EQ(printed.status, 0) << printed.out;
    // The language monitor's part: the job's owner and the outcome it saw.
    ASSERT_TRUE(WritePrivateProfileStringA("PRINT", "UserName", "user", "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\"
                                                                        "TZ9050LB_SMD.DAT"));
    ASSERT_TRUE(WritePrivateProfileStringA("PRINT", "PrintResult", "Printed",
                                           "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT"));
    EXPECT_EQ(Record(), 0) << Debug();

    const auto rows = RowsNow();
    ASSERT_EQ(rows.size(), 1u);
    // The columns in order are user, computer, document, print time, pages, copies and result. The
    // time is the one the print run wrote, so only its form is matched.
    const std::regex row("user\\|KESTRO-PC\\|周报\\.pbm\\|\\d{4}年\\d{2}月\\d{2}日 \\d{2}时\\d{2}分\\d{2}秒\\|2\\|3\\|Printed");
    EXPECT_TRUE(std::regex_match(rows[0], row)) << rows[0];
    // A recorded row leaves no pending file behind.
    EXPECT_FALSE(PendingExists());
}

TEST_F(RecorderTest, ValuesAsStored) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;
        std::string row;
    };
    // 300 characters, of which the stored row keeps the first 259.
    const std::string longName(300, 'n');
    // Keys that are not written come back empty for texts and 0 for numbers. A PageNum that is not
    // a number reads as 0, while a negative Copies is kept as -2.
    const std::vector<Case> cases = {
        {"the five keys of the plug-in only",
         {{"strDocmentName", "doc"}, {"ComputerName", "PC"}, {"strPrintTime", "t"}, {"PageNum", "12"},
          {"Copies", "3"}},
         "|PC|doc|t|12|3|"},
        {"PageNum not a number", {{"PageNum", "x"}, {"Copies", "-2"}}, "||||0|-2|"},
        {"a document name of 300 characters", {{"strDocmentName", longName}}, "||" + longName.substr(0, 259) + "||0|0|"},
        {"texts that would break statement text",
         {{"UserName", "o'brien"}, {"strDocmentName", "a]b;c\"d"}, {"PrintResult", "'); DROP TABLE PRINTDOC; --"}},
         "o'brien||a]b;c\"d||0|0|'); DROP TABLE PRINTDOC; --"},
    };
    // The database is not reinstalled between cases, so each run adds one row and only the newest
    // row is compared.
    size_t expected = 0;
    for (const auto& c : cases) {
        WritePrint(c.keys);
        EXPECT_EQ(Record(), 0) << c.what << "\n" << Debug();
        const auto rows = RowsNow();
        ASSERT_EQ(rows.size(), ++expected) << c.what;
        EXPECT_EQ(rows.back(), c.row) << c.what;
    }
}

TEST_F(RecorderTest, ChangedDatabasePasswordIsFollowed) {
    {
        // Opens the database exclusively with the shipped password and changes the password to a
        // value holding ';', '=' and ']', which are characters with a meaning in connection
        // strings.
        void* p = nullptr;
        CoInitialize(nullptr);
        ASSERT_EQ(CoCreateInstance(CLSID_Connection, nullptr, CLSCTX_ALL, IID__Connection, &p), S_OK);
        auto* c = static_cast<_Connection*>(p);
        c->put_Provider(kJetProvider);
        c->put_Mode(adModeShareExclusive);
        c->put_Property(kDataSourceProperty, kDatabase);
        c->put_Property(kDatabasePasswordProperty, u"40392717");
        ASSERT_EQ(c->Open(u"", u"", u"", 0), S_OK);
        const LPCWSTR values[2] = {u"n;pwd=x]", u"40392717"};
        // The first bound value is the new password and the second is the old one.
        ASSERT_EQ(c->Execute(u"ALTER DATABASE PASSWORD ? ?", values, 2, nullptr, adCmdText, nullptr), S_OK);
        c->Release();
        CoUninitialize();
    }
    std::u16string stored;
    // IPHONENUMBER gets the new password in its protected form, the form ChangeAdminPassword
    // stores; the recorder must read it back from there.
    ASSERT_TRUE(ProtectDatabasePassword(u"n;pwd=x]", stored));
    WriteDataFile("IPHONENUMBER=" + tz::text::Utf16ToUtf8(stored) + "\r\n" + kDefaults);
    WriteJob("after the change");
    EXPECT_EQ(Record(), 0) << Debug();
    // The row is read back with the new key.
    const auto read = Rows("n;pwd=x]");
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.rows[0], "张三|KESTRO-PC|after the change|2026年03月02日 10时05分09秒|2|1|OK");
}

TEST_F(RecorderTest, NoDatabasePathFailsLoudly) {
    // There is no [FAX] section, so the recorder has no database path.
    WriteMachineFile(kSettingsFile, "[PRINT]\r\nstrDocmentName=lost\r\n");
    EXPECT_EQ(Record(), 2);
    EXPECT_NE(Debug().find("ERROR PRINTLOG:  no print log database"), std::string::npos) << Debug();
    // Nothing reached the shipped database either.
    EXPECT_TRUE(RowsNow().empty());
}

TEST_F(RecorderTest, UnrecordedRowsWaitForTheNextRun) {
    // A wrong recorded password, then the database held for exclusive use.
    WriteDataFile(std::string("IPHONENUMBER=wrong\r\n") + kDefaults);
    WriteJob("first");
    // Exit 1, and the row waits in the pending file.
    EXPECT_EQ(Record(), 1);
    EXPECT_NE(Debug().find("Not a valid password"), std::string::npos) << Debug();
    EXPECT_TRUE(PendingExists());

    // The password is right again, but the next run finds the database held open exclusively by
    // this test, so that row is kept too.
    WriteDataFile(std::string("IPHONENUMBER=40392717\r\n") + kDefaults);
    WriteJob("say \"hi\"");
    {
        CDaoDatabase held;
        held.Open(kDatabase, TRUE, FALSE, u";pwd=40392717");
        EXPECT_EQ(Record(), 1);
    }
    // Closing the hold does not bring either kept row into the database.
    EXPECT_TRUE(RowsNow().empty());

    WriteJob("third");
    // This run inserts the kept rows first, in the order they were kept, then its own row, and
    // removes the pending file. The quotes in the second document survive the round trip.
    EXPECT_EQ(Record(), 0) << Debug();
    const auto rows = RowsNow();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "张三|KESTRO-PC|first|2026年03月02日 10时05分09秒|2|1|OK");
    EXPECT_EQ(rows[1], "张三|KESTRO-PC|say \"hi\"|2026年03月02日 10时05分09秒|2|1|OK");
    EXPECT_EQ(rows[2], "张三|KESTRO-PC|third|2026年03月02日 10时05分09秒|2|1|OK");
    EXPECT_FALSE(PendingExists());
}

TEST_F(RecorderTest, SecondRecorderWaitsForTheFirst) {
    WriteJob("waited");
    // This test plays the first recorder: it holds the mutex while the
    // second starts.
    HANDLE first = CreateMutexW(nullptr, TRUE, u"TZ9050LB_EXEPrintLog.DLL");
    ASSERT_NE(first, nullptr);
    // The second recorder shares this root and debug.txt.
    const int pid = StartProcess({kRecorder}, root(), DebugFile());
    ASSERT_GT(pid, 0);
    ::usleep(400 * 1000);
    // After 400 ms the recorder is still waiting for the mutex and has added nothing.
    EXPECT_TRUE(RowsNow().empty());
    // Releasing before the wait lets the recorder take the mutex and finish; waiting first would
    // block both the test and the recorder.
    ReleaseMutex(first);
    EXPECT_EQ(WaitProcess(pid), 0) << Debug();
    CloseHandle(first);
    EXPECT_EQ(RowsNow().size(), 1u);
    // The recorder that had to wait reports it in its traces.
    EXPECT_NE(Debug().find("PRINTLOG:  another recorder runs; waiting for it"), std::string::npos) << Debug();
}

TEST_F(RecorderTest, RecordersAtOnceBothRecord) {
    WriteJob("together");
    std::vector<int> pids;
    // Four recorders start on the same [PRINT] job with no delay between them.
    for (int i = 0; i < 4; ++i) pids.push_back(StartProcess({kRecorder}, root(), DebugFile()));
    for (const int pid : pids) EXPECT_EQ(WaitProcess(pid), 0) << Debug();
    // One row per recorder: none lost and none doubled.
    EXPECT_EQ(RowsNow().size(), 4u);
}

TEST_F(RecorderTest, NetworkBuildUsesItsOwnFiles) {
    std::string bytes;
    // The network build uses a database, settings file and data file of its own, each named with
    // _NET_, and here the database is placed under D:\Log.
    ASSERT_TRUE(tz::machine::ReadWholeFile(TZ_BIN_DIR "/TZ9050LB_NET_PLg.MDB", bytes));
    WriteMachineFile(u"D:\\Log\\TZ9050LB_NET_PLg.MDB", bytes);
    WriteMachineFile(u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_NET_SMD.DAT",
                     "[FAX]\r\nPrintLog=D:\\Log\\TZ9050LB_NET_PLg.MDB\r\n[PRINT]\r\nstrDocmentName=net\r\n");
    // This data file holds only the defaults, so no stored database password applies and the
    // database opens with the shipped one.
    WriteMachineFile(tz::machine::DriverDirectory(tz::machine::DefaultEnvironment()) + u"\\3\\TZ9050LB_NET_RES.DAT",
                     std::string("[SETDRV]\r\n") + kDefaults);
    EXPECT_EQ(RunProcess({TZ_BIN_DIR "/TZ9050LB_NET_EXEPrintLog.DLL"}, root(), DebugFile()).status, 0) << Debug();
    const auto read = QueryWithShell(tz::machine::HostPath(u"D:\\Log\\TZ9050LB_NET_PLg.MDB"), kShippedPassword,
                                     "SELECT * FROM PRINTDOC");
    ASSERT_TRUE(read.ok);
    // A job with only a document name gives empty texts and zero counts.
    EXPECT_EQ(read.rows, std::vector<std::string>{"||net||0|0|"});
    EXPECT_TRUE(RowsNow().empty());  // the USB build's log is untouched
}

}  // namespace
}  // namespace tz::test::printlog
