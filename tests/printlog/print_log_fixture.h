// A machine with the print log installed: the driver data file with the
// [SETDRV] lines a test gives, the shipped database in C:\PrintLog and its
// path in [FAX] PrintLog of the shared settings file.
#pragma once

#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/processes.h"

namespace tz::test::printlog {

inline constexpr char16_t kDatabase[] = u"C:\\PrintLog\\TZ9050LB_PLg.MDB";
inline constexpr char16_t kSettingsFile[] = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT";
inline constexpr char kShippedPassword[] = "40392717";
// The defaults as the package ships them.
inline constexpr char kDefaults[] = "DEFAULTTELEPHONENUMBER=9518\r\nDEFAULTIPHONENUMBER=40392717\r\n";

class PrintLogTest : public MachineTest {
protected:
    void SetUp() override;
    // (Re)installs the print log: database, PrintLog and a data file with
    // the shipped database password and the defaults.
    void Install();

    // The driver data file of the driver folder, with these [SETDRV] lines.
    void WriteDataFile(const std::string& setdrvLines);
    std::u16string DataFile() const;
    // A key of [SETDRV] as stored; "<absent>" when missing.
    std::u16string Stored(const char16_t* key) const;

    std::string DatabaseHost() const;
    ShellResult Rows(const std::string& key) const {
        return QueryWithShell(DatabaseHost(), key, "SELECT * FROM PRINTDOC");
    }
    // Whether the database opens with this key.
    bool OpensWith(const std::string& key) const {
        return QueryWithShell(DatabaseHost(), key, "SELECT count(*) FROM PRINTDOC").ok;
    }
};

}  // namespace tz::test::printlog
