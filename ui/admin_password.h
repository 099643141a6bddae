// The administrator password and the print log database's password: the
// checks behind the log-in dialog (840) and the change-password dialog
// (841), and ADOOperation, which gives the print log database the new
// password. The dialogs pass the texts of their edits (at most 259
// characters each) and show the message that the result names.
//
// Both passwords live in [SETDRV] of the driver data file (forms in
// common/passwords.h): TELEPHONENUMBER as a salted hash, IPHONENUMBER
// protected for the machine. The data file is the version-3 file of the
// printer driver folder, or of the x86 folder of a standard installation on
// drive C when the driver folder cannot be had.
//
// A change stores before it alters: the hash of the new administrator
// password is written first, and nothing else happens when that write fails
// (the old password stays and the dialog says so). ADOOperation records the
// database's new protected password before it changes the database and
// puts the old value back when the change fails, so IPHONENUMBER names the
// password that the database has whatever fails.
#pragma once

#include "platform/base/base.h"

// Dialog 840: the typed text against TELEPHONENUMBER (its default when the
// key is absent or empty), exactly and case-sensitively.
BOOL VerifyAdminPassword(LPCWSTR typed);

// Dialog 841: the checks in their order, then the change.
enum ChangePasswordResult {
    kPasswordChanged,       // both stored; the database followed when it could
    kOldPasswordWrong,      // "原始密码错误，请重新输入"
    kPasswordsDiffer,       // "两次密码输入不一致，请重新输入"
    kNewPasswordEmpty,      // "新密码不能为空，请重新输入"
    kPasswordNotStored,     // the driver data file could not be written: nothing changed
};
ChangePasswordResult ChangeAdminPassword(LPCWSTR oldPassword, LPCWSTR newPassword, LPCWSTR repeatedPassword);

// The texts of the message boxes.
inline constexpr char16_t kLoginFailedText[] = u"密码错误，请重新输入";
inline constexpr char16_t kLoginFailedCaption[] = u"密码错误";
inline constexpr char16_t kChangePasswordCaption[] = u"修改密码";
// The text for a result of ChangeAdminPassword ("密码修改成功" for a change).
const char16_t* ChangePasswordMessage(ChangePasswordResult result);

// Opens the print log database ([Fax] PrintLog of the shared settings file)
// for exclusive use with its current password and changes that to
// `newPassword`; TRUE when the connection was made and opened. Every failure
// stays inside (traced); IPHONENUMBER changes only with the database.
BOOL ADOOperation(LPCWSTR newPassword);
