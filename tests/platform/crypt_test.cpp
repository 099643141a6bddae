// Data protection at machine scope: round trip, the machine key's file,
// and blobs that must be refused (altered, another machine's, other entropy).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/crypt/dpapi.h"
#include "platform/machine/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

// Each helper works on copies: Protect returns the blob's bytes in a vector and frees the buffer
// the call allocated, and Unprotect takes its blob by value so a test may alter its own copy.
class CryptTest : public tz::test::MachineTest {
protected:
    std::vector<BYTE> Protect(const std::string& text, DATA_BLOB* entropy = nullptr) {
        // The input blob points straight at the string's characters; the cast only meets the
        // non-const pointer that DATA_BLOB holds.
        DATA_BLOB in = {static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
        DATA_BLOB out = {0, nullptr};
        // Every blob is made at machine scope with the description "pw", which Unprotect checks on
        // the way back.
        EXPECT_TRUE(CryptProtectData(&in, u"pw", entropy, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
        std::vector<BYTE> blob(out.pbData, out.pbData + out.cbData);
        LocalFree(out.pbData);
        return blob;
    }
    // The text back, or "<refused>" with the last error in `error`.
    std::string Unprotect(std::vector<BYTE> blob, DWORD& error, DATA_BLOB* entropy = nullptr) {
        DATA_BLOB in = {static_cast<DWORD>(blob.size()), blob.data()};
        DATA_BLOB out = {0, nullptr};
        LPWSTR description = nullptr;
        // Undoing passes no flags; the round trip below shows a machine-scope blob opens without
        // them.
        if (!CryptUnprotectData(&in, &description, entropy, nullptr, nullptr, 0, &out)) {
            error = GetLastError();
            return "<refused>";
        }
        // The description given at protection comes back with the data.
        EXPECT_EQ(std::u16string(description), u"pw");
        LocalFree(description);
        std::string text(reinterpret_cast<char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        return text;
    }
};

TEST_F(CryptTest, RoundTripAndTheMachineKey) {
    const std::string secret = "a]b;c'd\"e 40392717";
    const auto blob = Protect(secret);
    // The secret must not appear in the clear anywhere in the blob's bytes.
    EXPECT_EQ(std::string(blob.begin(), blob.end()).find(secret), std::string::npos);
    DWORD error = 0;
    EXPECT_EQ(Unprotect(blob, error), secret);
    // Two protections of one text differ (fresh nonce) and both undo.
    const auto again = Protect(secret);
    EXPECT_NE(blob, again);
    EXPECT_EQ(Unprotect(again, error), secret);

    // Protecting leaves the machine key under the state root: 32 bytes, readable and writable by
    // the owner alone.
    struct stat st;
    ASSERT_EQ(::stat(tz::machine::StatePath("crypt/machine.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST_F(CryptTest, RefusedBlobs) {
    const std::string secret = "9518";
    const auto blob = Protect(secret);
    DWORD error = 0;
    // Flipping the lowest bit of byte 5, byte 20 or the last byte must each break the blob with
    // NTE_BAD_DATA.
    for (size_t at : {size_t{5}, size_t{20}, blob.size() - 1}) {
        auto altered = blob;
        altered[at] ^= 0x01;
        error = 0;
        EXPECT_EQ(Unprotect(altered, error), "<refused>") << "byte " << at;
        EXPECT_EQ(error, NTE_BAD_DATA);
    }
    // A blob cut to its first 10 bytes is refused too.
    EXPECT_EQ(Unprotect(std::vector<BYTE>(blob.begin(), blob.begin() + 10), error), "<refused>");

    BYTE salt[] = {1, 2, 3};
    DATA_BLOB entropy = {3, salt};
    const auto withEntropy = Protect(secret, &entropy);
    // Entropy given at protection must be given again, the same bytes, to undo the blob.
    EXPECT_EQ(Unprotect(withEntropy, error), "<refused>");
    EXPECT_EQ(Unprotect(withEntropy, error, &entropy), secret);

    // Another machine has another key.
    const std::string otherRoot = root() + "/other";
    // Moving the state root gives the process another machine key, so a blob made with the first
    // key no longer opens.
    tz::machine::SetRoot(otherRoot);
    EXPECT_EQ(Unprotect(blob, error), "<refused>");
    EXPECT_EQ(error, NTE_BAD_DATA);
}

TEST_F(CryptTest, OnlyMachineScope) {
    BYTE byte = 7;
    DATA_BLOB in = {1, &byte};
    DATA_BLOB out = {0, nullptr};
    // Without CRYPTPROTECT_LOCAL_MACHINE the call fails with ERROR_NOT_SUPPORTED.
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

}  // namespace
