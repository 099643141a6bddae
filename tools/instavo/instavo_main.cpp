// Instavo.exe: the stand-in of the outside 64-bit program that installs the
// printer's companion driver on a 64-bit Windows, where the 32-bit setup
// wizard may not update a Plug-and-Play driver itself. Started without
// arguments, with the package's folder as its current directory, it installs
// the companion INF of that folder for the present interface-0 function of
// the printer. Exit status 0 when installed (or nothing to install), else the
// Windows error of the update.
#include <cstdio>
#include <string>

#include "platform/base/base.h"
#include "platform/devices/newdev.h"
#include "platform/process/current_directory.h"
#include "platform/process/image.h"

TZ_PROGRAM_IMAGE(64);

namespace {

constexpr char kCompanionInf[] = "TZ9050LB_ScanINF.INF";
constexpr char kInterfaceZeroId[] = "USB\\VID_5B7E&PID_1201&REV_0001&MI_00";

}  // namespace

int main() {
    char folder[MAX_PATH] = {};
    if (GetCurrentDirectoryA(MAX_PATH, folder) == 0) return static_cast<int>(GetLastError());
    std::string inf = folder;
    if (!inf.empty() && inf.back() != '\\') inf += '\\';
    inf += kCompanionInf;
    BOOL reboot = FALSE;
    if (UpdateDriverForPlugAndPlayDevicesA(nullptr, kInterfaceZeroId, inf.c_str(), INSTALLFLAG_FORCE, &reboot)) return 0;
    const DWORD error = GetLastError();
    std::fprintf(stderr, "Instavo: the companion driver %s was not installed (error %lu)\n", inf.c_str(),
                 static_cast<unsigned long>(error));
    return static_cast<int>(error);
}
