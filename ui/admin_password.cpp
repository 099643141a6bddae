/*
 * Backs the log-in and change-password dialogs and the print log database's password. The driver
 * data file is located through the spooler's driver directory, and the typed administrator
 * password is checked against its stored hash. ChangeAdminPassword runs its checks, writes the new
 * hash, and only then calls ADOOperation, which reads the current database password, opens the
 * database exclusively through ADO and lets ChangeDatabasePassword record the new protected
 * password before issuing the change.
 */
#include "ui/admin_password.h"

#include <string>

#include "common/debug_trace.h"
#include "common/passwords.h"
#include "platform/jet/ado.h"
#include "platform/profile/profile.h"
#include "platform/shell/shell.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"

namespace {

#if defined(TZ9050LB_NET)
// The network build reads and writes its own data and settings files; all other code is the same
// for both builds.
constexpr const WCHAR* kDriverDataFile = u"TZ9050LB_NET_RES.DAT";
constexpr const WCHAR* kSettingsFile = u"TZ9050LB_NET_SMD.DAT";
#else
constexpr const WCHAR* kDriverDataFile = u"TZ9050LB_RES.DAT";
constexpr const WCHAR* kSettingsFile = u"TZ9050LB_SMD.DAT";
#endif
// Used only when GetPrinterDriverDirectoryW fails.
constexpr const WCHAR* kStandardX86DriverFolder = u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86";
// Room for 259 characters plus the terminator.
constexpr DWORD kTextRoom = 260;

std::u16string DriverDataFilePath() {
    WCHAR folder[MAX_PATH] = {};
    DWORD needed = 0;
    // The buffer size is given in bytes, as the API expects. For a driver folder ending in \x64
    // the result ends in \x64\3\TZ9050LB_RES.DAT.
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
        return tz::text::Format(u"%s\\3\\%s", kStandardX86DriverFolder, kDriverDataFile);
    return tz::text::Format(u"%s\\3\\%s", folder, kDriverDataFile);
}

// [Fax] PrintLog of the shared settings file; empty when absent.
std::u16string PrintLogPath() {
    WCHAR folder[MAX_PATH] = {};
    // Without the Program Files (x86) folder the path is empty, and the database is then opened
    // with an empty data source.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, folder))) return u"";
    const std::u16string settings = tz::text::Format(u"%s\\%s\\%s\\%s", folder, u"KESTRO", u"TZ9050LB", kSettingsFile);
    WCHAR path[kTextRoom] = {};
    // n counts the characters copied without the terminator; an absent key gives the empty
    // default, and a longer value is cut to 259 characters.
    const DWORD n = GetPrivateProfileStringW(u"Fax", u"PrintLog", u"", path, kTextRoom, settings.c_str());
    return std::u16string(path, n);
}

bool AdminPasswordIs(const std::u16string& dataFile, const std::u16string& typed) {
    std::u16string stored;
    // False whenever ReadAdminPassword reports failure, so no typed text then passes.
    return ReadAdminPassword(dataFile, stored) && AdminPasswordMatches(typed, stored);
}

// Gives the open connection's database the new password, recording it first
// and putting the old record back when the change fails.
void ChangeDatabasePassword(_Connection* connection, const std::u16string& dataFile, const std::u16string& newPassword,
                            const std::u16string& currentPassword) {
    std::u16string oldStored;
    // hadStored decides the restore below: when there was no record, writing a null value deletes
    // the key again.
    const bool hadStored = ReadPasswordSetting(dataFile, kDatabasePasswordKey, oldStored);
    std::u16string protectedForm;
    if (!ProtectDatabasePassword(newPassword, protectedForm) ||
        !WritePrivateProfileStringW(kPasswordSection, kDatabasePasswordKey, protectedForm.c_str(), dataFile.c_str())) {
        // Returns before any SQL runs, so the database keeps its old password and IPHONENUMBER
        // still names it.
        TraceMessage(ERRORTEXT("ADOOperation() cannot record the new password; the database keeps its own.\r\n"));
        return;
    }
    // Bound in statement order: the new password first, then the current one.
    const LPCWSTR values[2] = {newPassword.c_str(), currentPassword.c_str()};
    LONG affected = 0;
    IUnknown* records = nullptr;
    const HRESULT hr =
        connection->Execute(u"ALTER DATABASE PASSWORD ? ?", values, 2, &affected, adCmdText, &records);
    // Any recordset the statement returns is released at once; only the HRESULT matters.
    if (records != nullptr) records->Release();
    if (SUCCEEDED(hr)) return;
    TraceMessage(ERRORTEXT("ADOOperation() the password change failed (0x%08X).\r\n"), static_cast<DWORD>(hr));
    if (!WritePrivateProfileStringW(kPasswordSection, kDatabasePasswordKey, hadStored ? oldStored.c_str() : nullptr,
                                    dataFile.c_str()))
        TraceMessage(ERRORTEXT("ADOOperation() cannot put the old password record back.\r\n"));
}

}  // namespace

BOOL VerifyAdminPassword(LPCWSTR typed) {
    // A null text is checked as an empty string.
    return AdminPasswordIs(DriverDataFilePath(), typed != nullptr ? typed : u"") ? TRUE : FALSE;
}

ChangePasswordResult ChangeAdminPassword(LPCWSTR oldPassword, LPCWSTR newPassword, LPCWSTR repeatedPassword) {
    const std::u16string dataFile = DriverDataFilePath();
    const std::u16string newText = newPassword != nullptr ? newPassword : u"";
    const std::u16string repeated = repeatedPassword != nullptr ? repeatedPassword : u"";
    // The old password is checked first: a wrong old one with differing or empty new ones gives
    // kOldPasswordWrong.
    if (!AdminPasswordIs(dataFile, oldPassword != nullptr ? oldPassword : u"")) return kOldPasswordWrong;
    if (newText != repeated) return kPasswordsDiffer;
    // Checked after equality, so two empty new texts give kNewPasswordEmpty, not kPasswordsDiffer.
    if (newText.empty()) return kNewPasswordEmpty;
    const std::u16string hash = HashAdminPassword(newText);
    // An empty hash counts as a failed write, so TELEPHONENUMBER is never set to an empty value.
    if (hash.empty() ||
        !WritePrivateProfileStringW(kPasswordSection, kAdminPasswordKey, hash.c_str(), dataFile.c_str())) {
        TraceMessage(ERRORTEXT("ChangeAdminPassword() cannot write %s; the password is unchanged.\r\n"),
                     dataFile.c_str());
        return kPasswordNotStored;
    }
    // Its result is ignored: the administrator password is already stored, so the dialog reports
    // success even when the database keeps its old password.
    ADOOperation(newText.c_str());
    return kPasswordChanged;
}

const char16_t* ChangePasswordMessage(ChangePasswordResult result) {
    switch (result) {
        case kPasswordChanged: return u"密码修改成功";
        case kOldPasswordWrong: return u"原始密码错误，请重新输入";
        case kPasswordsDiffer: return u"两次密码输入不一致，请重新输入";
        case kNewPasswordEmpty: return u"新密码不能为空，请重新输入";
        case kPasswordNotStored: return u"密码无法保存，密码未修改";
    }
    // A value outside the enumeration gives an empty text.
    return u"";
}

BOOL ADOOperation(LPCWSTR newPassword) {
    TraceMessage(DLLTEXT("ADOOperation() entry.\r\n"));
    const std::u16string dataFile = DriverDataFilePath();
    const std::u16string database = PrintLogPath();
    std::u16string current;
    // Without the current password no connection is opened and the result stays FALSE.
    const bool knowPassword = ReadDatabasePassword(dataFile, current);
    const std::u16string newText = newPassword != nullptr ? newPassword : u"";

    BOOL result = FALSE;
    // COM is uninitialized at the end only when this call succeeded, S_FALSE included.
    const HRESULT init = CoInitialize(nullptr);
    IUnknown* object = nullptr;
    _Connection* connection = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_Connection, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)))) {
        // The connection holds its own reference, so the IUnknown is released at once; a failed
        // query leaves connection null and skips all the work.
        object->QueryInterface(IID__Connection, reinterpret_cast<void**>(&connection));
        object->Release();
    }
    if (connection != nullptr && knowPassword) {
        // The connection string's items, each given as a value.
        connection->put_Provider(kJetProvider);
        // Denying other readers and writers makes the open exclusive, so no other user holds the
        // database while its password changes.
        connection->put_Mode(adModeShareDenyRead | adModeShareDenyWrite);
        connection->put_Property(kDataSourceProperty, database.c_str());
        connection->put_Property(kDatabasePasswordProperty, current.c_str());
        // TRUE means only that the database opened; a failed change inside ChangeDatabasePassword
        // does not alter it.
        if (SUCCEEDED(connection->Open(u"", u"", u"", 0))) {
            result = TRUE;
            TraceMessage(DLLTEXT("ADOOperation() 1.\r\n"));
            ChangeDatabasePassword(connection, dataFile, newText, current);
            connection->Close();
        }
    } else if (connection != nullptr) {
        TraceMessage(ERRORTEXT("ADOOperation() the current database password cannot be read.\r\n"));
    }
    if (connection != nullptr) connection->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    TraceMessage(DLLTEXT("ADOOperation() Leave.\r\n"));
    return result;
}
