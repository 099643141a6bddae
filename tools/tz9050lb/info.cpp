// tz9050lb info: loads the rendering plug-in (or, with --ui, the UI plug-in)
// through its exports, as UNIDRV does, and shows what UNIDRV reads from it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/oemdev.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"
#include "platform/unidrv/host.h"
#include "platform/unidrv/ui_host.h"
#include "tools/tz9050lb/commands.h"
#include "tools/tz9050lb/machine_setup.h"
#include "tools/tz9050lb/oemdev_fields.h"

namespace tz::cli {
namespace {

// Reads at most cch UTF-16 units of a fixed field and stops at the first NUL, so an unterminated
// field is cut at cch.
std::string Text(const WCHAR* s, size_t cch) {
    std::u16string t;
    for (size_t i = 0; i < cch && s[i] != 0; ++i) t.push_back(s[i]);
    return tz::text::Utf16ToUtf8(t);
}

// Any other HRESULT, success or failure, prints as "error".
const char* HrText(HRESULT hr) {
    switch (hr) {
        case S_OK: return "S_OK";
        case S_FALSE: return "S_FALSE";
        case E_FAIL: return "E_FAIL";
        case E_NOTIMPL: return "E_NOTIMPL";
        case E_NOINTERFACE: return "E_NOINTERFACE";
        default: return "error";
    }
}

// 121, 33 and 261 are the most units Text reads from the mark's text, fontname and file fields.
void PrintMark(const char* label, const OEMMARK& m) {
    std::printf("  %s: printing=%u placement=%u type=%u firstonly=%u intensity=%d offsets=(%d,%d) unit=%d\n", label,
                m.printing, m.placement, m.type, m.firstonly, m.intensity, m.xoffset, m.yoffset, m.unit);
    std::printf("      text=\"%s\" font=\"%s\" %dpt colour=0x%06X angle=%d styles(u,i,b,s)=%d,%d,%d,%d\n",
                Text(m.text, 121).c_str(), Text(m.fontname, 33).c_str(), m.fontsize, m.fontcolor, m.angle,
                m.underline, m.italic, m.bold, m.strikeout);
    std::printf("      file=\"%s\" format=%u imagesize=%d\n", Text(m.file, 261).c_str(), m.format, m.imagesize);
}

// Prints every field of the plug-in's private DEVMODE: the header first, then the six user forms
// and the marks labelled lh and wm.
void PrintOemDev(const OEMDEV& d) {
    std::printf("  header: dwSize=%u dwSignature=0x%08X dwVersion=%u\n", d.dmOEMExtra.dwSize,
                d.dmOEMExtra.dwSignature, d.dmOEMExtra.dwVersion);
    std::printf("  Orientation=%d PrintQuality=%d xResolution=%d yResolution=%d ColorMode=%d\n", d.Orientation,
                d.PrintQuality, d.xResolution, d.yResolution, d.ColorMode);
    std::printf("  PaperSize=%d PaperSource=%d Copies=%d Collate=%d PaperType=%d Dither=%d Dithering=%d\n",
                d.PaperSize, d.PaperSource, d.Copies, d.Collate, d.PaperType, d.Dither, d.Dithering);
    std::printf("  Brightness=%d PageOrder=%d TonerSave=%d PrintLayout=%d NupPages=%d NupOrder=%d NupFrame=%d\n",
                d.Brightness, d.PageOrder, d.TonerSave, d.PrintLayout, d.NupPages, d.NupOrder, d.NupFrame);
    std::printf("  ZoomOptions=%d ZoomPaperSize=%d ZoomTo=%d ZoomRatio=%d ZoomLocation=%d Rotate180=%d Poster=%d\n",
                d.ZoomOptions, d.ZoomPaperSize, d.ZoomTo, d.ZoomRatio, d.ZoomLocation, d.Rotate180, d.Poster);
    std::printf("  DSided=%d ds_edge=%d TopMargin=%d LeftMargin=%d UserWidth=%d UserLength=%d Advanced=%d\n",
                d.DSided, d.ds_edge, d.TopMargin, d.LeftMargin, d.UserWidth, d.UserLength, d.Advanced);
    std::printf("  Contrast=%d ContrastValue=\"%s\" ManuDblPrtFlag=%d\n", d.Contrast,
                Text(d.ContrastValue, 10).c_str(), d.ManuDblPrtFlag);
    std::printf("  UserMin=%dx%d UserSize=%dx%d name=\"%s\" index=%d last=%d\n", d.UserMin.width, d.UserMin.length,
                d.UserSize.width, d.UserSize.length, Text(d.name, 31).c_str(), d.index, d.last);
    for (int i = 0; i < 6; ++i) {
        const OEMFORM& f = d.UserForms[i];
        std::printf("  UserForms[%d]: index=%d %dx%d \"%s\"\n", i, f.index, f.width, f.length,
                    Text(f.name, 31).c_str());
    }
    PrintMark("lh", d.lh);
    PrintMark("wm", d.wm);
}

// The rendering plug-in's default private DEVMODE for the printer, as
// UNIDRV gets it; empty when the plug-in cannot be asked.
// The build's printer for a plug-in's host: the installed queue, whose
// handle goes to the plug-in, or on a machine without it a printer of that
// name without a handle.
void NameUninstalled(tz::unidrv::Host& host, const std::u16string& printer) { host.NamePrinter(printer, printer); }
// The UI host's NamePrinter takes one name and the rendering host's takes two; these overloads let
// UsePrinter serve both hosts as one template.
void NameUninstalled(tz::unidrv::UiHost& host, const std::u16string& printer) { host.NamePrinter(printer); }
template <class PluginHost>
void UsePrinter(PluginHost& host, const std::u16string& printer) {
    // OpenPrinter is tried only for an installed queue. If it fails, the plug-in still gets the
    // printer's name without a handle.
    if (!IsPrinterInstalled(printer) || !host.OpenPrinter(printer)) NameUninstalled(host, printer);
}

// Runs the size query, then the defaults, in a host of its own that is released at return. A
// failed load or query gives an empty vector, which RunUiInfo treats as too short.
std::vector<BYTE> RenderDefaults(const std::string& driver, const std::u16string& printer) {
    tz::unidrv::Host host;
    DWORD size = 0;
    if (!host.Load(driver)) return {};
    UsePrinter(host, printer);
    if (FAILED(host.DevModeSize(size)) || FAILED(host.DevModeDefault())) return {};
    return host.PrivateDevmode();
}

// Loads a plug-in into its host for the build's printer; false (said on
// standard error) when it cannot be loaded.
template <class PluginHost>
bool LoadForPrinter(PluginHost& host, const std::string& path, bool net) {
    if (!host.Load(path)) {
        std::fprintf(stderr, "tz9050lb info: cannot load %s: %s\n", path.c_str(), host.Error().c_str());
        return false;
    }
    // The printer name follows the build, so the network plug-in answers for TZ9050LB_NET.
    UsePrinter(host, net ? u"TZ9050LB_NET" : u"TZ9050LB");
    return true;
}

// GetInfo's signature and version; true when the signature is 'MSFT'.
template <class PluginHost>
bool PrintSignatureAndVersion(PluginHost& host) {
    DWORD value = 0;
    HRESULT hr = host.GetInfoDword(OEMGI_GETSIGNATURE, value);
    std::printf("signature: 0x%08X (%s)\n", value, HrText(hr));
    // Only the signature decides the result; a failing version query is printed but does not
    // count.
    const bool signatureOk = SUCCEEDED(hr) && value == OEM_SIGNATURE;
    hr = host.GetInfoDword(OEMGI_GETVERSION, value);
    std::printf("version: %u (%s)\n", value, HrText(hr));
    return signatureOk;
}

// Why the user-defined size's name (name, UserForms[5].name) differs: the
// UI plug-in reads it from the driver data file of the x86 environment, the
// rendering plug-in from the one of its own environment.
void ExplainUserSizeName(bool net, const OEMDEV& ui, const OEMDEV& rendering) {
    // The RES.DAT path inside version folder 3, joined to each environment's driver directory.
    const std::u16string file = net ? u"\\3\\TZ9050LB_NET_RES.DAT" : u"\\3\\TZ9050LB_RES.DAT";
    const std::u16string x86 = tz::machine::DriverDirectory(u"Windows NT x86") + file;
    const std::u16string own = tz::machine::DriverDirectory(tz::machine::DefaultEnvironment()) + file;
    struct stat st {};
    // Only the existence of the x86 file is checked; its contents are not read.
    const bool x86There = ::stat(tz::machine::HostPath(x86).c_str(), &st) == 0;
    std::printf("the user-defined size's name differs (UI \"%s\", rendering \"%s\"): the UI plug-in reads\n"
                "  [SETDRV] PAPER_USERDEFINED from the driver data file of the \"Windows NT x86\" environment,\n"
                "  %s%s,\n"
                "  the rendering plug-in from its own environment's, %s\n",
                Text(ui.name, 31).c_str(), Text(rendering.name, 31).c_str(), tz::text::Utf16ToUtf8(x86).c_str(),
                x86There ? "" : " (not on this machine: the UI plug-in takes its default)", tz::text::Utf16ToUtf8(own).c_str());
}

// plugin is taken by value because it is given its default here when --driver was not used. The
// exit status is 1 when the signature is wrong or the library reports it cannot unload.
int RunUiInfo(bool net, std::string plugin, const std::string& renderer) {
    if (plugin.empty()) plugin = ProgramDirectory() + (net ? "/TZ9050LB_NET_PUI.DLL" : "/TZ9050LB_PUI.DLL");
    tz::unidrv::UiHost host;
    if (!LoadForPrinter(host, plugin, net)) return 1;
    const std::u16string printer = net ? u"TZ9050LB_NET" : u"TZ9050LB";

    std::printf("UI plug-in: %s\n", plugin.c_str());
    const bool signatureOk = PrintSignatureAndVersion(host);
    HRESULT hr = S_OK;

    DWORD size = 0;
    hr = host.DevModeSize(size);
    std::printf("private DEVMODE size: %u bytes (%s)\n", size, HrText(hr));
    // The size is checked before the memcpy below copies sizeof(OEMDEV) bytes out of the private
    // DEVMODE.
    if (FAILED(hr) || size < sizeof(OEMDEV)) {
        std::fprintf(stderr, "tz9050lb info: the plug-in gave no usable private DEVMODE size\n");
        return 1;
    }
    hr = host.DevModeDefault();
    std::printf("private DEVMODE defaults (%s):\n", HrText(hr));
    OEMDEV defaults;
    std::memcpy(&defaults, host.PrivateDevmode().data(), sizeof defaults);
    PrintOemDev(defaults);

    // An empty item block passed with OEMCUIP_DOCPROP asks the plug-in how many document items it
    // wants, and that count is printed.
    OEMCUIPPARAM items = host.DocumentItemBlock(nullptr, 0);
    hr = host.CommonUIProp(OEMCUIP_DOCPROP, items);
    std::printf("document items requested: %u (%s)\n", items.cOEMOptItems, HrText(hr));

    // The rendering plug-in is loaded in its own host, for the same printer, while the UI host
    // stays loaded.
    const std::vector<BYTE> render = RenderDefaults(renderer, printer);
    if (render.size() < sizeof(OEMDEV)) {
        std::fprintf(stderr, "tz9050lb info: cannot get the rendering plug-in's defaults from %s\n",
                     renderer.c_str());
        return 1;
    }
    const BYTE* ui = host.PrivateDevmode().data();
    size_t differing = 0;
    bool sizeName = false;
    // The whole OEMDEV is compared byte by byte, so each byte of a differing field is listed on
    // its own line, with the field name OemDevFieldAt gives for it.
    for (size_t i = 0; i < sizeof(OEMDEV); ++i) {
        if (ui[i] == render[i]) continue;
        if (differing++ == 0) std::printf("bytes that differ from the rendering plug-in's defaults:\n");
        const std::string field = OemDevFieldAt(i);
        // Either name field differing triggers the explanation below; differing bytes elsewhere do
        // not change the exit status.
        sizeName = sizeName || field == "name" || field == "UserForms[5].name";
        std::printf("  byte %zu (%s): UI 0x%02X, rendering 0x%02X\n", i, field.c_str(), ui[i], render[i]);
    }
    if (differing == 0)
        std::printf("the defaults equal the rendering plug-in's byte for byte\n");
    else
        std::printf("%zu byte(s) differ from the rendering plug-in's defaults\n", differing);
    if (sizeName) {
        OEMDEV rendering;
        std::memcpy(&rendering, render.data(), sizeof rendering);
        ExplainUserSizeName(net, defaults, rendering);
    }

    // Unload answers DllCanUnloadNow after the host releases the plug-in; anything but S_OK makes
    // the status 1.
    const HRESULT unload = host.Unload();
    std::printf("DllCanUnloadNow after release: %s\n", HrText(unload));
    return (!signatureOk || unload != S_OK) ? 1 : 0;
}

void InfoUsage() {
    std::printf(
        "usage: tz9050lb info [--net] [--ui] [--driver PATH]\n"
        "  loads the rendering plug-in through its exports as UNIDRV does and prints what UNIDRV\n"
        "  reads from it: signature, version, implemented methods, the private DEVMODE's size and\n"
        "  defaults, the hooked DDI functions and the answers to the PDEV and driver calls. The\n"
        "  plug-in gets the installed queue's handle, or on a machine without the queue answers for a\n"
        "  printer of that name without one.\n"
        "  --net           the network build (TZ9050LB_NET_DRV.DLL, printer TZ9050LB_NET)\n"
        "  --ui            the UI plug-in (TZ9050LB_PUI.DLL, or TZ9050LB_NET_PUI.DLL with --net): its\n"
        "                  DEVMODE defaults, and every byte in which they differ from the rendering\n"
        "                  plug-in's, with the field's name\n"
        "  --driver PATH   the plug-in library to load (default: next to this program)\n"
        "  exit status: 0 shown, 1 the plug-in could not be loaded or answered wrongly, 2 bad usage\n");
}

}  // namespace

// Options may come in any order and repeat; a later --driver wins. --help returns 0 at once,
// whatever came before it.
int RunInfo(const std::vector<std::string>& args) {
    bool net = false;
    bool ui = false;
    std::string driver;
    for (size_t i = 0; i < args.size(); ++i) {
        if (IsHelp(args[i])) {
            InfoUsage();
            return 0;
        } else if (args[i] == "--net") {
            net = true;
        } else if (args[i] == "--ui") {
            ui = true;
        } else if (args[i] == "--driver") {
            // --driver as the last word is a usage error, status 2.
            if (i + 1 >= args.size()) return UsageError("info", "--driver needs a value");
            driver = args[++i];
        } else {
            return UsageError("info", "unknown option '" + args[i] + "'");
        }
    }
    // The renderer is always the one next to this program. With --ui, --driver names the UI
    // plug-in, and the defaults are still compared with this renderer.
    const std::string renderer = ProgramDirectory() + (net ? "/TZ9050LB_NET_DRV.DLL" : "/TZ9050LB_DRV.DLL");

    std::string error;
    // The machine root is prepared before any plug-in is loaded, for the printer lookup and driver
    // paths the plug-ins use.
    if (!PrepareMachineRoot(error)) {
        std::fprintf(stderr, "tz9050lb info: %s\n", error.c_str());
        return 1;
    }
    if (ui) return RunUiInfo(net, driver, renderer);
    if (driver.empty()) driver = renderer;

    tz::unidrv::Host host;
    if (!LoadForPrinter(host, driver, net)) return 1;

    std::printf("plug-in: %s\n", driver.c_str());
    // Unlike the --ui path, a wrong signature here does not change the exit status.
    PrintSignatureAndVersion(host);
    HRESULT hr = S_OK;

    std::printf("implemented methods:\n");
    for (const auto& [name, implemented] : host.ImplementedMethods())
        std::printf("  %-20s %s\n", name.c_str(), implemented ? "yes" : "no");

    DWORD size = 0;
    hr = host.DevModeSize(size);
    std::printf("private DEVMODE size: %u bytes (%s)\n", size, HrText(hr));
    if (FAILED(hr) || size < sizeof(OEMDEV)) {
        std::fprintf(stderr, "tz9050lb info: the plug-in gave no usable private DEVMODE size\n");
        return 1;
    }
    hr = host.DevModeDefault();
    std::printf("private DEVMODE defaults (%s):\n", HrText(hr));
    OEMDEV defaults;
    std::memcpy(&defaults, host.PrivateDevmode().data(), sizeof defaults);
    PrintOemDev(defaults);

    // Calls run in the order EnableDriver, EnablePDEV, DisablePDEV, DisableDriver. hr ends up
    // holding only EnablePDEV's answer, so a failing EnableDriver is printed but does not set the
    // status.
    hr = host.EnableDriver();
    std::printf("EnableDriver: %s, driver version 0x%08X, %u hooked DDI functions:", HrText(hr),
                host.PluginTable().iDriverVersion, host.PluginTable().c);
    // Lists the iFunc of each hooked entry, c of them.
    for (ULONG i = 0; i < host.PluginTable().c; ++i) std::printf(" %u", host.PluginTable().pdrvfn[i].iFunc);
    std::printf("\n");
    hr = host.EnablePDEV();
    std::printf("EnablePDEV: %s\n", HrText(hr));
    std::printf("DisablePDEV: %s\n", HrText(host.DisablePDEV()));
    std::printf("DisableDriver: %s\n", HrText(host.DisableDriver()));
    const HRESULT unload = host.Unload();
    std::printf("DllCanUnloadNow after release: %s\n", HrText(unload));
    // Status 1 when EnablePDEV failed or the library would not unload; otherwise 0, even if other
    // calls failed.
    return (FAILED(hr) || unload != S_OK) ? 1 : 0;
}

}  // namespace tz::cli
