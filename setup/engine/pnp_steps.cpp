/*
 * Implements the Plug-and-Play helpers the installers share: reading the driver-node detail of one
 * INF into a caller's buffer, taking a device's first hardware id in lower case, and running a
 * program until it exits. ReadLastDriverNode rewrites the set's install parameters and builds a
 * class driver list on each call, then destroys that list on every path after the build.
 */
#include "setup/engine/pnp_steps.h"

#include <cctype>
#include <cstdio>

#include "platform/machine/events.h"
#include "platform/machine/files.h"
#include "platform/process/processes.h"
#include "setup/engine/program_folder.h"

namespace setup {

NodeScan ReadLastDriverNode(HDEVINFO devices, const std::string& infPath, const RecordSizes& sizes,
                            DriverNodeDetail& detail, DWORD& error) {
    SP_DEVINSTALL_PARAMS_A params{};
    params.cbSize = sizes.installParams;
    if (!SetupDiGetDeviceInstallParamsA(devices, nullptr, &params)) {
        error = GetLastError();
        return NodeScan::ParamsFailed;
    }
    // DI_ENUMSINGLEINF makes the driver list come from DriverPath alone instead of the system's
    // INF folder.
    params.Flags = DI_ENUMSINGLEINF;
    params.FlagsEx = DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
    // The path is cut to fit DriverPath and is always terminated.
    std::snprintf(params.DriverPath, sizeof params.DriverPath, "%s", infPath.c_str());
    if (!SetupDiSetDeviceInstallParamsA(devices, nullptr, &params)) {
        error = GetLastError();
        return NodeScan::ParamsFailed;
    }
    if (!SetupDiBuildDriverInfoList(devices, nullptr, SPDIT_CLASSDRIVER)) {
        error = GetLastError();
        SetupDiDestroyDriverInfoList(devices, nullptr, SPDIT_CLASSDRIVER);
        return NodeScan::ListFailed;
    }
    auto* buffer = reinterpret_cast<SP_DRVINFO_DETAIL_DATA_A*>(detail.buffer);
    SP_DRVINFO_DATA_A node{};
    node.cbSize = sizes.driverInfo;
    // Each node's detail overwrites the buffer, so only the last node's detail is left when
    // enumeration ends. An INF without nodes still gives Read, with the buffer unchanged.
    for (DWORD index = 0; SetupDiEnumDriverInfoA(devices, nullptr, SPDIT_CLASSDRIVER, index, &node); ++index) {
        buffer->cbSize = sizes.driverDetail;
        DWORD needed = 0;
        // The size passed is the buffer's 1024 bytes, so a detail with a longer id list fails here
        // as DetailFailed.
        if (!SetupDiGetDriverInfoDetailA(devices, nullptr, &node, buffer, sizeof detail.buffer, &needed)) {
            error = GetLastError();
            SetupDiDestroyDriverInfoList(devices, nullptr, SPDIT_CLASSDRIVER);
            return NodeScan::DetailFailed;
        }
    }
    SetupDiDestroyDriverInfoList(devices, nullptr, SPDIT_CLASSDRIVER);
    return NodeScan::Read;
}

std::string FirstHardwareId(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    BYTE ids[1024] = {};
    // Reading two bytes fewer than the buffer keeps a zero pair at the end, so a cut list still
    // ends. Any failure gives an empty string.
    if (!SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_HARDWAREID, nullptr, ids, sizeof ids - 2, nullptr))
        return "";
    // Constructing from a char pointer stops at the first zero, which keeps only the first id of
    // the multi-string.
    std::string first = reinterpret_cast<const char*>(ids);
    for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return first;
}

DWORD StartAndWait(const std::string& program) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = Quoted(program);
    // The command-line argument must be writable, so it is passed as the data of a local copy.
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return GetLastError();
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ERROR_SUCCESS;
}

}  // namespace setup
