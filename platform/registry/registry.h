// The registry of the machine: the keys and values of HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, with the Windows calls, error codes and buffer rules
// that the programs rely on.
//
// Each hive is one INI-format file of the machine root, readable by a
// person: C:\Windows\system32\config\HKLM.ini and HKCU.ini. A section is a
// key, named by its path below the hive ("Software\Kestro"); every key has
// its section, parents included. A value is one line
//   TYPE:NAME="DATA"
// with TYPE sz, expand_sz, multi_sz, dword or binary, NAME "@" for the
// default value. Text data are UTF-16 on the calls and written as text
// (multi_sz strings separated by %00); dword as decimal; binary as hex
// bytes; data that do not fit their type's form (a REG_SZ without its
// terminator, a dword not of 4 bytes, any other type) as hex(N) with the
// type's number. In names and text "%%" stands for "%" and "%XX" for a
// character that the line cannot hold (control characters, "=", "[", "]",
// blanks at the ends of a name). Every change reads, changes and replaces
// its hive's file under the file's lock, so the processes of one machine
// see each other's changes and never a half-written file.
//
// Key and value names are matched without regard to ASCII case and keep the
// spelling of their creation. A key path is split at "\"; an empty
// component is ERROR_BAD_PATHNAME. An open key that another call deleted
// answers ERROR_KEY_DELETED. Only the two hives exist: any other root is
// ERROR_INVALID_HANDLE. Access masks and options are accepted and not
// checked (every caller here may do everything).
//
// A key's subkeys are enumerated in the order of their names compared
// without regard to ASCII case (as Windows keeps them), so after a subkey is
// deleted the following ones move down one index; its values in the order
// of their creation. A key's access list is the line
//   security=D:...
// of its section (the text form of platform/security/security.h); a key
// without one inherits its parent's. Keys have no class here (class names
// read as empty), and a key's last write time is its hive file's.
#pragma once

#include "platform/base/base.h"
#include "platform/machine/files.h"
#include "platform/security/security.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002)))

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Opens an existing key below hKey (an empty or null path: the key itself,
// as a new handle). ERROR_FILE_NOT_FOUND when it is missing.
TZ_EXPORT LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
TZ_EXPORT LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Opens the key, creating it and its missing parents; lpdwDisposition (may
// be null) tells REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
TZ_EXPORT LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                  REGSAM samDesired, void* lpSecurityAttributes, PHKEY phkResult,
                                  LPDWORD lpdwDisposition);
TZ_EXPORT LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                  REGSAM samDesired, void* lpSecurityAttributes, PHKEY phkResult,
                                  LPDWORD lpdwDisposition);
TZ_EXPORT LSTATUS RegCloseKey(HKEY hKey);

// A value's type and data by the two-call protocol: with lpData null,
// *lpcbData receives the size; with a buffer smaller than the data,
// ERROR_MORE_DATA and *lpcbData the size needed (the buffer's contents are
// then undefined); else the data and their size. lpType (may be null)
// receives the type whenever the value exists. lpData without lpcbData is
// ERROR_INVALID_PARAMETER; a missing value ERROR_FILE_NOT_FOUND. A null or
// empty name is the default value.
TZ_EXPORT LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                   LPBYTE lpData, LPDWORD lpcbData);
// The same in code page 936: the text types (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) are converted and measured in their narrow form.
TZ_EXPORT LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                   LPBYTE lpData, LPDWORD lpcbData);
// Stores cbData bytes as the value's data, replacing the value.
TZ_EXPORT LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                 DWORD cbData);
// The same from code page 936: the cbData bytes of a text type are
// converted as they are, so a REG_SZ given with its terminating zero counted
// in cbData keeps it, and one without is kept without.
TZ_EXPORT LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                 DWORD cbData);
TZ_EXPORT LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
TZ_EXPORT LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED while it has any, and
// for a hive itself), with its values and its access list.
TZ_EXPORT LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
TZ_EXPORT LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes a key with all its subkeys in one change; ERROR_FILE_NOT_FOUND
// when it is missing, ERROR_ACCESS_DENIED for a hive itself. Fault
// injection name: "SHDeleteKey".
TZ_EXPORT LSTATUS SHDeleteKeyW(HKEY hkey, LPCWSTR pszSubKey);
TZ_EXPORT LSTATUS SHDeleteKeyA(HKEY hkey, LPCSTR pszSubKey);

// The name of the subkey of that index: RegEnumKeyW into a buffer of cchName
// characters, RegEnumKeyExW with *lpcchName the buffer's characters on the
// way in and the name's (without its terminator) on the way out. A buffer
// that cannot hold the name and its terminator: ERROR_MORE_DATA (the counts
// unchanged); an index past the last: ERROR_NO_MORE_ITEMS. The A forms
// measure in code page 936 bytes. lpClass receives "" when given,
// lpftLastWriteTime the hive's last write time.
TZ_EXPORT LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
TZ_EXPORT LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
TZ_EXPORT LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
TZ_EXPORT LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
// The value of that index: its name by the rules of RegEnumKeyExW
// (*lpcchValueName in characters, terminator included on the way in, not on
// the way out; too small ERROR_MORE_DATA), lpType (may be null) its type,
// and its data by the two-call protocol of RegQueryValueExW (with lpData
// too small ERROR_MORE_DATA and *lpcbData the size needed). An index past
// the last: ERROR_NO_MORE_ITEMS. The A form measures names in code page
// 936 bytes and converts the text types as RegQueryValueExA does.
TZ_EXPORT LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
TZ_EXPORT LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Counts and longest sizes of a key (each pointer may be null): subkeys and
// the longest subkey name in characters, values, the longest value name in
// characters and the largest data in bytes, all without terminators and, as
// on Windows, of the stored UTF-16 form also for the A form; the size of the
// key's descriptor (owner, group and DACL) and the last write time.
TZ_EXPORT LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                   LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                   LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                   LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);
TZ_EXPORT LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                   LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                   LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                   LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);

// The open key's descriptor, self-relative, into the caller's buffer: with
// *lpcbSecurityDescriptor too small ERROR_INSUFFICIENT_BUFFER and the size
// needed. Fault injection name: "RegGetKeySecurity".
TZ_EXPORT LSTATUS RegGetKeySecurity(HKEY hKey, SECURITY_INFORMATION SecurityInformation,
                                    PSECURITY_DESCRIPTOR pSecurityDescriptor, LPDWORD lpcbSecurityDescriptor);
// Sets the open key's DACL from a descriptor of either form, as it is given
// (generic rights mapped to the key's): its subkeys keep theirs, and the key
// takes part in inheritance only when the descriptor says so
// (SE_DACL_AUTO_INHERITED without SE_DACL_PROTECTED). A hive itself:
// ERROR_ACCESS_DENIED. Fault injection name: "RegSetKeySecurity".
TZ_EXPORT LSTATUS RegSetKeySecurity(HKEY hKey, SECURITY_INFORMATION SecurityInformation,
                                    PSECURITY_DESCRIPTOR pSecurityDescriptor);
