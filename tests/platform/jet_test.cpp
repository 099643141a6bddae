// The database engine under ADO and DAO, on the shipped template: the
// password as the key (the sqlcipher shell reads what was written), values
// and passwords that would break statement text, the exclusive open, the
// password change, and the errors as the callers see them.
#include <gtest/gtest.h>

#include <string>

#include "platform/jet/ado.h"
#include "platform/jet/dao.h"
#include "platform/jet/jet_database.h"
#include "platform/machine/machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/processes.h"

namespace {

// The path inside the machine. SetUp copies the shipped template there before each test, so a test
// that rekeys, adds rows or writes damaged bytes does not reach the next one.
constexpr const char16_t* kDatabase = u"C:\\PrintLog\\TZ9050LB_PLg.MDB";
// The DAO connect string for the shipped password. The same digits minus the last one serve as the
// wrong password throughout.
constexpr const char16_t* kShipped = u";pwd=40392717";
// Brackets, a semicolon, both quotes and a space: each would end or split a password pasted into
// statement text. It is the same value as awkward in PasswordChangeIsARekeyWithValues, here as
// bytes for the shell.
constexpr const char* kAwkward = "a]b;c'd\"e [x]";

class JetTest : public tz::test::MachineTest {
protected:
    // CoInitialize comes after the copy because ADO's CoCreateInstance needs it. TearDown undoes
    // the steps in reverse order.
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        std::string bytes;
        ASSERT_TRUE(tz::machine::ReadWholeFile(TZ_BIN_DIR "/TZ9050LB_PLg.MDB", bytes));
        WriteMachineFile(kDatabase, bytes);
        CoInitialize(nullptr);
    }
    void TearDown() override {
        CoUninitialize();
        tz::test::MachineTest::TearDown();
    }
    std::string Host() const { return tz::machine::HostPath(kDatabase); }

    // Opens the database and a dynaset, and turns any CDaoException into its m_scode. Both objects
    // are destroyed inside the try, so every test that calls it leaves no connection open.
    HRESULT DaoError(const char16_t* connect, const char16_t* query = u"Select * from PRINTDOC") {
        try {
            CDaoDatabase db;
            db.Open(kDatabase, FALSE, FALSE, connect);
            CDaoRecordset rs(&db);
            rs.Open(dbOpenDynaset, query);
        } catch (const CDaoException& e) {
            return e.m_scode;
        }
        return S_OK;
    }

    // An ADO connection opened with the given mode and password.
    _Connection* Connect(LONG mode, const char16_t* password, HRESULT& hr) {
        _Connection* c = nullptr;
        hr = CoCreateInstance(CLSID_Connection, nullptr, CLSCTX_ALL, IID__Connection, reinterpret_cast<void**>(&c));
        if (FAILED(hr)) return nullptr;
        c->put_Provider(kJetProvider);
        c->put_Mode(mode);
        c->put_Property(kDataSourceProperty, kDatabase);
        c->put_Property(kDatabasePasswordProperty, password);
        hr = c->Open(u"", u"", u"", 0);
        return c;
    }
};

TEST_F(JetTest, RowsAreStoredAsBoundTextUnderTheKey) {
    {
        CDaoDatabase db;
        db.Open(kDatabase, FALSE, FALSE, kShipped);
        CDaoRecordset rs(&db);
        // Lowercase keywords, a double space, a bracketed table and a trailing semicolon, all
        // accepted as the same query.
        rs.Open(dbOpenDynaset, u"select *  FROM [PRINTDOC];");
        rs.AddNew();
        // Text that would end the statement if it were spliced in. The shell read below finds it
        // stored unchanged, and the table still exists.
        rs.SetFieldValue(u"用户名", u"x'); DROP TABLE PRINTDOC; --");
        rs.SetFieldValue(u"文件名", u"a]b;c'd\"e");
        rs.SetFieldValue(u"打印页数", u"12");
        rs.Update();
        // A row begun and not stored is dropped when the recordset goes.
        rs.AddNew();
        rs.SetFieldValue(u"用户名", u"dropped");
    }
    // The sqlcipher shell opens the file with the password as its key. Its answer separates the
    // fields with "||".
    const auto read = tz::test::QueryWithShell(Host(), "40392717", "SELECT * FROM PRINTDOC");
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.rows[0], "x'); DROP TABLE PRINTDOC; --||a]b;c'd\"e||12||");
    // Without the key the file is not readable.
    EXPECT_FALSE(tz::test::QueryWithShell(Host(), "", "SELECT * FROM PRINTDOC").ok);
}

TEST_F(JetTest, DaoErrors) {
    // A password one digit short and an empty connect string both fail as authentication. A DSN is
    // refused as not supported, an unknown table as no table, and a second statement as errors in
    // the command.
    EXPECT_EQ(DaoError(u";pwd=4039271"), DB_SEC_E_AUTH_FAILED);
    EXPECT_EQ(DaoError(u""), DB_SEC_E_AUTH_FAILED);
    EXPECT_EQ(DaoError(u"DSN=x"), DB_E_NOTSUPPORTED);
    EXPECT_EQ(DaoError(kShipped, u"Select * from PRINTLOG"), DB_E_NOTABLE);
    EXPECT_EQ(DaoError(kShipped, u"Select * from PRINTDOC; DROP TABLE PRINTDOC"), DB_E_ERRORSINCOMMAND);
    EXPECT_EQ(DaoError(kShipped), S_OK);

    CDaoDatabase db;
    db.Open(kDatabase, FALSE, FALSE, kShipped);
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"Select * from PRINTDOC");
    // Setting a field before AddNew throws.
    EXPECT_THROW(rs.SetFieldValue(u"用户名", u"u"), CDaoException);  // no AddNew
    rs.AddNew();
    try {
        // Columns are matched by the table's own Chinese names. An English name is reported as a
        // bad column id.
        rs.SetFieldValue(u"UserName", u"u");
        ADD_FAILURE() << "an unknown column was set";
    } catch (const CDaoException& e) {
        EXPECT_EQ(e.m_scode, DB_E_BADCOLUMNID);
    }

    CDaoDatabase missing;
    try {
        // A missing file surfaces as the Win32 file-not-found code wrapped in an HRESULT.
        missing.Open(u"C:\\PrintLog\\none.MDB", FALSE, FALSE, kShipped);
        ADD_FAILURE() << "a missing file opened";
    } catch (const CDaoException& e) {
        EXPECT_EQ(e.m_scode, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
}

// A file that is no keyed database (cut short, its first page cut, zeros, an
// unkeyed file, text) is reported as damaged, whatever the password; a
// whole keyed file opened with another password stays a wrong password.
TEST_F(JetTest, DamagedFileIsNoWrongPassword) {
    std::string shipped;
    ASSERT_TRUE(tz::machine::ReadWholeFile(Host(), shipped));
    // The shipped file is a whole number of 512-byte blocks, so the cuts at 500 and 1000 bytes
    // leave partial files.
    ASSERT_EQ(shipped.size() % 512, 0u);
    std::string unkeyed(1024, '\0');
    // A 1024-byte file that begins with the plain SQLite header, terminator included, and is zero
    // after it.
    unkeyed.replace(0, 16, std::string("SQLite format 3\0", 16));
    const std::pair<const char*, std::string> damaged[] = {
        {"cut to 500 bytes", shipped.substr(0, 500)},
        {"its first page cut", shipped.substr(0, 1000)},
        {"two pages of zeros", std::string(8192, '\0')},
        {"an unkeyed file", unkeyed},
        {"text", "not a database\r\n"},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        WriteMachineFile(kDatabase, bytes);
        // The right password and a wrong one give the same damaged-file error, so damage is never
        // taken for a wrong password.
        for (const char16_t* connect : {kShipped, u";pwd=4039271"}) {
            try {
                CDaoDatabase db;
                db.Open(kDatabase, FALSE, FALSE, connect);
                ADD_FAILURE() << "a damaged file opened";
            } catch (const CDaoException& e) {
                EXPECT_EQ(e.m_scode, E_FAIL);
                // The description begins with the machine path of the file, not the host path.
                const std::u16string said = u"Unrecognized database format 'C:\\PrintLog\\TZ9050LB_PLg.MDB'.";
                EXPECT_EQ(e.m_strDescription.substr(0, said.size()), said);
            }
        }
    }
    // Another password on the whole keyed file.
    WriteMachineFile(kDatabase, shipped);
    // After the whole file is put back, the wrong password is again an authentication failure, not
    // damage.
    EXPECT_EQ(DaoError(u";pwd=4039271"), DB_SEC_E_AUTH_FAILED);
}

TEST_F(JetTest, ExclusiveOpenExcludesEveryOtherConnection) {
    HRESULT hr = S_OK;
    // Denying both read and write counts as exclusive: a DAO open and a second exclusive
    // connection both meet a sharing violation.
    _Connection* exclusive = Connect(adModeShareDenyRead | adModeShareDenyWrite, u"40392717", hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(DaoError(kShipped), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    _Connection* second = Connect(adModeShareExclusive, u"40392717", hr);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    // Connect hands back the object even after a failed Open, so it is released here.
    second->Release();
    // Closing the exclusive connection ends the exclusion before the shared part begins.
    EXPECT_EQ(exclusive->Close(), S_OK);
    exclusive->Release();

    // A shared connection makes the exclusive open fail in its turn.
    CDaoDatabase shared;
    // Stays open to the end of the test, so the exclusive open below fails.
    shared.Open(kDatabase, FALSE, FALSE, kShipped);
    _Connection* late = Connect(adModeShareExclusive, u"40392717", hr);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    late->Release();
}

TEST_F(JetTest, PasswordChangeIsARekeyWithValues) {
    HRESULT hr = S_OK;
    _Connection* c = Connect(adModeShareExclusive, u"40392717", hr);
    ASSERT_EQ(hr, S_OK);
    const std::u16string awkward = u"a]b;c'd\"e [x]";
    // In the statement the first value is the new password and the second the old one. 9518 is not
    // the current password, so nothing changes.
    const LPCWSTR wrongOld[2] = {awkward.c_str(), u"9518"};
    EXPECT_EQ(c->Execute(u"ALTER DATABASE PASSWORD ? ?", wrongOld, 2, nullptr, adCmdText, nullptr),
              DB_SEC_E_AUTH_FAILED);
    // Statements other than the password change are refused, and so is the change with a single
    // placeholder.
    EXPECT_EQ(c->Execute(u"DROP TABLE PRINTDOC", nullptr, 0, nullptr, adCmdText, nullptr), DB_E_ERRORSINCOMMAND);
    EXPECT_EQ(c->Execute(u"ALTER DATABASE PASSWORD ?", wrongOld, 1, nullptr, adCmdText, nullptr),
              DB_E_ERRORSINCOMMAND);
    // New password awkward, old one the shipped password: the rekey succeeds.
    const LPCWSTR values[2] = {awkward.c_str(), u"40392717"};
    EXPECT_EQ(c->Execute(u"alter database password ? ?;", values, 2, nullptr, adCmdText, nullptr), S_OK);
    // The bracketed form of a password without "]".
    EXPECT_EQ(c->Execute(u"ALTER DATABASE PASSWORD [plain 1] ?", values, 1, nullptr, adCmdText, nullptr), S_OK);
    EXPECT_EQ(c->Close(), S_OK);
    // A closed connection answers adErrObjectClosed, not a database error.
    EXPECT_EQ(c->Execute(u"ALTER DATABASE PASSWORD ? ?", values, 2, nullptr, adCmdText, nullptr), adErrObjectClosed);
    c->Release();

    // After both changes, neither earlier password opens the file; only "plain 1" does, through
    // the shell and through DAO.
    EXPECT_FALSE(tz::test::QueryWithShell(Host(), "40392717", "SELECT count(*) FROM PRINTDOC").ok);
    EXPECT_FALSE(tz::test::QueryWithShell(Host(), kAwkward, "SELECT count(*) FROM PRINTDOC").ok);
    const auto read = tz::test::QueryWithShell(Host(), "plain 1", "SELECT count(*) FROM PRINTDOC");
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(DaoError(u";pwd=plain 1"), S_OK);
}

TEST_F(JetTest, PasswordChangeNeedsAnExclusiveConnection) {
    HRESULT hr = S_OK;
    _Connection* c = Connect(adModeUnknown, u"40392717", hr);
    ASSERT_EQ(hr, S_OK);
    const LPCWSTR values[2] = {u"new", u"40392717"};
    // A connection opened without an exclusive mode is refused with E_FAIL, and the shell below
    // shows the key unchanged.
    EXPECT_EQ(c->Execute(u"ALTER DATABASE PASSWORD ? ?", values, 2, nullptr, adCmdText, nullptr), E_FAIL);
    c->Release();
    EXPECT_TRUE(tz::test::QueryWithShell(Host(), "40392717", "SELECT count(*) FROM PRINTDOC").ok);
}

TEST_F(JetTest, ConnectionObjectErrors) {
    HRESULT hr = S_OK;
    // The failed Open still returns a usable object, which is then reused for the provider,
    // connection-string and property errors.
    _Connection* c = Connect(adModeShareExclusive, u"wrong", hr);
    EXPECT_EQ(hr, DB_SEC_E_AUTH_FAILED);
    c->put_Provider(u"Microsoft.ACE.OLEDB.12.0");
    EXPECT_EQ(c->Open(u"", u"", u"", 0), adErrProviderNotFound);
    c->put_Provider(kJetProvider);
    EXPECT_EQ(c->Open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x", u"", u"", 0), DB_E_NOTSUPPORTED);
    // A property other than the ones Connect sets is refused as an invalid argument.
    EXPECT_EQ(c->put_Property(u"Jet OLEDB:System database", u"x"), E_INVALIDARG);
    c->Release();

    // The armed fault fails the next CoCreateInstance with the given code. After that, an
    // uninitialized thread gets CO_E_NOTINITIALIZED. CoInitialize again at the end keeps
    // TearDown's CoUninitialize balanced.
    tz::fault::Arm("CoCreateInstance", static_cast<DWORD>(REGDB_E_CLASSNOTREG));
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Connection, nullptr, CLSCTX_ALL, IID__Connection, &p), REGDB_E_CLASSNOTREG);
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_Connection, nullptr, CLSCTX_ALL, IID__Connection, &p), CO_E_NOTINITIALIZED);
    CoInitialize(nullptr);
}

}  // namespace
