/*
 * Turns the two [SETDRV] passwords into their stored forms and back, and reads them from the data
 * file. The administrator password is hashed by HashAdminPassword into a scheme text; ParseHash
 * splits that text for IsAdminHashForm and AdminPasswordMatches. The database password goes out
 * through ProtectDatabasePassword and back through DatabasePasswordFromStored. Both paths share
 * the Base64 helpers, and Pbkdf2 always hashes the password's UTF-8 bytes.
 */
#include "common/passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "platform/crypt/dpapi.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace {

constexpr char16_t kHashScheme[] = u"PBKDF2-HMAC-SHA256";
constexpr char16_t kProtectedPrefix[] = u"PROTECTED:";
// 16 salt bytes encode to 24 base64 characters, and 32 hash bytes, the SHA-256 output length,
// encode to 44.
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// The most rounds a stored hash may ask for: a value past them (an altered
// file) would hold every check for minutes, and matches no password.
constexpr unsigned kMaxAdminHashIterations = 10 * kAdminHashIterations;
// Room for the longest protected value of a 259-character password.
constexpr DWORD kSettingRoom = 2048;

// Every 3 bytes become 4 characters, so 16 bytes need 4 * 6 = 24. The extra byte takes the NUL
// that EVP_EncodeBlock writes, and the resize to its returned count drops that NUL.
std::string Base64(const unsigned char* bytes, size_t n) {
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n));
    out.resize(static_cast<size_t>(written));
    return out;
}

bool FromBase64(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.empty() || text.size() % 4 != 0) return false;
    bytes.assign(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return false;
    size_t size = static_cast<size_t>(n);
    // The decoder counts the padding as data.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
    // Example: "QQ==" decodes to 3 bytes, but two '=' end it, so 1 byte is kept.
    bytes.resize(size);
    return true;
}

bool Pbkdf2(const std::u16string& password, const unsigned char* salt, size_t saltBytes, unsigned iterations,
            unsigned char* out) {
    const std::string bytes = tz::text::Utf16ToUtf8(password);
    return PKCS5_PBKDF2_HMAC(bytes.data(), static_cast<int>(bytes.size()), salt, static_cast<int>(saltBytes),
                             static_cast<int>(iterations), EVP_sha256(), static_cast<int>(kHashBytes), out) == 1;
}

// The parts of a hash-form value; false when the value is not in that form.
bool ParseHash(const std::u16string& stored, unsigned& iterations, std::vector<unsigned char>& salt,
               std::vector<unsigned char>& hash) {
    const std::string text = tz::text::Utf16ToUtf8(stored);
    const std::string scheme = tz::text::Utf16ToUtf8(kHashScheme) + ":";
    if (text.compare(0, scheme.size(), scheme) != 0) return false;
    const size_t a = scheme.size();
    const size_t b = text.find(':', a);
    if (b == std::string::npos) return false;
    const size_t c = text.find(':', b + 1);
    if (c == std::string::npos) return false;
    const std::string rounds = text.substr(a, b - a);
    // At most 9 digits keep the count below 1,000,000,000, so std::stoul cannot throw and the cast
    // to unsigned keeps the value.
    if (rounds.empty() || rounds.size() > 9 || rounds.find_first_not_of("0123456789") != std::string::npos)
        return false;
    iterations = static_cast<unsigned>(std::stoul(rounds));
    // Zero rounds, an empty or non-base64 salt, or a hash other than 32 bytes all make the value
    // not hash form, so AdminPasswordMatches compares it as plain text.
    return iterations > 0 && FromBase64(text.substr(b + 1, c - b - 1), salt) && !salt.empty() &&
           FromBase64(text.substr(c + 1), hash) && hash.size() == kHashBytes;
}

}  // namespace

// An empty result means RAND_bytes or Pbkdf2 failed. Otherwise the result is
// "PBKDF2-HMAC-SHA256:600000:", then 24 salt characters, a colon and 44 hash characters.
std::u16string HashAdminPassword(const std::u16string& password) {
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (RAND_bytes(salt, sizeof salt) != 1 || !Pbkdf2(password, salt, sizeof salt, kAdminHashIterations, hash))
        return u"";
    return tz::text::Utf8ToUtf16(tz::text::Utf16ToUtf8(kHashScheme) + ":" + std::to_string(kAdminHashIterations) +
                                 ":" + Base64(salt, sizeof salt) + ":" + Base64(hash, sizeof hash));
}

bool IsAdminHashForm(const std::u16string& stored) {
    unsigned iterations = 0;
    std::vector<unsigned char> salt, hash;
    return ParseHash(stored, iterations, salt, hash);
}

bool AdminPasswordMatches(const std::u16string& typed, const std::u16string& stored) {
    unsigned iterations = 0;
    std::vector<unsigned char> salt, hash;
    if (!ParseHash(stored, iterations, salt, hash)) return typed == stored;
    // The cap is checked before hashing, so an altered round count costs no time.
    if (iterations > kMaxAdminHashIterations) return false;
    unsigned char computed[kHashBytes];
    if (!Pbkdf2(typed, salt.data(), salt.size(), iterations, computed)) return false;
    return CRYPTO_memcmp(computed, hash.data(), kHashBytes) == 0;
}

// `stored` is written only on success. The UTF-8 copy is wiped after the call whether or not
// protection worked.
bool ProtectDatabasePassword(const std::u16string& password, std::u16string& stored) {
    std::string bytes = tz::text::Utf16ToUtf8(password);
    DATA_BLOB in = {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    DATA_BLOB out = {0, nullptr};
    const BOOL ok = CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                                     CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!ok) return false;
    stored = kProtectedPrefix + tz::text::Utf8ToUtf16(Base64(out.pbData, out.cbData));
    LocalFree(out.pbData);
    return true;
}

bool DatabasePasswordFromStored(const std::u16string& stored, std::u16string& password) {
    const std::u16string prefix = kProtectedPrefix;
    // A value without the prefix, including an empty one, is the plain password and is passed back
    // unchanged.
    if (stored.compare(0, prefix.size(), prefix) != 0) {
        password = stored;
        return true;
    }
    std::vector<unsigned char> blob;
    if (!FromBase64(tz::text::Utf16ToUtf8(stored.substr(prefix.size())), blob)) return false;
    DATA_BLOB in = {static_cast<DWORD>(blob.size()), blob.data()};
    DATA_BLOB out = {0, nullptr};
    // If decoding or unprotecting fails, `password` is left as it was. The decrypted buffer is
    // wiped before LocalFree releases it.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
    password = tz::text::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(out.pbData), out.cbData));
    OPENSSL_cleanse(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool ReadPasswordSetting(const std::u16string& dataFile, const char16_t* key, std::u16string& value) {
    // A line end cannot be a value, so it marks an absent key.
    std::vector<WCHAR> buffer(kSettingRoom);
    const DWORD n = GetPrivateProfileStringW(kPasswordSection, key, u"\n", buffer.data(), kSettingRoom,
                                             dataFile.c_str());
    // The returned count excludes the terminator, so the value is assigned from that count.
    value.assign(buffer.data(), n);
    return !value.empty() && value != u"\n";
}

bool ReadAdminPassword(const std::u16string& dataFile, std::u16string& stored) {
    // The default key is read only when TELEPHONENUMBER is absent or empty.
    return ReadPasswordSetting(dataFile, kAdminPasswordKey, stored) ||
           ReadPasswordSetting(dataFile, kDefaultAdminPasswordKey, stored);
}

bool ReadDatabasePassword(const std::u16string& dataFile, std::u16string& password) {
    std::u16string stored;
    // A set IPHONENUMBER that cannot be unprotected fails without trying the default. The default
    // itself is returned as read, with no unprotecting.
    if (ReadPasswordSetting(dataFile, kDatabasePasswordKey, stored))
        return DatabasePasswordFromStored(stored, password);
    return ReadPasswordSetting(dataFile, kDefaultDatabasePasswordKey, password);
}
