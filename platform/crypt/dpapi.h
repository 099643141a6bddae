// Data protection: CryptProtectData / CryptUnprotectData. Data protected at
// machine scope can be unprotected by any program of the same machine and by
// no other: AES-256-GCM under the machine's key, which lives in the machine
// root (readable and writable by its owner only) and is made on first use.
#pragma once

#include "platform/base/base.h"
#include "platform/base/memory.h"

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using CRYPT_INTEGER_BLOB = DATA_BLOB;

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;
constexpr DWORD NTE_BAD_DATA = 0x80090005;

// Protects pDataIn. Only machine scope is kept on this machine: without
// CRYPTPROTECT_LOCAL_MACHINE the call fails with ERROR_NOT_SUPPORTED. The
// description and the optional entropy (pOptionalEntropy) are bound to the
// blob: unprotecting needs the same entropy. pDataOut receives a block from
// LocalAlloc that the caller frees with LocalFree. Fault injection name:
// "CryptProtectData".
TZ_EXPORT BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                                PVOID pvReserved, void* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);
// Undoes CryptProtectData. A blob that was altered, made on another machine
// or with other entropy: FALSE with NTE_BAD_DATA. ppszDataDescr, when not
// null, receives the description (LocalAlloc). Fault injection name:
// "CryptUnprotectData".
TZ_EXPORT BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy,
                                  PVOID pvReserved, void* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);
