/*
 * Holds the plug-in's process-wide paths, printer name, help path and display texts, all read from
 * profile-format files. InitSettingsPaths has to run first: GetStringResource, GetItemValues and
 * ReadHelpFileName all read the driver data path it sets, and before it they read an empty path.
 * The [ITEM] table starts with built-in texts that GetItemValues overwrites once from the driver
 * data file. Its accessors index runs of consecutive entries, so the order of the table carries
 * meaning.
 */
#include "ui/driver_data.h"

#include <cstring>
#include <string>

#include "common/debug_trace.h"
#include "common/devmode_ops.h"
#include "common/oemdev.h"
#include "platform/base/memory.h"
#include "platform/machine/files.h"
#include "platform/profile/profile.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"

namespace {

#if defined(TZ9050LB_NET)
// The build chooses the shared settings file name and the default printer name.
constexpr const WCHAR* kSettingsFile = u"TZ9050LB_NET_SMD.DAT";
constexpr const WCHAR* kDefaultPrinterName = u"TZ9050LB_NET";
#else
constexpr const WCHAR* kSettingsFile = u"TZ9050LB_SMD.DAT";
constexpr const WCHAR* kDefaultPrinterName = u"TZ9050LB";
#endif

// Room for the printer name without its terminator; the buffers that hold it have one character
// more.
constexpr DWORD kPrinterNameChars = 31;
// Size, in characters and terminator included, of a [DLG_MSG] buffer before GetStringResource
// shrinks it.
constexpr DWORD kStringChars = 260;
// Longest help file name kept; the read buffer holds one character more for the terminator.
constexpr DWORD kHelpNameChars = 15;

bool g_pathsBuilt = false;
std::u16string g_driverDataFile;
std::u16string g_settingsFile;
std::u16string g_helpFile;
WCHAR g_printerName[kPrinterNameChars + 1] = {};  // empty: the default

// Indexed by GetStringResource's defaultRow through DefaultStringRow; the document items use rows
// 4 and 6.
const WCHAR* const kStringRows[STRING_ROWS] = {
    u"布局", u"纸张-质量", u"其他设置", u"纸张类型", u"明亮度", u"墨粉量保存", u"旋转180度", u"用户表格", u"打印机设置", u"关于",
};

// One value of [ITEM]: its key, the characters it keeps, and its text (the
// built-in one until the file's replaces it).
struct ItemEntry {
    // Compared including its terminator, so "iv711" and "iv711s" stay distinct.
    const char16_t* key;
    // Characters kept from the file: the profile read is given room + 1, so a room of at most 32
    // fits text[33].
    DWORD room;
    WCHAR text[33];
};

// clang-format off
ItemEntry g_items[] = {
    {u"iv700", 31, u"User Defined Size..."},
    {u"iv701", 15, u"Off"}, {u"iv702", 15, u"On"}, {u"iv703", 15, u"Once a day"},
    {u"iv706", 15, u"Disable"}, {u"iv707", 15, u"Enable"},
    // long names of the paper rows 0-19
    {u"iv711", 32, u"A4 210 x 297 mm"}, {u"iv712", 32, u"A3 297 x 420 mm"}, {u"iv713", 32, u"A5 148 x 210 mm"},
    {u"iv714", 32, u"B4 (JIS) 257 x 364 mm"}, {u"iv715", 32, u"B5 (JIS) 182 x 257 mm"},
    {u"iv716", 32, u"Letter 8.5 x 11 in"}, {u"iv717", 32, u"Statement 5.5 x 8.5 in"},
    {u"iv718", 32, u"Legal 8.5 x 14 in"}, {u"iv719", 32, u"8 x 10.5 in"}, {u"iv720", 32, u"Folio 8.5 x 13 in"},
    {u"iv721", 32, u"Ledger 11 x 17 in"}, {u"iv722", 32, u"Executive 7.25 x 10.5 in"},
    {u"iv723", 32, u"210 x 330 mm"}, {u"iv724", 32, u"16K 195 x 270 mm"},
    {u"iv725", 32, u"Envelope Monarch 3.875 x 7.5 in"}, {u"iv726", 32, u"Envelope #10 4.125 x 9.5 in"},
    {u"iv727", 32, u"Envelope DL 110 x 220 mm"}, {u"iv728", 32, u"Envelope C5 162 x 229 mm"},
    {u"iv729", 32, u"Envelope C6 114 x 162 mm"}, {u"iv730", 32, u"B5 (ISO) 176 x 250 mm"},
    // long names of the paper rows 20-42
    {u"iv739", 32, u"A3F 311.2 x 457.2 mm"}, {u"iv740", 32, u"A3 Wide 328 x 453 mm"},
    {u"iv741", 32, u"User Form 1"}, {u"iv742", 32, u"User Form 2"}, {u"iv743", 32, u"User Form 3"},
    {u"iv744", 32, u"User Form 4"}, {u"iv745", 32, u"User Form 5"}, {u"iv746", 32, u"User Form 6"},
    {u"iv747", 32, u"User Form 7"}, {u"iv748", 32, u"User Form 8"}, {u"iv749", 32, u"User Form 9"},
    {u"iv750", 32, u"User Form 10"}, {u"iv751", 32, u"User Form 11"}, {u"iv752", 32, u"User Form 12"},
    {u"iv753", 32, u"User Form 13"}, {u"iv754", 32, u"User Form 14"}, {u"iv755", 32, u"User Form 15"},
    {u"iv756", 32, u"User Form 16"}, {u"iv757", 32, u"User Form 17"}, {u"iv758", 32, u"User Form 18"},
    {u"iv759", 32, u"User Defined Size"}, {u"iv760", 32, u"Minimum 98 x 148 mm"},
    {u"iv761", 32, u"Maximum 216 x 355.6 mm"},
    // short names of the same rows
    {u"iv711s", 32, u"A4"}, {u"iv712s", 32, u"A3"}, {u"iv713s", 32, u"A5"}, {u"iv714s", 32, u"B4"},
    {u"iv715s", 32, u"B5"}, {u"iv716s", 32, u"Letter"}, {u"iv717s", 32, u"Statement"}, {u"iv718s", 32, u"Legal"},
    {u"iv719s", 32, u"8x10.5"}, {u"iv720s", 32, u"Folio"}, {u"iv721s", 32, u"Ledger"},
    {u"iv722s", 32, u"Executive"}, {u"iv723s", 32, u"210x330"}, {u"iv724s", 32, u"16K"},
    {u"iv725s", 32, u"Monarch"}, {u"iv726s", 32, u"Env #10"}, {u"iv727s", 32, u"DL"}, {u"iv728s", 32, u"C5"},
    {u"iv729s", 32, u"C6"}, {u"iv730s", 32, u"B5 (ISO)"},
    {u"iv739s", 32, u"A3F"}, {u"iv740s", 32, u"A3 Wide"},
    {u"iv741s", 32, u"Form 1"}, {u"iv742s", 32, u"Form 2"}, {u"iv743s", 32, u"Form 3"}, {u"iv744s", 32, u"Form 4"},
    {u"iv745s", 32, u"Form 5"}, {u"iv746s", 32, u"Form 6"}, {u"iv747s", 32, u"Form 7"}, {u"iv748s", 32, u"Form 8"},
    {u"iv749s", 32, u"Form 9"}, {u"iv750s", 32, u"Form 10"}, {u"iv751s", 32, u"Form 11"},
    {u"iv752s", 32, u"Form 12"}, {u"iv753s", 32, u"Form 13"}, {u"iv754s", 32, u"Form 14"},
    {u"iv755s", 32, u"Form 15"}, {u"iv756s", 32, u"Form 16"}, {u"iv757s", 32, u"Form 17"},
    {u"iv758s", 32, u"Form 18"}, {u"iv759s", 32, u"Custom"}, {u"iv760s", 32, u"Minimum"},
    {u"iv761s", 32, u"Maximum"},
    {u"iv762", 32, u"Auto"}, {u"iv763", 32, u"Cassette"}, {u"iv764", 32, u"Manual Tray"},
    {u"iv771", 32, u"Plain"}, {u"iv772", 32, u"Thick-Wide"}, {u"iv773", 32, u"Thick-Narrow"},
    {u"iv781", 3, u"1"}, {u"iv782", 3, u"2"}, {u"iv783", 3, u"4"}, {u"iv784", 3, u"6"}, {u"iv785", 3, u"9"},
    {u"iv786", 3, u"16"},
    {u"iv791", 15, u"600x600 dpi"}, {u"iv792", 15, u"1200x1200 dpi"}, {u"iv793", 15, u"1200x600 dpi"},
    {u"iv794", 15, u"300x300 dpi"},
    {u"iv795", 15, u"None"}, {u"iv796", 15, u"Smooth"}, {u"iv797", 15, u"Normal"}, {u"iv798", 15, u"Sharp"},
    {u"iv802", 15, u"Normal"}, {u"iv803", 15, u"Dark"}, {u"iv804", 15, u"Darker"},
    {u"iv811", 15, u"Upper Left"}, {u"iv812", 15, u"Center"},
    {u"iv821", 7, u"Off"}, {u"iv822", 7, u"5 min"}, {u"iv823", 7, u"15 min"}, {u"iv824", 7, u"30 min"},
    {u"iv825", 7, u"60 min"}, {u"iv826", 7, u"120 min"}, {u"iv827", 7, u"180 min"}, {u"iv828", 7, u"240 min"},
    {u"iv831", 7, u"A4"}, {u"iv832", 7, u"Letter"},
    {u"iv833", 15, u"20PPM"}, {u"iv834", 15, u"22PPM"}, {u"iv835", 15, u"24PPM"},
    // iv835 is read a second time as the first of these two
    {u"iv835", 7, u"Reset"}, {u"iv836", 7, u"Keep"},
};
// clang-format on

bool g_itemsRead = false;

// A linear scan in which the first match wins, so the second iv835 entry is never found by key.
ItemEntry* FindItem(const char16_t* key) {
    for (ItemEntry& e : g_items)
        if (std::char_traits<char16_t>::compare(e.key, key, std::char_traits<char16_t>::length(e.key) + 1) == 0)
            return &e;
    return nullptr;
}

// The n-th text of a run of consecutive entries that starts at `first`.
const WCHAR* RunText(const char16_t* first, int n, int count) {
    // Relies on each run being consecutive in g_items: BrightnessText(2) reads the entry two after
    // iv802, which is iv804, and PaperLongName(20) reaches iv739 because it directly follows
    // iv730. An unknown key, or n outside 0 to count - 1, gives an empty text.
    const ItemEntry* e = FindItem(first);
    return (e != nullptr && n >= 0 && n < count) ? e[n].text : u"";
}

}  // namespace

// ---- paths -------------------------------------------------------------------

BOOL InitSettingsPaths() {
    // The driver data path comes first, because the printer name below and every later profile
    // read use it.
    g_driverDataFile = DriverDataFilePath(nullptr);

    WCHAR programFiles[MAX_PATH] = {};
    // The shared settings file sits in the build's folder under the 32-bit Program Files folder.
    // If that folder cannot be had, the path stays empty and the attribute change below skips it.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, programFiles))) {
        g_settingsFile = tz::text::Format(u"%s\\%s\\%s\\%s", programFiles, u"KESTRO", u"TZ9050LB", kSettingsFile);
    } else {
        g_settingsFile.clear();
        VERBOSE(ERRORTEXT("InitSettingsPaths() no Program Files folder.\r\n"));
    }

    // A missing PRINTER_NAME key leaves the build's default name.
    ReadPrinterName(g_driverDataFile.c_str());
    // The password functions write the driver data file even when it was
    // installed read-only.
    SetFileAttributesW(g_driverDataFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!g_settingsFile.empty()) SetFileAttributesW(g_settingsFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Set even when a path is empty, so a failed path is not rebuilt later in the process.
    g_pathsBuilt = true;
    return TRUE;
}

bool SettingsPathsBuilt() { return g_pathsBuilt; }
const WCHAR* DriverDataFile() { return g_driverDataFile.c_str(); }
const WCHAR* SharedSettingsFile() { return g_settingsFile.c_str(); }

const WCHAR* PrinterName() {
    // An empty name, as at load or after an empty PRINTER_NAME value, is replaced by the build's
    // default on first use.
    if (g_printerName[0] == 0) CopyFieldText(g_printerName, std::size(g_printerName), kDefaultPrinterName);
    return g_printerName;
}

void SetPrinterName(const WCHAR* name) { CopyFieldText(g_printerName, std::size(g_printerName), name); }

void ReadPrinterName(const WCHAR* dataFile) {
    WCHAR name[kPrinterNameChars + 1] = {};
    // The 32-character buffer keeps at most 31 characters of the value.
    GetPrivateProfileStringW(u"COMMON", u"PRINTER_NAME", kDefaultPrinterName, name, std::size(name), dataFile);
    SetPrinterName(name);
}

// ---- [DLG_MSG] -------------------------------------------------------------------

const WCHAR* DefaultStringRow(INT row) { return (row >= 0 && row < STRING_ROWS) ? kStringRows[row] : u""; }

// The module handle is unused; the texts come from the driver data file.
PWSTR GetStringResource(HANDLE heap, HANDLE /*module*/, INT defaultRow, DWORD id) {
    auto* buffer = static_cast<PWSTR>(HeapAlloc(heap, HEAP_ZERO_MEMORY, kStringChars * sizeof(WCHAR)));
    if (buffer == nullptr) {
        VERBOSE(ERRORTEXT("GetStringResource() failed to allocate string buffer!\r\n"));
        return nullptr;
    }
    // Id 75 reads key "T075", and id 1247 reads "I1247".
    const std::u16string key = tz::text::Format(id < 180 ? u"T%03d" : u"I%03d", id);
    // The default row is copied into a 32-character buffer, so at most 31 of its characters serve
    // as the fallback.
    WCHAR fallback[32] = {};
    CopyFieldText(fallback, std::size(fallback), DefaultStringRow(defaultRow));
    const DWORD length =
        GetPrivateProfileStringW(u"DLG_MSG", key.c_str(), fallback, buffer, kStringChars, g_driverDataFile.c_str());
    // Zero means the text came out empty, either from an empty value or from a missing key with an
    // empty default row; the buffer is freed and null returned.
    if (length == 0) {
        VERBOSE(ERRORTEXT("LoadString() returned %d! (Last Error was %d)\r\n"), length, GetLastError());
        VERBOSE(ERRORTEXT("GetStringResource() failed to load string resource %d!\r\n"), defaultRow);
        HeapFree(heap, 0, buffer);
        return nullptr;
    }
    // Shrinks to the text plus its terminator. If that fails, the full buffer still holds the text
    // and is returned.
    auto* shrunk = static_cast<PWSTR>(HeapReAlloc(heap, 0, buffer, (length + 1) * sizeof(WCHAR)));
    if (shrunk == nullptr) {
        VERBOSE(ERRORTEXT("GetStringResource() failed to shrink string buffer!\r\n"));
        return buffer;
    }
    return shrunk;
}

// ---- [ITEM] ----------------------------------------------------------------------

void GetItemValues() {
    // After the first read, later calls keep the texts of that read.
    if (g_itemsRead) {
        VERBOSE(DLLTEXT("GetItemValues()...The values were set already.\r\n"));
        return;
    }
    VERBOSE(DLLTEXT("Enter GetItemValues()\r\n"));
    for (ItemEntry& e : g_items) {
        // The current text is copied out because e.text is the output buffer; a missing key keeps
        // the built-in text.
        WCHAR current[33];
        std::memcpy(current, e.text, sizeof current);
        // room + 1 bounds the read, so a longer value is cut to room characters.
        GetPrivateProfileStringW(u"ITEM", e.key, current, e.text, e.room + 1, g_driverDataFile.c_str());
    }
    VERBOSE(DLLTEXT("Leave GetItemValues()\r\n"));
    g_itemsRead = true;
}

const WCHAR* ItemValue(const WCHAR* key) {
    // A null key finds nothing.
    const ItemEntry* e = key != nullptr ? FindItem(key) : nullptr;
    return e != nullptr ? e->text : nullptr;
}

const WCHAR* BrightnessText(int choice) { return RunText(u"iv802", choice, 3); }
const WCHAR* RotateText(int choice) { return RunText(u"iv701", choice, 2); }
// The long and the short names each run over the 43 paper rows in order.
const WCHAR* PaperLongName(int row) { return RunText(u"iv711", row, 43); }
const WCHAR* PaperShortName(int row) { return RunText(u"iv711s", row, 43); }

// ---- help ------------------------------------------------------------------------

void ReadHelpFileName() {
    WCHAR system[MAX_PATH] = {};
    // Only the name comes from the driver data file; the directory is always the system directory.
    GetSystemDirectoryW(system, MAX_PATH);
    WCHAR name[kHelpNameChars + 1] = {};
    GetPrivateProfileStringW(u"FILENAME", u"FN_DRV_HLP", u"PRNUIHLP.HLP", name, std::size(name),
                             g_driverDataFile.c_str());
    // Rebuilt at each call, so it follows the current driver data file.
    g_helpFile = tz::text::Format(u"%s\\%s", system, name);
    VERBOSE(DLLTEXT("Help file: %s\r\n"), g_helpFile.c_str());
}

const WCHAR* HelpFile() { return g_helpFile.c_str(); }
