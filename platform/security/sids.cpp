// The SID calls over SIDs as bytes (access_list.h); SIDs handed out live in
// LocalAlloc blocks.
#include <cstring>

#include "platform/base/memory.h"
#include "platform/security/access_list.h"
#include "platform/text/text.h"

namespace {

using tz::security::SidBytes;

// Sets the thread's last error and answers FALSE, so each call below fails in a single return
// statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A LocalAlloc copy of the bytes.
void* Allocated(const void* bytes, size_t size) {
    // LMEM_FIXED gives a pointer that is used directly; when allocation fails null is answered and
    // nothing is copied, which callers turn into ERROR_NOT_ENOUGH_MEMORY.
    void* block = LocalAlloc(LMEM_FIXED, size);
    if (block != nullptr) std::memcpy(block, bytes, size);
    return block;
}

}  // namespace

// Builds the SID byte by byte: revision 1, the count, the six authority bytes, then the first
// nSubAuthorityCount of the eight values; NT authority with 32 and 545 gives 8 + 4 × 2 = 16 bytes.
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                              DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2, DWORD nSubAuthority3,
                              DWORD nSubAuthority4, DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7,
                              PSID* pSid) {
    // The arguments are checked before *pSid is touched; once they pass, *pSid is cleared so a
    // failed allocation leaves it null.
    if (pSid == nullptr || pIdentifierAuthority == nullptr || nSubAuthorityCount > 8)
        return Fail(ERROR_INVALID_PARAMETER);
    *pSid = nullptr;
    const DWORD subs[8] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                           nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
    SidBytes sid(8 + 4u * nSubAuthorityCount);
    sid[0] = SID_REVISION;
    sid[1] = nSubAuthorityCount;
    std::memcpy(&sid[2], pIdentifierAuthority->Value, 6);
    // With a count of 0 nothing is copied and the SID is the 8-byte header alone.
    std::memcpy(&sid[8], subs, 4u * nSubAuthorityCount);
    *pSid = Allocated(sid.data(), sid.size());
    return *pSid != nullptr ? TRUE : Fail(ERROR_NOT_ENOUGH_MEMORY);
}

// Answers LocalFree's result, which is null when the block was released.
PVOID FreeSid(PSID pSid) { return LocalFree(pSid); }

// DomainSid is not used; WellKnown answers empty bytes for types it does not build, and that reads
// as ERROR_INVALID_PARAMETER.
BOOL CreateWellKnownSid(WELL_KNOWN_SID_TYPE WellKnownSidType, PSID /*DomainSid*/, PSID pSid, DWORD* cbSid) {
    if (cbSid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const SidBytes sid = tz::security::WellKnown(WellKnownSidType);
    if (sid.empty()) return Fail(ERROR_INVALID_PARAMETER);
    // The size query: a null pSid or a short buffer reports the exact size needed in *cbSid, so
    // the caller can allocate and call again.
    if (pSid == nullptr || *cbSid < sid.size()) {
        *cbSid = static_cast<DWORD>(sid.size());
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(pSid, sid.data(), sid.size());
    *cbSid = static_cast<DWORD>(sid.size());
    return TRUE;
}

// A SID counts as valid when SidOf answers bytes for it.
BOOL IsValidSid(PSID pSid) { return tz::security::SidOf(pSid).empty() ? FALSE : TRUE; }

DWORD GetLengthSid(PSID pSid) {
    const auto* p = static_cast<const BYTE*>(pSid);
    // Null answers 0; otherwise only the count byte at offset 1 is read, for 8 + 4 × count, so a
    // count of 2 gives 16.
    return p == nullptr ? 0 : 8u + 4u * p[1];
}

// Both sides go through SidOf, so the comparison is over the bytes it answers; the last error is
// set to ERROR_SUCCESS on a mismatch so callers can tell a differing SID from an invalid one.
BOOL EqualSid(PSID pSid1, PSID pSid2) {
    const SidBytes a = tz::security::SidOf(pSid1);
    const SidBytes b = tz::security::SidOf(pSid2);
    if (a.empty() || b.empty()) return Fail(ERROR_INVALID_SID);
    SetLastError(ERROR_SUCCESS);
    return a == b ? TRUE : FALSE;
}

PDWORD GetSidSubAuthority(PSID pSid, DWORD nSubAuthority) {
    SetLastError(ERROR_SUCCESS);
    // Answers the address of sub-authority n inside the caller's SID, so writing through it
    // changes that SID in place.
    return &static_cast<SID*>(pSid)->SubAuthority[0] + nSubAuthority;
}

PUCHAR GetSidSubAuthorityCount(PSID pSid) {
    SetLastError(ERROR_SUCCESS);
    return &static_cast<SID*>(pSid)->SubAuthorityCount;
}

// The text from SidText is copied with its terminator into a LocalAlloc block that the caller
// frees.
BOOL ConvertSidToStringSidA(PSID Sid, LPSTR* StringSid) {
    if (StringSid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const SidBytes sid = tz::security::SidOf(Sid);
    if (sid.empty()) return Fail(ERROR_INVALID_SID);
    const std::string text = tz::security::SidText(sid);
    *StringSid = static_cast<LPSTR>(Allocated(text.c_str(), text.size() + 1));
    return *StringSid != nullptr ? TRUE : Fail(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) {
    if (StringSid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const SidBytes sid = tz::security::SidOf(Sid);
    if (sid.empty()) return Fail(ERROR_INVALID_SID);
    // The SID text goes through Cp936ToUtf16, and the byte count includes the terminating unit.
    const std::u16string text = tz::text::Cp936ToUtf16(tz::security::SidText(sid));
    *StringSid = static_cast<LPWSTR>(Allocated(text.c_str(), (text.size() + 1) * sizeof(WCHAR)));
    return *StringSid != nullptr ? TRUE : Fail(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL ConvertStringSidToSidA(LPCSTR StringSid, PSID* Sid) {
    if (StringSid == nullptr || Sid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    SidBytes sid;
    if (!tz::security::ParseSidText(StringSid, sid)) return Fail(ERROR_INVALID_SID);
    *Sid = Allocated(sid.data(), sid.size());
    return *Sid != nullptr ? TRUE : Fail(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid) {
    if (StringSid == nullptr || Sid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Any unit above 0x7F fails before conversion, so only ASCII text is converted and handed to
    // the narrow form.
    const std::u16string wide(StringSid);
    for (const char16_t c : wide)
        if (c > 0x7F) return Fail(ERROR_INVALID_SID);
    return ConvertStringSidToSidA(tz::text::Utf16ToCp936(wide).c_str(), Sid);
}
