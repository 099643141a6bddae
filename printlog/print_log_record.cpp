#include "printlog/print_log_record.h"

#include <algorithm>
#include <vector>

#include "common/debug_trace.h"
#include "common/passwords.h"
#include "platform/jet/dao.h"
#include "platform/machine/files.h"
#include "platform/machine/mutex.h"
#include "platform/profile/profile.h"
#include "platform/shell/shell.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"

namespace {

#if defined(TZ9050LB_NET)
constexpr const WCHAR* kSettingsFile = u"\\KESTRO\\TZ9050LB\\TZ9050LB_NET_SMD.DAT";
constexpr const WCHAR* kDriverDataFile = u"TZ9050LB_NET_RES.DAT";
#else
constexpr const WCHAR* kSettingsFile = u"\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT";
constexpr const WCHAR* kDriverDataFile = u"TZ9050LB_RES.DAT";
#endif

constexpr DWORD kTextRoom = 260;  // characters of a text key, terminator included
constexpr int kColumns = 7;
// The columns of PRINTDOC in the order they are set.
constexpr const WCHAR* kColumnNames[kColumns] = {u"用户名", u"计算机名", u"文件名", u"打印时间",
                                                 u"打印页数", u"打印份数", u"打印结果"};
// The keys of a kept row in the pending file, in the same order.
constexpr const WCHAR* kPendingKeys[kColumns] = {u"UserName", u"ComputerName", u"strDocmentName", u"strPrintTime",
                                                 u"PageNum",  u"Copies",       u"PrintResult"};
constexpr const WCHAR* kPendingSuffix = u".pending";
// Kept rows are touched by one run at a time, also by a run that did not
// get the recorder's turn.
constexpr DWORD kPendingWaitMilliseconds = 10000;

int g_exitCode = kPrintLogRecorded;

using Row = std::vector<std::u16string>;

std::u16string ReadText(const WCHAR* section, const WCHAR* key, const std::u16string& file, DWORD room = kTextRoom) {
    std::vector<WCHAR> buffer(room);
    const DWORD n = GetPrivateProfileStringW(section, key, u"", buffer.data(), room, file.c_str());
    return std::u16string(buffer.data(), n);
}

std::u16string ReadNumber(const WCHAR* key, const std::u16string& file) {
    const UINT value = GetPrivateProfileIntW(u"PRINT", key, 0, file.c_str());
    return tz::text::Format(u"%d", static_cast<INT>(value));
}

bool SettingsFilePath(std::u16string& path) {
    WCHAR folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, folder))) return false;
    path = std::u16string(folder) + kSettingsFile;
    return true;
}

bool DriverDataFilePath(std::u16string& path) {
    WCHAR folder[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
        return false;
    path = tz::text::Format(u"%s\\3\\%s", folder, kDriverDataFile);
    return true;
}

// The record of the last job, in the order of the columns.
Row ReadRecord(const std::u16string& file) {
    Row row(kColumns);
    row[0] = ReadText(u"PRINT", u"UserName", file);
    row[1] = ReadText(u"PRINT", u"ComputerName", file);
    row[2] = ReadText(u"PRINT", u"strDocmentName", file);
    row[3] = ReadText(u"PRINT", u"strPrintTime", file);
    row[4] = ReadNumber(u"PageNum", file);
    row[5] = ReadNumber(u"Copies", file);
    row[6] = ReadText(u"PRINT", u"PrintResult", file);
    return row;
}

void TraceError(const std::u16string& what) {
    TraceMessage(ERRORTEXT("%s\r\n"), what.c_str());
}

// The number of a section "Row<N>" (N from 1, at most nine digits); 0 for any
// other section.
unsigned long RowNumber(const std::u16string& section) {
    if (section.size() < 4 || section.size() > 12 || section.compare(0, 3, u"Row") != 0) return 0;
    unsigned long number = 0;
    for (size_t i = 3; i < section.size(); ++i) {
        if (section[i] < u'0' || section[i] > u'9') return 0;
        number = number * 10 + (section[i] - u'0');
    }
    return number;
}

// The pending file: one section [RowN] a kept row, N counting up; every value
// is written in quotes so that the reader keeps its blanks.
class PendingRows {
public:
    explicit PendingRows(const std::u16string& database)
        : file_(database + kPendingSuffix), mutex_(CreateMutexW(nullptr, FALSE, (std::u16string(kPrintLogMutexName) +
                                                                                u".pending").c_str())) {
        if (mutex_ != nullptr) {
            const DWORD wait = WaitForSingleObject(mutex_, kPendingWaitMilliseconds);
            owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        }
    }
    ~PendingRows() {
        if (owned_) ReleaseMutex(mutex_);
        if (mutex_ != nullptr) CloseHandle(mutex_);
    }
    PendingRows(const PendingRows&) = delete;
    PendingRows& operator=(const PendingRows&) = delete;

    bool usable() const { return owned_; }

    // The kept rows' section names, oldest first.
    std::vector<std::u16string> Sections() const {
        std::vector<std::u16string> sections;
        std::vector<WCHAR> buffer(4096);
        DWORD n = 0;
        for (;;) {
            n = GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), file_.c_str());
            if (n + 2 < buffer.size()) break;
            buffer.resize(buffer.size() * 2);
        }
        std::vector<std::pair<unsigned long, std::u16string>> numbered;
        for (const WCHAR* p = buffer.data(); *p != u'\0'; p += tz::text::WideLength(p) + 1) {
            const std::u16string name = p;
            if (const unsigned long number = RowNumber(name)) numbered.emplace_back(number, name);
        }
        std::sort(numbered.begin(), numbered.end());
        for (auto& [number, name] : numbered) sections.push_back(name);
        return sections;
    }
    Row Read(const std::u16string& section) const {
        Row row(kColumns);
        for (int i = 0; i < kColumns; ++i) row[i] = ReadText(section.c_str(), kPendingKeys[i], file_, 1024);
        return row;
    }
    bool Add(const Row& row) {
        const auto sections = Sections();
        const unsigned long next = sections.empty() ? 1 : RowNumber(sections.back()) + 1;
        const std::u16string section = tz::text::Format(u"Row%lu", static_cast<ULONG>(next));
        for (int i = 0; i < kColumns; ++i) {
            const std::u16string quoted = u"\"" + row[i] + u"\"";
            if (!WritePrivateProfileStringW(section.c_str(), kPendingKeys[i], quoted.c_str(), file_.c_str()))
                return false;
        }
        return true;
    }
    void Remove(const std::u16string& section) {
        WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, file_.c_str());
    }
    void RemoveFileWhenEmpty() {
        if (Sections().empty()) DeleteFileW(file_.c_str());
    }

private:
    std::u16string file_;
    HANDLE mutex_;
    bool owned_ = false;
};

// Keeps a row for the next run; the exit code says whether it could be kept.
void KeepRow(PendingRows& pending, const std::u16string& database, const Row& row) {
    if (pending.usable() && pending.Add(row)) {
        g_exitCode = kPrintLogKeptPending;
        TraceMessage(ERRORTEXT("the row of \"%s\" is kept in %s%s for the next run\r\n"), row[2].c_str(),
                     database.c_str(), kPendingSuffix);
        return;
    }
    g_exitCode = kPrintLogNotKept;
    TraceMessage(ERRORTEXT("the row of \"%s\" could not be kept and is lost\r\n"), row[2].c_str());
}

void AddRow(CDaoRecordset& records, const Row& row) {
    records.AddNew();
    for (int i = 0; i < kColumns; ++i) records.SetFieldValue(kColumnNames[i], row[i].c_str());
    records.Update();
}

// The record of the last job and the database path; false (traced, with the
// exit code set) when there is no settings file path or no database path.
bool ReadJob(Row& row, std::u16string& database) {
    std::u16string settings;
    if (!SettingsFilePath(settings)) {
        g_exitCode = kPrintLogNoDatabase;
        TraceError(u"the program folder is not known");
        return false;
    }
    row = ReadRecord(settings);
    database = ReadText(u"Fax", u"PrintLog", settings);
    if (database.empty()) {
        g_exitCode = kPrintLogNoDatabase;
        TraceMessage(ERRORTEXT("no print log database: [Fax] PrintLog is empty in %s; the row of \"%s\" is lost\r\n"),
                     settings.c_str(), row[2].c_str());
        return false;
    }
    return true;
}

}  // namespace

int WritePrintLogRecord() {
    g_exitCode = kPrintLogRecorded;
    Row row(kColumns);
    std::u16string database;
    const bool haveDatabase = ReadJob(row, database);
    const int resultLength = static_cast<int>(row[6].size());
    if (!haveDatabase) return resultLength;

    PendingRows pending(database);
    std::u16string dataFile, password;
    if (!DriverDataFilePath(dataFile) || !ReadDatabasePassword(dataFile, password)) {
        TraceError(u"the print log database password cannot be read from the driver data file " + dataFile);
        KeepRow(pending, database, row);
        return resultLength;
    }
    try {
        CDaoDatabase db;
        db.Open(database.c_str(), FALSE, FALSE, (u";pwd=" + password).c_str());
        CDaoRecordset records(&db);
        records.Open(dbOpenDynaset, u"Select * from PRINTDOC", 0);
        // Rows kept by earlier runs go first, each removed once stored.
        if (pending.usable()) {
            for (const auto& section : pending.Sections()) {
                AddRow(records, pending.Read(section));
                pending.Remove(section);
            }
            pending.RemoveFileWhenEmpty();
        }
        AddRow(records, row);
        records.Close();
        db.Close();
    } catch (const CDaoException& e) {
        TraceMessage(ERRORTEXT("the print log database %s: %s (0x%08X)\r\n"), database.c_str(),
                     e.m_strDescription.c_str(), static_cast<DWORD>(e.m_scode));
        KeepRow(pending, database, row);
    }
    return resultLength;
}

void KeepPrintLogRecordPending() {
    Row row(kColumns);
    std::u16string database;
    if (!ReadJob(row, database)) return;
    PendingRows pending(database);
    KeepRow(pending, database, row);
}

int PrintLogExitCodeOfRun() { return g_exitCode; }
