// Build step: makes the shipped print log database, an empty table PRINTDOC
// with its seven text columns, keyed with the default database password of
// the driver data file that the package ships.
//
//   tz_printlog_template <driver data file> <database to write>
//
// The data file is read with the profile functions, in a scratch machine
// root of its own; the database is written beside its target and renamed.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/passwords.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace {

constexpr char kCreateTable[] =
    "CREATE TABLE PRINTDOC (\"用户名\" TEXT, \"计算机名\" TEXT, \"文件名\" TEXT, \"打印时间\" TEXT, "
    "\"打印页数\" TEXT, \"打印份数\" TEXT, \"打印结果\" TEXT)";

int Fail(const std::string& message) {
    std::fprintf(stderr, "tz_printlog_template: %s\n", message.c_str());
    return 1;
}

// The default database password of a driver data file.
bool DefaultPassword(const std::string& dataFile, std::u16string& password) {
    std::string bytes;
    if (!tz::machine::ReadWholeFile(dataFile, bytes)) return false;
    char pattern[] = "/tmp/tz9050lb-template-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return false;
    tz::machine::SetRoot(pattern);
    const std::u16string file = u"C:\\RES.DAT";
    const bool ok = tz::machine::WriteFileAtomic(tz::machine::HostPath(file), bytes) &&
                    ReadPasswordSetting(file, kDefaultDatabasePasswordKey, password);
    tz::machine::SetRoot("");
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: tz_printlog_template <driver data file> <database>");
    std::u16string password;
    if (!DefaultPassword(argv[1], password))
        return Fail(std::string("no [SETDRV] DEFAULTIPHONENUMBER in ") + argv[1]);
    const std::string target = argv[2];
    const std::string temp = target + ".new";
    std::remove(temp.c_str());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    const std::string key = tz::text::Utf16ToUtf8(password);
    ok = ok && sqlite3_key(db, key.data(), static_cast<int>(key.size())) == SQLITE_OK &&
         sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) == SQLITE_OK;
    const std::string error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return Fail("cannot write " + target + ": " + error);
    }
    return 0;
}
