/*
 * Each print log test starts from a provisioned machine, then Install copies the built database
 * into C:\PrintLog, points [FAX] PrintLog of the settings file at it and writes a data file with
 * the shipped database password and the defaults. Every data-file helper resolves the same path
 * under the default environment's driver folder, so the [SETDRV] lines that are written and read
 * refer to one file.
 */
#include "tests/printlog/print_log_fixture.h"

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/provision/provision.h"

namespace tz::test::printlog {

void PrintLogTest::SetUp() {
    MachineTest::SetUp();
    ASSERT_TRUE(tz::provision::ProvisionMachine());
    Install();
}

void PrintLogTest::Install() {
    std::string bytes;
    ASSERT_TRUE(tz::machine::ReadWholeFile(TZ_BIN_DIR "/TZ9050LB_PLg.MDB", bytes));
    WriteMachineFile(kDatabase, bytes);
    WriteMachineFile(kSettingsFile, "[FAX]\r\nPrintLog=C:\\PrintLog\\TZ9050LB_PLg.MDB\r\n");
    WriteDataFile(std::string("IPHONENUMBER=40392717\r\n") + kDefaults);
}

std::u16string PrintLogTest::DataFile() const {
    return tz::machine::DriverDirectory(tz::machine::DefaultEnvironment()) + u"\\3\\TZ9050LB_RES.DAT";
}

void PrintLogTest::WriteDataFile(const std::string& setdrvLines) {
    WriteMachineFile(DataFile(), "[COMMON]\r\nPRINTER_NAME=TZ9050LB\r\n\r\n[SETDRV]\r\n" + setdrvLines);
}

std::u16string PrintLogTest::Stored(const char16_t* key) const {
    WCHAR value[2048] = {};
    const DWORD n = GetPrivateProfileStringW(u"SETDRV", key, u"<absent>", value, 2048, DataFile().c_str());
    // The count excludes the terminator, so the result is exactly the stored value, or "<absent>"
    // when the key is missing.
    return std::u16string(value, n);
}

std::string PrintLogTest::DatabaseHost() const { return tz::machine::HostPath(kDatabase); }

}  // namespace tz::test::printlog
