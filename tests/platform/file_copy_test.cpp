// CopyFile: the data, attributes and write time copied; the existing
// target's dispositions and the errors; sharing with open handles; no half
// target after a failure.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr char16_t kSource[] = u"C:\\Package\\TZ9050LB_SMD.DAT";
constexpr char16_t kTarget[] = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT";

std::string Content(const char16_t* path) {
    std::string bytes;
    return tz::machine::ReadWholeFile(tz::machine::HostPath(path), bytes) ? bytes : "<missing>";
}

// A process that may not write files of more than 1 MB copies a larger
// file: 0 when the copy fails as a full disk and leaves no target.
TZ_CHILD_PART(CopyPastTheFileSizeLimit) {
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing the
    // process. The soft and hard limits are both 1 MB, so the 3 MB copy fails partway through.
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {1024 * 1024, 1024 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const BOOL copied = CopyFileW(u"C:\\Package\\big.dat", u"C:\\Windows\\big.dat", FALSE);
    const DWORD error = GetLastError();
    const bool gone = GetFileAttributesW(u"C:\\Windows\\big.dat") == INVALID_FILE_ATTRIBUTES;
    // Only a failed copy that reports ERROR_DISK_FULL and leaves no target returns 0.
    return !copied && error == ERROR_DISK_FULL && gone ? 0 : 1;
}

// Fixture: a provisioned machine with a source file holding "template" and the program folder
// already present. TearDown checks that no file handle was left open.
class CopyTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        WriteMachineFile(kSource, "template");
        // The program folder comes with the machine.
        ASSERT_EQ(GetFileAttributesW(u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB"), FILE_ATTRIBUTE_DIRECTORY);
    }
    void TearDown() override {
        EXPECT_EQ(tz::files::OpenFileCount(), 0) << "a test left a file handle open";
        tz::test::MachineTest::TearDown();
    }
};

TEST_F(CopyTest, TargetsAndErrors) {
    struct Case {
        const char* what;
        std::function<HANDLE()> prepare;  // may hold a handle open during the copy
        const char16_t* from;
        BOOL failIfExists;
        DWORD error;        // ERROR_SUCCESS: copied
        const char* after;  // the target's content then
    };
    // Makes a prepare step that writes the target as "settings" with the given attributes and
    // holds no handle.
    const auto target = [this](DWORD attributes) {
        return [this, attributes]() {
            WriteMachineFile(kTarget, "settings");
            SetFileAttributesW(kTarget, attributes);
            return INVALID_HANDLE_VALUE;
        };
    };
    // Makes a prepare step that writes the target and then opens path with that access and
    // sharing. The returned handle stays open during the copy.
    const auto hold = [this](const char16_t* path, DWORD access, DWORD share) {
        return [this, path, access, share]() {
            WriteMachineFile(kTarget, "settings");
            return CreateFileW(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
        };
    };
    const auto none = [] { return INVALID_HANDLE_VALUE; };
    // Hidden, read-only and system targets refuse a plain source with ERROR_ACCESS_DENIED. A held
    // file without sharing, or a copy onto itself, gives ERROR_SHARING_VIOLATION. Every failure
    // leaves the target as it was.
    const std::vector<Case> cases = {
        {"new target", none, kSource, TRUE, ERROR_SUCCESS, "template"},
        {"existing target, overwrite", target(FILE_ATTRIBUTE_NORMAL), kSource, FALSE, ERROR_SUCCESS, "template"},
        {"existing target, fail if exists", target(FILE_ATTRIBUTE_NORMAL), kSource, TRUE, ERROR_FILE_EXISTS,
         "settings"},
        {"hidden target", target(FILE_ATTRIBUTE_HIDDEN), kSource, FALSE, ERROR_ACCESS_DENIED, "settings"},
        {"read-only target", target(FILE_ATTRIBUTE_READONLY), kSource, FALSE, ERROR_ACCESS_DENIED, "settings"},
        {"system target of a plain source", target(FILE_ATTRIBUTE_SYSTEM), kSource, FALSE, ERROR_ACCESS_DENIED,
         "settings"},
        {"target held without sharing", hold(kTarget, GENERIC_READ, 0), kSource, FALSE, ERROR_SHARING_VIOLATION,
         "settings"},
        {"source held without sharing", hold(kSource, GENERIC_WRITE, 0), kSource, FALSE, ERROR_SHARING_VIOLATION,
         "settings"},
        {"onto itself", none, kTarget, FALSE, ERROR_SHARING_VIOLATION, "settings"},
        {"missing source", none, u"C:\\Package\\missing.dat", FALSE, ERROR_FILE_NOT_FOUND, "<missing>"},
        {"source in a missing folder", none, u"C:\\Nowhere\\missing.dat", FALSE, ERROR_PATH_NOT_FOUND, "<missing>"},
        {"a folder as source", none, u"C:\\Package", FALSE, ERROR_ACCESS_DENIED, "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the attributes so the delete of the previous case's target is not refused.
        SetFileAttributesW(kTarget, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(kTarget);
        // The self-copy case needs a target to exist, because the line before deleted it.
        if (c.from == kTarget) WriteMachineFile(kTarget, "settings");
        HANDLE held = c.prepare();
        // A preset error that a successful copy must overwrite with ERROR_SUCCESS.
        SetLastError(0xBADF00D);
        const BOOL copied = CopyFileW(c.from, kTarget, c.failIfExists);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(copied, c.error == ERROR_SUCCESS);
        // The handle is closed only after the copy, and then so that TearDown's open-handle count
        // reaches 0.
        if (held != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(held));
        }
        EXPECT_EQ(Content(kTarget), c.after);
    }
    // A target in a missing folder reports ERROR_PATH_NOT_FOUND, and an existing folder used as
    // the target reports ERROR_ACCESS_DENIED.
    EXPECT_FALSE(CopyFileW(kSource, u"C:\\Nowhere\\x.dat", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(CopyFileW(kSource, u"C:\\Program Files (x86)", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(CopyTest, LargeFileArrivesWhole) {
    // The length is odd, so a copy that works in power-of-two blocks ends on a partial one.
    std::string data(5 * 1024 * 1024 + 17, '\0');
    uint32_t x = 2463534242u;
    for (char& c : data) {
        // Xorshift steps give each byte a varying value, so a dropped, repeated or reordered block
        // changes the content.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    WriteMachineFile(u"C:\\Package\\TZ9050LB_DRV.DLL", data);
    ASSERT_TRUE(CopyFileA("C:\\Package\\TZ9050LB_DRV.DLL", "C:\\Windows\\TZ9050LB_DRV.DLL", FALSE));
    // Compares with == inside EXPECT_TRUE so a mismatch does not print two 5 MB strings.
    EXPECT_TRUE(Content(u"C:\\Windows\\TZ9050LB_DRV.DLL") == data);
}

TEST_F(CopyTest, AttributesAndWriteTimeGoWithTheCopy) {
    struct Case {
        DWORD attributes;
    };
    const Case cases[] = {
        {FILE_ATTRIBUTE_NORMAL},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_READONLY},
        {FILE_ATTRIBUTE_SYSTEM},
    };
    // Sets both the access and the modification time to one fixed value, which the copy must carry
    // over as the target's st_mtim.
    const struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tz::machine::HostPath(kSource).c_str(), times, 0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ASSERT_TRUE(SetFileAttributesW(kSource, c.attributes));
        // Over a target that had the same attributes (but for read-only and
        // hidden, which refuse the copy) and over none.
        for (const bool existing : {false, true}) {
            SetFileAttributesW(kTarget, FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(kTarget);
            if (existing) {
                WriteMachineFile(kTarget, "settings");
                // The existing target keeps only the source's system bit: a system target for
                // system sources, a plain one otherwise, since a hidden or read-only target would
                // refuse the copy.
                SetFileAttributesW(kTarget, c.attributes & FILE_ATTRIBUTE_SYSTEM);
            }
            ASSERT_TRUE(CopyFileW(kSource, kTarget, FALSE)) << GetLastError();
            // The target takes the source's attributes whether or not a target existed before, so
            // a read-only source yields a read-only copy.
            EXPECT_EQ(GetFileAttributesW(kTarget), c.attributes);
            struct stat st;
            ASSERT_EQ(::stat(tz::machine::HostPath(kTarget).c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, 1577836800);
            EXPECT_EQ(Content(kTarget), "template");
        }
        SetFileAttributesW(kSource, FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(CopyTest, AFailedCopyLeavesNoTarget) {
    WriteMachineFile(u"C:\\Package\\big.dat", std::string(3 * 1024 * 1024, 'x'));
    // A process that may not write files of more than 1 MB: the copy runs
    // into the limit halfway.
    EXPECT_EQ(tz::test::RunChild("CopyPastTheFileSizeLimit"), 0);
    // Checked again here after the child exits, so the target is gone on the host and not just in
    // the child's view.
    EXPECT_EQ(Content(u"C:\\Windows\\big.dat"), "<missing>");
}

TEST_F(CopyTest, InjectedFaultCopiesNothing) {
    tz::fault::Arm("CopyFile", ERROR_DISK_FULL);
    // The armed fault fails this copy before any data is written, so no x.dat appears.
    EXPECT_FALSE(CopyFileA("C:\\Package\\TZ9050LB_SMD.DAT", "C:\\Windows\\x.dat", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(Content(u"C:\\Windows\\x.dat"), "<missing>");
}

TEST_F(CopyTest, NarrowNamesInCodePage936) {
    const std::u16string from = u"C:\\Package\\TZ9050LB_使用说明书.pdf";
    const std::u16string to = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_使用说明书.pdf";
    WriteMachineFile(from, "%PDF");
    // Both narrow paths are converted to code page 936 and must name the same machine files as the
    // wide paths. failIfExists is TRUE because the target does not exist yet.
    ASSERT_TRUE(CopyFileA(tz::text::Utf16ToCp936(from).c_str(), tz::text::Utf16ToCp936(to).c_str(), TRUE));
    EXPECT_EQ(Content(to.c_str()), "%PDF");
}

}  // namespace
