// The Plug-and-Play steps the installers share: the last driver node of an
// INF (whose hardware id they install), the device a hardware id names, and
// starting a 64-bit installer and waiting for it.
#pragma once

#include <string>

#include "platform/devices/setupapi.h"

namespace setup {

// The sizes of SP_DEVINSTALL_PARAMS, SP_DRVINFO_DATA and
// SP_DRVINFO_DETAIL_DATA as a 32-bit and a 64-bit program give them.
struct RecordSizes {
    DWORD installParams;
    DWORD driverInfo;
    DWORD driverDetail;
};
constexpr RecordSizes k32BitRecords{296, 780, 797};
constexpr RecordSizes k64BitRecords{320, 784, 808};

// A buffer of SP_DRVINFO_DETAIL_DATA and its hardware ids.
struct DriverNodeDetail {
    alignas(8) BYTE buffer[1024] = {};
    const SP_DRVINFO_DETAIL_DATA_A& Detail() const {
        return *reinterpret_cast<const SP_DRVINFO_DETAIL_DATA_A*>(buffer);
    }
};

enum class NodeScan {
    Read,           // the detail of the INF's last node is in the buffer
    ParamsFailed,   // reading or writing the set's install parameters failed
    ListFailed,     // the class driver list of the INF could not be built
    DetailFailed,   // a node's detail could not be read
};

// Points the set's install parameters at `infPath` alone (the flags
// DI_ENUMSINGLEINF and DI_FLAGSEX_ALLOWEXCLUDEDDRVS assigned, not added),
// builds the class driver list of the INF and reads each node's detail in
// turn; the list is destroyed again. `error` is the failing call's error.
NodeScan ReadLastDriverNode(HDEVINFO devices, const std::string& infPath, const RecordSizes& sizes,
                            DriverNodeDetail& detail, DWORD& error);

// The first string of a device's hardware ids (1024 bytes read), lower-cased.
std::string FirstHardwareId(HDEVINFO devices, SP_DEVINFO_DATA& device);

// Starts `program` without arguments, its path the program to run (so
// blanks in it cannot make Windows run a program named by a part of it),
// in the current directory, and waits for it without a limit; 0 or the
// error of the start. The exit code is not read.
DWORD StartAndWait(const std::string& program);

}  // namespace setup
