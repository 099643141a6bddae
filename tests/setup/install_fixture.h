// A fresh machine for the installation engine, as the setup wizard finds
// it: the package of this build as drive E: and its current directory, the
// 32-bit wizard's image, the virtual clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/base.h"
#include "tests/support/machine_fixture.h"
#include "tools/printer/simulator.h"

namespace tz::test {

class InstallTest : public MachineTest {
public:
    // What SetUp gives the test's process, for a child part to take on the
    // test's machine: the virtual clock the tests start on; the mounted
    // package as the current directory and the 32-bit wizard's image.
    static void UseInstallClock();
    static bool EnterPackage();

protected:
    void SetUp() override;
    void TearDown() override;

    // The machine becomes that Windows ("6.1.7601", "x86"), provisioned.
    void UseWindows(const std::string& version, const std::string& architecture);
    // Whether a file or folder of the machine exists, as the system (not
    // the 32-bit wizard) sees it.
    bool Exists(const std::u16string& windowsPath) const;
    bool Exists(const std::string& windowsPathCp936) const;
    // Whether a program whose entry names `program` (its path or part of
    // it) was started on the machine: the machine's process table.
    bool Started(const std::string& program) const;
    // The simulated USB printer plugged in (ended with the test).
    void PlugInPrinter();
    // The present devices whose first hardware id is `hardwareId`: each
    // one's problem number (~0 when it cannot be read) and the stored INF
    // ("oem0.inf") its driver key names, "" without one.
    struct PresentDevice {
        ULONG problem = 0;
        std::string infPath;
    };
    static std::vector<PresentDevice> PresentDevices(const std::string& hardwareId);
    // The package folder of this build.
    static std::string PackageFolder();

    std::unique_ptr<tz::printer::Simulator> printer;
};

}  // namespace tz::test
