// The monitor's settings store, the store half of its printer object
// CPPL_Z4 (whose requests and sequences use it): the paths of the shared settings file and of
// the driver data file, every key of both and of WIN.INI read when it is
// needed (nothing is cached), and the values that the printer reports.
//
// All text is code page 936 and goes through the narrow profile functions.
// Numbers are written as decimal text. Missing files and keys give the
// defaults; write errors are ignored.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/printer_link.h"
#include "monitor/reply.h"
#include "monitor/settings_keys.h"

namespace tz::monitor {

// The notice settings of [DRVDRV]: 0 hides the rows that carry the flag;
// TonerLow 2 shows a toner-low row until the user dismissed one that day.
struct NoticeSettings {
    int16_t CommErr = 1;
    int16_t ConfErr = 0;
    int16_t WarnErr = 1;
    int16_t TonerLow = 2;
    int16_t OtherLow = 1;
};

// What the printer reported, kept for the process (initial values as a
// printer that reported nothing yet).
struct ReplyValues {
    uint16_t sleepMinutes = 15;
    uint16_t cassettePaper = 0;  // 0 A, 1 L
    uint16_t tonerOutError = 0;  // 1 stop, 0 continue
    int16_t feedOffset = 0;      // tenths of a millimetre
    int16_t scanOffset = 0;
    uint16_t installedMemory = 0;
    uint16_t availableMemory = 5888;
    uint32_t totalPages = 0;
    uint16_t jamCount = 0;
    uint16_t genuineTonerCount = 0;
    uint16_t nonGenuineTonerCount = 0;
    uint32_t tonerPercent = 100;
    uint32_t tonerPartNumber = 0;
    uint32_t drumPercent = 100;
    uint32_t drumPartNumber = 0;
    uint16_t genuineToner = 1;  // 0: non-genuine toner
    char runPaperSource[16] = "auto";
    uint16_t runPaperSourceIndex = 0;  // 0 auto, 1 cassette, 2 manual
    char runPaperSize[16] = "A4";
    uint16_t runPaperSizeIndex = 0;  // 0, or 5 for Letter
    char hostName[32] = "";
};

// A status row's texts for the window: title (control 1402) and message
// (control 1403).
struct MessageText {
    std::string title;
    std::string text;
};

// Room of the window's texts, in bytes without the terminator.
inline constexpr size_t kTitleRoom = 127;
inline constexpr size_t kTextRoom = 511;

class SettingsStore {
public:
    // Builds both paths: the shared settings file in KESTRO\TZ9050LB of the
    // Program Files folder, the driver data file in version folder 3 of the
    // printer driver directory. A path that cannot be built stays empty, and
    // every access to that file then gives the defaults. Both files lose
    // their read-only attribute.
    SettingsStore();

    const std::string& SettingsFile() const { return settingsFile_; }
    const std::string& DriverDataFile() const { return driverDataFile_; }

    // One key, read or written when called.
    template <class Key>
    int ReadInt(Key key, int defaultValue) const {
        return ReadIntAt(StoreOf(key), NameOf(key), defaultValue);
    }
    template <class Key>
    std::string ReadText(Key key, const char* defaultValue, size_t room) const {
        return ReadTextAt(StoreOf(key), NameOf(key), defaultValue, room);
    }
    template <class Key>
    bool WriteInt(Key key, long value) const {
        return WriteTextAt(StoreOf(key), NameOf(key), std::to_string(value).c_str());
    }
    template <class Key>
    bool WriteText(Key key, const char* text) const {
        return WriteTextAt(StoreOf(key), NameOf(key), text);
    }

    // [DRVMSG] msgSending as common/sending_flag.h judges it: true while
    // another program holds the printer exchange, false for "0" and for a
    // stale "1" that a killed holder left.
    bool ExchangeHeld() const;

    // WIN.INI [DRVSTM]: one flag of the table, written as "%d".
    bool WriteStmFlag(DrvStm index, int value) const { return WriteInt(index, value); }

    // [DRVDRV] notice settings, read now.
    NoticeSettings ReadNoticeSettings() const;
    // [DRVDRV] AutoContinue; its default is 0 while the setup section's STM
    // is non-zero, else 1.
    int ReadAutoContinue() const;

    ReplyValues& Values() { return values_; }
    const ReplyValues& Values() const { return values_; }

    // Sends the query of the monitor key row `row` (44 "Features?", 50
    // "SER.Features?", 51 "CSICValues?", 52 "OPCValues?", 54 "USBInfo?") with
    // 3 tries and stores every record of the reply; returns the query's
    // result. Any other row sends nothing and returns 0.
    int StoreReplyValues(int row, PrinterLink& printer);
    // Stores the records of a reply by their codes (below); a record of any
    // other code costs one more read of the reply pipe and stores nothing.
    //   200 SleepMode: minutes 0 for a value beginning "O"/"o", else the
    //       number; [DRVSET] SleepMode the index 0 -> 0, 15 -> 2, 30 -> 3,
    //       60 -> 4, 120 -> 5, 180 -> 6, 240 -> 7, other -> 1.
    //   201 CassettePaper "A"/"L", 202 TonerOutError "S"/"C": the flag, and
    //       [DRVSET] "1" or "0"; other letters keep the flag.
    //   203 FeedOffset, 204 ScanOffset: "sd.d" in tenths, negative for "-";
    //       only the characters present count, a missing or non-digit
    //       character counts 0.
    //   205-206, 300-301, 400-404, 500-501: numbers kept.
    //   600 RunPaperSource, 601 RunPaperSize, 602 HostName: text kept (cut
    //       to its room), with the paper indexes.
    //   700-704: [DRVGET] only; 701 CommMode is "1" for a value beginning
    //       "H"/"h", else "0".
    // [DRVGET] always receives the raw value, the rest after its last "="
    // (empty when it holds none).
    void StoreRecords(const ReplyList& reply, PrinterLink& printer);
    // "Version?": [DRVGET] FWVersion := record 0's text after its last "="
    // (the whole text when it holds none), OPLVersion := the first three
    // characters of record 0's value.
    void StoreVersion(const ReplyList& reply) const;

    // [FW_MSG] of the driver data file: the value of the key "%s" of the
    // message name `name` (kind 0), "%sc2" (kind 2, the second title line) or
    // "%si%d" of `line` (kind 1, text lines 1 to 9); at most `room` bytes.
    std::string ReadFwMsg(const char* name, int kind, int line = 0, size_t room = 127) const;
    // Title and text of a status row. The second title line of
    // V_GENERAL_ERROR and V_FATAL_ERROR carries the row's code as four
    // digits in place of its "%s"; the file's text is never used as a
    // format. Both texts are cut to the window's room, whole characters only.
    MessageText ComposeMessageText(size_t row) const;
    // [FW_MSG] V_READYi1 := "打印机就绪", written when the ready row repeats.
    void WriteReadyRepeatText() const;
    // [WEBSITE] current of the driver data file, at most 259 bytes; empty
    // when missing (the package names no address of its own).
    std::string ReadOrderPageAddress() const;

private:
    int ReadIntAt(Store store, KeyName name, int defaultValue) const;
    std::string ReadTextAt(Store store, KeyName name, const char* defaultValue, size_t room) const;
    bool WriteTextAt(Store store, KeyName name, const char* text) const;
    void StoreRecord(const ReplyRecord& record, PrinterLink& printer);

    std::string settingsFile_;
    std::string driverDataFile_;
    ReplyValues values_;
};

// Cuts code page 936 text to at most `room` bytes without splitting a
// double-byte character.
std::string CutCp936(const std::string& text, size_t room);

}  // namespace tz::monitor
