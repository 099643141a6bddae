// Data protection at machine scope with OpenSSL's AES-256-GCM.
//
// A protected blob is: "TZDP", a version byte, the 12-byte nonce, the 16-byte
// tag, the description's length in UTF-16 units (4 bytes, little-endian),
// the description, then the cipher text. The header, the description and the
// entropy are authenticated with the data, so no part can be changed unseen.
// The machine key is 32 random bytes in the root's crypt/machine.key, mode
// 0600; two processes making it at once agree on one (link, then read).
#include "platform/crypt/dpapi.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/lazy_library.h"
#include "platform/machine/machine.h"

namespace tz::crypt {
namespace {

// Every OpenSSL call below goes through Ssl() and so must be named in this list, from which
// TZ_LAZY_LIBRARY makes CryptoCalls.
#define TZ_CRYPTO_CALLS(X)                                                                                    \
    X(RAND_bytes) X(OPENSSL_cleanse) X(EVP_aes_256_gcm) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free)          \
    X(EVP_CIPHER_CTX_ctrl) X(EVP_CipherUpdate) X(EVP_EncryptInit_ex) X(EVP_EncryptUpdate) X(EVP_EncryptFinal_ex) \
    X(EVP_DecryptInit_ex) X(EVP_DecryptUpdate) X(EVP_DecryptFinal_ex)
TZ_LAZY_LIBRARY(CryptoCalls, TZ_CRYPTO_CALLS);

// libcrypto, opened by the first call that protects or unprotects data;
// null when it cannot be loaded.
const CryptoCalls* Crypto() { return tz::lazy::Calls<CryptoCalls>(TZ_CRYPTO_LIBRARY); }
// Its calls, once Crypto() answered.
const CryptoCalls& Ssl() { return *Crypto(); }

constexpr char kMagic[4] = {'T', 'Z', 'D', 'P'};
constexpr BYTE kVersion = 1;
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// 37 bytes in all: magic 4, version 1, nonce 12, tag 16, description length 4.
constexpr size_t kHeaderBytes = sizeof kMagic + 1 + kNonceBytes + kTagBytes + 4;

// A file of any length other than 32 bytes counts as no key. key is assigned only on success.
bool ReadKey(const std::string& path, std::vector<BYTE>& key) {
    std::string bytes;
    if (!tz::machine::ReadWholeFile(path, bytes) || bytes.size() != kKeyBytes) return false;
    key.assign(bytes.begin(), bytes.end());
    return true;
}

// The machine key, made on first use.
bool MachineKey(std::vector<BYTE>& key) {
    // An empty path means there is no machine root. The callers turn the false into
    // ERROR_ACCESS_DENIED when protecting and NTE_BAD_DATA when unprotecting.
    const std::string path = tz::machine::StatePath("crypt/machine.key");
    if (path.empty()) return false;
    if (ReadKey(path, key)) return true;
    if (!tz::machine::MakeParentDirs(path)) return false;
    BYTE fresh[kKeyBytes];
    // The new key goes first into a uniquely named file next to the key path, so that a reader of
    // the key path never sees a partly written key.
    if (Ssl().RAND_bytes(fresh, sizeof fresh) != 1) return false;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // The mode is set before the bytes are written, so the key never sits in a file with a wider
    // mode. A short write leaves written false, and the temporary file is then only removed.
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, fresh, sizeof fresh) == sizeof fresh;
    ::close(fd);
    // The stack copy is wiped here because from now on only the file holds the key.
    Ssl().OPENSSL_cleanse(fresh, sizeof fresh);
    // link fails when another process made the key first; that key wins.
    if (written) (void)::link(temp.c_str(), path.c_str());
    ::unlink(temp.c_str());
    // The key is read back from the path rather than taken from fresh. This way two racing
    // processes both end with whichever key was linked first.
    return ReadKey(path, key);
}

// Little-endian, whatever the host's order: 0x00000105 is stored as 05 01 00 00. GetLength
// reverses it.
void PutLength(BYTE* p, uint32_t n) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(n >> (8 * i));
}
uint32_t GetLength(const BYTE* p) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(p[i]) << (8 * i);
    return n;
}

// Frees through the loaded library. A Cipher is only made after Crypto() has answered non-null.
struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { Ssl().EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// Feeds the authenticated extra data: header, description, entropy.
bool AddAad(EVP_CIPHER_CTX* ctx, const BYTE* header, const BYTE* descr, size_t descrBytes,
            const DATA_BLOB* entropy) {
    int n = 0;
    // Only the first 17 bytes are fed here: magic, version and nonce. Protect and unprotect share
    // this function, so both sides feed identical extra data.
    if (Ssl().EVP_CipherUpdate(ctx, nullptr, &n, header, sizeof kMagic + 1 + kNonceBytes) != 1) return false;
    // Empty parts are skipped. As a result, a null entropy and an empty entropy feed the same data
    // and open each other's blobs.
    if (descrBytes > 0 && Ssl().EVP_CipherUpdate(ctx, nullptr, &n, descr, static_cast<int>(descrBytes)) != 1) return false;
    if (entropy != nullptr && entropy->cbData > 0 &&
        Ssl().EVP_CipherUpdate(ctx, nullptr, &n, entropy->pbData, static_cast<int>(entropy->cbData)) != 1)
        return false;
    return true;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Hands bytes out in a LocalAlloc block.
BOOL Output(const std::vector<BYTE>& bytes, DATA_BLOB* out) {
    // A zero-byte request is raised to 1, so an empty result still hands out a non-null block to
    // LocalFree. cbData stays 0.
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes.empty() ? 1 : bytes.size()));
    if (block == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    out->cbData = static_cast<DWORD>(bytes.size());
    out->pbData = block;
    return TRUE;
}

}  // namespace
}  // namespace tz::crypt

// Checks run in this order: pointers, scope flag, fault injection, library, key. pvReserved and
// pPromptStruct are not read.
BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy, PVOID, void*,
                      DWORD dwFlags, DATA_BLOB* pDataOut) {
    using namespace tz::crypt;
    if (pDataIn == nullptr || pDataOut == nullptr || (pDataIn->cbData > 0 && pDataIn->pbData == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & CRYPTPROTECT_LOCAL_MACHINE) == 0) return Fail(ERROR_NOT_SUPPORTED);
    // A non-zero code from tz::fault::Take for this name fails the call with that code, before any
    // library or key work.
    if (const DWORD error = tz::fault::Take("CryptProtectData")) return Fail(error);
    if (Crypto() == nullptr) return Fail(ERROR_INVALID_FUNCTION);
    std::vector<BYTE> key;
    if (!MachineKey(key)) return Fail(ERROR_ACCESS_DENIED);

    // The description is counted in UTF-16 units. A null description counts as 0.
    const size_t descrUnits = szDataDescr != nullptr ? std::char_traits<char16_t>::length(szDataDescr) : 0;
    const size_t descrBytes = descrUnits * 2;
    // The blob is sized once. GCM cipher text is as long as the plain text, so a 3-unit
    // description and 10 data bytes give 37 + 6 + 10 = 53 bytes.
    std::vector<BYTE> blob(kHeaderBytes + descrBytes + pDataIn->cbData);
    BYTE* header = blob.data();
    std::memcpy(header, kMagic, sizeof kMagic);
    header[4] = kVersion;
    BYTE* nonce = header + 5;
    BYTE* tag = nonce + kNonceBytes;
    PutLength(tag + kTagBytes, static_cast<uint32_t>(descrUnits));
    BYTE* descr = header + kHeaderBytes;
    // Each unit is written low byte first, independent of host order.
    for (size_t i = 0; i < descrUnits; ++i) {
        descr[2 * i] = static_cast<BYTE>(szDataDescr[i]);
        descr[2 * i + 1] = static_cast<BYTE>(szDataDescr[i] >> 8);
    }
    // A new random nonce is drawn on each call. It must be in place before Init and AddAad, which
    // use and authenticate it.
    if (Ssl().RAND_bytes(nonce, kNonceBytes) != 1) return Fail(ERROR_INVALID_FUNCTION);

    Cipher ctx(Ssl().EVP_CIPHER_CTX_new());
    int n = 0;
    // The header bytes that AddAad feeds are all set by now. The tag slot stays zero until after
    // Final.
    bool ok = ctx && Ssl().EVP_EncryptInit_ex(ctx.get(), Ssl().EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              AddAad(ctx.get(), header, descr, descrBytes, pOptionalEntropy);
    BYTE* cipher = descr + descrBytes;
    if (ok && pDataIn->cbData > 0)
        ok = Ssl().EVP_EncryptUpdate(ctx.get(), cipher, &n, pDataIn->pbData, static_cast<int>(pDataIn->cbData)) == 1;
    // GCM's Final writes no cipher bytes. The tag is fetched only after Final and written straight
    // into its slot in the header.
    ok = ok && Ssl().EVP_EncryptFinal_ex(ctx.get(), cipher + n, &n) == 1 &&
         Ssl().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    Ssl().OPENSSL_cleanse(key.data(), key.size());
    if (!ok) return Fail(ERROR_INVALID_FUNCTION);
    // Output copies the blob into a LocalAlloc block. The vector itself is released normally.
    return Output(blob, pDataOut);
}

// dwFlags is not read: any blob with the right magic and version is tried, whatever scope it was
// made with.
BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID, void*,
                        DWORD, DATA_BLOB* pDataOut) {
    using namespace tz::crypt;
    if (pDataIn == nullptr || pDataOut == nullptr || (pDataIn->cbData > 0 && pDataIn->pbData == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    if (const DWORD error = tz::fault::Take("CryptUnprotectData")) return Fail(error);
    const BYTE* header = pDataIn->pbData;
    // The size is checked before any header byte is read.
    if (pDataIn->cbData < kHeaderBytes || std::memcmp(header, kMagic, sizeof kMagic) != 0 || header[4] != kVersion)
        return Fail(NTE_BAD_DATA);
    const BYTE* nonce = header + 5;
    const BYTE* tag = nonce + kNonceBytes;
    const size_t descrUnits = GetLength(tag + kTagBytes);
    // The description may use at most half of the bytes after the header. With cbData 53 the limit
    // is (53 - 37) / 2 = 8 units, so a stored length of 9 fails here.
    if (descrUnits > (pDataIn->cbData - kHeaderBytes) / 2) return Fail(NTE_BAD_DATA);
    const size_t descrBytes = descrUnits * 2;
    const BYTE* descr = header + kHeaderBytes;
    const BYTE* cipher = descr + descrBytes;
    // Can be 0. The decrypt update is then skipped and Final still checks the tag.
    const size_t cipherBytes = pDataIn->cbData - kHeaderBytes - descrBytes;

    if (Crypto() == nullptr) return Fail(NTE_BAD_DATA);
    std::vector<BYTE> key;
    if (!MachineKey(key)) return Fail(NTE_BAD_DATA);
    std::vector<BYTE> plain(cipherBytes);
    Cipher ctx(Ssl().EVP_CIPHER_CTX_new());
    int n = 0;
    bool ok = ctx && Ssl().EVP_DecryptInit_ex(ctx.get(), Ssl().EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              AddAad(ctx.get(), header, descr, descrBytes, pOptionalEntropy);
    if (ok && cipherBytes > 0)
        ok = Ssl().EVP_DecryptUpdate(ctx.get(), plain.data(), &n, cipher, static_cast<int>(cipherBytes)) == 1;
    // The tag must be set after the data and before Final. Final fails on any mismatch of key,
    // header bytes fed, description, cipher text or entropy.
    ok = ok && Ssl().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, const_cast<BYTE*>(tag)) == 1 &&
         Ssl().EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &n) == 1;
    Ssl().OPENSSL_cleanse(key.data(), key.size());
    if (!ok) {
        // Bytes decrypted before the tag check failed are wiped before returning.
        Ssl().OPENSSL_cleanse(plain.data(), plain.size());
        return Fail(NTE_BAD_DATA);
    }
    WCHAR* text = nullptr;
    if (ppszDataDescr != nullptr) {
        // LPTR zero-fills the block, so text[descrUnits] is already the terminator.
        text = static_cast<WCHAR*>(LocalAlloc(LPTR, (descrUnits + 1) * sizeof(WCHAR)));
        if (text == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        for (size_t i = 0; i < descrUnits; ++i)
            text[i] = static_cast<WCHAR>(descr[2 * i] | (descr[2 * i + 1] << 8));
    }
    const BOOL result = Output(plain, pDataOut);
    Ssl().OPENSSL_cleanse(plain.data(), plain.size());
    // The description is handed out only if the data was. Otherwise it is freed, so on failure the
    // caller owns nothing.
    if (result && ppszDataDescr != nullptr)
        *ppszDataDescr = text;
    else if (text != nullptr)
        LocalFree(text);
    return result;
}
