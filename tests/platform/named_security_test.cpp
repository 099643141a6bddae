// The access lists of files, folders and registry keys: the lists Windows
// gives them, lists set the way the installation sets them and read back
// (also by another process), inheritance down the tree, what happens to a
// list when its file is renamed, rewritten, replaced or copied, and the key
// calls RegSetKeySecurity and RegGetKeySecurity.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/provision/provision.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "platform/text/text.h"
#include "tests/support/access_rows.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace tz::test;

constexpr char kFolder[] = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB";
constexpr char kSettings[] = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT";

// The result of ListOf; when error is not ERROR_SUCCESS, the other fields keep their defaults.
struct Read {
    DWORD error = ERROR_SUCCESS;
    std::vector<AceRow> rows;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    // True when the descriptor says a DACL is present but the list pointer is null, which grants
    // everyone full access.
    bool nullList = false;
};

// The object's DACL as GetNamedSecurityInfoA hands it out.
Read ListOf(const std::string& name, SE_OBJECT_TYPE type = SE_FILE_OBJECT) {
    // The returned DACL pointer must point into the returned descriptor, so its rows are read
    // before the descriptor is freed with LocalFree, which returns null on success.
    Read read;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    read.error = GetNamedSecurityInfoA(name.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                       &sd);
    if (read.error != ERROR_SUCCESS) {
        // A failed read must not hand out a descriptor, so there is nothing to free.
        EXPECT_EQ(sd, nullptr);
        return read;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL fromDescriptor = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(sd, &present, &fromDescriptor, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_EQ(fromDescriptor, dacl);
    DWORD revision = 0;
    EXPECT_TRUE(GetSecurityDescriptorControl(sd, &read.control, &revision));
    read.nullList = dacl == nullptr;
    read.rows = Rows(dacl);
    EXPECT_EQ(LocalFree(sd), nullptr);
    return read;
}

// The installation's grant: Users may modify, merged into the object's list.
DWORD Grant(const std::string& name, DWORD inheritance, SE_OBJECT_TYPE type = SE_FILE_OBJECT,
            ACCESS_MASK rights = kModify) {
    // The old list points into sd, so sd is freed only after SetEntriesInAclA has merged the new
    // entry into a separate list.
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD error = GetNamedSecurityInfoA(name.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                        nullptr, &sd);
    if (error != ERROR_SUCCESS) return error;
    // A single GRANT_ACCESS entry for the group "Users" named by string, with the caller's rights
    // and inheritance flags; the first error from reading, merging or writing is returned.
    EXPLICIT_ACCESS_A entry{};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = inheritance;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    entry.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    entry.Trustee.ptstrName = const_cast<LPSTR>("Users");
    PACL merged = nullptr;
    error = SetEntriesInAclA(1, &entry, old, &merged);
    if (error == ERROR_SUCCESS) {
        // SetNamedSecurityInfoA takes a non-const name, so a writable copy is passed.
        std::string writable = name;
        error = SetNamedSecurityInfoA(writable.data(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, merged,
                                      nullptr);
    }
    LocalFree(merged);
    LocalFree(sd);
    return error;
}

// The gtest-printed text of the rows is what the parent and child compare, so both sides must
// print the same rows to the same text.
std::string RowsText(const std::vector<AceRow>& rows) { return ::testing::PrintToString(rows); }

// Whether another process of the machine reads these lists (args: "file"
// or "key", then each object's name and the text of its rows): 0 when it
// does.
TZ_CHILD_PART(ListsReadElsewhere) {
    // Pairs start at index 1; a trailing unpaired argument is ignored, and the first mismatch
    // returns 1.
    const SE_OBJECT_TYPE type = args.at(0) == "key" ? SE_REGISTRY_KEY : SE_FILE_OBJECT;
    for (size_t i = 1; i + 1 < args.size(); i += 2)
        if (RowsText(ListOf(args[i], type).rows) != args[i + 1]) return 1;
    return 0;
}

// True only when the child process reads every listed object's rows exactly as the test expects
// them.
bool ElsewhereReads(SE_OBJECT_TYPE type, const std::vector<std::pair<std::string, std::vector<AceRow>>>& lists) {
    std::vector<std::string> args{type == SE_REGISTRY_KEY ? "key" : "file"};
    for (const auto& [name, rows] : lists) {
        args.push_back(name);
        args.push_back(RowsText(rows));
    }
    return tz::test::RunChild("ListsReadElsewhere", args) == 0;
}

// The first argument is taken by value so that its copy is extended and returned.
std::vector<AceRow> Plus(std::vector<AceRow> first, const std::vector<AceRow>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

class NamedSecurityTest : public tz::test::MachineTest {
protected:
    // Every test starts from a provisioned machine with the install folder, the settings file and
    // the registry key already present.
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        // The attributes must equal FILE_ATTRIBUTE_DIRECTORY exactly, with no other flag set.
        ASSERT_EQ(GetFileAttributesA(kFolder), FILE_ATTRIBUTE_DIRECTORY);
        WriteMachineFile(tz::text::Cp936ToUtf16(kSettings), "[FAX]\r\n");
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kestro\\TZ9050LB", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override {
        // Any file handle a test leaves open fails the test here, which is why the tests close
        // every handle they create.
        EXPECT_EQ(tz::files::OpenFileCount(), 0);
        tz::test::MachineTest::TearDown();
    }
};

TEST_F(NamedSecurityTest, ListsWindowsGivesObjectsNobodySetOneOn) {
    // A key's inherited entries carry only kCI, while a file gets DefaultRows(kID) and a folder
    // gets kOI|kCI|kID.
    const std::vector<AceRow> keyRows = {{kAllow, kCI | kID, KEY_ALL_ACCESS, kSystem},
                                         {kAllow, kCI | kID, KEY_ALL_ACCESS, kAdmins},
                                         {kAllow, kCI | kID, KEY_READ, kUsers}};
    struct Case {
        const char* name;
        SE_OBJECT_TYPE type;
        std::vector<AceRow> rows;
        SECURITY_DESCRIPTOR_CONTROL control;
    };
    const std::vector<Case> cases = {
        {kSettings, SE_FILE_OBJECT, DefaultRows(kID), SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_AUTO_INHERITED},
        {kFolder, SE_FILE_OBJECT, DefaultRows(kOI | kCI | kID),
         SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_AUTO_INHERITED},
        {"C:\\", SE_FILE_OBJECT, DefaultRows(kOI | kCI), SE_SELF_RELATIVE | SE_DACL_PRESENT},
        {"MACHINE\\SOFTWARE\\Kestro\\TZ9050LB", SE_REGISTRY_KEY, keyRows,
         SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_AUTO_INHERITED},
        {"machine\\software", SE_REGISTRY_KEY, keyRows, SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_AUTO_INHERITED},
        {"MACHINE",
         SE_REGISTRY_KEY,
         {{kAllow, kCI, KEY_ALL_ACCESS, kSystem},
          {kAllow, kCI, KEY_ALL_ACCESS, kAdmins},
          {kAllow, kCI, KEY_READ, kUsers}},
         SE_SELF_RELATIVE | SE_DACL_PRESENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ListOf(c.name, c.type);
        ASSERT_EQ(read.error, ERROR_SUCCESS);
        EXPECT_EQ(read.rows, c.rows);
        EXPECT_EQ(read.control, c.control);
    }
}

TEST_F(NamedSecurityTest, OwnerAndGroupReadAsAdministratorsAndSystem) {
    PSID owner = nullptr, group = nullptr;
    // Set to a non-null value first so the check below proves that the call writes null into a
    // DACL pointer it was not asked to fill.
    PACL dacl = reinterpret_cast<PACL>(1);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(u"C:\\Windows", SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, &owner, &group, &dacl,
                                    nullptr, &sd),
              ERROR_SUCCESS);
    char* text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(owner, &text));
    EXPECT_STREQ(text, kAdmins);
    LocalFree(text);
    ASSERT_TRUE(ConvertSidToStringSidA(group, &text));
    EXPECT_STREQ(text, kSystem);
    LocalFree(text);
    EXPECT_EQ(dacl, nullptr);  // not asked for
    EXPECT_TRUE(IsValidSecurityDescriptor(sd));
    LocalFree(sd);
}

// Each case resets the folder to an inherited-only list, grants Users modify with the case's
// inheritance, then makes a file by copying and a subfolder, and checks the three lists here and
// in another process.
TEST_F(NamedSecurityTest, FolderGrantReachesWhatItsInheritanceSays) {
    const AceRow grant{kAllow, 0, kModify, kUsers};
    struct Case {
        const char* what;
        DWORD inheritance;
        BYTE folderFlags;                // the grant's flags on the folder
        std::vector<AceRow> file;        // a file copied in afterwards
        std::vector<AceRow> subfolder;   // a folder made in it afterwards
    };
    // For example, SUB_OBJECTS_ONLY_INHERIT puts kOI on the folder; the subfolder receives
    // kOI|kIO|kID, inherit-only, so the right passes on to its files without applying to the
    // subfolder itself, while INHERIT_NO_PROPAGATE hands children a plain kID entry with no
    // inheritance flags.
    const std::vector<Case> cases = {
        {"the folder alone", NO_INHERITANCE, 0, DefaultRows(kID), DefaultRows(kOI | kCI | kID)},
        {"files and folders below", SUB_CONTAINERS_AND_OBJECTS_INHERIT, kOI | kCI,
         Plus({{kAllow, kID, kModify, kUsers}}, DefaultRows(kID)),
         Plus({{kAllow, kOI | kCI | kID, kModify, kUsers}}, DefaultRows(kOI | kCI | kID))},
        {"folders below", SUB_CONTAINERS_ONLY_INHERIT, kCI, DefaultRows(kID),
         Plus({{kAllow, kCI | kID, kModify, kUsers}}, DefaultRows(kOI | kCI | kID))},
        {"files below, also further down", SUB_OBJECTS_ONLY_INHERIT, kOI,
         Plus({{kAllow, kID, kModify, kUsers}}, DefaultRows(kID)),
         Plus({{kAllow, kOI | kIO | kID, kModify, kUsers}}, DefaultRows(kOI | kCI | kID))},
        {"one level only", SUB_CONTAINERS_AND_OBJECTS_INHERIT | INHERIT_NO_PROPAGATE,
         kOI | kCI | NO_PROPAGATE_INHERIT_ACE,
         Plus({{kAllow, kID, kModify, kUsers}}, DefaultRows(kID)),
         Plus({{kAllow, kID, kModify, kUsers}}, DefaultRows(kOI | kCI | kID))},
    };
    const std::string file = std::string(kFolder) + "\\TZ9050LB_PSM.EXE";
    const std::string subfolder = std::string(kFolder) + "\\Tools";
    // A list of inherited entries only leaves the folder nothing of its own.
    std::vector<BYTE> storage;
    // Build writes the list into storage and returns a pointer into it, so storage must outlive
    // every use of inheritedOnly.
    PACL inheritedOnly = Build(DefaultRows(kOI | kCI | kID), storage);
    std::string folderName = kFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leftovers from the previous case are removed so that the copy and the new folder inherit
        // afresh; on the first case these calls find nothing and their results are ignored.
        DeleteFileA(file.c_str());
        RemoveDirectoryA(subfolder.c_str());
        ASSERT_EQ(SetNamedSecurityInfoA(folderName.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        inheritedOnly, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(ListOf(kFolder).rows, DefaultRows(kOI | kCI | kID));
        ASSERT_EQ(Grant(kFolder, c.inheritance), ERROR_SUCCESS);
        // The copy's list comes from the folder it lands in, not from the settings file it is
        // copied from.
        ASSERT_TRUE(CopyFileA(kSettings, file.c_str(), FALSE));
        ASSERT_TRUE(CreateDirectoryA(subfolder.c_str(), nullptr));
        AceRow onFolder = grant;
        onFolder.flags = c.folderFlags;
        // The folder's own entry is listed before the entries it inherits.
        const std::vector<AceRow> folder = Plus({onFolder}, DefaultRows(kOI | kCI | kID));
        EXPECT_EQ(ListOf(kFolder).rows, folder);
        EXPECT_EQ(ListOf(file).rows, c.file);
        EXPECT_EQ(ListOf(subfolder).rows, c.subfolder);
        EXPECT_TRUE(ElsewhereReads(SE_FILE_OBJECT, {{kFolder, folder}, {file, c.file}, {subfolder, c.subfolder}}));
    }
}

TEST_F(NamedSecurityTest, AFileKeepsItsListUntilItIsReplaced) {
    // Grant with NO_INHERITANCE leaves the own entry with flags 0 ahead of the inherited defaults.
    const std::vector<AceRow> granted = Plus({{kAllow, 0, kModify, kUsers}}, DefaultRows(kID));
    const std::string moved = std::string(kFolder) + "\\moved.dat";
    const std::string other = std::string(kFolder) + "\\other.dat";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string look;  // the name looked at afterwards
        std::vector<AceRow> rows;
    };
    // A rename, a rewrite in place, or a copy over an existing file keeps that file's list; a new
    // copy, a delete-and-create, and a replacing rename each end with a new file that has only the
    // default inherited list.
    const std::vector<Case> cases = {
        {"renamed",
         [&] { MoveFileExW(tz::text::Cp936ToUtf16(kSettings).c_str(), tz::text::Cp936ToUtf16(moved).c_str(), 0); },
         moved, granted},
        {"rewritten as a profile",
         [] { WritePrivateProfileStringA("FAX", "PrintLog", "D:\\TZ9050LB_PLg.MDB", kSettings); },
         kSettings, granted},
        {"copied over from a file of the default list", [&] { CopyFileA(other.c_str(), kSettings, FALSE); }, kSettings,
         granted},
        {"a copy of it", [&] { CopyFileA(kSettings, moved.c_str(), FALSE); }, moved, DefaultRows(kID)},
        {"deleted and made again",
         [] {
             DeleteFileA(kSettings);
             // CREATE_NEW makes a fresh file; the handle is closed at once because TearDown counts
             // open files.
             CloseHandle(CreateFileA(kSettings, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
         },
         kSettings, DefaultRows(kID)},
        {"replaced by a rename",
         [&] {
             MoveFileExW(tz::text::Cp936ToUtf16(other).c_str(), tz::text::Cp936ToUtf16(kSettings).c_str(),
                         MOVEFILE_REPLACE_EXISTING);
         },
         kSettings, DefaultRows(kID)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds both files and the grant, so no change made by an earlier case
        // carries over.
        DeleteFileA(moved.c_str());
        DeleteFileA(kSettings);
        WriteMachineFile(tz::text::Cp936ToUtf16(kSettings), "[FAX]\r\n");
        WriteMachineFile(tz::text::Cp936ToUtf16(other), "other");
        ASSERT_EQ(Grant(kSettings, NO_INHERITANCE), ERROR_SUCCESS);
        c.change();
        EXPECT_EQ(ListOf(c.look).rows, c.rows);
    }
}

TEST_F(NamedSecurityTest, ProtectedNullAndGenericLists) {
    std::vector<BYTE> storage;
    std::string folder = kFolder;
    // Protected: only its own entries, which its files inherit.
    PACL own = Build({{kAllow, kOI | kCI, GENERIC_ALL, kAdmins}, {kAllow, kID, FILE_ALL_ACCESS, kSystem}}, storage);
    ASSERT_EQ(SetNamedSecurityInfoA(folder.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    own, nullptr),
              ERROR_SUCCESS);
    Read read = ListOf(kFolder);
    EXPECT_EQ(read.rows, (std::vector<AceRow>{{kAllow, kOI | kCI, FILE_ALL_ACCESS, kAdmins}}));
    EXPECT_EQ(read.control, SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_PROTECTED);
    // The file inherits the Administrators entry with kID, and the folder's kOI|kCI flags are not
    // kept on a file.
    EXPECT_EQ(ListOf(kSettings).rows, (std::vector<AceRow>{{kAllow, kID, FILE_ALL_ACCESS, kAdmins}}));
    // A later grant without a word on protection keeps it.
    ASSERT_EQ(Grant(kFolder, NO_INHERITANCE), ERROR_SUCCESS);
    read = ListOf(kFolder);
    EXPECT_EQ(read.rows,
              (std::vector<AceRow>{{kAllow, kOI | kCI, FILE_ALL_ACCESS, kAdmins}, {kAllow, 0, kModify, kUsers}}));
    EXPECT_EQ(read.control & SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    // Unprotected, it inherits again.
    ASSERT_EQ(SetNamedSecurityInfoA(folder.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, Build({{kAllow, 0, kModify, kUsers}}, storage), nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(ListOf(kFolder).rows, Plus({{kAllow, 0, kModify, kUsers}}, DefaultRows(kOI | kCI | kID)));
    // A null list.
    std::string settings = kSettings;
    // A null list passed with DACL_SECURITY_INFORMATION is stored as present-but-null, not as
    // absent.
    ASSERT_EQ(SetNamedSecurityInfoA(settings.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    nullptr, nullptr),
              ERROR_SUCCESS);
    read = ListOf(kSettings);
    EXPECT_TRUE(read.nullList);
    EXPECT_EQ(read.control & SE_DACL_PRESENT, SE_DACL_PRESENT);
}

// A new file is made in a folder only when the folder's list lets the
// programs (an elevated administrator's token: Everyone, Authenticated
// Users, Interactive, Users, Administrators) add files to it: the entries
// in their order, inherit-only ones passed over, a right denied before it
// is allowed refusing. What lies below has what it inherits; a file that is
// there already is no new file.
TEST_F(NamedSecurityTest, ANewFileTakesTheRightToAddFilesToItsFolder) {
    const std::string folder = "C:\\Locked";
    const std::string below = folder + "\\Below";
    const std::string old = folder + "\\old.dat";
    const struct {
        const char* what;
        std::vector<AceRow> list;  // the folder's own list, protected
        bool made;       // in the folder
        bool madeBelow;  // in a folder below it
    } rows[] = {
        {"read and list for everyone", {{kAllow, kOI | kCI, kReadExecute, kEveryone}}, false, false},
        {"everything for SYSTEM only", {{kAllow, kOI | kCI, FILE_ALL_ACCESS, kSystem}}, false, false},
        {"no entry", {}, false, false},
        {"modify for Users", {{kAllow, kOI | kCI, kModify, kUsers}}, true, true},
        {"adding files for Administrators", {{kAllow, kOI | kCI, FILE_ADD_FILE | FILE_TRAVERSE, kAdmins}}, true,
         true},
        {"adding denied, then everything allowed",
         {{kDeny, kOI | kCI, FILE_ADD_FILE, kEveryone}, {kAllow, kOI | kCI, FILE_ALL_ACCESS, kAdmins}}, false, false},
        {"everything allowed, then adding denied",
         {{kAllow, kOI | kCI, FILE_ALL_ACCESS, kAdmins}, {kDeny, kOI | kCI, FILE_ADD_FILE, kEveryone}}, true, true},
        {"everything for what lies below only", {{kAllow, kOI | kCI | kIO, FILE_ALL_ACCESS, kAdmins}}, false, true},
        {"adding for this folder only", {{kAllow, 0, FILE_ADD_FILE, kAdmins}}, true, false},
    };
    // Below is made before any list is set, so its list comes only from what the folder's list
    // passes on in each row.
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(below.c_str(), nullptr));
    WriteMachineFile(tz::text::Cp936ToUtf16(old), "old");
    // Returns CreateFileA's error; on success it closes and deletes the file so that the next call
    // in the same row creates it anew.
    const auto make = [](const std::string& file) {
        SetLastError(0);
        HANDLE made = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        const DWORD error = GetLastError();
        if (made == INVALID_HANDLE_VALUE) return error;
        CloseHandle(made);
        DeleteFileA(file.c_str());
        return DWORD{ERROR_SUCCESS};
    };
    // Writable copy of the folder name for SetNamedSecurityInfoA.
    std::string name = folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Fresh storage for each row, kept alive while SetNamedSecurityInfoA reads the built list.
        std::vector<BYTE> storage;
        ASSERT_EQ(SetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, Build(row.list, storage), nullptr),
                  ERROR_SUCCESS);
        const DWORD expected = row.made ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        EXPECT_EQ(make(folder + "\\new.dat"), expected);
        EXPECT_EQ(make(below + "\\new.dat"), row.madeBelow ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        SetLastError(0);
        // Copying to a new name needs the same right as creating, so it must succeed or fail
        // exactly as make did.
        EXPECT_EQ(CopyFileA(kSettings, (folder + "\\copy.dat").c_str(), TRUE), row.made ? TRUE : FALSE);
        EXPECT_EQ(GetLastError(), expected);
        DeleteFileA((folder + "\\copy.dat").c_str());
        // Copying onto an existing file with fail-if-exists gives ERROR_FILE_EXISTS whatever the
        // list says, and opening the existing file with OPEN_ALWAYS succeeds even where new files
        // are refused.
        EXPECT_FALSE(CopyFileA(kSettings, old.c_str(), TRUE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
        HANDLE opened = CreateFileA(old.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        EXPECT_NE(opened, INVALID_HANDLE_VALUE);
        CloseHandle(opened);
    }
    // A null list lets everyone do everything.
    ASSERT_EQ(SetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                    nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(make(folder + "\\new.dat"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(NamedSecurityTest, ListsAreKeptInTheirStores) {
    ASSERT_EQ(Grant(kSettings, NO_INHERITANCE), ERROR_SUCCESS);
    std::string store;
    // File lists live in root()/objects/files.ini, under a section named by the path without the
    // drive colon and with forward slashes.
    ASSERT_TRUE(tz::machine::ReadWholeFile(root() + "/objects/files.ini", store));
    EXPECT_NE(store.find("[C/Program Files (x86)/KESTRO/TZ9050LB/TZ9050LB_SMD.DAT]\r\n"), std::string::npos) << store;
    // Only the own entry is written, in SDDL with AI; the hex mask is the grant's kModify, and the
    // inherited entries are not stored.
    EXPECT_NE(store.find("list=D:AI(A;;0x001301bf;;;S-1-5-32-545)\r\n"), std::string::npos) << store;

    ASSERT_EQ(Grant("MACHINE\\SOFTWARE\\Kestro\\TZ9050LB", NO_INHERITANCE, SE_REGISTRY_KEY, KEY_WRITE), ERROR_SUCCESS);
    std::string hive;
    ASSERT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(u"C:\\Windows\\system32\\config\\HKLM.ini"), hive));
    // A key's list is stored as a security line in its hive section; 0x00020006 is KEY_WRITE.
    EXPECT_NE(hive.find("[SOFTWARE\\Kestro\\TZ9050LB]\r\nsecurity=D:AI(A;;0x00020006;;;S-1-5-32-545)\r\n"),
              std::string::npos)
        << hive;
    EXPECT_EQ(ListOf("MACHINE\\SOFTWARE\\Kestro\\TZ9050LB", SE_REGISTRY_KEY).rows,
              (std::vector<AceRow>{{kAllow, 0, KEY_WRITE, kUsers},
                                   {kAllow, kCI | kID, KEY_ALL_ACCESS, kSystem},
                                   {kAllow, kCI | kID, KEY_ALL_ACCESS, kAdmins},
                                   {kAllow, kCI | kID, KEY_READ, kUsers}}));
    // The line is no value of the key.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kestro\\TZ9050LB", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Preset to 1 so the check below proves the call wrote a count of zero.
    DWORD values = 1;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
    RegCloseKey(key);
}

// The installation's list for a device key it deletes next: Administrators
// and SYSTEM full access, inherited by subkeys, in an absolute descriptor.
LSTATUS SetKeyAcl(HKEY key) {
    // Two SET_ACCESS entries by SID with SUB_CONTAINERS_AND_OBJECTS_INHERIT, which read back as
    // kOI|kCI entries.
    EXPLICIT_ACCESS_A entries[2] = {};
    for (EXPLICIT_ACCESS_A& e : entries) {
        e.grfAccessPermissions = KEY_ALL_ACCESS;
        e.grfAccessMode = SET_ACCESS;
        e.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    }
    // SID buffers sized to the largest SID; the trustees point into them, so they must live until
    // SetEntriesInAclA has built the list.
    BYTE admins[SECURITY_MAX_SID_SIZE], system[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
    size = sizeof system;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
    entries[0].Trustee.ptstrName = reinterpret_cast<LPSTR>(admins);
    entries[1].Trustee.ptstrName = reinterpret_cast<LPSTR>(system);
    PACL acl = nullptr;
    // Any nonzero error from building the list is returned as the LSTATUS.
    if (DWORD e = SetEntriesInAclA(2, entries, nullptr, &acl)) return static_cast<LSTATUS>(e);
    SECURITY_DESCRIPTOR sd;
    // An absolute descriptor on the stack holds only a pointer to acl, so acl is freed only after
    // RegSetKeySecurity has used it.
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    const LSTATUS e = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd);
    LocalFree(acl);
    return e;
}

std::vector<AceRow> KeyRows(HKEY key) {
    DWORD size = 0;
    // With no buffer, the call fails with ERROR_INSUFFICIENT_BUFFER and writes the needed size.
    EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> sd(size);
    DWORD small = size - 1;
    // A buffer one byte short fails the same way, and the size is set back to the full need, never
    // to what was given.
    EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, sd.data(), &small), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small, size);
    EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, sd.data(), &size), ERROR_SUCCESS);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted));
    // The descriptor written is self-relative and exactly as long as the size reported.
    EXPECT_EQ(GetSecurityDescriptorLength(sd.data()), size);
    return Rows(dacl);
}

// Two instance subtrees are made first, so the walk has children at two depths to reach.
TEST_F(NamedSecurityTest, KeyListsSetOnOpenKeysAndWalkedAsTheUninstallationDoes) {
    const char kEnum[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_5B7E&PID_1201";
    for (const char* sub : {"\\0001\\Device Parameters", "\\0002"}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kEnum) + sub).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    const std::vector<AceRow> set = {{kAllow, kOI | kCI, KEY_ALL_ACCESS, kAdmins},
                                     {kAllow, kOI | kCI, KEY_ALL_ACCESS, kSystem}};
    const std::vector<AceRow> inherited = {{kAllow, kOI | kCI | kID, KEY_ALL_ACCESS, kAdmins},
                                           {kAllow, kOI | kCI | kID, KEY_ALL_ACCESS, kSystem}};
    // Children before the key itself.
    std::function<bool(const std::string&)> setRecursive = [&](const std::string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        char name[256];
        for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
            setRecursive(path + "\\" + name);
        EXPECT_EQ(SetKeyAcl(key), ERROR_SUCCESS);
        EXPECT_EQ(KeyRows(key), set) << path;
        RegCloseKey(key);
        return true;
    };
    HKEY instance = nullptr;
    // This handle stays open with READ_CONTROL through every change below and through the
    // deletion.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kEnum) + "\\0002").c_str(), 0, READ_CONTROL, &instance),
              ERROR_SUCCESS);
    // Set on the key alone, its subkeys inherit it while they have none.
    HKEY top = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnum, 0, WRITE_DAC | KEY_READ, &top), ERROR_SUCCESS);
    ASSERT_EQ(SetKeyAcl(top), ERROR_SUCCESS);
    EXPECT_EQ(KeyRows(top), set);
    // Set on the top key alone, the instance key shows the same entries marked inherited (kID).
    EXPECT_EQ(KeyRows(instance), inherited);
    EXPECT_TRUE(ElsewhereReads(SE_REGISTRY_KEY, {{std::string("MACHINE\\") + kEnum + "\\0002", inherited}}));
    RegCloseKey(top);

    ASSERT_TRUE(setRecursive(kEnum));
    // After the walk every key carries the list as its own, with no kID, the instance key
    // included.
    EXPECT_EQ(KeyRows(instance), set);
    std::string hive;
    ASSERT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(u"C:\\Windows\\system32\\config\\HKLM.ini"), hive));
    // Own entries with OICI, KEY_ALL_ACCESS as 0x000f003f, and the well-known Administrators (544)
    // and SYSTEM (18) SIDs; with no AI in the line, nothing is marked auto-inherited.
    EXPECT_NE(hive.find("security=D:(A;OICI;0x000f003f;;;S-1-5-32-544)(A;OICI;0x000f003f;;;S-1-5-18)\r\n"),
              std::string::npos)
        << hive;
    // SHDeleteKeyA removes the whole subtree, so the handle still open on the instance key now
    // gets ERROR_KEY_DELETED.
    ASSERT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, kEnum), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegGetKeySecurity(instance, DACL_SECURITY_INFORMATION, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(instance);
    // Made again, the key has the list its parent passes on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kEnum, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &top, nullptr),
              ERROR_SUCCESS);
    // The recreated key keeps nothing of the deleted key's list; it gets the kCI|kID entries its
    // parent passes on.
    EXPECT_EQ(KeyRows(top), (std::vector<AceRow>{{kAllow, kCI | kID, KEY_ALL_ACCESS, kSystem},
                                                 {kAllow, kCI | kID, KEY_ALL_ACCESS, kAdmins},
                                                 {kAllow, kCI | kID, KEY_READ, kUsers}}));
    RegCloseKey(top);
}

TEST_F(NamedSecurityTest, KeyDescriptorsFollowTheirControl) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kestro\\TZ9050LB", 0, WRITE_DAC | READ_CONTROL, &key),
              ERROR_SUCCESS);
    // A descriptor read and given back unchanged changes nothing.
    const std::vector<AceRow> before = KeyRows(key);
    DWORD size = 0;
    // The first call only learns the size; its ERROR_INSUFFICIENT_BUFFER result is not checked
    // here.
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> sd(size);
    ASSERT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, sd.data(), &size), ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd.data()), ERROR_SUCCESS);
    EXPECT_EQ(KeyRows(key), before);
    // A self-relative descriptor is not changed in place.
    EXPECT_FALSE(SetSecurityDescriptorDacl(sd.data(), TRUE, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);

    // Generic rights become the key's.
    std::vector<BYTE> storage;
    SECURITY_DESCRIPTOR absolute;
    InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&absolute, TRUE, Build({{kAllow, 0, GENERIC_READ | GENERIC_WRITE, kUsers}}, storage),
                              FALSE);
    ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &absolute), ERROR_SUCCESS);
    // GENERIC_READ | GENERIC_WRITE are mapped to the key rights KEY_READ | KEY_WRITE when stored.
    EXPECT_EQ(KeyRows(key), (std::vector<AceRow>{{kAllow, 0, KEY_READ | KEY_WRITE, kUsers}}));

    struct Case {
        const char* what;
        std::function<LSTATUS()> call;
        LSTATUS result;
    };
    // Each of these calls must be refused; the injected case is armed inside its own call, so it
    // fails only that one call.
    const std::vector<Case> cases = {
        {"a hive itself", [&] { return RegSetKeySecurity(HKEY_LOCAL_MACHINE, DACL_SECURITY_INFORMATION, &absolute); },
         ERROR_ACCESS_DENIED},
        {"the owner", [&] { return RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION, &absolute); },
         ERROR_NOT_SUPPORTED},
        {"no descriptor", [&] { return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"a closed key",
         [&] { return RegSetKeySecurity(reinterpret_cast<HKEY>(0x7777), DACL_SECURITY_INFORMATION, &absolute); },
         ERROR_INVALID_HANDLE},
        {"injected", [&] {
             tz::fault::Arm("RegSetKeySecurity", ERROR_ACCESS_DENIED);
             return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &absolute);
         },
         ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.result);
    }
    // None of the refused calls changed the list set before them.
    EXPECT_EQ(KeyRows(key), (std::vector<AceRow>{{kAllow, 0, KEY_READ | KEY_WRITE, kUsers}}));
    RegCloseKey(key);
}

TEST_F(NamedSecurityTest, NamedCallsRefuse) {
    std::vector<BYTE> storage;
    PACL good = Build({{kAllow, 0, kModify, kUsers}}, storage);
    std::vector<BYTE> badStorage;
    PACL bad = Build({{kAllow, 0, kModify, kUsers}}, badStorage);
    // An ACL header is 8 bytes, so offset 10 is the low byte of the first entry's size; zeroing it
    // makes the list invalid, which the set must report as ERROR_INVALID_ACL.
    badStorage[8 + 2] = 0;
    struct Case {
        const char* what;
        std::function<DWORD()> call;
        DWORD error;
    };
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Frees the descriptor after every read and resets sd, so a failed read that hands out none
    // frees nothing stale.
    const auto get = [&](const char* name, SE_OBJECT_TYPE type) {
        const DWORD e = GetNamedSecurityInfoA(name, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                              &sd);
        LocalFree(sd);
        sd = nullptr;
        return e;
    };
    // Copies the name because SetNamedSecurityInfoA takes a non-const name.
    const auto set = [&](const char* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PACL list) {
        std::string writable = name;
        return SetNamedSecurityInfoA(writable.data(), type, info, nullptr, nullptr, list, nullptr);
    };
    // For example, only the MACHINE root of keys is accepted, so CLASSES_ROOT gives
    // ERROR_INVALID_PARAMETER, and a path that goes through a file as if it were a folder gives
    // ERROR_PATH_NOT_FOUND.
    const std::vector<Case> cases = {
        {"missing file", [&] { return get("C:\\Windows\\missing.dat", SE_FILE_OBJECT); }, ERROR_FILE_NOT_FOUND},
        {"missing folder", [&] { return get("C:\\Nowhere\\missing.dat", SE_FILE_OBJECT); }, ERROR_PATH_NOT_FOUND},
        {"a file as folder",
         [&] { return get("C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT\\x", SE_FILE_OBJECT); },
         ERROR_PATH_NOT_FOUND},
        {"missing key", [&] { return get("MACHINE\\SOFTWARE\\Missing", SE_REGISTRY_KEY); }, ERROR_FILE_NOT_FOUND},
        {"another root of keys", [&] { return get("CLASSES_ROOT\\.txt", SE_REGISTRY_KEY); }, ERROR_INVALID_PARAMETER},
        {"a service", [&] { return get("Spooler", SE_SERVICE); }, ERROR_NOT_SUPPORTED},
        {"the SACL",
         [&] {
             return GetNamedSecurityInfoA(kSettings, SE_FILE_OBJECT, SACL_SECURITY_INFORMATION, nullptr, nullptr,
                                          nullptr, nullptr, &sd);
         },
         ERROR_NOT_SUPPORTED},
        {"no descriptor to hand out",
         [&] {
             // Asking for the DACL without a place to return the descriptor is refused, since the
             // list pointer would point into nothing the caller could free.
             return GetNamedSecurityInfoA(kSettings, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                          &dacl, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"set on a missing file",
         [&] { return set("C:\\Windows\\missing.dat", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, good); },
         ERROR_FILE_NOT_FOUND},
        {"set an invalid list", [&] { return set(kSettings, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, bad); },
         ERROR_INVALID_ACL},
        {"set the owner",
         [&] { return set(kSettings, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, good); },
         ERROR_NOT_SUPPORTED},
        {"set on a hive", [&] { return set("MACHINE", SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, good); },
         ERROR_ACCESS_DENIED},
        {"injected get",
         [&] {
             tz::fault::Arm("GetNamedSecurityInfo", ERROR_NOT_ENOUGH_MEMORY);
             return get(kSettings, SE_FILE_OBJECT);
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"injected set",
         [&] {
             tz::fault::Arm("SetNamedSecurityInfo", ERROR_ACCESS_DENIED);
             return set(kSettings, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, good);
         },
         ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.error);
    }
    // Nothing of the refused sets arrived.
    EXPECT_EQ(ListOf(kSettings).rows, DefaultRows(kID));
}

}  // namespace
