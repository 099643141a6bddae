// The installer of the printer's interface 0, the companion function the
// wizard calls "打印配套软件": its driver installed through Plug and Play from
// TZ9050LB_ScanINF.INF (on 64-bit Windows by the outside program
// Instavo.exe), detected and removed with the device's keys.
#pragma once

#include <string>

#include "platform/devices/setupapi.h"
#include "platform/registry/registry.h"
#include "setup/engine/driver.h"
#include "setup/engine/pnp_steps.h"

namespace setup {

// The INF of the driver store ("oem3.inf") that the driver of the present
// interface-0 function was installed from; "" when no such function has a
// driver from the store.
std::string CompanionDriverInf();

class CScanDriver : public CDriver {
public:
    CScanDriver();
    ~CScanDriver() override;

    // Slots 0, 1, 9 and 10 do the work; slots 2 to 8 are never called on a
    // companion installer and do nothing.
    int InstallLocal() override;
    int RemoveLocal() override;
    int InstallByPnp() override { return 0; }
    int DeleteLocalPrinters() override { return 0; }
    int InstallNet() override { return 0; }
    int RemoveNet() override { return 0; }
    int AddNetPrinter() override { return 0; }
    int DeleteNetPrinters() override { return 0; }
    int CopyDriverFiles(int) override { return 0; }
    // Builds the Plug-and-Play work area; 0 (false) on any failure.
    int PrepareNames(int build) override;
    // The source base and the Windows folder.
    int GetDirectories(char* sourceBase, char* windowsFolder) override;
    // Slots 11 and 12, the print driver installer's own.
    virtual int SetKeyAcl(HKEY key);
    virtual bool SetKeyAclRecursive(const char* path);

    bool IsCompanionDevicePresent();
    // 65535 when the system is not admitted, else InstallLocal's result
    // when not 0, else GetDirectories's.
    int RunCompanionInstall(int flag);
    // 0, or the error of a failed GetDirectories.
    int RunCompanionUninstall(int flag);

    const std::string& InfPath() const { return infPath; }
    const std::string& CompanionInstallerPath() const { return companionInstallerPath; }

private:
    void ReleaseDevices();

    std::string infPath;
    std::string companionInstallerPath;
    GUID classGuid{};
    char className[MAX_PATH] = {};
    HDEVINFO devices = INVALID_HANDLE_VALUE;
    DriverNodeDetail node;
};

}  // namespace setup
