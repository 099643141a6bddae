// The six watermark bitmaps written after an OK of the editor, against just
// writing their 56.6 MB of bytes to the same folder, side by side in one run:
// the default watermark and the largest one (20 characters at 150 points,
// turned by 45 degrees). After the runs it prints both times, their ratio and
// the process's peak resident memory (run with
// --benchmark_filter=BM_WriteWatermarkBitmaps for the writer's peak alone).
// Writing to disk is noisy: compare medians of interleaved runs
// (--benchmark_repetitions=15 --benchmark_enable_random_interleaving=true).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "ui/watermark_bitmap.h"

namespace {

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

OEMMARK Mark(bool largest) {
    OEMMARK wm{};
    const std::u16string text = largest ? u"机密文件 Confidential" : u"Confidential";
    const std::u16string face = u"Arial";
    std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), 20), wm.text);
    std::copy(face.begin(), face.end(), wm.fontname);
    wm.intensity = 50;
    wm.fontcolor = RGB(128, 128, 128);
    wm.fontsize = largest ? 150 : 72;
    wm.angle = largest ? 45 : 55;
    wm.bold = largest ? 1 : 0;
    wm.italic = largest ? 1 : 0;
    return wm;
}

void BM_WriteWatermarkBitmaps(benchmark::State& state) {
    // Every OK brings a changed mark, whose text is drawn anew: two marks
    // that differ in a shade of their text colour take turns.
    OEMMARK marks[2] = {Mark(state.range(0) != 0), Mark(state.range(0) != 0)};
    while (WatermarkTextColor(marks[1]) == WatermarkTextColor(marks[0])) marks[1].fontcolor -= RGB(0, 0, 1);
    size_t turn = 0;
    for (auto _ : state) {
        const OEMMARK& wm = marks[turn++ % 2];
        for (const WatermarkBitmapFile& f : kWatermarkBitmapFiles)
            if (!WriteWatermarkBitmap(f, wm)) state.SkipWithError("WriteWatermarkBitmap failed");
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
}

// The same six sizes written from a buffer made beforehand: create, write,
// close, as the writer does them.
void BM_WriteBytesAlone(benchmark::State& state) {
    std::vector<BYTE> bytes(62 + 9920 / 8 * 14144, 0);
    for (auto _ : state) {
        for (const WatermarkBitmapFile& f : kWatermarkBitmapFiles) {
            const std::u16string path = WatermarkBitmapFilePath(f.name) + u".raw";
            HANDLE file =
                CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            const DWORD size = static_cast<DWORD>(62 + f.width / 8 * f.height);
            if (file == INVALID_HANDLE_VALUE || !WriteFile(file, bytes.data(), size, &written, nullptr))
                state.SkipWithError("write failed");
            CloseHandle(file);
        }
    }
}

BENCHMARK(BM_WriteWatermarkBitmaps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteBytesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char root[] = "/tmp/tz9050lb-bench-XXXXXX";
    if (::mkdtemp(root) == nullptr) return 1;
    tz::machine::SetRoot(root);
    if (!tz::provision::ProvisionMachine()) return 1;
    std::filesystem::create_directories(tz::machine::HostPath(u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bytes = reporter.milliseconds.find("BM_WriteBytesAlone/real_time");
    for (const char* mark : {"0", "1"}) {
        const auto writer = reporter.milliseconds.find(std::string("BM_WriteWatermarkBitmaps/") + mark + "/real_time");
        if (writer == reporter.milliseconds.end() || bytes == reporter.milliseconds.end()) continue;
        std::printf("%s watermark: six bitmaps %.2f ms, their bytes alone %.2f ms, ratio %.2f\n",
                    mark[0] == '0' ? "default" : "largest", writer->second, bytes->second,
                    writer->second / bytes->second);
    }
    std::printf("peak resident memory: %.1f MiB (largest file 16.7 MiB)\n",
                static_cast<double>(PeakRssKiB()) / 1024.0);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
