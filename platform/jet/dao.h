// The DAO classes over the database engine (jet_database.h): a database
// opened in the engine's default workspace and a dynaset on one table, to
// which rows are added column by column. Errors are thrown as CDaoException
// with the engine's HRESULT and description, as the DAO classes report them.
//
// The connect string is ";pwd=" followed by the password, which runs to the
// end of the string: no character of it (";", "]", quotes) can end it or add
// another attribute. The dynaset's query is "SELECT * FROM <table>"; every
// value set is bound as a text parameter when the row is stored.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/base.h"

namespace tz::jet {
class Database;
}

// RecordsetTypeEnum
constexpr int dbOpenDynaset = 2;

class TZ_EXPORT CDaoException {
public:
    CDaoException(HRESULT scode, std::u16string description)
        : m_scode(scode), m_strDescription(std::move(description)) {}
    HRESULT m_scode;
    std::u16string m_strDescription;
};

class TZ_EXPORT CDaoDatabase {
public:
    CDaoDatabase();
    ~CDaoDatabase();  // closes the database when still open
    CDaoDatabase(const CDaoDatabase&) = delete;
    CDaoDatabase& operator=(const CDaoDatabase&) = delete;

    // Opens the database file at a Windows path. Read-only opens are not
    // offered (CDaoException DB_E_NOTSUPPORTED); a connect string that is
    // not empty and does not start ";pwd=": DB_E_NOTSUPPORTED.
    void Open(LPCWSTR lpszName, BOOL bExclusive = FALSE, BOOL bReadOnly = FALSE, LPCWSTR lpszConnect = u"");
    void Close();
    BOOL IsOpen() const;

private:
    friend class CDaoRecordset;
    std::unique_ptr<tz::jet::Database> db_;
};

class TZ_EXPORT CDaoRecordset {
public:
    explicit CDaoRecordset(CDaoDatabase* pDatabase);
    ~CDaoRecordset();  // closes the recordset; a row added and not updated is dropped
    CDaoRecordset(const CDaoRecordset&) = delete;
    CDaoRecordset& operator=(const CDaoRecordset&) = delete;

    // nOpenType dbOpenDynaset only; lpszSQL "SELECT * FROM <table>" (case
    // ignored, the table a plain or bracketed name); a missing table:
    // DB_E_NOTABLE; a closed database: E_UNEXPECTED.
    void Open(int nOpenType, LPCWSTR lpszSQL, int nOptions = 0);
    void Close();
    BOOL IsOpen() const { return open_; }
    // Begins a new row, every column empty (null).
    void AddNew();
    // Sets a column of the new row by name (case ignored); an unknown
    // column: DB_E_BADCOLUMNID; no row begun: E_UNEXPECTED.
    void SetFieldValue(LPCWSTR lpszName, LPCWSTR value);
    // Stores the new row.
    void Update();

private:
    CDaoDatabase* database_;
    bool open_ = false;
    bool adding_ = false;
    std::u16string table_;
    std::vector<std::u16string> columns_;
    std::vector<std::u16string> setColumns_;
    std::vector<std::u16string> values_;
};
