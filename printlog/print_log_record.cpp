#include "printlog/print_log_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/debug_trace.h"
#include "common/passwords.h"
#include "platform/jet/dao.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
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

// The number of a section "<prefix><N>" (N from 1, at most nine digits); 0
// for any other section.
unsigned long SectionNumber(const std::u16string& section, const std::u16string& prefix) {
    if (section.size() <= prefix.size() || section.size() > prefix.size() + 9 ||
        section.compare(0, prefix.size(), prefix) != 0)
        return 0;
    unsigned long number = 0;
    for (size_t i = prefix.size(); i < section.size(); ++i) {
        if (section[i] < u'0' || section[i] > u'9') return 0;
        number = number * 10 + (section[i] - u'0');
    }
    return number;
}

constexpr const WCHAR* kKeptPrefix = u"Row";
// A kept row that the database refused while it took others: it is not
// added again, and stays for a person to look at.
constexpr const WCHAR* kRefusedPrefix = u"Refused";
// Room for a kept value in its protected form.
constexpr DWORD kKeptValueRoom = 8192;

// The pending file: one section [RowN] a kept row, N counting up, and
// [RefusedN] a row set aside. Every value is kept under the machine's data
// protection, as the database password is (a value of an older file in
// clear text is read as it is), in quotes.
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
    const std::u16string& file() const { return file_; }

    // The section names of one kind, by their numbers.
    std::vector<std::u16string> Sections(const WCHAR* prefix = kKeptPrefix) const {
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
            if (const unsigned long number = SectionNumber(name, prefix)) numbered.emplace_back(number, name);
        }
        std::sort(numbered.begin(), numbered.end());
        for (auto& [number, name] : numbered) sections.push_back(name);
        return sections;
    }
    // A kept row; false when a value cannot be unprotected.
    bool Read(const std::u16string& section, Row& row) const {
        row.assign(kColumns, std::u16string());
        bool ok = true;
        for (int i = 0; i < kColumns; ++i)
            ok = DatabasePasswordFromStored(ReadText(section.c_str(), kPendingKeys[i], file_, kKeptValueRoom), row[i]) &&
                 ok;
        return ok;
    }
    bool Add(const Row& row) { return Put(NextSection(kKeptPrefix), row); }
    // Writes a row into a section of its own name.
    bool Put(const std::u16string& section, const Row& row) {
        if (!KeepPrivate()) return false;
        for (int i = 0; i < kColumns; ++i) {
            std::u16string kept;
            if (!ProtectDatabasePassword(row[i], kept)) return false;
            const std::u16string quoted = u"\"" + kept + u"\"";
            if (!WritePrivateProfileStringW(section.c_str(), kPendingKeys[i], quoted.c_str(), file_.c_str()))
                return false;
        }
        return true;
    }
    bool Remove(const std::u16string& section) {
        return WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, file_.c_str()) != FALSE;
    }
    // Moves a kept row to a [RefusedN] of its own; the name it got, or empty.
    std::u16string SetAside(const std::u16string& section, const Row& row) {
        const std::u16string aside = NextSection(kRefusedPrefix);
        if (!Put(aside, row) || !Remove(section)) return u"";
        return aside;
    }
    void RemoveFileWhenEmpty() {
        if (Sections(kKeptPrefix).empty() && Sections(kRefusedPrefix).empty()) DeleteFileW(file_.c_str());
    }

private:
    // The kept rows are the users' print records: the file is the machine
    // user's alone before a row goes in (one that others could read, from an
    // older run, is rewritten so), and the profile's rewrites keep it so.
    bool KeepPrivate() const {
        const std::string host = tz::machine::FileHostPath(file_);
        struct stat st;
        if (::stat(host.c_str(), &st) == 0 && (st.st_mode & 077) == 0) return true;
        std::string bytes;
        if (!tz::machine::ReadWholeFile(host, bytes) && errno != ENOENT) return false;
        return tz::machine::WriteFileAtomic(host, bytes, tz::machine::kPrivateFileMode);
    }

    std::u16string NextSection(const WCHAR* prefix) const {
        const auto sections = Sections(prefix);
        const unsigned long next = sections.empty() ? 1 : SectionNumber(sections.back(), prefix) + 1;
        return tz::text::Format(u"%s%lu", prefix, static_cast<ULONG>(next));
    }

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

// Adds the kept rows, oldest first. Each leaves the pending file before it
// is added, so that a row in the database is never kept as well (a file
// that cannot be rewritten keeps its rows, and they wait for a run that can
// take them out); a row the database refuses goes back into its section and
// into `refused`. A row whose values cannot be unprotected (altered, or
// another machine's) stays as it is.
void AddKeptRows(PendingRows& pending, CDaoRecordset& records, std::vector<std::pair<std::u16string, Row>>& refused) {
    for (const auto& section : pending.Sections()) {
        Row kept;
        if (!pending.Read(section, kept)) {
            TraceMessage(ERRORTEXT("the kept row [%s] of %s cannot be read and stays\r\n"), section.c_str(),
                         pending.file().c_str());
            continue;
        }
        if (!pending.Remove(section)) {
            g_exitCode = kPrintLogKeptPending;
            TraceMessage(ERRORTEXT("the kept rows stay in %s: the file cannot be rewritten (%u)\r\n"),
                         pending.file().c_str(), GetLastError());
            return;
        }
        try {
            AddRow(records, kept);
        } catch (const CDaoException& e) {
            TraceMessage(ERRORTEXT("the kept row of \"%s\": %s (0x%08X)\r\n"), kept[2].c_str(),
                         e.m_strDescription.c_str(), static_cast<DWORD>(e.m_scode));
            if (pending.Put(section, kept)) {
                refused.emplace_back(section, kept);
            } else {
                g_exitCode = kPrintLogNotKept;
                TraceMessage(ERRORTEXT("the kept row of \"%s\" could not be kept again and is lost\r\n"),
                             kept[2].c_str());
            }
        }
    }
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
    // Kept rows the database refused while this run's row is still to come.
    std::vector<std::pair<std::u16string, Row>> refused;
    try {
        CDaoDatabase db;
        db.Open(database.c_str(), FALSE, FALSE, (u";pwd=" + password).c_str());
        CDaoRecordset records(&db);
        records.Open(dbOpenDynaset, u"Select * from PRINTDOC", 0);
        if (pending.usable()) AddKeptRows(pending, records, refused);
        AddRow(records, row);
        records.Close();
        db.Close();
    } catch (const CDaoException& e) {
        TraceMessage(ERRORTEXT("the print log database %s: %s (0x%08X)\r\n"), database.c_str(),
                     e.m_strDescription.c_str(), static_cast<DWORD>(e.m_scode));
        KeepRow(pending, database, row);
        return resultLength;
    }
    // The database took this run's row: the kept rows it refused are refused
    // for what they hold, and would refuse every later run's.
    for (const auto& [section, kept] : refused) {
        const std::u16string aside = pending.SetAside(section, kept);
        g_exitCode = kPrintLogKeptPending;
        if (aside.empty())
            TraceMessage(ERRORTEXT("the kept row of \"%s\" is refused by the database and stays in %s as [%s]\r\n"),
                         kept[2].c_str(), pending.file().c_str(), section.c_str());
        else
            TraceMessage(ERRORTEXT("the kept row of \"%s\" is refused by the database: set aside in %s as [%s]\r\n"),
                         kept[2].c_str(), pending.file().c_str(), aside.c_str());
    }
    if (pending.usable()) pending.RemoveFileWhenEmpty();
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
