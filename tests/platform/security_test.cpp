// SIDs, access lists and descriptors in the callers' memory, and
// SetEntriesInAcl: what a new list holds after grants, sets, denials and
// revocations over an old one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/machine/files.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "tests/support/access_rows.h"

namespace {

using namespace tz::test;

// The layouts callers walk.
static_assert(sizeof(ACL) == 8 && sizeof(ACE_HEADER) == 4 && sizeof(ACCESS_ALLOWED_ACE) == 12);
// The self-relative descriptor is 4 bytes of revision, padding and control followed by four 32-bit
// offsets, so 4 + 4 * 4 = 20 on any pointer width.
static_assert(sizeof(SECURITY_DESCRIPTOR_RELATIVE) == 20);
// Checked only where pointers are 8 bytes: the absolute descriptor holds four pointers, so its 4
// header bytes pad to 8 and 8 + 4 * 8 = 40.
static_assert(sizeof(void*) != 8 || sizeof(SECURITY_DESCRIPTOR) == 40);
// Both hold pointers, so they too are checked only on 64-bit builds: the trustee is 8 + 4 + 4 + 4
// bytes padded to 24, plus an 8-byte name pointer, giving 32; the explicit access is three DWORDs
// padded to 16 plus the trustee, giving 48.
static_assert(sizeof(void*) != 8 || (sizeof(EXPLICIT_ACCESS_A) == 48 && sizeof(TRUSTEE_A) == 32));
// The find records hold no pointers: the wide form is 4 + 24 + 16 + 520 + 28 = 592 bytes, and the
// narrow form's 318 bytes pad to 320 for its DWORD alignment.
static_assert(sizeof(WIN32_FIND_DATAW) == 592 && sizeof(WIN32_FIND_DATAA) == 320);

// Returns "<invalid>" instead of failing, so a SID the conversion refuses shows up as an unequal
// string in the caller's expectation; the converted buffer is released with LocalFree.
std::string SidString(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "<invalid>";
    std::string out = text;
    LocalFree(text);
    return out;
}

// Each type goes through the size query, a buffer one byte short, a full buffer, its string form
// and a parse back to an equal SID.
TEST(SidTest, WellKnownSids) {
    struct Case {
        WELL_KNOWN_SID_TYPE type;
        const char* text;
        DWORD size;
    };
    // A SID is 8 header bytes (revision, count, six-byte authority) plus 4 bytes per
    // sub-authority: S-1-5 has none, so 8; S-1-5-32-544 has two, so 16.
    const Case cases[] = {
        {WinWorldSid, "S-1-1-0", 12},
        {WinCreatorOwnerSid, "S-1-3-0", 12},
        {WinNtAuthoritySid, "S-1-5", 8},
        {WinAuthenticatedUserSid, "S-1-5-11", 12},
        {WinLocalSystemSid, "S-1-5-18", 12},
        {WinBuiltinAdministratorsSid, "S-1-5-32-544", 16},
        {WinBuiltinUsersSid, "S-1-5-32-545", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DWORD size = 0;
        // A null buffer with a size of 0 only asks for the size: the call fails with
        // ERROR_INSUFFICIENT_BUFFER and writes the bytes needed.
        EXPECT_FALSE(CreateWellKnownSid(c.type, nullptr, nullptr, &size));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(size, c.size);
        BYTE small[SECURITY_MAX_SID_SIZE];
        // A buffer one byte too small fails the same way and still reports the full size.
        size = c.size - 1;
        EXPECT_FALSE(CreateWellKnownSid(c.type, nullptr, small, &size));
        EXPECT_EQ(size, c.size);
        BYTE sid[SECURITY_MAX_SID_SIZE];
        size = sizeof sid;
        ASSERT_TRUE(CreateWellKnownSid(c.type, nullptr, sid, &size));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(GetLengthSid(sid), c.size);
        EXPECT_TRUE(IsValidSid(sid));
        EXPECT_EQ(SidString(sid), c.text);
        PSID parsed = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidA(c.text, &parsed));
        EXPECT_TRUE(EqualSid(parsed, sid));
        LocalFree(parsed);
    }
    DWORD size = SECURITY_MAX_SID_SIZE;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    // A type value that no case here uses is refused with ERROR_INVALID_PARAMETER rather than
    // producing some SID.
    EXPECT_FALSE(CreateWellKnownSid(static_cast<WELL_KNOWN_SID_TYPE>(38), nullptr, sid, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SidTest, AllocatedSidsAndTheirParts) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    // Only the first two sub-authority arguments count; the six zeros after them are ignored
    // because the count is 2.
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                         &users));
    EXPECT_EQ(SidString(users), "S-1-5-32-545");
    EXPECT_EQ(*GetSidSubAuthorityCount(users), 2);
    EXPECT_EQ(*GetSidSubAuthority(users, 1), 545u);
    PSID admins = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                         &admins));
    // The nonzero value set first shows that EqualSid writes ERROR_SUCCESS when two valid SIDs
    // merely differ.
    SetLastError(0xBADF00D);
    EXPECT_FALSE(EqualSid(users, admins));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // FreeSid answers null when it has freed the SID.
    EXPECT_EQ(FreeSid(admins), nullptr);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID tooLong = nullptr;
    // Nine sub-authorities are more than the eight this call takes, so it fails.
    EXPECT_FALSE(AllocateAndInitializeSid(&world, 9, 0, 0, 0, 0, 0, 0, 0, 0, &tooLong));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A SID of another revision, or of too many parts, is none.
    BYTE bad[16];
    // The Users SID is 16 bytes: the 8-byte header and two 4-byte sub-authorities.
    std::memcpy(bad, users, 16);
    // Byte 0 is the revision; a value other than 1 makes the SID invalid.
    bad[0] = 2;
    EXPECT_FALSE(IsValidSid(bad));
    EXPECT_FALSE(EqualSid(bad, users));
    // Unlike the valid mismatch above, comparing with an invalid SID sets ERROR_INVALID_SID.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    bad[0] = 1;
    // Byte 1 is the sub-authority count; 16 is past the limit of 15 that StringForms also shows.
    bad[1] = 16;
    EXPECT_FALSE(IsValidSid(bad));
    EXPECT_EQ(FreeSid(users), nullptr);
}

// Accepted are two-letter aliases in either case, a lower-case prefix, an authority in hex above
// 32 bits or in decimal up to 4294967295, and up to 15 sub-authorities; a sixteenth part, an empty
// or trailing part, a letter, revision 2, a doubled dash or a sub-authority past 32 bits make no
// SID.
TEST(SidTest, StringForms) {
    struct Case {
        const char* text;
        const char* sid;  // its string form back; null: not a SID
    };
    const Case cases[] = {
        {"BA", "S-1-5-32-544"},
        {"bu", "S-1-5-32-545"},
        {"SY", "S-1-5-18"},
        {"WD", "S-1-1-0"},
        {"s-1-5-18", "S-1-5-18"},
        {"S-1-5-21-1004336348-1177238915-682003330-512", "S-1-5-21-1004336348-1177238915-682003330-512"},
        {"S-1-0x010000000000-7", "S-1-0x010000000000-7"},
        {"S-1-4294967295-1", "S-1-4294967295-1"},
        {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"},
        {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", nullptr},
        {"", nullptr},
        {"XY", nullptr},
        {"S-1-", nullptr},
        {"S-1-5-", nullptr},
        {"S-1-5-x", nullptr},
        {"S-2-5-18", nullptr},
        {"S-1-5--18", nullptr},
        {"S-1-5-4294967296", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PSID sid = nullptr;
        const BOOL parsed = ConvertStringSidToSidA(c.text, &sid);
        // An ASSERT, so a case whose parse result is wrong ends the test rather than reaching a
        // comparison with a null c.sid below.
        ASSERT_EQ(parsed != FALSE, c.sid != nullptr);
        if (!parsed) {
            // Every refused form sets ERROR_INVALID_SID.
            EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
            continue;
        }
        // The string form is canonical: the prefix comes back upper-case and an alias comes back
        // as its numeric form.
        EXPECT_EQ(SidString(sid), c.sid);
        LPWSTR wide = nullptr;
        // The wide conversions must round-trip to an equal SID as the narrow ones do; all three
        // buffers are released with LocalFree.
        ASSERT_TRUE(ConvertSidToStringSidW(sid, &wide));
        PSID again = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidW(wide, &again));
        EXPECT_TRUE(EqualSid(sid, again));
        LocalFree(again);
        LocalFree(wide);
        LocalFree(sid);
    }
}

// The length is rounded down to a multiple of 4 (102 gives 100, 65535 gives 65532); 7 is shorter
// than the 8-byte header, 65536 does not fit the 16-bit AclSize, and revision 3 is refused.
TEST(AclTest, InitializeAclSizes) {
    struct Case {
        DWORD length;
        DWORD revision;
        DWORD error;  // ERROR_SUCCESS: made
        WORD size;
    };
    const Case cases[] = {
        {7, ACL_REVISION, ERROR_INSUFFICIENT_BUFFER, 0}, {8, ACL_REVISION, ERROR_SUCCESS, 8},
        {102, ACL_REVISION, ERROR_SUCCESS, 100},        {65535, ACL_REVISION_DS, ERROR_SUCCESS, 65532},
        {65536, ACL_REVISION, ERROR_INVALID_PARAMETER, 0}, {64, 3, ERROR_INVALID_PARAMETER, 0},
    };
    // One 64 KiB buffer covers the largest length tried and is reused for each case.
    std::vector<BYTE> memory(65536);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        auto* acl = reinterpret_cast<PACL>(memory.data());
        // Cleared first so a success must leave the last error at ERROR_SUCCESS and a failure must
        // set its own code.
        SetLastError(0);
        EXPECT_EQ(InitializeAcl(acl, c.length, c.revision) != FALSE, c.error == ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.error != ERROR_SUCCESS) continue;
        EXPECT_EQ(acl->AclSize, c.size);
        EXPECT_EQ(acl->AceCount, 0);
        EXPECT_TRUE(IsValidAcl(acl));
    }
}

// An entry is a 4-byte header and a 4-byte mask followed by its SID, so the Users entry takes 24
// bytes and SYSTEM's 20; refused adds leave the list as it was, and the walk afterwards sees only
// the two entries that fit.
TEST(AclTest, EntriesFillTheListAndAreWalked) {
    // Room for exactly an entry of Users (8 + 16) and one of SYSTEM (8 + 12).
    std::vector<BYTE> memory(52);
    auto* acl = reinterpret_cast<PACL>(memory.data());
    ASSERT_TRUE(InitializeAcl(acl, 52, ACL_REVISION));
    PSID users = nullptr, system = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA("BU", &users));
    ASSERT_TRUE(ConvertStringSidToSidA("SY", &system));
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, kModify, users));
    // The refused flags and revision fail before any space is taken, so the SYSTEM entry below
    // still fits.
    EXPECT_FALSE(AddAccessAllowedAceEx(acl, ACL_REVISION, 0x20, kModify, system));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_FALSE(AddAccessAllowedAce(acl, 3, FILE_ALL_ACCESS, system));
    EXPECT_EQ(GetLastError(), ERROR_REVISION_MISMATCH);
    // An entry added at ACL_REVISION_DS is accepted into a list made at ACL_REVISION.
    ASSERT_TRUE(AddAccessDeniedAce(acl, ACL_REVISION_DS, DELETE, system));
    // The list is now full at 8 + 24 + 20 = 52 bytes, so a third entry fails with
    // ERROR_ALLOTTED_SPACE_EXCEEDED.
    EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, system));
    EXPECT_EQ(GetLastError(), ERROR_ALLOTTED_SPACE_EXCEEDED);

    EXPECT_EQ(Rows(acl), (std::vector<AceRow>{{kAllow, kOI | kCI, kModify, kUsers}, {kDeny, 0, DELETE, kSystem}}));
    ACL_SIZE_INFORMATION size{};
    ASSERT_TRUE(GetAclInformation(acl, &size, sizeof size, AclSizeInformation));
    EXPECT_EQ(size.AceCount, 2u);
    EXPECT_EQ(size.AclBytesInUse, 52u);
    EXPECT_EQ(size.AclBytesFree, 0u);
    ACL_REVISION_INFORMATION revision{};
    ASSERT_TRUE(GetAclInformation(acl, &revision, sizeof revision, AclRevisionInformation));
    EXPECT_EQ(revision.AclRevision, ACL_REVISION_DS);  // raised by the second entry
    // The size information must fit whole; a buffer one byte short is refused.
    EXPECT_FALSE(GetAclInformation(acl, &size, sizeof size - 1, AclSizeInformation));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    void* ace = nullptr;
    // Indices run from 0, so 2 is past the two entries.
    EXPECT_FALSE(GetAce(acl, 2, &ace));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    LocalFree(users);
    LocalFree(system);
}

// Each case changes one byte of a valid two-entry list, restored from a copy before each change,
// and IsValidAcl must refuse the result.
TEST(AclTest, DamagedListsAreNotValid) {
    std::vector<BYTE> storage;
    const std::vector<AceRow> rows = {{kAllow, 0, kModify, kUsers}, {kAllow, 0, FILE_ALL_ACCESS, kSystem}};
    struct Case {
        const char* what;
        size_t offset;  // the byte changed
        BYTE value;
    };
    // Offsets follow the layouts: the list header holds revision, padding, a 16-bit size and a
    // 16-bit count at 4; the first entry starts at 8 with type, flags and a 16-bit size at 8 + 2,
    // then a 4-byte mask, so its SID's revision is at 8 + 8 and its count at 8 + 9. A size of 25
    // is not a multiple of 4, and 200 runs past the 52-byte list.
    const Case cases[] = {
        {"revision 1", 0, 1},
        {"an entry's size 0", 8 + 2, 0},
        {"an entry's size past the list", 8 + 2, 200},
        {"an entry's size not of whole words", 8 + 2, 25},
        {"more entries than there are", 4, 5},
        {"a SID of 16 parts", 8 + 8 + 1, 16},
        {"a SID of another revision", 8 + 8, 2},
    };
    PACL acl = Build(rows, storage);
    ASSERT_TRUE(IsValidAcl(acl));
    // The size is set to exactly the header and two entries, 8 + 24 + 20 = 52, so an entry size of
    // 200 runs past the end and only those 52 bytes need restoring.
    acl->AclSize = 8 + 24 + 20;
    ASSERT_TRUE(IsValidAcl(acl));
    const std::vector<BYTE> good(storage.begin(), storage.begin() + 52);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::copy(good.begin(), good.end(), storage.begin());
        storage[c.offset] = c.value;
        EXPECT_FALSE(IsValidAcl(acl));
    }
}

// One explicit entry of a table: the trustee by SID string or by name.
struct Entry {
    ACCESS_MODE mode;
    DWORD rights;
    DWORD inheritance;
    // A SID string when byName is false, otherwise an account name that the call looks up.
    const char* trustee;
    bool byName = false;
};

// Builds one EXPLICIT_ACCESS_A per entry, calls SetEntriesInAclA with the old list, returns its
// error with the rows of the list it made, and frees that list and each SID it converted.
DWORD SetEntries(const std::vector<Entry>& entries, PACL old, std::vector<AceRow>& rows) {
    std::vector<EXPLICIT_ACCESS_A> list(entries.size());
    std::vector<PSID> sids;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPLICIT_ACCESS_A& e = list[i];
        // Zeroing also clears the multiple-trustee fields, which this helper never sets.
        std::memset(&e, 0, sizeof e);
        e.grfAccessPermissions = entries[i].rights;
        e.grfAccessMode = entries[i].mode;
        e.grfInheritance = entries[i].inheritance;
        e.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
        if (entries[i].byName) {
            e.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
            e.Trustee.ptstrName = const_cast<LPSTR>(entries[i].trustee);
        } else {
            PSID sid = nullptr;
            EXPECT_TRUE(ConvertStringSidToSidA(entries[i].trustee, &sid));
            sids.push_back(sid);
            e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
            // For TRUSTEE_IS_SID the name field carries the SID pointer, so the SID must live
            // until the call returns; sids keeps it until then.
            e.Trustee.ptstrName = static_cast<LPSTR>(sid);
        }
    }
    // Non-null on purpose: a failed call must write null here, and one that left it untouched is
    // caught below.
    PACL made = reinterpret_cast<PACL>(1);
    const DWORD error = SetEntriesInAclA(static_cast<ULONG>(list.size()), list.data(), old, &made);
    rows = Rows(made);
    if (error != ERROR_SUCCESS) {
        EXPECT_EQ(made, nullptr);
    }
    // LocalFree answers null when it succeeds.
    EXPECT_EQ(LocalFree(made), nullptr);
    for (PSID sid : sids) LocalFree(sid);
    return error;
}

// Each case builds its old list, or passes none, applies the entries and compares the whole new
// list, order included.
TEST(SetEntriesInAclTest, NewListsFromOldOnes) {
    constexpr ACCESS_MASK kRead = FILE_GENERIC_READ;
    constexpr ACCESS_MASK kWrite = FILE_GENERIC_WRITE;
    const std::vector<AceRow> inherited = DefaultRows(kID);
    // Explicit rows come first and inherited rows last, so the expected lists append the inherited
    // ones after their own.
    const auto with = [&](std::vector<AceRow> rows) {
        rows.insert(rows.end(), inherited.begin(), inherited.end());
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<AceRow> old;
        bool noOld;
        std::vector<Entry> entries;
        std::vector<AceRow> expected;
    };
    // A grant merges into an allow of the same trustee and flags (kRead then kWrite gives kRead |
    // kWrite) and adds an entry for other flags; a set drops the trustee's explicit entries,
    // denials too, keeping inherited ones; a revoke drops only explicit allows; a denial goes
    // before allows. SUB_CONTAINERS_AND_OBJECTS_INHERIT becomes kOI | kCI, INHERIT_ONLY kIO,
    // INHERIT_NO_PROPAGATE NO_PROPAGATE_INHERIT_ACE. Zero rights add nothing; NOT_USED_ACCESS is
    // skipped.
    const std::vector<Case> cases = {
        {"grant to a file's inherited list", inherited, false,
         {{GRANT_ACCESS, kModify, NO_INHERITANCE, "Users", true}}, with({{kAllow, 0, kModify, kUsers}})},
        {"grant merges with the trustee's entry of the same flags", with({{kAllow, 0, kRead, kUsers}}), false,
         {{GRANT_ACCESS, kWrite, NO_INHERITANCE, kUsers}}, with({{kAllow, 0, kRead | kWrite, kUsers}})},
        {"grant of other flags adds an entry", {{kAllow, 0, kRead, kUsers}}, false,
         {{GRANT_ACCESS, kWrite, SUB_CONTAINERS_AND_OBJECTS_INHERIT, kUsers}},
         {{kAllow, 0, kRead, kUsers}, {kAllow, kOI | kCI, kWrite, kUsers}}},
        {"grant leaves a denial", {{kDeny, 0, kWrite, kUsers}, {kAllow, 0, kRead, kUsers}}, false,
         {{GRANT_ACCESS, kWrite, NO_INHERITANCE, kUsers}},
         {{kDeny, 0, kWrite, kUsers}, {kAllow, 0, kRead | kWrite, kUsers}}},
        {"set replaces the trustee's own entries",
         {{kDeny, 0, DELETE, kAdmins}, {kAllow, 0, kRead, kAdmins}, {kAllow, 0, kRead, kUsers},
          {kAllow, kID, FILE_ALL_ACCESS, kAdmins}},
         false, {{SET_ACCESS, KEY_ALL_ACCESS, SUB_CONTAINERS_ONLY_INHERIT, kAdmins}},
         {{kAllow, 0, kRead, kUsers}, {kAllow, kCI, KEY_ALL_ACCESS, kAdmins}, {kAllow, kID, FILE_ALL_ACCESS, kAdmins}}},
        {"revoke drops the allowed entries only",
         {{kDeny, 0, kWrite, kUsers}, {kAllow, 0, kRead, kUsers}, {kAllow, kID, kReadExecute, kUsers}}, false,
         {{REVOKE_ACCESS, 0, NO_INHERITANCE, kUsers}},
         {{kDeny, 0, kWrite, kUsers}, {kAllow, kID, kReadExecute, kUsers}}},
        {"denials come first", {{kAllow, 0, kRead, kEveryone}}, false,
         {{DENY_ACCESS, kWrite, NO_INHERITANCE, kEveryone}},
         {{kDeny, 0, kWrite, kEveryone}, {kAllow, 0, kRead, kEveryone}}},
        {"a key's list from nothing", {}, true,
         {{SET_ACCESS, KEY_ALL_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT, "BUILTIN\\Administrators", true},
          {SET_ACCESS, KEY_ALL_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT, "SYSTEM", true}},
         {{kAllow, kOI | kCI, KEY_ALL_ACCESS, kAdmins}, {kAllow, kOI | kCI, KEY_ALL_ACCESS, kSystem}}},
        {"trustees by name", {}, true,
         {{GRANT_ACCESS, kRead, 0, "BUILTIN\\Users", true},
          {GRANT_ACCESS, kRead, 0, "administrators", true},
          {GRANT_ACCESS, kRead, 0, "NT AUTHORITY\\SYSTEM", true},
          {GRANT_ACCESS, kRead, 0, "Everyone", true},
          {GRANT_ACCESS, kRead, 0, "Authenticated Users", true}},
         {{kAllow, 0, kRead, kUsers}, {kAllow, 0, kRead, kAdmins}, {kAllow, 0, kRead, kSystem},
          {kAllow, 0, kRead, kEveryone}, {kAllow, 0, kRead, "S-1-5-11"}}},
        {"inheritance flags", {}, true,
         {{GRANT_ACCESS, kRead, INHERIT_ONLY | SUB_OBJECTS_ONLY_INHERIT, kUsers},
          {GRANT_ACCESS, kRead, INHERIT_NO_PROPAGATE | SUB_CONTAINERS_ONLY_INHERIT, kUsers}},
         {{kAllow, kIO | kOI, kRead, kUsers}, {kAllow, NO_PROPAGATE_INHERIT_ACE | kCI, kRead, kUsers}}},
        {"no rights add nothing, a set of none still removes",
         {{kAllow, 0, kRead, kUsers}, {kAllow, 0, kRead, kAdmins}},
         false, {{GRANT_ACCESS, 0, 0, kSystem}, {SET_ACCESS, 0, 0, kAdmins}, {NOT_USED_ACCESS, kWrite, 0, kUsers}},
         {{kAllow, 0, kRead, kUsers}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> storage;
        // With noOld the call gets null rather than an empty list and starts from nothing; storage
        // keeps a built list alive through the call.
        PACL old = c.noOld ? nullptr : Build(c.old, storage);
        std::vector<AceRow> rows;
        EXPECT_EQ(SetEntries(c.entries, old, rows), ERROR_SUCCESS);
        EXPECT_EQ(rows, c.expected);
    }
}

TEST(SetEntriesInAclTest, Refusals) {
    std::vector<AceRow> rows;
    // A name that maps to no account fails the whole call with ERROR_NONE_MAPPED.
    EXPECT_EQ(SetEntries({{GRANT_ACCESS, kModify, 0, "Nobody", true}}, nullptr, rows), ERROR_NONE_MAPPED);
    // An audit mode is refused here with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(SetEntries({{SET_AUDIT_SUCCESS, kModify, 0, kUsers}}, nullptr, rows), ERROR_INVALID_PARAMETER);
    std::vector<BYTE> storage;
    PACL old = Build({{kAllow, 0, kModify, kUsers}}, storage);
    // An entry of size 0 makes the old list invalid, as in DamagedListsAreNotValid, so the call
    // fails with ERROR_INVALID_ACL.
    storage[8 + 2] = 0;  // the entry's size
    EXPECT_EQ(SetEntries({{GRANT_ACCESS, kModify, 0, kUsers}}, old, rows), ERROR_INVALID_ACL);
    // The armed fault makes the call report ERROR_NOT_ENOUGH_MEMORY; ClearAll disarms it so later
    // calls are not affected.
    tz::fault::Arm("SetEntriesInAcl", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(SetEntries({{GRANT_ACCESS, kModify, 0, kUsers}}, nullptr, rows), ERROR_NOT_ENOUGH_MEMORY);
    tz::fault::ClearAll();

    EXPLICIT_ACCESS_W wide{};
    wide.grfAccessPermissions = kModify;
    wide.grfAccessMode = GRANT_ACCESS;
    wide.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    // The const_cast from a u"" literal compiles only because LPWSTR is a char16_t pointer in this
    // platform layer.
    wide.Trustee.ptstrName = const_cast<LPWSTR>(u"Users");
    PACL made = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &wide, nullptr, &made), ERROR_SUCCESS);
    EXPECT_EQ(Rows(made), (std::vector<AceRow>{{kAllow, 0, kModify, kUsers}}));
    LocalFree(made);
    // The objects-and-SID trustee form is refused, and so is a null output pointer.
    wide.Trustee.TrusteeForm = TRUSTEE_IS_OBJECTS_AND_SID;
    EXPECT_EQ(SetEntriesInAclW(1, &wide, nullptr, &made), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetEntriesInAclW(1, &wide, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(DescriptorTest, AbsoluteDescriptorHoldsTheCallersList) {
    std::vector<BYTE> storage;
    PACL acl = Build({{kAllow, kOI | kCI, KEY_ALL_ACCESS, kAdmins}, {kAllow, kOI | kCI, KEY_ALL_ACCESS, kSystem}},
                     storage);
    // Two entries of 8 + 16 bytes for Admins and 8 + 12 for SYSTEM after the 8-byte header give
    // 52, the size that the descriptor's length counts below.
    acl->AclSize = 52;
    SECURITY_DESCRIPTOR sd;
    // Only SECURITY_DESCRIPTOR_REVISION is accepted; 2 fails with ERROR_UNKNOWN_REVISION.
    EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    BOOL present = TRUE, defaulted = TRUE;
    PACL dacl = acl;
    ASSERT_TRUE(GetSecurityDescriptorDacl(&sd, &present, &dacl, &defaulted));
    // A fresh descriptor reports no DACL.
    EXPECT_FALSE(present);
    // An absolute descriptor's length is its own struct plus the bytes of the parts it points to;
    // with no DACL that is just the struct.
    EXPECT_EQ(GetSecurityDescriptorLength(&sd), sizeof(SECURITY_DESCRIPTOR));

    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
    ASSERT_TRUE(GetSecurityDescriptorDacl(&sd, &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    // The descriptor keeps the caller's pointer, not a copy, so it depends on the caller's storage
    // staying alive and unchanged.
    EXPECT_EQ(dacl, acl);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(&sd, &control, &revision));
    EXPECT_EQ(control, SE_DACL_PRESENT);
    EXPECT_EQ(revision, SECURITY_DESCRIPTOR_REVISION);
    // The DACL's AclSize of 52 is added to the struct's size.
    EXPECT_EQ(GetSecurityDescriptorLength(&sd), sizeof(SECURITY_DESCRIPTOR) + 52);
    EXPECT_TRUE(IsValidSecurityDescriptor(&sd));

    // Setting again with defaulted TRUE adds SE_DACL_DEFAULTED to the control bits.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, TRUE));
    ASSERT_TRUE(GetSecurityDescriptorControl(&sd, &control, &revision));
    EXPECT_EQ(control, SE_DACL_PRESENT | SE_DACL_DEFAULTED);
    // Setting present FALSE drops the pointer even though acl was passed, so the DACL comes back
    // null.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, FALSE, acl, FALSE));
    ASSERT_TRUE(GetSecurityDescriptorDacl(&sd, &present, &dacl, &defaulted));
    EXPECT_FALSE(present);
    EXPECT_EQ(dacl, nullptr);

    // Damaging the caller's list after attaching it makes the descriptor invalid, since the
    // descriptor reads the caller's bytes.
    storage[8 + 2] = 0;
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
    EXPECT_FALSE(IsValidSecurityDescriptor(&sd));
}

}  // namespace
