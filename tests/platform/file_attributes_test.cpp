// Hidden and system attributes kept with files and folders: set and read
// back (also by another process), carried by renames and the machine's own
// rewrites, dropped with the file; CreateFile's rules for hidden and system
// files; folders made and removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kFile[] = u"C:\\Data\\x.dat";
constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN;
constexpr DWORD kSystem = FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;

// Returns the host file's bytes, or "<missing>" when it cannot be read, so an absent file differs
// from every content, including an empty one.
std::string Content(const char16_t* path) {
    std::string bytes;
    return tz::machine::ReadWholeFile(tz::machine::HostPath(path), bytes) ? bytes : "<missing>";
}

// Whether another process of the machine reads those attributes of the
// file (args: its path, the attributes in decimal): 0 when it does.
TZ_CHILD_PART(AttributesAre) {
    // The path arrives as UTF-8 and is turned back into UTF-16. The attributes are parsed from
    // decimal, so hidden plus system comes in as "6".
    return GetFileAttributesW(tz::text::Utf8ToUtf16(args.at(0)).c_str()) == std::stoul(args.at(1)) ? 0 : 1;
}

// Fixture: every test runs on a provisioned machine that has an empty C:\Data folder. TearDown
// fails the test if any file handle is still open.
class AttributesTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
    }
    void TearDown() override {
        // The count is checked before the base TearDown, while the machine still exists.
        EXPECT_EQ(tz::files::OpenFileCount(), 0) << "a test left a file handle open";
        tz::test::MachineTest::TearDown();
    }
    // A fresh file of that content, without attributes.
    void Fresh(const char16_t* path, const std::string& content) {
        // Clears the attributes first so no hidden, system or read-only flag left by an earlier
        // case stands in the way of the delete. Both results are ignored because the file may not
        // exist yet.
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path);
        WriteMachineFile(path, content);
    }
};

TEST_F(AttributesTest, SetAttributesReadBackHereAndInAnotherProcess) {
    struct Case {
        const char16_t* path;
        DWORD set;
        DWORD read;
    };
    // Each set replaces the file's attributes in full. NORMAL combined with other bits reads back
    // as just those bits, and a folder always reads back with FILE_ATTRIBUTE_DIRECTORY added.
    // Setting DIRECTORY alone on C:\Data clears the hidden and system bits set by the case before
    // it.
    const Case cases[] = {
        {kFile, kHidden, kHidden},
        {kFile, kSystem, kSystem},
        {kFile, kHidden | kSystem | kReadOnly, kHidden | kSystem | kReadOnly},
        {kFile, kReadOnly, kReadOnly},
        {kFile, FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
        // NORMAL with others means the others.
        {kFile, FILE_ATTRIBUTE_NORMAL | kHidden, kHidden},
        {u"C:\\Data", kHidden | kSystem, FILE_ATTRIBUTE_DIRECTORY | kHidden | kSystem},
        {u"C:\\Data", FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY},
    };
    // The file is written once and the cases run in order on it. After hidden|system|readonly, the
    // next case sets readonly alone and must read readonly only.
    WriteMachineFile(kFile, "data");
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.path) + " " + std::to_string(c.set));
        ASSERT_TRUE(SetFileAttributesW(c.path, c.set));
        EXPECT_EQ(GetFileAttributesW(c.path), c.read);
        // The narrow call takes the path in code page 936 and must see the same attributes as the
        // wide call.
        EXPECT_EQ(GetFileAttributesA(tz::text::Utf16ToCp936(c.path).c_str()), c.read);
        // A separate process must read the same value, so the attributes are kept where every
        // process of the machine finds them.
        EXPECT_EQ(tz::test::RunChild("AttributesAre", {tz::text::Utf16ToUtf8(c.path), std::to_string(c.read)}), 0)
            << "another process reads other attributes";
    }
}

TEST_F(AttributesTest, AttributesFollowTheFileNotTheName) {
    struct Case {
        const char* what;
        std::function<void()> change;
        const char16_t* path;  // where the file is looked at afterwards
        DWORD attributes;
    };
    // Writing, renaming and rewriting as a profile keep hidden|system with the file. Deleting the
    // file, or putting another file in its place by rename, leaves a file that reads NORMAL.
    const std::vector<Case> cases = {
        {"written through a handle",
         [] {
             // OPEN_EXISTING with no flags is allowed on a hidden or system file; only creating or
             // truncating over such a file asks for its attributes.
             HANDLE h = CreateFileW(kFile, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             DWORD written = 0;
             WriteFile(h, "more", 4, &written, nullptr);
             CloseHandle(h);
         },
         kFile, kHidden | kSystem},
        {"renamed", [] { MoveFileExW(kFile, u"C:\\Data\\moved.dat", 0); }, u"C:\\Data\\moved.dat", kHidden | kSystem},
        {"rewritten as a profile",
         [] { WritePrivateProfileStringW(u"FAX", u"PrintLog", u"C:\\PrintLog\\x.MDB", kFile); }, kFile,
         kHidden | kSystem},
        {"deleted and made again",
         [] {
             SetFileAttributesW(kFile, kHidden | kSystem);
             DeleteFileW(kFile);
             HANDLE h = CreateFileW(kFile, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
             CloseHandle(h);
         },
         kFile, FILE_ATTRIBUTE_NORMAL},
        {"replaced by a rename",
         [] {
             HANDLE h = CreateFileW(u"C:\\Data\\new.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
             CloseHandle(h);
             MoveFileExW(u"C:\\Data\\new.dat", kFile, MOVEFILE_REPLACE_EXISTING);
         },
         kFile, FILE_ATTRIBUTE_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case. "renamed" leaves moved.dat behind and kFile gone, so each case
        // starts from a plain kFile and no moved.dat.
        Fresh(kFile, "data");
        DeleteFileW(u"C:\\Data\\moved.dat");
        ASSERT_TRUE(SetFileAttributesW(kFile, kHidden | kSystem));
        c.change();
        EXPECT_EQ(GetFileAttributesW(c.path), c.attributes);
        // This compares pointers, which works because the cases pass kFile itself. Only the rename
        // case looks elsewhere, and then the old name must be gone.
        if (c.path != kFile) {
            EXPECT_EQ(GetFileAttributesW(kFile), INVALID_FILE_ATTRIBUTES);
        }
    }
}

TEST_F(AttributesTest, CreateFileOverHiddenOrSystemFilesAsksForTheirAttributes) {
    struct Case {
        DWORD before;  // 0: no file
        DWORD disposition;
        DWORD flags;
        DWORD error;       // ERROR_SUCCESS: it opens
        DWORD after;       // the attributes then
        const char* data;  // the content then
    };
    // CREATE_ALWAYS and TRUNCATE_EXISTING over a hidden or system file need those bits in the
    // flags; otherwise the call fails with ERROR_ACCESS_DENIED and "old" stays. For example, a
    // hidden|system file with CREATE_ALWAYS and only hidden is refused, while with both bits it
    // opens, is emptied and reports ERROR_ALREADY_EXISTS. The OPEN_* dispositions never ask for
    // the attributes.
    const Case cases[] = {
        {kHidden, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, kHidden, "old"},
        {kHidden, CREATE_ALWAYS, kHidden, ERROR_ALREADY_EXISTS, kHidden, ""},
        {kHidden | kSystem, CREATE_ALWAYS, kHidden, ERROR_ACCESS_DENIED, kHidden | kSystem, "old"},
        {kHidden | kSystem, CREATE_ALWAYS, kHidden | kSystem, ERROR_ALREADY_EXISTS, kHidden | kSystem, ""},
        {kSystem, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_ACCESS_DENIED, kSystem, "old"},
        {kSystem, TRUNCATE_EXISTING, kSystem | kHidden, ERROR_SUCCESS, kSystem | kHidden, ""},
        {kHidden, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, ERROR_SUCCESS, kHidden, "old"},
        {kHidden, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, ERROR_ALREADY_EXISTS, kHidden, "old"},
        {FILE_ATTRIBUTE_NORMAL, CREATE_ALWAYS, kHidden, ERROR_ALREADY_EXISTS, kHidden, ""},
        {0, CREATE_NEW, kHidden | kSystem, ERROR_SUCCESS, kHidden | kSystem, ""},
        {0, CREATE_ALWAYS, kReadOnly, ERROR_SUCCESS, kReadOnly, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.disposition) + " " + std::to_string(c.flags));
        // Every case starts from a file holding "old"; a before value of 0 deletes it so the
        // disposition meets no file.
        Fresh(kFile, "old");
        if (c.before == 0)
            ASSERT_TRUE(DeleteFileW(kFile));
        else
            ASSERT_TRUE(SetFileAttributesW(kFile, c.before));
        // Preset so that a CreateFileW leaving the last error untouched fails the check. Cases
        // that expect ERROR_SUCCESS require the call to clear it.
        SetLastError(0xBADF00D);
        HANDLE h = CreateFileW(kFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, c.flags, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        // ERROR_ALREADY_EXISTS comes with a valid handle: it is what CREATE_ALWAYS and OPEN_ALWAYS
        // report when they find an existing file.
        ASSERT_EQ(h != INVALID_HANDLE_VALUE, c.error == ERROR_SUCCESS || c.error == ERROR_ALREADY_EXISTS);
        if (h != INVALID_HANDLE_VALUE) {
            // A read-only new file is still written through the handle that made it.
            DWORD written = 0;
            // A zero-byte write. For the CREATE_ALWAYS read-only case it shows the creating handle
            // can still write.
            EXPECT_TRUE(WriteFile(h, "", 0, &written, nullptr));
            EXPECT_TRUE(CloseHandle(h));
        }
        EXPECT_EQ(GetFileAttributesW(kFile), c.after);
        EXPECT_EQ(Content(kFile), c.data);
    }
}

TEST_F(AttributesTest, RemoveDirectoryRemovesOnlyEmptyFolders) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char16_t* path;
        DWORD error;  // ERROR_SUCCESS: removed
    };
    // Each case removes the path through RemoveDirectoryA with the path in code page 936; the file
    // name with Chinese characters checks that this conversion reaches the right folder.
    const std::vector<Case> cases = {
        {"empty", [] {}, u"C:\\Data\\Sub", ERROR_SUCCESS},
        {"holds a file",
         [this] { WriteMachineFile(u"C:\\Data\\Sub\\TZ9050LB状态监视.lnk", "link"); }, u"C:\\Data\\Sub",
         ERROR_DIR_NOT_EMPTY},
        {"holds a folder", [] { CreateDirectoryW(u"C:\\Data\\Sub\\Inner", nullptr); }, u"C:\\Data\\Sub",
         ERROR_DIR_NOT_EMPTY},
        {"read-only", [] { SetFileAttributesW(u"C:\\Data\\Sub", FILE_ATTRIBUTE_READONLY); }, u"C:\\Data\\Sub",
         ERROR_ACCESS_DENIED},
        {"a file", [this] { WriteMachineFile(kFile, "x"); }, kFile, ERROR_DIRECTORY},
        {"missing", [] {}, u"C:\\Data\\Other", ERROR_FILE_NOT_FOUND},
        {"missing parent", [] {}, u"C:\\Nowhere\\Other", ERROR_PATH_NOT_FOUND},
        {"a drive's root", [] {}, u"C:\\", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // The error_code overload keeps a missing folder from throwing. C:\Data is rebuilt with an
        // empty Sub before each case.
        fs::remove_all(tz::machine::HostPath(u"C:\\Data"), ec);
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
        ASSERT_TRUE(CreateDirectoryA("C:\\Data\\Sub", nullptr));
        c.prepare();
        // Captured after prepare, so a refused removal must leave the attributes exactly as they
        // were; for the read-only case that is DIRECTORY|READONLY.
        const DWORD before = GetFileAttributesW(c.path);
        SetLastError(0);
        const BOOL removed = RemoveDirectoryA(tz::text::Utf16ToCp936(c.path).c_str());
        EXPECT_EQ(removed, c.error == ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(GetFileAttributesW(c.path), removed ? INVALID_FILE_ATTRIBUTES : before);
        // Clears the read-only bit the "read-only" case set on Sub before the next round rebuilds
        // the folders.
        SetFileAttributesW(u"C:\\Data\\Sub", FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(AttributesTest, FolderMadeAgainAfterRemovalStartsPlain) {
    // Removing the folder drops its hidden bit from the store, so the new folder of the same name
    // reads DIRECTORY only.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\TZ9050LB", nullptr));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\TZ9050LB", kHidden));
    ASSERT_TRUE(RemoveDirectoryW(u"C:\\Data\\TZ9050LB"));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\TZ9050LB", nullptr));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\TZ9050LB"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(AttributesTest, CreateDirectoryErrors) {
    // The lowercase path still finds C:\Data, so names are matched without regard to case.
    EXPECT_FALSE(CreateDirectoryA("c:\\data", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA("C:\\Nowhere\\Deeper", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Arm makes the named call fail with the given error. The failed calls must leave no folder
    // behind and no attribute changed.
    tz::fault::Arm("CreateDirectory", ERROR_DISK_FULL);
    EXPECT_FALSE(CreateDirectoryA("C:\\Data\\New", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\New"), INVALID_FILE_ATTRIBUTES);
    tz::fault::Arm("RemoveDirectory", ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(RemoveDirectoryA("C:\\Data"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    tz::fault::Arm("SetFileAttributes", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetFileAttributesA("C:\\Data", kHidden));
    EXPECT_EQ(GetFileAttributesA("C:\\Data"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(AttributesTest, KeptInAStoreOutsideTheDrives) {
    WriteMachineFile(u"C:\\Data\\打印.dat", "x");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\打印.dat", kHidden | kSystem));
    std::string store;
    ASSERT_TRUE(tz::machine::ReadWholeFile(root() + "/objects/files.ini", store));
    // The store keeps one section per file, keyed by drive letter and path with forward slashes,
    // and lists the attributes as words on CRLF lines.
    EXPECT_NE(store.find("[C/Data/打印.dat]\r\n"), std::string::npos) << store;
    EXPECT_NE(store.find("attributes=hidden system\r\n"), std::string::npos) << store;
    // The store lives under objects/ next to the drive folders, so no listing of C:, C:\Data or
    // C:\Windows may show it.
    for (const char16_t* folder : {u"C:\\*", u"C:\\Data\\*", u"C:\\Windows\\*"}) {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(folder, &data);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // A do-while is used because FindFirstFileW already filled data with the first entry.
        do EXPECT_NE(tz::text::Utf16ToUtf8(data.cFileName), "files.ini");
        while (FindNextFileW(h, &data));
        FindClose(h);
    }
    // Once the file is gone, its entry goes with the next change.
    ASSERT_TRUE(DeleteFileW(u"C:\\Data\\打印.dat"));
    ASSERT_TRUE(tz::machine::ReadWholeFile(root() + "/objects/files.ini", store));
    EXPECT_EQ(store.find("打印"), std::string::npos) << store;
}

TEST_F(AttributesTest, ACopiedMachineKeepsTheAttributes) {
    WriteMachineFile(kFile, "x");
    ASSERT_TRUE(SetFileAttributesW(kFile, kHidden));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Data", kSystem));
    const std::string copy = root() + "-copy";
    fs::copy(root(), copy, fs::copy_options::recursive);
    // Switches the machine to the copied root; the file's attributes must come with the copy.
    tz::machine::SetRoot(copy);
    EXPECT_EQ(GetFileAttributesW(kFile), kHidden);
    // The copy's store binds to the copy's files at its first change, after
    // which a file put in place of another (by whatever means) starts plain.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Data", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(kFile), kHidden);
    const std::string other = tz::machine::HostPath(u"C:\\Data\\other.dat");
    ASSERT_TRUE(tz::machine::WriteFileAtomic(other, "other"));
    // The host rename goes around the machine's calls, so the store can notice the swap only
    // because it is bound to the file itself and not to its name.
    ASSERT_EQ(::rename(other.c_str(), tz::machine::HostPath(kFile).c_str()), 0);
    EXPECT_EQ(GetFileAttributesW(kFile), FILE_ATTRIBUTE_NORMAL);
    tz::machine::SetRoot(root());
    // Back on the first root, the change made in the copy leaves the original's attributes alone.
    EXPECT_EQ(GetFileAttributesW(kFile), kHidden);
    std::error_code ec;
    fs::remove_all(copy, ec);
}

}  // namespace
