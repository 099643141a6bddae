// tz9050lb printer: the simulated TZ9050LB of this machine.
//   tz9050lb printer run [--net] [--name NAME] [--address IP] [--tray DIR] [--ppm N]
//                        [--actions FILE] [--screenshot FILE.png]
//   tz9050lb printer state [--name NAME] STATE
//   tz9050lb printer faults [--name NAME] [WORD...]
//   tz9050lb printer finger [--name NAME] wait|at-once|present [WHOSE]
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/plug_and_play.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "tools/printer/simulator.h"
#include "tools/tz9050lb/commands.h"
#include "tools/tz9050lb/machine_setup.h"

namespace tz::cli {
namespace {

// Runs the printer subcommands. "run" goes to RunSimulator: it parses the options, prepares the
// machine root and starts a tz::printer::Simulator. For a USB printer it then runs a Plug and Play
// pass, reports the printer ready and waits for SIGTERM or SIGINT on a separate thread. "state",
// "faults" and "finger" share NameAndWords for --name and their words, check those words here, and
// pass them to tz::printer calls aimed at a printer already running under that name. Those calls
// report failures through an error string, printed to stderr with status 1.
constexpr const char* kStates = "ready|paper-out|jam|cover-open|toner-low|toner-out|mismatch|manual-duplex";

int BadUsage(const std::string& message) { return UsageError("printer", message); }

void PrinterUsage() {
    std::printf("usage: tz9050lb printer run [--net] [--name NAME] [--address IP] [--tray DIR] [--ppm N]\n"
                 "                            [--actions FILE] [--screenshot FILE.png]\n"
                 "       tz9050lb printer state [--name NAME] %s\n"
                 "       tz9050lb printer faults [--name NAME] [delay=MS] [split] [long] [many] [silent] [disconnect]\n"
                 "       tz9050lb printer finger [--name NAME] wait|at-once|present [WHOSE]\n"
                 "run: a simulated TZ9050LB in the foreground until SIGTERM or SIGINT: a USB printer\n"
                 "  device of this machine (name TZ9050LB by default), or with --net a network printer on\n"
                 "  TCP port 9100 of a loopback address (127.0.0.1 by default). Every page it prints lands\n"
                 "  in the tray folder (default: the printer's folder in the machine root) as page-N.png,\n"
                 "  at N sheets a minute (default $TZ9050LB_PRINTER_PPM, else 20; 0: as fast as it can).\n"
                 "  A manual-duplex job's even pages wait until the stack is turned (ContinuePrint?).\n"
                 "  Once the USB printer is present, Plug and Play installs for it what the machine's\n"
                 "  driver store has (C:\\Windows\\inf\\oem<n>.inf), in this process: a printer's vendor\n"
                 "  setup shows its dialog, answered by --actions FILE (and pictured into\n"
                 "  --screenshot FILE.png when they run out); without a display or actions nobody answers it.\n"
                 "state: puts the running printer of that name into a state.\n"
                 "faults: what the running printer does wrong from now on (no word: nothing): a delay\n"
                 "  before every reply, replies in two parts, replies beyond 512 bytes, replies of 40\n"
                 "  records, no replies and no job data read, connections closed.\n"
                 "finger: wait: register and identify wait (at most 20 s) for a finger on the reader;\n"
                 "  at-once: they take one at once (the default); present: lays a finger on the reader,\n"
                 "  WHOSE's (identify knows it when WHOSE is registered) or, without WHOSE, a registered one.\n"
                 "The printer keeps its fingerprint store while it runs, shown in the file 'fingers' of\n"
                 "its folder.\n"
                 "exit status: run: 0 once stopped by SIGTERM or SIGINT, 1 it could not start; state,\n"
                 "  faults, finger: 0 done, 1 no such printer runs on this machine; 2 bad usage\n",
                 kStates);
}

// Plug and Play's pass for the printer just plugged in, with its windows
// on the actions; what it installed printed.
void RunPlugAndPlay(const std::string& actions, const std::string& screenshot) {
    // Explicit --actions or --screenshot take precedence over the display check; only when neither
    // is given and there is no display or script is the empty action list installed.
    if (!actions.empty() || !screenshot.empty())
        tz::user::actions::UseCommandOptions(actions, screenshot);
    else if (!HasDisplayOrScript())
        tz::user::actions::UseActions("", "");  // nobody at the machine: its windows are closed
    std::vector<tz::devices::PlugAndPlayInstall> installed;
    const DWORD error = tz::devices::RunPlugAndPlayPass(installed);
    // Installs are printed before any error, so the devices the pass did install are listed even
    // when it also failed.
    for (const auto& done : installed) {
        const std::string device = tz::text::Utf16ToUtf8(done.instanceId);
        // An empty queue marks an install that made no printer queue, so only the device's
        // description and instance id are shown.
        if (done.queue.empty())
            std::printf("installed the device %s (%s) by Plug and Play\n", tz::text::Utf16ToUtf8(done.description).c_str(),
                        device.c_str());
        else
            std::printf("installed the printer %s by Plug and Play: driver %s, device %s\n",
                        tz::text::Utf16ToUtf8(done.queue).c_str(), tz::text::Utf16ToUtf8(done.description).c_str(),
                        device.c_str());
    }
    if (error != 0)
        std::fprintf(stderr, "tz9050lb printer: Plug and Play could not install a driver: %s\n",
                     SystemText(error).c_str());
}

int RunSimulator(const std::vector<std::string>& args) {
    tz::printer::SimulatorOptions options;
    std::string actions, screenshot;
    bool addressGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takesValue = a == "--name" || a == "--address" || a == "--actions" || a == "--screenshot" ||
                                a == "--tray" || a == "--ppm";
        // This check runs before any option is matched, so each branch below can take its value
        // with ++i without bounds checks; a trailing "--name" is rejected even though it is
        // otherwise well formed.
        if (takesValue && i + 1 >= args.size()) return BadUsage(a + " needs a value");
        if (IsHelp(a)) {
            PrinterUsage();
            return 0;
        } else if (a == "--net") {
            options.network = true;
        } else if (a == "--name") {
            options.name = args[++i];
        } else if (a == "--address") {
            options.address = args[++i];
            addressGiven = true;
        } else if (a == "--actions") {
            actions = args[++i];
        } else if (a == "--screenshot") {
            screenshot = args[++i];
        } else if (a == "--tray") {
            options.tray = args[++i];
        } else if (a == "--ppm") {
            const std::string& n = args[++i];
            char* end = nullptr;
            // Base 10 only. "30" gives 30 and "30s" stops at 's' so *end is not 0 and is rejected.
            // "-1" wraps to a value above 6000 and is rejected too.
            const unsigned long ppm = std::strtoul(n.c_str(), &end, 10);
            if (n.empty() || *end != 0 || ppm > 6000)
                return BadUsage("--ppm must be a number of sheets a minute, 0 to 6000, not '" + n + "'");
            options.pagesPerMinute = static_cast<unsigned>(ppm);
        } else {
            return BadUsage("unknown option '" + a + "' of run");
        }
    }
    // Checked after the whole loop, so "--address" may come before or after "--net".
    if (addressGiven && !options.network) return BadUsage("--address is for a network printer (--net)");
    // A network printer started without --name becomes TZ9050LB_NET. An explicit --name TZ9050LB
    // is renamed the same way, since the two cases look alike here.
    if (options.network && options.name == "TZ9050LB") options.name = "TZ9050LB_NET";
    std::string error;
    // Done before the printer starts; on failure nothing has been started, so returning needs no
    // cleanup.
    if (!PrepareMachineRoot(error)) {
        std::fprintf(stderr, "tz9050lb printer: %s\n", error.c_str());
        return 1;
    }
    // SIGTERM and SIGINT are taken by a thread of their own (blocked in
    // every other, so none interrupts the serving thread) and end the
    // printer whatever this thread waits for meanwhile.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked before printer.Start and before the signals thread is created, because new threads
    // inherit the calling thread's mask. sigwait needs the signals blocked so it can take them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    tz::printer::Simulator printer(options);
    if (!printer.Start(error)) {
        std::fprintf(stderr, "tz9050lb printer: %s\n", error.c_str());
        return 1;
    }
    // Shared by the normal path and the signal thread's early exit. The flush matters on the early
    // path, because std::_Exit does not flush stdio.
    const auto unplug = [&] {
        printer.Stop();
        std::printf("printer %s stopped after %u pages\n", options.name.c_str(), printer.PagesPrinted());
        std::fflush(stdout);
    };
    std::mutex lock;
    std::condition_variable signalled;
    // ready and stopping are read and written only under lock; they tell the signal thread which
    // way to end the printer.
    bool ready = false;
    bool stopping = false;
    std::thread signals([&] {
        int signal = 0;
        // The signal thread is created once per run and takes exactly one signal; a second signal
        // stays blocked and pending.
        sigwait(&stop, &signal);
        const std::lock_guard<std::mutex> hold(lock);
        if (!ready) {
            // Plug and Play's pass still runs (a vendor setup's dialog that
            // nobody answers, a wait of the spooler): the printer is
            // unplugged from here and the process ends as it ends when ready.
            unplug();
            // Ends the process without unwinding, so the main thread, still inside the Plug and
            // Play pass, is never waited for and unplug is not run a second time.
            std::_Exit(0);
        }
        stopping = true;
        // stopping is set under the lock and the main thread waits with a predicate, so a notify
        // sent before the wait begins is not lost.
        signalled.notify_one();
    });
    // A network printer is not a device of the machine, so there is nothing for Plug and Play to
    // install.
    if (!options.network) RunPlugAndPlay(actions, screenshot);
    std::printf("printer %s ready: %s; tray %s\n", options.name.c_str(),
                options.network ? (options.address + ":9100").c_str() : ("USB device " + printer.Folder()).c_str(),
                printer.Tray().c_str());
    std::fflush(stdout);
    {
        std::unique_lock<std::mutex> hold(lock);
        // Setting ready under the same lock the signal thread takes divides every signal into two
        // cases. Either the signal arrived during the pass and the process has already ended, or
        // it arrives now and only sets stopping.
        ready = true;
        signalled.wait(hold, [&] { return stopping; });
    }
    // Joined before unplug so the printer is stopped only once and the thread is not left joinable
    // when it is destroyed.
    signals.join();
    unplug();
    return 0;
}

// Parses [--name NAME] followed by the words; -1 when the subcommand may
// go on, else its status (its help, or a usage error).
int NameAndWords(const std::vector<std::string>& args, std::string& name, std::vector<std::string>& words) {
    // The default applies whenever --name is absent. A later --name overrides an earlier one.
    name = "TZ9050LB";
    for (size_t i = 0; i < args.size(); ++i) {
        if (IsHelp(args[i])) {
            PrinterUsage();
            return 0;
        } else if (args[i] == "--name") {
            if (i + 1 >= args.size()) return BadUsage("--name needs a value");
            name = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return BadUsage("unknown option '" + args[i] + "'");
        } else {
            words.push_back(args[i]);
        }
    }
    // -1 is the only negative result; the caller treats any status of 0 or more, help's 0
    // included, as final.
    return -1;
}

}  // namespace

int RunPrinter(const std::vector<std::string>& args) {
    if (args.empty()) return BadUsage("no subcommand given: run, state, faults or finger");
    if (IsHelp(args[0])) {
        PrinterUsage();
        return 0;
    }
    // Everything after the subcommand word; empty when the subcommand stands alone.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "run") return RunSimulator(rest);
    std::string name;
    std::vector<std::string> words;
    std::string error;
    const bool known = args[0] == "state" || args[0] == "faults" || args[0] == "finger";
    // Unknown subcommands are rejected before NameAndWords, so "--help" after an unknown
    // subcommand still gives a usage error rather than help.
    if (!known) return BadUsage("unknown subcommand '" + args[0] + "' (run, state, faults or finger)");
    if (const int status = NameAndWords(rest, name, words); status >= 0) return status;
    if (args[0] == "state") {
        tz::printer::PrinterState state;
        // Exactly one word: "state" alone and "state jam ready" are both usage errors.
        if (words.size() != 1) return BadUsage(std::string("state takes one state: ") + kStates);
        if (!tz::printer::ParseState(words[0], state))
            return BadUsage("unknown state '" + words[0] + "' (states: " + kStates + ")");
        if (!tz::printer::SetPrinterState(name, state, error)) {
            std::fprintf(stderr, "tz9050lb printer: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (args[0] == "faults") {
        // Every word is checked before anything is sent, so a bad word in the list changes no
        // faults at all.
        for (const auto& w : words)
            if (!tz::printer::IsFaultWord(w))
                return BadUsage("unknown fault '" + w + "' (faults: delay=MS split long many silent disconnect)");
        std::string text;
        // The words are joined by single spaces: "delay=50 split" stays "delay=50 split". With no
        // words the text is empty, which the usage describes as turning every fault off.
        for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
        if (!tz::printer::SetPrinterFaults(name, text, error)) {
            std::fprintf(stderr, "tz9050lb printer: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    // finger
    if (words.empty()) return BadUsage("finger takes wait, at-once or present [WHOSE]");
    // Only "present" takes a second word; "wait" and "at-once" take none.
    const bool present = words[0] == "present";
    if (!present && words[0] != "wait" && words[0] != "at-once")
        return BadUsage("unknown finger word '" + words[0] + "' (wait, at-once or present [WHOSE])");
    // Example: "present alice" has 2 words and passes; "wait alice" has 2 words against a limit of
    // 1 and fails, naming 'alice'.
    if (words.size() > (present ? 2u : 1u))
        return BadUsage("too many words for finger " + words[0] + ": '" + words.back() + "'");
    // An empty WHOSE asks for a registered finger rather than a particular person's. SetFingerWait
    // gets true for "wait" and false for "at-once".
    const bool done = present ? tz::printer::PresentFinger(name, words.size() == 2 ? words[1] : "", error)
                              : tz::printer::SetFingerWait(name, words[0] == "wait", error);
    if (!done) {
        std::fprintf(stderr, "tz9050lb printer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tz::cli
