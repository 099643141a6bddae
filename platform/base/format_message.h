// The system's texts of its error codes (FormatMessage with
// FORMAT_MESSAGE_FROM_SYSTEM): a text for each code that the system's calls
// here answer, followed by "\r\n" as Windows ends them.
#pragma once

#include "platform/base/base.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// Only FORMAT_MESSAGE_FROM_SYSTEM (with IGNORE_INSERTS) and a caller's
// buffer: the characters written without the terminator; 0 with
// ERROR_MR_MID_NOT_FOUND for a code without a text, ERROR_INSUFFICIENT_BUFFER
// for a small buffer, ERROR_INVALID_PARAMETER for other flags. The narrow form
// writes code page 936.
TZ_EXPORT DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                               DWORD nSize, void* Arguments);
TZ_EXPORT DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                               DWORD nSize, void* Arguments);
