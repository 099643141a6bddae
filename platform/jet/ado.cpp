// The ADO Connection object, registered as an in-process class.
#include "platform/jet/ado.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/jet/jet_database.h"

namespace tz::jet {
namespace {

// Folds only ASCII a to z; any other character passes through unchanged, so keywords match in any
// ASCII case.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// One token of a statement: a word, "?", or a bracketed literal.
struct Token {
    // Word text is stored upper-cased, Marker text is always "?", and Literal text is what lay
    // between the brackets, with its case kept.
    enum Kind { Word, Marker, Literal } kind;
    std::u16string text;
};

// Splits a statement; false when a bracket is not closed.
bool Tokens(const std::u16string& s, std::vector<Token>& out) {
    size_t i = 0;
    while (i < s.size()) {
        if (IsBlank(s[i])) {
            ++i;
        } else if (s[i] == u'?') {
            out.push_back({Token::Marker, u"?"});
            ++i;
        } else if (s[i] == u'[') {
            // A literal runs to the first "]" after its "[", so it cannot hold a "]"; "[]" yields
            // an empty literal, and an unclosed "[" fails the whole statement.
            const size_t close = s.find(u']', i + 1);
            if (close == std::u16string::npos) return false;
            out.push_back({Token::Literal, s.substr(i + 1, close - i - 1)});
            i = close + 1;
        } else if (s[i] == u';' && s.find_first_not_of(u" \t\r\n", i + 1) == std::u16string::npos) {
            break;  // a closing semicolon
        } else {
            std::u16string word;
            // A word ends at a blank, "[", "?" or ";", so "PASSWORD?" splits into a word and a
            // marker, while a "]" stays inside a word.
            while (i < s.size() && !IsBlank(s[i]) && s[i] != u'[' && s[i] != u'?' && s[i] != u';')
                word += Upper(s[i++]);
            // Reached when the loop took nothing, which happens for a ";" with more text after it,
            // as in "ALTER;X".
            if (word.empty()) return false;
            out.push_back({Token::Word, word});
        }
    }
    return true;
}

// A reference-counted object: refs_ starts at 1 for its creator, and Release deletes it at zero. A
// set db_ is what marks the connection open, so the put_ calls and Open refuse while it is set.
class Connection final : public _Connection {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID__Connection) {
            *ppv = static_cast<_Connection*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE put_Provider(LPCWSTR provider) override {
        if (db_) return adErrObjectOpen;
        provider_ = provider != nullptr ? provider : u"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Mode(LONG mode) override {
        if (db_) return adErrObjectOpen;
        mode_ = mode;
        return S_OK;
    }
    // Names are compared exactly, case included; a null value stores an empty text, and an empty
    // password makes Open skip keying the file.
    HRESULT STDMETHODCALLTYPE put_Property(LPCWSTR name, LPCWSTR value) override {
        if (db_) return adErrObjectOpen;
        if (name == nullptr) return E_INVALIDARG;
        const std::u16string text = value != nullptr ? value : u"";
        if (std::u16string(name) == kDataSourceProperty)
            source_ = text;
        else if (std::u16string(name) == kDatabasePasswordProperty)
            password_ = text;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Open(LPCWSTR connectionString, LPCWSTR, LPCWSTR, LONG) override {
        if (db_) return adErrObjectOpen;
        if (connectionString != nullptr && *connectionString != u'\0') return DB_E_NOTSUPPORTED;
        if (provider_ != kJetProvider) return adErrProviderNotFound;
        Error error;
        // Exclusive only when both share bits are set: mode 12 masks to 12 and opens exclusively,
        // while 4 or 8 alone masks to 4 or 8 and opens shared.
        db_ = Database::Open(source_, password_, (mode_ & adModeShareExclusive) == adModeShareExclusive, error);
        return db_ ? S_OK : error.code;
    }
    HRESULT STDMETHODCALLTYPE Execute(LPCWSTR commandText, const LPCWSTR* parameters, ULONG parameterCount,
                                      LONG* recordsAffected, LONG options, IUnknown** recordSet) override {
        // Cleared first so that every return, success or failure, leaves the caller's record set
        // null.
        if (recordSet != nullptr) *recordSet = nullptr;
        if (!db_) return adErrObjectClosed;
        if (commandText == nullptr || (options & adCmdText) == 0) return DB_E_ERRORSINCOMMAND;
        std::vector<Token> tokens;
        if (!Tokens(commandText, tokens) || tokens.size() != 5 || tokens[0].text != u"ALTER" ||
            tokens[1].text != u"DATABASE" || tokens[2].text != u"PASSWORD")
            return DB_E_ERRORSINCOMMAND;
        // The two operands, new password then old one.
        std::u16string operand[2];
        ULONG nextParameter = 0;
        // Markers consume parameters in order, whichever operand they fill; the word NULL, in any
        // case, leaves the operand empty. Example: "... ? NULL" with parameters {"x"} gives new
        // "x" and old "", which matches a connection opened with no password.
        for (int k = 0; k < 2; ++k) {
            const Token& t = tokens[3 + k];
            if (t.kind == Token::Marker) {
                if (nextParameter >= parameterCount || parameters == nullptr || parameters[nextParameter] == nullptr)
                    return DB_E_ERRORSINCOMMAND;
                operand[k] = parameters[nextParameter++];
            } else if (t.kind == Token::Literal) {
                operand[k] = t.text;
            } else if (t.text != u"NULL") {
                return DB_E_ERRORSINCOMMAND;
            }
        }
        Error error;
        // The engine checks exclusivity, the old password and an empty new one; its code is
        // returned as is, and recordsAffected is left untouched on failure.
        if (!db_->ChangePassword(operand[0], operand[1], error)) return error.code;
        if (recordsAffected != nullptr) *recordsAffected = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        if (!db_) return adErrObjectClosed;
        // Destroying the Database closes the SQLite connection and the Windows handle, which lifts
        // the share lock.
        db_.reset();
        return S_OK;
    }

private:
    LONG refs_ = 1;
    std::u16string provider_;
    LONG mode_ = adModeUnknown;
    std::u16string source_;
    std::u16string password_;
    std::unique_ptr<Database> db_;
};

// The reference from QueryInterface is the one handed out, and Release drops the creator's: refs_
// goes 1, 2, 1 on success, and 1, 0 on an unknown interface, which deletes the object.
HRESULT MakeConnection(REFIID riid, void** ppv) {
    auto* object = new Connection();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// Registers the factory during static initialisation; the flag exists only so that the call runs.
[[maybe_unused]] const bool kRegistered = tz::com::RegisterInprocClass(CLSID_Connection, MakeConnection);

}  // namespace
}  // namespace tz::jet
