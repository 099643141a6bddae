// The shell's folder query over the machine's folders.
#include "platform/shell/shell.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/machine/machine.h"
#include "platform/shell/known_folders.h"
#include "platform/process/image.h"
#include "platform/text/text.h"

namespace {

// Flags that may be or-ed into a folder id; only the create flag acts here.
constexpr int kFlagMask = 0xFF00;


// The folder's Windows path; empty for an id this machine does not know.
std::u16string Folder(int csidl) {
    switch (csidl) {
        // What the program sees: a 32-bit program on a 64-bit machine gets
        // the 32-bit folder; an x86 machine has only the one.
        case CSIDL_PROGRAM_FILES: return tz::process::IsWow64() ? u"C:\\Program Files (x86)" : u"C:\\Program Files";
        case CSIDL_PROGRAM_FILESX86: return tz::machine::ProgramFilesX86();
        case CSIDL_WINDOWS: return tz::machine::WindowsDirectory();
        case CSIDL_SYSTEM: return tz::machine::SystemDirectory();
        case CSIDL_PROGRAMS: return tz::shell::ProgramsFolder();
        default: return u"";
    }
}

// The folder for the id with its flags; creates it when asked to.
HRESULT Resolve(int csidl, std::u16string& folder) {
    if (const DWORD error = tz::fault::Take("SHGetFolderPath")) return HRESULT_FROM_WIN32(error);
    folder = Folder(csidl & ~kFlagMask);
    if (folder.empty()) return E_INVALIDARG;
    if (csidl & CSIDL_FLAG_CREATE) {
        const std::string host = tz::machine::HostPath(folder);
        struct stat st;
        // MakeParentDirs makes the parents of the last component: "dir/" makes dir.
        if (host.empty() || !tz::machine::MakeParentDirs(host + "/") || ::stat(host.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    return S_OK;
}

template <typename Char>
HRESULT CopyPath(HRESULT hr, const std::basic_string<Char>& path, Char* out) {
    if (FAILED(hr)) {
        out[0] = 0;
        return hr;
    }
    if (path.size() >= MAX_PATH) {
        out[0] = 0;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(Char));
    return S_OK;
}

}  // namespace

HRESULT SHGetFolderPathW(void* /*hwnd*/, int csidl, HANDLE /*hToken*/, DWORD /*dwFlags*/, LPWSTR pszPath) {
    if (pszPath == nullptr) return E_INVALIDARG;
    std::u16string folder;
    const HRESULT hr = Resolve(csidl, folder);
    return CopyPath(hr, folder, pszPath);
}

HRESULT SHGetFolderPathA(void* /*hwnd*/, int csidl, HANDLE /*hToken*/, DWORD /*dwFlags*/, LPSTR pszPath) {
    if (pszPath == nullptr) return E_INVALIDARG;
    std::u16string folder;
    const HRESULT hr = Resolve(csidl, folder);
    return CopyPath(hr, tz::text::Utf16ToCp936(folder), pszPath);
}
