// Fuzzes the watermark record that a foreign DEVMODE brings to the UI
// plug-in: the bytes are the 876-byte mark record `wm`, whose text, face,
// size, colour, brightness, angle and styles the watermark bitmap writer
// renders (into a small bitmap of the program folder).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "ui/watermark_bitmap.h"

namespace {

std::string g_root;

void RemoveRoot() {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/tz9050lb-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    g_root = pattern;
    tz::machine::SetRoot(g_root);
    if (!tz::provision::ProvisionMachine()) std::abort();
    std::filesystem::create_directories(tz::machine::HostPath(u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB"));
    std::atexit(RemoveRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OEMMARK wm{};
    std::memcpy(&wm, data, std::min(size, sizeof wm));
    static const WatermarkBitmapFile kSmall{u"Fuzz.bmp", 256, 128, 128, 20};
    if (!WriteWatermarkBitmap(kSmall, wm)) {
        std::fprintf(stderr, "watermark_fuzz: the bitmap was not written (%u)\n", GetLastError());
        std::abort();
    }
    return 0;
}
