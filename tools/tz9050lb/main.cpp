// tz9050lb: the command line of the driver package.
//   tz9050lb info [--net] [--ui] [--driver PATH]   what UNIDRV reads from a plug-in
//   tz9050lb inspect JOB [--planes DIR] [--spot red|green] [--quiet]   reads a job stream back
//   tz9050lb print -o OUT [OPTIONS] IMAGE...   prints page images through the plug-in
//   tz9050lb preferences|properties [--net] [--printer NAME] [--actions FILE] [--screenshot PNG]
//   tz9050lb sample-page OUT [--paper NAME] [--dpi N] [--color]   writes a sample page
//   tz9050lb printer run|state|faults ...   the simulated printer of this machine
//   tz9050lb monitor [--net] [ARGUMENT...]   the status monitor of this machine
//   tz9050lb setup [OPTIONS]   the package's setup wizard on this machine
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tz9050lb/commands.h"

namespace {

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: tz9050lb COMMAND [OPTIONS]\n"
                 "\n"
                 "commands:\n"
                 "  info      load the rendering plug-in as UNIDRV does and show what UNIDRV reads\n"
                 "            from it: signature, version, implemented methods, hook table and the\n"
                 "            private DEVMODE's size and defaults; with --ui the UI plug-in, its\n"
                 "            DEVMODE defaults compared byte for byte with the rendering plug-in's\n"
                 "            (tz9050lb info --help)\n"
                 "  inspect   read a job stream back: its statements page by page and the decoded\n"
                 "            size and set pixels of each page's black and colour plane\n"
                 "            (tz9050lb inspect --help)\n"
                 "  print     print page images (PNG, PBM/PGM/PPM) through the rendering plug-in as\n"
                 "            UNIDRV drives it, to the queue's printer or into a file (tz9050lb print --help)\n"
                 "  printer   run a simulated TZ9050LB, USB or network, and change its state\n"
                 "            (tz9050lb printer --help)\n"
                 "  monitor   start the status monitor of the machine in one of its modes, as the\n"
                 "            installation starts it (tz9050lb monitor --help)\n"
                 "  setup     run the installation package's setup wizard on the machine, which installs\n"
                 "            or removes the USB and network printers (tz9050lb setup --help)\n"
                 "  preferences  Printing Preferences of a queue, as UNIDRV shows them with the UI plug-in\n"
                 "            (tz9050lb preferences --help)\n"
                 "  properties   the printer's properties of a queue, the same way\n"
                 "  sample-page  write a text-like page the size of UNIDRV's page, or with --color a\n"
                 "            colour page (black text, red and green areas): a PNG when OUT ends in .png,\n"
                 "            else a PBM (with --color a PPM) (tz9050lb sample-page --help)\n"
                 "\n"
                 "Every command and subcommand takes --help (or -h): its usage, on standard output.\n"
                 "Exit status: 0 done; 1 a failure while it ran (bad input, no display for its windows,\n"
                 "a printer not installed, a job not taken; inspect: a stream not well formed); 2 a\n"
                 "command line it cannot take, the word or option named. setup and monitor end with the\n"
                 "status of the program they run (2 also when its actions cannot be done).\n"
                 "\n"
                 "The machine is the folder named by TZ9050LB_MACHINE, else\n"
                 "~/.local/share/tz9050lb/machine; its folders are made on first use. Its printers are\n"
                 "the ones tz9050lb setup installed: printing to a queue, preferences, properties and\n"
                 "monitor need the printer installed; print -o, info and inspect do not.\n");
}

}  // namespace

namespace tz::cli {

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int UsageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "tz9050lb %s: %s (try tz9050lb %s --help)\n", command.c_str(), message.c_str(),
                 command.c_str());
    return 2;
}

}  // namespace tz::cli

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || tz::cli::IsHelp(args[0]) || args[0] == "help") {
        Usage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "info") return tz::cli::RunInfo(args);
    if (command == "inspect") return tz::cli::RunInspect(args);
    if (command == "print") return tz::cli::RunPrint(args);
    if (command == "sample-page") return tz::cli::RunSamplePage(args);
    if (command == "printer") return tz::cli::RunPrinter(args);
    if (command == "preferences") return tz::cli::RunPreferences(args);
    if (command == "properties") return tz::cli::RunProperties(args);
    if (command == "monitor") return tz::cli::RunMonitor(args);
    if (command == "setup") return tz::cli::RunSetup(args);
    std::fprintf(stderr, "tz9050lb: unknown command '%s' (try tz9050lb --help)\n", command.c_str());
    return 2;
}
