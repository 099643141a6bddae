#include "tests/support/machine_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/base/base.h"
#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "platform/process/processes.h"

namespace tz::test {

void MachineTest::SetUp() {
    char pattern[] = "/tmp/tz9050lb-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    root_ = made;
    tz::machine::SetRoot(root_);
    // The simulated printers of the tests print as fast as they can.
    ::setenv("TZ9050LB_PRINTER_PPM", "0", 0);
    tz::fault::ClearAll();
    tz::process::test::Restore();
    SetLastError(0);
}

void MachineTest::TearDown() {
    tz::fault::ClearAll();
    // No program of the test's machine outlives it.
    tz::process::EndMachineProcesses(1);
    tz::process::test::Restore();
    tz::machine::SetRoot("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void MachineTest::WriteMachineFile(const std::u16string& windowsPath, const std::string& bytes) {
    const std::string host = tz::machine::HostPath(windowsPath);
    ASSERT_FALSE(host.empty());
    ASSERT_TRUE(tz::machine::WriteFileAtomic(host, bytes));
}

}  // namespace tz::test
