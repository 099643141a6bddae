// Item lists: the computer item, drive items and folder items.
#include "platform/shell/item_list.h"

#include <cstring>
#include <vector>

#include "platform/com/runtime.h"
#include "platform/text/text.h"

namespace tz::shell {
namespace {

// The computer's item is the root folder item of its class, as Windows
// writes it: type 0x1F, a sort byte, then the class id
// {20D04FE0-3AEA-1069-A2D8-08002B30309D}.
constexpr BYTE kComputerType = 0x1F;
constexpr BYTE kComputerSort = 0x50;
constexpr GUID kComputerClass = {0x20D04FE0, 0x3AEA, 0x1069, {0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};
// A drive: type 0x2F and "X:\" in ASCII, padded to 23 data bytes.
constexpr BYTE kDriveType = 0x2F;
constexpr size_t kDriveData = 23;
// A name below a drive: type 0x31, then the name in UTF-16 with a terminator.
constexpr BYTE kFolderType = 0x31;
// No list of a path of MAX_PATH characters needs more.
constexpr size_t kMostBytes = 16 * 1024;

using Item = std::vector<BYTE>;

void AppendItem(std::vector<BYTE>& list, const Item& data) {
    const size_t cb = data.size() + 2;
    list.push_back(static_cast<BYTE>(cb & 0xFF));
    list.push_back(static_cast<BYTE>(cb >> 8));
    list.insert(list.end(), data.begin(), data.end());
}

PIDLIST_ABSOLUTE Finish(std::vector<BYTE> list) {
    list.push_back(0);
    list.push_back(0);
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(list.size()));
    if (block == nullptr) return nullptr;
    std::memcpy(block, list.data(), list.size());
    return reinterpret_cast<PIDLIST_ABSOLUTE>(block);
}

Item ComputerItem() {
    Item item(2 + sizeof(GUID));
    item[0] = kComputerType;
    item[1] = kComputerSort;
    std::memcpy(item.data() + 2, &kComputerClass, sizeof(GUID));
    return item;
}

// The items of a list, each without its size; false when the bytes do not
// make a list (an item shorter than its size field, no end in reach).
bool Items(PCIDLIST_ABSOLUTE list, std::vector<Item>& items) {
    if (list == nullptr) return false;
    const BYTE* p = reinterpret_cast<const BYTE*>(list);
    size_t offset = 0;
    for (;;) {
        const size_t cb = static_cast<size_t>(p[offset]) | static_cast<size_t>(p[offset + 1]) << 8;
        if (cb == 0) return true;
        if (cb < 3 || offset + cb + 2 > kMostBytes) return false;
        items.emplace_back(p + offset + 2, p + offset + cb);
        offset += cb;
    }
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

PIDLIST_ABSOLUTE ComputerItemList() {
    std::vector<BYTE> list;
    AppendItem(list, ComputerItem());
    return Finish(std::move(list));
}

bool IsComputerItemList(PCIDLIST_ABSOLUTE list) {
    std::vector<Item> items;
    return Items(list, items) && items.size() == 1 && items[0] == ComputerItem();
}

PIDLIST_ABSOLUTE PathItemList(const std::u16string& path) {
    if (path.size() < 2 || path[1] != u':' || (path.size() > 2 && path[2] != u'\\' && path[2] != u'/'))
        return nullptr;
    const char16_t letter = Upper(path[0]);
    if (letter < u'A' || letter > u'Z') return nullptr;
    std::vector<BYTE> list;
    AppendItem(list, ComputerItem());
    Item drive = {kDriveType, static_cast<BYTE>(letter), ':', '\\'};
    drive.resize(kDriveData, 0);
    AppendItem(list, drive);
    size_t pos = 2;
    while (pos < path.size()) {
        size_t end = path.find_first_of(u"\\/", pos);
        if (end == std::u16string::npos) end = path.size();
        const std::u16string name = path.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty()) continue;
        if (name == u"." || name == u"..") return nullptr;
        Item folder = {kFolderType};
        for (char16_t c : name) {
            folder.push_back(static_cast<BYTE>(c & 0xFF));
            folder.push_back(static_cast<BYTE>(c >> 8));
        }
        folder.push_back(0);
        folder.push_back(0);
        AppendItem(list, folder);
        if (list.size() + 2 > kMostBytes) return nullptr;
    }
    return Finish(std::move(list));
}

bool PathOfItemList(PCIDLIST_ABSOLUTE list, std::u16string& path) {
    std::vector<Item> items;
    if (!Items(list, items) || items.size() < 2 || items[0] != ComputerItem()) return false;
    const Item& drive = items[1];
    if (drive.size() != kDriveData || drive[0] != kDriveType || drive[1] < 'A' || drive[1] > 'Z' || drive[2] != ':' ||
        drive[3] != '\\')
        return false;
    std::u16string folder = {static_cast<char16_t>(drive[1]), u':', u'\\'};
    for (size_t i = 2; i < items.size(); ++i) {
        const Item& item = items[i];
        // The type, at least one character and the terminator.
        if (item[0] != kFolderType || item.size() < 5 || item.size() % 2 == 0 || item[item.size() - 1] != 0 ||
            item[item.size() - 2] != 0)
            return false;
        std::u16string name;
        for (size_t k = 1; k + 3 < item.size(); k += 2)
            name.push_back(static_cast<char16_t>(item[k] | item[k + 1] << 8));
        if (name.empty() || name.find_first_of(u"\\/", 0) != std::u16string::npos ||
            name.find(u'\0') != std::u16string::npos)
            return false;
        if (i > 2) folder += u'\\';
        folder += name;
    }
    path = folder;
    return true;
}

}  // namespace tz::shell

namespace {

template <typename Char>
BOOL CopyPath(const std::basic_string<Char>& path, Char* out) {
    if (path.size() >= MAX_PATH) {
        out[0] = 0;
        return FALSE;
    }
    std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(Char));
    return TRUE;
}

}  // namespace

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath) {
    if (pszPath == nullptr) return FALSE;
    std::u16string path;
    if (!tz::shell::PathOfItemList(pidl, path)) {
        pszPath[0] = 0;
        return FALSE;
    }
    return CopyPath(path, pszPath);
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR pszPath) {
    if (pszPath == nullptr) return FALSE;
    std::u16string path;
    if (!tz::shell::PathOfItemList(pidl, path)) {
        pszPath[0] = 0;
        return FALSE;
    }
    return CopyPath(tz::text::Utf16ToCp936(path), pszPath);
}

void ILFree(PIDLIST_RELATIVE pidl) { CoTaskMemFree(pidl); }
