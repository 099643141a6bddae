// tz9050lb preferences | properties: Printing Preferences or the printer's
// properties of a queue, as UNIDRV's user interface shows them with the UI
// plug-in of the queue's installed driver (its configuration module hosts
// the plug-in of the driver's folder): in Qt windows, or headless on a file
// of actions.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/format_message.h"
#include "platform/machine/machine.h"
#include "platform/spooler/user_devmode.h"
#include "platform/text/text.h"
#include "platform/unidrv/printer_driver.h"
#include "platform/unidrv/ui_host.h"
#include "platform/user/actions.h"
#include "tools/tz9050lb/commands.h"
#include "tools/tz9050lb/machine_setup.h"

namespace tz::cli {
namespace {

// Prints the usage of the preferences or properties command to `out`, with `command` put into the
// first line and the exit-status text.
void SheetUsage(FILE* out, const char* command) {
    std::fprintf(out,
                 "usage: tz9050lb %s [--net] [--printer NAME] [--actions FILE] [--screenshot FILE.png]\n"
                 "  --net              the network build (queue TZ9050LB_NET)\n"
                 "  --printer NAME     the queue (default TZ9050LB, or TZ9050LB_NET with --net)\n"
                 "  --actions FILE     run headless on the actions of FILE (one a line: page, click, type,\n"
                 "                     select, scroll, answer, wait, ok, apply, cancel, dump); dumps go to\n"
                 "                     $TZ9050LB_UI_DUMP or standard output\n"
                 "  --screenshot FILE  when the actions run out, write each open page as a PNG (FILE,\n"
                 "                     FILE-2.png, ...) through Qt's offscreen platform\n"
                 "OK (or Apply) keeps the choices as the queue's default DEVMODE for this user.\n"
                 "exit status: 0 the sheet was shown, 1 no display, or the plug-in or queue failed, 2 bad\n"
                 "usage or a failed action\n",
                 command);
}

// `document` picks the sheet: the document sheet for preferences, the device sheet for properties.
// Steps run in order: options, display check, machine root, queue lookup, driver load, printer
// open, plug-in DEVMODE, kept user defaults, then the sheet. Each failing step prints one stderr
// line and returns 1, except the usage errors.
int RunSheet(const std::vector<std::string>& args, bool document) {
    const char* command = document ? "preferences" : "properties";
    bool net = false;
    std::string printerName, actions, screenshot;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The missing value is caught before any branch runs `args[++i]`, so a trailing
        // `--printer` never reads past the end of `args`.
        const bool takesValue = a == "--printer" || a == "--actions" || a == "--screenshot";
        if (takesValue && i + 1 >= args.size()) return UsageError(command, a + " needs a value");
        if (a == "--net") {
            net = true;
        } else if (a == "--printer") {
            printerName = args[++i];
        } else if (a == "--actions") {
            actions = args[++i];
        } else if (a == "--screenshot") {
            screenshot = args[++i];
        } else if (IsHelp(a)) {
            SheetUsage(stdout, command);
            return 0;
        } else {
            return UsageError(command, "unknown option '" + a + "'");
        }
    }
    // Either `--actions` or `--screenshot` makes the run headless, so no display is needed.
    // Without them, a display or a script variable must be set.
    if (!CanShowWindows(command, !actions.empty() || !screenshot.empty())) return 1;
    std::string error;
    if (!PrepareMachineRoot(error)) {
        std::fprintf(stderr, "tz9050lb %s: %s\n", command, error.c_str());
        return 1;
    }
    // An explicit `--printer` always wins, and `--net` then has no effect. Without it, the name is
    // TZ9050LB, or TZ9050LB_NET with `--net`.
    const std::u16string printer =
        printerName.empty() ? (net ? u"TZ9050LB_NET" : u"TZ9050LB") : tz::text::Utf8ToUtf16(printerName);
    if (!IsPrinterInstalled(printer)) {
        std::fprintf(stderr, "tz9050lb %s: %s\n", command, NotInstalledMessage(printer).c_str());
        return 1;
    }

    // The driver module stays loaded while its host shows the sheets.
    tz::unidrv::PrinterDriver installed;
    // `installed` is declared before `host`, so C++ destroys `host` first and the driver module
    // outlives it.
    tz::unidrv::UiHost host;
    if (!installed.LoadInterface(printer, host)) {
        std::fprintf(stderr, "tz9050lb %s: %s\n", command, installed.Error().c_str());
        return 1;
    }
    if (!host.OpenPrinter(printer)) {
        std::fprintf(stderr, "tz9050lb %s: printer %s is not in the spooler\n", command,
                     tz::text::Utf16ToUtf8(printer).c_str());
        return 1;
    }
    DWORD size = 0;
    // `||` short-circuits, so DevModeDefault only runs after the size query has succeeded. The
    // size itself is not used again here.
    if (FAILED(host.DevModeSize(size)) || FAILED(host.DevModeDefault())) {
        std::fprintf(stderr, "tz9050lb %s: the plug-in gave no default DEVMODE\n", command);
        return 1;
    }
    // This runs after the plug-in has filled its default DEVMODE.
    host.LoadUserDefaults();

    // 打印测试页 prints the sample page through the queue, as tz9050lb print
    // does: with the queue's installed driver, to its port's printer.
    host.SetTestPagePrinter([printer](std::u16string& failure) {
        // The lambda captures `printer` by value, so it does not depend on this frame's locals
        // while the sheet runs it. The page goes to the machine's Windows Temp folder, seen here
        // through its host path.
        const std::string page = tz::machine::HostPath(tz::machine::WindowsDirectory() + u"\\Temp\\testpage.pbm");
        // RunPrint is skipped when the sample page cannot be written. Either failure gives the
        // same message and returns false.
        if (RunSamplePage({page}) != 0 || RunPrint({"--printer", tz::text::Utf16ToUtf8(printer), page}) != 0) {
            failure = u"tz9050lb print 未能打印到 " + printer + u"，原因见标准错误输出。";
            return false;
        }
        return true;
    });
    tz::user::actions::UseCommandOptions(actions, screenshot);
    const INT_PTR answer = document ? host.ShowDocumentSheet() : host.ShowDeviceSheet();
    // A negative result from either sheet is taken to mean the sheet had no pages to show.
    if (answer < 0) {
        std::fprintf(stderr, "tz9050lb %s: the sheet has no pages\n", command);
        return 1;
    }
    // A nonzero SaveError is the system error from writing the per-user DEVMODE store. The message
    // names the store's Windows path and its host path.
    if (const DWORD failed = host.SaveError()) {
        std::fprintf(stderr, "tz9050lb %s: the choices were not kept: %s (%s) could not be written: %s\n", command,
                     tz::text::Utf16ToUtf8(tz::spooler::kUserDevmodeStore).c_str(),
                     tz::machine::HostPath(tz::spooler::kUserDevmodeStore).c_str(), SystemText(failed).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// If FormatMessageW finds no text for the code, the result is "error N". Otherwise trailing CR and
// LF are cut, along with a final ideographic full stop, and " (error N)" is added. For code 5 the
// result is "<text> (error 5)".
std::string SystemText(uint32_t error) {
    WCHAR text[256] = {};
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 256,
                       nullptr) == 0)
        return "error " + std::to_string(error);
    std::string s = tz::text::Utf16ToUtf8(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s.size() >= 3 && s.compare(s.size() - 3, 3, "\xE3\x80\x82") == 0) s.resize(s.size() - 3);  // 。
    return s + " (error " + std::to_string(error) + ")";
}

// Any of the four variables set to a non-empty value gives true.
bool HasDisplayOrScript() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    // A script in the environment runs the windows headless as the options do.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "TZ9050LB_UI_ACTIONS", "TZ9050LB_UI_SCREENSHOT"})
        if (set(name)) return true;
    // A QT_QPA_PLATFORM that is unset or empty gives false.
    if (!set("QT_QPA_PLATFORM")) return false;
    const std::string platform = std::getenv("QT_QPA_PLATFORM");
    // `rfind(s, 0) == 0` is a prefix test. "offscreen" and "minimal" therefore give false, while
    // "xcb" or "wayland" give true.
    return platform.rfind("offscreen", 0) != 0 && platform.rfind("minimal", 0) != 0;
}

// Headless runs pass at once. Otherwise the check falls back to the environment and prints why
// windows cannot be shown.
bool CanShowWindows(const char* command, bool headless) {
    if (headless || HasDisplayOrScript()) return true;
    std::fprintf(stderr,
                 "tz9050lb %s: there is no display to show the windows on (neither DISPLAY nor\n"
                 "  WAYLAND_DISPLAY is set): run it on a display, or headless with --actions FILE or\n"
                 "  --screenshot FILE.png\n",
                 command);
    return false;
}

// Both commands share RunSheet and differ only in which sheet it shows.
int RunPreferences(const std::vector<std::string>& args) { return RunSheet(args, true); }
int RunProperties(const std::vector<std::string>& args) { return RunSheet(args, false); }

}  // namespace tz::cli
