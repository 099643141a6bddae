// The ACL and security descriptor calls on the callers' own memory, and
// SetEntriesInAcl.
#include <cstring>

#include "platform/base/memory.h"
#include "platform/security/access_list.h"
#include "platform/text/text.h"

namespace {

using tz::security::Ace;
using tz::security::SidBytes;

// Sets the thread's last error and returns FALSE, so each failing BOOL call below can fail in a
// single return statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Copies two bytes instead of dereferencing, so the read is the same whatever the alignment; entry
// sizes sit at offset 2 of each entry header, and a descriptor's control word sits at offset 2 of
// the descriptor.
WORD ReadWord(const BYTE* p) {
    WORD w;
    std::memcpy(&w, p, 2);
    return w;
}

// Bytes the header and the entries of a valid list take.
size_t BytesInUse(const ACL* acl) {
    // Each entry header keeps its total size at bytes 2–3, so adding the sizes from the end of the
    // 8-byte ACL header gives the offset of the first free byte; for example, entries of 20 and 24
    // bytes give 8 + 20 + 24 = 52.
    const auto* p = reinterpret_cast<const BYTE*>(acl);
    size_t at = sizeof(ACL);
    for (WORD i = 0; i < acl->AceCount; ++i) at += ReadWord(p + at + 2);
    return at;
}

// Appends one entry right after the last one in use; the checks run in order (list, revision,
// inherit flags, SID, room), and the first one that fails sets its error.
BOOL AddAce(PACL pAcl, DWORD revision, DWORD flags, DWORD mask, PSID pSid, BYTE type) {
    if (!tz::security::ValidAcl(pAcl)) return Fail(ERROR_INVALID_ACL);
    if (revision != ACL_REVISION && revision != ACL_REVISION_DS) return Fail(ERROR_REVISION_MISMATCH);
    // Only inherit bits within VALID_INHERIT_FLAGS are accepted; any other bit in flags refuses
    // the call.
    if (flags & ~static_cast<DWORD>(VALID_INHERIT_FLAGS)) return Fail(ERROR_INVALID_FLAGS);
    const SidBytes sid = tz::security::SidOf(pSid);
    if (sid.empty()) return Fail(ERROR_INVALID_SID);
    const size_t used = BytesInUse(pAcl);
    // An entry is the 4-byte header, the 4-byte mask and then the SID bytes, so a 16-byte SID
    // makes a 24-byte entry.
    const size_t size = 8 + sid.size();
    // Refuses before writing anything when the entry would run past AclSize, so a failed add
    // leaves the list as it was.
    if (used + size > pAcl->AclSize) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    auto* p = reinterpret_cast<BYTE*>(pAcl) + used;
    const ACE_HEADER header{type, static_cast<BYTE>(flags), static_cast<WORD>(size)};
    std::memcpy(p, &header, sizeof header);
    std::memcpy(p + 4, &mask, 4);
    std::memcpy(p + 8, sid.data(), sid.size());
    ++pAcl->AceCount;
    // The list's revision is raised to the entry's revision and never lowered, so adding with
    // ACL_REVISION_DS to an ACL_REVISION list makes the whole list ACL_REVISION_DS.
    if (revision > pAcl->AclRevision) pAcl->AclRevision = static_cast<BYTE>(revision);
    return TRUE;
}

// One explicit entry with its trustee's SID found.
struct Entry {
    ACCESS_MASK mask;
    ACCESS_MODE mode;
    // Holds only the four inherit bits Resolve keeps; any INHERITED_ACE bit the caller passed is
    // dropped here.
    BYTE flags;
    SidBytes sid;
};

// Turns the caller's explicit-access records into entries with their SIDs, for both the ANSI and
// the wide record type; NOT_USED_ACCESS records are skipped, and the first record that cannot be
// resolved ends the call with its error.
template <typename Explicit>
DWORD Resolve(ULONG count, const Explicit* list, std::vector<Entry>& entries) {
    for (ULONG i = 0; i < count; ++i) {
        const Explicit& e = list[i];
        if (e.grfAccessMode == NOT_USED_ACCESS) continue;
        // Only a single trustee is taken; any multiple-trustee form is refused.
        if (e.Trustee.pMultipleTrustee != nullptr || e.Trustee.MultipleTrusteeOperation != NO_MULTIPLE_TRUSTEE)
            return ERROR_INVALID_PARAMETER;
        Entry entry{e.grfAccessPermissions, e.grfAccessMode,
                    static_cast<BYTE>(e.grfInheritance & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE |
                                                          NO_PROPAGATE_INHERIT_ACE | INHERIT_ONLY_ACE)),
                    {}};
        if (e.Trustee.TrusteeForm == TRUSTEE_IS_SID) {
            entry.sid = tz::security::SidOf(e.Trustee.ptstrName);
            if (entry.sid.empty()) return ERROR_INVALID_SID;
        } else if (e.Trustee.TrusteeForm == TRUSTEE_IS_NAME) {
            if (e.Trustee.ptstrName == nullptr) return ERROR_INVALID_PARAMETER;
            std::u16string name;
            // The ANSI record's name goes through Cp936ToUtf16, while the wide record's name is
            // taken as UTF-16 as it is.
            if constexpr (sizeof(*e.Trustee.ptstrName) == 1)
                name = tz::text::Cp936ToUtf16(e.Trustee.ptstrName);
            else
                name = e.Trustee.ptstrName;
            entry.sid = tz::security::SidOfName(name);
            // A name that SidOfName does not know gives ERROR_NONE_MAPPED rather than an invalid
            // SID.
            if (entry.sid.empty()) return ERROR_NONE_MAPPED;
        } else {
            return ERROR_INVALID_PARAMETER;
        }
        entries.push_back(std::move(entry));
    }
    return ERROR_SUCCESS;
}

// Splits the old list into explicit denied, explicit allowed and inherited groups, applies each
// entry to those groups in order, and writes them back as denied, then allowed, then inherited, so
// explicit denials always come first; a null old list starts from nothing.
DWORD Merge(const std::vector<Entry>& entries, PACL oldAcl, PACL* newAcl) {
    std::vector<Ace> old;
    if (oldAcl != nullptr && !tz::security::FromAcl(oldAcl, old)) return ERROR_INVALID_ACL;
    std::vector<Ace> denied, allowed, inherited;
    for (Ace& ace : old)
        ((ace.flags & INHERITED_ACE) ? inherited : ace.type == ACCESS_DENIED_ACE_TYPE ? denied : allowed)
            .push_back(std::move(ace));
    const auto drop = [](std::vector<Ace>& aces, const SidBytes& sid) {
        std::erase_if(aces, [&](const Ace& a) { return a.sid == sid; });
    };
    // When an entry with the same SID and the same flags already exists, the new mask is ORed into
    // it; for example, granting 0x1 and then 0x2 to Users yields one entry with mask 0x3. A zero
    // mask adds nothing.
    const auto add = [](std::vector<Ace>& aces, BYTE type, const Entry& e) {
        if (e.mask == 0) return;
        for (Ace& a : aces)
            if (a.sid == e.sid && a.flags == e.flags) {
                a.mask |= e.mask;
                return;
            }
        aces.push_back({type, e.flags, e.mask, e.sid});
    };
    for (const Entry& e : entries) {
        switch (e.mode) {
            case GRANT_ACCESS: add(allowed, ACCESS_ALLOWED_ACE_TYPE, e); break;
            // SET_ACCESS removes every explicit allowed and denied entry of the trustee, whatever
            // its flags, before adding; inherited entries stay.
            case SET_ACCESS:
                drop(allowed, e.sid);
                drop(denied, e.sid);
                add(allowed, ACCESS_ALLOWED_ACE_TYPE, e);
                break;
            case DENY_ACCESS: add(denied, ACCESS_DENIED_ACE_TYPE, e); break;
            // REVOKE_ACCESS removes only the trustee's explicit allowed entries; its denied and
            // inherited entries stay.
            case REVOKE_ACCESS: drop(allowed, e.sid); break;
            default: return ERROR_INVALID_PARAMETER;  // audit entries belong in a SACL
        }
    }
    std::vector<Ace> merged = std::move(denied);
    merged.insert(merged.end(), allowed.begin(), allowed.end());
    merged.insert(merged.end(), inherited.begin(), inherited.end());
    const std::vector<BYTE> bytes = tz::security::ToAcl(merged);
    // AclSize is a 16-bit field, so a merged list longer than 0xFFFF bytes cannot be described.
    if (bytes.size() > 0xFFFF) return ERROR_INVALID_PARAMETER;
    // The new list is a LocalAlloc block that belongs to the caller, who frees it with LocalFree
    // as SetEntriesInAcl requires.
    void* block = LocalAlloc(LMEM_FIXED, bytes.size());
    if (block == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::memcpy(block, bytes.data(), bytes.size());
    *newAcl = static_cast<PACL>(block);
    return ERROR_SUCCESS;
}

// *newAcl is cleared right after the argument checks, so it is null on every later failure; names
// are resolved before anything is merged.
template <typename Explicit>
DWORD SetEntries(ULONG count, Explicit* list, PACL oldAcl, PACL* newAcl) {
    if (newAcl == nullptr || (count > 0 && list == nullptr)) return ERROR_INVALID_PARAMETER;
    *newAcl = nullptr;
    // A nonzero value from tz::fault::Take for this call's name is returned as the call's error
    // before any work is done.
    if (const DWORD fault = tz::fault::Take("SetEntriesInAcl")) return fault;
    std::vector<Entry> entries;
    if (const DWORD error = Resolve(count, list, entries)) return error;
    return Merge(entries, oldAcl, newAcl);
}

const BYTE* Bytes(PSECURITY_DESCRIPTOR sd) { return static_cast<const BYTE*>(sd); }
// The control word is at offset 2 in both the absolute and the self-relative form, so this test
// can run before the form is known.
bool SelfRelative(PSECURITY_DESCRIPTOR sd) { return (ReadWord(Bytes(sd) + 2) & SE_SELF_RELATIVE) != 0; }

// The parts of a descriptor of either form; null where it has none.
struct Parts {
    const BYTE* owner = nullptr;
    const BYTE* group = nullptr;
    const ACL* sacl = nullptr;
    const ACL* dacl = nullptr;
};

// A self-relative descriptor holds byte offsets from its own start, with 0 for a missing part; an
// absolute one holds pointers. In both cases the result is a pointer or null.
Parts PartsOf(PSECURITY_DESCRIPTOR sd) {
    Parts parts;
    if (SelfRelative(sd)) {
        const auto* rel = static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(sd);
        const auto at = [&](DWORD offset) { return offset != 0 ? Bytes(sd) + offset : nullptr; };
        parts.owner = at(rel->Owner);
        parts.group = at(rel->Group);
        parts.sacl = reinterpret_cast<const ACL*>(at(rel->Sacl));
        parts.dacl = reinterpret_cast<const ACL*>(at(rel->Dacl));
    } else {
        const auto* abs = static_cast<const SECURITY_DESCRIPTOR*>(sd);
        parts.owner = static_cast<const BYTE*>(abs->Owner);
        parts.group = static_cast<const BYTE*>(abs->Group);
        parts.sacl = abs->Sacl;
        parts.dacl = abs->Dacl;
    }
    return parts;
}

}  // namespace

// Lengths under the 8-byte header are too small, and lengths above 0xFFFF do not fit AclSize.
BOOL InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
    if (pAcl == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (nAclLength < sizeof(ACL)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (nAclLength > 0xFFFF || (dwAclRevision != ACL_REVISION && dwAclRevision != ACL_REVISION_DS))
        return Fail(ERROR_INVALID_PARAMETER);
    *pAcl = ACL{static_cast<BYTE>(dwAclRevision), 0, static_cast<WORD>(nAclLength & ~3u), 0, 0};
    return TRUE;
}

BOOL IsValidAcl(PACL pAcl) { return tz::security::ValidAcl(pAcl) ? TRUE : FALSE; }

BOOL AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
    return AddAce(pAcl, dwAceRevision, 0, AccessMask, pSid, ACCESS_ALLOWED_ACE_TYPE);
}
BOOL AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask, PSID pSid) {
    return AddAce(pAcl, dwAceRevision, AceFlags, AccessMask, pSid, ACCESS_ALLOWED_ACE_TYPE);
}
BOOL AddAccessDeniedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
    return AddAce(pAcl, dwAceRevision, 0, AccessMask, pSid, ACCESS_DENIED_ACE_TYPE);
}
BOOL AddAccessDeniedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask, PSID pSid) {
    return AddAce(pAcl, dwAceRevision, AceFlags, AccessMask, pSid, ACCESS_DENIED_ACE_TYPE);
}

// Walks past the sizes of the entries before the index; the pointer it returns points into the
// caller's own list, not into a copy.
BOOL GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) {
    if (pAcl == nullptr || pAce == nullptr || dwAceIndex >= pAcl->AceCount) return Fail(ERROR_INVALID_PARAMETER);
    auto* p = reinterpret_cast<BYTE*>(pAcl);
    size_t at = sizeof(ACL);
    for (DWORD i = 0; i < dwAceIndex; ++i) at += ReadWord(p + at + 2);
    *pAce = p + at;
    return TRUE;
}

BOOL GetAclInformation(PACL pAcl, LPVOID pAclInformation, DWORD nAclInformationLength,
                       ACL_INFORMATION_CLASS dwAclInformationClass) {
    if (pAcl == nullptr || pAclInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!tz::security::ValidAcl(pAcl)) return Fail(ERROR_INVALID_ACL);
    switch (dwAclInformationClass) {
        case AclRevisionInformation: {
            if (nAclInformationLength < sizeof(ACL_REVISION_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
            const ACL_REVISION_INFORMATION info{pAcl->AclRevision};
            std::memcpy(pAclInformation, &info, sizeof info);
            return TRUE;
        }
        case AclSizeInformation: {
            if (nAclInformationLength < sizeof(ACL_SIZE_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
            const auto used = static_cast<DWORD>(BytesInUse(pAcl));
            // The free bytes are AclSize minus the bytes in use; for example, an AclSize of 100
            // with entries ending at 52 leaves 48.
            const ACL_SIZE_INFORMATION info{pAcl->AceCount, used, pAcl->AclSize - used};
            std::memcpy(pAclInformation, &info, sizeof info);
            return TRUE;
        }
    }
    return Fail(ERROR_INVALID_PARAMETER);
}

DWORD SetEntriesInAclA(ULONG cCountOfExplicitEntries, PEXPLICIT_ACCESS_A pListOfExplicitEntries, PACL OldAcl,
                       PACL* NewAcl) {
    return SetEntries(cCountOfExplicitEntries, pListOfExplicitEntries, OldAcl, NewAcl);
}

DWORD SetEntriesInAclW(ULONG cCountOfExplicitEntries, PEXPLICIT_ACCESS_W pListOfExplicitEntries, PACL OldAcl,
                       PACL* NewAcl) {
    return SetEntries(cCountOfExplicitEntries, pListOfExplicitEntries, OldAcl, NewAcl);
}

// Zeroes the whole absolute descriptor, so it has no owner, group or lists and a control word of
// 0, then stamps the revision.
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
    if (pSecurityDescriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (dwRevision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    *static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor) = SECURITY_DESCRIPTOR{};
    static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

// Only an absolute descriptor can change here, because a self-relative one holds offsets. The ACL
// pointer is stored as given, so the caller's ACL must outlive the descriptor; a null ACL with
// present TRUE makes a null DACL.
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                               BOOL bDaclDefaulted) {
    if (pSecurityDescriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    if (sd->Control & SE_SELF_RELATIVE) return Fail(ERROR_INVALID_SECURITY_DESCR);
    if (!bDaclPresent) {
        sd->Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~SE_DACL_PRESENT);
        sd->Dacl = nullptr;
        return TRUE;
    }
    sd->Control |= SE_DACL_PRESENT;
    if (bDaclDefaulted)
        sd->Control |= SE_DACL_DEFAULTED;
    else
        sd->Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~SE_DACL_DEFAULTED);
    sd->Dacl = pDacl;
    return TRUE;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent, PACL* pDacl,
                               LPBOOL lpbDaclDefaulted) {
    if (pSecurityDescriptor == nullptr || lpbDaclPresent == nullptr || pDacl == nullptr || lpbDaclDefaulted == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (Bytes(pSecurityDescriptor)[0] != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    const WORD control = ReadWord(Bytes(pSecurityDescriptor) + 2);
    *lpbDaclPresent = (control & SE_DACL_PRESENT) ? TRUE : FALSE;
    *pDacl = *lpbDaclPresent ? const_cast<PACL>(PartsOf(pSecurityDescriptor).dacl) : nullptr;
    *lpbDaclDefaulted = (control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
    return TRUE;
}

// Both outputs are filled even when the revision is wrong, and the call then fails with
// ERROR_UNKNOWN_REVISION.
BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR pSecurityDescriptor, SECURITY_DESCRIPTOR_CONTROL* pControl,
                                  LPDWORD lpdwRevision) {
    if (pSecurityDescriptor == nullptr || pControl == nullptr || lpdwRevision == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    *lpdwRevision = Bytes(pSecurityDescriptor)[0];
    *pControl = ReadWord(Bytes(pSecurityDescriptor) + 2);
    return *lpdwRevision == SECURITY_DESCRIPTOR_REVISION ? TRUE : Fail(ERROR_UNKNOWN_REVISION);
}

// Adds the header size of the descriptor's form, each present SID rounded up to 4 bytes, and each
// present list's AclSize; for example, a self-relative header of 20 bytes plus a 16-byte owner, a
// 12-byte group and a 28-byte DACL gives 76.
DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    if (pSecurityDescriptor == nullptr) return 0;
    const Parts parts = PartsOf(pSecurityDescriptor);
    const auto round = [](size_t n) { return (n + 3) & ~size_t{3}; };
    size_t length = SelfRelative(pSecurityDescriptor) ? sizeof(SECURITY_DESCRIPTOR_RELATIVE)
                                                      : sizeof(SECURITY_DESCRIPTOR);
    if (parts.owner) length += round(GetLengthSid(const_cast<BYTE*>(parts.owner)));
    if (parts.group) length += round(GetLengthSid(const_cast<BYTE*>(parts.group)));
    if (parts.sacl) length += parts.sacl->AclSize;
    if (parts.dacl) length += parts.dacl->AclSize;
    return static_cast<DWORD>(length);
}

// Checks the revision byte first, then each part that is present; a missing part does not make the
// descriptor invalid.
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    if (pSecurityDescriptor == nullptr || Bytes(pSecurityDescriptor)[0] != SECURITY_DESCRIPTOR_REVISION)
        return Fail(ERROR_INVALID_SECURITY_DESCR);
    const Parts parts = PartsOf(pSecurityDescriptor);
    if ((parts.owner && tz::security::SidOf(parts.owner).empty()) ||
        (parts.group && tz::security::SidOf(parts.group).empty()) ||
        (parts.sacl && !tz::security::ValidAcl(parts.sacl)) || (parts.dacl && !tz::security::ValidAcl(parts.dacl)))
        return Fail(ERROR_INVALID_SECURITY_DESCR);
    return TRUE;
}
