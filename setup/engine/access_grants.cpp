// Access lists the installation sets: modify access for the local Users
// group on the data files every user's programs write, and full access for
// Administrators and SYSTEM on device and driver keys right before they are
// deleted.
#include <string>

#include "platform/base/memory.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "setup/engine/access_grants.h"
#include "setup/engine/driver.h"

namespace setup {
namespace {

// A well-known group's SID, freed with FreeSid.
PSID WellKnownGroup(DWORD firstRid, DWORD secondRid, BYTE count) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    if (!AllocateAndInitializeSid(&nt, count, firstRid, secondRid, 0, 0, 0, 0, 0, 0, &sid)) return nullptr;
    return sid;
}

void TrusteeBySid(TRUSTEE_A& trustee, PSID sid, TRUSTEE_TYPE type) {
    trustee.TrusteeForm = TRUSTEE_IS_SID;
    trustee.TrusteeType = type;
    trustee.ptstrName = static_cast<LPSTR>(sid);
}

}  // namespace

void GrantUsersModifyAccessOn(const char* path) {
    PACL oldList = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldList, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return;
    PSID users = WellKnownGroup(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 2);
    if (users != nullptr) {
        EXPLICIT_ACCESS_A entry{};
        // Modify: read, write, execute and delete.
        entry.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
        entry.grfAccessMode = GRANT_ACCESS;
        // On a folder the entry holds for the folder itself only, so files
        // copied into it later keep the list they inherit.
        entry.grfInheritance = NO_INHERITANCE;
        TrusteeBySid(entry.Trustee, users, TRUSTEE_IS_WELL_KNOWN_GROUP);
        PACL newList = nullptr;
        if (SetEntriesInAclA(1, &entry, oldList, &newList) == ERROR_SUCCESS) {
            SetNamedSecurityInfoA(const_cast<LPSTR>(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  newList, nullptr);
            LocalFree(newList);
        }
        FreeSid(users);
    }
    LocalFree(descriptor);
}

int SetKeyAclOn(HKEY key) {
    PSID administrators = WellKnownGroup(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2);
    PSID system = WellKnownGroup(SECURITY_LOCAL_SYSTEM_RID, 0, 1);
    int result = ERROR_SUCCESS;
    if (administrators == nullptr || system == nullptr) {
        result = static_cast<int>(GetLastError());
    } else {
        EXPLICIT_ACCESS_A entries[2] = {};
        for (EXPLICIT_ACCESS_A& entry : entries) {
            entry.grfAccessPermissions = KEY_ALL_ACCESS;
            entry.grfAccessMode = SET_ACCESS;
            entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        }
        TrusteeBySid(entries[0].Trustee, administrators, TRUSTEE_IS_GROUP);
        TrusteeBySid(entries[1].Trustee, system, TRUSTEE_IS_USER);
        PACL list = nullptr;
        result = static_cast<int>(SetEntriesInAclA(2, entries, nullptr, &list));
        if (result == ERROR_SUCCESS) {
            SECURITY_DESCRIPTOR descriptor{};
            if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
                !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE))
                result = static_cast<int>(GetLastError());
            else
                result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
            LocalFree(list);
        }
    }
    if (administrators != nullptr) FreeSid(administrators);
    if (system != nullptr) FreeSid(system);
    return result;
}

bool SetKeyAclTree(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, WRITE_DAC | KEY_READ, &key) != ERROR_SUCCESS) return false;
    char name[MAX_PATH];
    // Children before the key itself.
    for (DWORD index = 0; RegEnumKeyA(key, index, name, MAX_PATH) == ERROR_SUCCESS; ++index)
        SetKeyAclTree((std::string(path) + "\\" + name).c_str());
    SetKeyAclOn(key);
    RegCloseKey(key);
    return true;
}

void CPrintDriver::GrantUsersModifyAccess(const char* path) { GrantUsersModifyAccessOn(path); }

int CPrintDriver::SetKeyAcl(HKEY key) { return SetKeyAclOn(key); }

bool CPrintDriver::SetKeyAclRecursive(const char* path) { return SetKeyAclTree(path); }

}  // namespace setup
