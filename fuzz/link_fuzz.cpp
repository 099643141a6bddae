// Fuzzes the shell link's reading of a .lnk file, which comes from wherever
// a shortcut comes from: the bytes are loaded through IPersistFile::Load,
// every item is read back, and a link that loads must save and load again
// with the same items.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/runtime.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/shell/shell_link.h"

namespace {

// Temporary machine root made in LLVMFuzzerInitialize and removed at exit. Its removal errors are
// ignored.
std::string g_root;

void RemoveRoot() {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

// The defaulted == compares every field, which is how a link that was saved and loaded again is
// checked against the first load.
struct Items {
    std::u16string path, description, workingDirectory, arguments, iconPath;
    int iconIndex = 0;
    int showCmd = 0;
    WORD hotkey = 0;
    bool operator==(const Items&) const = default;
};

// Calls one of the link's text getters through a member pointer into a 0x10000-character buffer.
// It aborts when the getter fails and returns the text up to its first NUL. The static buffer is
// reused on every call.
std::u16string Text(HRESULT (IShellLinkW::*get)(LPWSTR, int), IShellLinkW* link) {
    static WCHAR buffer[0x10000];
    if (FAILED((link->*get)(buffer, static_cast<int>(std::size(buffer))))) std::abort();
    return buffer;
}

Items Read(IShellLinkW* link) {
    Items items;
    static WCHAR buffer[0x10000];
    // Sized to the 592 bytes of WIN32_FIND_DATAW, which GetPath fills.
    static BYTE findData[592];
    if (FAILED(link->GetPath(buffer, static_cast<int>(std::size(buffer)),
                             reinterpret_cast<WIN32_FIND_DATAW*>(findData), 0)))
        std::abort();
    items.path = buffer;
    items.description = Text(&IShellLinkW::GetDescription, link);
    items.workingDirectory = Text(&IShellLinkW::GetWorkingDirectory, link);
    items.arguments = Text(&IShellLinkW::GetArguments, link);
    if (FAILED(link->GetIconLocation(buffer, static_cast<int>(std::size(buffer)), &items.iconIndex))) std::abort();
    items.iconPath = buffer;
    // The show command and hotkey results are not checked, so a failure there keeps the defaults
    // of 0.
    link->GetShowCmd(&items.showCmd);
    link->GetHotkey(&items.hotkey);
    PIDLIST_ABSOLUTE list = nullptr;
    // The item list is turned into a path only to exercise it. The path is not kept or compared.
    if (SUCCEEDED(link->GetIDList(&list)) && list != nullptr) {
        WCHAR path[MAX_PATH];
        SHGetPathFromIDListW(list, path);
        ILFree(list);
    }
    return items;
}

IShellLinkW* NewLink() {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        std::abort();
    return link;
}

IPersistFile* FileOf(IShellLinkW* link) {
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) std::abort();
    return file;
}

}  // namespace

// Runs once before any input: it makes a temporary root, provisions a machine in it and starts
// COM. Removal of the root is registered for exit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/tz9050lb-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    g_root = pattern;
    tz::machine::SetRoot(g_root);
    if (!tz::provision::ProvisionMachine()) std::abort();
    if (FAILED(CoInitialize(nullptr))) std::abort();
    std::atexit(RemoveRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string input = u"C:\\input.lnk", again = u"C:\\again.lnk";
    if (!tz::machine::WriteFileAtomic(tz::machine::HostPath(input),
                                      std::string(reinterpret_cast<const char*>(data), size)))
        std::abort();
    IShellLinkW* link = NewLink();
    IPersistFile* file = FileOf(link);
    // A load that fails only means the bytes are not a link, and the input is done. A link that
    // loads must also save, reload and read back the same items, or the run aborts.
    if (SUCCEEDED(file->Load(input.c_str(), STGM_READ))) {
        const Items loaded = Read(link);
        // TRUE makes again.lnk the first link's current file.
        if (FAILED(file->Save(again.c_str(), TRUE))) std::abort();
        IShellLinkW* second = NewLink();
        IPersistFile* secondFile = FileOf(second);
        if (FAILED(secondFile->Load(again.c_str(), STGM_READ))) std::abort();
        if (!(Read(second) == loaded)) {
            std::fprintf(stderr, "link_fuzz: a saved link reads back otherwise\n");
            std::abort();
        }
        secondFile->Release();
        second->Release();
    }
    file->Release();
    link->Release();
    return 0;
}
