/*
 * Maps the monitor's keys onto the narrow profile functions: WIN.INI keys go through the WIN.INI
 * calls, all other keys through the shared settings file, and the firmware message texts and the
 * order page address come from the driver data file. The constructor builds both file paths once.
 * An empty path turns every read of that file into its default and every write into nothing.
 * Printer replies flow from StoreReplyValues through StoreRecords to StoreRecord, which writes
 * each raw value to [DRVGET], derives the [DRVSET] keys and keeps the parsed numbers and texts in
 * values_ for the status window.
 */
#include "monitor/settings_store.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/job_language.h"
#include "common/sending_flag.h"
#include "monitor/status_table.h"
#include "platform/machine/files.h"
#include "platform/profile/profile.h"
#include "platform/shell/shell.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"

namespace tz::monitor {

namespace {

#if defined(TZ9050LB_NET)
constexpr const char kSettingsFileName[] = "TZ9050LB_NET_SMD.DAT";
constexpr const char kDriverDataFileName[] = "TZ9050LB_NET_RES.DAT";
#else
constexpr const char kSettingsFileName[] = "TZ9050LB_SMD.DAT";
constexpr const char kDriverDataFileName[] = "TZ9050LB_RES.DAT";
#endif

// Both paths live in buffers of MAX_PATH bytes; a longer one is not usable.
constexpr size_t kPathRoom = MAX_PATH;

// Returns an empty path when the folder lookup fails or the joined path would not fit in kPathRoom
// bytes.
std::string SettingsFilePath() {
    // The monitor is a 32-bit program: its Program Files folder is the 32-bit one.
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    char path[kPathRoom];
    const int n = std::snprintf(path, sizeof path, "%s\\%s\\%s\\%s", folder, "KESTRO", "TZ9050LB", kSettingsFileName);
    // snprintf returns the full length it wanted to write, so n >= sizeof path means the path was
    // cut, and a cut path is rejected rather than used.
    return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path) : std::string();
}

// The spooler call takes its buffer size in bytes, which is MAX_PATH wide characters here, and
// fails for a directory that does not fit. The UTF-16 result is converted to code page 936 because
// every profile call on this path is narrow.
std::string DriverDataFilePath() {
    WCHAR directory[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory,
                                    &needed))
        return {};
    const std::string folder = tz::text::Utf16ToCp936(directory);
    char path[kPathRoom];
    const int n = std::snprintf(path, sizeof path, "%s\\3\\%s", folder.c_str(), kDriverDataFileName);
    return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path) : std::string();
}

// Case-insensitive for an upper-case letter: 'O' also matches 'o', since 'a' - 'A' is 32. An empty
// value never matches, so a missing reply letter takes the caller's other branch.
bool StartsWith(const std::string& value, char letter) {
    return !value.empty() && (value[0] == letter || value[0] == letter + ('a' - 'A'));
}

// Maps a sleep time in minutes to the position stored in [DRVSET] SleepMode. 0 (off) is index 0,
// and any count not in the list, such as 45, falls to index 1.
uint16_t SleepModeIndex(uint16_t minutes) {
    switch (minutes) {
        case 0: return 0;
        case 15: return 2;
        case 30: return 3;
        case 60: return 4;
        case 120: return 5;
        case 180: return 6;
        case 240: return 7;
        default: return 1;
    }
}

// "sd.d" in tenths: the 2nd and 4th characters as digits, negative when the
// 1st is "-". Characters that are missing or no digits count 0.
int16_t Tenths(const std::string& value) {
    // Positions are fixed. "-1.5" gives 10*1 + 5 = 15, then -15. "+0.5" gives 5. "2.3" gives 0,
    // because position 1 is '.' and position 3 is missing.
    auto digit = [&](size_t i) { return i < value.size() && value[i] >= '0' && value[i] <= '9' ? value[i] - '0' : 0; };
    const int tenths = 10 * digit(1) + digit(3);
    return static_cast<int16_t>(StartsWith(value, '-') ? -tenths : tenths);
}

// Fills a fixed char array with at most N - 1 bytes, cut on a whole-character boundary, so the
// terminator always fits. For the 16-byte paper fields this is at most 15 bytes.
template <size_t N>
void KeepText(char (&room)[N], const std::string& value) {
    const std::string cut = CutCp936(value, N - 1);
    std::memcpy(room, cut.c_str(), cut.size() + 1);
}

// A printer's text goes into one line of the settings file: control
// characters (a line break would start keys or sections of its own) become
// blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// The monitor key rows that StoreReplyValues may query.
bool IsValuesQueryRow(int row) { return row == 44 || row == 50 || row == 51 || row == 52 || row == 54; }

// Ties the row numbers above to the job language's key table, so a renumbering there stops the
// build instead of sending a different query.
static_assert(JL_Features_Q == 44 && JL_SER_Features_Q == 50 && JL_CSICValues_Q == 51 && JL_OPCValues_Q == 52 &&
                  JL_USBInfo_Q == 54,
              "the monitor's key rows");

}  // namespace

// Walks the text one character at a time. A byte from 0x81 to 0xFE with a byte after it opens a
// two-byte character; any other byte is one byte. Example with room 3 and "ab" followed by a
// two-byte character: end goes to 1, then 2, then 2 + 2 > 3 stops the walk, giving "ab". A lead
// byte in last place counts as one byte.
std::string CutCp936(const std::string& text, size_t room) {
    size_t end = 0;
    while (end < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[end]);
        const size_t width = (c >= 0x81 && c <= 0xFE && end + 1 < text.size()) ? 2 : 1;
        if (end + width > room) break;
        end += width;
    }
    return text.substr(0, end);
}

SettingsStore::SettingsStore() : settingsFile_(SettingsFilePath()), driverDataFile_(DriverDataFilePath()) {
    // Both files are written here even when they were installed read-only.
    for (const std::string* path : {&settingsFile_, &driverDataFile_})
        if (!path->empty()) SetFileAttributesW(tz::text::Cp936ToUtf16(*path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// With no settings file there is no flag to read, so the exchange counts as free.
bool SettingsStore::ExchangeHeld() const {
    return !settingsFile_.empty() && tz::common::SendingHeld(settingsFile_);
}

int SettingsStore::ReadIntAt(Store store, KeyName name, int defaultValue) const {
    if (store == Store::WinIni) return static_cast<int>(GetProfileIntA(name.section, name.key, defaultValue));
    // Without a settings file path the default stands, the same as for a missing key.
    if (settingsFile_.empty()) return defaultValue;
    return static_cast<int>(GetPrivateProfileIntA(name.section, name.key, defaultValue, settingsFile_.c_str()));
}

std::string SettingsStore::ReadTextAt(Store store, KeyName name, const char* defaultValue, size_t room) const {
    if (!defaultValue) defaultValue = "";
    // One byte more than room leaves space for the terminator that the profile call writes. The
    // returned count leaves the terminator out, so the resize drops it together with any unused
    // bytes.
    std::string buffer(room + 1, '\0');
    DWORD n = 0;
    // WIN.INI keys never need the settings file. With no settings file path, the default itself is
    // returned, cut to room the same way a stored value is cut.
    if (store == Store::WinIni)
        n = GetProfileStringA(name.section, name.key, defaultValue, buffer.data(), static_cast<DWORD>(buffer.size()));
    else if (!settingsFile_.empty())
        n = GetPrivateProfileStringA(name.section, name.key, defaultValue, buffer.data(),
                                     static_cast<DWORD>(buffer.size()), settingsFile_.c_str());
    else
        return CutCp936(defaultValue, room);
    buffer.resize(n);
    return buffer;
}

bool SettingsStore::WriteTextAt(Store store, KeyName name, const char* text) const {
    if (store == Store::WinIni) return WriteProfileStringA(name.section, name.key, text) != FALSE;
    // A settings-file key cannot be written without its path: false is returned and no file is
    // created.
    if (settingsFile_.empty()) return false;
    return WritePrivateProfileStringA(name.section, name.key, text, settingsFile_.c_str()) != FALSE;
}

// The defaults here equal the NoticeSettings initialisers, so a missing key and a fresh struct
// give the same notices.
NoticeSettings SettingsStore::ReadNoticeSettings() const {
    NoticeSettings s;
    s.CommErr = static_cast<int16_t>(ReadInt(DrvDrv::CommErr, 1));
    s.ConfErr = static_cast<int16_t>(ReadInt(DrvDrv::ConfErr, 0));
    s.WarnErr = static_cast<int16_t>(ReadInt(DrvDrv::WarnErr, 1));
    s.TonerLow = static_cast<int16_t>(ReadInt(DrvDrv::TonerLow, 2));
    s.OtherLow = static_cast<int16_t>(ReadInt(DrvDrv::OtherLow, 1));
    return s;
}

int SettingsStore::ReadAutoContinue() const {
    // The WIN.INI STM flag only chooses the default. With STM 3 and no AutoContinue key the result
    // is 0; with STM 0 it is 1. A stored AutoContinue always wins.
    return ReadInt(DrvDrv::AutoContinue, ReadInt(SetupFlag::STM, 0) != 0 ? 0 : 1);
}

int SettingsStore::StoreReplyValues(int row, PrinterLink& printer) {
    // Rows outside the five value queries return 0 before anything is sent, the same result a
    // failed query gives.
    if (!IsValuesQueryRow(row)) return 0;
    const int result = printer.QueryPrinter(JobLanguageKeys[row], 3);
    // The records are the link's event list, which QueryPrinter has just filled; a failed query
    // stores nothing.
    if (result) StoreRecords(printer.Events(), printer);
    return result;
}

void SettingsStore::StoreRecords(const ReplyList& reply, PrinterLink& printer) {
    // The reply is copied first: the extra pipe reads of unknown codes go
    // through the link and must not disturb the records still to store.
    const ReplyList records = reply;
    // Records are stored in reply order, so a later record with the same code overwrites an
    // earlier one.
    for (int i = 0; i < records.count; ++i) StoreRecord(records.records[i], printer);
}

void SettingsStore::StoreRecord(const ReplyRecord& record, PrinterLink& printer) {
    // Control characters are blanked before anything is written. number is parsed once for all
    // numeric cases, and the text cases ignore it.
    const std::string value = OneLine(RecordValue(record));
    const int64_t number = DecimalValue(value.c_str());
    // Writes the code's [DRVGET] key with the blanked value as the printer sent it.
    auto raw = [&](DrvGet key) { WriteText(key, value.c_str()); };
    ReplyValues& v = values_;
    switch (record.code) {
        case 200:
            raw(DrvGet::SleepMode);
            // A value starting with O stores 0 minutes; otherwise the number is used, e.g. "60"
            // gives 60 and [DRVSET] SleepMode 4.
            v.sleepMinutes = StartsWith(value, 'O') ? 0 : static_cast<uint16_t>(number);
            WriteInt(DrvSet::SleepMode, SleepModeIndex(v.sleepMinutes));
            break;
        case 201:
            raw(DrvGet::CassettePaper);
            // A letter other than A or L leaves the flag from an earlier reply (0 at start), and
            // that flag is written again.
            if (StartsWith(value, 'A')) v.cassettePaper = 0;
            if (StartsWith(value, 'L')) v.cassettePaper = 1;
            WriteText(DrvSet::CassettePaper, v.cassettePaper == 1 ? "1" : "0");
            break;
        case 202:
            raw(DrvGet::TonerOutError);
            if (StartsWith(value, 'S')) v.tonerOutError = 1;
            if (StartsWith(value, 'C')) v.tonerOutError = 0;
            WriteText(DrvSet::TonerOutError, v.tonerOutError == 1 ? "1" : "0");
            break;
        case 203:
            raw(DrvGet::FeedOffset);
            v.feedOffset = Tenths(value);
            WriteInt(DrvSet::FeedOffset, v.feedOffset);
            break;
        case 204:
            raw(DrvGet::ScanOffset);
            v.scanOffset = Tenths(value);
            WriteInt(DrvSet::ScanOffset, v.scanOffset);
            break;
        // Each number is narrowed by its cast to the width of its field.
        case 205: raw(DrvGet::InstalledMemory); v.installedMemory = static_cast<uint16_t>(number); break;
        case 206: raw(DrvGet::AvailableMemory); v.availableMemory = static_cast<uint16_t>(number); break;
        case 300: raw(DrvGet::TonerRemain); v.tonerPercent = static_cast<uint32_t>(number); break;
        case 301: raw(DrvGet::TonerPartNumber); v.tonerPartNumber = static_cast<uint32_t>(number); break;
        case 400: raw(DrvGet::TotalPages); v.totalPages = static_cast<uint32_t>(number); break;
        case 401: raw(DrvGet::JamCounts); v.jamCount = static_cast<uint16_t>(number); break;
        case 402: raw(DrvGet::GenuineTonerCount); v.genuineTonerCount = static_cast<uint16_t>(number); break;
        case 403: raw(DrvGet::NonGenuineTonerCount); v.nonGenuineTonerCount = static_cast<uint16_t>(number); break;
        case 404: raw(DrvGet::GenuineToner); v.genuineToner = static_cast<uint16_t>(number); break;
        case 500: raw(DrvGet::OPCRemain); v.drumPercent = static_cast<uint32_t>(number); break;
        case 501: raw(DrvGet::OPCPartNumber); v.drumPartNumber = static_cast<uint32_t>(number); break;
        case 600:
            raw(DrvGet::RunPaperSource);
            KeepText(v.runPaperSource, value);
            // C gives cassette 1 and M gives manual 2; anything else, "auto" included, gives 0.
            v.runPaperSourceIndex = StartsWith(value, 'C') ? 1 : StartsWith(value, 'M') ? 2 : 0;
            break;
        case 601:
            raw(DrvGet::RunPaperSize);
            KeepText(v.runPaperSize, value);
            // Only a size starting with L gets its own index (5); every other size shares index 0
            // with A4.
            v.runPaperSizeIndex = StartsWith(value, 'L') ? 5 : 0;
            break;
        case 602: raw(DrvGet::HostName); KeepText(v.hostName, value); break;
        case 700: raw(DrvGet::UsbID); break;
        // Only the derived flag is written here, not the raw value.
        case 701: WriteText(DrvGet::CommMode, StartsWith(value, 'H') ? "1" : "0"); break;
        case 702: raw(DrvGet::ModelID); break;
        case 703: raw(DrvGet::ConFWDate); break;
        case 704: raw(DrvGet::EngFWVer); break;
        // An unknown code stores nothing and costs one extra read of the reply pipe through the
        // link.
        default: printer.DiscardOneRead(); break;
    }
}

void SettingsStore::StoreVersion(const ReplyList& reply) const {
    // An empty reply leaves both keys as they were.
    if (reply.count <= 0) return;
    const ReplyRecord& first = reply.records[0];
    const char* equals = std::strrchr(first.text, '=');
    // strrchr finds the last '=', so when the text holds several, only the part after the final
    // one is kept.
    WriteText(DrvGet::FWVersion, OneLine(equals ? equals + 1 : first.text).c_str());
    // OPLVersion comes from the record's value, not its text; substr also accepts a value shorter
    // than three characters.
    WriteText(DrvGet::OPLVersion, OneLine(RecordValue(first).substr(0, 3)).c_str());
}

std::string SettingsStore::ReadFwMsg(const char* name, int kind, int line, size_t room) const {
    char key[64];
    if (kind == 0)
        std::snprintf(key, sizeof key, "%s", name);
    else if (kind == 2)
        std::snprintf(key, sizeof key, "%sc2", name);
    else
        std::snprintf(key, sizeof key, "%si%d", name, line);
    // With no driver data file, every message text is empty.
    if (driverDataFile_.empty()) return {};
    std::vector<char> value(room + 1, '\0');
    GetPrivateProfileStringA(kFwMsgSection, key, "", value.data(), static_cast<DWORD>(value.size()),
                             driverDataFile_.c_str());
    // Conversion stops at the first zero byte, so only the text the profile call copied is
    // returned.
    return value.data();
}

MessageText SettingsStore::ComposeMessageText(size_t row) const {
    MessageText out;
    // A row past the table gives an empty title and an empty text.
    if (row >= kStatusRowCount) return out;
    const StatusRow& r = kStatusTable[row];
    const char* name = kMessageNames[r.message];
    std::string title = ReadFwMsg(name, 0);
    if (r.message == kMsgGeneralError || r.message == kMsgFatalError) {
        // The second line's "%s" stands for the code; the rest of the line is
        // taken as it is written.
        std::string second = ReadFwMsg(name, 2);
        char code[8];
        // Example: code 42 becomes "0042". Only the first "%s" is replaced, and a second line
        // without one is appended as it stands.
        std::snprintf(code, sizeof code, "%04d", r.code);
        const size_t at = second.find("%s");
        if (at != std::string::npos) second.replace(at, 2, code);
        title += "\r\n" + second;
    }
    out.title = CutCp936(title, kTitleRoom);
    std::string text;
    // Lines are read from 1 upward and stop at the first empty one, so a gap ends the text. Each
    // kept line gets CR LF before the whole text is cut to kTextRoom.
    for (int line = 1; line <= 9; ++line) {
        const std::string value = ReadFwMsg(name, 1, line);
        if (value.empty()) break;
        text += value + "\r\n";
    }
    out.text = CutCp936(text, kTextRoom);
    return out;
}

void SettingsStore::WriteReadyRepeatText() const {
    if (driverDataFile_.empty()) return;
    const std::string text = tz::text::Utf16ToCp936(u"打印机就绪");
    WritePrivateProfileStringA(kFwMsgSection, "V_READYi1", text.c_str(), driverDataFile_.c_str());
}

std::string SettingsStore::ReadOrderPageAddress() const {
    if (driverDataFile_.empty()) return {};
    char address[260] = {};
    // A missing key gives the empty default, which OpenOrderPage treats as no page to open.
    GetPrivateProfileStringA(kWebsiteSection, kWebsiteCurrent, "", address, sizeof address, driverDataFile_.c_str());
    return address;
}

}  // namespace tz::monitor
