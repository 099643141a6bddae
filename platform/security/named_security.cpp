// The lists of named objects (files, folders, registry keys) and of open
// keys: read along the object's chain from its drive or hive down, set as
// the object's own list in the store that keeps it.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/base/memory.h"
#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/machine/object_store.h"
#include "platform/machine/upper_rooms.h"
#include "platform/registry/key_lists.h"
#include "platform/security/access_list.h"
#include "platform/text/text.h"

namespace {

using tz::security::AccessList;
using tz::security::Kind;
using tz::security::Level;

// Owner, group and SACL are not stored, so any set that names one of them is refused, even when a
// DACL comes with it.
constexpr SECURITY_INFORMATION kNotKept =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION;

// A key's name: "MACHINE\..." or "CURRENT_USER\...".
bool SplitKeyName(const std::u16string& name, HKEY& root, std::u16string& sub) {
    // Splits at the first backslash, and a name without one is the root itself with an empty sub;
    // the first part is compared without ASCII case, so "machine\Software\X" gives
    // HKEY_LOCAL_MACHINE and "Software\X". Any other root gives false.
    const size_t slash = name.find(u'\\');
    const std::u16string first = name.substr(0, slash);
    sub = slash == std::u16string::npos ? std::u16string() : name.substr(slash + 1);
    if (tz::text::SameAsciiNoCase(first, std::u16string(u"MACHINE")))
        root = HKEY_LOCAL_MACHINE;
    else if (tz::text::SameAsciiNoCase(first, std::u16string(u"CURRENT_USER")))
        root = HKEY_CURRENT_USER;
    else
        return false;
    return true;
}

// The chain of a file or folder, from its drive's root folder down.
DWORD FileChain(const std::string& host, std::vector<Level>& chain) {
    // Starts at the machine's root, adds one path part at a time and stats each one, recording its
    // stored list text and its kind; every part but the last must be a folder. The host path must
    // start with the root followed by "/".
    chain.clear();
    const std::string root = tz::machine::Root();
    if (host.empty() || !tz::machine::objects::Keeps(host)) return ERROR_PATH_NOT_FOUND;
    const std::string relative = host.substr(root.size() + 1);
    std::string at = root;
    size_t start = 0;
    for (;;) {
        const size_t slash = relative.find('/', start);
        const bool last = slash == std::string::npos;
        at += "/" + relative.substr(start, last ? std::string::npos : slash - start);
        struct stat st;
        if (tz::machine::beneath::Stat(at, st, true) != 0)
            return last && errno == ENOENT && !chain.empty() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        const bool folder = S_ISDIR(st.st_mode);
        if (!last && !folder) return ERROR_PATH_NOT_FOUND;
        // The store is read by path and inode; an empty list text means the object has no list of
        // its own.
        chain.push_back({tz::machine::objects::Read(at, st.st_ino).list, folder ? Kind::kFolder : Kind::kFile});
        if (last) return ERROR_SUCCESS;
        start = slash + 1;
    }
}

std::vector<Level> KeyLevels(const std::vector<std::string>& texts) {
    std::vector<Level> levels;
    // Keeps the order of the texts, top first, which is the order Effective expects.
    for (const std::string& text : texts) levels.push_back({text, Kind::kKey});
    return levels;
}

// The own list that setting `given` leaves on an object whose own list was
// `before`: its own entries, generic rights mapped, protected as asked.
std::string Applied(const AccessList& given, const std::string& before, SECURITY_INFORMATION info, Kind kind) {
    AccessList old;
    // The old protection carries over unless the info bits ask otherwise; when both bits are set,
    // protected wins.
    bool isProtected = !before.empty() && tz::security::FromText(before, old) && old.isProtected;
    if (info & PROTECTED_DACL_SECURITY_INFORMATION)
        isProtected = true;
    else if (info & UNPROTECTED_DACL_SECURITY_INFORMATION)
        isProtected = false;
    AccessList own;
    own.null = given.null;
    // Entries marked inherited are dropped, because Effective adds them back from the parent each
    // time the list is read.
    for (const auto& ace : given.aces)
        if (!(ace.flags & INHERITED_ACE)) own.aces.push_back(ace);
    tz::security::MapGeneric(own.aces, kind);
    own.isProtected = isProtected;
    // Every unprotected list is marked as following its parent.
    own.autoInherited = !isProtected;
    // Nothing of its own: the object inherits all, as one nobody set.
    if (!own.null && !own.isProtected && own.aces.empty()) return "";
    return tz::security::ToText(own);
}

// Copies the descriptor into a LocalAlloc block that belongs to the caller; owner, group and DACL
// point into that block and are null where `info` left a part out. The SACL is always null.
DWORD HandOutDescriptor(const AccessList& list, SECURITY_INFORMATION info, PSID* ppsidOwner, PSID* ppsidGroup,
                        PACL* ppDacl, PACL* ppSacl, PSECURITY_DESCRIPTOR* ppSecurityDescriptor) {
    const std::vector<BYTE> bytes = tz::security::Descriptor(list, info);
    void* block = LocalAlloc(LMEM_FIXED, bytes.size());
    if (block == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::memcpy(block, bytes.data(), bytes.size());
    const auto* rel = static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(block);
    auto* base = static_cast<BYTE*>(block);
    if (ppsidOwner) *ppsidOwner = rel->Owner ? base + rel->Owner : nullptr;
    if (ppsidGroup) *ppsidGroup = rel->Group ? base + rel->Group : nullptr;
    if (ppDacl) *ppDacl = rel->Dacl ? reinterpret_cast<PACL>(base + rel->Dacl) : nullptr;
    if (ppSacl) *ppSacl = nullptr;
    *ppSecurityDescriptor = block;
    return ERROR_SUCCESS;
}

// For files, the host path's chain feeds Effective; for keys, the texts from KeyListChain do, top
// first. Any other object type is not supported.
DWORD GetNamed(const std::u16string& name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* ppsidOwner,
               PSID* ppsidGroup, PACL* ppDacl, PACL* ppSacl, PSECURITY_DESCRIPTOR* ppSecurityDescriptor) {
    if (const DWORD fault = tz::fault::Take("GetNamedSecurityInfo")) return fault;
    if (ppSecurityDescriptor == nullptr) return ERROR_INVALID_PARAMETER;
    *ppSecurityDescriptor = nullptr;
    if (info & SACL_SECURITY_INFORMATION) return ERROR_NOT_SUPPORTED;
    AccessList list;
    if (type == SE_FILE_OBJECT) {
        std::vector<Level> chain;
        if (const DWORD error = FileChain(tz::machine::FileHostPath(name), chain)) return error;
        list = tz::security::Effective(chain);
    } else if (type == SE_REGISTRY_KEY) {
        HKEY root = nullptr;
        std::u16string sub;
        if (!SplitKeyName(name, root, sub)) return ERROR_INVALID_PARAMETER;
        std::vector<std::string> texts;
        if (const LSTATUS e = tz::registry::KeyListChain(root, sub, texts)) return static_cast<DWORD>(e);
        list = tz::security::Effective(KeyLevels(texts));
    } else {
        return ERROR_NOT_SUPPORTED;
    }
    return HandOutDescriptor(list, info, ppsidOwner, ppsidGroup, ppDacl, ppSacl, ppSecurityDescriptor);
}

DWORD SetNamed(const std::u16string& name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PACL pDacl) {
    if (const DWORD fault = tz::fault::Take("SetNamedSecurityInfo")) return fault;
    if (info & kNotKept) return ERROR_NOT_SUPPORTED;
    // A set that does not name the DACL succeeds and changes nothing; a null pDacl stores a null
    // list.
    if (!(info & DACL_SECURITY_INFORMATION)) return ERROR_SUCCESS;
    AccessList given;
    if (pDacl == nullptr)
        given.null = true;
    else if (!tz::security::FromAcl(pDacl, given.aces))
        return ERROR_INVALID_ACL;
    if (type == SE_FILE_OBJECT) {
        const std::string host = tz::machine::FileHostPath(name);
        std::vector<Level> chain;
        if (const DWORD error = FileChain(host, chain)) return error;
        // The last link of the chain is the object itself, and its own text and kind decide the
        // protection and how generic rights are mapped.
        const std::string own = Applied(given, chain.back().own, info, chain.back().kind);
        // A false result from Change is reported as ERROR_ACCESS_DENIED.
        const bool changed = tz::machine::objects::Change(host, [&](tz::machine::objects::Kept& k) { k.list = own; });
        return changed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }
    if (type == SE_REGISTRY_KEY) {
        HKEY root = nullptr;
        std::u16string sub;
        if (!SplitKeyName(name, root, sub)) return ERROR_INVALID_PARAMETER;
        return static_cast<DWORD>(
            tz::registry::ChangeKeyList(root, sub, [&](const std::vector<std::string>& chain, std::string& own) {
                own = Applied(given, chain.back(), info, Kind::kKey);
                return ERROR_SUCCESS;
            }));
    }
    return ERROR_NOT_SUPPORTED;
}

// A null name gives an empty string; the callers below refuse null names before they get here.
std::u16string WideName(LPCSTR name) { return name ? tz::text::Cp936ToUtf16(name) : std::u16string(); }
std::u16string WideName(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

}  // namespace

// When the chain cannot be built, or the path names a file, the result is ERROR_SUCCESS, and the
// call that makes the file decides; otherwise Allows checks FILE_ADD_FILE against the effective
// list for ProgramGroups.
DWORD tz::security::AddFileAccess(const std::string& folder) {
    std::vector<Level> chain;
    if (FileChain(folder, chain) != ERROR_SUCCESS || chain.back().kind != Kind::kFolder) return ERROR_SUCCESS;
    return Allows(Effective(chain), Kind::kFolder, FILE_ADD_FILE, ProgramGroups()) ? ERROR_SUCCESS
                                                                                   : ERROR_ACCESS_DENIED;
}

namespace {

// CreateFile of the ground floor asks before it makes a new file.
[[maybe_unused]] const bool g_registered = tz::machine::upper::RegisterAddFileCheck(tz::security::AddFileAccess);

}  // namespace

DWORD GetNamedSecurityInfoA(LPCSTR pObjectName, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo,
                            PSID* ppsidOwner, PSID* ppsidGroup, PACL* ppDacl, PACL* ppSacl,
                            PSECURITY_DESCRIPTOR* ppSecurityDescriptor) {
    if (pObjectName == nullptr) return ERROR_INVALID_PARAMETER;
    return GetNamed(WideName(pObjectName), ObjectType, SecurityInfo, ppsidOwner, ppsidGroup, ppDacl, ppSacl,
                    ppSecurityDescriptor);
}

DWORD GetNamedSecurityInfoW(LPCWSTR pObjectName, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo,
                            PSID* ppsidOwner, PSID* ppsidGroup, PACL* ppDacl, PACL* ppSacl,
                            PSECURITY_DESCRIPTOR* ppSecurityDescriptor) {
    if (pObjectName == nullptr) return ERROR_INVALID_PARAMETER;
    return GetNamed(WideName(pObjectName), ObjectType, SecurityInfo, ppsidOwner, ppsidGroup, ppDacl, ppSacl,
                    ppSecurityDescriptor);
}

// The owner, group and SACL pointers are ignored; the info bits alone decide what is asked for,
// and SetNamed refuses those parts.
DWORD SetNamedSecurityInfoA(LPSTR pObjectName, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo, PSID,
                            PSID, PACL pDacl, PACL) {
    if (pObjectName == nullptr) return ERROR_INVALID_PARAMETER;
    return SetNamed(WideName(pObjectName), ObjectType, SecurityInfo, pDacl);
}

DWORD SetNamedSecurityInfoW(LPWSTR pObjectName, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo, PSID,
                            PSID, PACL pDacl, PACL) {
    if (pObjectName == nullptr) return ERROR_INVALID_PARAMETER;
    return SetNamed(WideName(pObjectName), ObjectType, SecurityInfo, pDacl);
}

LSTATUS RegGetKeySecurity(HKEY hKey, SECURITY_INFORMATION SecurityInformation,
                          PSECURITY_DESCRIPTOR pSecurityDescriptor, LPDWORD lpcbSecurityDescriptor) {
    if (const DWORD fault = tz::fault::Take("RegGetKeySecurity")) return static_cast<LSTATUS>(fault);
    if (lpcbSecurityDescriptor == nullptr) return ERROR_INVALID_PARAMETER;
    if (SecurityInformation & SACL_SECURITY_INFORMATION) return ERROR_NOT_SUPPORTED;
    std::vector<std::string> texts;
    // The empty sub names the open key itself.
    if (const LSTATUS e = tz::registry::KeyListChain(hKey, u"", texts)) return e;
    const std::vector<BYTE> bytes =
        tz::security::Descriptor(tz::security::Effective(KeyLevels(texts)), SecurityInformation);
    const auto size = static_cast<DWORD>(bytes.size());
    // A null buffer or one that is too small gets the needed size and ERROR_INSUFFICIENT_BUFFER,
    // so callers ask once for the size and call again.
    if (pSecurityDescriptor == nullptr || *lpcbSecurityDescriptor < size) {
        *lpcbSecurityDescriptor = size;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(pSecurityDescriptor, bytes.data(), size);
    *lpcbSecurityDescriptor = size;
    return ERROR_SUCCESS;
}

LSTATUS RegSetKeySecurity(HKEY hKey, SECURITY_INFORMATION SecurityInformation,
                          PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    if (const DWORD fault = tz::fault::Take("RegSetKeySecurity")) return static_cast<LSTATUS>(fault);
    if (pSecurityDescriptor == nullptr) return ERROR_INVALID_PARAMETER;
    if (SecurityInformation & kNotKept) return ERROR_NOT_SUPPORTED;
    if (!(SecurityInformation & DACL_SECURITY_INFORMATION)) return ERROR_SUCCESS;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    AccessList own;
    if (!tz::security::ReadDescriptor(pSecurityDescriptor, control, own)) return ERROR_INVALID_SECURITY_DESCR;
    // The protection bits in SecurityInformation override whatever the descriptor's own list says.
    if (SecurityInformation & PROTECTED_DACL_SECURITY_INFORMATION)
        own.isProtected = true;
    else if (SecurityInformation & UNPROTECTED_DACL_SECURITY_INFORMATION)
        own.isProtected = false;
    // A null list is stored as it is, without any mapping or filtering.
    if (!own.null) {
        tz::security::MapGeneric(own.aces, Kind::kKey);
        // A list that follows its parent keeps only its own entries; the
        // inherited ones come from the parent when the list is read.
        if (own.autoInherited && !own.isProtected)
            std::erase_if(own.aces, [](const tz::security::Ace& a) { return (a.flags & INHERITED_ACE) != 0; });
        else
            own.autoInherited = false;
    }
    // The text is built before ChangeKeyList and replaces the key's own list whatever it was; the
    // chain is not consulted.
    const std::string text = tz::security::ToText(own);
    return tz::registry::ChangeKeyList(hKey, u"", [&](const std::vector<std::string>&, std::string& kept) {
        kept = text;
        return ERROR_SUCCESS;
    });
}
