// Access lists as the stand-in reasons about them: entries with their SIDs
// as bytes, the text form the stores keep, the binary ACL and descriptor
// forms the callers see, the rules of inheritance and the access check.
// Shared by the security calls, the registry's and the file calls; not for
// the programs.
#pragma once

#include <string>
#include <vector>

#include "platform/security/security.h"

namespace tz::security {

using SidBytes = std::vector<BYTE>;

struct Ace {
    BYTE type = ACCESS_ALLOWED_ACE_TYPE;  // or ACCESS_DENIED_ACE_TYPE
    BYTE flags = 0;                       // OBJECT_INHERIT_ACE ... INHERITED_ACE
    ACCESS_MASK mask = 0;
    SidBytes sid;
};

struct AccessList {
    bool null = false;           // a null DACL: no list at all
    bool isProtected = false;    // SE_DACL_PROTECTED: inherits nothing
    bool autoInherited = false;  // SE_DACL_AUTO_INHERITED: the inherited entries follow the parent
    std::vector<Ace> aces;
};

// What objects are for inheritance and for the meaning of generic rights.
enum class Kind { kFile, kFolder, kKey };
inline bool IsContainer(Kind kind) { return kind != Kind::kFile; }

// --- SIDs ---
// The bytes of a valid SID, or empty.
SidBytes SidOf(const void* sid);
SidBytes WellKnown(WELL_KNOWN_SID_TYPE type);
// "S-1-5-32-545" of a SID's bytes, and back (also the two-letter SDDL names).
std::string SidText(const SidBytes& sid);
bool ParseSidText(const std::string& text, SidBytes& sid);
// The SID of an account name (Users, BUILTIN\Users, ...); empty for none.
SidBytes SidOfName(const std::u16string& name);

// --- text form ---
// "D:" flags entries; "D:NO_ACCESS_CONTROL" for a null list.
std::string ToText(const AccessList& list);
bool FromText(const std::string& text, AccessList& list);

// --- binary forms ---
// The ACL of a list (header and entries).
std::vector<BYTE> ToAcl(const std::vector<Ace>& aces);
// The entries of a caller's ACL; false for one that is not valid or holds
// entries other than allowed and denied ones.
bool FromAcl(const ACL* acl, std::vector<Ace>& aces);
bool ValidAcl(const ACL* acl);
// A self-relative descriptor with what `info` asks for: the list as DACL,
// owner BUILTIN\Administrators, group SYSTEM.
std::vector<BYTE> Descriptor(const AccessList& list, SECURITY_INFORMATION info);
// The control and DACL of a caller's descriptor of either form; false for
// one that is not valid. A descriptor without SE_DACL_PRESENT or with a
// null DACL gives a null list.
bool ReadDescriptor(const void* descriptor, SECURITY_DESCRIPTOR_CONTROL& control, AccessList& list);

// --- inheritance ---
// The list a drive's root or a hive has when nobody set one.
AccessList TopList(bool keys);
// The entries a child of `kind` inherits from its parent's list.
std::vector<Ace> Inherited(const AccessList& parent, Kind kind);
// One object on the way down from the top: its own list's text ("" none)
// and its kind.
struct Level {
    std::string own;
    Kind kind;
};
// The list of the last object of the chain; the first is the top (a drive's
// root folder or a hive).
AccessList Effective(const std::vector<Level>& chain);
// The rights a generic right stands for on an object of that kind.
void MapGeneric(std::vector<Ace>& aces, Kind kind);

// --- access checks ---
// The groups of the token every program of this machine runs with: the
// logged-on user's as an administrator whose rights are elevated (Everyone,
// Authenticated Users, Interactive, Users, Administrators).
const std::vector<SidBytes>& ProgramGroups();
// Whether `list` gives a holder of `groups` every right of `desired` on an
// object of `kind`, as Windows decides it: the entries in their order, the
// inherit-only ones passed over; a right denied before it was allowed
// refuses, allowed rights add up. A null list allows everything, an empty
// one nothing.
bool Allows(const AccessList& list, Kind kind, ACCESS_MASK desired, const std::vector<SidBytes>& groups);
// ERROR_SUCCESS when the programs may make a new file in the folder at the
// host path `folder` (FILE_ADD_FILE), ERROR_ACCESS_DENIED when its list does
// not let them; a folder that is not there or not on a drive of the machine
// is left to the call that makes the file. CreateFile asks it (registered
// with platform/machine, upper_rooms.h).
DWORD AddFileAccess(const std::string& folder);

}  // namespace tz::security
