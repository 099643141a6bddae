// Security identifiers, access lists and security descriptors: the binary
// structures of Windows, which callers build and walk themselves, and the
// calls that read and set the access list (DACL) of files, folders and
// registry keys.
//
// Access is kept, and enforced in one place only: a new file is made in a
// folder only when the folder's list gives the programs FILE_ADD_FILE, so a
// folder the user may not write refuses a file copied or created into it
// with ERROR_ACCESS_DENIED. Every program of this machine runs with the
// logged-on user's token elevated as an administrator's (Everyone,
// Authenticated Users, Interactive, Users, Administrators). Otherwise every
// caller may do everything, whatever the lists say; the lists are there to
// be set and read back as Windows keeps them. Only the DACL is kept. Owner
// and group read as BUILTIN\Administrators and SYSTEM (the owner of what an
// administrator's installation makes); they and the SACL cannot be set
// (ERROR_NOT_SUPPORTED), nor the SACL read.
//
// Where the lists live: a file's or folder's with the object in the
// machine's store (platform/machine/object_store.h), a registry key's as the
// line "security=" of the key's section in its hive (platform/registry/
// registry.h), both in the text form "D:" flags entries, for example
//   D:AI(A;CI;0x001301bf;;;S-1-5-32-545)
// with the flags P (protected: inherits nothing) and AI (the inherited
// entries follow the parent), each entry (A allowed or D denied; OI CI NP IO
// ID; the rights in hexadecimal; the trustee's SID), and
// "D:NO_ACCESS_CONTROL" for a null list. Deleting the object drops its list,
// renaming a file keeps it.
//
// Inheritance: an object without a list of its own, or one whose list has
// AI, has the entries its parent's list passes on as Windows passes them
// (OBJECT_INHERIT_ACE to files, CONTAINER_INHERIT_ACE to folders and keys,
// NO_PROPAGATE_INHERIT_ACE one level only), marked INHERITED_ACE, after its
// own. At the top, a drive's root folder and a hive have the list Windows
// gives C:\ and HKEY_LOCAL_MACHINE\SOFTWARE: SYSTEM and Administrators full
// access (FILE_ALL_ACCESS, KEY_ALL_ACCESS), Users read and execute
// (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, KEY_READ), inherited by all
// below (files and folders: OI CI; keys: CI). So a file nobody gave a list
// has SYSTEM and Administrators full access and Users read and execute,
// each INHERITED_ACE.
#pragma once

#include "platform/base/base.h"
#include "platform/base/access_masks.h"

using LPBOOL = BOOL*;
using PUCHAR = UCHAR*;

// --- Security identifiers -------------------------------------------------

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;

// Revision, count, authority and sub-authorities, as on Windows: 8 bytes and
// 4 a sub-authority.
struct SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
};
using PSID = void*;

constexpr BYTE SID_REVISION = 1;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;
constexpr DWORD SECURITY_MAX_SID_SIZE = 68;

#define SECURITY_NULL_SID_AUTHORITY {{0, 0, 0, 0, 0, 0}}
#define SECURITY_WORLD_SID_AUTHORITY {{0, 0, 0, 0, 0, 1}}
#define SECURITY_LOCAL_SID_AUTHORITY {{0, 0, 0, 0, 0, 2}}
#define SECURITY_CREATOR_SID_AUTHORITY {{0, 0, 0, 0, 0, 3}}
#define SECURITY_NT_AUTHORITY {{0, 0, 0, 0, 0, 5}}

constexpr DWORD SECURITY_NULL_RID = 0;
constexpr DWORD SECURITY_WORLD_RID = 0;
constexpr DWORD SECURITY_LOCAL_RID = 0;
constexpr DWORD SECURITY_CREATOR_OWNER_RID = 0;
constexpr DWORD SECURITY_INTERACTIVE_RID = 4;
constexpr DWORD SECURITY_AUTHENTICATED_USER_RID = 11;
constexpr DWORD SECURITY_LOCAL_SYSTEM_RID = 18;
constexpr DWORD SECURITY_LOCAL_SERVICE_RID = 19;
constexpr DWORD SECURITY_NETWORK_SERVICE_RID = 20;
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;
constexpr DWORD DOMAIN_ALIAS_RID_GUESTS = 546;
constexpr DWORD DOMAIN_ALIAS_RID_POWER_USERS = 547;

// The well-known SIDs this machine knows, with their Windows numbers. The
// enumerations here are of int, as on Windows, so that a caller's number
// that names none is still a value of them.
enum WELL_KNOWN_SID_TYPE : int {
    WinNullSid = 0,
    WinWorldSid = 1,
    WinLocalSid = 2,
    WinCreatorOwnerSid = 3,
    WinCreatorGroupSid = 4,
    WinNtAuthoritySid = 7,
    WinInteractiveSid = 11,
    WinAuthenticatedUserSid = 17,
    WinLocalSystemSid = 22,
    WinLocalServiceSid = 23,
    WinNetworkServiceSid = 24,
    WinBuiltinDomainSid = 25,
    WinBuiltinAdministratorsSid = 26,
    WinBuiltinUsersSid = 27,
    WinBuiltinGuestsSid = 28,
    WinBuiltinPowerUsersSid = 29,
};

// A SID of up to eight sub-authorities, from LocalAlloc (FreeSid releases
// it); more than eight: ERROR_INVALID_PARAMETER.
TZ_EXPORT BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                                        DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                                        DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                                        DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid);
// Null on success.
TZ_EXPORT PVOID FreeSid(PSID pSid);
// Writes the SID of a well-known type into pSid: with *cbSid too small (or
// pSid null) ERROR_INSUFFICIENT_BUFFER and *cbSid the size needed. Types
// that need a domain, and types not in the list above, ERROR_INVALID_PARAMETER.
TZ_EXPORT BOOL CreateWellKnownSid(WELL_KNOWN_SID_TYPE WellKnownSidType, PSID DomainSid, PSID pSid, DWORD* cbSid);
// FALSE for SIDs that differ (last error ERROR_SUCCESS) or one that is not
// valid (ERROR_INVALID_SID).
TZ_EXPORT BOOL EqualSid(PSID pSid1, PSID pSid2);
TZ_EXPORT DWORD GetLengthSid(PSID pSid);
TZ_EXPORT BOOL IsValidSid(PSID pSid);
TZ_EXPORT PDWORD GetSidSubAuthority(PSID pSid, DWORD nSubAuthority);
TZ_EXPORT PUCHAR GetSidSubAuthorityCount(PSID pSid);
// "S-1-5-32-545" and back; the text from LocalAlloc. The string form also
// takes the two-letter SDDL names of the SIDs above (WD, CO, CG, IU, AU, SY,
// LS, NS, BA, BU, BG, PU). A text that is no SID: ERROR_INVALID_SID.
TZ_EXPORT BOOL ConvertSidToStringSidA(PSID Sid, LPSTR* StringSid);
TZ_EXPORT BOOL ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid);
TZ_EXPORT BOOL ConvertStringSidToSidA(LPCSTR StringSid, PSID* Sid);
TZ_EXPORT BOOL ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid);

// --- Access lists ----------------------------------------------------------

// The header of an access list; its entries follow it in AclSize bytes.
struct ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
};
using PACL = ACL*;

struct ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
};
// An entry: header, rights and the SID from SidStart on.
struct ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    DWORD SidStart;
};
struct ACCESS_DENIED_ACE {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    DWORD SidStart;
};
using PACCESS_ALLOWED_ACE = ACCESS_ALLOWED_ACE*;
using PACCESS_DENIED_ACE = ACCESS_DENIED_ACE*;

constexpr BYTE ACL_REVISION = 2;
constexpr BYTE ACL_REVISION_DS = 4;
constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;

constexpr BYTE OBJECT_INHERIT_ACE = 0x01;
constexpr BYTE CONTAINER_INHERIT_ACE = 0x02;
constexpr BYTE NO_PROPAGATE_INHERIT_ACE = 0x04;
constexpr BYTE INHERIT_ONLY_ACE = 0x08;
constexpr BYTE INHERITED_ACE = 0x10;
constexpr BYTE VALID_INHERIT_FLAGS = 0x1F;

enum ACL_INFORMATION_CLASS : int {
    AclRevisionInformation = 1,
    AclSizeInformation = 2,
};
struct ACL_REVISION_INFORMATION {
    DWORD AclRevision;
};
struct ACL_SIZE_INFORMATION {
    DWORD AceCount;
    DWORD AclBytesInUse;
    DWORD AclBytesFree;
};

// An empty list in nAclLength bytes (rounded down to a multiple of 4): below
// the header's 8 bytes ERROR_INSUFFICIENT_BUFFER, above 65535 or of another
// revision than 2 or 4 ERROR_INVALID_PARAMETER.
TZ_EXPORT BOOL InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision);
// Whether the header, every entry and every entry's SID lie within AclSize.
TZ_EXPORT BOOL IsValidAcl(PACL pAcl);
// Appends an entry after the last one: ERROR_ALLOTTED_SPACE_EXCEEDED when
// the list's size cannot hold it, ERROR_INVALID_SID, ERROR_INVALID_ACL,
// flags outside VALID_INHERIT_FLAGS ERROR_INVALID_FLAGS, a revision other
// than 2 or 4 ERROR_REVISION_MISMATCH (4 raises the list's revision).
TZ_EXPORT BOOL AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid);
TZ_EXPORT BOOL AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask, PSID pSid);
TZ_EXPORT BOOL AddAccessDeniedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid);
TZ_EXPORT BOOL AddAccessDeniedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask, PSID pSid);
// The entry of that index, in place (ERROR_INVALID_PARAMETER past the last).
TZ_EXPORT BOOL GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce);
// ACL_REVISION_INFORMATION or ACL_SIZE_INFORMATION; a smaller buffer
// ERROR_INSUFFICIENT_BUFFER.
TZ_EXPORT BOOL GetAclInformation(PACL pAcl, LPVOID pAclInformation, DWORD nAclInformationLength,
                                 ACL_INFORMATION_CLASS dwAclInformationClass);

// --- Explicit entries and SetEntriesInAcl --------------------------------

enum ACCESS_MODE : int {
    NOT_USED_ACCESS = 0,
    GRANT_ACCESS = 1,
    SET_ACCESS = 2,
    DENY_ACCESS = 3,
    REVOKE_ACCESS = 4,
    SET_AUDIT_SUCCESS = 5,
    SET_AUDIT_FAILURE = 6,
};
enum MULTIPLE_TRUSTEE_OPERATION : int {
    NO_MULTIPLE_TRUSTEE = 0,
    TRUSTEE_IS_IMPERSONATE = 1,
};
enum TRUSTEE_FORM : int {
    TRUSTEE_IS_SID = 0,
    TRUSTEE_IS_NAME = 1,
    TRUSTEE_BAD_FORM = 2,
    TRUSTEE_IS_OBJECTS_AND_SID = 3,
    TRUSTEE_IS_OBJECTS_AND_NAME = 4,
};
enum TRUSTEE_TYPE : int {
    TRUSTEE_IS_UNKNOWN = 0,
    TRUSTEE_IS_USER = 1,
    TRUSTEE_IS_GROUP = 2,
    TRUSTEE_IS_DOMAIN = 3,
    TRUSTEE_IS_ALIAS = 4,
    TRUSTEE_IS_WELL_KNOWN_GROUP = 5,
    TRUSTEE_IS_DELETED = 6,
    TRUSTEE_IS_INVALID = 7,
    TRUSTEE_IS_COMPUTER = 8,
};

// ptstrName is the trustee's name, or its SID (cast) for TRUSTEE_IS_SID.
struct TRUSTEE_A {
    TRUSTEE_A* pMultipleTrustee;
    MULTIPLE_TRUSTEE_OPERATION MultipleTrusteeOperation;
    TRUSTEE_FORM TrusteeForm;
    TRUSTEE_TYPE TrusteeType;
    LPSTR ptstrName;
};
struct TRUSTEE_W {
    TRUSTEE_W* pMultipleTrustee;
    MULTIPLE_TRUSTEE_OPERATION MultipleTrusteeOperation;
    TRUSTEE_FORM TrusteeForm;
    TRUSTEE_TYPE TrusteeType;
    LPWSTR ptstrName;
};
struct EXPLICIT_ACCESS_A {
    DWORD grfAccessPermissions;
    ACCESS_MODE grfAccessMode;
    DWORD grfInheritance;
    TRUSTEE_A Trustee;
};
struct EXPLICIT_ACCESS_W {
    DWORD grfAccessPermissions;
    ACCESS_MODE grfAccessMode;
    DWORD grfInheritance;
    TRUSTEE_W Trustee;
};
using PEXPLICIT_ACCESS_A = EXPLICIT_ACCESS_A*;
using PEXPLICIT_ACCESS_W = EXPLICIT_ACCESS_W*;

constexpr DWORD NO_INHERITANCE = 0x0;
constexpr DWORD SUB_OBJECTS_ONLY_INHERIT = 0x1;
constexpr DWORD SUB_CONTAINERS_ONLY_INHERIT = 0x2;
constexpr DWORD SUB_CONTAINERS_AND_OBJECTS_INHERIT = 0x3;
constexpr DWORD INHERIT_NO_PROPAGATE = 0x4;
constexpr DWORD INHERIT_ONLY = 0x8;

// A new list (LocalAlloc; LocalFree releases it) made of OldAcl (may be null)
// and the entries, in order. Per trustee, with grfInheritance as the new
// entry's flags:
//   GRANT_ACCESS  adds the rights to the trustee's own allowed entry of the
//                 same flags, or adds one; its denied entries stay;
//   SET_ACCESS    drops the trustee's own allowed and denied entries and
//                 adds one allowed entry;
//   DENY_ACCESS   adds the rights to its own denied entry of the same
//                 flags, or adds one;
//   REVOKE_ACCESS drops its own allowed entries.
// An entry of no rights adds nothing. Entries inherited from a parent
// (INHERITED_ACE) are kept as they are. The new list is in Windows' order:
// own denied entries, own allowed entries (new ones after those there
// were), inherited entries. Trustees by SID or by the account names of the
// SIDs above (Everyone, Users, Administrators, SYSTEM, Authenticated Users,
// CREATOR OWNER, ...), also with their domain (BUILTIN\Users, NT
// AUTHORITY\SYSTEM), without regard to case; another name ERROR_NONE_MAPPED.
// Returns a Win32 error code. Fault injection name: "SetEntriesInAcl".
TZ_EXPORT DWORD SetEntriesInAclA(ULONG cCountOfExplicitEntries, PEXPLICIT_ACCESS_A pListOfExplicitEntries,
                                 PACL OldAcl, PACL* NewAcl);
TZ_EXPORT DWORD SetEntriesInAclW(ULONG cCountOfExplicitEntries, PEXPLICIT_ACCESS_W pListOfExplicitEntries,
                                 PACL OldAcl, PACL* NewAcl);

// --- Security descriptors --------------------------------------------------

using SECURITY_INFORMATION = DWORD;
using SECURITY_DESCRIPTOR_CONTROL = WORD;
using PSECURITY_DESCRIPTOR = void*;

constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x00000001;
constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x00000002;
constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x00000004;
constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x00000008;
constexpr SECURITY_INFORMATION UNPROTECTED_SACL_SECURITY_INFORMATION = 0x10000000;
constexpr SECURITY_INFORMATION UNPROTECTED_DACL_SECURITY_INFORMATION = 0x20000000;
constexpr SECURITY_INFORMATION PROTECTED_SACL_SECURITY_INFORMATION = 0x40000000;
constexpr SECURITY_INFORMATION PROTECTED_DACL_SECURITY_INFORMATION = 0x80000000;

constexpr SECURITY_DESCRIPTOR_CONTROL SE_OWNER_DEFAULTED = 0x0001;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_GROUP_DEFAULTED = 0x0002;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PRESENT = 0x0004;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_DEFAULTED = 0x0008;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SACL_PRESENT = 0x0010;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_AUTO_INHERITED = 0x0400;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PROTECTED = 0x1000;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SELF_RELATIVE = 0x8000;

constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;

// The absolute form: the parts are pointers.
struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
};
// The self-relative form (SE_SELF_RELATIVE): the parts are offsets from the
// descriptor's start, 0 for none. The calls below hand out this form.
struct SECURITY_DESCRIPTOR_RELATIVE {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    DWORD Owner;
    DWORD Group;
    DWORD Sacl;
    DWORD Dacl;
};
constexpr DWORD SECURITY_DESCRIPTOR_MIN_LENGTH = sizeof(SECURITY_DESCRIPTOR);

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};

// An empty absolute descriptor (no owner, group or lists); another revision
// than 1: ERROR_UNKNOWN_REVISION.
TZ_EXPORT BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision);
// Sets the DACL of an absolute descriptor (a self-relative one:
// ERROR_INVALID_SECURITY_DESCR); bDaclPresent with a null pDacl is a null list.
TZ_EXPORT BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                                         BOOL bDaclDefaulted);
// The DACL of either form (a pointer into a self-relative descriptor).
TZ_EXPORT BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent,
                                         PACL* pDacl, LPBOOL lpbDaclDefaulted);
TZ_EXPORT BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                            SECURITY_DESCRIPTOR_CONTROL* pControl, LPDWORD lpdwRevision);
// The bytes the descriptor and its parts take.
TZ_EXPORT DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR pSecurityDescriptor);
TZ_EXPORT BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor);

// --- The lists of named objects -------------------------------------------

enum SE_OBJECT_TYPE : int {
    SE_UNKNOWN_OBJECT_TYPE = 0,
    SE_FILE_OBJECT = 1,
    SE_SERVICE = 2,
    SE_PRINTER = 3,
    SE_REGISTRY_KEY = 4,
    SE_LMSHARE = 5,
    SE_KERNEL_OBJECT = 6,
    SE_WINDOW_OBJECT = 7,
    SE_DS_OBJECT = 8,
    SE_DS_OBJECT_ALL = 9,
    SE_PROVIDER_DEFINED_OBJECT = 10,
    SE_WMIGUID_OBJECT = 11,
    SE_REGISTRY_WOW64_32KEY = 12,
    SE_REGISTRY_WOW64_64KEY = 13,
};

// The descriptor of a file or folder (SE_FILE_OBJECT: a Windows path as the
// program's file calls see it) or a registry key (SE_REGISTRY_KEY:
// "MACHINE\..." or "CURRENT_USER\..."), self-relative from LocalAlloc into
// *ppSecurityDescriptor, which must be given whenever one of the other
// pointers is; those point into it (the DACL null for a null list or when
// DACL_SECURITY_INFORMATION was not asked for). A missing object:
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND; other object types
// ERROR_NOT_SUPPORTED, another root of keys ERROR_INVALID_PARAMETER.
// Returns a Win32 error code. Fault injection name: "GetNamedSecurityInfo".
TZ_EXPORT DWORD GetNamedSecurityInfoA(LPCSTR pObjectName, SE_OBJECT_TYPE ObjectType,
                                      SECURITY_INFORMATION SecurityInfo, PSID* ppsidOwner, PSID* ppsidGroup,
                                      PACL* ppDacl, PACL* ppSacl, PSECURITY_DESCRIPTOR* ppSecurityDescriptor);
TZ_EXPORT DWORD GetNamedSecurityInfoW(LPCWSTR pObjectName, SE_OBJECT_TYPE ObjectType,
                                      SECURITY_INFORMATION SecurityInfo, PSID* ppsidOwner, PSID* ppsidGroup,
                                      PACL* ppDacl, PACL* ppSacl, PSECURITY_DESCRIPTOR* ppSecurityDescriptor);
// Sets the object's DACL (DACL_SECURITY_INFORMATION; a null pDacl is a null
// list): its own entries (those without INHERITED_ACE) are kept, generic
// rights mapped to the object's, and the inherited ones follow the parent
// from then on, unless PROTECTED_DACL_SECURITY_INFORMATION makes the object
// inherit nothing (UNPROTECTED_DACL_SECURITY_INFORMATION undoes that;
// neither keeps the object as it was). Returns a Win32 error code; an
// invalid list ERROR_INVALID_ACL. Fault injection name: "SetNamedSecurityInfo".
TZ_EXPORT DWORD SetNamedSecurityInfoA(LPSTR pObjectName, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo,
                                      PSID psidOwner, PSID psidGroup, PACL pDacl, PACL pSacl);
TZ_EXPORT DWORD SetNamedSecurityInfoW(LPWSTR pObjectName, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo,
                                      PSID psidOwner, PSID psidGroup, PACL pDacl, PACL pSacl);
