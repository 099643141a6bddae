/*
 * Converts access lists between three forms: the "D:" text form, binary ACLs with self-relative or
 * absolute descriptors, and raw SID bytes. It names SIDs by two-letter codes, account names or
 * "S-1-" text, using one shared table of known SIDs. FromText and ReadDescriptor produce an
 * AccessList, and ToText and Descriptor turn one back into text or binary. Effective walks a chain
 * of levels from the top down, building each level's list from its own text and what Inherited
 * passes on from the level above. Allows then checks a wanted mask against that list for the fixed
 * groups of ProgramGroups.
 */
#include "platform/security/access_list.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace tz::security {
namespace {

// A SID is byte 0 the revision, byte 1 the sub-authority count, bytes 2..7 the identifier
// authority (big-endian), then one 4-byte sub-authority per count.
constexpr size_t kSidHeader = 8;  // revision, count, authority
// Only allowed and denied ACEs are built and read here, and both are laid out as this header
// followed directly by one SID.
constexpr size_t kAceHeader = 8;  // ACE_HEADER and the mask: the SID starts here

// authority fills only the last byte of the six-byte identifier authority, which is enough for
// every entry in the table.
struct Known {
    WELL_KNOWN_SID_TYPE type;
    BYTE authority;
    std::vector<DWORD> subAuthorities;
    const char* sddl;                    // two-letter name, or ""
    std::vector<const char16_t*> names;  // account names, domain-qualified first
};

// Built once on first use. Order matters because WellKnown, ParseSidText and SidOfName each return
// the first entry that matches.
const std::vector<Known>& KnownSids() {
    static const std::vector<Known> known = {
        {WinNullSid, 0, {0}, "", {u"NULL SID"}},
        {WinWorldSid, 1, {0}, "WD", {u"Everyone"}},
        {WinLocalSid, 2, {0}, "", {u"LOCAL"}},
        {WinCreatorOwnerSid, 3, {0}, "CO", {u"CREATOR OWNER"}},
        {WinCreatorGroupSid, 3, {1}, "CG", {u"CREATOR GROUP"}},
        {WinNtAuthoritySid, 5, {}, "", {}},
        {WinInteractiveSid, 5, {4}, "IU", {u"NT AUTHORITY\\INTERACTIVE", u"INTERACTIVE"}},
        {WinAuthenticatedUserSid, 5, {11}, "AU", {u"NT AUTHORITY\\Authenticated Users", u"Authenticated Users"}},
        {WinLocalSystemSid, 5, {18}, "SY", {u"NT AUTHORITY\\SYSTEM", u"SYSTEM"}},
        {WinLocalServiceSid, 5, {19}, "LS", {u"NT AUTHORITY\\LOCAL SERVICE", u"LOCAL SERVICE"}},
        {WinNetworkServiceSid, 5, {20}, "NS", {u"NT AUTHORITY\\NETWORK SERVICE", u"NETWORK SERVICE"}},
        {WinBuiltinDomainSid, 5, {32}, "", {u"BUILTIN"}},
        {WinBuiltinAdministratorsSid, 5, {32, 544}, "BA", {u"BUILTIN\\Administrators", u"Administrators"}},
        {WinBuiltinUsersSid, 5, {32, 545}, "BU", {u"BUILTIN\\Users", u"Users"}},
        {WinBuiltinGuestsSid, 5, {32, 546}, "BG", {u"BUILTIN\\Guests", u"Guests"}},
        {WinBuiltinPowerUsersSid, 5, {32, 547}, "PU", {u"BUILTIN\\Power Users", u"Power Users"}},
    };
    return known;
}

// Example: authority 5 with {32, 544} gives 16 bytes: 1, 2, five zeros, 5, then 32 and 544 as
// 4-byte host-order words.
SidBytes MakeSid(BYTE authority, const std::vector<DWORD>& subs) {
    SidBytes sid(kSidHeader + 4 * subs.size(), 0);
    sid[0] = SID_REVISION;
    sid[1] = static_cast<BYTE>(subs.size());
    sid[7] = authority;
    for (size_t i = 0; i < subs.size(); ++i) std::memcpy(&sid[kSidHeader + 4 * i], &subs[i], 4);
    return sid;
}

// memcpy reads from any alignment, since SIDs and masks sit at arbitrary offsets inside ACLs and
// descriptors.
WORD ReadWord(const BYTE* p) {
    WORD w;
    std::memcpy(&w, p, 2);
    return w;
}
DWORD ReadDword(const BYTE* p) {
    DWORD d;
    std::memcpy(&d, p, 4);
    return d;
}
void Put(std::vector<BYTE>& out, const void* p, size_t n) {
    const auto* b = static_cast<const BYTE*>(p);
    out.insert(out.end(), b, b + n);
}

// The length of a valid SID within `room` bytes, or 0.
size_t SidLength(const BYTE* p, size_t room) {
    // The count is checked against the maximum before it is used. A count of 2 needs 16 bytes, so
    // a room of 12 returns 0.
    if (room < kSidHeader || p[0] != SID_REVISION || p[1] > SID_MAX_SUB_AUTHORITIES) return 0;
    const size_t length = kSidHeader + 4u * p[1];
    return length <= room ? length : 0;
}

struct FlagName {
    BYTE flag;
    const char* code;
};
// Also fixes the order in which ToText writes flags; ParseAce accepts them in any order.
constexpr FlagName kFlagNames[] = {
    {OBJECT_INHERIT_ACE, "OI"},     {CONTAINER_INHERIT_ACE, "CI"}, {NO_PROPAGATE_INHERIT_ACE, "NP"},
    {INHERIT_ONLY_ACE, "IO"},       {INHERITED_ACE, "ID"},
};

struct RightName {
    const char* code;
    ACCESS_MASK mask;
};
// "WD" here is WRITE_DAC, while as a SID field "WD" is Everyone; the two are looked up in separate
// tables, so they never clash.
constexpr RightName kRightNames[] = {
    {"GA", GENERIC_ALL},       {"GR", GENERIC_READ},       {"GW", GENERIC_WRITE},        {"GX", GENERIC_EXECUTE},
    {"FA", FILE_ALL_ACCESS},   {"FR", FILE_GENERIC_READ},  {"FW", FILE_GENERIC_WRITE},   {"FX", FILE_GENERIC_EXECUTE},
    {"KA", KEY_ALL_ACCESS},    {"KR", KEY_READ},           {"KW", KEY_WRITE},            {"KX", KEY_EXECUTE},
    {"SD", DELETE},            {"RC", READ_CONTROL},       {"WD", WRITE_DAC},            {"WO", WRITE_OWNER},
};

// Accepts "0x" plus hex, decimal, or two-letter codes run together and ORed, so "KRWD" gives
// KEY_READ | WRITE_DAC. Numbers above 32 bits and empty text fail.
bool ParseRights(const std::string& text, ACCESS_MASK& mask) {
    if (text.empty()) return false;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text.c_str() + 2, &end, 16);
        if (*end != 0 || v > 0xFFFFFFFFull) return false;
        mask = static_cast<ACCESS_MASK>(v);
        return true;
    }
    if (text[0] >= '0' && text[0] <= '9') {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
        if (*end != 0 || v > 0xFFFFFFFFull) return false;
        mask = static_cast<ACCESS_MASK>(v);
        return true;
    }
    // Codes are read in pairs, so odd-length text cannot be codes; "0x" on its own lands here and
    // fails as an unknown code.
    if (text.size() % 2) return false;
    mask = 0;
    for (size_t i = 0; i < text.size(); i += 2) {
        bool known = false;
        for (const RightName& r : kRightNames)
            if (text.compare(i, 2, r.code) == 0) {
                mask |= r.mask;
                known = true;
            }
        if (!known) return false;
    }
    return true;
}

// body is the text between the parentheses, such as "A;CI;KR;;;BU". It has six fields, and the two
// object-type fields must be empty.
bool ParseAce(const std::string& body, Ace& ace) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        // Trailing empty fields are kept, so the field count is exact: "A;;KR;;;BU" gives six
        // fields.
        const size_t semi = body.find(';', start);
        fields.push_back(body.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    if (fields.size() != 6 || !fields[3].empty() || !fields[4].empty()) return false;
    if (fields[0] == "A")
        ace.type = ACCESS_ALLOWED_ACE_TYPE;
    else if (fields[0] == "D")
        ace.type = ACCESS_DENIED_ACE_TYPE;
    else
        return false;
    // Starts from zero because the flags are built up only from the codes found.
    ace.flags = 0;
    const std::string& flags = fields[1];
    if (flags.size() % 2) return false;
    for (size_t i = 0; i < flags.size(); i += 2) {
        bool known = false;
        for (const FlagName& f : kFlagNames)
            if (flags.compare(i, 2, f.code) == 0) {
                ace.flags |= f.flag;
                known = true;
            }
        if (!known) return false;
    }
    return ParseRights(fields[2], ace.mask) && ParseSidText(fields[5], ace.sid);
}

}  // namespace

// Reads only as many bytes as the SID's own count implies. A null pointer, a wrong revision or an
// overlarge count gives an empty SidBytes.
SidBytes SidOf(const void* sid) {
    if (sid == nullptr) return {};
    const auto* p = static_cast<const BYTE*>(sid);
    const size_t length = SidLength(p, kSidHeader + 4u * SID_MAX_SUB_AUTHORITIES);
    return length ? SidBytes(p, p + length) : SidBytes();
}

// Types missing from the table give an empty SidBytes.
SidBytes WellKnown(WELL_KNOWN_SID_TYPE type) {
    for (const Known& k : KnownSids())
        if (k.type == type) return MakeSid(k.authority, k.subAuthorities);
    return {};
}

// Invalid bytes give "". The authority is written in decimal when its top two bytes are zero and
// as twelve hex digits otherwise, so {5; 32, 544} gives "S-1-5-32-544".
std::string SidText(const SidBytes& sid) {
    if (SidLength(sid.data(), sid.size()) == 0) return "";
    std::string text = "S-1-";
    const BYTE* a = &sid[2];
    char buffer[32];
    if (a[0] == 0 && a[1] == 0) {
        const DWORD value = (DWORD{a[2]} << 24) | (DWORD{a[3]} << 16) | (DWORD{a[4]} << 8) | a[5];
        std::snprintf(buffer, sizeof buffer, "%u", value);
    } else {
        std::snprintf(buffer, sizeof buffer, "0x%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    text += buffer;
    for (BYTE i = 0; i < sid[1]; ++i) {
        std::snprintf(buffer, sizeof buffer, "-%u", ReadDword(&sid[kSidHeader + 4u * i]));
        text += buffer;
    }
    return text;
}

// Two characters are matched as a two-letter code, ignoring ASCII case. Anything else must be
// "S-1-" (the "S" may be lowercase), then the authority, then at most the maximum number of
// decimal sub-authorities.
bool ParseSidText(const std::string& text, SidBytes& sid) {
    if (text.size() == 2) {
        for (const Known& k : KnownSids())
            if (k.sddl[0] != 0 && tz::text::SameAsciiNoCase(text, std::string(k.sddl))) {
                sid = MakeSid(k.authority, k.subAuthorities);
                return true;
            }
        return false;
    }
    if (text.size() < 4 || (text[0] != 'S' && text[0] != 's') || text.compare(1, 3, "-1-") != 0) return false;
    std::vector<std::string> parts;
    size_t start = 4;
    for (;;) {
        const size_t dash = text.find('-', start);
        parts.push_back(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    if (parts.empty() || parts.size() - 1 > SID_MAX_SUB_AUTHORITIES) return false;
    // Checking each digit first rejects the signs and blanks that strtoull would accept, and errno
    // catches overflow.
    const auto number = [](const std::string& s, int base, unsigned long long& v) {
        if (s.empty()) return false;
        for (char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (!(base == 16 ? std::isxdigit(u) : std::isdigit(u))) return false;
        }
        char* end = nullptr;
        errno = 0;
        v = std::strtoull(s.c_str(), &end, base);
        return errno == 0 && *end == 0;
    };
    unsigned long long authority = 0;
    const std::string& first = parts[0];
    const bool hex = first.size() > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X');
    // A decimal authority is limited to 32 bits and a hex one to 48 bits, matching the forms
    // SidText writes, so its output parses back.
    if (!(hex ? number(first.substr(2), 16, authority) : number(first, 10, authority)) ||
        authority > 0xFFFFFFFFFFFFull || (!hex && authority > 0xFFFFFFFFull))
        return false;
    std::vector<DWORD> subs;
    for (size_t i = 1; i < parts.size(); ++i) {
        unsigned long long v = 0;
        if (!number(parts[i], 10, v) || v > 0xFFFFFFFFull) return false;
        subs.push_back(static_cast<DWORD>(v));
    }
    sid = MakeSid(0, subs);
    // Writes the authority big-endian into bytes 2..7, over the zeros MakeSid left there.
    for (int i = 0; i < 6; ++i) sid[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
    return true;
}

// Matches both the domain-qualified and the bare account name, ignoring ASCII case. Unknown names,
// and the entry with no names, give an empty SidBytes.
SidBytes SidOfName(const std::u16string& name) {
    for (const Known& k : KnownSids())
        for (const char16_t* n : k.names)
            if (tz::text::SameAsciiNoCase(name, std::u16string(n))) return MakeSid(k.authority, k.subAuthorities);
    return {};
}

// Always writes rights as 0x plus eight hex digits and SIDs in "S-1-" form, never as codes. An
// allowed CI KEY_READ entry for Users becomes "(A;CI;0x00020019;;;S-1-5-32-545)".
std::string ToText(const AccessList& list) {
    if (list.null) return "D:NO_ACCESS_CONTROL";
    std::string text = "D:";
    if (list.isProtected) text += "P";
    if (list.autoInherited) text += "AI";
    for (const Ace& ace : list.aces) {
        text += ace.type == ACCESS_DENIED_ACE_TYPE ? "(D;" : "(A;";
        for (const FlagName& f : kFlagNames)
            if (ace.flags & f.flag) text += f.code;
        char rights[16];
        std::snprintf(rights, sizeof rights, ";0x%08x;;;", ace.mask);
        text += rights + SidText(ace.sid) + ")";
    }
    return text;
}

// The list is reset first. When this returns false, the list keeps whatever was parsed before the
// error. "D:" alone gives an empty, non-null list, which Allows treats as allowing nothing.
bool FromText(const std::string& text, AccessList& list) {
    list = AccessList();
    if (text.compare(0, 2, "D:") != 0) return false;
    size_t at = 2;
    // Only an exact "D:NO_ACCESS_CONTROL" means a null list.
    if (text.compare(at, std::string::npos, "NO_ACCESS_CONTROL") == 0) {
        list.null = true;
        return true;
    }
    while (at < text.size() && text[at] != '(') {
        if (text.compare(at, 1, "P") == 0) {
            list.isProtected = true;
            at += 1;
        } else if (text.compare(at, 2, "AI") == 0) {
            list.autoInherited = true;
            at += 2;
        } else if (text.compare(at, 2, "AR") == 0) {
            at += 2;
        } else {
            return false;
        }
    }
    while (at < text.size()) {
        if (text[at] != '(') return false;
        // An ACE body holds no ')', so the first one closes it.
        const size_t close = text.find(')', at);
        if (close == std::string::npos) return false;
        Ace ace;
        if (!ParseAce(text.substr(at + 1, close - at - 1), ace)) return false;
        list.aces.push_back(std::move(ace));
        at = close + 1;
    }
    return true;
}

// The total size is computed first because the ACL header carries it. Example: one ACE for Users
// is 8 + 8 + 16 = 32 bytes. Every SID length is 8 + 4n, which keeps each ACE a multiple of 4.
std::vector<BYTE> ToAcl(const std::vector<Ace>& aces) {
    size_t size = sizeof(ACL);
    for (const Ace& ace : aces) size += kAceHeader + ace.sid.size();
    std::vector<BYTE> out;
    out.reserve(size);
    const ACL header{ACL_REVISION, 0, static_cast<WORD>(size), static_cast<WORD>(aces.size()), 0};
    Put(out, &header, sizeof header);
    for (const Ace& ace : aces) {
        const ACE_HEADER h{ace.type, ace.flags, static_cast<WORD>(kAceHeader + ace.sid.size())};
        Put(out, &h, sizeof h);
        Put(out, &ace.mask, sizeof ace.mask);
        Put(out, ace.sid.data(), ace.sid.size());
    }
    return out;
}

// Walks AceCount entries within AclSize. Each ACE needs a size that is a multiple of 4 and stays
// in bounds. Allowed and denied ACEs must also hold a valid SID after their 8-byte head, while
// other types are only size-checked.
bool ValidAcl(const ACL* acl) {
    if (acl == nullptr) return false;
    const auto* p = reinterpret_cast<const BYTE*>(acl);
    if (acl->AclRevision < ACL_REVISION || acl->AclRevision > ACL_REVISION_DS) return false;
    const size_t size = acl->AclSize;
    if (size < sizeof(ACL) || size % 4) return false;
    size_t at = sizeof(ACL);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        if (at + sizeof(ACE_HEADER) > size) return false;
        const BYTE type = p[at];
        const WORD aceSize = ReadWord(p + at + 2);
        if (aceSize < sizeof(ACE_HEADER) || aceSize % 4 || at + aceSize > size) return false;
        if (type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE) {
            if (aceSize < kAceHeader) return false;
            if (SidLength(p + at + kAceHeader, aceSize - kAceHeader) == 0) return false;
        }
        at += aceSize;
    }
    return true;
}

// Validates first so that every read below stays in bounds. Any ACE type other than allowed or
// denied fails the whole conversion, even though ValidAcl accepts it. Only the SID's own length is
// copied, without any padding at the end of the ACE.
bool FromAcl(const ACL* acl, std::vector<Ace>& aces) {
    aces.clear();
    if (!ValidAcl(acl)) return false;
    const auto* p = reinterpret_cast<const BYTE*>(acl);
    size_t at = sizeof(ACL);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        const WORD aceSize = ReadWord(p + at + 2);
        Ace ace;
        ace.type = p[at];
        ace.flags = p[at + 1];
        if (ace.type != ACCESS_ALLOWED_ACE_TYPE && ace.type != ACCESS_DENIED_ACE_TYPE) return false;
        ace.mask = ReadDword(p + at + 4);
        const size_t sidLength = SidLength(p + at + kAceHeader, aceSize - kAceHeader);
        ace.sid.assign(p + at + kAceHeader, p + at + kAceHeader + sidLength);
        aces.push_back(std::move(ace));
        at += aceSize;
    }
    return true;
}

// Lays out the header, then the DACL, owner and group, each at an offset from the start; the
// header is copied in last, once the offsets are known. With one Users ACE and all three parts:
// DACL at 20, owner at 52, group at 68, 80 bytes in all.
std::vector<BYTE> Descriptor(const AccessList& list, SECURITY_INFORMATION info) {
    std::vector<BYTE> out(sizeof(SECURITY_DESCRIPTOR_RELATIVE), 0);
    SECURITY_DESCRIPTOR_RELATIVE header{};
    header.Revision = SECURITY_DESCRIPTOR_REVISION;
    header.Control = SE_SELF_RELATIVE;
    if (info & DACL_SECURITY_INFORMATION) {
        header.Control |= SE_DACL_PRESENT;
        if (list.isProtected) header.Control |= SE_DACL_PROTECTED;
        if (list.autoInherited) header.Control |= SE_DACL_AUTO_INHERITED;
        // A null list keeps SE_DACL_PRESENT with a zero DACL offset, which ReadDescriptor reads
        // back as a null list.
        if (!list.null) {
            header.Dacl = static_cast<DWORD>(out.size());
            const std::vector<BYTE> acl = ToAcl(list.aces);
            out.insert(out.end(), acl.begin(), acl.end());
        }
    }
    if (info & OWNER_SECURITY_INFORMATION) {
        header.Owner = static_cast<DWORD>(out.size());
        // The owner is always Administrators and the group always SYSTEM, whatever the list says.
        const SidBytes owner = WellKnown(WinBuiltinAdministratorsSid);
        out.insert(out.end(), owner.begin(), owner.end());
    }
    if (info & GROUP_SECURITY_INFORMATION) {
        header.Group = static_cast<DWORD>(out.size());
        const SidBytes group = WellKnown(WinLocalSystemSid);
        out.insert(out.end(), group.begin(), group.end());
    }
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

// SE_SELF_RELATIVE tells which form to read: an offset from the start, or the absolute form's
// pointer. The control word is set before the DACL is parsed.
bool ReadDescriptor(const void* descriptor, SECURITY_DESCRIPTOR_CONTROL& control, AccessList& list) {
    list = AccessList();
    if (descriptor == nullptr) return false;
    const auto* p = static_cast<const BYTE*>(descriptor);
    if (p[0] != SECURITY_DESCRIPTOR_REVISION) return false;
    control = ReadWord(p + 2);
    const ACL* dacl = nullptr;
    if (control & SE_SELF_RELATIVE) {
        const auto* rel = static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(descriptor);
        if (rel->Dacl != 0) dacl = reinterpret_cast<const ACL*>(p + rel->Dacl);
    } else {
        dacl = static_cast<const SECURITY_DESCRIPTOR*>(descriptor)->Dacl;
    }
    // A descriptor with no DACL, or with a null one, gives a null list.
    if (!(control & SE_DACL_PRESENT) || dacl == nullptr) {
        list.null = true;
        return true;
    }
    if (!FromAcl(dacl, list.aces)) return false;
    list.isProtected = (control & SE_DACL_PROTECTED) != 0;
    list.autoInherited = (control & SE_DACL_AUTO_INHERITED) != 0;
    return true;
}

// The list used at the top of a chain that has none of its own: SYSTEM and Administrators get full
// access, Users get read. Key entries pass down to containers only, while the others pass to both
// objects and containers.
AccessList TopList(bool keys) {
    AccessList top;
    const BYTE flags = keys ? CONTAINER_INHERIT_ACE : OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const ACCESS_MASK full = keys ? KEY_ALL_ACCESS : FILE_ALL_ACCESS;
    const ACCESS_MASK read = keys ? KEY_READ : FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    top.aces.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, full, WellKnown(WinLocalSystemSid)});
    top.aces.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, full, WellKnown(WinBuiltinAdministratorsSid)});
    top.aces.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, read, WellKnown(WinBuiltinUsersSid)});
    return top;
}

// Each result is marked INHERITED_ACE and the parent's INHERIT_ONLY_ACE is dropped. A parent
// "(A;CI;KR)" on a child key gives "(A;CIID;KR)". With NP, the child gets just ID and its children
// get nothing.
std::vector<Ace> Inherited(const AccessList& parent, Kind kind) {
    // Below a null list, objects get what the top passes on.
    if (parent.null) return Inherited(TopList(kind == Kind::kKey), kind);
    std::vector<Ace> out;
    for (const Ace& ace : parent.aces) {
        const BYTE f = ace.flags;
        BYTE flags = 0;
        if (IsContainer(kind)) {
            if (f & CONTAINER_INHERIT_ACE)
                flags = INHERITED_ACE |
                        ((f & NO_PROPAGATE_INHERIT_ACE) ? 0 : (f & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)));
            else if ((f & OBJECT_INHERIT_ACE) && !(f & NO_PROPAGATE_INHERIT_ACE))
                flags = INHERITED_ACE | OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE;  // for the files further down
            else
                continue;
        } else {
            if (!(f & OBJECT_INHERIT_ACE)) continue;
            flags = INHERITED_ACE;
        }
        out.push_back({ace.type, flags, ace.mask, ace.sid});
    }
    return out;
}

// chain runs from the top level down to the object. A level whose text is missing or unparsable
// takes TopList at the top, and below the top only what it inherits, marked auto-inherited so that
// it keeps passing on.
AccessList Effective(const std::vector<Level>& chain) {
    AccessList current;
    for (size_t i = 0; i < chain.size(); ++i) {
        const Level& level = chain[i];
        const std::vector<Ace> inherited = i == 0 ? std::vector<Ace>() : Inherited(current, level.kind);
        AccessList own;
        if (level.own.empty() || !FromText(level.own, own)) {
            if (i == 0) {
                current = TopList(level.kind == Kind::kKey);
            } else {
                current = AccessList();
                current.autoInherited = true;
                current.aces = inherited;
            }
            continue;
        }
        // An own list takes the inherited ACEs, after its own, only when it is auto-inherited and
        // not protected; otherwise it is used as given. An own null list stays null, and the
        // levels below it then inherit from TopList.
        if (!own.null && !own.isProtected && own.autoInherited)
            own.aces.insert(own.aces.end(), inherited.begin(), inherited.end());
        current = std::move(own);
    }
    return current;
}

// Every caller is treated as a member of exactly these groups. SYSTEM is not among them, so ACEs
// naming only SYSTEM grant nothing here.
const std::vector<SidBytes>& ProgramGroups() {
    static const std::vector<SidBytes> groups = {WellKnown(WinWorldSid), WellKnown(WinAuthenticatedUserSid),
                                                 WellKnown(WinInteractiveSid), WellKnown(WinBuiltinUsersSid),
                                                 WellKnown(WinBuiltinAdministratorsSid)};
    return groups;
}

// A null list allows everything. ACEs are applied in order: a denied ACE refuses only bits that
// were asked for and not yet granted. For KEY_READ with "(D;;KW;;;WD)(A;;KR;;;BU)", the shared bit
// 0x20000 is denied first, so the answer is false.
bool Allows(const AccessList& list, Kind kind, ACCESS_MASK desired, const std::vector<SidBytes>& groups) {
    if (list.null) return true;
    std::vector<Ace> aces = list.aces;
    MapGeneric(aces, kind);
    ACCESS_MASK granted = 0;
    for (const Ace& ace : aces) {
        if ((ace.flags & INHERIT_ONLY_ACE) || std::find(groups.begin(), groups.end(), ace.sid) == groups.end())
            continue;
        if (ace.type == ACCESS_DENIED_ACE_TYPE) {
            if (ace.mask & desired & ~granted) return false;
        } else {
            granted |= ace.mask & desired;
        }
        // Success can only come after a matching ACE, so a desired mask of 0 with no matching ACE
        // returns false.
        if (granted == desired) return true;
    }
    return false;
}

// Clears the generic bits and adds their key or file meaning while keeping the other bits, so
// GENERIC_READ on a key becomes KEY_READ (0x20019).
void MapGeneric(std::vector<Ace>& aces, Kind kind) {
    const bool key = kind == Kind::kKey;
    for (Ace& ace : aces) {
        ACCESS_MASK m = ace.mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
        if (ace.mask & GENERIC_READ) m |= key ? KEY_READ : FILE_GENERIC_READ;
        if (ace.mask & GENERIC_WRITE) m |= key ? KEY_WRITE : FILE_GENERIC_WRITE;
        if (ace.mask & GENERIC_EXECUTE) m |= key ? KEY_EXECUTE : FILE_GENERIC_EXECUTE;
        if (ace.mask & GENERIC_ALL) m |= key ? KEY_ALL_ACCESS : FILE_ALL_ACCESS;
        ace.mask = m;
    }
}

}  // namespace tz::security
