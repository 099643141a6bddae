// Access lists as rows a test can write down by hand and compare: built
// into an ACL and read back from one the way callers walk them (GetAce, the
// SID turned into its string).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/machine/files.h"
#include "platform/security/security.h"

namespace tz::test {

struct AceRow {
    BYTE type;  // ACCESS_ALLOWED_ACE_TYPE or ACCESS_DENIED_ACE_TYPE
    BYTE flags;
    ACCESS_MASK mask;
    std::string sid;  // "S-1-5-32-545"
    bool operator==(const AceRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const AceRow& row) {
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%08x", row.mask);
    return out << "{" << (row.type == ACCESS_DENIED_ACE_TYPE ? "D" : "A") << " flags " << int{row.flags} << " "
               << mask << " " << row.sid << "}";
}

constexpr BYTE kAllow = ACCESS_ALLOWED_ACE_TYPE;
constexpr BYTE kDeny = ACCESS_DENIED_ACE_TYPE;
constexpr BYTE kOI = OBJECT_INHERIT_ACE;
constexpr BYTE kCI = CONTAINER_INHERIT_ACE;
constexpr BYTE kIO = INHERIT_ONLY_ACE;
constexpr BYTE kID = INHERITED_ACE;
constexpr char kUsers[] = "S-1-5-32-545";
constexpr char kAdmins[] = "S-1-5-32-544";
constexpr char kSystem[] = "S-1-5-18";
constexpr char kEveryone[] = "S-1-1-0";
constexpr ACCESS_MASK kReadExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;  // 0x001200a9
constexpr ACCESS_MASK kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;  // 0x001301bf

// The rows of an ACL, walked with GetAclInformation and GetAce.
inline std::vector<AceRow> Rows(PACL acl) {
    std::vector<AceRow> rows;
    if (acl == nullptr) return rows;
    ACL_SIZE_INFORMATION size{};
    EXPECT_TRUE(GetAclInformation(acl, &size, sizeof size, AclSizeInformation));
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* ace = nullptr;
        EXPECT_TRUE(GetAce(acl, i, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        char* text = nullptr;
        EXPECT_TRUE(ConvertSidToStringSidA(const_cast<DWORD*>(&allowed->SidStart), &text));
        rows.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask, text ? text : ""});
        LocalFree(text);
    }
    return rows;
}

// An ACL of the rows, built with InitializeAcl and AddAccess*AceEx into
// `storage`.
inline PACL Build(const std::vector<AceRow>& rows, std::vector<BYTE>& storage) {
    storage.assign(8 + rows.size() * (8 + SECURITY_MAX_SID_SIZE), 0);
    auto* acl = reinterpret_cast<PACL>(storage.data());
    EXPECT_TRUE(InitializeAcl(acl, static_cast<DWORD>(storage.size()), ACL_REVISION));
    for (const AceRow& row : rows) {
        PSID sid = nullptr;
        EXPECT_TRUE(ConvertStringSidToSidA(row.sid.c_str(), &sid)) << row.sid;
        if (row.type == kDeny)
            EXPECT_TRUE(AddAccessDeniedAceEx(acl, ACL_REVISION, row.flags, row.mask, sid));
        else
            EXPECT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, row.flags, row.mask, sid));
        LocalFree(sid);
    }
    return acl;
}

// The list Windows gives what lies below a drive's root with no list of its
// own: a file (flags ID) or a folder (OI CI ID).
inline std::vector<AceRow> DefaultRows(BYTE flags) {
    return {{kAllow, flags, FILE_ALL_ACCESS, kSystem},
            {kAllow, flags, FILE_ALL_ACCESS, kAdmins},
            {kAllow, flags, kReadExecute, kUsers}};
}

// Makes a folder of the machine that the user may not write, as the system
// sees it: its own list, protected, lets everyone read and list it, nothing
// more.
inline void MakeReadOnlyFolder(const std::string& windowsPathCp936) {
    ASSERT_TRUE(CreateDirectoryA(windowsPathCp936.c_str(), nullptr)) << GetLastError();
    std::vector<BYTE> storage;
    PACL list = Build({{kAllow, kOI | kCI, kReadExecute, kEveryone}}, storage);
    std::string path = windowsPathCp936;
    ASSERT_EQ(SetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    list, nullptr),
              ERROR_SUCCESS);
}

}  // namespace tz::test
