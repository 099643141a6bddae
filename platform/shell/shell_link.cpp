// The shell link object and its .lnk file (the Shell Link Binary File
// Format), registered as an in-process class.
#include "platform/shell/shell_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/runtime.h"
#include "platform/machine/beneath.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::shell {
namespace {

// LinkFlags
constexpr uint32_t kHasLinkTargetIdList = 0x1;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kHasName = 0x4;
constexpr uint32_t kHasRelativePath = 0x8;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;
// ParseLink still reads and checks a LinkInfo when this bit is set but drops its path. LinkBytes
// never sets this bit or kHasLinkTargetIdList; a read skips over an item list.
constexpr uint32_t kForceNoLinkInfo = 0x100;

// 4 (size) + 16 (CLSID) + 4 (flags) + 4 (attributes) + 3 × 8 (times) + 4 × 3 (size, icon, show) +
// 2 (hot key) + 10 reserved = 76 bytes. ParseLink rejects any other size.
constexpr uint32_t kHeaderSize = 0x4C;
// A LinkInfo header with the offsets of the UTF-16 paths.
constexpr uint32_t kLinkInfoHeaderSize = 0x24;
// A LinkInfo flag meaning the VolumeID and local base path are present. Without it ReadLinkInfo
// answers an empty path.
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
// The drive type LinkInfo writes for every path, whatever its drive.
constexpr uint32_t kDriveFixed = 3;
// ReadLinkFile answers E_FAIL for larger files, which bounds the buffer it allocates.
constexpr size_t kMostLinkBytes = 1024 * 1024;

// The show commands a link keeps.
constexpr int kShowNormal = 1;
// StoredShowCmd folds every show command onto kShowNormal, kShowMaximized or kShowMinNoActive.
constexpr int kShowMaximized = 3;
constexpr int kShowMinNoActive = 7;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// The documented layouts of WIN32_FIND_DATAW and WIN32_FIND_DATAA.
struct FindDataW {
    DWORD attributes;
    DWORD times[6];  // creation, last access, last write: low and high halves
    DWORD sizeHigh, sizeLow, reserved0, reserved1;
    // FillFindData copies at most MAX_PATH - 1 characters into this zeroed field, so it always
    // keeps a terminator.
    WCHAR name[MAX_PATH];
    WCHAR alternateName[14];
};
struct FindDataA {
    DWORD attributes;
    DWORD times[6];
    DWORD sizeHigh, sizeLow, reserved0, reserved1;
    CHAR name[MAX_PATH];
    CHAR alternateName[14];
};
// W: 4 + 24 + 16 + 520 + 28 = 592. A: 4 + 24 + 16 + 260 + 14 = 318, padded to 320 for DWORD
// alignment. FillFindData copies these structs whole over the caller's find data.
static_assert(sizeof(FindDataW) == 592 && sizeof(FindDataA) == 320);

// What a link file holds.
struct Link {
    // path is the target. Save recomputes relativePath from the target. Each text is written to
    // the file only when it is non-empty.
    std::u16string path, description, relativePath, workingDirectory, arguments, iconPath;
    int iconIndex = 0;
    int showCmd = kShowNormal;
    WORD hotkey = 0;
    // The target as the last save or load saw it.
    uint32_t attributes = 0;
    // FILETIME values, counted in 100-ns steps from 1601.
    uint64_t creationTime = 0, accessTime = 0, writeTime = 0;
    // Only the low 32 bits of the size are kept, the width of the header's field.
    uint32_t fileSize = 0;
};

// ---- writing ----------------------------------------------------------------

void Put16(std::string& out, uint32_t v) {
    // Little-endian: the low byte first. The Reader reads values back in the same order.
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Put64(std::string& out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}
// Data1 to Data3 are little-endian and Data4 is raw bytes, the on-disk GUID layout that ParseLink
// reads back field by field.
void PutGuid(std::string& out, const GUID& g) {
    Put32(out, g.Data1);
    Put16(out, g.Data2);
    Put16(out, g.Data3);
    out.append(reinterpret_cast<const char*>(g.Data4), 8);
}
void PutWide(std::string& out, const std::u16string& s) {
    for (char16_t c : s) Put16(out, c);
}

// A StringData item: its count of characters, then the characters.
void PutCounted(std::string& out, const std::u16string& s) {
    // The count is 16 bits, so a 70000-character text is written as its first 65535.
    const std::u16string cut = s.substr(0, 0xFFFF);
    Put16(out, static_cast<uint32_t>(cut.size()));
    PutWide(out, cut);
}

// Keeps only the three stored commands: 3 stays 3, 2 and 6 become 7, and anything else, 0
// included, becomes 1. ParseLink applies it too, so a loaded value is normalised the same way.
int StoredShowCmd(int showCmd) {
    switch (showCmd) {
    case kShowMaximized: return kShowMaximized;
    case 2:  // SW_SHOWMINIMIZED
    case 6:  // SW_MINIMIZE
    case kShowMinNoActive: return kShowMinNoActive;
    default: return kShowNormal;
    }
}

// The LinkInfo of a local path: the volume of its drive and the path, in
// code page 936 and in UTF-16, with an empty common path suffix.
std::string LinkInfo(const std::u16string& path) {
    // LinkBytes calls this only for a non-empty path, so the 'C' default is a guard. The first
    // character is taken as the drive without checking it.
    const char16_t drive = !path.empty() ? path[0] : u'C';
    std::string volume;
    Put32(volume, 0x11);  // VolumeIDSize: the 16 bytes of fields and an empty label
    Put32(volume, kDriveFixed);
    // Only the low byte of the drive character varies: for "D:\x" the serial ends in 0x44.
    Put32(volume, 0x54A90000u | static_cast<uint32_t>(drive & 0xFF));  // DriveSerialNumber
    // 0x10 is just past the four fields, at the single zero byte pushed next, which is the empty
    // label.
    Put32(volume, 0x10);  // VolumeLabelOffset
    volume.push_back('\0');

    // The ANSI base path, with its terminator.
    std::string base = tz::text::Utf16ToCp936(path);
    base.push_back('\0');
    // An empty suffix is a single zero. ReadLinkInfo appends the suffix to the base, so the path
    // comes back unchanged.
    const std::string suffix(1, '\0');
    std::string baseWide;
    PutWide(baseWide, path);
    Put16(baseWide, 0);
    std::string suffixWide;
    Put16(suffixWide, 0);

    // The parts are laid out back to back after the header. For "C:\a": volume at 36, base at 53,
    // suffix at 58, wide base at 59, wide suffix at 69, and size 71.
    const uint32_t volumeOffset = kLinkInfoHeaderSize;
    const uint32_t baseOffset = volumeOffset + static_cast<uint32_t>(volume.size());
    const uint32_t suffixOffset = baseOffset + static_cast<uint32_t>(base.size());
    const uint32_t baseWideOffset = suffixOffset + static_cast<uint32_t>(suffix.size());
    const uint32_t suffixWideOffset = baseWideOffset + static_cast<uint32_t>(baseWide.size());
    const uint32_t size = suffixWideOffset + static_cast<uint32_t>(suffixWide.size());

    // Nine 32-bit fields, 36 bytes, equal to kLinkInfoHeaderSize. ReadLinkInfo takes a header of
    // at least that size to mean the two Unicode offsets are present.
    std::string info;
    Put32(info, size);
    Put32(info, kLinkInfoHeaderSize);
    Put32(info, kVolumeIdAndLocalBasePath);
    Put32(info, volumeOffset);
    Put32(info, baseOffset);
    Put32(info, 0);  // CommonNetworkRelativeLinkOffset
    Put32(info, suffixOffset);
    Put32(info, baseWideOffset);
    Put32(info, suffixWideOffset);
    return info + volume + base + suffix + baseWide + suffixWide;
}

std::string LinkBytes(const Link& link) {
    // kIsUnicode is always set, so StringData is UTF-16. Each optional section is flagged only
    // when its text is non-empty. No item list is ever written.
    uint32_t flags = kIsUnicode;
    if (!link.path.empty()) flags |= kHasLinkInfo;
    if (!link.description.empty()) flags |= kHasName;
    if (!link.relativePath.empty()) flags |= kHasRelativePath;
    if (!link.workingDirectory.empty()) flags |= kHasWorkingDir;
    if (!link.arguments.empty()) flags |= kHasArguments;
    if (!link.iconPath.empty()) flags |= kHasIconLocation;

    std::string out;
    // The field order must match ParseLink's reads.
    Put32(out, kHeaderSize);
    PutGuid(out, CLSID_ShellLink);
    Put32(out, flags);
    Put32(out, link.attributes);
    Put64(out, link.creationTime);
    Put64(out, link.accessTime);
    Put64(out, link.writeTime);
    Put32(out, link.fileSize);
    Put32(out, static_cast<uint32_t>(link.iconIndex));
    Put32(out, static_cast<uint32_t>(StoredShowCmd(link.showCmd)));
    Put16(out, link.hotkey);
    // Two plus eight zero bytes: the ten reserved bytes ParseLink skips.
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // The sections follow the format's fixed order, LinkInfo and then the five StringData items,
    // the order ParseLink's items table reads.
    if (flags & kHasLinkInfo) out += LinkInfo(link.path);
    if (flags & kHasName) PutCounted(out, link.description);
    if (flags & kHasRelativePath) PutCounted(out, link.relativePath);
    if (flags & kHasWorkingDir) PutCounted(out, link.workingDirectory);
    if (flags & kHasArguments) PutCounted(out, link.arguments);
    if (flags & kHasIconLocation) PutCounted(out, link.iconPath);
    // Four zero bytes. ParseLink never reads past the StringData.
    Put32(out, 0);  // the terminal block: no extra data
    return out;
}

// ---- reading ----------------------------------------------------------------

class Reader {
public:
    // Reads little-endian values from [begin, end) of a borrowed string, which must outlive the
    // Reader. A failed read leaves the position where it was.
    Reader(const std::string& bytes, size_t begin, size_t end) : bytes_(bytes), pos_(begin), end_(end) {}
    // The pos_ <= end_ test keeps end_ - pos_ from wrapping when a Reader starts past its end.
    bool Has(size_t n) const { return pos_ <= end_ && end_ - pos_ >= n; }
    size_t Pos() const { return pos_; }
    bool Skip(size_t n) {
        if (!Has(n)) return false;
        pos_ += n;
        return true;
    }
    bool U16(uint32_t& v) {
        if (!Has(2)) return false;
        v = Byte(pos_) | Byte(pos_ + 1) << 8;
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        uint32_t low = 0, high = 0;
        // Checking Has(4) first means that three remaining bytes fail without consuming the low
        // half.
        if (!Has(4) || !U16(low) || !U16(high)) return false;
        v = low | high << 16;
        return true;
    }
    bool U64(uint64_t& v) {
        uint32_t low = 0, high = 0;
        if (!Has(8) || !U32(low) || !U32(high)) return false;
        v = low | static_cast<uint64_t>(high) << 32;
        return true;
    }
    // A StringData item in UTF-16 or in code page 936.
    bool Counted(bool unicode, std::u16string& s) {
        uint32_t count = 0;
        if (!U16(count)) return false;
        // The count is in characters: 5 UTF-16 characters take 10 bytes, 5 code page 936 bytes
        // take 5.
        const size_t bytes = unicode ? size_t{count} * 2 : count;
        if (!Has(bytes)) return false;
        if (unicode) {
            s.clear();
            // Only a successful read replaces s. A failure leaves it as it was.
            for (size_t i = 0; i < count; ++i) s.push_back(static_cast<char16_t>(Byte(pos_ + 2 * i) | Byte(pos_ + 2 * i + 1) << 8));
        } else {
            s = tz::text::Cp936ToUtf16(bytes_.substr(pos_, bytes));
        }
        pos_ += bytes;
        return true;
    }

private:
    // The cast through uint8_t keeps a signed char from sign-extending into the upper bits.
    uint32_t Byte(size_t at) const { return static_cast<uint8_t>(bytes_[at]); }
    const std::string& bytes_;
    size_t pos_, end_;
};

// A string that ends with a zero within [at, end): code page 936 or UTF-16.
bool ZeroEnded(const std::string& bytes, size_t at, size_t end, bool wide, std::u16string& s) {
    s.clear();
    if (!wide) {
        std::string narrow;
        for (size_t i = at; i < end; ++i) {
            if (bytes[i] == '\0') {
                s = tz::text::Cp936ToUtf16(narrow);
                return true;
            }
            narrow.push_back(bytes[i]);
        }
        return false;
    }
    for (size_t i = at; i + 1 < end; i += 2) {
        const auto c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        if (c == 0) return true;
        s.push_back(c);
    }
    return false;
}

// The local path of a LinkInfo that starts at `at`; false when its sizes do
// not fit the file.
bool ReadLinkInfo(const std::string& bytes, size_t at, size_t& next, std::u16string& path) {
    // Starts at the LinkInfo. The second Reader in the condition checks only that the whole
    // declared block fits the file.
    Reader r(bytes, at, bytes.size());
    uint32_t size = 0, headerSize = 0, flags = 0, volumeOffset = 0, baseOffset = 0, networkOffset = 0,
             suffixOffset = 0;
    // 0x1C is the seven 32-bit fields every header has. The header must also fit inside the block.
    if (!r.U32(size) || size < 0x1C || !Reader(bytes, at, bytes.size()).Has(size) || !r.U32(headerSize) ||
        headerSize < 0x1C || headerSize > size || !r.U32(flags) || !r.U32(volumeOffset) || !r.U32(baseOffset) ||
        !r.U32(networkOffset) || !r.U32(suffixOffset))
        return false;
    uint32_t baseWideOffset = 0, suffixWideOffset = 0;
    // A header of 0x24 bytes or more carries the Unicode offsets of the base path and suffix.
    const bool wide = headerSize >= kLinkInfoHeaderSize;
    if (wide && (!r.U32(baseWideOffset) || !r.U32(suffixWideOffset))) return false;
    // next is set before the flag test, so the caller resumes after the block even when it holds
    // no local path.
    next = at + size;
    path.clear();
    if (!(flags & kVolumeIdAndLocalBasePath)) return true;
    const size_t end = at + size;
    // Strings must start past the header and inside the block. ZeroEnded also stops at the block's
    // end, so no string runs past it.
    const auto inside = [&](uint32_t offset) { return offset >= headerSize && offset < size; };
    std::u16string base, suffix;
    // The UTF-16 base is preferred when its offset is non-zero. Otherwise the ANSI base is
    // required.
    if (wide && baseWideOffset != 0) {
        if (!inside(baseWideOffset) || !ZeroEnded(bytes, at + baseWideOffset, end, true, base)) return false;
    } else if (!inside(baseOffset) || !ZeroEnded(bytes, at + baseOffset, end, false, base)) {
        return false;
    }
    // The suffix is optional: zero offsets mean none.
    if (wide && suffixWideOffset != 0) {
        if (!inside(suffixWideOffset) || !ZeroEnded(bytes, at + suffixWideOffset, end, true, suffix)) return false;
    } else if (suffixOffset != 0) {
        if (!inside(suffixOffset) || !ZeroEnded(bytes, at + suffixOffset, end, false, suffix)) return false;
    }
    // For example, a base of "C:\dir\" and a suffix of "a.txt" give "C:\dir\a.txt".
    path = base + suffix;
    return true;
}

// Everything is read into a local Link and copied out only on full success. A failed parse leaves
// the caller's Link untouched, which Load relies on.
bool ParseLink(const std::string& bytes, Link& link) {
    Reader r(bytes, 0, bytes.size());
    uint32_t headerSize = 0, flags = 0, iconIndex = 0, showCmd = 0, hotkey = 0;
    GUID clsid{};
    if (!r.U32(headerSize) || headerSize != kHeaderSize || !r.U32(clsid.Data1)) return false;
    uint32_t d2 = 0, d3 = 0;
    // Has(8) guards the memcpy of Data4, which no Reader call checks.
    if (!r.U16(d2) || !r.U16(d3) || !r.Has(8)) return false;
    clsid.Data2 = static_cast<uint16_t>(d2);
    clsid.Data3 = static_cast<uint16_t>(d3);
    std::memcpy(clsid.Data4, bytes.data() + r.Pos(), 8);
    r.Skip(8);
    if (!(clsid == CLSID_ShellLink)) return false;
    Link read;
    if (!r.U32(flags) || !r.U32(read.attributes) || !r.U64(read.creationTime) || !r.U64(read.accessTime) ||
        !r.U64(read.writeTime) || !r.U32(read.fileSize) || !r.U32(iconIndex) || !r.U32(showCmd) || !r.U16(hotkey) ||
        !r.Skip(10))
        return false;
    read.iconIndex = static_cast<int>(iconIndex);
    read.showCmd = StoredShowCmd(static_cast<int>(showCmd));
    read.hotkey = static_cast<WORD>(hotkey);
    size_t at = r.Pos();
    // The item list is a 16-bit size followed by that many bytes, passed over unread.
    if (flags & kHasLinkTargetIdList) {
        uint32_t listSize = 0;
        if (!r.U16(listSize) || !r.Skip(listSize)) return false;
        at = r.Pos();
    }
    if (flags & kHasLinkInfo) {
        std::u16string path;
        // at is both the start and the out position, so it moves past the LinkInfo.
        if (!ReadLinkInfo(bytes, at, at, path)) return false;
        if (!(flags & kForceNoLinkInfo)) read.path = path;
    }
    // A fresh Reader starts where the LinkInfo or the item list ended.
    Reader strings(bytes, at, bytes.size());
    const bool unicode = (flags & kIsUnicode) != 0;
    // Only flagged items are read. The others stay empty, as LinkBytes would have left them.
    const std::pair<uint32_t, std::u16string*> items[] = {
        {kHasName, &read.description},      {kHasRelativePath, &read.relativePath},
        {kHasWorkingDir, &read.workingDirectory}, {kHasArguments, &read.arguments},
        {kHasIconLocation, &read.iconPath},
    };
    for (const auto& [flag, text] : items)
        if ((flags & flag) && !strings.Counted(unicode, *text)) return false;
    link = read;
    return true;
}

// ---- paths ------------------------------------------------------------------

char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// The case fold covers only ASCII letters. Other characters must match exactly.
bool SameName(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

// Splits on both separators and drops empty parts: "C:\a\\b\" gives {"C:", "a", "b"}. After the
// last part pos is size + 1, which ends the loop.
std::vector<std::u16string> Components(const std::u16string& path) {
    std::vector<std::u16string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find_first_of(u"\\/", pos);
        if (end == std::u16string::npos) end = path.size();
        if (end > pos) parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// "C:\links\a.lnk" gives "C:\links". A name without a separator gives an empty string.
std::u16string FolderOf(const std::u16string& file) {
    const size_t slash = file.find_last_of(u"\\/");
    return slash == std::u16string::npos ? std::u16string() : file.substr(0, slash);
}

// Checks only for a colon in the second character.
bool HasDrive(const std::u16string& path) { return path.size() >= 2 && path[1] == u':'; }

// The target's path relative to a folder on the same drive (".\x", "..\x"),
// empty when there is none.
std::u16string RelativePath(const std::u16string& folder, const std::u16string& target) {
    if (!HasDrive(folder) || !HasDrive(target)) return u"";
    const std::vector<std::u16string> from = Components(folder), to = Components(target);
    size_t common = 0;
    while (common < from.size() && common < to.size() && SameName(from[common], to[common])) ++common;
    // common == 0 means different drives, since the first parts are "C:" and "D:". common ==
    // to.size() means the target is the folder or one of its ancestors. Worked examples: from
    // "C:\Users\me\Desktop" to "C:\Users\me\Docs\a.txt" gives "..\Docs\a.txt"; from "C:\Users" to
    // "C:\Users\a.txt" gives ".\a.txt".
    if (common == 0 || common == to.size()) return u"";
    std::u16string relative;
    for (size_t i = common; i < from.size(); ++i) relative += u"..\\";
    if (relative.empty()) relative = u".\\";
    for (size_t i = common; i < to.size(); ++i) relative += (i > common ? u"\\" : u"") + to[i];
    return relative;
}

// Times before 1970 give 0. tv_sec 1 with tv_nsec 500 gives 116444736000000000 + 10000000 + 5.
uint64_t FileTimeOf(const struct timespec& t) {
    if (t.tv_sec < 0) return 0;
    return kUnixEpochAsFileTime + static_cast<uint64_t>(t.tv_sec) * 10000000ull +
           static_cast<uint64_t>(t.tv_nsec) / 100;
}

// The target's attributes, times and size as the machine has them now (all
// zero for a missing target). No birth time is kept, so creation is the last
// write.
void TakeTarget(Link& link) {
    // The fields are cleared first, so any early return leaves them all zero.
    link.attributes = 0;
    link.creationTime = link.accessTime = link.writeTime = 0;
    link.fileSize = 0;
    if (link.path.empty()) return;
    // The attributes come from the Windows-side call and the times and size from a host stat of
    // the mapped path. If either fails, the fields stay zero.
    const DWORD attributes = GetFileAttributesW(link.path.c_str());
    struct stat st;
    const std::string host = tz::machine::FileHostPath(link.path);
    if (attributes == INVALID_FILE_ATTRIBUTES || host.empty() || tz::machine::beneath::Stat(host, st, true) != 0)
        return;
    link.attributes = attributes;
    link.writeTime = link.creationTime = FileTimeOf(st.st_mtim);
    link.accessTime = FileTimeOf(st.st_atim);
    // Directories report size 0.
    link.fileSize = S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(st.st_size);
}

// A failure with no last error becomes E_FAIL, so it can never read as S_OK.
HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Writes the bytes under a temporary name beside the file, then moves them
// over it.
HRESULT WriteLinkFile(const std::u16string& file, const std::string& bytes) {
    // For example, "a.lnk" becomes "a.lnk.~1234.tmp", named by the process id.
    const std::string pid = std::to_string(::getpid());
    const std::u16string temporary = file + u".~" + std::u16string(pid.begin(), pid.end()) + u".tmp";
    // CREATE_ALWAYS truncates any temporary file left behind by an earlier run.
    HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastErrorResult();
    DWORD written = 0;
    const BOOL wrote = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // A short write counts as a failure.
    HRESULT hr = wrote && written == bytes.size() ? S_OK : LastErrorResult();
    // The handle is closed before the move.
    CloseHandle(h);
    if (SUCCEEDED(hr) && !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING))
        hr = LastErrorResult();
    // The temporary file is removed on failure. The last error is restored afterwards, so
    // DeleteFileW does not overwrite the failure's code.
    if (FAILED(hr)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        SetLastError(error);
    }
    return hr;
}

HRESULT ReadLinkFile(const std::u16string& file, std::string& bytes) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastErrorResult();
    HRESULT hr = S_OK;
    const DWORD size = GetFileSize(h, nullptr);
    // INVALID_FILE_SIZE and anything over 1 MB give E_FAIL without reading.
    if (size == INVALID_FILE_SIZE || size > kMostLinkBytes) {
        hr = E_FAIL;
    } else {
        bytes.assign(size, '\0');
        DWORD read = 0;
        // An empty file skips ReadFile and answers S_OK with no bytes. ParseLink then rejects it.
        if (size != 0 && !ReadFile(h, bytes.data(), size, &read, nullptr))
            hr = LastErrorResult();
        else if (read != size)
            hr = E_FAIL;
    }
    CloseHandle(h);
    return hr;
}

// ---- the object -------------------------------------------------------------

HRESULT CopyOut(const std::u16string& text, LPWSTR out, int cch) {
    // Copies at most cch - 1 characters plus a terminator: "abcdef" with cch 4 gives "abc".
    if (out == nullptr || cch <= 0) return E_INVALIDARG;
    const size_t n = std::min(text.size(), static_cast<size_t>(cch) - 1);
    std::memcpy(out, text.data(), n * sizeof(WCHAR));
    out[n] = 0;
    return S_OK;
}

// Whole characters of the text in code page 936, as many as fit.
HRESULT CopyOut(const std::u16string& text, LPSTR out, int cch) {
    if (out == nullptr || cch <= 0) return E_INVALIDARG;
    std::string narrow = tz::text::Utf16ToCp936(text);
    // Drops UTF-16 characters from the end until the code page 936 bytes fit in cch - 1. Two
    // 2-byte characters with cch 4 take 4 bytes, which do not fit, so one is kept.
    for (size_t keep = text.size(); narrow.size() >= static_cast<size_t>(cch) && keep > 0;)
        narrow = tz::text::Utf16ToCp936(text.substr(0, --keep));
    if (narrow.size() >= static_cast<size_t>(cch)) narrow.clear();
    std::memcpy(out, narrow.data(), narrow.size());
    out[narrow.size()] = 0;
    return S_OK;
}

// Converts ANSI input to UTF-16 through code page 936.
std::u16string Wide(LPCSTR text) { return tz::text::Cp936ToUtf16(text); }

// The part after the last separator, or the whole path when there is none.
std::u16string LastComponent(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The struct is zeroed first, so the high size, the reserved fields and the alternate name are
// zero. Each 64-bit time is split into its low and high DWORDs.
template <typename FindData, typename Char>
void FillFindData(const Link& link, const std::basic_string<Char>& name, void* out) {
    FindData data{};
    data.attributes = link.attributes;
    const uint64_t times[3] = {link.creationTime, link.accessTime, link.writeTime};
    for (int i = 0; i < 3; ++i) {
        data.times[2 * i] = static_cast<DWORD>(times[i]);
        data.times[2 * i + 1] = static_cast<DWORD>(times[i] >> 32);
    }
    data.sizeLow = link.fileSize;
    const size_t n = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
    std::memcpy(data.name, name.data(), n * sizeof(Char));
    std::memcpy(out, &data, sizeof data);
}

// A single object serves all three interfaces over one link_. The A methods convert with code page
// 936 and share the same storage.
class ShellLink final : public IShellLinkA, public IShellLinkW, public IPersistFile {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // IUnknown answers the IShellLinkA pointer, so every query for IUnknown gives the same
        // address.
        if (riid == IID_IUnknown || riid == IID_IShellLinkA)
            *ppv = static_cast<IShellLinkA*>(this);
        else if (riid == IID_IShellLinkW)
            *ppv = static_cast<IShellLinkW*>(this);
        else if (riid == IID_IPersistFile || riid == IID_IPersist)
            *ppv = static_cast<IPersistFile*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // Only a successful query adds a reference.
        AddRef();
        return S_OK;
    }
    // The count starts at 1, the creator's reference, which MakeShellLink releases.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IShellLinkW
    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR pszFile, int cch, WIN32_FIND_DATAW* pfd, DWORD) override {
        // CopyOut runs first, so a null buffer fails before any find data is written. An empty
        // path writes an empty text and answers S_FALSE.
        const HRESULT hr = CopyOut(link_.path, pszFile, cch);
        if (FAILED(hr)) return hr;
        // The find data come from link_ as the last Load or Save filled them. The target is not
        // queried again here.
        if (pfd != nullptr) FillFindData<FindDataW>(link_, LastComponent(link_.path), pfd);
        return link_.path.empty() ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* ppidl) override {
        if (ppidl == nullptr) return E_INVALIDARG;
        *ppidl = nullptr;
        if (link_.path.empty()) return S_FALSE;
        *ppidl = PathItemList(link_.path);
        // A null list from PathItemList becomes E_FAIL.
        return *ppidl != nullptr ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) override {
        std::u16string path;
        // A list without a file system path gives E_INVALIDARG and leaves the path unchanged.
        if (!PathOfItemList(pidl, path)) return E_INVALIDARG;
        return Set(link_.path, path);
    }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR pszName, int cch) override {
        return CopyOut(link_.description, pszName, cch);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR pszName) override { return Set(link_.description, pszName); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR pszDir, int cch) override {
        return CopyOut(link_.workingDirectory, pszDir, cch);
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR pszDir) override { return Set(link_.workingDirectory, pszDir); }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR pszArgs, int cch) override {
        return CopyOut(link_.arguments, pszArgs, cch);
    }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR pszArgs) override { return Set(link_.arguments, pszArgs); }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) override {
        if (pwHotkey == nullptr) return E_INVALIDARG;
        *pwHotkey = link_.hotkey;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) override {
        link_.hotkey = wHotkey;
        // Every successful change sets dirty_, which IsDirty reports until a load or a save to the
        // current file.
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) override {
        if (piShowCmd == nullptr) return E_INVALIDARG;
        *piShowCmd = link_.showCmd;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) override {
        link_.showCmd = iShowCmd;
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR pszIconPath, int cch, int* piIcon) override {
        // The icon index is written before CopyOut, even when the buffer turns out to be invalid.
        if (piIcon == nullptr) return E_INVALIDARG;
        *piIcon = link_.iconIndex;
        return CopyOut(link_.iconPath, pszIconPath, cch);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR pszIconPath, int iIcon) override {
        link_.iconIndex = iIcon;
        return Set(link_.iconPath, pszIconPath);
    }
    // Stores only the reference file in relativeTo_. Save takes the folder from it and recomputes
    // link_.relativePath.
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR pszPathRel, DWORD) override {
        if (pszPathRel == nullptr) return E_INVALIDARG;
        relativeTo_ = pszPathRel;
        dirty_ = true;
        return S_OK;
    }
    // Checks only that the target exists on the host. Neither the window nor the flags are used.
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override {
        struct stat st;
        const std::string host = link_.path.empty() ? std::string() : tz::machine::FileHostPath(link_.path);
        if (host.empty() || tz::machine::beneath::Stat(host, st, true) != 0)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR pszFile) override { return Set(link_.path, pszFile); }

    // IShellLinkA
    HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD) override {
        const HRESULT hr = CopyOut(link_.path, pszFile, cch);
        if (FAILED(hr)) return hr;
        if (pfd != nullptr)
            FillFindData<FindDataA>(link_, tz::text::Utf16ToCp936(LastComponent(link_.path)), pfd);
        return link_.path.empty() ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) override {
        return CopyOut(link_.description, pszName, cch);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR pszName) override { return SetA(link_.description, pszName); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) override {
        return CopyOut(link_.workingDirectory, pszDir, cch);
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) override { return SetA(link_.workingDirectory, pszDir); }
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) override {
        return CopyOut(link_.arguments, pszArgs, cch);
    }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR pszArgs) override { return SetA(link_.arguments, pszArgs); }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) override {
        if (piIcon == nullptr) return E_INVALIDARG;
        *piIcon = link_.iconIndex;
        return CopyOut(link_.iconPath, pszIconPath, cch);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR pszIconPath, int iIcon) override {
        link_.iconIndex = iIcon;
        return SetA(link_.iconPath, pszIconPath);
    }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR pszPathRel, DWORD dwReserved) override {
        if (pszPathRel == nullptr) return E_INVALIDARG;
        // Converts and delegates to the wide overload, which stores the value and sets dirty_.
        return SetRelativePath(Wide(pszPathRel).c_str(), dwReserved);
    }
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) override { return SetA(link_.path, pszFile); }

    // IPersistFile
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override {
        if (pClassID == nullptr) return E_POINTER;
        *pClassID = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    // The file is read and parsed into a local Link before any state changes, so a failed load
    // keeps the old link. dwMode is not used.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD) override {
        if (pszFileName == nullptr) return E_INVALIDARG;
        std::string bytes;
        const HRESULT hr = ReadLinkFile(pszFileName, bytes);
        if (FAILED(hr)) return hr;
        Link loaded;
        if (!ParseLink(bytes, loaded)) return E_FAIL;
        link_ = loaded;
        // A reference file set before the load is forgotten.
        relativeTo_.clear();
        currentFile_ = pszFileName;
        dirty_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) override {
        const bool toCurrent = pszFileName == nullptr;
        if (toCurrent && currentFile_.empty()) return E_INVALIDARG;
        const std::u16string file = toCurrent ? currentFile_ : std::u16string(pszFileName);
        // The object changes only after the write succeeds, so a failed save leaves it as it was.
        Link saved = link_;
        TakeTarget(saved);
        // A path of the target gives the relative path again; a link read
        // without one keeps what it had.
        if (!saved.path.empty())
            saved.relativePath = RelativePath(FolderOf(relativeTo_.empty() ? file : relativeTo_), saved.path);
        // LinkBytes writes the refreshed copy: the target's data as of now and the recomputed
        // relative path.
        const HRESULT hr = WriteLinkFile(file, LinkBytes(saved));
        if (FAILED(hr)) return hr;
        link_ = saved;
        // A save elsewhere without fRemember still refreshes link_, but keeps the current file and
        // the dirty flag.
        if (toCurrent || fRemember) {
            currentFile_ = file;
            dirty_ = false;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    // The caller frees the block with CoTaskMemFree. The copy includes the terminator.
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) override {
        if (ppszFileName == nullptr) return E_POINTER;
        const std::u16string file = currentFile_.empty() ? std::u16string(u"*.lnk") : currentFile_;
        const size_t bytes = (file.size() + 1) * sizeof(WCHAR);
        *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (*ppszFileName == nullptr) return E_OUTOFMEMORY;
        std::memcpy(*ppszFileName, file.c_str(), bytes);
        return currentFile_.empty() ? S_FALSE : S_OK;
    }

private:
    // A null text is rejected and nothing is marked dirty.
    HRESULT Set(std::u16string& item, LPCWSTR text) {
        if (text == nullptr) return E_INVALIDARG;
        return Set(item, std::u16string(text));
    }
    // Every Set that reaches this overload marks the object dirty, even when the value is
    // unchanged.
    HRESULT Set(std::u16string& item, const std::u16string& text) {
        item = text;
        dirty_ = true;
        return S_OK;
    }
    HRESULT SetA(std::u16string& item, LPCSTR text) {
        if (text == nullptr) return E_INVALIDARG;
        return Set(item, Wide(text));
    }

    LONG refs_ = 1;
    Link link_;
    // Not kept in the file. Load clears it, so each loaded link takes its own folder again.
    std::u16string relativeTo_;
    std::u16string currentFile_;
    bool dirty_ = false;
};

// The object is created with one reference. QueryInterface adds one on success, and Release drops
// the creation's. A failed query therefore deletes the object, and a successful one leaves the
// caller the only owner.
HRESULT MakeShellLink(REFIID riid, void** ppv) {
    auto* object = new ShellLink();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// Runs during static initialisation and registers the factory with the in-process class table
// before any CoCreateInstance call.
[[maybe_unused]] const bool kRegistered = tz::com::RegisterInprocClass(CLSID_ShellLink, MakeShellLink);

}  // namespace
}  // namespace tz::shell
