// FindFirstFile and its searches: the entries of one folder, read at once
// when the search begins, matched by the wildcard rules of Windows.
//
// Windows turns a pattern's "?" into a wildcard that matches one character
// or, at a dot or the end of the name, none; a "*" before a dot into one
// that stops at the name's last dot; and a dot before a wildcard or at the
// end into one that matches a dot or the end of the name. That is why
// "*.*" matches every name and "*." the names without a dot.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/machine/beneath.h"
#include "platform/machine/files.h"
#include "platform/machine/files_internal.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::files {
namespace {

// Every live Search carries this stamp and its destructor clears it; Next refuses a handle whose
// search does not carry it.
constexpr uint32_t kFindMagic = 0x444E4946;  // "FIND"
// Translate writes these in place of "?", a "*" before a dot, and a dot before a wildcard or at
// the end; Matches gives each of them its own rule.
constexpr char16_t kDosStar = u'<';
constexpr char16_t kDosQm = u'>';
constexpr char16_t kDosDot = u'"';

// One folder entry as it is handed out, with its times already turned into FILETIME.
struct Found {
    std::u16string name;
    DWORD attributes = 0;
    uint64_t size = 0;
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
};

// entries are read and sorted when the search begins, and next is the index of the next entry to
// hand out, so FindNextFile only walks the vector.
struct Search {
    uint32_t magic = kFindMagic;
    std::vector<Found> entries;
    size_t next = 0;

    Search() = default;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    ~Search() { magic = 0; }
};

// Covers the map and every Search in it, since Next moves a search's index under the same lock.
std::mutex g_findLock;
std::map<const void*, std::unique_ptr<Search>>& Searches() {
    static std::map<const void*, std::unique_ptr<Search>> searches;
    return searches;
}

HANDLE FailFind(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Example: "*.txt" becomes "<.txt"; "a?.*" becomes "a>" followed by the dot form and "*"; "*."
// becomes "<" followed by the dot form.
std::u16string Translate(const std::u16string& pattern) {
    std::u16string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        const char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
        if (c == u'?')
            out += kDosQm;
        else if (c == u'*' && next == u'.')
            out += kDosStar;
        else if (c == u'.' && (next == u'?' || next == u'*' || next == u'\0'))
            out += kDosDot;
        else
            out += c;
    }
    return out;
}

bool Matches(const char16_t* p, const char16_t* pe, const char16_t* n, const char16_t* ne) {
    using tz::text::FoldAscii;
    while (p < pe) {
        const char16_t c = *p;
        // A plain "*" that ends the pattern matches whatever is left. Otherwise every remaining
        // suffix of the name is tried, the empty one included.
        if (c == u'*') {
            if (++p == pe) return true;
            for (const char16_t* k = n; k <= ne; ++k)
                if (Matches(p, pe, k, ne)) return true;
            return false;
        }
        // Stops only at positions up to the name's last dot, or anywhere when the name has none.
        // Example: "<.txt" against "a.b.txt" sets limit at the dot before "txt", and ".txt"
        // matches from there.
        if (c == kDosStar) {
            ++p;
            const char16_t* limit = ne;
            for (const char16_t* k = n; k < ne; ++k)
                if (*k == u'.') limit = k;
            for (const char16_t* k = n; k <= limit; ++k)
                if (Matches(p, pe, k, ne)) return true;
            return false;
        }
        // At the end of the name or at a dot, this wildcard matches nothing. The whole run of them
        // is skipped, so the dot is left for the next pattern character.
        if (c == kDosQm) {
            if (n == ne || *n == u'.') {
                while (p < pe && *p == kDosQm) ++p;
                continue;
            }
            ++p;
            ++n;
            continue;
        }
        // Takes a dot from the name, or matches the end of the name without taking anything; any
        // other character fails the match.
        if (c == kDosDot) {
            if (n < ne && *n == u'.') {
                ++p;
                ++n;
                continue;
            }
            if (n == ne) {
                ++p;
                continue;
            }
            return false;
        }
        // Other characters compare with ASCII case folded, so "A.TXT" matches "a.txt".
        if (n == ne || FoldAscii(c) != FoldAscii(*n)) return false;
        ++p;
        ++n;
    }
    // The pattern is used up; the match holds only if the name is too.
    return n == ne;
}

FILETIME FileTimeOf(int64_t seconds, uint32_t nanoseconds) {
    // 100-ns intervals from 1601-01-01 to 1970-01-01.
    constexpr int64_t kUnixEpoch = 116444736000000000LL;
    // Example: 0 seconds, the Unix epoch, gives 116444736000000000; each further second adds
    // 10,000,000. A time before 1601 is clamped to 0.
    const int64_t t = kUnixEpoch + seconds * 10000000LL + nanoseconds / 100;
    const auto u = static_cast<uint64_t>(t < 0 ? 0 : t);
    return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

// The entry `name` of the folder open as `dir` (at `folderHost`); false
// when it cannot be looked at.
bool Describe(int dir, const std::string& folderHost, const std::string& name, Found& found) {
    struct statx sx {};
    // Without following links, statx describes the entry itself. The birth time is used only when
    // stx_mask reports it; otherwise the write time stands for creation.
    if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    const std::string host = folderHost + "/" + name;
    struct stat st {};
    st.st_mode = sx.stx_mode;
    st.st_ino = sx.stx_ino;
    uint64_t size = sx.stx_size;
    FILETIME written = FileTimeOf(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    FILETIME accessed = FileTimeOf(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    FILETIME created = (sx.stx_mask & STATX_BTIME) ? FileTimeOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : written;
    DWORD attributes = 0;
    if (S_ISLNK(sx.stx_mode)) {
        // A link is what it leads to within the machine; one that leads
        // nowhere there is listed as the reparse point it is.
        struct stat target;
        // Stat follows the link from the machine root. When it succeeds, the target's mode, size
        // and times replace the link's own, with the write time standing for creation.
        if (tz::machine::beneath::Stat(host, target, true) == 0) {
            st = target;
            size = static_cast<uint64_t>(target.st_size);
            written = FileTimeOf(target.st_mtim.tv_sec, static_cast<uint32_t>(target.st_mtim.tv_nsec));
            accessed = FileTimeOf(target.st_atim.tv_sec, static_cast<uint32_t>(target.st_atim.tv_nsec));
            created = written;
        } else {
            attributes = FILE_ATTRIBUTE_REPARSE_POINT;
            size = 0;
        }
    }
    // attributes is still 0 unless the link branch set REPARSE_POINT, so only a plain entry or a
    // working link reaches AttributesOf, with the stat of what it leads to.
    if (attributes == 0) attributes = AttributesOf(host, st);
    found.name = tz::text::Utf8ToUtf16(name);
    found.attributes = attributes;
    // A folder reports size 0 whatever the file system says.
    found.size = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : size;
    found.created = created;
    found.accessed = accessed;
    found.written = written;
    return true;
}

// True for the root, a slash and exactly one more character. Example: with root "/m", "/m/c"
// qualifies and "/m/cd" does not.
bool IsDriveFolder(const std::string& host) {
    const std::string root = tz::machine::Root();
    return host.size() == root.size() + 2 && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/';
}

// Reads the matching entries of the pattern's folder into a new search.
HANDLE Begin(std::u16string path) {
    if (const DWORD fault = tz::fault::Take("FindFirstFile")) return FailFind(fault);
    if (path.empty()) return FailFind(ERROR_PATH_NOT_FOUND);
    // Forward slashes become backslashes, so the split below sees only one kind of separator.
    for (auto& c : path)
        if (c == u'/') c = u'\\';
    std::u16string folder;
    std::u16string pattern;
    // Example: "C:\doc\*.txt" gives folder "C:\doc\" and pattern "*.txt"; "C:*.txt" gives "C:\"
    // and "*.txt"; a bare "*.txt" searches "\". A path ending in a backslash leaves an empty
    // pattern and fails with ERROR_FILE_NOT_FOUND.
    const size_t slash = path.find_last_of(u'\\');
    if (slash != std::u16string::npos) {
        folder = path.substr(0, slash + 1);
        pattern = path.substr(slash + 1);
    } else if (path.size() >= 2 && path[1] == u':') {
        folder = path.substr(0, 2) + u"\\";
        pattern = path.substr(2);
    } else {
        folder = u"\\";
        pattern = path;
    }
    if (pattern.empty()) return FailFind(ERROR_FILE_NOT_FOUND);

    const std::string folderHost = tz::machine::FileHostPath(folder);
    if (folderHost.empty()) return FailFind(ERROR_PATH_NOT_FOUND);
    // beneath::Open keeps a folder inside the machine from being reached through a link that leads
    // out of it; ENOENT and ENOTDIR become ERROR_PATH_NOT_FOUND.
    const int fd = tz::machine::beneath::Open(folderHost, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return FailFind(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorOf(error, folderHost));
    }
    // On success fdopendir takes over fd, and closedir later closes it; on failure fd is still
    // open and is closed here.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return FailFind(ErrorOf(error, folderHost));
    }

    const std::u16string wildcards = Translate(pattern);
    const bool driveFolder = IsDriveFolder(folderHost);
    auto search = std::make_unique<Search>();
    std::vector<Found> dots;
    // Each entry is matched against the translated pattern and described at once; "." and ".." go
    // to a list of their own so they can lead the results.
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        const bool dot = name == "." || name == "..";
        if (dot && driveFolder) continue;  // a drive's root has neither
        const std::u16string wide = tz::text::Utf8ToUtf16(name);
        // A name of MAX_PATH UTF-16 units or more cannot fit cFileName with its terminator, so it
        // is left out.
        if (wide.size() >= MAX_PATH) continue;
        if (!Matches(wildcards.data(), wildcards.data() + wildcards.size(), wide.data(), wide.data() + wide.size()))
            continue;
        Found found;
        // An entry that cannot be looked at, such as one removed since readdir listed it, is
        // skipped rather than failing the search.
        if (!Describe(::dirfd(dir), folderHost, name, found)) continue;
        (dot ? dots : search->entries).push_back(std::move(found));
    }
    ::closedir(dir);

    const auto folded = [](const std::u16string& s) {
        std::u16string f = s;
        for (auto& c : f) c = tz::text::FoldAscii(c);
        return f;
    };
    // Entries are sorted by ASCII-folded name, and the exact names break ties. Example: "b", "A",
    // "a" come out as "A", "a", "b".
    std::sort(search->entries.begin(), search->entries.end(), [&](const Found& a, const Found& b) {
        const std::u16string fa = folded(a.name);
        const std::u16string fb = folded(b.name);
        return fa != fb ? fa < fb : a.name < b.name;
    });
    // Sorting by length puts "." before "..", and both go ahead of every other entry.
    std::sort(dots.begin(), dots.end(), [](const Found& a, const Found& b) { return a.name.size() < b.name.size(); });
    search->entries.insert(search->entries.begin(), dots.begin(), dots.end());
    if (search->entries.empty()) return FailFind(ERROR_FILE_NOT_FOUND);

    std::lock_guard<std::mutex> hold(g_findLock);
    // The handle is the Search's own address. It stays fixed because only the unique_ptr moves
    // into the map, not the object.
    HANDLE handle = search.get();
    Searches().emplace(handle, std::move(search));
    return handle;
}

template <typename Data>
void FillCommon(const Found& found, Data& data) {
    // Clearing first zeroes every field not set below, including the unused tail of cFileName.
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = found.attributes;
    data.ftCreationTime = found.created;
    data.ftLastAccessTime = found.accessed;
    data.ftLastWriteTime = found.written;
    data.nFileSizeHigh = static_cast<DWORD>(found.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(found.size);
}

bool Fill(const Found& found, WIN32_FIND_DATAW& data) {
    FillCommon(found, data);
    std::memcpy(data.cFileName, found.name.c_str(), (found.name.size() + 1) * sizeof(WCHAR));
    return true;
}

// A name whose narrow form does not fit is passed over.
bool Fill(const Found& found, WIN32_FIND_DATAA& data) {
    const std::string narrow = tz::text::Utf16ToCp936(found.name);
    // The narrow form can take more bytes than the UTF-16 name has units, so a name that passed
    // the UTF-16 check in Begin may still not fit here.
    if (narrow.size() >= MAX_PATH) return false;
    FillCommon(found, data);
    std::memcpy(data.cFileName, narrow.c_str(), narrow.size() + 1);
    return true;
}

// Hands out the search's next entry that the caller's form can hold.
template <typename Data>
BOOL Next(HANDLE handle, Data* data) {
    std::lock_guard<std::mutex> hold(g_findLock);
    const auto it = Searches().find(handle);
    if (it == Searches().end() || it->second->magic != kFindMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Search& search = *it->second;
    // Entries the caller's form cannot hold are passed over for good: the index moves past them,
    // so a later call does not try them again.
    while (search.next < search.entries.size())
        if (Fill(search.entries[search.next++], *data)) return TRUE;
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

bool Close(HANDLE handle) {
    // search is declared before the lock guard, so the guard is released first and the Search is
    // destroyed after the lock is given up.
    std::unique_ptr<Search> search;
    std::lock_guard<std::mutex> hold(g_findLock);
    const auto it = Searches().find(handle);
    if (it == Searches().end()) return false;
    search = std::move(it->second);
    Searches().erase(it);
    return true;
}

template <typename Data>
HANDLE First(const std::u16string& path, Data* data) {
    if (data == nullptr) return FailFind(ERROR_INVALID_PARAMETER);
    HANDLE handle = Begin(path);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    if (Next(handle, data)) {
        SetLastError(ERROR_SUCCESS);
        return handle;
    }
    // Begin found entries, but none fitted the caller's form (narrow names too long), so the
    // search is closed and the call reports no file.
    Close(handle);
    return FailFind(ERROR_FILE_NOT_FOUND);
}

}  // namespace

int OpenFindCount() {
    std::lock_guard<std::mutex> hold(g_findLock);
    return static_cast<int>(Searches().size());
}

}  // namespace tz::files

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (lpFileName == nullptr) return tz::files::FailFind(ERROR_PATH_NOT_FOUND);
    return tz::files::First(lpFileName, lpFindFileData);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (lpFileName == nullptr) return tz::files::FailFind(ERROR_PATH_NOT_FOUND);
    return tz::files::First(tz::text::Cp936ToUtf16(lpFileName), lpFindFileData);
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    // An injected fault returns before the handle is looked up, so the search's position stays
    // where it was.
    if (const DWORD fault = tz::fault::Take("FindNextFile")) {
        SetLastError(fault);
        return FALSE;
    }
    return tz::files::Next(hFindFile, lpFindFileData);
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    if (const DWORD fault = tz::fault::Take("FindNextFile")) {
        SetLastError(fault);
        return FALSE;
    }
    return tz::files::Next(hFindFile, lpFindFileData);
}

BOOL FindClose(HANDLE hFindFile) {
    // A handle not in the map, already closed or never a search, fails with ERROR_INVALID_HANDLE.
    if (tz::files::Close(hFindFile)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
