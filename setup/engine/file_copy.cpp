// The file set moved between the installation package and the machine:
// the program folder, the printer driver directory and the system folder
// filled, and the same files and the model's INF copies removed again.
#include <string>
#include <vector>

#include "platform/machine/files.h"
#include "platform/process/modules.h"
#include "platform/profile/profile.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/driver.h"
#include "setup/engine/os_classify.h"
#include "setup/engine/program_folder.h"

namespace setup {
namespace {

constexpr const char* kWatermarkBitmaps[] = {"WaterMarkA4.bmp",      "WaterMarkA4_1200.bmp", "WaterMarkB5.bmp",
                                             "WaterMarkB5_1200.bmp", "WaterMarkC16K.bmp",    "WaterMarkC16K_1200.bmp"};
const char* const kToolsAndDocuments[] = {Ansi("TZ9050LB_精度校准工具.exe"), Ansi("TZ9050LB_精度校准样张.pdf"),
                                          Ansi("TZ9050LB_使用说明书.pdf"), "TZ9050LB_IP_Set.exe"};

// Copies a file of the package: 0 when it is copied, or when the package
// does not hold it (the tools that nothing here builds are left out, and a
// missing driver file is the spooler's to report); else the copy's error.
DWORD CopyFromPackage(const std::string& from, const std::string& to, BOOL failIfExists) {
    if (CopyFileA(from.c_str(), to.c_str(), failIfExists)) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (GetFileAttributesA(from.c_str()) == INVALID_FILE_ATTRIBUTES) return ERROR_SUCCESS;
    return error;
}

bool Found(const std::string& path) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

// The file-system redirection of the calling thread turned off on 64-bit
// Windows while the object lives, so the 32-bit wizard reaches the native
// system folder.
class NativeSystemFolder {
public:
    explicit NativeSystemFolder(BYTE osCode) {
        if (!Is64BitCode(osCode)) return;
        HMODULE kernel = GetModuleHandleA("Kernel32.dll");
        disable_ =
            reinterpret_cast<Toggle>(reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
        revert_ = reinterpret_cast<RevertFunction>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
        if (disable_ != nullptr && revert_ != nullptr) turnedOff_ = disable_(&oldValue_) != FALSE;
    }
    ~NativeSystemFolder() {
        if (turnedOff_) revert_(oldValue_);
    }
    NativeSystemFolder(const NativeSystemFolder&) = delete;
    NativeSystemFolder& operator=(const NativeSystemFolder&) = delete;

private:
    using Toggle = BOOL (*)(PVOID*);
    using RevertFunction = BOOL (*)(PVOID);
    Toggle disable_ = nullptr;
    RevertFunction revert_ = nullptr;
    PVOID oldValue_ = nullptr;
    bool turnedOff_ = false;
};

// The numbers n of the driver store's INFs "OEM<n>.INF" that name the
// build's model in their [Strings]: OEM_SCAN or OEM_PRINT for the USB build
// (its printer and its companion), OEM_PRINT for the network build. Every
// number Windows may have given them is looked at, 0 to 999, gaps or not.
std::vector<int> StoredModelInfs(int build, const std::string& windowsFolder) {
    std::vector<int> numbers;
    for (int n = 0; n <= 999; ++n) {
        const std::string inf = windowsFolder + "\\INF\\OEM" + std::to_string(n) + ".INF";
        HANDLE file = CreateFileA(inf.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(file);
        char scan[MAX_PATH] = {};
        char print[MAX_PATH] = {};
        GetPrivateProfileStringA("Strings", "OEM_SCAN", "Nothing", scan, MAX_PATH, inf.c_str());
        GetPrivateProfileStringA("Strings", "OEM_PRINT", "Nothing", print, MAX_PATH, inf.c_str());
        const bool ours = build == kUsbBuild ? tz::text::SameAsciiNoCase(scan, "KESTRO TZ9050LB SCAN") ||
                                                   tz::text::SameAsciiNoCase(print, "TZ9050LB")
                                             : tz::text::SameAsciiNoCase(print, "TZ9050LB_NET");
        if (ours) numbers.push_back(n);
    }
    return numbers;
}

}  // namespace

std::string ProgramFolderPath() {
    char programFiles[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles);
    return std::string(programFiles) + "\\KESTRO\\TZ9050LB";
}

std::string InProgramFolder(const std::string& file) { return ProgramFolderPath() + "\\" + file; }

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

int CPrintDriver::CopyDriverFiles(int build) {
    ShowStep(Ansi("正在复制驱动文件..."));
    PrepareNames(build);
    char sourceBase[MAX_PATH] = {};
    char driverDirectory[MAX_PATH] = {};
    if (const int error = GetDirectories(sourceBase, driverDirectory)) return error;
    if (!Found(driverDirectory)) CreateDirectoryA(driverDirectory, nullptr);

    const std::string programFolder = ProgramFolderPath();
    const std::string kestro = programFolder.substr(0, programFolder.rfind('\\'));
    if (!Found(kestro)) CreateDirectoryA(kestro.c_str(), nullptr);
    if (!Found(programFolder)) CreateDirectoryA(programFolder.c_str(), nullptr);
    // The program folder holds the status monitor that starts at every
    // log-on for every user, administrators too: Users get no write access
    // to it, only to the data files below.

    const std::string source(sourceBase);
    const std::string& buildFolder = build == kUsbBuild ? pcFolder : netFolder;
    struct Copy {
        std::string file;
        const std::string* folder;
        bool keepExisting = false;
    };
    std::vector<Copy> copies;
    if (build == kNetworkBuild) copies.push_back({"TZ9050LB_NET_GETIP.exe", &buildFolder});
    copies.push_back({settingsFile, &buildFolder});
    copies.push_back({build == kUsbBuild ? "TZ9050LB_EXEPrintLog.DLL" : "TZ9050LB_NET_EXEPrintLog.DLL", &buildFolder});
    // The database template, which the vendor setup library copies from here
    // and points the print log at when its folder dialog is cancelled. A
    // database that is there already may be that print log: it keeps its
    // records.
    copies.push_back({build == kUsbBuild ? "TZ9050LB_PLg.MDB" : "TZ9050LB_NET_PLg.MDB", &buildFolder, true});
    for (const char* bitmap : kWatermarkBitmaps) copies.push_back({bitmap, &companionFolder});
    for (const char* file : kToolsAndDocuments) copies.push_back({file, &companionFolder});
    copies.push_back({monitorProgramFile, &buildFolder});
    if (!fingerprintManagerFile.empty()) copies.push_back({fingerprintManagerFile, &companionFolder});
    for (const Copy& copy : copies) {
        const std::string from = source + "\\" + *copy.folder + "\\" + copy.file;
        const std::string to = programFolder + "\\" + copy.file;
        const DWORD error = CopyFromPackage(from, to, copy.keepExisting);
        if (error != ERROR_SUCCESS && !(copy.keepExisting && error == ERROR_FILE_EXISTS))
            return static_cast<int>(error);
        WaitPumping(100);
    }
    // The data that the programs of every logged-on user write.
    GrantUsersModifyAccess((programFolder + "\\" + settingsFile).c_str());
    for (const char* bitmap : kWatermarkBitmaps) GrantUsersModifyAccess((programFolder + "\\" + bitmap).c_str());

    struct DriverCopy {
        const std::string* file;
        int position;
        const std::string* folder;
    };
    const std::vector<DriverCopy> usbDriverFiles = {
        {&unidrvFile, 10, &osFolder},      {&unidrvUiFile, 12, &osFolder},     {&unidrvHelpFile, 14, &osFolder},
        {&resourceDllFile, 16, &osFolder}, {&renderPluginFile, 18, &osFolder}, {&uiPluginFile, 20, &osFolder},
        {&stdNamesFile, 24, &pcFolder},    {&driverDataFile, 30, &pcFolder},   {&driverIniFile, 32, &pcFolder},
        {&gpdFile, 34, &pcFolder}};
    const std::vector<DriverCopy> netDriverFiles = {
        {&unidrvFile, 10, &osFolder},      {&unidrvUiFile, 12, &osFolder},  {&unidrvHelpFile, 15, &osFolder},
        {&resourceDllFile, 17, &osFolder}, {&stdNamesFile, 20, &netFolder}, {&gpdFile, 22, &netFolder},
        {&driverIniFile, 25, &netFolder},  {&uiPluginFile, 27, &osFolder},  {&renderPluginFile, 30, &osFolder},
        {&driverDataFile, 33, &netFolder}};
    for (const DriverCopy& copy : build == kUsbBuild ? usbDriverFiles : netDriverFiles) {
        if (const int error =
                CopyWithProgress(sourceBase, copy.folder->c_str(), copy.file->c_str(), driverDirectory, copy.position))
            return error;
    }

    char systemFolder[MAX_PATH] = {};
    if (GetSystemDirectoryA(systemFolder, MAX_PATH) == 0) return static_cast<int>(GetLastError());
    const NativeSystemFolder native(osCode);
    for (const std::string* file : {&languageMonitorFile, &vendorLibraryFile}) {
        if (const int error = CopyWithProgress(sourceBase, osFolder.c_str(), file->c_str(), systemFolder, 62))
            return error;
    }
    return 0;
}

int CPrintDriver::CopyWithProgress(const char* sourceBase, const char* folder, const char* file, const char* target,
                                   int position) {
    const std::string from = std::string(sourceBase) + "\\" + folder + "\\" + file;
    const std::string to = std::string(target) + "\\" + file;
    const DWORD error = CopyFromPackage(from, to, FALSE);
    ShowDetails((Ansi("从:") + from).c_str(), (Ansi("到:") + to).c_str());
    ShowProgress(position);
    WaitPumping(100);
    return static_cast<int>(error);
}

int CPrintDriver::DeleteInstalledFiles(int build, const std::string& keptInf) {
    PrepareNames(build);

    char systemFolder[MAX_PATH] = {};
    if (GetSystemDirectoryA(systemFolder, MAX_PATH) == 0) return static_cast<int>(GetLastError());
    {
        const NativeSystemFolder native(osCode);
        RemoveFile((std::string(systemFolder) + "\\" + languageMonitorFile).c_str());
        RemoveFile((std::string(systemFolder) + "\\" + vendorLibraryFile).c_str());
    }

    char driverDirectory[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(driverDirectory), MAX_PATH, &needed))
        return static_cast<int>(GetLastError());
    std::vector<std::string> folders = {driverDirectory, std::string(driverDirectory) + "\\3"};
    if (build == kUsbBuild) folders.push_back(std::string(driverDirectory) + "\\Ousk_ktx318b0829");
    for (const std::string& folder : folders) {
        for (const std::string* file : {&stdNamesFile, &unidrvFile, &unidrvHelpFile, &unidrvUiFile, &resourceDllFile,
                                        &uiPluginFile, &renderPluginFile, &gpdFile, &driverIniFile, &driverDataFile})
            RemoveFile((folder + "\\" + *file).c_str());
    }

    const std::string programFolder = ProgramFolderPath();
    const std::string databaseFile = build == kUsbBuild ? "TZ9050LB_PLg.MDB" : "TZ9050LB_NET_PLg.MDB";
    // A print log here keeps its records (the vendor setup library points
    // the print log at the template here when its folder dialog is
    // cancelled, and a user may choose this folder): the database that the
    // settings file names, or one that was made a print log before, which
    // is hidden and system as every database put in place is (the template
    // copied from the package is neither).
    const std::string database = programFolder + "\\" + databaseFile;
    char printLog[MAX_PATH] = {};
    GetPrivateProfileStringA("FAX", "PrintLog", "", printLog, MAX_PATH, (programFolder + "\\" + settingsFile).c_str());
    const DWORD printLogMark = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD attributes = GetFileAttributesA(database.c_str());
    const bool keepDatabase = SameAnsiPath(printLog, database.c_str()) ||
                              (attributes != INVALID_FILE_ATTRIBUTES && (attributes & printLogMark) == printLogMark);
    std::vector<std::string> programFiles = {monitorProgramFile};
    if (!fingerprintManagerFile.empty()) programFiles.push_back(fingerprintManagerFile);
    programFiles.push_back(settingsFile);
    if (build == kUsbBuild) {
        programFiles.insert(programFiles.end(), {databaseFile, "TZ9050LB_EXEPrintLog.DLL"});
    } else {
        programFiles.insert(programFiles.end(),
                            {"TZ9050LB_NET_GETIP.exe", databaseFile, "TZ9050LB_NET_EXEPrintLog.DLL"});
    }
    for (const std::string& file : programFiles) {
        if (file == databaseFile && keepDatabase) continue;
        const std::string path = programFolder + "\\" + file;
        if (Found(path)) RemoveFile(path.c_str());
    }

    char windowsFolder[MAX_PATH] = {};
    if (GetWindowsDirectoryA(windowsFolder, MAX_PATH) == 0) return static_cast<int>(GetLastError());
    for (const int n : StoredModelInfs(build, windowsFolder)) {
        const std::string number = std::to_string(n);
        if (tz::text::SameAsciiNoCase("OEM" + number + ".INF", keptInf)) continue;
        RemoveFile((std::string(windowsFolder) + "\\INF\\OEM" + number + ".INF").c_str());
        RemoveFile((std::string(windowsFolder) + "\\INF\\OEM" + number + ".PNF").c_str());
    }
    return 0;
}

bool CPrintDriver::HasStoredModelInf(int build) {
    char windowsFolder[MAX_PATH] = {};
    return GetWindowsDirectoryA(windowsFolder, MAX_PATH) != 0 && !StoredModelInfs(build, windowsFolder).empty();
}

void CPrintDriver::RemoveFile(const char* path) {
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path);
}

}  // namespace setup
