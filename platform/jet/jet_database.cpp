/*
 * Opens a database file with SQLCipher, which is loaded on first use, while holding a Windows
 * handle on the same file whose share mode enforces exclusive or shared access. Open checks the
 * path, takes the handle, opens the connection, keys it and proves the key by reading the schema.
 * When that fails, the file's first bytes tell a wrong password from a damaged file.
 * ChangePassword, Columns and Insert work on the open connection, and each reports failure through
 * Fail, which fills the caller's Error and returns false.
 */
#include "platform/jet/jet_database.h"

// The keying calls are declared only for a codec build.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cstring>

#include "platform/base/lazy_library.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::jet {
namespace {

// An X-macro list of the library calls used here; TZ_LAZY_LIBRARY turns it into SqlCipherCalls,
// whose calls are reached as Sql().sqlite3_open_v2 and so on.
#define TZ_SQLCIPHER_CALLS(X)                                                                                  \
    X(sqlite3_open_v2) X(sqlite3_close) X(sqlite3_key) X(sqlite3_rekey) X(sqlite3_busy_timeout) X(sqlite3_exec) \
    X(sqlite3_errcode) X(sqlite3_errmsg) X(sqlite3_prepare_v2) X(sqlite3_bind_text) X(sqlite3_step)             \
    X(sqlite3_column_text) X(sqlite3_finalize)
TZ_LAZY_LIBRARY(SqlCipherCalls, TZ_SQLCIPHER_CALLS);

// SQLCipher, opened when the first database is opened; null when it cannot
// be loaded.
const SqlCipherCalls* SqlCipher() { return tz::lazy::Calls<SqlCipherCalls>(TZ_SQLCIPHER_LIBRARY); }
// Its calls, for a database that is open (which implies the library).
const SqlCipherCalls& Sql() { return *SqlCipher(); }

std::string Utf8(const std::u16string& s) { return tz::text::Utf16ToUtf8(s); }

// A name as an SQL identifier in double quotes, inner quotes doubled.
std::string QuotedName(const std::u16string& name) {
    // Quotes the UTF-8 bytes, so the name a"b becomes "a""b" and a table name cannot end the
    // identifier.
    std::string out = "\"";
    for (const char c : Utf8(name)) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Every page size of a database file is a multiple of the smallest one; the
// first page of a keyed file begins with its salt.
constexpr size_t kPageBytes = 512;
constexpr size_t kSaltBytes = 16;

// Whether a file that no key opens is no keyed database at all rather than
// one keyed with another password: a keyed file is whole pages and begins
// with a random salt, never the header of an unkeyed file nor zeros.
bool IsDamaged(HANDLE file) {
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    // INVALID_FILE_SIZE is also a valid low part, so it counts as a failure only when GetLastError
    // agrees; an unreadable size, like a failed read below, gives false, which is then reported as
    // a wrong password.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
    const uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
    // A file that is not whole pages is damaged: 1000 bytes fails, while 4096 bytes goes on to the
    // first-bytes check.
    if (size < kPageBytes || size % kPageBytes != 0) return true;
    unsigned char first[kSaltBytes] = {};
    DWORD read = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file, first, sizeof first, &read, nullptr) || read != sizeof first)
        return false;
    // Fifteen characters plus the terminating zero fill all 16 bytes; a file that begins with
    // them, or with 16 zeros, is not keyed.
    static const char kUnkeyedHeader[kSaltBytes] = "SQLite format 3";
    const unsigned char zeros[kSaltBytes] = {};
    return std::memcmp(first, kUnkeyedHeader, kSaltBytes) == 0 || std::memcmp(first, zeros, kSaltBytes) == 0;
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { Sql().sqlite3_finalize(stmt); }
};

}  // namespace

Database::~Database() {
    // Also runs for a half-opened Database, so each early return in Open releases the connection
    // and the handle made so far.
    if (db_ != nullptr) Sql().sqlite3_close(db_);
    if (file_ != nullptr) CloseHandle(file_);
}

bool Database::Fail(HRESULT code, const std::u16string& what, Error& error) const {
    error.code = code;
    error.description = what;
    // SQLite's own message is appended, except after a failed password check, whose description
    // stays exactly "Not a valid password.".
    if (db_ != nullptr && code != DB_SEC_E_AUTH_FAILED) {
        const char* message = Sql().sqlite3_errmsg(db_);
        if (message != nullptr && *message != '\0') error.description += u" (" + tz::text::Utf8ToUtf16(message) + u")";
    }
    return false;
}

std::unique_ptr<Database> Database::Open(const std::u16string& path, const std::u16string& password, bool exclusive,
                                         Error& error) {
    std::unique_ptr<Database> db(new Database());
    db->exclusive_ = exclusive;
    const std::string host = path.empty() ? std::string() : tz::machine::HostPath(path);
    if (host.empty()) {
        db->Fail(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"Not a valid file name: '" + path + u"'.", error);
        return nullptr;
    }
    // Share mode 0 makes any other opener fail with ERROR_SHARING_VIOLATION while this handle
    // lives, and that is reported below as a file in use.
    const DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    db->file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (db->file_ == INVALID_HANDLE_VALUE) {
        db->file_ = nullptr;
        const DWORD why = GetLastError();
        if (why == ERROR_SHARING_VIOLATION)
            db->Fail(HRESULT_FROM_WIN32(why), u"The file '" + path + u"' is already in use.", error);
        else
            db->Fail(HRESULT_FROM_WIN32(why), u"Could not find file '" + path + u"'.", error);
        return nullptr;
    }
    // SQLite opens the host path itself; the Windows handle serves the share lock and IsDamaged.
    if (SqlCipher() == nullptr || Sql().sqlite3_open_v2(host.c_str(), &db->db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        db->Fail(E_FAIL, u"Cannot open the database '" + path + u"'.", error);
        return nullptr;
    }
    const std::string key = Utf8(password);
    // Another program's short write may hold the file a moment.
    Sql().sqlite3_busy_timeout(db->db_, 2000);
    // No password: the file is read as it is (a keyed file then reads as no database).
    if ((!key.empty() && Sql().sqlite3_key(db->db_, key.data(), static_cast<int>(key.size())) != SQLITE_OK) ||
        Sql().sqlite3_exec(db->db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // SQLITE_NOTADB on a file that looks unkeyed, or is not whole pages, means a damaged file;
        // any other SQLITE_NOTADB means a wrong password; any other code means a read failure.
        const int code = Sql().sqlite3_errcode(db->db_);
        if (code == SQLITE_NOTADB && IsDamaged(db->file_))
            db->Fail(E_FAIL, u"Unrecognized database format '" + path + u"'.", error);
        else if (code == SQLITE_NOTADB)
            db->Fail(DB_SEC_E_AUTH_FAILED, u"Not a valid password.", error);
        else
            db->Fail(E_FAIL, u"Cannot read the database '" + path + u"'.", error);
        return nullptr;
    }
    db->password_ = password;
    return db;
}

// The checks run in order: an exclusive open, an old password equal to the one in use, a non-empty
// new one, then any fault set up under "AlterDatabasePassword", whose Win32 code is returned.
// password_ changes only after sqlite3_rekey succeeds, so a later change must give the new
// password as the old one.
bool Database::ChangePassword(const std::u16string& newPassword, const std::u16string& oldPassword, Error& error) {
    if (!exclusive_)
        return Fail(E_FAIL, u"The database must be opened exclusively to change its password.", error);
    if (oldPassword != password_) return Fail(DB_SEC_E_AUTH_FAILED, u"Not a valid password.", error);
    if (newPassword.empty()) return Fail(DB_E_NOTSUPPORTED, u"A database password cannot be removed here.", error);
    if (const DWORD fault = tz::fault::Take("AlterDatabasePassword"))
        return Fail(HRESULT_FROM_WIN32(fault), u"The database password could not be changed.", error);
    const std::string key = Utf8(newPassword);
    if (Sql().sqlite3_rekey(db_, key.data(), static_cast<int>(key.size())) != SQLITE_OK)
        return Fail(E_FAIL, u"The database password could not be changed.", error);
    password_ = newPassword;
    return true;
}

bool Database::Columns(const std::u16string& table, std::vector<std::u16string>& columns, Error& error) {
    columns.clear();
    Statement s;
    const std::string sql = "PRAGMA table_info(" + QuotedName(table) + ")";
    if (Sql().sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK)
        return Fail(E_FAIL, u"Cannot read the table '" + table + u"'.", error);
    while (Sql().sqlite3_step(s.stmt) == SQLITE_ROW)
        columns.push_back(tz::text::Utf8ToUtf16(reinterpret_cast<const char*>(Sql().sqlite3_column_text(s.stmt, 1))));
    // A missing table yields no rows rather than an error, so zero columns is what signals
    // DB_E_NOTABLE.
    if (columns.empty())
        return Fail(DB_E_NOTABLE,
                    u"The database engine cannot find the input table or query '" + table + u"'.", error);
    return true;
}

bool Database::Insert(const std::u16string& table, const std::vector<std::u16string>& columns,
                      const std::vector<std::u16string>& values, Error& error) {
    // Columns a and b of table T build INSERT INTO "T" ("a","b") VALUES (?,?); values are bound by
    // position, so values[i] belongs to columns[i].
    std::string sql = "INSERT INTO " + QuotedName(table) + " (";
    std::string marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? "," : "") + QuotedName(columns[i]);
        marks += i ? ",?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    Statement s;
    if (Sql().sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK)
        return Fail(DB_E_ERRORSINCOMMAND, u"Cannot add a row to '" + table + u"'.", error);
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string value = Utf8(values[i]);
        // SQLITE_TRANSIENT makes SQLite copy the text, since value is destroyed at the end of each
        // iteration.
        Sql().sqlite3_bind_text(s.stmt, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    if (Sql().sqlite3_step(s.stmt) != SQLITE_DONE)
        return Fail(E_FAIL, u"The row could not be stored in '" + table + u"'.", error);
    return true;
}

}  // namespace tz::jet
