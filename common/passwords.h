// The two passwords of the driver data file's [SETDRV]: the administrator
// password (TELEPHONENUMBER) and the print log database's password
// (IPHONENUMBER), and their defaults, which are settings of the same section
// (DEFAULTTELEPHONENUMBER, DEFAULTIPHONENUMBER) as the installation ships
// them.
//
// The administrator password is stored as a salted PBKDF2-HMAC-SHA256 hash
// in a text that names its scheme, iterations and salt:
//   "PBKDF2-HMAC-SHA256:<iterations>:<salt, base64>:<hash, base64>".
// The database password is stored protected with the machine's data
// protection (CryptProtectData, machine scope), as "PROTECTED:<base64>".
// A stored value in neither form is a plain password, as shipped. A key that
// is absent or empty is absent: its default applies.
#pragma once

#include <string>

#include "platform/base/base.h"

// The section and keys.
inline constexpr char16_t kPasswordSection[] = u"SETDRV";
inline constexpr char16_t kAdminPasswordKey[] = u"TELEPHONENUMBER";
inline constexpr char16_t kDatabasePasswordKey[] = u"IPHONENUMBER";
inline constexpr char16_t kDefaultAdminPasswordKey[] = u"DEFAULTTELEPHONENUMBER";
inline constexpr char16_t kDefaultDatabasePasswordKey[] = u"DEFAULTIPHONENUMBER";

// PBKDF2 rounds of a new hash; a stored hash carries its own.
constexpr unsigned kAdminHashIterations = 600000;

// The hash form of a password (a fresh random salt each call); empty when
// the hash cannot be made.
std::u16string HashAdminPassword(const std::u16string& password);
// True when `typed` is the password that `stored` holds: the hash form is
// checked by hashing `typed` with the stored salt and rounds, in constant
// time (a hash that asks for more than ten times kAdminHashIterations
// rounds matches nothing); any other text is compared exactly.
bool AdminPasswordMatches(const std::u16string& typed, const std::u16string& stored);
bool IsAdminHashForm(const std::u16string& stored);

// The protected form of a database password; false when protection fails.
bool ProtectDatabasePassword(const std::u16string& password, std::u16string& stored);
// The password that a stored value holds; false when the value is in the
// protected form and cannot be unprotected (altered, or another machine's).
bool DatabasePasswordFromStored(const std::u16string& stored, std::u16string& password);

// Reads a key of [SETDRV] from the driver data file; false when it is absent
// or empty. Values are read whole (protected values are longer than the
// passwords they hold).
bool ReadPasswordSetting(const std::u16string& dataFile, const char16_t* key, std::u16string& value);

// The stored administrator password, or its default; false when neither is
// set (then no password matches).
bool ReadAdminPassword(const std::u16string& dataFile, std::u16string& stored);
// The current database password: IPHONENUMBER undone, or the default when
// it is absent; false when neither is set or the value cannot be undone.
bool ReadDatabasePassword(const std::u16string& dataFile, std::u16string& password);
