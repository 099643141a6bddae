// tz9050lb setup: runs the package's setup wizard on this machine as a user
// starts it from the package's disc: the package folder is drive E:, the
// wizard E:\TZ9050LBSetup.exe with E:\ as its current directory. The wizard
// then installs or removes the printers; the command line's own set-up of
// the machine stays off this machine from then on (machine_setup.h).
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/provision/provision.h"
#include "tools/tz9050lb/commands.h"
#include "tools/tz9050lb/machine_program.h"
#include "tools/tz9050lb/machine_setup.h"

namespace tz::cli {

namespace {

void SetupUsage(FILE* out) {
    std::fprintf(out,
                 "usage: tz9050lb setup [--windows VERSION] [--arch x64|x86|ia64] [--package DIR]\n"
                 "                      [--actions FILE] [--screenshot FILE.png]\n"
                 "  runs the setup wizard TZ9050LBSetup.exe of the installation package on the machine,\n"
                 "  as from the package's disc (drive E:), and waits for it. The wizard installs the USB\n"
                 "  printer (plugged in: tz9050lb printer run), the network printer, or both, or removes\n"
                 "  what is installed. The other commands print on the printers it installed.\n"
                 "  --windows VERSION  the machine's Windows before the wizard runs, major.minor[.build], for\n"
                 "                     example 10.0.19045 (the default), 6.1.7601, 6.0.6002, 5.2.3790 or\n"
                 "                     5.1.2600; a version the wizard does not admit is taken, and the\n"
                 "                     wizard refuses it\n"
                 "  --arch ARCH        the machine's processor: x64 (the default), x86 or ia64\n"
                 "                     (neither changes a machine that has the package installed)\n"
                 "  --package DIR      the package folder (default: the build's, beside this program's folder)\n"
                 "  --actions FILE     run the wizard headless on the actions of FILE\n"
                 "  --screenshot FILE  when the actions run out, write the open windows as PNGs\n"
                 "  exit status: the wizard's; 1 for no display, no package or a wizard that cannot start;\n"
                 "  2 for bad usage, or a change of Windows or processor on a machine with the package\n");
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int RunSetup(const std::vector<std::string>& args) {
    std::string actions, screenshot, windows, arch, package = ProgramDirectory() + "/../package";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takesValue =
            a == "--actions" || a == "--screenshot" || a == "--windows" || a == "--arch" || a == "--package";
        if (takesValue && i + 1 >= args.size()) return UsageError("setup", a + " needs a value");
        if (IsHelp(a)) {
            SetupUsage(stdout);
            return 0;
        } else if (a == "--actions") {
            actions = args[++i];
        } else if (a == "--screenshot") {
            screenshot = args[++i];
        } else if (a == "--windows") {
            windows = args[++i];
            if (!IsWindowsVersion(windows))
                return UsageError("setup", "--windows takes a version major.minor[.build], not '" + windows + "'");
        } else if (a == "--arch") {
            arch = args[++i];
            if (arch != "x64" && arch != "x86" && arch != "ia64")
                return UsageError("setup", "--arch takes x64, x86 or ia64, not '" + arch + "'");
        } else if (a == "--package") {
            package = args[++i];
        } else {
            return UsageError("setup", "unknown option '" + a + "'");
        }
    }
    if (!CanShowWindows("setup", !actions.empty() || !screenshot.empty())) return 1;
    char resolved[PATH_MAX];
    if (!IsFolder(package) || ::realpath(package.c_str(), resolved) == nullptr ||
        !IsFolder(std::string(resolved) + "/pc")) {
        std::fprintf(stderr,
                     "tz9050lb setup: %s is no installation package (build it: ninja -C build/<type> package)\n",
                     package.c_str());
        return 1;
    }
    package = resolved;
    const std::string wizard = package + "/TZ9050LBSetup.exe";
    struct stat st {};
    if (::stat(wizard.c_str(), &st) != 0) {
        std::fprintf(stderr, "tz9050lb setup: the package %s has no TZ9050LBSetup.exe\n", package.c_str());
        return 1;
    }

    std::string error;
    if (!PrepareMachineRoot(error)) {
        std::fprintf(stderr, "tz9050lb setup: %s\n", error.c_str());
        return 1;
    }
    if (!windows.empty() || !arch.empty()) {
        tz::machine::Profile profile = tz::machine::ReadProfile();
        const tz::machine::Profile was = profile;
        if (!windows.empty()) profile.osVersion = windows;
        if (!arch.empty()) profile.architecture = arch;
        // What the package installed lies where that Windows and processor put it.
        const std::string installed = PackageInstallation();
        if ((profile.osVersion != was.osVersion || profile.architecture != was.architecture) && !installed.empty())
            return UsageError("setup", "the machine is Windows " + was.osVersion + " " + was.architecture +
                                           " and has the package installed (" + installed +
                                           "): remove it with the wizard first, or set up another machine root");
        if (!tz::machine::WriteProfile(profile) || !tz::provision::ProvisionMachine(profile)) {
            std::fprintf(stderr, "tz9050lb setup: cannot make the machine %s %s\n", profile.osVersion.c_str(),
                         profile.architecture.c_str());
            return 1;
        }
    }
    if (!tz::machine::MountDrive(u'E', package)) {
        std::fprintf(stderr, "tz9050lb setup: cannot mount %s as drive E:\n", package.c_str());
        return 1;
    }

    const tz::process::ProgramStart start{u"E:\\TZ9050LBSetup.exe", u"\"E:\\TZ9050LBSetup.exe\"", u"E:\\"};
    // Headless, page 4's lines (the top line, the step line and its two
    // detail lines) are told as they change, so that a run of half a minute
    // says what it does.
    return RunMachineProgram("setup", wizard, start, {}, actions, screenshot,
                             {"TZ9050LB_UI_ECHO=setup:1030,1029,1015,1016"});
}

}  // namespace tz::cli
