/*
 * Implements the DAO database and recordset classes on the engine's Database, turning every engine
 * Error into a thrown CDaoException. CDaoDatabase::Open parses the connect string and owns the
 * engine object. A CDaoRecordset reaches that object through the database's db_, so the database
 * must stay open while the recordset is used. The recordset reads the table's columns at Open,
 * gathers one row in two parallel vectors between AddNew and Update, and hands them to Insert in
 * one call.
 */
#include "platform/jet/dao.h"

#include "platform/jet/jet_database.h"

namespace {

constexpr char16_t kPasswordAttribute[] = u";pwd=";

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

std::u16string UpperText(const std::u16string& s) {
    std::u16string out(s);
    for (auto& c : out) c = Upper(c);
    return out;
}

[[noreturn]] void Throw(HRESULT code, const std::u16string& description) { throw CDaoException(code, description); }

[[noreturn]] void Throw(const tz::jet::Error& error) { throw CDaoException(error.code, error.description); }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The table of "SELECT * FROM <table>", or "" when the query has another form.
std::u16string TableOfQuery(const std::u16string& sql) {
    // Trailing blanks and semicolons are dropped first, so "SELECT * FROM t ;" reads as table t.
    std::u16string s = sql;
    while (!s.empty() && (IsBlank(s.back()) || s.back() == u';')) s.pop_back();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && IsBlank(s[i])) ++i;
    };
    for (const std::u16string word : {u"SELECT", u"*", u"FROM"}) {
        skipBlanks();
        if (UpperText(s.substr(i, word.size())) != word) return u"";
        i += word.size();
        // SELECT and FROM must be followed by a blank but "*" need not be, so "SELECT *FROM t"
        // passes, while "SELECTED * FROM t" fails because "E" follows SELECT.
        if (word != u"*" && i < s.size() && !IsBlank(s[i])) return u"";
    }
    skipBlanks();
    std::u16string table;
    if (i < s.size() && s[i] == u'[') {
        const size_t close = s.find(u']', i + 1);
        // A bracketed name must end the statement; "[]" gives "", which the caller rejects like
        // any other form.
        if (close == std::u16string::npos || close + 1 != s.size()) return u"";
        table = s.substr(i + 1, close - i - 1);
    } else {
        table = s.substr(i);
        // A plain name allows ASCII letters, digits, underscore and any non-ASCII unit; an empty
        // rest, as in "SELECT * FROM", returns "".
        for (const char16_t c : table)
            if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                  c > 0x7F))
                return u"";
    }
    return table;
}

}  // namespace

CDaoDatabase::CDaoDatabase() = default;
CDaoDatabase::~CDaoDatabase() = default;

void CDaoDatabase::Open(LPCWSTR lpszName, BOOL bExclusive, BOOL bReadOnly, LPCWSTR lpszConnect) {
    if (db_) Throw(E_UNEXPECTED, u"The database is already open.");
    if (bReadOnly) Throw(DB_E_NOTSUPPORTED, u"Read-only opens are not offered.");
    const std::u16string connect = lpszConnect != nullptr ? lpszConnect : u"";
    const std::u16string prefix = kPasswordAttribute;
    std::u16string password;
    if (!connect.empty()) {
        // The prefix is compared case-insensitively: ";PWD=abc" passes and gives the password
        // "abc".
        if (UpperText(connect.substr(0, prefix.size())) != UpperText(prefix))
            Throw(DB_E_NOTSUPPORTED, u"Unknown connect string.");
        password = connect.substr(prefix.size());
    }
    tz::jet::Error error;
    // A null name becomes "", which the engine rejects as an invalid file name.
    db_ = tz::jet::Database::Open(lpszName != nullptr ? lpszName : u"", password, bExclusive != FALSE, error);
    if (!db_) Throw(error);
}

void CDaoDatabase::Close() { db_.reset(); }

BOOL CDaoDatabase::IsOpen() const { return db_ ? TRUE : FALSE; }

CDaoRecordset::CDaoRecordset(CDaoDatabase* pDatabase) : database_(pDatabase) {}

CDaoRecordset::~CDaoRecordset() = default;

void CDaoRecordset::Open(int nOpenType, LPCWSTR lpszSQL, int) {
    if (database_ == nullptr || !database_->db_) Throw(E_UNEXPECTED, u"The database is not open.");
    if (nOpenType != dbOpenDynaset) Throw(DB_E_NOTSUPPORTED, u"Only dynasets are offered.");
    const std::u16string table = TableOfQuery(lpszSQL != nullptr ? lpszSQL : u"");
    if (table.empty()) Throw(DB_E_ERRORSINCOMMAND, u"Syntax error in the query.");
    tz::jet::Error error;
    if (!database_->db_->Columns(table, columns_, error)) Throw(error);
    // Set only after the columns were read; columns_ itself is refilled by Columns, or emptied
    // when it fails.
    table_ = table;
    open_ = true;
}

void CDaoRecordset::Close() {
    // Close keeps table_ and columns_; only the pending row and the flags are dropped.
    open_ = false;
    adding_ = false;
    setColumns_.clear();
    values_.clear();
}

void CDaoRecordset::AddNew() {
    if (!open_) Throw(E_UNEXPECTED, u"The recordset is not open.");
    adding_ = true;
    setColumns_.clear();
    values_.clear();
}

void CDaoRecordset::SetFieldValue(LPCWSTR lpszName, LPCWSTR value) {
    if (!adding_) Throw(E_UNEXPECTED, u"Update without AddNew.");
    const std::u16string wanted = UpperText(lpszName != nullptr ? lpszName : u"");
    for (const auto& column : columns_) {
        if (UpperText(column) != wanted) continue;
        const std::u16string text = value != nullptr ? value : u"";
        // A column set twice keeps one slot: "Name" then "NAME" overwrite the same value, which is
        // stored under the table's own spelling.
        for (size_t i = 0; i < setColumns_.size(); ++i)
            if (setColumns_[i] == column) {
                values_[i] = text;
                return;
            }
        setColumns_.push_back(column);
        values_.push_back(text);
        return;
    }
    Throw(DB_E_BADCOLUMNID, u"Item not found in this collection: '" + std::u16string(lpszName ? lpszName : u"") + u"'.");
}

void CDaoRecordset::Update() {
    if (!adding_) Throw(E_UNEXPECTED, u"Update without AddNew.");
    if (database_ == nullptr || !database_->db_) Throw(E_UNEXPECTED, u"The database is not open.");
    tz::jet::Error error;
    const bool stored = database_->db_->Insert(table_, setColumns_, values_, error);
    // The pending row is dropped before the throw, so after a failed store AddNew must begin the
    // row again.
    adding_ = false;
    setColumns_.clear();
    values_.clear();
    if (!stored) Throw(error);
}
