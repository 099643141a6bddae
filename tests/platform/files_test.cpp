/*
 * These tests run the machine's Windows file calls, from CreateFile to GetWindowsDirectory, and
 * check results both through the API and on the host through HostPath and std::filesystem.
 * FilesTest provisions the machine in SetUp and fails any test that leaves a file handle open. The
 * tests cover disposition and error codes, and share modes within one process and, through a child
 * process, across processes. They also cover symbolic and hard links that must not reach outside
 * the machine root, stale or foreign handles, and faults armed with tz::fault::Arm for a single
 * call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;
using tz::machine::HostPath;

namespace {

// This is the file most tests create, open and check. It lies in the provisioned Windows folder,
// so its parent already exists.
constexpr char16_t kFile[] = u"C:\\Windows\\job.dat";
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kUntouched = 0xBADF00D;  // a last error no call sets

// Security attributes and the template are always null, so cases vary only access, sharing,
// disposition and flags.
HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

// Reads a host file whole. A missing or unreadable file reads as "<missing>", which expected
// values use to assert that no file exists.
std::string HostText(const std::string& host) {
    std::string bytes;
    return tz::machine::ReadWholeFile(host, bytes) ? bytes : "<missing>";
}

// Maps a Windows path through HostPath, so checks see the bytes on disk rather than what a handle
// reports.
std::string Text(const char16_t* windowsPath) { return HostText(HostPath(windowsPath)); }

// True only when the call succeeds and writes every byte, so a short write also counts as failure.
bool Write(HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

// TearDown's OpenFileCount check turns a leaked handle into a failure of the test that leaked it.
class FilesTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
    }
    void TearDown() override {
        EXPECT_EQ(tz::files::OpenFileCount(), 0) << "a test left a file handle open";
        tz::test::MachineTest::TearDown();
    }
};

// Each disposition is tried with the file missing and with it holding "old", using share 0, and
// the content is checked after close. CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS
// when they found a file, and the others ERROR_SUCCESS. Setting kUntouched first proves that even
// a success sets the error.
TEST_F(FilesTest, DispositionTable) {
    struct Case {
        const char* what;
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char* after;  // the file's content once the handle is closed
    };
    const Case cases[] = {
        {"CREATE_NEW, missing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"CREATE_NEW, there", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"CREATE_ALWAYS, missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"CREATE_ALWAYS, there", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"OPEN_EXISTING, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
        {"OPEN_EXISTING, there", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"OPEN_ALWAYS, missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"OPEN_ALWAYS, there", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"TRUNCATE_EXISTING, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
        {"TRUNCATE_EXISTING, there", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the host file first makes each case independent of the one before.
        fs::remove(HostPath(kFile));
        if (c.exists) WriteMachineFile(kFile, "old");
        SetLastError(kUntouched);
        HANDLE h = Open(kFile, kReadWrite, 0, c.disposition);
        EXPECT_EQ(GetLastError(), c.error);
        ASSERT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (h != INVALID_HANDLE_VALUE) {
            // The size seen through the handle must already match the final content: 3 when "old"
            // was kept, and 0 after creating or truncating.
            EXPECT_EQ(GetFileSize(h, nullptr), std::strlen(c.after));
            EXPECT_TRUE(CloseHandle(h));
        }
        EXPECT_EQ(Text(kFile), c.after);
    }
}

// Every refused open must leave "old" in kFile and create no C:\Nowhere. A folder opened as a file
// gives ERROR_ACCESS_DENIED, TRUNCATE_EXISTING needs write access, and 0 and 6 lie outside the
// valid dispositions.
TEST_F(FilesTest, RefusedOpensLeaveTheFileAlone) {
    WriteMachineFile(kFile, "old");
    struct Case {
        const char* what;
        const char16_t* path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    const Case cases[] = {
        {"missing folder, OPEN_EXISTING", u"C:\\Nowhere\\x.dat", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"missing folder, CREATE_ALWAYS", u"C:\\Nowhere\\x.dat", kReadWrite, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"missing folder, OPEN_ALWAYS", u"C:\\Nowhere\\x.dat", kReadWrite, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"missing folder, CREATE_NEW", u"C:\\Nowhere\\x.dat", kReadWrite, CREATE_NEW, ERROR_PATH_NOT_FOUND},
        {"a file as folder", u"C:\\Windows\\job.dat\\x.dat", kReadWrite, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"leaves the machine", u"C:\\..\\..\\x.dat", kReadWrite, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"empty name", u"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"null name", nullptr, GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"a folder", u"C:\\Windows", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"TRUNCATE_EXISTING without write access", kFile, GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"disposition 0", kFile, kReadWrite, 0, ERROR_INVALID_PARAMETER},
        {"disposition 6", kFile, kReadWrite, 6, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(Open(c.path, c.access, 0, c.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(Text(kFile), "old");
    EXPECT_FALSE(fs::exists(HostPath(u"C:\\Nowhere")));
}

// Writes append at the file pointer. A handle refuses the direction it was not opened for with
// ERROR_ACCESS_DENIED and sets the count to 0.
TEST_F(FilesTest, ReadAndWriteThroughHandles) {
    HANDLE w = Open(kFile, GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(w, "hello "));
    EXPECT_TRUE(Write(w, "world"));
    // high starts nonzero so the test sees GetFileSize write 0 into it, as it must for an 11-byte
    // file.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(w, &high), 11u);
    EXPECT_EQ(high, 0u);
    char buffer[32] = {};
    // Starting at 9 shows that the refused read writes its count of 0.
    DWORD read = 9;
    EXPECT_FALSE(ReadFile(w, buffer, sizeof buffer, &read, nullptr));  // opened for writing only
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(CloseHandle(w));

    HANDLE r = Open(kFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(ReadFile(r, buffer, 5, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hello");
    ASSERT_TRUE(ReadFile(r, buffer, sizeof buffer, &read, nullptr));  // fewer at the end
    EXPECT_EQ(std::string(buffer, read), " world");
    // Reset to 9 so the zero proves that the read at end of file wrote the count.
    read = 9;
    EXPECT_TRUE(ReadFile(r, buffer, sizeof buffer, &read, nullptr));  // at the end: success, nothing read
    EXPECT_EQ(read, 0u);
    DWORD written = 9;
    EXPECT_FALSE(WriteFile(r, "x", 1, &written, nullptr));  // opened for reading only
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(r));
    EXPECT_EQ(Text(kFile), "hello world");
}

// SetFilePointer returns the new position: 2, then 2+3=5, then 10-1=9 from the end. Writing X at 9
// replaces '9', and '!' at 10 extends the file, giving "012345678X!".
TEST_F(FilesTest, FilePointerMovesFromEachOrigin) {
    HANDLE h = Open(kFile, kReadWrite, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(h, "0123456789"));
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 9u);
    EXPECT_TRUE(Write(h, "X"));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 10u);
    EXPECT_TRUE(Write(h, "!"));
    SetLastError(0);
    // From 11, moving back 20 would land before the start, so it is refused with
    // ERROR_NEGATIVE_SEEK. Origin 3 is none of FILE_BEGIN, FILE_CURRENT or FILE_END.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    LONG high = 1;  // 4 GiB + 1 from the start, high half given
    // The return holds the low half (1) and high gets the high half back (1). The content check
    // below shows that seeking past the end did not grow the file.
    EXPECT_EQ(SetFilePointer(h, 1, &high, FILE_BEGIN), 1u);
    EXPECT_EQ(high, 1);
    EXPECT_TRUE(CloseHandle(h));
    // Once closed, the handle is refused with ERROR_INVALID_HANDLE.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Text(kFile), "012345678X!");
}

// Each case opens kFile twice in one process. The second open succeeds only if each handle's
// sharing covers the other's access, as in the case where a reader sharing only reading refuses a
// held writer. Access 0 asks for no data and clashes with nothing, even beside share 0.
TEST_F(FilesTest, SharingWithinTheProcess) {
    WriteMachineFile(kFile, "data");
    struct Case {
        const char* what;
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    const Case cases[] = {
        {"held without sharing", GENERIC_READ, 0, GENERIC_READ, kShareAll, false},
        {"both read, both share reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {"writer where only reading is shared", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kShareAll, false},
        {"reader that does not share the held writing", GENERIC_WRITE, kShareAll, GENERIC_READ, FILE_SHARE_READ,
         false},
        {"reader beside a writer, both share", GENERIC_WRITE, kShareAll, GENERIC_READ, kShareAll, true},
        {"two writers, both share", kReadWrite, kShareAll, kReadWrite, kShareAll, true},
        {"writer beside a reader that shares writing", GENERIC_READ, kShareAll, GENERIC_WRITE, FILE_SHARE_READ,
         true},
        {"no data access on the held handle", 0, 0, kReadWrite, 0, true},
        {"no data access on the new handle", kReadWrite, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE first = Open(kFile, c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0);
        HANDLE second = Open(kFile, c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(second));
        } else {
            // A refused second open must report ERROR_SHARING_VIOLATION, not some other error.
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        EXPECT_TRUE(CloseHandle(first));
    }
}

// While a share-0 handle is held, each writing disposition is refused and the content stays
// intact; CREATE_NEW reports ERROR_FILE_EXISTS instead because the file exists. Once the handle is
// closed, CREATE_ALWAYS with share 0 opens the file and empties it.
TEST_F(FilesTest, RefusedOpenDoesNotTruncateAndCloseEndsTheExclusion) {
    WriteMachineFile(kFile, "keep me");
    HANDLE held = Open(kFile, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING, OPEN_ALWAYS, CREATE_NEW}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(Open(kFile, GENERIC_WRITE, kShareAll, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
    }
    EXPECT_EQ(Text(kFile), "keep me");
    EXPECT_TRUE(CloseHandle(held));

    HANDLE again = Open(kFile, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_EQ(Text(kFile), "");
}

namespace {

// Another process of the machine opens the file as given (args: its path,
// the access and the sharing in decimal), tells whether it could ('1' or
// '0'), and closes it when the test says so.
TZ_CHILD_PART(HoldFileOpen) {
    // The child always uses OPEN_EXISTING and parses access and sharing from decimal. It reports
    // before waiting, so the parent's check never runs before the handle exists.
    HANDLE h = CreateFileW(tz::text::Utf8ToUtf16(args.at(0)).c_str(), std::stoul(args.at(1)), std::stoul(args.at(2)),
                           nullptr, OPEN_EXISTING, 0, nullptr);
    tz::test::TellTest(h != INVALID_HANDLE_VALUE ? '1' : '0');
    tz::test::HearTest();  // until the test is done
    // The handle closes only after the test's go-ahead, so the hold covers the whole check.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return 0;
}

// Runs `check` while another process holds the file open as given: only
// the lock on that process's descriptor can tell this process about its
// handle.
void WhileAnotherProcessHolds(const char16_t* path, DWORD access, DWORD share, const std::function<void()>& check) {
    // Hear blocks until the child answers, and check runs only on '1'. The child is always told
    // 'g' and waited on, so it must exit with 0 even when its open failed.
    tz::test::Child other("HoldFileOpen", {tz::text::Utf16ToUtf8(path), std::to_string(access), std::to_string(share)});
    const char opened = other.Hear();
    EXPECT_EQ(opened, '1') << "the other process could not open the file";
    if (opened == '1') check();
    other.Tell('g');
    EXPECT_EQ(other.Wait(), 0);
}

}  // namespace

// With share 0 held elsewhere, this process's open, delete and replace all fail with
// ERROR_SHARING_VIOLATION. With FILE_SHARE_READ held, a reader sharing reading opens, but a
// share-0 reader does not, because the other handle already reads.
TEST_F(FilesTest, SharingAcrossProcesses) {
    WriteMachineFile(kFile, "data");
    WriteMachineFile(u"C:\\Windows\\new.dat", "new");
    WhileAnotherProcessHolds(kFile, GENERIC_READ, 0, [] {
        SetLastError(0);
        EXPECT_EQ(Open(kFile, GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(DeleteFileW(kFile));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(MoveFileExW(u"C:\\Windows\\new.dat", kFile, MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    });
    WhileAnotherProcessHolds(kFile, GENERIC_READ, FILE_SHARE_READ, [] {
        HANDLE shared = Open(kFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        EXPECT_NE(shared, INVALID_HANDLE_VALUE);
        if (shared != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(shared));
        }
        EXPECT_EQ(Open(kFile, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    });
    // The child has gone, and its lock with it.
    HANDLE h = Open(kFile, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
}

// kFile's host path is made a symbolic link to a file outside the Windows tree, either existing or
// dangling. CREATE_ALWAYS and TRUNCATE_EXISTING with FILE_FLAG_OPEN_REPARSE_POINT must put a new
// empty regular file in the link's place. The target keeps "secret" or stays absent.
TEST_F(FilesTest, PlantedLinkIsReplacedNotWrittenThrough) {
    const std::string target = root() + "/outside.txt";
    const std::string link = HostPath(kFile);
    struct Case {
        const char* what;
        DWORD disposition;
        bool targetExists;
    };
    const Case cases[] = {
        {"CREATE_ALWAYS, link to a file", CREATE_ALWAYS, true},
        {"CREATE_ALWAYS, dangling link", CREATE_ALWAYS, false},
        {"TRUNCATE_EXISTING, link to a file", TRUNCATE_EXISTING, true},
        {"TRUNCATE_EXISTING, dangling link", TRUNCATE_EXISTING, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        fs::remove(link);
        if (c.targetExists) {
            ASSERT_TRUE(tz::machine::WriteFileAtomic(target, "secret"));
        }
        // The link is remade each case, because the previous case replaced it with a regular file.
        fs::create_symlink(target, link);

        SetLastError(kUntouched);
        HANDLE h = Open(kFile, GENERIC_WRITE, 0, c.disposition, FILE_FLAG_OPEN_REPARSE_POINT);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        // CREATE_ALWAYS reports ERROR_ALREADY_EXISTS because a name was there, even a dangling
        // link, while TRUNCATE_EXISTING reports success.
        EXPECT_EQ(GetLastError(), c.disposition == CREATE_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        EXPECT_EQ(GetFileSize(h, nullptr), 0u);
        EXPECT_TRUE(Write(h, "mine"));
        EXPECT_TRUE(CloseHandle(h));

        EXPECT_EQ(HostText(target), c.targetExists ? "secret" : "<missing>");
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(HostText(link), "mine");
    }
}

// With the flag, OPEN_EXISTING and OPEN_ALWAYS neither follow nor replace the link, unlike
// CREATE_ALWAYS and TRUNCATE_EXISTING in the previous test.
TEST_F(FilesTest, LinksWithAndWithoutTheReparseFlag) {
    const std::string target = root() + "/outside.txt";
    const std::string link = HostPath(kFile);
    ASSERT_TRUE(tz::machine::WriteFileAtomic(target, "secret"));
    fs::create_symlink("../../outside.txt", link);  // a link that stays inside the machine

    // With the flag the link is never followed, and it has no data to open.
    EXPECT_EQ(Open(kFile, GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(kFile, kReadWrite, 0, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(kFile, kReadWrite, 0, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(fs::is_symlink(link));

    // Without it the link leads to its target, as on Windows.
    HANDLE h = Open(kFile, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // ERROR_ALREADY_EXISTS here comes from the link's existing target.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(Write(h, "through"));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(HostText(target), "through");

    // Deleting the link deletes the link only.
    EXPECT_TRUE(DeleteFileW(kFile));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(HostText(target), "through");
}

// Links that lead out of the machine root, planted at a file or a folder, and
// hard links to outside files: nothing outside the root is read, made or
// changed, and a name with other links is replaced instead of written through.
TEST_F(FilesTest, NoLinkLeadsOutOfTheMachine) {
    // Appending to root()'s string makes a sibling of the root, not a folder under it, so relative
    // links can climb out to it.
    const std::string outside = root() + ".outside";
    fs::create_directories(outside);
    const std::string secret = outside + "/secret.txt";
    ASSERT_TRUE(tz::machine::WriteFileAtomic(secret, "precious"));
    const std::u16string temp = u"C:\\Windows\\Temp";
    const std::u16string page = temp + u"\\TempRedelseFile.bmp";
    fs::create_directories(HostPath(temp));

    // A hard link at the name: CREATE_ALWAYS puts a new file there.
    fs::create_hard_link(secret, HostPath(page));
    // The name shares its file with the outside secret, so opening it in place is refused with
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(Open(page.c_str(), GENERIC_WRITE, 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE h = Open(page.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(Write(h, "page"));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(HostText(secret), "precious");
    EXPECT_EQ(Text(page.c_str()), "page");
    // A link count of 1 shows the name now holds a separate file and the outside one was left as
    // it was.
    EXPECT_EQ(fs::hard_link_count(secret), 1u);

    // Links out of the machine at the file, followed or not.
    struct Case {
        const char* what;
        std::string target;
        DWORD disposition;
    };
    // The relative target climbs four levels from the Temp folder, through C\Windows and C to the
    // root's parent, then enters outside.
    const Case cases[] = {
        {"absolute link to an outside file", secret, CREATE_ALWAYS},
        {"relative link to an outside file", "../../../../" + fs::path(outside).filename().string() + "/secret.txt",
         OPEN_ALWAYS},
        {"dangling link to an outside name", outside + "/made.txt", OPEN_ALWAYS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(HostPath(page));
        fs::create_symlink(c.target, HostPath(page));
        // Each disposition is refused with ERROR_ACCESS_DENIED whether or not the target exists,
        // and made.txt must not be created.
        EXPECT_EQ(Open(page.c_str(), kReadWrite, 0, c.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(HostText(secret), "precious");
    EXPECT_FALSE(fs::exists(outside + "/made.txt"));

    // The Temp folder itself a link out of the machine.
    fs::remove(HostPath(page));
    fs::remove(HostPath(temp));
    // With Temp itself a link out, the machine's calls and the host helpers WriteFileAtomic and
    // ReadWholeFile all refuse paths beneath it. outside must still hold only secret.txt.
    fs::create_directory_symlink(outside, HostPath(temp));
    EXPECT_EQ(Open(page.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW((temp + u"\\secret.txt").c_str()));
    EXPECT_FALSE(tz::machine::WriteFileAtomic(HostPath(temp) + "/store.ini", "x"));
    std::string bytes;
    EXPECT_FALSE(tz::machine::ReadWholeFile(HostPath(temp) + "/secret.txt", bytes));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(HostText(secret), "precious");
    // outside lies beside root(), not under it, so the test removes it itself.
    fs::remove_all(outside);
}

// A handle without delete sharing makes DeleteFileW fail and keep the file. With kShareAll the
// name is removed at once while the handle stays open, and DeleteFileA finds it in any case. A
// folder is refused with ERROR_ACCESS_DENIED and survives.
TEST_F(FilesTest, DeleteFile) {
    WriteMachineFile(kFile, "data");
    HANDLE held = Open(kFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(kFile));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(fs::exists(HostPath(kFile)));
    EXPECT_TRUE(CloseHandle(held));
    EXPECT_TRUE(DeleteFileW(kFile));
    EXPECT_FALSE(fs::exists(HostPath(kFile)));

    // A handle that shares deleting does not keep the file.
    WriteMachineFile(kFile, "data");
    HANDLE sharing = Open(kFile, GENERIC_READ, kShareAll, OPEN_EXISTING);
    ASSERT_NE(sharing, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(DeleteFileA("C:\\Windows\\JOB.DAT"));
    EXPECT_FALSE(fs::exists(HostPath(kFile)));
    EXPECT_TRUE(CloseHandle(sharing));

    struct Case {
        const char16_t* path;
        DWORD error;
    };
    const Case cases[] = {
        {kFile, ERROR_FILE_NOT_FOUND},
        {u"C:\\Nowhere\\job.dat", ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows\\system32", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.path));
        EXPECT_FALSE(DeleteFileW(c.path));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_TRUE(fs::is_directory(HostPath(u"C:\\Windows\\system32")));
}

// A rename replaces the target only when asked, and not while a handle
// without delete sharing holds either file; a reader that shares deleting
// keeps reading the old file.
TEST_F(FilesTest, MoveFileReplacesInOneStep) {
    constexpr char16_t kNew[] = u"C:\\Windows\\new.dat";
    WriteMachineFile(kFile, "old");
    WriteMachineFile(kNew, "new");
    SetLastError(0);
    EXPECT_FALSE(MoveFileExW(kNew, kFile, 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // The target is held without delete sharing, which blocks the replace.
    HANDLE held = Open(kFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MoveFileExW(kNew, kFile, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CloseHandle(held));
    // Now the source is held with share 0, which blocks the replace as well; the target keeps
    // "old".
    held = Open(kNew, GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_FALSE(MoveFileExW(kNew, kFile, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CloseHandle(held));
    EXPECT_EQ(Text(kFile), "old");

    HANDLE reader = Open(kFile, GENERIC_READ, kShareAll, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The reader opened before the replace keeps its file, so it reads "old" below while the name
    // reads "new".
    EXPECT_TRUE(MoveFileExW(kNew, kFile, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Text(kFile), "new");
    EXPECT_FALSE(fs::exists(HostPath(kNew)));
    char buffer[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "old");
    EXPECT_TRUE(CloseHandle(reader));

    // With the source gone, a move fails with ERROR_FILE_NOT_FOUND. The armed fault then fails one
    // move with a present source and leaves the target's "new".
    EXPECT_FALSE(MoveFileExW(kNew, kFile, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    tz::fault::Arm("MoveFileEx", ERROR_ACCESS_DENIED);
    WriteMachineFile(kNew, "again");
    EXPECT_FALSE(MoveFileExW(kNew, kFile, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Text(kFile), "new");
}

// Each open gives a distinct handle counted by OpenFileCount. The loop feeds a closed handle,
// null, INVALID_HANDLE_VALUE, a pointer to a stack int and a printer handle to each file call.
// Each must be refused with ERROR_INVALID_HANDLE, with the count unchanged.
TEST_F(FilesTest, HandlesAreCountedAndStaleOnesRefused) {
    EXPECT_EQ(tz::files::OpenFileCount(), 0);
    HANDLE a = Open(kFile, kReadWrite, kShareAll, CREATE_ALWAYS);
    HANDLE b = Open(kFile, GENERIC_READ, kShareAll, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_NE(a, b);
    EXPECT_EQ(tz::files::OpenFileCount(), 2);
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_EQ(tz::files::OpenFileCount(), 1);

    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &printer, nullptr));
    int notAHandle = 0;
    char buffer[4];
    DWORD count = 0;
    for (HANDLE stale : {a, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, static_cast<HANDLE>(&notAHandle),
                         printer}) {
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(stale));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(ReadFile(stale, buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(WriteFile(stale, buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetFileSize(stale, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(tz::files::OpenFileCount(), 1);
    EXPECT_TRUE(ClosePrinter(printer));  // the printer handle was not taken for a file
    EXPECT_TRUE(CloseHandle(b));
    EXPECT_EQ(tz::files::OpenFileCount(), 0);
}

// Each armed fault fails the next matching call with its error and leaves the state alone: no file
// made, no handle counted, the buffer and pointer unmoved, and the size still 3.
TEST_F(FilesTest, ArmedFaultsFailTheCallsWithTheirError) {
    WriteMachineFile(kFile, "abc");
    tz::fault::Arm("CreateFile", ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(u"C:\\Windows\\new.dat", kReadWrite, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(fs::exists(HostPath(u"C:\\Windows\\new.dat")));
    EXPECT_EQ(tz::files::OpenFileCount(), 0);

    // The arm on "CreateFile" also catches CreateFileA.
    tz::fault::Arm("CreateFile", ERROR_SHARING_VIOLATION);
    EXPECT_EQ(CreateFileA("C:\\Windows\\job.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

    HANDLE h = Open(kFile, kReadWrite, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buffer[8] = {'-', '-', '-', '-'};
    DWORD count = 9;
    tz::fault::Arm("ReadFile", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(std::string(buffer, 4), "----");
    // The failed read did not move the file pointer.
    ASSERT_TRUE(ReadFile(h, buffer, 2, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "ab");

    count = 9;
    tz::fault::Arm("WriteFile", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WriteFile(h, "XYZ", 3, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    EXPECT_TRUE(Write(h, "Z"));  // the fault was used up
    EXPECT_TRUE(CloseHandle(h));
    // The Z write lands at offset 2, after "ab" was read, so the file reads "abZ" and keeps its
    // length of 3.
    EXPECT_EQ(Text(kFile), "abZ");
}

// CreateFileA takes its name in code page 936. The host name checked below differs from the bytes
// given, so the file was stored under a converted name, in the C folder under root() for drive C.
TEST_F(FilesTest, NarrowNamesAndCaseOfExistingNames) {
    // 标签.dat in code page 936
    HANDLE h = CreateFileA("C:\\Windows\\\xB1\xEA\xC7\xA9.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(h, "label"));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(HostText(root() + "/C/Windows/\xE6\xA0\x87\xE7\xAD\xBE.dat"), "label");

    // An existing name is found whatever the case it is given in.
    HANDLE ini = Open(u"c:\\WINDOWS\\Win.INI", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(ini, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(ini));
    WriteMachineFile(kFile, "data");
    // CREATE_NEW in another case finds the existing file and reports ERROR_FILE_EXISTS, so no
    // second name differing only in case is made.
    EXPECT_EQ(Open(u"C:\\WINDOWS\\JOB.DAT", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

// CreateDirectoryW makes one level. An existing name in any case gives ERROR_ALREADY_EXISTS, and a
// missing parent gives ERROR_PATH_NOT_FOUND without creating that parent.
TEST_F(FilesTest, CreateDirectory) {
    EXPECT_TRUE(CreateDirectoryW(u"C:\\Windows\\Spare", nullptr));
    EXPECT_TRUE(fs::is_directory(HostPath(u"C:\\Windows\\Spare")));
    EXPECT_FALSE(CreateDirectoryW(u"c:\\windows\\SPARE", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(u"C:\\Nowhere\\Temp", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(fs::exists(HostPath(u"C:\\Nowhere")));
}

TEST_F(FilesTest, WindowsDirectorySizes) {
    // "C:\Windows" is 10 characters.
    struct Case {
        UINT size;
        UINT answer;
        bool written;
    };
    // With size 0 or 10, the call returns 11, the size needed including the terminator, and writes
    // nothing. With 11 or more it returns the length 10 and writes 11 characters, ending in the
    // null.
    const Case cases[] = {{0, 11, false}, {10, 11, false}, {11, 10, true}, {64, 10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        WCHAR wide[64];
        char narrow[64];
        // Filling with '#' lets the checks see what was written: when nothing is written, the
        // first character stays '#'.
        std::fill(std::begin(wide), std::end(wide), u'#');
        std::fill(std::begin(narrow), std::end(narrow), '#');
        EXPECT_EQ(GetWindowsDirectoryW(wide, c.size), c.answer);
        EXPECT_EQ(GetWindowsDirectoryA(narrow, c.size), c.answer);
        EXPECT_EQ(std::u16string(wide, c.written ? 11 : 1), c.written ? std::u16string(u"C:\\Windows", 11) : u"#");
        EXPECT_EQ(std::string(narrow, c.written ? 11 : 1), c.written ? std::string("C:\\Windows", 11) : "#");
    }
    // A null buffer with size 0 only asks for the size needed.
    EXPECT_EQ(GetWindowsDirectoryW(nullptr, 0), 11u);
}
