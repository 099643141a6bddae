// The sections and keys that the status monitor reads and writes: of the
// shared settings file, of the driver data file and of WIN.INI. Key names
// live in tables indexed by position; each enum below is the position.
#pragma once

#include <cstddef>

namespace tz::monitor {

// [DRVSPA] of the shared settings file.
enum class DrvSpa { zPort, Printing, kCount };
// [DRVDRV]: the notice settings and the other options of the UI plug-in.
enum class DrvDrv {
    CommErr,
    ConfErr,
    WarnErr,
    TonerLow,
    OtherLow,
    NoOrderAuto,
    MonitorTime,
    SkipBlankPage,
    IgnorePaper,
    AvoidMemory,
    AutoContinue,
    MonitorPrint,
    ExtendedArea,
    AllowMonitor,
    OrderOnline,
    OtherErrors,
    MDL,
    kCount
};
// [DRVMSG]: the exchange with the drivers and the language monitor.
enum class DrvMsg { msgCode, msgSending, msgResult, msgRun, msgWorking, msgCmd, PortInUse, msgData, kCount };
// [DRVSET]: the daily marks and the normalised printer settings.
enum class DrvSet {
    PopupOrder,
    TonerLow,
    Year,
    Month,
    Day,
    SleepMode,
    CassettePaper,
    TonerOutError,
    FeedOffset,
    ScanOffset,
    kCount
};
// [DRVGET]: what the printer reported, as it reported it.
enum class DrvGet {
    FWVersion,
    OPLVersion,
    SleepMode,
    CassettePaper,
    TonerOutError,
    FeedOffset,
    ScanOffset,
    InstalledMemory,
    AvailableMemory,
    TonerRemain,
    TonerPartNumber,
    TotalPages,
    JamCounts,
    GenuineTonerCount,
    NonGenuineTonerCount,
    GenuineToner,
    OPCRemain,
    OPCPartNumber,
    RunPaperSource,
    RunPaperSize,
    HostName,
    UsbID,
    CommMode,
    ModelID,
    ConFWDate,
    EngFWVer,
    kCount
};
// [DRVCMD]: the command batch.
enum class DrvCmd { MaxCount, Cmd1, Cmd2, Cmd3, Cmd4, Cmd5, Cmd6, Cmd7, Cmd8, Cmd9, Cmd10, Run, Result, kCount };
// [JobInfo], written by the rendering plug-in: the keys the window shows.
enum class JobInfo {
    xResolution,
    yResolution,
    Copies,
    PaperSource,
    PaperType,
    PaperSize,
    ZoomOptions,
    ZoomPaperSize,
    kCount
};
// WIN.INI [DRVSTM] (network build [DRVSTM_TZ9050LB_NET]).
enum class DrvStm {
    Open,
    File,
    Path,
    RunSTM,
    StmInUse,
    PgmCode,
    PgmExit,
    DrvInit,
    DrvCmd,
    DrvDrv,
    DrvMon,
    Connect,
    kCount
};
// WIN.INI [R7Setup] (network build [TZ9050LB_NETSetup]).
enum class SetupFlag { STM, kCount };

// Where a key lives: its section's name and its own name.
struct KeyName {
    const char* section;
    const char* key;
};
KeyName NameOf(DrvSpa key);
KeyName NameOf(DrvDrv key);
KeyName NameOf(DrvMsg key);
KeyName NameOf(DrvSet key);
KeyName NameOf(DrvGet key);
KeyName NameOf(DrvCmd key);
KeyName NameOf(JobInfo key);
KeyName NameOf(DrvStm key);
KeyName NameOf(SetupFlag key);

// The key of the batch line `line`, 1 to 10.
DrvCmd CommandLineKey(int line);

// The sections of the driver data file that the monitor owns.
inline constexpr const char kFwMsgSection[] = "FW_MSG";
inline constexpr const char kWebsiteSection[] = "WEBSITE";
inline constexpr const char kWebsiteCurrent[] = "current";

// Files the keys live in.
enum class Store { SettingsFile, WinIni };
inline Store StoreOf(DrvStm) { return Store::WinIni; }
inline Store StoreOf(SetupFlag) { return Store::WinIni; }
template <class Key>
Store StoreOf(Key) {
    return Store::SettingsFile;
}

}  // namespace tz::monitor
