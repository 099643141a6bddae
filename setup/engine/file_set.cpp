// The print driver installer's view of the running system and of its file
// set: the OS code, the admission test, the two directories every step
// starts from, and the names and DRIVER_INFO_3 of each build.
#include <cstring>

#include "platform/machine/files.h"
#include "platform/process/current_directory.h"
#include "platform/process/system_info.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/driver.h"
#include "setup/engine/os_classify.h"

namespace setup {
namespace {

// A USB build file name in the other build: "_NET" inserted after the model
// ("TZ9050LB_DRV.DLL" → "TZ9050LB_NET_DRV.DLL").
std::string ForBuild(int build, const char* usbName) {
    std::string name = usbName;
    if (build == kNetworkBuild) name.insert(std::strlen("TZ9050LB"), "_NET");
    return name;
}

bool QueryVersion(OSVERSIONINFOA& version) {
    version = {};
    version.dwOSVersionInfoSize = sizeof version;  // 148 bytes
    return GetVersionExA(&version) != FALSE;
}

}  // namespace

CPrintDriver::CPrintDriver() = default;
CPrintDriver::~CPrintDriver() = default;

void CPrintDriver::ClassifyOs() {
    const WORD architecture = ProcessorArchitecture();
    OSVERSIONINFOA version;
    if (!QueryVersion(version)) return;
    osCode = ClassifyVersion(osCode, version.dwMajorVersion, version.dwMinorVersion, architecture, false);
}

int CPrintDriver::CheckOsVersion() { return setup::CheckOsVersion(); }

int CPrintDriver::GetDirectories(char* sourceBase, char* driverDirectory) {
    if (GetCurrentDirectoryA(MAX_PATH, sourceBase) == 0) return static_cast<int>(GetLastError());
    // A drive root ("D:\") loses its backslash, so that "%s\%s" paths do not
    // double it.
    if (std::strlen(sourceBase) == 3) sourceBase[2] = '\0';
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(driverDirectory), MAX_PATH, &needed))
        return static_cast<int>(GetLastError());
    return 0;
}

int CPrintDriver::PrepareNames(int build) {
    char sourceBase[MAX_PATH] = {};
    char driverDirectory[MAX_PATH] = {};
    if (GetDirectories(sourceBase, driverDirectory) != 0) return 0;

    driverInfo = {};
    driverInfo.cVersion = 3;
    driverStrings = {};
    fingerprintManagerFile.clear();

    if (build == kUsbBuild) {
        printerName = driverName = "TZ9050LB";
        pcFolder = "pc";
        companionFolder = "file";
    } else if (build == kNetworkBuild) {
        printerName = driverName = "TZ9050LB_NET";
        netFolder = "net";
        companionFolder = "file";
    } else {
        return 1;
    }

    // The classification again, with version 5.2 told apart by architecture;
    // a failed version query counts as code 5.
    const WORD architecture = ProcessorArchitecture();
    OSVERSIONINFOA version;
    if (QueryVersion(version))
        osCode = ClassifyVersion(osCode, version.dwMajorVersion, version.dwMinorVersion, architecture, true);
    else
        osCode = 5;

    const std::string& buildFolder = build == kUsbBuild ? pcFolder : netFolder;
    const char* subfolder = OsSubfolder(osCode);
    const char* environment = EnvironmentOf(osCode);
    std::string* const names[] = {&unidrvFile,         &unidrvUiFile,   &unidrvHelpFile,      &resourceDllFile,
                                  &stdNamesFile,       &driverDataFile, &renderPluginFile,    &uiPluginFile,
                                  &driverIniFile,      &gpdFile,        &languageMonitorFile, &vendorLibraryFile,
                                  &monitorProgramFile, &settingsFile};
    osFolder.clear();
    for (std::string* name : names) name->clear();
    if (subfolder != nullptr) {
        osFolder = buildFolder + "\\" + subfolder;
        unidrvFile = ForBuild(build, "TZ9050LB_UNIDRV.DLL");
        unidrvUiFile = ForBuild(build, "TZ9050LB_UNIDRVUI.DLL");
        unidrvHelpFile = ForBuild(build, "TZ9050LB_UNIDRV.HLP");
        resourceDllFile = ForBuild(build, "TZ9050LB_UNIRES.DLL");
        stdNamesFile = ForBuild(build, "TZ9050LB_STDNAMES.GPD");
        driverDataFile = ForBuild(build, "TZ9050LB_RES.DAT");
        renderPluginFile = ForBuild(build, "TZ9050LB_DRV.DLL");
        uiPluginFile = ForBuild(build, "TZ9050LB_PUI.DLL");
        driverIniFile = ForBuild(build, "TZ9050LB_DRV.INI");
        gpdFile = ForBuild(build, "TZ9050LB_DRV.GPD");
        languageMonitorFile = ForBuild(build, "TZ9050LB_PLM.DLL");
        vendorLibraryFile = ForBuild(build, "TZ9050LB_VND.DLL");
        monitorProgramFile = ForBuild(build, "TZ9050LB_PSM.EXE");
        settingsFile = ForBuild(build, "TZ9050LB_SMD.DAT");
        // The same name in both builds.
        if (osCode == 13) fingerprintManagerFile = Ansi("指纹管理软件.exe");
    }

    if (build == kUsbBuild) pnpInstallerPath = std::string(sourceBase) + "\\" + osFolder + "\\Quendra.exe";

    // DRIVER_INFO_3: the four paths in the driver directory, the dependent
    // files as bare names each ended by a zero byte, the list by one more.
    const std::string directory = std::string(driverDirectory) + "\\";
    driverStrings.name = driverName;
    driverStrings.environment = environment != nullptr ? environment : "";
    driverStrings.driverPath = directory + unidrvFile;
    driverStrings.dataFile = directory + gpdFile;
    driverStrings.configFile = directory + unidrvUiFile;
    driverStrings.helpFile = directory + unidrvHelpFile;
    for (const std::string* dependent :
         {&resourceDllFile, &stdNamesFile, &driverDataFile, &renderPluginFile, &uiPluginFile, &driverIniFile}) {
        driverStrings.dependentFiles += *dependent;
        driverStrings.dependentFiles += '\0';
    }
    driverStrings.dependentFiles += '\0';
    driverStrings.monitorName =
        build == kUsbBuild ? "TZ9050LB Language Monitor" : "TZ9050LB_NET MONITOR Language Monitor";

    driverInfo.pName = driverStrings.name.data();
    driverInfo.pEnvironment = environment != nullptr ? driverStrings.environment.data() : nullptr;
    driverInfo.pDriverPath = driverStrings.driverPath.data();
    driverInfo.pDataFile = driverStrings.dataFile.data();
    driverInfo.pConfigFile = driverStrings.configFile.data();
    driverInfo.pHelpFile = driverStrings.helpFile.data();
    driverInfo.pDependentFiles = driverStrings.dependentFiles.data();
    driverInfo.pMonitorName = driverStrings.monitorName.data();
    driverInfo.pDefaultDataType = nullptr;
    return 1;
}

}  // namespace setup
