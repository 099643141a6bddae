/*
 * Records the settings of the current print job in a shared INI-style file under the 32-bit
 * program folder, through WritePrivateProfileStringA. SetCurrentPage writes the JobInfo section
 * from the public and OEM devmodes, and writes the LetterHead and WaterMark sections only when
 * those marks are printed. WriteDocumentName and WriteAuditRecord fill the PRINT section with the
 * document name, computer name, time, page number and copies. Text from UTF-16 fields is converted
 * to code page 936, with control characters blanked so each value stays on one line. Small tables
 * turn devmode indexes into the numbers recorded, and each writer writes nothing when the program
 * folder cannot be found.
 */
#include "render/job_records.h"

#include <cstdio>
#include <string>

#include "common/debug_trace.h"
#include "common/paper.h"
#include "platform/machine/clock.h"
#include "platform/profile/profile.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "render/job_state.h"

namespace {

#if defined(TZ9050LB_NET)
constexpr const char* kSettingsFile = "TZ9050LB_NET_SMD.DAT";
#else
constexpr const char* kSettingsFile = "TZ9050LB_SMD.DAT";
#endif

// The shared settings file in the 32-bit program folder; false when the
// folder cannot be found (the records are then not written at all).
bool SettingsFilePath(std::string& path) {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, folder))) return false;
    char text[4 * MAX_PATH];
    std::snprintf(text, sizeof text, "%s\\%s\\%s\\%s", folder, "KESTRO", "TZ9050LB", kSettingsFile);
    path = text;
    return true;
}

// Texts from applications go into one INI line: control characters (which
// would start new keys or sections) become blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// A UTF-16 field as code page 936 text, at most `maxChars` characters, whole
// double-byte characters only.
std::string NarrowField(const WCHAR* field, size_t cch, size_t maxChars) {
    std::u16string wide;
    // maxChars counts UTF-16 units before conversion, and cch keeps the scan inside the fixed
    // field even without a terminating 0, so the 121-unit text field gives at most 120.
    for (size_t i = 0; i < cch && field[i] != 0 && wide.size() < maxChars; ++i) wide.push_back(field[i]);
    return OneLine(tz::text::Utf16ToCp936(wide));
}

// Names one section of the file. The file path is held by reference, so a Section must not outlive
// the string it was made from; each use here keeps both within one function.
class Section {
public:
    Section(const std::string& file, const char* name) : file_(file), name_(name) {}
    void Put(const char* key, long value) const {
        char text[32];
        // A 32-byte buffer holds any long in decimal.
        std::snprintf(text, sizeof text, "%ld", value);
        WritePrivateProfileStringA(name_, key, text, file_.c_str());
    }
    void Put(const char* key, const std::string& text) const {
        WritePrivateProfileStringA(name_, key, text.c_str(), file_.c_str());
    }

private:
    const std::string& file_;
    const char* name_;
};

void WriteLetterHead(const Section& s, const OEMMARK& m) {
    s.Put("printing", m.printing);
    s.Put("placement", m.placement);
    s.Put("firstonly", m.firstonly);
    s.Put("text", NarrowField(m.text, 121, 120));
    s.Put("fontname", NarrowField(m.fontname, 33, 32));
    s.Put("fontsize", m.fontsize);
    s.Put("fontcolor", static_cast<long>(m.fontcolor));
    s.Put("underline", m.underline);
    s.Put("bold", m.bold);
    s.Put("italic", m.italic);
    s.Put("strikeout", m.strikeout);
}

void WriteWaterMark(const Section& s, const OEMMARK& m) {
    s.Put("printing", m.printing);
    s.Put("placement", m.placement);
    s.Put("type", m.type);
    s.Put("firstonly", m.firstonly);
    s.Put("intensity", m.intensity);
    s.Put("xoffset", m.xoffset);
    s.Put("yoffset", m.yoffset);
    s.Put("unit", m.unit);
    s.Put("text", NarrowField(m.text, 121, 120));
    s.Put("fontname", NarrowField(m.fontname, 33, 32));
    s.Put("fontsize", m.fontsize);
    s.Put("fontcolor", static_cast<long>(m.fontcolor));
    s.Put("angle", m.angle);
    s.Put("underline", m.underline);
    s.Put("bold", m.bold);
    s.Put("italic", m.italic);
    s.Put("outline", m.outline);
    s.Put("strikeout", m.strikeout);
    s.Put("file", NarrowField(m.file, 261, 260));
    s.Put("format", m.format);
    s.Put("imagesize", m.imagesize);
}

// Media type codes 358, 359 and 360 are recorded as 1, 2 and 3, and every other type as 0.
long MediaTypeNumber(SHORT paperType) {
    switch (paperType) {
        case 358: return 1;
        case 359: return 2;
        case 360: return 3;
        default: return 0;
    }
}

}  // namespace

// Paper rows for which SetCurrentPage records a zoom setting of 0 as 1, with zoom paper size 0.
bool IsOversizeRow(SHORT row) { return row == 1 || row == 3 || row == 10 || row == 20 || row == 21; }

int PagesPerSheet(SHORT nupPages) {
    static constexpr int kPages[] = {1, 2, 4, 6, 9, 16};
    // NupPages is an index: 3 gives 6 pages per sheet, and anything outside 0 to 5 counts as 1.
    return (nupPages >= 0 && nupPages <= 5) ? kPages[nupPages] : 1;
}

int PosterTiles(SHORT poster) {
    static constexpr int kTiles[] = {1, 2, 4};
    // Index 0, 1 or 2 gives 1, 2 or 4 tiles; out of range gives 1.
    return (poster >= 0 && poster <= 2) ? kTiles[poster] : 1;
}

BOOL SetCurrentPage(SURFOBJ* /*pso*/, const DEVMODEW* pdm, const OEMDEV* dm) {
    VERBOSE(DLLTEXT("SetCurrentPage log\r\n"));
    std::string file;
    // Missing devmodes or a missing program folder write nothing, yet the function still reports
    // TRUE.
    if (pdm == nullptr || dm == nullptr || !SettingsFilePath(file)) return TRUE;

    VERBOSE(DLLTEXT("dmgr.PaperSize=%d (%dx%dmm) dmgr.User???\r\n"), pdm->dmPaperSize, dm->UserWidth, dm->UserLength);
    VERBOSE(DLLTEXT("dmgr.ZoomOptions=%d, OuputSize=%d, To:%d, Ratio=%d \r\n"), dm->ZoomOptions, dm->ZoomPaperSize,
            dm->ZoomTo, dm->ZoomRatio);
    VERBOSE(DLLTEXT("pDM->Paper Size:%d, Source:%d, Type:%d, Z4.Type:%d \r\n"), pdm->dmPaperSize,
            pdm->dmDefaultSource, static_cast<INT>(pdm->dmMediaType), dm->PaperType);

    // The paper is recorded as its table row, not as the devmode's paper number.
    const SHORT row = PaperRowFromNumber(pdm, pdm->dmPaperSize);
    const int pages = PagesPerSheet(dm->NupPages);
    // Example: ZoomOptions 0 with paper row 10 is recorded as ZoomOptions 1 and ZoomPaperSize 0.
    const bool zoomRaised = dm->ZoomOptions == 0 && IsOversizeRow(row);

    const Section job(file, "JobInfo");
    job.Put("OS", std::string("2000"));
    job.Put("ManualDouble", dm->ManuDblPrtFlag);
    job.Put("xResolution", dm->xResolution);
    job.Put("PrintQuality", dm->PrintQuality);
    job.Put("yResolution", pdm->dmYResolution);
    job.Put("ColorMode", dm->ColorMode);
    job.Put("Orientation", pdm->dmOrientation == DMORIENT_LANDSCAPE ? 1 : 0);
    job.Put("Copies", pdm->dmCopies);
    job.Put("Collate", pdm->dmCollate);
    job.Put("PaperSize", row);
    job.Put("PaperType", MediaTypeNumber(dm->PaperType));
    job.Put("TonerSave", dm->TonerSave);
    // With one page per sheet the layout is recorded as 0, whatever PrintLayout holds.
    job.Put("PrintLayout", pages == 1 ? 0 : dm->PrintLayout);
    job.Put("NupPages", pages);
    job.Put("NupOrder", dm->NupOrder);
    job.Put("NupFrame", dm->NupFrame);
    job.Put("ZoomOptions", zoomRaised ? 1 : dm->ZoomOptions);
    job.Put("ZoomPaperSize", zoomRaised ? 0 : PaperRowFromNumber(pdm, dm->ZoomPaperSize));
    job.Put("ZoomTo", dm->ZoomTo);
    job.Put("ZoomRatio", dm->ZoomRatio);
    job.Put("ZoomLocation", dm->ZoomLocation);
    job.Put("Rotate180", dm->Rotate180);
    // Margins are recorded at ten times their devmode value.
    job.Put("TopMargin", dm->TopMargin * 10L);
    job.Put("LeftMargin", dm->LeftMargin * 10L);
    job.Put("PaperWidth", pdm->dmPaperWidth);
    job.Put("PaperLength", pdm->dmPaperLength);
    job.Put("UserWidth", dm->UserWidth);
    job.Put("UserLength", dm->UserLength);
    job.Put("Poster", PosterTiles(dm->Poster));
    job.Put("DSided", dm->DSided);
    job.Put("ds_edge", dm->ds_edge);
    job.Put("LetterHead", dm->lh.printing);
    job.Put("WaterMark", dm->wm.printing);

    // These sections are written only when the matching mark is printed; otherwise the file's
    // section is not touched.
    if (dm->lh.printing) WriteLetterHead(Section(file, "LetterHead"), dm->lh);
    if (dm->wm.printing) WriteWaterMark(Section(file, "WaterMark"), dm->wm);
    return TRUE;
}

void WriteDocumentName(const WCHAR* pwszDocName) {
    std::string file;
    if (pwszDocName == nullptr || !SettingsFilePath(file)) return;
    std::string name = OneLine(tz::text::Utf16ToCp936(pwszDocName));
    // At most 259 bytes, never half a double-byte character.
    if (name.size() > 259) {
        // A byte of 0x81 or above starts a double-byte character unless it is the last byte, and
        // the cut lands after the last whole character that ends by byte 259. Example: 258 single
        // bytes followed by a double-byte character stop at 258.
        size_t cut = 0;
        for (size_t i = 0; i < name.size();) {
            const size_t width = static_cast<unsigned char>(name[i]) >= 0x81 && i + 1 < name.size() ? 2 : 1;
            if (i + width > 259) break;
            i += width;
            cut = i;
        }
        name.resize(cut);
    }
    WritePrivateProfileStringA("PRINT", "strDocmentName", name.c_str(), file.c_str());
}

void WriteAuditRecord(const DEVMODEW* pdm) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Local time with year, month, day, hour, minute and second, each followed by its unit
    // character.
    const std::string time = tz::text::Utf16ToCp936(tz::text::Format(
        u"%04d年%02d月%02d日 %02d时%02d分%02d秒", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond));

    char computer[260];
    char user[260];
    DWORD computerSize = sizeof computer;
    DWORD userSize = sizeof user;
    // If either the computer name or the user name cannot be read, nothing is written.
    if (!GetComputerNameA(computer, &computerSize) || !GetUserNameA(user, &userSize)) return;

    std::string file;
    if (!SettingsFilePath(file)) return;
    const Section print(file, "PRINT");
    print.Put("ComputerName", OneLine(computer));
    print.Put("strPrintTime", time);
    // sPageNum is the shared page counter that OEMEnablePDEV restarts; Copies is recorded as 0
    // when there is no devmode.
    print.Put("PageNum", sPageNum);
    print.Put("Copies", pdm != nullptr ? pdm->dmCopies : 0);
}
