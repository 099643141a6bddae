// tz9050lb print: prints page images through the rendering plug-in, loaded
// by its exports, with the UNIDRV host playing the application, GDI and
// UNIDRV; writes the job stream that the plug-in spools. A print to a queue
// takes the queue's driver as installed (its UNIDRV module hosts the
// plug-in of the driver's folder); a print into a file (-o) the build's
// plug-in beside this program. Also tz9050lb sample-page, which writes a
// text-like page to print.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "common/paper.h"
#include "platform/machine/machine.h"
#include "platform/spooler/language_monitor.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/user_devmode.h"
#include "platform/text/text.h"
#include "platform/spooler/printing.h"
#include "platform/unidrv/host.h"
#include "platform/unidrv/printer_driver.h"
#include "render/band_table.h"
#include "render/page_raster.h"
#include "tools/tz9050lb/commands.h"
#include "tools/tz9050lb/image_files.h"
#include "tools/tz9050lb/machine_setup.h"
#include "tools/tz9050lb/page_images.h"

namespace tz::cli {
namespace {

// Names of the paper table's fixed rows 0-21, by row.
constexpr const char* kPaperNames[] = {
    "A4",       "A3",    "A5",      "B4",        "B5",        "Letter", "Statement", "Legal",
    "8x10.5in", "Folio", "Tabloid", "Executive", "210x330mm", "16K",    "Monarch",   "No10",
    "DL",       "C5",    "C6",      "B5-ISO",    "311x457mm", "328x453mm",
};
constexpr int kFixedPaperRows = 22;
static_assert(sizeof kPaperNames / sizeof kPaperNames[0] == kFixedPaperRows);

// Custom sizes, whole millimetres: more than the 5 mm margin on each side,
// at most the largest user-defined size's length.
constexpr int kCustomMinMm = 11;
constexpr int kCustomMaxMm = 356;

struct Paper {
    int row = 0;        // paper table row; PAPER_USER_DEFINED for a custom size until placed
    SHORT dmPaper = 0;  // DEVMODE paper number
    SHORT width = 0;    // tenths of a millimetre
    SHORT length = 0;
};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ParseInt(const std::string& text, long lo, long hi, long& value) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && !text.empty() && value >= lo && value <= hi;
}

// The millimetres of a "WxHmm" text, whatever their range; false for
// another text.
bool CustomSizeOf(const std::string& key, long& w, long& h) {
    if (key.size() < 5 || key.substr(key.size() - 2) != "mm") return false;
    const size_t x = key.find('x');
    return x != std::string::npos && ParseInt(key.substr(0, x), 0, 99999, w) &&
           ParseInt(key.substr(x + 1, key.size() - x - 3), 0, 99999, h);
}

std::optional<Paper> FindPaper(const std::string& name, bool allowCustom) {
    const std::string key = Lower(name);
    for (int row = 0; row < kFixedPaperRows; ++row)
        if (Lower(kPaperNames[row]) == key)
            return Paper{row, PaperTable[row].dmPaper, PaperTable[row].width, PaperTable[row].length};
    long w = 0;
    long h = 0;
    if (!allowCustom || !CustomSizeOf(key, w, h) || w < kCustomMinMm || h < kCustomMinMm || w > kCustomMaxMm ||
        h > kCustomMaxMm)
        return std::nullopt;
    return Paper{PAPER_USER_DEFINED, DMPAPER_USER, static_cast<SHORT>(w * 10), static_cast<SHORT>(h * 10)};
}

std::string PaperList();

// What is wrong with a paper name that FindPaper does not know.
std::string PaperError(const std::string& option, const std::string& name, bool allowCustom) {
    long w = 0;
    long h = 0;
    if (allowCustom && CustomSizeOf(Lower(name), w, h)) {
        const bool small = w < kCustomMinMm || h < kCustomMinMm;
        return "paper '" + name + "' is too " + (small ? "small" : "large") + ": a custom paper is " +
               std::to_string(kCustomMinMm) + " to " + std::to_string(kCustomMaxMm) + " mm a side";
    }
    return "unknown " + option + " '" + name + "' (known: " + PaperList() + (allowCustom ? ", or WxHmm)" : ")");
}

std::string PaperList() {
    std::string list;
    for (const char* name : kPaperNames) list += std::string(list.empty() ? "" : ", ") + name;
    return list;
}

// The page that UNIDRV renders for a paper at a resolution: the page raster
// of the paper row, so that the plug-in takes the surface one to one (a
// custom size loses 5 mm on each side). Landscape turns the page.
void SurfaceSize(const Paper& paper, int dpi, bool landscape, LONG& width, LONG& height) {
    DEVMODEW dm{};
    dm.dmPrintQuality = static_cast<SHORT>(dpi);
    dm.dmYResolution = static_cast<SHORT>(dpi);
    dm.dmPaperWidth = paper.width;
    dm.dmPaperLength = paper.length;
    RasterSize raster;
    PageRasterSize(&dm, paper.row, raster);
    width = raster.width;
    height = raster.height;
    if (landscape) std::swap(width, height);
}

struct PrintOptions {
    std::vector<std::string> inputs;
    std::string output;
    bool net = false;
    std::string printer;  // the queue named by --printer
    std::string driver;
    Paper paper{0, 9, 2100, 2970};
    int dpi = 600;
    bool landscape = false;
    int zoom = 0;  // 0: no zoom
    std::optional<Paper> zoomPaper;
    int poster = 1;
    bool rotate180 = false;
    bool tonerSave = false;
    int darken = 0;
    int topMargin = -1;  // -1: the driver's default
    int leftMargin = -1;
    int copies = 1;
    bool manualDuplex = false;
    std::string watermark;
    std::string letterhead;
    int color = -1;  // -1 monochrome, else ColorMode: 0 red and black, 1 green and black
    std::string contrast;
    bool banded = false;
    std::set<std::string> given;  // the document options on the command line
};

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "usage: tz9050lb print [-o OUT] [OPTIONS] IMAGE...\n"
                 "Prints page images through the rendering plug-in as UNIDRV drives it and sends the\n"
                 "job stream that the plug-in spools through the queue (TZ9050LB, or TZ9050LB_NET with\n"
                 "--net) and its port to the printer, or with -o writes it to a file. Each image is one page (a PBM/PGM/PPM file may hold\n"
                 "several); PNG and PBM/PGM/PPM (P1-P6) are read, grey and colour pixels darker than half\n"
                 "scale print black. The page surface is UNIDRV's printable page of the paper at the\n"
                 "resolution (A4 at 600 dpi: 4960 x 7016); an image is placed at its top-left corner pixel\n"
                 "for pixel, not scaled, and cut off at the surface's edges.\n"
                 "The stream holds what the plug-in writes, framed only, for a job of more than one copy,\n"
                 "by the copies ahead of the first page, as the printer description sends them:\n"
                 "Copies=N;Collate=On|Off; (NET. keys in the network build); no job start or end event.\n"
                 "It is written as the plug-in spools it; a file of its own is removed again when the\n"
                 "job fails. Without -o the command fails when the printer did not take the job.\n"
                 "A job to the queue is rendered by the queue's driver as installed (its UNIDRV module and\n"
                 "the plug-in that the driver INI names, in the driver's folder); a job into a file by the\n"
                 "build's plug-in beside this program, also on a machine without the printer installed\n"
                 "(tz9050lb setup installs it), where a custom paper cannot be printed: it is a form of\n"
                 "the queue.\n"
                 "An option left out takes what Printing Preferences kept for the queue for this user\n"
                 "(tz9050lb preferences, OK or Apply); the defaults below are the driver's, for a queue\n"
                 "whose user kept nothing.\n"
                 "\n"
                 "  -o OUT             file or device to write the job stream to instead of printing it\n"
                 "                     (a file is replaced when the job succeeded)\n"
                 "  --net              the network build (TZ9050LB_NET_DRV.DLL, printer TZ9050LB_NET)\n"
                 "  --printer NAME     the installed queue to print on (default TZ9050LB, or TZ9050LB_NET\n"
                 "                     with --net), such as a second printer's \"TZ9050LB (副本 1)\"; its\n"
                 "                     driver is the build, so --net goes with a queue of the network\n"
                 "                     driver only\n"
                 "  --driver PATH      with -o: the plug-in library to load (default: next to this program)\n"
                 "  --paper NAME       paper (default: the kept one, else A4): %s,\n"
                 "                     or a custom size WxHmm (whole millimetres, %d to %d), which is\n"
                 "                     added to the spooler's forms as a user form when none has its size\n"
                 "  --dpi 600|1200     resolution (default: the kept one, else 600)\n"
                 "  --landscape        landscape orientation (the image is the turned page; default: the\n"
                 "                     kept orientation, else portrait)\n"
                 "  --zoom PERCENT     scale the page by 50 to 200 percent\n"
                 "  --zoom-paper NAME  print on this paper; without --zoom the page is shrunk to fit it\n"
                 "  --poster 1|2|4     poster tiles, one page each (default 1)\n"
                 "  --rotate180        turn the page by 180 degrees\n"
                 "  --toner-save       toner saving\n"
                 "  --darken 0|1|2     normal, dark, darker (default 0)\n"
                 "  --margins TOP,LEFT margins in millimetres, 0 to 99 (default: the driver's)\n"
                 "  --copies N         copies, 1 to 999 (default 1)\n"
                 "  --manual-duplex    manual two-sided printing\n"
                 "  --watermark FILE   turn the bitmap watermark on, with FILE (a file of the program\n"
                 "                     folder) as the bitmap the job's settings name; the plug-in overlays\n"
                 "                     the program folder's WaterMarkA4.bmp, WaterMarkB5.bmp or\n"
                 "                     WaterMarkC16K.bmp (_1200 at 1200 dpi) for the paper, never FILE\n"
                 "  --letterhead FILE  turn the bitmap letterhead on, with FILE (a file of the program\n"
                 "                     folder) as the bitmap the job's settings name; recorded in the\n"
                 "                     settings file only, the plug-in draws no letterhead\n"
                 "  --color red|green  a colour job with that colour and black: UNIDRV bands each page in\n"
                 "                     24-bit colour bands, which the plug-in separates into a black and a\n"
                 "                     colour plane (images are read in colour)\n"
                 "  --contrast VALUE   contrast of the colour separation, 0.0 to 3.0 (one decimal)\n"
                 "  --banded           UNIDRV bands each monochrome page in three 1-bit bands\n"
                 "exit status: 0 printed, 1 bad input or a failed job, 2 bad usage\n",
                 PaperList().c_str(), kCustomMinMm, kCustomMaxMm);
}

void SetText(WCHAR* field, size_t cch, const std::u16string& text) {
    const size_t n = std::min(text.size(), cch - 1);
    for (size_t i = 0; i < n; ++i) field[i] = text[i];
    for (size_t i = n; i < cch; ++i) field[i] = 0;
}

// A bitmap mark: printed, visible, of the bitmap type, from the file.
void SetBitmapMark(OEMMARK& mark, const std::u16string& file) {
    mark.printing = 1;
    mark.placement = 0;
    mark.type = 1;
    SetText(mark.file, sizeof mark.file / sizeof mark.file[0], file);
}

// The user's choices, as the printing preferences store them: every field
// of the options, or, over the queue's kept DEVMODE (`overKept`), only those
// of the options given on the command line.
void ApplyOptions(const PrintOptions& o, OEMDEV& d, DEVMODEW& dm, bool overKept) {
    auto set = [&](const char* option) { return !overKept || o.given.count(option) != 0; };
    if (set("--landscape")) {
        d.Orientation = o.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        dm.dmOrientation = d.Orientation;
    }
    if (set("--dpi")) {
        d.PrintQuality = static_cast<SHORT>(o.dpi);
        d.xResolution = o.dpi == 1200 ? 1 : 0;
        d.yResolution = static_cast<SHORT>(o.dpi);
        dm.dmPrintQuality = static_cast<SHORT>(o.dpi);
        dm.dmYResolution = static_cast<SHORT>(o.dpi);
    }
    if (set("--paper")) {
        d.PaperSize = o.paper.dmPaper;
        dm.dmPaperSize = o.paper.dmPaper;
        dm.dmPaperWidth = o.paper.width;
        dm.dmPaperLength = o.paper.length;
    }
    if (set("--copies")) {
        d.Copies = static_cast<SHORT>(o.copies);
        dm.dmCopies = static_cast<SHORT>(o.copies);
    }
    if (set("--darken")) d.Brightness = static_cast<SHORT>(o.darken);
    if (set("--toner-save")) d.TonerSave = o.tonerSave ? 1 : 0;
    if (o.zoom != 0 || o.zoomPaper) {
        d.ZoomOptions = 1;
        d.ZoomTo = o.zoom != 0 ? 1 : 0;
        d.ZoomRatio = static_cast<SHORT>(o.zoom != 0 ? o.zoom : 100);
        d.ZoomPaperSize = o.zoomPaper ? o.zoomPaper->dmPaper : o.paper.dmPaper;
    }
    if (set("--rotate180")) d.Rotate180 = o.rotate180 ? 1 : 0;
    if (set("--poster")) d.Poster = static_cast<SHORT>(o.poster == 4 ? 2 : o.poster == 2 ? 1 : 0);
    if (o.topMargin >= 0) {
        d.TopMargin = static_cast<SHORT>(o.topMargin);
        d.LeftMargin = static_cast<SHORT>(o.leftMargin);
    }
    if (set("--manual-duplex")) d.ManuDblPrtFlag = o.manualDuplex ? 1 : 0;
    const std::u16string folder = tz::machine::ProgramFolder() + u"\\";
    if (!o.watermark.empty()) SetBitmapMark(d.wm, folder + tz::text::Utf8ToUtf16(o.watermark));
    if (!o.letterhead.empty()) SetBitmapMark(d.lh, folder + tz::text::Utf8ToUtf16(o.letterhead));
    if (set("--color")) dm.dmColor = o.color >= 0 ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    if (o.color >= 0) d.ColorMode = static_cast<SHORT>(o.color);
    if (!o.contrast.empty()) {
        d.Contrast = 1;
        SetText(d.ContrastValue, sizeof d.ContrastValue / sizeof d.ContrastValue[0], tz::text::Utf8ToUtf16(o.contrast));
    }
}

// The document options that the queue's kept DEVMODE holds, where the
// command line gives none: paper, resolution, orientation and the colour
// job (the tool renders the page surface by them).
void TakeKeptOptions(PrintOptions& o, const DEVMODEW& dm, const OEMDEV& d) {
    if (!o.given.count("--paper")) {
        for (int row = 0; row < kFixedPaperRows; ++row)
            if (PaperTable[row].dmPaper == dm.dmPaperSize)
                o.paper = Paper{row, PaperTable[row].dmPaper, PaperTable[row].width, PaperTable[row].length};
    }
    if (!o.given.count("--dpi")) o.dpi = dm.dmPrintQuality == 1200 ? 1200 : 600;
    if (!o.given.count("--landscape")) o.landscape = dm.dmOrientation == DMORIENT_LANDSCAPE;
    if (!o.given.count("--color") && !o.given.count("--banded") && dm.dmColor == DMCOLOR_COLOR)
        o.color = d.ColorMode == 1 ? 1 : 0;
}

// The GDIINFO that UNIDRV hands EnablePDEV for the page.
GDIINFO PageGdiInfo(const Paper& paper, bool landscape, int dpi, LONG width, LONG height) {
    GDIINFO g{};
    g.ulVersion = 0x5000;
    g.ulTechnology = 2;  // raster printer
    g.ulHorzSize = static_cast<ULONG>((landscape ? paper.length : paper.width) / 10);
    g.ulVertSize = static_cast<ULONG>((landscape ? paper.width : paper.length) / 10);
    g.ulHorzRes = static_cast<ULONG>(width);
    g.ulVertRes = static_cast<ULONG>(height);
    g.cBitsPixel = 1;
    g.cPlanes = 1;
    g.ulNumColors = 2;
    g.ulLogPixelsX = static_cast<ULONG>(dpi);
    g.ulLogPixelsY = static_cast<ULONG>(dpi);
    g.ulAspectX = g.ulAspectY = static_cast<ULONG>(dpi);
    g.ulAspectXY = static_cast<ULONG>(dpi * 1414 / 1000);  // dpi x sqrt(2)
    g.szlPhysSize = {width, height};
    return g;
}

// A custom size reaches the plug-in as a user form of the spooler (the
// plug-in snaps a DMPAPER_USER size to its fixed user-defined row): the form
// "WxHmm" is added unless a user form of that size exists. The plug-in
// gives the spooler's user forms, in their order, the rows from 22 and the
// paper numbers from 376.
bool PlaceCustomPaper(Paper& paper, std::string& error) {
    const LONG w = LONG{paper.width} * 100;  // thousandths of a millimetre
    const LONG l = LONG{paper.length} * 100;
    // The place of the size among the user forms, or -1.
    const auto place = [&](int& index) {
        index = 0;
        for (const auto& form : tz::spooler::Forms()) {
            if (form.flags != FORM_USER) continue;
            if (form.width == w && form.length == l) return true;
            ++index;
        }
        return false;
    };
    int index = 0;
    const std::string name = std::to_string(paper.width / 10) + "x" + std::to_string(paper.length / 10) + "mm";
    if (!place(index)) {
        if (index >= PAPER_USER_FORM_ROWS) {
            error = "the spooler holds " + std::to_string(PAPER_USER_FORM_ROWS) +
                    " user forms already: no room for a custom size";
            return false;
        }
        // Another job may add forms at the same time: the place is the one
        // the store holds after the form is in (a form of the name that
        // another job added counts).
        tz::spooler::AddForm({tz::text::Utf8ToUtf16(name), FORM_USER, w, l});
        if (!place(index)) {
            error = "cannot add the form " + name + " to the spooler";
            return false;
        }
    }
    if (index >= PAPER_USER_FORM_ROWS) {
        error = "the spooler holds " + std::to_string(PAPER_USER_FORM_ROWS) +
                " user forms already: no room for a custom size";
        return false;
    }
    paper.row = PAPER_FIRST_USER_FORM + index;
    paper.dmPaper = PaperTable[paper.row].dmPaper;
    return true;
}

// Writes all bytes to a descriptor.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// An output file written as the job is spooled. A file (or a link to one)
// is replaced only when the job succeeded: the bytes go to a new file beside
// it, which is renamed over it, so that a run that fails or is killed leaves
// the earlier file as it was. A device or FIFO is written directly.
class JobOutput {
public:
    ~JobOutput() {
        std::string ignored;
        if (fd_ >= 0) Close(false, ignored);
    }
    bool Open(const std::string& path, std::string& error) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            if (S_ISDIR(st.st_mode)) {
                error = std::strerror(EISDIR);
                return false;
            }
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) error = std::strerror(errno);
            return fd_ >= 0;
        }
        // The file a link names is the one replaced, in its own folder.
        target_ = path;
        if (char* real = ::realpath(path.c_str(), nullptr); real != nullptr) {
            target_ = real;
            std::free(real);
        }
        const size_t slash = target_.find_last_of('/');
        temp_ = (slash == std::string::npos ? std::string() : target_.substr(0, slash + 1)) + "." +
                target_.substr(slash + 1) + "." + std::to_string(::getpid()) + ".tmp";
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            error = std::strerror(errno);
            temp_.clear();
        }
        return fd_ >= 0;
    }
    bool Write(const void* bytes, DWORD size) {
        if (errno_ == 0 && !WriteAll(fd_, std::string(static_cast<const char*>(bytes), size))) errno_ = errno;
        return errno_ == 0;
    }
    // Completes the output: the new file replaces the old one when `keep`,
    // else it goes away again.
    bool Close(bool keep, std::string& error) {
        bool ok = errno_ == 0;
        if (!temp_.empty()) {
            struct stat st {};
            // An existing file keeps its permissions.
            if (ok && keep && ::stat(target_.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
            if (ok && keep && ::fsync(fd_) != 0) ok = false, errno_ = errno;
        }
        if (::close(fd_) != 0 && ok) ok = false, errno_ = errno;
        fd_ = -1;
        if (!temp_.empty()) {
            if (ok && keep && ::rename(temp_.c_str(), target_.c_str()) != 0) ok = false, errno_ = errno;
            if (!ok || !keep) ::unlink(temp_.c_str());
        }
        if (!ok) error = std::strerror(errno_);
        return ok;
    }

private:
    std::string target_;
    std::string temp_;  // empty: a device or FIFO, written directly
    int fd_ = -1;
    int errno_ = 0;
};

// Writes the whole of `bytes` as JobOutput does.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string& error) {
    JobOutput output;
    if (!output.Open(path, error)) return false;
    output.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    return output.Close(true, error);
}

// The port of the queue, "" when it cannot be read.
std::u16string QueuePort(const std::u16string& printer) {
    std::u16string driver, port;
    QueueOf(printer, driver, port);
    return port;
}

// The first folder that a job writes into which may not be written: the
// spooler's store of jobs, its spool files' folder, and the temporary
// folder where the plug-in keeps a page's planes. "" when all may.
std::string UnwritableFolder() {
    const std::u16string spool = tz::machine::SystemDirectory() + u"\\spool";
    for (const std::u16string& folder :
         {spool, spool + u"\\PRINTERS", tz::machine::WindowsDirectory() + u"\\Temp"}) {
        const std::string host = tz::machine::HostPath(folder);
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0) continue;  // made by the job where its parent may be written
        if (::access(host.c_str(), W_OK) != 0)
            return tz::text::Utf16ToUtf8(folder) + " (" + host + ") may not be written";
    }
    return {};
}

// Why the document failed, in words a user can act on: the printer that
// did not answer on the queue's port and how to start one, a cancelled job,
// the folder that could not be written.
std::string FailureText(const tz::unidrv::Host& host, const std::u16string& printer) {
    using Step = tz::unidrv::Host::FailedStep;
    const DWORD code = host.FailureCode();
    if (code == ERROR_PRINT_CANCELLED && host.Failure() != Step::StartDoc) return "the job was cancelled";
    if (code == ERROR_ACCESS_DENIED || code == ERROR_DISK_FULL) {
        const std::string folder = UnwritableFolder();
        if (host.Failure() == Step::StartDoc)
            return "the spooler could not store the job: " +
                   (folder.empty() ? tz::text::Utf16ToUtf8(tz::machine::SystemDirectory() + u"\\spool") +
                                         " could not be written"
                                   : folder) +
                   " (" + SystemText(code) + ")";
        if (!folder.empty()) return host.Error() + ": " + folder;
    }
    if (host.Failure() == Step::EndDoc) {
        const std::u16string port = QueuePort(printer);
        const bool usb = port.rfind(u"USB", 0) == 0;
        const std::string portText = tz::text::Utf16ToUtf8(port);
        std::string start = "tz9050lb printer run";
        if (!usb) start += " --net" + (port.empty() || port == u"127.0.0.1" ? std::string() : " --address " + portText);
        return "the printer did not take the job: no printer answers " +
               (usb ? "on port " + portText : "at " + portText + " (TCP port 9100)") + " of queue " +
               tz::text::Utf16ToUtf8(printer) + " (" + SystemText(code) + "); start the simulated printer with '" +
               start + "' and print again";
    }
    return host.Error();
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "tz9050lb print: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& message) { return tz::cli::UsageError("print", message); }

// Parses the options; returns -1 when the job may go on, else the status.
int ParsePrintOptions(const std::vector<std::string>& args, PrintOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        static const char* const kWithValue[] = {"-o", "--printer", "--driver", "--paper", "--dpi", "--zoom",
                                                 "--zoom-paper", "--poster", "--darken", "--margins", "--copies",
                                                 "--watermark", "--letterhead", "--color", "--contrast"};
        bool takesValue = false;
        for (const char* name : kWithValue) takesValue = takesValue || a == name;
        if (takesValue && i + 1 >= args.size()) return UsageError(a + " needs a value");
        const std::string v = takesValue ? args[++i] : std::string();
        if (a.size() > 1 && a[0] == '-') o.given.insert(a);
        long n = 0;
        if (IsHelp(a)) {
            PrintUsage(stdout);
            return 0;
        } else if (a == "-o") {
            o.output = v;
        } else if (a == "--net") {
            o.net = true;
        } else if (a == "--printer") {
            o.printer = v;
        } else if (a == "--driver") {
            o.driver = v;
        } else if (a == "--paper") {
            auto paper = FindPaper(v, true);
            if (!paper) return UsageError(PaperError("paper", v, true));
            o.paper = *paper;
        } else if (a == "--dpi") {
            if (v != "600" && v != "1200") return UsageError("--dpi must be 600 or 1200, not '" + v + "'");
            o.dpi = std::stoi(v);
        } else if (a == "--landscape") {
            o.landscape = true;
        } else if (a == "--zoom") {
            if (!ParseInt(v, 50, 200, n)) return UsageError("--zoom must be a percentage from 50 to 200, not '" + v + "'");
            o.zoom = static_cast<int>(n);
        } else if (a == "--zoom-paper") {
            o.zoomPaper = FindPaper(v, false);
            if (!o.zoomPaper) return UsageError(PaperError("zoom paper", v, false));
        } else if (a == "--poster") {
            if (v != "1" && v != "2" && v != "4") return UsageError("--poster must be 1, 2 or 4, not '" + v + "'");
            o.poster = std::stoi(v);
        } else if (a == "--rotate180") {
            o.rotate180 = true;
        } else if (a == "--toner-save") {
            o.tonerSave = true;
        } else if (a == "--darken") {
            if (!ParseInt(v, 0, 2, n)) return UsageError("--darken must be 0, 1 or 2, not '" + v + "'");
            o.darken = static_cast<int>(n);
        } else if (a == "--margins") {
            const size_t comma = v.find(',');
            long top = 0;
            long left = 0;
            if (comma == std::string::npos || !ParseInt(v.substr(0, comma), 0, 99, top) ||
                !ParseInt(v.substr(comma + 1), 0, 99, left))
                return UsageError("--margins must be TOP,LEFT in millimetres from 0 to 99, not '" + v + "'");
            o.topMargin = static_cast<int>(top);
            o.leftMargin = static_cast<int>(left);
        } else if (a == "--copies") {
            if (!ParseInt(v, 1, 999, n)) return UsageError("--copies must be from 1 to 999, not '" + v + "'");
            o.copies = static_cast<int>(n);
        } else if (a == "--manual-duplex") {
            o.manualDuplex = true;
        } else if (a == "--watermark" || a == "--letterhead") {
            if (v.empty() || v.find_first_of("\\/:") != std::string::npos)
                return UsageError(a + " takes the name of a file in the program folder, not '" + v + "'");
            (a == "--watermark" ? o.watermark : o.letterhead) = v;
        } else if (a == "--color") {
            if (v != "red" && v != "green") return UsageError("--color must be red or green, not '" + v + "'");
            o.color = v == "red" ? 0 : 1;
        } else if (a == "--contrast") {
            const bool form = (v.size() == 1 && v[0] >= '0' && v[0] <= '3') ||
                              (v.size() == 3 && v[0] >= '0' && v[0] <= '3' && v[1] == '.' && v[2] >= '0' &&
                               v[2] <= '9' && (v[0] < '3' || v[2] == '0'));
            if (!form) return UsageError("--contrast must be a value from 0.0 to 3.0 with one decimal, not '" + v + "'");
            o.contrast = v.size() == 1 ? v + ".0" : v;
        } else if (a == "--banded") {
            o.banded = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option '" + a + "'");
        } else {
            o.inputs.push_back(a);
        }
    }
    if (o.inputs.empty()) return UsageError("no page image given");
    if (!o.driver.empty() && o.output.empty())
        return UsageError("--driver needs -o: a queue prints with its installed driver");
    if (!o.contrast.empty() && o.color < 0) return UsageError("--contrast needs --color");
    if (o.banded && o.color >= 0) return UsageError("--banded is for monochrome jobs; --color bands already");
    // Banded pages have no poster tiles.
    if (o.poster > 1 && (o.banded || o.color >= 0))
        return UsageError(std::string("--poster cannot be combined with ") + (o.banded ? "--banded" : "--color"));
    return -1;
}

// How UNIDRV bands the job's pages, as the printer description has it: a
// colour job in 24-bit bands, as many as the plug-in's band table gives
// for the resolution and the paper it prints on; a banded monochrome job
// in three 1-bit bands. Landscape pages are banded in tall bands, so that
// the plane rows run along the paper's width.
tz::unidrv::PageBanding BandingOf(const PrintOptions& o) {
    tz::unidrv::PageBanding banding;
    if (o.color < 0 && !o.banded) return banding;
    banding.banded = true;
    banding.tall = o.landscape;
    // The zoom paper is the paper whenever zoom is on without one.
    const SHORT paper = o.zoomPaper ? o.zoomPaper->dmPaper : o.paper.dmPaper;
    banding.format = o.color >= 0 ? BMF_24BPP : BMF_1BPP;
    banding.bands = BandCount(o.color >= 0, static_cast<SHORT>(o.dpi), paper);
    return banding;
}

}  // namespace

int RunPrint(const std::vector<std::string>& args) {
    PrintOptions o;
    if (const int status = ParsePrintOptions(args, o); status >= 0) return status;
    std::string error;
    if (!PrepareMachineRoot(error)) return Fail(error);

    // What Printing Preferences kept for the queue is the document's
    // DEVMODE; the command line's options override single fields.
    std::u16string printer = o.net ? u"TZ9050LB_NET" : u"TZ9050LB";
    // A queue named on the command line prints with the build of its driver.
    if (!o.printer.empty()) {
        printer = tz::text::Utf8ToUtf16(o.printer);
        std::u16string driver, port;
        if (!QueueOf(printer, driver, port)) return Fail(NotInstalledMessage(printer));
        const bool network = tz::spooler::IsNetworkDriver(driver);
        if (o.net && !network)
            return UsageError("--net asks for the network build, but the queue " + o.printer + " has the driver " +
                              tz::text::Utf16ToUtf8(driver));
        o.net = network;
    }
    // A job to a file needs no queue: without one, the plug-in beside this
    // program prints for a printer of that name without a handle.
    const bool queued = IsPrinterInstalled(printer);
    if (!queued && o.output.empty()) return Fail(NotInstalledMessage(printer));
    // A custom size is a form that the plug-in finds through the queue.
    if (!queued && o.paper.row == PAPER_USER_DEFINED)
        return Fail("a custom paper is a form of the queue: " + NotInstalledMessage(printer));
    tz::spooler::UserDevmode kept;
    const bool haveKept = tz::spooler::LoadUserDevmode(printer, kept) && kept.publicDm.size() == sizeof(DEVMODEW) &&
                          kept.privateDm.size() >= sizeof(OEMDEV);
    DEVMODEW keptPublic{};
    OEMDEV keptPrivate{};
    if (haveKept) {
        std::memcpy(&keptPublic, kept.publicDm.data(), sizeof keptPublic);
        std::memcpy(&keptPrivate, kept.privateDm.data(), sizeof keptPrivate);
        TakeKeptOptions(o, keptPublic, keptPrivate);
    }

    LONG width = 0;
    LONG height = 0;
    SurfaceSize(o.paper, o.dpi, o.landscape, width, height);
    ImageFilesDocument pages(SIZEL{width, height}, BandingOf(o));
    if (!pages.Open(o.inputs, o.color >= 0, error)) return Fail(error);

    if (o.paper.row == PAPER_USER_DEFINED && !PlaceCustomPaper(o.paper, error)) return Fail(error);
    for (const std::string* mark : {&o.watermark, &o.letterhead}) {
        if (mark->empty()) continue;
        const std::u16string file = tz::machine::ProgramFolder() + u"\\" + tz::text::Utf8ToUtf16(*mark);
        struct stat st {};
        if (::stat(tz::machine::HostPath(file).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Fail("no file " + tz::text::Utf16ToUtf8(file) + " in the program folder");
    }

    // The driver module stays loaded while its host prints.
    tz::unidrv::PrinterDriver installed;
    tz::unidrv::Host host;
    if (o.output.empty()) {
        if (!installed.LoadRendering(printer, host)) return Fail(installed.Error());
    } else {
        if (o.driver.empty()) o.driver = ProgramDirectory() + (o.net ? "/TZ9050LB_NET_DRV.DLL" : "/TZ9050LB_DRV.DLL");
        if (!host.Load(o.driver)) return Fail("cannot load " + o.driver + ": " + host.Error());
    }
    if (!queued)
        host.NamePrinter(printer, printer);  // the package's queues bear their driver's name
    else if (!host.OpenPrinter(printer))
        return Fail(NotInstalledMessage(printer));

    DWORD size = 0;
    if (FAILED(host.DevModeSize(size)) || size < sizeof(OEMDEV))
        return Fail("the plug-in gave no usable private DEVMODE size");
    if (FAILED(host.DevModeDefault())) return Fail("the plug-in could not fill the private DEVMODE defaults");

    // The document's DEVMODE: the printer's defaults with the user's
    // choices, merged into the printer's as UNIDRV does at the job start.
    std::vector<BYTE> document = host.PrivateDevmode();
    OEMDEV settings;
    std::memcpy(&settings, haveKept ? static_cast<const void*>(&keptPrivate) : document.data(), sizeof settings);
    host.PublicDevmode() = haveKept ? keptPublic : tz::unidrv::DefaultPublicDevmode(printer);
    host.PublicDevmode().dmDriverExtra = static_cast<WORD>(size);
    ApplyOptions(o, settings, host.PublicDevmode(), haveKept);
    std::memcpy(document.data(), &settings, sizeof settings);
    if (FAILED(host.DevModeMerge(document.data()))) return Fail("the plug-in refused the document's DEVMODE");

    if (FAILED(host.EnableDriver())) return Fail("EnableDriver failed");
    GDIINFO gdi = PageGdiInfo(o.paper, o.landscape, o.dpi, width, height);
    if (FAILED(host.EnablePDEV(nullptr, &gdi))) return Fail("EnablePDEV failed");

    // The stream goes out as it is written: into the -o file, or through
    // the queue's spooler and port to its printer.
    JobOutput output;
    if (!o.output.empty()) {
        if (!output.Open(o.output, error)) return Fail("cannot write " + o.output + ": " + error);
        host.SetSpoolSink([&output](const void* bytes, DWORD size) { return output.Write(bytes, size); });
    } else {
        host.SpoolToPrinter(true);
    }
    const std::string base = o.inputs[0].substr(o.inputs[0].find_last_of('/') + 1);
    const bool printed = host.PrintDocument(tz::text::Utf8ToUtf16(base), pages);
    const std::string printError = printed ? std::string() : FailureText(host, printer);
    const bool disabled = SUCCEEDED(host.DisablePDEV());
    const bool driverDisabled = SUCCEEDED(host.DisableDriver());
    const bool written = o.output.empty() || output.Close(printed && pages.Error().empty(), error);
    if (!pages.Error().empty()) return Fail(pages.Error());
    if (!printed) return Fail("the document failed: " + printError);
    if (!written) return Fail("cannot write " + o.output + ": " + error);
    if (!disabled || !driverDisabled) return Fail("the plug-in failed to disable its PDEV or driver");
    return 0;
}

void SamplePageUsage() {
    std::printf("usage: tz9050lb sample-page OUT [--paper NAME] [--dpi 600|1200] [--landscape] [--color]\n"
                "  writes a text-like page the size of UNIDRV's page for the paper at the resolution, or\n"
                "  with --color a colour page (black text, red and green areas): a PNG when OUT ends in\n"
                "  .png, else a PBM (with --color a PPM)\n"
                "  --paper NAME     paper (default A4): %s, or WxHmm\n"
                "  --dpi 600|1200   resolution (default 600)\n"
                "  --landscape      the turned page\n"
                "  exit status: 0 written, 1 it could not be written, 2 bad usage\n",
                PaperList().c_str());
}

int RunSamplePage(const std::vector<std::string>& args) {
    const auto usageError = [](const std::string& message) { return tz::cli::UsageError("sample-page", message); };
    std::string output;
    Paper paper{0, 9, 2100, 2970};
    int dpi = 600;
    bool landscape = false;
    bool color = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "--paper" || a == "--dpi") && i + 1 >= args.size()) return usageError(a + " needs a value");
        if (IsHelp(a)) {
            SamplePageUsage();
            return 0;
        } else if (a == "--paper") {
            auto p = FindPaper(args[++i], true);
            if (!p) return usageError(PaperError("paper", args[i], true));
            paper = *p;
        } else if (a == "--dpi") {
            const std::string& v = args[++i];
            if (v != "600" && v != "1200") return usageError("--dpi must be 600 or 1200, not '" + v + "'");
            dpi = std::stoi(v);
        } else if (a == "--landscape") {
            landscape = true;
        } else if (a == "--color") {
            color = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError("unknown option '" + a + "'");
        } else if (!output.empty()) {
            return usageError("one output at a time ('" + output + "' and '" + a + "')");
        } else {
            output = a;
        }
    }
    if (output.empty()) return usageError("no output file given");
    // The format is the one the file's name says: PNG, or the netpbm form
    // of the page (PBM, PPM with --color); a name without an extension gets
    // the netpbm form.
    const std::string name = output.substr(output.find_last_of('/') + 1);
    std::string extension = name.find('.') == std::string::npos ? "" : name.substr(name.find_last_of('.') + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool png = extension == "png";
    if (!png && !extension.empty() && extension != "pnm" && extension != (color ? "ppm" : "pbm")) {
        return usageError("cannot write a ." + extension + " file: name it .png or ." + (color ? "ppm" : "pbm"));
    }
    LONG width = 0;
    LONG height = 0;
    SurfaceSize(paper, dpi, landscape, width, height);
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    const PageImage page = color ? ColorSamplePage(w, h, static_cast<uint32_t>(dpi))
                                 : SamplePage(w, h, static_cast<uint32_t>(dpi));
    std::string error;
    const std::string bytes = png ? PngFileBytes(page) : PbmBytes(page);
    if (bytes.empty()) {
        std::fprintf(stderr, "tz9050lb sample-page: cannot encode the page as PNG\n");
        return 1;
    }
    if (!WriteOutput(output, bytes, error)) {
        std::fprintf(stderr, "tz9050lb sample-page: cannot write %s: %s\n", output.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tz::cli
