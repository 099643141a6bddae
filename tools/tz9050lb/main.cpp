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
                 "  inspect   read a job stream back: its statements page by page and the decoded\n"
                 "            size and set pixels of each page's black and colour plane\n"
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
                 "            else a PBM (with --color a PPM):\n"
                 "            tz9050lb sample-page OUT [--paper NAME] [--dpi 600|1200] [--landscape] [--color]\n"
                 "\n"
                 "options of info:\n"
                 "  --net           the network build (TZ9050LB_NET_DRV.DLL, printer TZ9050LB_NET)\n"
                 "  --ui            the UI plug-in (TZ9050LB_PUI.DLL, or TZ9050LB_NET_PUI.DLL with --net)\n"
                 "  --driver PATH   the plug-in library to load (default: next to this program)\n"
                 "\n"
                 "usage of inspect: tz9050lb inspect JOB [--planes DIR] [--spot red|green] [--quiet]\n"
                 "  --planes DIR    write each page's planes as DIR/page<N>-black.pbm and page<N>-color.pbm,\n"
                 "                  and a preview DIR/page<N>-preview.png (black over the spot colour)\n"
                 "  --spot red|green  the preview's spot colour (default red)\n"
                 "  --quiet         print nothing but errors\n"
                 "  exit status: 0 well-formed, 1 framing or decoding error, 2 bad usage or unreadable file\n"
                 "\n"
                 "The machine is the folder named by TZ9050LB_MACHINE, else\n"
                 "~/.local/share/tz9050lb/machine; its folders are made on first use. Its printers are\n"
                 "the ones tz9050lb setup installed: printing to a queue, preferences, properties and\n"
                 "monitor need the printer installed; print -o, info and inspect do not.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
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
