// The shell's known folders: SHGetKnownFolderPath over the machine's
// folders, and the current user's Start menu Programs folder, which the
// machine records where Windows records it.
//
// Contract:
// - The folders: FOLDERID_Windows C:\Windows, FOLDERID_System
//   C:\Windows\system32, FOLDERID_ProgramFilesX86 the 32-bit Program Files
//   folder (C:\Program Files (x86) on a 64-bit machine, C:\Program Files on
//   a 32-bit one), FOLDERID_ProgramFiles the Program Files folder that the
//   running program sees (the 32-bit one for a 32-bit program on a 64-bit
//   machine, else C:\Program Files), FOLDERID_Programs the user's Programs
//   folder (below).
// - The path comes in a block from CoTaskMemAlloc that the caller frees
//   with CoTaskMemFree; on failure *ppszPath is NULL. An unknown id or no
//   ppszPath: E_INVALIDARG. A folder that is missing answers
//   HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) unless KF_FLAG_DONT_VERIFY is
//   given (then the path all the same) or KF_FLAG_CREATE (then it is made;
//   when it cannot be, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)). Fault
//   injection name: "SHGetKnownFolderPath".
// - The Programs folder of the machine profile's user: on a 5.x machine
//   C:\Documents and Settings\<user>\「开始」菜单\程序, on 6.0 and later
//   C:\Users\<user>\AppData\Roaming\Microsoft\Windows\Start Menu\Programs.
//   SHGetFolderPath(CSIDL_PROGRAMS) answers the same folder.
// - Provisioning writes that folder as the REG_SZ value "Programs" of the
//   key "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
//   of HKEY_CURRENT_USER (where programs read it; a value that is there
//   stays) and makes it, with the Program Files folders of the machine.
#pragma once

#include <string>

#include "platform/base/base.h"

using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;

// {7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}
inline constexpr KNOWNFOLDERID FOLDERID_ProgramFilesX86 = {
    0x7C5A40EF, 0xA0FB, 0x4BFC, {0x87, 0x4A, 0xC0, 0xF2, 0xE0, 0xB9, 0xFA, 0x8E}};
// {905E63B6-C1BF-494E-B29C-65B732D3D21A}
inline constexpr KNOWNFOLDERID FOLDERID_ProgramFiles = {
    0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}};
// {A77F5D77-2E2B-44C3-A6A2-ABA601054A51}
inline constexpr KNOWNFOLDERID FOLDERID_Programs = {
    0xA77F5D77, 0x2E2B, 0x44C3, {0xA6, 0xA2, 0xAB, 0xA6, 0x01, 0x05, 0x4A, 0x51}};
// {F38BF404-1D43-42F2-9305-67DE0B28FC23}
inline constexpr KNOWNFOLDERID FOLDERID_Windows = {
    0xF38BF404, 0x1D43, 0x42F2, {0x93, 0x05, 0x67, 0xDE, 0x0B, 0x28, 0xFC, 0x23}};
// {1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}
inline constexpr KNOWNFOLDERID FOLDERID_System = {
    0x1AC14E77, 0x02E7, 0x4E5D, {0xB7, 0x44, 0x2E, 0xB1, 0xAE, 0x51, 0x98, 0xB7}};

constexpr DWORD KF_FLAG_DEFAULT = 0x00000000;
constexpr DWORD KF_FLAG_DONT_VERIFY = 0x00004000;
constexpr DWORD KF_FLAG_CREATE = 0x00008000;

TZ_EXPORT HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, PWSTR* ppszPath);

namespace tz::shell {

// The Programs folder of the profile's user (Windows path).
TZ_EXPORT std::u16string ProgramsFolder();
// Records the Programs folder in the user's Shell Folders and makes the
// known folders; false when a value or a folder cannot be written.
TZ_EXPORT bool ProvisionUserFolders();

}  // namespace tz::shell
