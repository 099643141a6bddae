// The rows the recorder keeps for a later run, recorded in this process: a
// kept row the database refuses is set aside and later rows go in; a
// pending file that cannot be rewritten never gets a row added twice; the
// kept values are not in clear text, and a file of clear values is still
// taken.
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/jet/dao.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "printlog/print_log_record.h"
#include "tests/printlog/print_log_fixture.h"

namespace tz::test::printlog {
namespace {

constexpr char16_t kPending[] = u"C:\\PrintLog\\TZ9050LB_PLg.MDB.pending";

class KeptRowsTest : public PrintLogTest {
protected:
    void TearDown() override {
        tz::fault::ClearAll();
        PrintLogTest::TearDown();
    }
    // Records the job of this document; the exit code of the run, its traces.
    int Record(const std::string& document, std::string* traces = nullptr) {
        WriteMachineFile(kSettingsFile, "[FAX]\r\nPrintLog=C:\\PrintLog\\TZ9050LB_PLg.MDB\r\n[PRINT]\r\n"
                                        "UserName=Zhang\r\nstrDocmentName=" +
                                            tz::text::Utf16ToCp936(tz::text::Utf8ToUtf16(document)) +
                                            "\r\nPageNum=1\r\n");
        tz::debug::StartCapture();
        WritePrintLogRecord();
        std::string said;
        for (const auto& m : tz::debug::StopCapture()) said += m.Utf8();
        if (traces) *traces = said;
        return PrintLogExitCodeOfRun();
    }
    // Records while another connection holds the database: the row is kept.
    void RecordKept(const std::string& document) {
        CDaoDatabase held;
        held.Open(kDatabase, TRUE, FALSE, u";pwd=40392717");
        ASSERT_EQ(Record(document), kPrintLogKeptPending);
    }
    std::vector<std::string> Documents() {
        const auto read = QueryWithShell(DatabaseHost(), kShippedPassword, "SELECT \"文件名\" FROM PRINTDOC");
        EXPECT_TRUE(read.ok);
        return read.rows;
    }
    std::string PendingBytes() const {
        std::string bytes;
        tz::machine::ReadWholeFile(tz::machine::HostPath(kPending), bytes);
        return bytes;
    }
    std::vector<std::string> PendingSections() const {
        WCHAR names[4096] = {};
        const DWORD n = GetPrivateProfileSectionNamesW(names, 4096, kPending);
        std::vector<std::string> sections;
        for (const WCHAR* p = names; p < names + n && *p; p += tz::text::WideLength(p) + 1)
            sections.push_back(tz::text::Utf16ToUtf8(p));
        return sections;
    }
};

TEST_F(KeptRowsTest, AKeptRowTheDatabaseRefusesIsSetAsideAndLaterRowsGoIn) {
    ASSERT_TRUE(QueryWithShell(DatabaseHost(), kShippedPassword,
                               "CREATE TRIGGER refuse BEFORE INSERT ON PRINTDOC WHEN NEW.\"文件名\" = 'refused' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .ok);
    RecordKept("refused");
    RecordKept("kept");
    std::string traces;
    EXPECT_EQ(Record("second", &traces), kPrintLogKeptPending);
    EXPECT_NE(traces.find("the kept row of \"refused\" is refused by the database: set aside in "
                          "C:\\PrintLog\\TZ9050LB_PLg.MDB.pending as [Refused1]"),
              std::string::npos)
        << traces;
    EXPECT_EQ(Documents(), (std::vector<std::string>{"kept", "second"}));
    EXPECT_EQ(PendingSections(), std::vector<std::string>{"Refused1"});

    EXPECT_EQ(Record("third", &traces), kPrintLogRecorded) << traces;
    EXPECT_EQ(Documents(), (std::vector<std::string>{"kept", "second", "third"}));
    // The set-aside row waits for a person, whatever the database takes.
    RecordKept("fourth");
    EXPECT_EQ(PendingSections(), (std::vector<std::string>{"Refused1", "Row1"}));
    EXPECT_EQ(Record("fifth"), kPrintLogRecorded);
    EXPECT_EQ(Documents(), (std::vector<std::string>{"kept", "second", "third", "fourth", "fifth"}));
    EXPECT_EQ(PendingSections(), std::vector<std::string>{"Refused1"});

    // A database that refuses everything: nothing is set aside, all waits.
    ASSERT_TRUE(QueryWithShell(DatabaseHost(), kShippedPassword,
                               "CREATE TRIGGER refuse_all BEFORE INSERT ON PRINTDOC "
                               "BEGIN SELECT RAISE(ABORT, 'full'); END")
                    .ok);
    RecordKept("sixth");
    EXPECT_EQ(Record("seventh"), kPrintLogKeptPending);
    EXPECT_EQ(PendingSections(), (std::vector<std::string>{"Refused1", "Row1", "Row2"}));
}

TEST_F(KeptRowsTest, APendingFileThatCannotBeRewrittenNeverGetsARowAddedTwice) {
    RecordKept("first");
    RecordKept("second");
    const std::string kept = PendingBytes();
    // Every rewrite of the pending file fails in the next run.
    tz::fault::Arm("WritePrivateProfileString", ERROR_ACCESS_DENIED, 1000);
    std::string traces;
    EXPECT_EQ(Record("third", &traces), kPrintLogKeptPending);
    EXPECT_NE(traces.find("the kept rows stay in C:\\PrintLog\\TZ9050LB_PLg.MDB.pending: the file cannot be "
                          "rewritten (5)"),
              std::string::npos)
        << traces;
    tz::fault::ClearAll();
    EXPECT_EQ(Documents(), std::vector<std::string>{"third"});
    EXPECT_EQ(PendingBytes(), kept);

    EXPECT_EQ(Record("fourth"), kPrintLogRecorded);
    EXPECT_EQ(Documents(), (std::vector<std::string>{"third", "first", "second", "fourth"}));
    EXPECT_EQ(::access(tz::machine::HostPath(kPending).c_str(), F_OK), -1);

    // The file fails after the first kept row left it: that row is in the
    // database once, the second stays kept.
    RecordKept("fifth");
    RecordKept("sixth");
    tz::fault::Arm("WritePrivateProfileString", ERROR_DISK_FULL, 1000, 1);
    EXPECT_EQ(Record("seventh"), kPrintLogKeptPending);
    tz::fault::ClearAll();
    EXPECT_EQ(Record("eighth"), kPrintLogRecorded);
    EXPECT_EQ(Documents(), (std::vector<std::string>{"third", "first", "second", "fourth", "fifth", "seventh",
                                                     "sixth", "eighth"}));
}

TEST_F(KeptRowsTest, KeptValuesAreProtectedAndClearOnesOfAnOlderFileAreTaken) {
    RecordKept("周报 of Zhang");
    const std::string bytes = PendingBytes();
    ASSERT_FALSE(bytes.empty());
    for (const char* clear : {"Zhang", "\xD6\xDC\xB1\xA8"})
        EXPECT_EQ(bytes.find(clear), std::string::npos) << clear << " in\n" << bytes;
    EXPECT_NE(bytes.find("PROTECTED:"), std::string::npos) << bytes;

    // A row kept in clear text by an older recorder goes in as it is.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Row2", u"UserName", u"\"Li \"", kPending));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Row2", u"strDocmentName", u"\"old\"", kPending));
    EXPECT_EQ(Record("new"), kPrintLogRecorded);
    EXPECT_EQ(Documents(), (std::vector<std::string>{"周报 of Zhang", "old", "new"}));
    const auto users = QueryWithShell(DatabaseHost(), kShippedPassword, "SELECT \"用户名\" FROM PRINTDOC");
    EXPECT_EQ(users.rows, (std::vector<std::string>{"Zhang", "Li ", "Zhang"}));
}

// The kept rows are readable by the machine's user only: from the first
// row on, through every rewrite, and an older file that others could read
// is made so at its next rewrite.
TEST_F(KeptRowsTest, ThePendingFileIsTheUsersAlone) {
    const auto mode = [] {
        struct stat st {};
        EXPECT_EQ(::stat(tz::machine::HostPath(kPending).c_str(), &st), 0);
        return st.st_mode & 0777;
    };
    RecordKept("first");
    EXPECT_EQ(mode(), 0600u) << "written";
    RecordKept("second");
    EXPECT_EQ(mode(), 0600u) << "rewritten";
    ASSERT_TRUE(WritePrivateProfileStringW(u"Row9", u"UserName", u"\"Li\"", kPending));
    EXPECT_EQ(mode(), 0600u) << "rewritten by the profile";

    ASSERT_EQ(::chmod(tz::machine::HostPath(kPending).c_str(), 0644), 0);
    RecordKept("third");
    EXPECT_EQ(mode(), 0600u) << "an older file that others could read";
    EXPECT_EQ(PendingSections(), (std::vector<std::string>{"Row1", "Row2", "Row9", "Row10"}));
}

}  // namespace
}  // namespace tz::test::printlog
