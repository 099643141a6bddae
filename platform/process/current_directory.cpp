// The process's current directory.
#include "platform/process/current_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/process/process_internal.h"
#include "platform/text/text.h"

namespace tz::process {
namespace {

// Declared ahead because StartDirectory uses it before its definition.
bool IsDriveLetter(char16_t c);

// The creator's directory when it is a full path, else the root of C.
std::u16string StartDirectory() {
    const char* given = std::getenv(detail::kDirectoryVariable);
    const std::u16string directory = given != nullptr ? tz::text::Utf8ToUtf16(given) : std::u16string();
    // Only "X:\..." counts as full: "D:\work" is kept as it is, while "work", "D:" or a UNC path
    // falls back to the root of C.
    if (directory.size() >= 3 && IsDriveLetter(directory[0]) && directory[1] == u':' && directory[2] == u'\\')
        return directory;
    return u"C:\\";
}

// Guards Current(); every read and write of the stored directory takes it.
std::mutex g_lock;
std::u16string& Current() {
    static std::u16string current = StartDirectory();
    return current;
}

bool IsDriveLetter(char16_t c) {
    // After FoldAscii only A to Z pass, so both cases of a drive letter count.
    const char16_t up = tz::text::FoldAscii(c);
    return up >= u'A' && up <= u'Z';
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The error of a folder that is not there: the folder, or its parent too.
DWORD MissingError(const std::string& host) {
    // Looks at the parent of the missing folder: for "/x/a/b" it stats "/x/a"; when that is a
    // folder, only the last part is missing. A path with no slash gives ERROR_PATH_NOT_FOUND.
    const size_t slash = host.find_last_of('/');
    struct stat st;
    if (slash != std::string::npos && tz::machine::beneath::Stat(host.substr(0, slash), st, true) == 0 &&
        S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

BOOL Set(const std::u16string& given) {
    if (given.empty()) return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string full = FullPath(given);
    // With MAX_PATH at 260, the longest full path accepted is 258 characters.
    if (full.size() > MAX_PATH - 2) return Fail(ERROR_FILENAME_EXCED_RANGE);
    const std::string host = tz::machine::FileHostPath(full);
    if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    struct stat st;
    // ENOTDIR means that some part of the path is a file, which Windows reports as a missing path;
    // every other failure becomes ERROR_ACCESS_DENIED.
    if (tz::machine::beneath::Stat(host, st, true) != 0)
        return Fail(errno == ENOENT ? MissingError(host) : errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                            : ERROR_ACCESS_DENIED);
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    // The lock covers only the store; the checks above run without it.
    std::lock_guard<std::mutex> hold(g_lock);
    Current() = full;
    return TRUE;
}

// A failed query: 0 with the error.
DWORD FailWith(DWORD error) {
    SetLastError(error);
    return 0;
}

template <typename Char>
DWORD Copy(const std::basic_string<Char>& text, DWORD size, Char* buffer) {
    const auto needed = static_cast<DWORD>(text.size() + 1);
    // `needed` counts the terminator. For "C:\" it is 4: a size of 3 answers 4 and leaves the
    // buffer as it was, and a size of 4 copies and answers 3.
    if (buffer == nullptr || size < needed) return needed;
    std::memcpy(buffer, text.c_str(), needed * sizeof(Char));
    return needed - 1;
}

}  // namespace

std::u16string CurrentDirectory() {
    std::lock_guard<std::mutex> hold(g_lock);
    return Current();
}

std::u16string FullPath(const std::u16string& path) {
    std::u16string p = path;
    for (auto& c : p)
        if (c == u'/') c = u'\\';
    if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') return p;  // UNC
    // Read once as a copy, so a concurrent Set cannot mix two directories within one call.
    const std::u16string current = CurrentDirectory();
    std::u16string drive;
    std::u16string rest;
    if (p.size() >= 2 && p[1] == u':' && IsDriveLetter(p[0])) {
        drive = p.substr(0, 2);
        rest = p.substr(2);
        // "X:name" is relative to the current directory when that is on X.
        if ((rest.empty() || rest[0] != u'\\') && tz::text::FoldAscii(current[0]) == tz::text::FoldAscii(p[0]))
            rest = current.substr(2) + u"\\" + rest;
    } else if (!p.empty() && p[0] == u'\\') {
        drive = current.substr(0, 2);
        rest = p;
    } else {
        drive = current.substr(0, 2);
        // Example: with current "C:\a", "b\..\c" becomes rest "\a\b\..\c" and then "C:\a\c". With
        // current "C:\", the doubled backslash this makes yields an empty part, which is skipped.
        rest = current.substr(2) + u"\\" + p;
    }
    std::vector<std::u16string> parts;
    size_t pos = 0;
    // The `<=` lets the final part after the last backslash be read; empty parts are skipped, so
    // repeated backslashes collapse into one.
    while (pos <= rest.size()) {
        size_t end = rest.find(u'\\', pos);
        if (end == std::u16string::npos) end = rest.size();
        std::u16string part = rest.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();  // the root's parent is the root
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::u16string full = drive;
    for (const auto& part : parts) full += u"\\" + part;
    // No parts left, as with "C:\..", gives the drive's root "C:\".
    if (parts.empty()) full += u"\\";
    return full;
}

namespace detail {
void RestoreCurrentDirectory() {
    std::lock_guard<std::mutex> hold(g_lock);
    // Reads the creator's variable again rather than keeping the first value.
    Current() = StartDirectory();
}
}  // namespace detail

}  // namespace tz::process

DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
    // A nonzero fault answers 0 with that error before any copy.
    if (const DWORD fault = tz::fault::Take("GetCurrentDirectory")) return tz::process::FailWith(fault);
    return tz::process::Copy(tz::process::CurrentDirectory(), nBufferLength, lpBuffer);
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    if (const DWORD fault = tz::fault::Take("GetCurrentDirectory")) return tz::process::FailWith(fault);
    // Sizes are counted in code page 936 bytes of the converted text.
    return tz::process::Copy(tz::text::Utf16ToCp936(tz::process::CurrentDirectory()), nBufferLength, lpBuffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) {
    // Checked before the pointer is turned into a string.
    if (lpPathName == nullptr) return tz::process::Fail(ERROR_INVALID_PARAMETER);
    return tz::process::Set(lpPathName);
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    if (lpPathName == nullptr) return tz::process::Fail(ERROR_INVALID_PARAMETER);
    return tz::process::Set(tz::text::Cp936ToUtf16(lpPathName));
}
