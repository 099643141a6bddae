// The ADO Connection object over the database engine (jet_database.h), made
// with CoCreateInstance as on Windows (platform/com/runtime.h).
//
// The items that a connection string would carry are set one by one as values
// (provider, mode, the data source and the database password as properties),
// so that no path or password is ever parsed out of text: Open takes an empty
// connection string. Execute carries the one statement the system sends,
// "ALTER DATABASE PASSWORD <new> <old>", where each operand is a parameter
// marker "?" (taken from the parameter values in order), a bracketed literal
// or NULL (no password); the change is the engine's rekey and needs an
// exclusive connection. Every failure is an HRESULT; nothing is thrown.
#pragma once

#include "platform/com/runtime.h"

// {00000514-0000-0010-8000-00AA006D2EA4}
inline constexpr CLSID CLSID_Connection = {0x00000514, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
// {00001550-0000-0010-8000-00AA006D2EA4}
inline constexpr IID IID__Connection = {0x00001550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

// ConnectModeEnum
constexpr LONG adModeUnknown = 0;
constexpr LONG adModeShareDenyRead = 4;
constexpr LONG adModeShareDenyWrite = 8;
constexpr LONG adModeShareExclusive = 12;
// CommandTypeEnum
constexpr LONG adCmdText = 1;

// ADO's own errors.
constexpr HRESULT adErrObjectClosed = static_cast<HRESULT>(0x800A0E78u);
constexpr HRESULT adErrObjectOpen = static_cast<HRESULT>(0x800A0E79u);
constexpr HRESULT adErrProviderNotFound = static_cast<HRESULT>(0x800A0E7Au);

// The one provider the engine answers to.
inline constexpr char16_t kJetProvider[] = u"Microsoft.Jet.OLEDB.4.0";
// Property names of the data source and of the database password.
inline constexpr char16_t kDataSourceProperty[] = u"Data Source";
inline constexpr char16_t kDatabasePasswordProperty[] = u"Jet OLEDB:Database Password";

struct _Connection : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_Provider(LPCWSTR provider) = 0;
    // Share Deny Read | Share Deny Write (adModeShareExclusive) opens for
    // exclusive use; any other mode opens shared.
    virtual HRESULT STDMETHODCALLTYPE put_Mode(LONG mode) = 0;
    // A property of the provider, before Open; unknown names: E_INVALIDARG.
    virtual HRESULT STDMETHODCALLTYPE put_Property(LPCWSTR name, LPCWSTR value) = 0;
    // A non-empty connection string: DB_E_NOTSUPPORTED. A missing or other
    // provider: adErrProviderNotFound; an open connection: adErrObjectOpen;
    // the engine's errors as it reports them (missing file, file in use,
    // wrong password).
    virtual HRESULT STDMETHODCALLTYPE Open(LPCWSTR connectionString, LPCWSTR userId, LPCWSTR password,
                                           LONG options) = 0;
    // Runs a statement (options adCmdText) with its parameter values; no
    // record set results (*recordSet, when given, is set to null). Closed:
    // adErrObjectClosed; another statement: DB_E_ERRORSINCOMMAND. Fault
    // injection name of the change: "AlterDatabasePassword".
    virtual HRESULT STDMETHODCALLTYPE Execute(LPCWSTR commandText, const LPCWSTR* parameters, ULONG parameterCount,
                                              LONG* recordsAffected, LONG options, IUnknown** recordSet) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};
