// A text-like A4 page printed through the rendering plug-in (the UNIDRV
// host: load, DEVMODE, PDEV, one document of one page) at 600 and 1200 dpi,
// and a colour A4 page at 600 dpi banded as UNIDRV bands it, each against
// JBIG-KIT alone encoding the planes that the job produced. After the runs
// it prints both times of each page, their ratio and the process's peak
// resident memory (run one benchmark with --benchmark_filter for the peak
// of that page alone).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <jbig.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "common/oemdev.h"
#include "platform/machine/machine.h"
#include "platform/unidrv/host.h"
#include "render/page_raster.h"
#include "tests/support/installed_machine.h"
#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"
#include "tools/tz9050lb/machine_setup.h"
#include "tools/tz9050lb/page_images.h"

namespace {

// UNIDRV's printable A4 page at a resolution: the page raster of A4.
RasterSize A4Page(int dpi) {
    // Only the quality and y resolution are set; every other DEVMODE field stays zero, and
    // PageRasterSize fills the page raster from that.
    DEVMODEW dm{};
    dm.dmPrintQuality = static_cast<SHORT>(dpi);
    dm.dmYResolution = static_cast<SHORT>(dpi);
    RasterSize page;
    PageRasterSize(&dm, 0, page);
    return page;
}
// Each call computes the whole raster again; callers take width and height through separate calls.
LONG PageWidth(int dpi) { return A4Page(dpi).width; }
LONG PageHeight(int dpi) { return A4Page(dpi).height; }

// The process's high-water mark so far, in KiB; it never goes down, so a counter read after
// several benchmarks holds the largest of them.
long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

enum class Kind { Text, Color };

// The sample page of a kind at a resolution, made once.
const tz::cli::PageImage& SamplePage(Kind kind, int dpi) {
    // std::map never moves its entries on insertion, so the references returned stay valid for the
    // whole run.
    static std::map<std::pair<Kind, int>, tz::cli::PageImage> pages;
    auto it = pages.find({kind, dpi});
    if (it == pages.end()) {
        const auto w = static_cast<uint32_t>(PageWidth(dpi));
        const auto h = static_cast<uint32_t>(PageHeight(dpi));
        const auto d = static_cast<uint32_t>(dpi);
        // emplace returns an iterator and a flag; .first is the new entry.
        it = pages.emplace(std::pair{kind, dpi}, kind == Kind::Color ? tz::cli::ColorSamplePage(w, h, d)
                                                                     : tz::cli::SamplePage(w, h, d))
                 .first;
    }
    return it->second;
}

// One job of one page; the job stream, or "" when a step failed. A colour
// page is banded in 17 bands, as UNIDRV bands colour A4 at 600 dpi.
std::string PrintPage(Kind kind, int dpi) {
    // A new host each call, so every timed iteration includes loading the library, opening the
    // printer and tearing both down.
    tz::unidrv::Host host;
    if (!host.Load(tz::cli::ProgramDirectory() + "/TZ9050LB_DRV.DLL") || !host.OpenPrinter(u"TZ9050LB")) return "";
    DWORD size = 0;
    // The size is only checked for failure; DevModeDefault must run before the private record is
    // read.
    if (FAILED(host.DevModeSize(size)) || FAILED(host.DevModeDefault())) return "";
    std::vector<BYTE> document = host.PrivateDevmode();
    OEMDEV settings;
    // The private record must hold at least sizeof(OEMDEV) bytes for this copy; copying into a
    // local struct keeps the field access aligned.
    std::memcpy(&settings, document.data(), sizeof settings);
    settings.PrintQuality = static_cast<SHORT>(dpi);
    settings.yResolution = static_cast<SHORT>(dpi);
    // xResolution is set as a selector, not a dot count: 1 for 1200 dpi, 0 for every other
    // resolution.
    settings.xResolution = dpi == 1200 ? 1 : 0;
    std::memcpy(document.data(), &settings, sizeof settings);
    // The public DEVMODE gets the same resolution as the private record, so both halves agree when
    // they are merged.
    DEVMODEW& dm = host.PublicDevmode();
    dm.dmPrintQuality = static_cast<SHORT>(dpi);
    dm.dmYResolution = static_cast<SHORT>(dpi);
    dm.dmColor = kind == Kind::Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    // The edited private record is merged before the driver is enabled, so enabling sees the
    // chosen resolution and colour mode.
    if (FAILED(host.DevModeMerge(document.data())) || FAILED(host.EnableDriver())) return "";
    // The device surface is one plane at one bit per pixel, the same size as A4Page, for text and
    // colour pages alike.
    GDIINFO gdi{};
    gdi.ulHorzRes = static_cast<ULONG>(PageWidth(dpi));
    gdi.ulVertRes = static_cast<ULONG>(PageHeight(dpi));
    gdi.cBitsPixel = 1;
    gdi.cPlanes = 1;
    gdi.ulLogPixelsX = gdi.ulLogPixelsY = static_cast<ULONG>(dpi);
    if (FAILED(host.EnablePDEV(nullptr, &gdi))) return "";
    tz::unidrv::PageBanding banding;
    // A colour page is drawn 24 bits per pixel in 17 bands; a text page keeps PageBanding's
    // defaults.
    if (kind == Kind::Color) banding = {true, BMF_24BPP, 17, false};
    // The application's page, drawn from where it is held.
    tz::cli::ImageDocument pages({&SamplePage(kind, dpi), 1}, SIZEL{PageWidth(dpi), PageHeight(dpi)}, banding);
    const bool printed = host.PrintDocument(u"sample", pages);
    // Torn down in the reverse order of enabling, whether or not printing succeeded.
    host.DisablePDEV();
    host.DisableDriver();
    // The stream is read only after teardown; a failed print gives "".
    return printed ? host.SpoolStream() : "";
}

// The planes of the job's first page: black, and colour for a colour page.
std::vector<tz::jobstream::Bitmap> FinalPlanes(Kind kind, int dpi) {
    // A failed job gives an empty stream; ok() and the page count below decide whether anything
    // was parsed.
    const tz::jobstream::ParseResult parsed = tz::jobstream::ParseJobStream(PrintPage(kind, dpi));
    if (!parsed.ok() || parsed.stream.pages.empty()) return {};
    tz::jobstream::DecodeLimits limits;
    // Each decoded bitmap may take up to 1 GiB (2^30 bytes).
    limits.maxBitmapBytes = uint64_t{1} << 30;
    std::vector<tz::jobstream::Bitmap> planes(kind == Kind::Color ? 2 : 1);
    // A true result from DecodePlane is taken as failure, and no planes are returned at all.
    if (tz::jobstream::DecodePlane(parsed.stream.pages[0].black, planes[0], limits)) return {};
    if (kind == Kind::Color && tz::jobstream::DecodePlane(parsed.stream.pages[0].color, planes[1], limits)) return {};
    return planes;
}

void PrintJob(benchmark::State& state, Kind kind) {
    const int dpi = static_cast<int>(state.range(0));
    // The sample page is made before timing, so the first iteration does not include drawing it.
    SamplePage(kind, dpi);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string stream = PrintPage(kind, dpi);
        // The library requires leaving the loop after SkipWithError.
        if (stream.empty()) {
            state.SkipWithError("the job failed");
            break;
        }
        // Only the last iteration's size is kept; every run prints the same page.
        bytes = stream.size();
    }
    state.counters["stream_bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
}
void BM_PrintPage(benchmark::State& state) { PrintJob(state, Kind::Text); }
void BM_PrintColorPage(benchmark::State& state) { PrintJob(state, Kind::Color); }

// JBIG-KIT's output callback; `file` is the pointer given to jbg_enc_init, here the output vector.
void WriteToVector(unsigned char* data, size_t len, void* file) {
    auto* out = static_cast<std::vector<unsigned char>*>(file);
    out->insert(out->end(), data, data + len);
}

void EncodeAlone(benchmark::State& state, Kind kind) {
    const int dpi = static_cast<int>(state.range(0));
    // Planes from one real print job, made outside the timing, so the encoder sees the same
    // bitmaps the job encoded.
    std::vector<tz::jobstream::Bitmap> planes = FinalPlanes(kind, dpi);
    if (planes.empty() || planes[0].width == 0) {
        state.SkipWithError("no planes from the job");
        return;
    }
    std::vector<unsigned char> out;
    for (auto _ : state) {
        // Cleared each iteration, so jbig_bytes is one page's output: the black plane, followed by
        // the colour plane on a colour page.
        out.clear();
        for (tz::jobstream::Bitmap& plane : planes) {
            unsigned char* bits[1] = {plane.bits.data()};
            jbg_enc_state s;
            // One bit plane per encoder, JBIG-KIT's default options; a fresh state for each plane
            // and iteration.
            jbg_enc_init(&s, plane.width, plane.height, 1, bits, &WriteToVector, &out);
            jbg_enc_out(&s);
            jbg_enc_free(&s);
        }
        // Keeps the compiler from dropping the encoding whose output is never read otherwise.
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["jbig_bytes"] = static_cast<double>(out.size());
    state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
}
void BM_JbigKitAlone(benchmark::State& state) { EncodeAlone(state, Kind::Text); }
void BM_JbigKitColorPlanes(benchmark::State& state) { EncodeAlone(state, Kind::Color); }

// UseRealTime makes the times wall-clock and adds "/real_time" to each run's name, e.g.
// "BM_PrintPage/600/real_time".
BENCHMARK(BM_PrintPage)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JbigKitAlone)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintColorPage)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JbigKitColorPlanes)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the six X's in place, so `root` becomes the created directory's path.
    char root[] = "/tmp/tz9050lb-bench-XXXXXX";
    if (::mkdtemp(root) == nullptr) return 1;
    std::string error;
    // The installed machine is copied before any benchmark, since every print job loads the driver
    // from it.
    if (!tz::test::CopyInstalledMachine(root, error)) {
        std::fprintf(stderr, "print_bench: %s\n", error.c_str());
        return 1;
    }
    // Initialize removes the flags it knows; anything left is reported and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Coloured columns only when stdout is a terminal.
    RatioReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const struct {
        const char* page;
        const char* print;
        const char* jbig;
    } pairs[] = {
        {"A4 600 dpi", "BM_PrintPage/600", "BM_JbigKitAlone/600"},
        {"A4 1200 dpi", "BM_PrintPage/1200", "BM_JbigKitAlone/1200"},
        {"colour A4 600 dpi", "BM_PrintColorPage/600", "BM_JbigKitColorPlanes/600"},
    };
    for (const auto& pair : pairs) {
        // The keys are the reporter's run names, so the "/real_time" suffix is needed to find
        // them.
        const auto print = reporter.milliseconds.find(std::string(pair.print) + "/real_time");
        const auto jbig = reporter.milliseconds.find(std::string(pair.jbig) + "/real_time");
        // Skipped when either benchmark was filtered out or failed, since the reporter keeps no
        // time for an errored run.
        if (print == reporter.milliseconds.end() || jbig == reporter.milliseconds.end()) continue;
        // Example: a 30 ms job against 10 ms of encoding prints ratio 3.00.
        std::printf("%s: whole job %.2f ms, JBIG-KIT alone %.2f ms, ratio %.2f\n", pair.page, print->second,
                    jbig->second, print->second / jbig->second);
    }
    // The peak of the whole process, across every benchmark that ran.
    std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(PeakRssKiB()) / 1024.0);
    benchmark::Shutdown();
    std::error_code ec;
    // Removal errors go into `ec` and are ignored.
    std::filesystem::remove_all(root, ec);
    return 0;
}
