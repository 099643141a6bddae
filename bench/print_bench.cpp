// A text-like A4 page printed through the rendering plug-in (the UNIDRV
// host: load, DEVMODE, PDEV, one document of one page) at 600 and 1200 dpi,
// against JBIG-KIT alone encoding the black plane that the job produced.
// After the runs it prints, for each resolution, both times, their ratio
// and the process's peak resident memory.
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

#include "common/oemdev.h"
#include "platform/machine/machine.h"
#include "platform/unidrv/host.h"
#include "render/page_raster.h"
#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"
#include "tools/tz9050lb/machine_setup.h"
#include "tools/tz9050lb/page_images.h"

namespace {

// UNIDRV's printable A4 page at a resolution: the page raster of A4.
RasterSize A4Page(int dpi) {
    DEVMODEW dm{};
    dm.dmPrintQuality = static_cast<SHORT>(dpi);
    dm.dmYResolution = static_cast<SHORT>(dpi);
    RasterSize page;
    PageRasterSize(&dm, 0, page);
    return page;
}
LONG PageWidth(int dpi) { return A4Page(dpi).width; }
LONG PageHeight(int dpi) { return A4Page(dpi).height; }

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const tz::cli::PageImage& SamplePage(int dpi) {
    static std::map<int, tz::cli::PageImage> pages;
    auto it = pages.find(dpi);
    if (it == pages.end())
        it = pages.emplace(dpi, tz::cli::SamplePage(static_cast<uint32_t>(PageWidth(dpi)),
                                                     static_cast<uint32_t>(PageHeight(dpi)),
                                                     static_cast<uint32_t>(dpi)))
                 .first;
    return it->second;
}

// One job of one page; the job stream, or "" when a step failed.
std::string PrintPage(tz::unidrv::PageSurface& surface, int dpi) {
    tz::unidrv::Host host;
    if (!host.Load(tz::cli::ProgramDirectory() + "/TZ9050LB_DRV.DLL") || !host.OpenPrinter(u"TZ9050LB")) return "";
    DWORD size = 0;
    if (FAILED(host.DevModeSize(size)) || FAILED(host.DevModeDefault())) return "";
    std::vector<BYTE> document = host.PrivateDevmode();
    OEMDEV settings;
    std::memcpy(&settings, document.data(), sizeof settings);
    settings.PrintQuality = static_cast<SHORT>(dpi);
    settings.yResolution = static_cast<SHORT>(dpi);
    settings.xResolution = dpi == 1200 ? 1 : 0;
    std::memcpy(document.data(), &settings, sizeof settings);
    DEVMODEW& dm = host.PublicDevmode();
    dm.dmPrintQuality = static_cast<SHORT>(dpi);
    dm.dmYResolution = static_cast<SHORT>(dpi);
    if (FAILED(host.DevModeMerge(document.data())) || FAILED(host.EnableDriver())) return "";
    GDIINFO gdi{};
    gdi.ulHorzRes = static_cast<ULONG>(surface.Width());
    gdi.ulVertRes = static_cast<ULONG>(surface.Height());
    gdi.cBitsPixel = 1;
    gdi.cPlanes = 1;
    gdi.ulLogPixelsX = gdi.ulLogPixelsY = static_cast<ULONG>(dpi);
    if (FAILED(host.EnablePDEV(nullptr, &gdi))) return "";
    std::vector<tz::unidrv::PageSurface> pages;
    pages.push_back(std::move(surface));
    const bool printed = host.PrintDocument(u"sample.pbm", pages);
    surface = std::move(pages[0]);
    host.DisablePDEV();
    host.DisableDriver();
    return printed ? host.SpoolStream() : "";
}

// The black plane of the job's first page.
tz::jobstream::Bitmap FinalPlane(int dpi) {
    tz::unidrv::PageSurface surface(PageWidth(dpi), PageHeight(dpi));
    tz::cli::PlaceOnSurface(SamplePage(dpi), surface);
    const tz::jobstream::ParseResult parsed = tz::jobstream::ParseJobStream(PrintPage(surface, dpi));
    tz::jobstream::Bitmap plane;
    tz::jobstream::DecodeLimits limits;
    limits.max_bitmap_bytes = uint64_t{1} << 30;
    if (!parsed.ok() || parsed.stream.pages.empty() ||
        tz::jobstream::DecodePlane(parsed.stream.pages[0].black, plane, limits))
        plane = {};
    return plane;
}

void BM_PrintPage(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tz::unidrv::PageSurface surface(PageWidth(dpi), PageHeight(dpi));
        tz::cli::PlaceOnSurface(SamplePage(dpi), surface);
        state.ResumeTiming();
        const std::string stream = PrintPage(surface, dpi);
        if (stream.empty()) {
            state.SkipWithError("the job failed");
            break;
        }
        bytes = stream.size();
    }
    state.counters["stream_bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
}

void WriteToVector(unsigned char* data, size_t len, void* file) {
    auto* out = static_cast<std::vector<unsigned char>*>(file);
    out->insert(out->end(), data, data + len);
}

void BM_JbigKitAlone(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    tz::jobstream::Bitmap plane = FinalPlane(dpi);
    if (plane.width == 0) {
        state.SkipWithError("no plane from the job");
        return;
    }
    std::vector<unsigned char> out;
    for (auto _ : state) {
        out.clear();
        unsigned char* planes[1] = {plane.bits.data()};
        jbg_enc_state s;
        jbg_enc_init(&s, plane.width, plane.height, 1, planes, &WriteToVector, &out);
        jbg_enc_out(&s);
        jbg_enc_free(&s);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["jbig_bytes"] = static_cast<double>(out.size());
    state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
}

BENCHMARK(BM_PrintPage)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JbigKitAlone)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real time of each benchmark besides printing it: the median
// when the runs were repeated, else the last run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                milliseconds[name] = run.GetAdjustedRealTime();
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
                milliseconds[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    char root[] = "/tmp/tz9050lb-bench-XXXXXX";
    if (::mkdtemp(root) == nullptr) return 1;
    tz::machine::SetRoot(root);
    std::string error;
    if (!tz::cli::PrepareMachine(error)) {
        std::fprintf(stderr, "print_bench: %s\n", error.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* dpi : {"600", "1200"}) {
        const auto print = reporter.milliseconds.find(std::string("BM_PrintPage/") + dpi + "/real_time");
        const auto jbig = reporter.milliseconds.find(std::string("BM_JbigKitAlone/") + dpi + "/real_time");
        if (print == reporter.milliseconds.end() || jbig == reporter.milliseconds.end()) continue;
        std::printf("A4 %s dpi: whole job %.2f ms, JBIG-KIT alone %.2f ms, ratio %.2f\n", dpi, print->second,
                    jbig->second, print->second / jbig->second);
    }
    std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(PeakRssKiB()) / 1024.0);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
