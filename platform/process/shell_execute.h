// The shell's start of a program or a document.
#pragma once

#include "platform/base/base.h"
#include "platform/base/windef.h"

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;

// Opens lpFile with the verb "open" (or a null verb): a relative path is
// taken from lpDirectory, else from the current directory. A program of the
// machine (a ".exe" file) starts as CreateProcess starts it
// (platform/process/processes.h), its command line the quoted file and
// lpParameters, its current directory lpDirectory or the caller's, not
// awaited. Any other file with an extension, or a folder, is handed to
// `xdg-open` as its one argument (its host path), without a shell, not
// awaited. Answers a value above 32 on success; else SE_ERR_FNF, SE_ERR_PNF
// (its folder is missing too), SE_ERR_ACCESSDENIED, ERROR_BAD_FORMAT (a
// ".exe" that is no program), or SE_ERR_NOASSOC (another verb, a file
// without extension, no opener), with the Win32 error as last error.
// hwnd and nShowCmd have no effect.
TZ_EXPORT HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                  LPCWSTR lpDirectory, INT nShowCmd);
TZ_EXPORT HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                  LPCSTR lpDirectory, INT nShowCmd);
