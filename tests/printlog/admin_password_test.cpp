// The administrator password checks and changes, and the database password
// change that follows them (ADOOperation), on a machine with the print log
// installed; the database is read back with the sqlcipher shell.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/passwords.h"
#include "platform/jet/ado.h"
#include "platform/jet/dao.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"
#include "tests/printlog/print_log_fixture.h"
#include "ui/admin_password.h"

namespace tz::test::printlog {
namespace {

// PBKDF2-HMAC-SHA256 of "passwd" with salt "salt" and one round: the first
// 32 bytes of the RFC 7914 test vector (55 ac 04 6e ... 0d ac bc).
constexpr char kVectorHash[] =
    "PBKDF2-HMAC-SHA256:1:c2FsdA==:VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=";

class AdminPasswordTest : public PrintLogTest {
protected:
    bool Verify(const char16_t* typed) { return VerifyAdminPassword(typed) == TRUE; }
    std::vector<std::string> Traces() {
        std::vector<std::string> lines;
        for (const auto& m : tz::debug::StopCapture()) lines.push_back(m.Utf8());
        return lines;
    }
};

TEST_F(AdminPasswordTest, VerificationTable) {
    struct Case {
        std::string setdrv;  // besides the defaults
        const char16_t* typed;
        bool matches;
    };
    const std::string vector = std::string("TELEPHONENUMBER=") + kVectorHash + "\r\n";
    const std::vector<Case> cases = {
        {"", u"9518", true},  // absent: the default only
        {"", u"9519", false},
        {"", u"", false},
        {"TELEPHONENUMBER=\r\n", u"", false},  // empty is absent
        {"TELEPHONENUMBER=\r\n", u"9518", true},
        {"TELEPHONENUMBER=Abc7\r\n", u"Abc7", true},  // plain, as shipped
        {"TELEPHONENUMBER=Abc7\r\n", u"abc7", false},
        {"TELEPHONENUMBER=Abc7\r\n", u"9518", false},
        {vector, u"passwd", true},
        {vector, u"Passwd", false},
        {vector, u"PBKDF2-HMAC-SHA256:1:c2FsdA==:VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", false},
        // A hash that asks for more rounds than ten times those the package
        // writes matches nothing, at once: neither the password nor its text.
        {"TELEPHONENUMBER=PBKDF2-HMAC-SHA256:999999999:c2FsdA==:VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=\r\n",
         u"passwd", false},
        {"TELEPHONENUMBER=PBKDF2-HMAC-SHA256:6000001:c2FsdA==:VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=\r\n",
         u"PBKDF2-HMAC-SHA256:6000001:c2FsdA==:VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", false},
        // A hash form that does not parse is a plain password.
        {"TELEPHONENUMBER=PBKDF2-HMAC-SHA256:x\r\n", u"PBKDF2-HMAC-SHA256:x", true},
    };
    for (const auto& c : cases) {
        WriteDataFile(c.setdrv + kDefaults);
        EXPECT_EQ(Verify(c.typed), c.matches) << c.setdrv << " / " << tz::text::Utf16ToUtf8(c.typed);
    }
    // Neither the key nor its default: nothing matches.
    WriteDataFile("");
    EXPECT_FALSE(Verify(u"9518"));
    EXPECT_FALSE(Verify(u""));
}

TEST_F(AdminPasswordTest, DataFileOfTheStandardX86FolderWhenTheDriverFolderIsUnknown) {
    WriteMachineFile(u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\TZ9050LB_RES.DAT",
                     "[SETDRV]\r\nTELEPHONENUMBER=x86\r\n");
    tz::fault::Arm("GetPrinterDriverDirectoryW", ERROR_INVALID_ENVIRONMENT);
    EXPECT_TRUE(Verify(u"x86"));
    EXPECT_TRUE(Verify(u"9518"));  // the driver folder's default again
}

TEST_F(AdminPasswordTest, ChangeChecksInTheirOrder) {
    WriteDataFile(std::string("TELEPHONENUMBER=9518\r\nIPHONENUMBER=40392717\r\n") + kDefaults);
    struct Case {
        const char16_t* oldPassword;
        const char16_t* newPassword;
        const char16_t* repeated;
        ChangePasswordResult result;
        const char16_t* message;
    };
    const Case cases[] = {
        {u"9518", u"abcd", u"abce", kPasswordsDiffer, u"两次密码输入不一致，请重新输入"},
        {u"9519", u"abcd", u"abce", kOldPasswordWrong, u"原始密码错误，请重新输入"},
        {u"9518", u"", u"", kNewPasswordEmpty, u"新密码不能为空，请重新输入"},
        {u"", u"", u"", kOldPasswordWrong, u"原始密码错误，请重新输入"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChangeAdminPassword(c.oldPassword, c.newPassword, c.repeated), c.result);
        EXPECT_EQ(std::u16string(ChangePasswordMessage(c.result)), c.message);
    }
    // Nothing was changed by a refused change.
    EXPECT_EQ(Stored(u"TELEPHONENUMBER"), u"9518");
    EXPECT_EQ(Stored(u"IPHONENUMBER"), u"40392717");
    EXPECT_TRUE(OpensWith(kShippedPassword));
}

TEST_F(AdminPasswordTest, ChangeMovesTheDatabaseAndTheNextChangeStartsFromIt) {
    WriteDataFile(kDefaults);  // neither password stored: both defaults
    tz::debug::StartCapture();
    ASSERT_EQ(ChangeAdminPassword(u"9518", u"a]b;c'd\"e", u"a]b;c'd\"e"), kPasswordChanged);
    EXPECT_EQ(std::u16string(ChangePasswordMessage(kPasswordChanged)), u"密码修改成功");
    EXPECT_EQ(Traces(), (std::vector<std::string>{"UI:  ADOOperation() entry.\r\n", "UI:  ADOOperation() 1.\r\n",
                                                  "UI:  ADOOperation() Leave.\r\n"}));
    const std::u16string hash = Stored(u"TELEPHONENUMBER");
    EXPECT_TRUE(IsAdminHashForm(hash)) << tz::text::Utf16ToUtf8(hash);
    EXPECT_EQ(hash.find(u"a]b"), std::u16string::npos);
    EXPECT_TRUE(Verify(u"a]b;c'd\"e"));
    EXPECT_FALSE(Verify(u"9518"));
    const std::u16string stored = Stored(u"IPHONENUMBER");
    EXPECT_EQ(stored.rfind(u"PROTECTED:", 0), 0u);
    EXPECT_EQ(stored.find(u"a]b"), std::u16string::npos);
    EXPECT_TRUE(OpensWith("a]b;c'd\"e"));
    EXPECT_FALSE(OpensWith(kShippedPassword));

    ASSERT_EQ(ChangeAdminPassword(u"a]b;c'd\"e", u"第二个", u"第二个"), kPasswordChanged);
    EXPECT_TRUE(OpensWith("第二个"));
    EXPECT_TRUE(Verify(u"第二个"));
    std::u16string current;
    EXPECT_TRUE(ReadDatabasePassword(DataFile(), current));
    EXPECT_EQ(current, u"第二个");
}

TEST_F(AdminPasswordTest, DatabaseThatCannotBeChangedKeepsItsRecordedPassword) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"database missing", [] { ASSERT_TRUE(DeleteFileW(kDatabase)); }},
        {"no PrintLog", [this] { WriteMachineFile(kSettingsFile, "[FAX]\r\n"); }},
        {"wrong recorded password", [this] {
             WriteDataFile(std::string("IPHONENUMBER=40392718\r\n") + kDefaults);
         }},
        {"no ADO", [] {
             tz::fault::Arm("CoCreateInstance", static_cast<DWORD>(REGDB_E_CLASSNOTREG));
         }},
        {"the change fails", [] { tz::fault::Arm("AlterDatabasePassword", ERROR_DISK_FULL); }},
        // The record of the new password is written before the change; when
        // it cannot be, the database is not changed.
        {"the record fails", [] {
             tz::fault::Arm("WritePrivateProfileString", ERROR_ACCESS_DENIED, 1, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Install();
        c.arrange();
        const std::u16string before = Stored(u"IPHONENUMBER");
        EXPECT_EQ(ChangeAdminPassword(u"9518", u"new1", u"new1"), kPasswordChanged);
        tz::fault::ClearAll();
        EXPECT_TRUE(Verify(u"new1"));
        EXPECT_EQ(Stored(u"IPHONENUMBER"), before);
        if (std::string(c.what) != "database missing") {
            EXPECT_TRUE(OpensWith(kShippedPassword));
        }
    }
}

TEST_F(AdminPasswordTest, DatabaseHeldOpenByTheRecorder) {
    CDaoDatabase held;
    held.Open(kDatabase, FALSE, FALSE, u";pwd=40392717");
    tz::debug::StartCapture();
    EXPECT_FALSE(ADOOperation(u"new1"));
    EXPECT_EQ(Traces(), (std::vector<std::string>{"UI:  ADOOperation() entry.\r\n", "UI:  ADOOperation() Leave.\r\n"}));
    held.Close();
    EXPECT_EQ(Stored(u"IPHONENUMBER"), u"40392717");
    EXPECT_TRUE(OpensWith(kShippedPassword));
    EXPECT_TRUE(ADOOperation(u"new1"));
    EXPECT_TRUE(OpensWith("new1"));
}

TEST_F(AdminPasswordTest, FailedStoreKeepsTheOldAdministratorPassword) {
    WriteDataFile(std::string("TELEPHONENUMBER=9518\r\n") + kDefaults);
    tz::fault::Arm("WritePrivateProfileString", ERROR_ACCESS_DENIED);
    EXPECT_EQ(ChangeAdminPassword(u"9518", u"new1", u"new1"), kPasswordNotStored);
    EXPECT_NE(std::u16string(ChangePasswordMessage(kPasswordNotStored)), u"密码修改成功");
    EXPECT_TRUE(Verify(u"9518"));
    EXPECT_FALSE(Verify(u"new1"));
    EXPECT_TRUE(OpensWith(kShippedPassword));
}

}  // namespace
}  // namespace tz::test::printlog
