// The database engine under the ADO and DAO stand-ins: a database file of the
// machine opened with SQLCipher. Internal to the platform library.
//
// Opening takes the file through CreateFileW with the Windows share modes
// (an exclusive open shares nothing, a shared one reading and writing) and
// keeps that handle for the connection's life, so an exclusive connection
// excludes every other, in this process and in others. The password is set
// with the library's keying call and checked by reading the schema. Every
// failure answers an HRESULT and a description in the engine's words.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/base.h"

struct sqlite3;

// Errors of the database provider.
constexpr HRESULT DB_E_ERRORSINCOMMAND = static_cast<HRESULT>(0x80040E14u);
constexpr HRESULT DB_E_NOTABLE = static_cast<HRESULT>(0x80040E37u);
constexpr HRESULT DB_E_BADCOLUMNID = static_cast<HRESULT>(0x80040E11u);
constexpr HRESULT DB_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040E53u);
constexpr HRESULT DB_SEC_E_AUTH_FAILED = static_cast<HRESULT>(0x80040E4Du);

namespace tz::jet {

struct Error {
    HRESULT code = S_OK;
    std::u16string description;
};

class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the database file at a Windows path with its password.
    static std::unique_ptr<Database> Open(const std::u16string& path, const std::u16string& password, bool exclusive,
                                          Error& error);

    // Gives the database a new password; `oldPassword` must be the current one.
    bool ChangePassword(const std::u16string& newPassword, const std::u16string& oldPassword, Error& error);
    // The columns of a table in their order; false when it has none.
    bool Columns(const std::u16string& table, std::vector<std::u16string>& columns, Error& error);
    // Adds one row, every value bound as a text parameter.
    bool Insert(const std::u16string& table, const std::vector<std::u16string>& columns,
                const std::vector<std::u16string>& values, Error& error);

private:
    Database() = default;
    bool Fail(HRESULT code, const std::u16string& what, Error& error) const;

    sqlite3* db_ = nullptr;
    HANDLE file_ = nullptr;
    bool exclusive_ = false;
    std::u16string password_;
};

}  // namespace tz::jet
