/*
 * Maps each settings key enum to its WIN.INI section and key name. Every enum has its own name
 * table, indexed by the enum's value, and NameOf pairs the entry with its section. The
 * static_asserts tie each table's length to its enum's kCount, so adding a key to one without the
 * other does not compile. The DRVSTM and setup sections change name in the network build, while
 * the other sections keep theirs. The returned names point at string literals, which live for the
 * whole program.
 */
#include "monitor/settings_keys.h"

namespace tz::monitor {

namespace {

// The entries must stay in the order of the DrvSpa enum, because NameOf indexes the table by the
// enum's value; the same holds for every table below.
constexpr const char* kDrvSpaKeys[] = {"zPort", "Printing"};
constexpr const char* kDrvDrvKeys[] = {"CommErr",      "ConfErr",      "WarnErr",     "TonerLow",    "OtherLow",
                                       "NoOrderAuto",  "MonitorTime",  "SkipBlankPage", "IgnorePaper", "AvoidMemory",
                                       "AutoContinue", "MonitorPrint", "ExtendedArea", "AllowMonitor", "OrderOnline",
                                       "OtherErrors",  "MDL"};
constexpr const char* kDrvMsgKeys[] = {"msgCode",    "msgSending", "msgResult", "msgRun",
                                       "msgWorking", "msgCmd",     "PortInUse", "msgData"};
constexpr const char* kDrvSetKeys[] = {"PopupOrder",    "TonerLow",      "Year",       "Month",     "Day",
                                       "SleepMode",     "CassettePaper", "TonerOutError", "FeedOffset", "ScanOffset"};
constexpr const char* kDrvGetKeys[] = {
    "FWVersion",       "OPLVersion",  "SleepMode",         "CassettePaper",        "TonerOutError", "FeedOffset",
    "ScanOffset",      "InstalledMemory", "AvailableMemory", "TonerRemain",        "TonerPartNumber", "TotalPages",
    "JamCounts",       "GenuineTonerCount", "NonGenuineTonerCount", "GenuineToner", "OPCRemain",     "OPCPartNumber",
    "RunPaperSource",  "RunPaperSize", "HostName",         "UsbID",                "CommMode",      "ModelID",
    "ConFWDate",       "EngFWVer"};
// MaxCount, then Cmd1 to Cmd10 at consecutive positions, which CommandLineKey relies on, then Run
// and Result.
constexpr const char* kDrvCmdKeys[] = {"MaxCount", "Cmd1", "Cmd2", "Cmd3", "Cmd4",  "Cmd5",  "Cmd6",
                                       "Cmd7",     "Cmd8", "Cmd9", "Cmd10", "Run", "Result"};
constexpr const char* kJobInfoKeys[] = {"xResolution", "yResolution", "Copies",      "PaperSource",
                                        "PaperType",   "PaperSize",   "ZoomOptions", "ZoomPaperSize"};
constexpr const char* kDrvStmKeys[] = {"Open",     "File",    "Path",   "RunSTM", "StmInUse", "PgmCode",
                                       "PgmExit",  "DrvInit", "DrvCmd", "DrvDrv", "DrvMon",   "Connect"};
constexpr const char* kSetupKeys[] = {"STM"};

// Only the counts are checked; two names swapped within a table still compile.
static_assert(sizeof kDrvSpaKeys / sizeof *kDrvSpaKeys == static_cast<size_t>(DrvSpa::kCount));
static_assert(sizeof kDrvDrvKeys / sizeof *kDrvDrvKeys == static_cast<size_t>(DrvDrv::kCount));
static_assert(sizeof kDrvMsgKeys / sizeof *kDrvMsgKeys == static_cast<size_t>(DrvMsg::kCount));
static_assert(sizeof kDrvSetKeys / sizeof *kDrvSetKeys == static_cast<size_t>(DrvSet::kCount));
static_assert(sizeof kDrvGetKeys / sizeof *kDrvGetKeys == static_cast<size_t>(DrvGet::kCount));
static_assert(sizeof kDrvCmdKeys / sizeof *kDrvCmdKeys == static_cast<size_t>(DrvCmd::kCount));
static_assert(sizeof kJobInfoKeys / sizeof *kJobInfoKeys == static_cast<size_t>(JobInfo::kCount));
static_assert(sizeof kDrvStmKeys / sizeof *kDrvStmKeys == static_cast<size_t>(DrvStm::kCount));
static_assert(sizeof kSetupKeys / sizeof *kSetupKeys == static_cast<size_t>(SetupFlag::kCount));

#if defined(TZ9050LB_NET)
// The two builds write these flags under different sections.
constexpr const char kDrvStmSection[] = "DRVSTM_TZ9050LB_NET";
constexpr const char kSetupSection[] = "TZ9050LB_NETSetup";
#else
constexpr const char kDrvStmSection[] = "DRVSTM";
constexpr const char kSetupSection[] = "R7Setup";
#endif

}  // namespace

// The key must be a member below kCount, since it indexes the table directly.
KeyName NameOf(DrvSpa key) { return {"DRVSPA", kDrvSpaKeys[static_cast<size_t>(key)]}; }
KeyName NameOf(DrvDrv key) { return {"DRVDRV", kDrvDrvKeys[static_cast<size_t>(key)]}; }
KeyName NameOf(DrvMsg key) { return {"DRVMSG", kDrvMsgKeys[static_cast<size_t>(key)]}; }
KeyName NameOf(DrvSet key) { return {"DRVSET", kDrvSetKeys[static_cast<size_t>(key)]}; }
KeyName NameOf(DrvGet key) { return {"DRVGET", kDrvGetKeys[static_cast<size_t>(key)]}; }
KeyName NameOf(DrvCmd key) { return {"DRVCMD", kDrvCmdKeys[static_cast<size_t>(key)]}; }
KeyName NameOf(JobInfo key) { return {"JobInfo", kJobInfoKeys[static_cast<size_t>(key)]}; }
KeyName NameOf(DrvStm key) { return {kDrvStmSection, kDrvStmKeys[static_cast<size_t>(key)]}; }
KeyName NameOf(SetupFlag key) { return {kSetupSection, kSetupKeys[static_cast<size_t>(key)]}; }

DrvCmd CommandLineKey(int line) {
    // Lines outside 1 to 10 are clamped: 0 gives Cmd1, 11 gives Cmd10, and 3 gives Cmd1 + 2, which
    // is Cmd3.
    if (line < 1) line = 1;
    if (line > 10) line = 10;
    return static_cast<DrvCmd>(static_cast<int>(DrvCmd::Cmd1) + line - 1);
}

}  // namespace tz::monitor
