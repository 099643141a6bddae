// tz9050lb monitor: starts the status monitor of the machine as the
// installation and the log-on start do: the program in the program folder,
// on this machine root, its Windows command line the program's quoted path
// followed by the arguments (if any), each after a blank, and entered in the
// machine's processes.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/devices/usb_devices.h"
#include "platform/machine/machine.h"
#include "platform/machine/files.h"
#include "platform/machine/mutex.h"
#include "platform/base/access_masks.h"
#include "platform/process/processes.h"
#include "platform/text/text.h"
#include "tools/tz9050lb/commands.h"
#include "tools/tz9050lb/machine_program.h"
#include "tools/tz9050lb/machine_setup.h"

namespace tz::cli {

namespace {

std::string SettingsFile(const std::u16string& name) {
    return tz::machine::HostPath(tz::machine::ProgramFolder() + u"\\" + name);
}

void MonitorUsage(FILE* out) {
    std::fprintf(out,
                 "usage: tz9050lb monitor [--net] [--actions FILE] [--screenshot FILE.png] [--] [ARGUMENT...]\n"
                 "  starts TZ9050LB_PSM.EXE (--net: TZ9050LB_NET_PSM.EXE) from the program folder of the\n"
                 "  machine and waits for it; its command line is the program's quoted path and the\n"
                 "  ARGUMENTs, each after a blank, as the installation and the log-on start give it:\n"
                 "    (none) or STM   the status window        ALE   the status window in alert mode\n"
                 "    INI   the printer's initialisation       CMD   the command batch of [DRVCMD]\n"
                 "    DRV   the driver query                   JBG   nothing\n"
                 "  INI, CMD and DRV print nothing: what the printer answers goes into the shared settings\n"
                 "  file of the build, [DRVGET] (FWVersion, OPLVersion, ...) and [DRVSTM] (--net: they end\n"
                 "  the monitor at once, it has no road to the printer of its own); on this machine\n"
                 "    %s\n"
                 "    %s\n"
                 "  An empty last argument (\"\") ends the line with a blank.\n"
                 "  --actions FILE     run the window headless on the actions of FILE\n"
                 "  --screenshot FILE  when the actions run out, write the open windows as PNGs\n"
                 "  It needs a display for its window (not for INI, nor for CMD, DRV and JBG while it finds\n"
                 "  its printer): without one, run it with --actions or --screenshot.\n"
                 "  exit status: the monitor's own; 1 for no display, a printer not installed, a monitor\n"
                 "  that already runs on this machine, or one that cannot start; 2 for bad usage\n",
                 SettingsFile(u"TZ9050LB_SMD.DAT").c_str(), SettingsFile(u"TZ9050LB_NET_SMD.DAT").c_str());
}

// Whether the monitor will show its window: the keyword is the first three
// letters of the line's last word; INI, CMD, DRV and JBG ask for none, any
// other keyword (or none) for the status window, which the USB build also
// shows in place of CMD, DRV and JBG when it finds no printer.
bool ShowsWindow(const std::vector<std::string>& arguments, bool network) {
    std::string line;
    for (const auto& a : arguments) line += (line.empty() ? "" : " ") + a;
    const size_t blank = line.rfind(' ');
    std::string keyword = line.substr(blank == std::string::npos ? 0 : blank + 1, 3);
    for (char& c : keyword)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (keyword == "INI") return false;
    if (keyword != "CMD" && keyword != "DRV" && keyword != "JBG") return true;
    return !network && tz::devices::PresentUsbPrinters().empty();
}

// The ids of the machine's running processes of the program file `name`,
// separated by blanks.
std::string RunningMonitors(const std::u16string& name) {
    std::string ids;
    for (const auto& process : tz::process::RunningProcesses()) {
        const size_t slash = process.image.find_last_of(u'\\');
        const std::u16string file = slash == std::u16string::npos ? process.image : process.image.substr(slash + 1);
        if (tz::text::SameAsciiNoCase(file, name)) ids += (ids.empty() ? "" : " ") + std::to_string(process.id);
    }
    return ids;
}

}  // namespace

int RunMonitor(const std::vector<std::string>& args) {
    bool network = false;
    std::string actions, screenshot;
    std::vector<std::string> arguments;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool value = i + 1 < args.size();
        if (!arguments.empty()) {
            arguments.push_back(a);
        } else if (IsHelp(a)) {
            MonitorUsage(stdout);
            return 0;
        } else if (a == "--net") {
            network = true;
        } else if ((a == "--actions" || a == "--screenshot") && !value) {
            return UsageError("monitor", a + " needs a value");
        } else if (a == "--actions") {
            actions = args[++i];
        } else if (a == "--screenshot") {
            screenshot = args[++i];
        } else if (a == "--") {
            arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (a.rfind("--", 0) == 0) {
            return UsageError("monitor", "unknown option '" + a + "'");
        } else {
            arguments.push_back(a);
        }
    }
    if (ShowsWindow(arguments, network) && !CanShowWindows("monitor", !actions.empty() || !screenshot.empty())) return 1;
    std::string error;
    if (!PrepareMachineRoot(error)) {
        std::fprintf(stderr, "tz9050lb monitor: %s\n", error.c_str());
        return 1;
    }
    // The monitor watches the printer of its build: without it, it has nothing to show.
    const std::u16string printer = network ? u"TZ9050LB_NET" : u"TZ9050LB";
    if (!IsPrinterInstalled(printer)) {
        std::fprintf(stderr, "tz9050lb monitor: %s\n", NotInstalledMessage(printer).c_str());
        return 1;
    }
    // The monitor runs once a machine: a second one ends at once without a
    // word, so the command says so instead of starting it.
    const char16_t* instance = network ? u"TZ9050LB_NET_PSM_1.EXE" : u"TZ9050LB_PSM_1.EXE";
    const std::u16string name = network ? u"TZ9050LB_NET_PSM.EXE" : u"TZ9050LB_PSM.EXE";
    if (HANDLE running = OpenMutexW(SYNCHRONIZE, FALSE, instance)) {
        CloseHandle(running);
        // Named by its process, so that it can be ended without a desktop.
        const std::string ids = RunningMonitors(name);
        std::string which = tz::text::Utf16ToUtf8(name);
        if (!ids.empty()) which += (ids.find(' ') == std::string::npos ? ", process " : ", processes ") + ids;
        const std::string end = ids.empty() ? "by ending its process" : "with kill " + ids;
        std::fprintf(stderr,
                     "tz9050lb monitor: a status monitor already runs on this machine (%s); end it first, with\n"
                     "  its tray icon's 退出 or, without a desktop, %s: the command line of this one would not be run\n",
                     which.c_str(), end.c_str());
        return 1;
    }
    // Where the machine cannot keep the mutex, the monitor would end as
    // silently: the command makes it once to find that out, and closes it
    // again before the monitor starts.
    if (HANDLE probe = CreateMutexW(nullptr, FALSE, instance)) {
        CloseHandle(probe);
    } else {
        const DWORD failed = GetLastError();
        std::fprintf(stderr, "tz9050lb monitor: the status monitor cannot run: its mutex cannot be made in %s: %s\n",
                     tz::machine::StatePath("mutexes").c_str(), SystemText(failed).c_str());
        return 1;
    }
    const std::u16string image = tz::machine::ProgramFolder() + u"\\" + name;
    const std::string program = tz::machine::HostPath(image);
    struct stat st {};
    if (program.empty() || ::stat(program.c_str(), &st) != 0) {
        std::fprintf(stderr, "tz9050lb monitor: the status monitor is not installed (not built next to tz9050lb)\n");
        return 1;
    }

    std::u16string commandLine = u"\"" + image + u"\"";
    for (const std::string& a : arguments) commandLine += u" " + tz::text::Utf8ToUtf16(a);
    const tz::process::ProgramStart start{image, commandLine, u""};
    return RunMachineProgram("monitor", program, start, arguments, actions, screenshot);
}

}  // namespace tz::cli
