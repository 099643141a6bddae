// The Start-menu group TZ9050LB of the account that runs the wizard: the
// status monitor's shortcut of each build, and the shortcuts of the tools
// and documents that the package puts into the program folder.
#include <string>

#include "platform/com/runtime.h"
#include "platform/machine/files.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_link.h"
#include "platform/text/text.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/driver.h"
#include "setup/engine/program_folder.h"

namespace setup {
namespace {

// Program-folder files that each get a Start-menu link when present, and that RemoveToolShortcuts
// deletes from the program folder together with their links; the names wrapped in Ansi carry
// Chinese text, the others are plain.
const char* const kTools[] = {Ansi("TZ9050LB_精度校准工具.exe"), Ansi("TZ9050LB_精度校准样张.pdf"),
                              Ansi("TZ9050LB_使用说明书.pdf"), "TZ9050LB_IP_Set.exe", Ansi("指纹管理软件.exe")};
// These bitmaps get no link; RemoveToolShortcuts deletes them from the program folder along with
// the tools.
constexpr const char* kWatermarkBitmaps[] = {"WaterMarkA4.bmp",      "WaterMarkA4_1200.bmp", "WaterMarkB5.bmp",
                                             "WaterMarkB5_1200.bmp", "WaterMarkC16K.bmp",    "WaterMarkC16K_1200.bmp"};

// The group folder G below the user's Programs folder; empty when the
// Programs folder cannot be read (then nothing is created or deleted).
std::string GroupFolder() {
    // The per-user Programs path comes from Explorer's Shell Folders value. The key is closed
    // before the status is checked, so every path out releases it. Example: a Programs value of
    // X\Programs gives X\Programs\TZ9050LB.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    char programs[MAX_PATH] = {};
    DWORD size = sizeof programs;
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExA(key, "Programs", nullptr, &type, reinterpret_cast<LPBYTE>(programs), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || programs[0] == '\0') return "";
    return std::string(programs) + "\\TZ9050LB";
}

// A target "exists" when it can be opened for reading.
bool Exists(const std::string& path) {
    // Share mode 0 means that a target another process holds open also fails to open. Such a
    // target counts as missing and gets no link.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Any build other than kUsbBuild gets the NET name. CreateMonitorShortcut and
// RemoveMonitorShortcut both take the name from here, so the link removed always matches the one
// created.
const char* MonitorShortcutName(int build) {
    return build == kUsbBuild ? Ansi("TZ9050LB状态监视") : Ansi("TZ9050LB_NET状态监视");
}

const char* MonitorProgram(int build) { return build == kUsbBuild ? "TZ9050LB_PSM.EXE" : "TZ9050LB_NET_PSM.EXE"; }

}  // namespace

HRESULT CPrintDriver::CreateShellLink(const char* target, const char* linkFile, const char* description) {
    // COM is set up and released around each link, so callers need no COM setup of their own.
    // IPersistFile::Save takes a wide path, so the ANSI link path is widened with the system code
    // page. Every caller passes the link's name as its description.
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link));
    if (SUCCEEDED(result)) {
        IPersistFile* file = nullptr;
        result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(result)) {
            result = link->SetPath(target);
            result = link->SetDescription(description);
            WCHAR widePath[MAX_PATH] = {};
            MultiByteToWideChar(CP_ACP, 0, linkFile, -1, widePath, MAX_PATH);
            result = file->Save(widePath, TRUE);
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return result;
}

void CPrintDriver::CreateToolShortcuts() {
    const std::string group = GroupFolder();
    if (group.empty()) return;
    // Creating a group that is already there fails quietly, and the links are still saved into it.
    CreateDirectoryA(group.c_str(), nullptr);
    for (const char* tool : kTools) {
        const std::string target = InProgramFolder(tool);
        if (!Exists(target)) continue;
        // The link keeps the tool's extension: "TZ9050LB_IP_Set.exe.lnk".
        CreateShellLink(target.c_str(), (group + "\\" + tool + ".lnk").c_str(), tool);
    }
}

void CPrintDriver::CreateMonitorShortcut(int build) {
    const std::string group = GroupFolder();
    if (group.empty()) return;
    CreateDirectoryA(group.c_str(), nullptr);
    const std::string target = InProgramFolder(MonitorProgram(build));
    if (!Exists(target)) return;
    const char* name = MonitorShortcutName(build);
    CreateShellLink(target.c_str(), (group + "\\" + name + ".lnk").c_str(), name);
}

void CPrintDriver::RemoveMonitorShortcut(int build) {
    const std::string group = GroupFolder();
    if (group.empty()) return;
    // Only this build's monitor link is deleted; the group folder stays, since the tool links may
    // still be in it.
    DeleteFileA((group + "\\" + MonitorShortcutName(build) + ".lnk").c_str());
}

void CPrintDriver::RemoveToolShortcuts() {
    const std::string group = GroupFolder();
    if (group.empty()) return;
    for (const char* tool : kTools) DeleteFileA((group + "\\" + tool + ".lnk").c_str());
    // Fails quietly while the other build's status monitor link is there.
    RemoveDirectoryA(group.c_str());
    std::vector<const char*> files(std::begin(kTools), std::end(kTools));
    files.insert(files.end(), std::begin(kWatermarkBitmaps), std::end(kWatermarkBitmaps));
    for (const char* file : files) {
        const std::string path = InProgramFolder(file);
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(path.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) continue;
        FindClose(find);
        // FindFirstFileA serves only as an existence test. Attributes are reset to normal first so
        // that a read-only file can still be deleted.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

}  // namespace setup
