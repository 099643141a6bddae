#include "tests/support/installed_machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/current_directory.h"
#include "platform/process/image.h"
#include "platform/process/processes.h"
#include "platform/provision/provision.h"
#include "platform/user/model.h"
#include "setup/engine/driver.h"
#include "setup/engine/scan_driver.h"
#include "tests/support/nobody_at_the_screen.h"
#include "tools/printer/simulator.h"

namespace fs = std::filesystem;

namespace tz::test {
namespace {

constexpr char kStampFile[] = "installed-machine.stamp";
constexpr char kLogFolder[] = "C:\\PrintLog";

std::string ThisProgram() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string PackageFolder() { return std::string(TZ_BIN_DIR) + "/../package"; }

// One line a file: its path, size and modification time. The package's
// files are links to the built modules, so a rebuilt module changes its line.
void StampLine(std::ostringstream& out, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        out << path << " missing\n";
        return;
    }
    out << path << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << '\n';
}

std::string Stamp() {
    std::ostringstream out;
    StampLine(out, ThisProgram());
    StampLine(out, std::string(TZ_BIN_DIR) + "/libtzplatform.so");
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(PackageFolder(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory(ec)) files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) StampLine(out, file);
    return out.str();
}

// The wizard's answer to its print-log folder dialog: the user made the
// folder and chose it; the dialog keeps an accepted path in lower case.
class AnsweredLogFolder : public setup::LogFolderChooser {
public:
    AnsweredLogFolder() {
        CreateDirectoryA(kLogFolder, nullptr);
        for (const char c : std::string(kLogFolder))
            folder_ += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    int AskLogFolder(int) override { return 0; }
    std::string PrintLogFolder() const override { return folder_; }

private:
    std::string folder_;
};

// Both printers installed as page 4 of the wizard installs them when both
// are chosen: the companion driver and the USB printer, then the network
// printer's port and the network printer.
bool RunInstallation(std::string& error) {
    AnsweredLogFolder logFolder;
    setup::CPrintDriver local;
    setup::CPrintDriver network;
    setup::CScanDriver companion;
    local.AttachLogFolder(&logFolder);
    network.AttachLogFolder(&logFolder);
    local.ClassifyOs();
    if (companion.IsCompanionDevicePresent()) companion.RunCompanionInstall(0);
    const int localResult = local.RunInstall(setup::kUsbBuild);
    if (localResult != 0) {
        error = "the USB printer's installation failed with " + std::to_string(localResult);
        return false;
    }
    setup::InstallBoth = true;
    network.ClassifyOs();
    network.SetIpPortName(127, 0, 0, 1);
    int networkResult = network.AddIpPort();
    if (networkResult == 0) networkResult = network.RunInstall(setup::kNetworkBuild);
    setup::InstallBoth = false;
    if (networkResult != 0) {
        error = "the network printer's installation failed with " + std::to_string(networkResult);
        return false;
    }
    return true;
}

// Installs into the empty machine root `folder`, as the wizard runs: the
// package as drive E: and the current directory, the 32-bit wizard's
// image, the virtual clock, the USB printer plugged in.
bool InstallInto(const std::string& folder, std::string& error) {
    tz::machine::SetRoot(folder);
    tz::clock::UseVirtual({{2026, 12, 3, 16, 9, 30, 0, 0}, 1000});
    bool ok = tz::provision::ProvisionMachine(tz::machine::Profile{}) &&
              tz::machine::MountDrive(u'E', PackageFolder()) && SetCurrentDirectoryA("E:\\");
    if (!ok) error = "cannot make the machine " + folder + " with the package " + PackageFolder() + " as E:";
    if (ok) {
        tz::process::test::PlayImage(32);
        tz::user::SetBackend(std::make_unique<NobodyAtTheScreen>());
        auto printer = std::make_unique<tz::printer::Simulator>(tz::printer::SimulatorOptions{});
        ok = printer->Start(error) && RunInstallation(error);
        // The status monitors that the installation started, and the
        // printer: a test starts its own.
        tz::process::EndMachineProcesses(0);
        printer->Stop();
    }
    tz::user::ResetModel();
    tz::process::test::Restore();
    tz::clock::UseReal();
    if (ok && !tz::machine::MountDrive(u'E', "")) {
        error = "cannot take drive E: away from " + folder;
        ok = false;
    }
    tz::machine::SetRoot("");
    return ok;
}

// Copies the tree `from` into the folder `to`: regular files as copies,
// links as links, folders made; sockets and other special files left out.
bool CopyTree(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    fs::create_directories(to, ec);
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path target = to / fs::relative(it->path(), from, ec);
        if (ec) break;
        const fs::file_status status = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_symlink(status)) {
            fs::copy_symlink(it->path(), target, ec);
        } else if (fs::is_directory(status)) {
            fs::create_directory(target, ec);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(it->path(), target, ec);
            if (!ec) fs::permissions(target, fs::status(it->path()).permissions(), ec);
        }
        if (ec) {
            error = "cannot copy " + it->path().string() + ": " + ec.message();
            return false;
        }
    }
    if (ec) error = "cannot copy " + from.string() + ": " + ec.message();
    return !ec;
}

// The template of this test program, made when missing or stale; "" with
// the error when it cannot be made. `lock` is left holding the template's
// lock shared, so that no other process makes it anew while it is copied.
std::string Template(int& lock, std::string& error) {
    const std::string program = fs::path(ThisProgram()).filename().string();
    const std::string folder = std::string(TZ_BIN_DIR) + "/../test-machines/" + program;
    std::error_code ec;
    fs::create_directories(fs::path(folder).parent_path(), ec);
    lock = ::open((folder + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        error = "cannot lock " + folder + ".lock: " + std::strerror(errno);
        return "";
    }
    const std::string stamp = Stamp();
    std::string kept;
    bool ok = true;
    if (!tz::machine::ReadWholeFile(folder + "/" + kStampFile, kept) || kept != stamp) {
        const std::string made = folder + ".new";
        fs::remove_all(made, ec);
        fs::remove_all(folder, ec);
        fs::create_directories(made, ec);
        ok = !ec && InstallInto(made, error) && tz::machine::WriteFileAtomic(made + "/" + kStampFile, stamp);
        if (ok) {
            fs::rename(made, folder, ec);
            ok = !ec;
            if (!ok) error = "cannot keep " + folder + ": " + ec.message();
        } else if (error.empty()) {
            error = "cannot make " + made;
        }
    }
    if (ok && ::flock(lock, LOCK_SH) != 0) {
        error = "cannot lock " + folder + ".lock: " + std::strerror(errno);
        ok = false;
    }
    return ok ? folder : "";
}

}  // namespace

bool CopyInstalledMachine(const std::string& root, std::string& error) {
    // The installation runs on the template's root; the test's root is set again.
    int lock = -1;
    const std::string folder = Template(lock, error);
    tz::machine::SetRoot(root);
    const bool copied = !folder.empty() && CopyTree(folder, root, error);
    if (lock >= 0) ::close(lock);
    std::error_code ec;
    fs::remove(fs::path(root) / kStampFile, ec);
    return copied;
}

void InstalledMachineTest::SetUp() {
    MachineTest::SetUp();
    std::string error;
    ASSERT_TRUE(CopyInstalledMachine(root(), error)) << error;
}

}  // namespace tz::test
