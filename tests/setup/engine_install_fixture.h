// A machine on which the engine installs and removes the printers in this
// process, as page 4 drives it: the package as drive E:, the virtual clock,
// a simulated USB printer plugged in for the USB build, the print-log folder
// question answered with C:\PrintLog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "setup/engine/driver.h"
#include "tests/setup/install_fixture.h"
#include "tools/printer/simulator.h"

namespace tz::test {

// The wizard's print-log folder question: the answer it gives, the folder it
// keeps, and the network flags it was asked with.
class FolderAnswer : public setup::LogFolderChooser {
public:
    int AskLogFolder(int network) override {
        asked.push_back(network);
        return answer;
    }
    std::string PrintLogFolder() const override { return folder; }

    int answer = 0;
    std::string folder = "C:\\PrintLog";
    std::vector<int> asked;
};

class EngineInstallTest : public InstallTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The USB build as page 4 installs it (the device seen first, as the
    // wizard's pages see it): RunInstall's result.
    int InstallUsb();
    // The network build on that address: the port added, then RunInstall;
    // the first result that is not 0.
    int InstallNetwork(BYTE a, BYTE b, BYTE c, BYTE d);

    // The printers the spooler lists (without those pending deletion).
    static std::vector<std::string> PrinterNames();
    // The default printer's name, "" when the machine has none.
    static std::string DefaultPrinter();
    // A WIN.INI value, "<missing>" when the key is not there.
    static std::string WinIni(const char* section, const char* key);
    // Whether HKLM's log-on Run key holds the value.
    static bool HasRunValue(const char* name);
    // The Local Port monitor's ports.
    static std::vector<std::string> Ports();
    // Adds a port to the Local Port monitor as AddIpPort would.
    static void AddPort(const std::string& name);
    // Whether a running process of the machine has that image file name.
    static bool Running(const char* programFile);

    FolderAnswer folder;
    setup::CPrintDriver usb;
    setup::CPrintDriver network;
};

// Folders the tests look at, as the 32-bit wizard on 64-bit Windows sees
// them.
inline constexpr char kProgramFolder[] = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB";
inline constexpr char kDriverDirectory[] = "C:\\Windows\\system32\\spool\\drivers\\x64";
inline constexpr char kStartMenuGroup[] =
    "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\TZ9050LB";

}  // namespace tz::test
