// The folder browser: its template, the tree of the machine's drives and
// folders, the typed path, and the answer as an item list.
#include "platform/shell/folder_browser.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/beneath.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"

namespace tz::shell {
namespace {

// The template's resource id; it is registered under ThisModule(), so it cannot meet another
// module's template numbered 1.
constexpr WORD kBrowseTemplate = 1;
// Browse answers null for any flag outside this set, so a caller asking for anything more gets no
// dialog rather than a different one.
constexpr UINT kAcceptedFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE |
                                BIF_NONEWFOLDERBUTTON | BIF_UAHINT;
constexpr char16_t kComputerName[] = u"计算机";
constexpr char16_t kCaption[] = u"浏览文件夹";

// The module under which the browser's template is registered.
HINSTANCE ThisModule() {
    // The address of this static gives the module a handle that no other module shares; it is
    // never dereferenced as a module.
    static int anchor;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

// Registered for every browse, so that it is there also after the window
// model forgot its templates.
void RegisterBrowseTemplate() {
    using tz::user::DialogItem;
    // Registering anew on each browse costs little and keeps DialogBoxParamW able to find the
    // template by module and id.
    tz::user::RegisterDialogTemplate(
        ThisModule(),
        {kBrowseTemplate, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, kCaption, 0, 0, 230, 226,
         u"MS Shell Dlg", 8,
         {
             DialogItem{kBrowseTitle, u"Static", SS_LEFT, u"", 10, 8, 210, 24},
             DialogItem{kBrowseTree, u"SysTreeView32",
                        TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP,
                        u"", 10, 34, 210, 142},
             DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"文件夹(&F):", 10, 185, 42, 9},
             DialogItem{kBrowseEdit, u"Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, u"", 54, 183, 166, 13},
             DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"确定", 116, 205, 50, 14},
             DialogItem{IDCANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"取消", 170, 205, 50, 14},
         }});
}

// ASCII letters only; every other unit, CJK included, passes through unchanged.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Orders by ASCII-uppercased units, then by length, then by the raw units, so names equal apart
// from case still get a fixed order: "ABC" comes before "abc" because 'A' (65) is below 'a' (97).
bool LessIgnoringCase(const std::u16string& a, const std::u16string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
    return a.size() < b.size() || (a.size() == b.size() && a < b);
}

// The machine's drives: the root's folders named by one letter.
std::vector<char16_t> Drives() {
    std::vector<char16_t> drives;
    const std::string root = tz::machine::Root();
    DIR* d = root.empty() ? nullptr : ::opendir(root.c_str());
    if (d == nullptr) return drives;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != 1) continue;
        // A folder named "c" and one named "C" both become drive C; the sort and unique below
        // leave one entry.
        const char16_t letter = Upper(static_cast<char16_t>(static_cast<unsigned char>(name[0])));
        struct stat st;
        // lstat does not follow a link, so a one-letter link to a folder is not taken as a drive.
        if (letter >= u'A' && letter <= u'Z' && ::lstat((root + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            drives.push_back(letter);
    }
    ::closedir(d);
    std::sort(drives.begin(), drives.end());
    drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
    return drives;
}

// The folders in a folder of the machine, sorted as the shell lists them.
// Links are not folders of the machine and are left out.
std::vector<std::u16string> Subfolders(const std::u16string& folder) {
    std::vector<std::u16string> names;
    const std::string host = tz::machine::HostPath(folder);
    DIR* d = host.empty() ? nullptr : ::opendir(host.c_str());
    if (d == nullptr) return names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // Entries whose stat fails or that are not folders are skipped silently.
        if (tz::machine::beneath::Stat(host + "/" + name, st, false) == 0 && S_ISDIR(st.st_mode))
            names.push_back(tz::text::Utf8ToUtf16(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

std::u16string DriveName(char16_t letter) { return u"本地磁盘 (" + std::u16string(1, letter) + u":)"; }

bool IsFolder(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An absolute path with "." and ".." worked out and one backslash between
// names ("D:\", "D:\Logs"); empty when ".." would leave the drive.
std::u16string Normalized(const std::u16string& path) {
    std::vector<std::u16string> names;
    // Starts past the drive letter and colon; callers pass paths that begin "X:".
    size_t pos = 2;
    // The test is <= so the last name, which has no separator after it, is still taken when end
    // becomes path.size().
    while (pos <= path.size()) {
        size_t end = path.find_first_of(u"\\/", pos);
        if (end == std::u16string::npos) end = path.size();
        const std::u16string name = path.substr(pos, end - pos);
        pos = end + 1;
        // Doubled separators and "." add nothing: "D:\\\\a\\.\\b" gives "D:\\a\\b".
        if (name.empty() || name == u".") continue;
        if (name == u"..") {
            // ".." above the drive's root makes the whole path invalid rather than staying at the
            // root: "D:\\.." gives an empty result.
            if (names.empty()) return u"";
            names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    std::u16string out = {Upper(path[0]), u':', u'\\'};
    for (size_t i = 0; i < names.size(); ++i) out += (i > 0 ? u"\\" : u"") + names[i];
    return out;
}

// The existing folder's path as the machine spells its names.
std::u16string MachineSpelling(const std::u16string& path) {
    const std::string root = tz::machine::Root();
    const std::string host = tz::machine::HostPath(path);
    // A host path not below the root, or the root itself, cannot be turned back into a drive path,
    // so the input is returned as it was.
    if (host.size() <= root.size() + 1 || host.compare(0, root.size() + 1, root + "/") != 0) return path;
    const std::u16string inside = tz::text::Utf8ToUtf16(host.substr(root.size() + 1));
    // The first character of the inside path is the drive folder's one letter; the names after
    // each "/" follow, joined by backslashes, so "d/Logs/Old" gives "D:\\Logs\\Old".
    std::u16string out = {Upper(inside[0]), u':', u'\\'};
    size_t pos = inside.find(u'/');
    bool first = true;
    while (pos != std::u16string::npos) {
        const size_t end = inside.find(u'/', pos + 1);
        const std::u16string name = inside.substr(pos + 1, end == std::u16string::npos ? end : end - pos - 1);
        if (!name.empty()) {
            out += (first ? u"" : u"\\") + name;
            first = false;
        }
        pos = end;
    }
    return out;
}

// What a tree item names: the computer, or a folder (a drive's root too).
struct Place {
    bool computer = false;
    std::u16string path;
    std::u16string name;
    // Set by Fill so a place's children are inserted at most once, however often it is selected.
    bool filled = false;
    HTREEITEM item = nullptr;
};

struct Browser {
    UINT flags = 0;
    std::u16string title;
    Place root;
    // The index of a place here is the lParam of its tree item; index 0 is always the root, since
    // Init adds it first.
    std::vector<Place> places;  // by the tree items' lParam
    PIDLIST_ABSOLUTE answer = nullptr;
    std::u16string answerName;
};

Browser* BrowserOf(HWND dlg) { return reinterpret_cast<Browser*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

HWND Tree(HWND dlg) { return GetDlgItem(dlg, kBrowseTree); }

size_t AddPlace(HWND dlg, Browser& b, Place place, HTREEITEM parent) {
    // The index is taken before push_back, so it equals the new place's position in places.
    const size_t index = b.places.size();
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = place.name.data();
    ins.item.lParam = static_cast<LPARAM>(index);
    place.item = reinterpret_cast<HTREEITEM>(SendMessageW(Tree(dlg), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    b.places.push_back(std::move(place));
    return index;
}

// Adds the place's drives or folders below it, once.
void Fill(HWND dlg, Browser& b, size_t index) {
    // Places are reached by index throughout, not by reference, because AddPlace's push_back can
    // move the vector's elements.
    if (b.places[index].filled) return;
    b.places[index].filled = true;
    const HTREEITEM parent = b.places[index].item;
    if (b.places[index].computer) {
        for (char16_t letter : Drives()) {
            Place drive;
            drive.path = {letter, u':', u'\\'};
            drive.name = DriveName(letter);
            AddPlace(dlg, b, std::move(drive), parent);
        }
    } else {
        // Copied by value so it stays valid while sub-places are appended.
        const std::u16string folder = b.places[index].path;
        for (const std::u16string& name : Subfolders(folder)) {
            Place sub;
            // A drive's root already ends in a backslash ("D:\\" + "Logs"); deeper folders need
            // one added ("D:\\Logs" + "\\" + "Old").
            sub.path = folder.back() == u'\\' ? folder + name : folder + u"\\" + name;
            sub.name = name;
            AddPlace(dlg, b, std::move(sub), parent);
        }
    }
    SendMessageW(Tree(dlg), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
}

// The selected place; the root when nothing is selected.
size_t Selected(HWND dlg) {
    const auto item = SendMessageW(Tree(dlg), TVM_GETNEXTITEM, TVGN_CARET, 0);
    // No caret item counts as the root, place 0.
    if (item == 0) return 0;
    TVITEMW tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = reinterpret_cast<HTREEITEM>(item);
    SendMessageW(Tree(dlg), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return static_cast<size_t>(tv.lParam);
}

void OnSelected(HWND dlg, Browser& b, size_t index) {
    Fill(dlg, b, index);
    const Place& place = b.places[index];
    // Putting the place's name in the edit is what lets Confirm tell an untouched edit from a
    // typed path.
    SetDlgItemTextW(dlg, kBrowseEdit, place.name.c_str());
    // With BIF_RETURNONLYFSDIRS the computer is no folder, so OK is disabled while it is selected.
    if (b.flags & BIF_RETURNONLYFSDIRS) EnableWindow(GetDlgItem(dlg, IDOK), place.computer ? FALSE : TRUE);
}

// Called once from WM_INITDIALOG, after the Browser pointer is stored, so the notifications sent
// here already find it.
void Init(HWND dlg, Browser& b) {
    SetDlgItemTextW(dlg, kBrowseTitle, b.title.c_str());
    const size_t root = AddPlace(dlg, b, b.root, TVI_ROOT);
    Fill(dlg, b, root);
    // A sensible depth from the start: the computer shows each drive's
    // folders.
    if (b.places[root].computer)
        for (size_t i = root + 1, n = b.places.size(); i < n; ++i) Fill(dlg, b, i);
    // Its notification fills the edit and sets OK, as a user's choice does.
    SendMessageW(Tree(dlg), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b.places[root].item));
}

std::u16string EditText(HWND dlg) {
    HWND edit = GetDlgItem(dlg, kBrowseEdit);
    // One extra unit makes room for the terminator GetWindowTextW writes; the string is then cut
    // to the count it reports.
    std::u16string s(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, u'\0');
    s.resize(static_cast<size_t>(GetWindowTextW(edit, s.data(), static_cast<int>(s.size()))));
    const size_t first = s.find_first_not_of(u" \t");
    if (first == std::u16string::npos) return u"";
    // Leading and trailing spaces and tabs are trimmed; text of only blanks yields empty, which
    // Confirm treats as no typing.
    return s.substr(first, s.find_last_not_of(u" \t") - first + 1);
}

// The folder that the typed text names, or empty when it names none.
std::u16string TypedFolder(const Place& selected, const std::u16string& typed) {
    std::u16string path;
    // A drive path: "D:" alone becomes "D:\\"; "D:Logs", relative to a drive, is refused because
    // the third character must be a separator.
    if (typed.size() >= 2 && typed[1] == u':') {
        path = typed.size() == 2 ? typed + u"\\" : typed;
        if (path[2] != u'\\' && path[2] != u'/') return u"";
    } else if (!selected.computer) {
        // A name within the selected folder, or from its drive's root.
        const bool fromRoot = typed[0] == u'\\' || typed[0] == u'/';
        // A leading separator keeps only the selected drive ("D:") before the typed text;
        // otherwise the text is taken relative to the selected folder.
        path = fromRoot ? selected.path.substr(0, 2) + typed : selected.path + u"\\" + typed;
    } else {
        // With the computer selected there is no folder to be relative to.
        return u"";
    }
    const char16_t letter = Upper(path[0]);
    // Refuses paths whose first character is not a letter, such as "1:\\x".
    if (letter < u'A' || letter > u'Z') return u"";
    path = Normalized(path);
    if (path.empty() || !IsFolder(path)) return u"";
    // The answer uses the machine's spelling of the names, not the typed spelling.
    return MachineSpelling(path);
}

std::u16string NameOf(const std::u16string& folder) {
    // A drive root such as "D:\\" has three units and is named as the tree names drives.
    if (folder.size() <= 3) return DriveName(Upper(folder[0]));
    return folder.substr(folder.find_last_of(u'\\') + 1);
}

void Confirm(HWND dlg, Browser& b) {
    const size_t index = Selected(dlg);
    const Place& selected = b.places[index];
    const std::u16string typed = EditText(dlg);
    // Text equal to the selection's name means the user left the edit as OnSelected filled it, so
    // the selection is the answer.
    if (!typed.empty() && typed != selected.name) {
        const std::u16string folder = TypedFolder(selected, typed);
        if (folder.empty()) {
            const std::u16string text = u"找不到文件夹“" + typed + u"”。\n请输入一个已有文件夹的路径，或在列表中选择文件夹。";
            MessageBoxW(dlg, text.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
            // Returning without EndDialog keeps the dialog open for another try.
            return;
        }
        b.answer = PathItemList(folder);
        b.answerName = NameOf(folder);
    } else {
        // Keeps the dialog open when the computer is chosen but only file-system folders may be
        // returned.
        if (selected.computer && (b.flags & BIF_RETURNONLYFSDIRS)) return;
        b.answer = selected.computer ? ComputerItemList() : PathItemList(selected.path);
        b.answerName = selected.name;
    }
    EndDialog(dlg, IDOK);
}

INT_PTR BrowseProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the Browser; the other branches answer FALSE while it is.
    Browser* b = BrowserOf(dlg);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        Init(dlg, *reinterpret_cast<Browser*>(lParam));
        return TRUE;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Only selection changes of the tree matter; other notifications take the default
        // handling.
        if (!b || hdr->idFrom != static_cast<UINT_PTR>(kBrowseTree) || hdr->code != TVN_SELCHANGEDW) return FALSE;
        const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
        // The new item's lParam is its index in places.
        if (nm->itemNew.hItem) OnSelected(dlg, *b, static_cast<size_t>(nm->itemNew.lParam));
        return TRUE;
    }
    case WM_COMMAND:
        if (!b || HIWORD(wParam) != BN_CLICKED) return FALSE;
        if (LOWORD(wParam) == IDOK) {
            Confirm(dlg, *b);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The root of the tree from pidlRoot; false for a root this shell cannot show.
bool RootOf(PCIDLIST_ABSOLUTE list, Place& root) {
    // A null list, or one with no path that is the computer's, roots the tree at the computer; any
    // other pathless list cannot be shown.
    root = Place{};
    std::u16string path;
    if (list == nullptr || !PathOfItemList(list, path)) {
        if (list != nullptr && !IsComputerItemList(list)) return false;
        root.computer = true;
        root.name = kComputerName;
        return true;
    }
    path = Normalized(path);
    // A path root must normalize and exist as a folder, or Browse answers null without showing a
    // dialog.
    if (path.empty() || !IsFolder(path)) return false;
    root.path = MachineSpelling(path);
    root.name = NameOf(root.path);
    return true;
}

// Runs the browser; the answer, or NULL, with the answer's name.
PIDLIST_ABSOLUTE Browse(HWND owner, PCIDLIST_ABSOLUTE pidlRoot, const std::u16string& title, UINT flags,
                        BFFCALLBACK callback, std::u16string& name) {
    // A callback is refused outright, as are unaccepted flags.
    if ((flags & ~kAcceptedFlags) || callback != nullptr) return nullptr;
    Browser b;
    b.flags = flags;
    b.title = title;
    if (!RootOf(pidlRoot, b.root)) return nullptr;
    RegisterBrowseTemplate();
    const INT_PTR result = DialogBoxParamW(ThisModule(), MAKEINTRESOURCEW(kBrowseTemplate), owner, BrowseProc,
                                           reinterpret_cast<LPARAM>(&b));
    // Cancel, or a dialog that fails, answers null; an answer set before is released so it is not
    // lost.
    if (result != IDOK) {
        ILFree(b.answer);
        return nullptr;
    }
    // name is written only on success; the caller leaves its display buffer untouched otherwise.
    name = b.answerName;
    return b.answer;
}

}  // namespace
}  // namespace tz::shell

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW lpbi) {
    if (lpbi == nullptr) return nullptr;
    std::u16string name;
    PIDLIST_ABSOLUTE answer = tz::shell::Browse(lpbi->hwndOwner, lpbi->pidlRoot, lpbi->lpszTitle ? lpbi->lpszTitle : u"",
                                                lpbi->ulFlags, lpbi->lpfn, name);
    if (answer == nullptr) return nullptr;
    if (lpbi->pszDisplayName != nullptr) {
        // At most MAX_PATH - 1 units are copied, leaving room for the terminator.
        const size_t n = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
        std::memcpy(lpbi->pszDisplayName, name.data(), n * sizeof(WCHAR));
        lpbi->pszDisplayName[n] = 0;
    }
    // The selected item's image index is always reported as 0.
    lpbi->iImage = 0;
    return answer;
}

PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA lpbi) {
    if (lpbi == nullptr) return nullptr;
    std::u16string name;
    PIDLIST_ABSOLUTE answer =
        tz::shell::Browse(lpbi->hwndOwner, lpbi->pidlRoot, tz::text::Cp936ToUtf16(lpbi->lpszTitle ? lpbi->lpszTitle : ""),
                          lpbi->ulFlags, lpbi->lpfn, name);
    if (answer == nullptr) return nullptr;
    if (lpbi->pszDisplayName != nullptr) {
        // Whole characters, as many as fit.
        std::string narrow = tz::text::Utf16ToCp936(name);
        // Drops trailing UTF-16 units until the narrow form and its terminator fit in MAX_PATH
        // bytes; since a Chinese character takes two bytes in code page 936, a 261-byte form loses
        // characters until it is 259 bytes or fewer.
        while (narrow.size() >= MAX_PATH && !name.empty()) {
            name.pop_back();
            narrow = tz::text::Utf16ToCp936(name);
        }
        // The size plus one copies the terminator that c_str supplies.
        std::memcpy(lpbi->pszDisplayName, narrow.c_str(), narrow.size() + 1);
    }
    lpbi->iImage = 0;
    return answer;
}
