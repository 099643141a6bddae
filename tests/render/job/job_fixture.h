// What the job tests of the rendering plug-in share: a host with an enabled
// PDEV, a job driven hook by hook as UNIDRV drives it, the shared settings
// file read back raw, and the reference JBIG encoding of a page's black plane.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/oemdev.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/unidrv/host.h"
#include "tests/render/render_fixture.h"
#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"

namespace tz::test::render::job {

using tz::unidrv::Host;
using tz::unidrv::PageSurface;

inline bool IsNet(const PluginBuild& build) { return std::string(build.name) == "Net"; }
// The driver name under which a build's plug-in looks for its printers, as
// the installation names the build's driver.
inline std::u16string DriverOf(const PluginBuild& build) { return IsNet(build) ? u"TZ9050LB_NET" : u"TZ9050LB"; }
// A job-language key as the build writes it.
inline std::string Key(const PluginBuild& build, const std::string& key) { return (IsNet(build) ? "NET." : "") + key; }

// The shared settings file of a build, as a Windows path in code page 936.
inline std::string SettingsFile(const PluginBuild& build) {
    return std::string("C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\") +
           (IsNet(build) ? "TZ9050LB_NET_SMD.DAT" : "TZ9050LB_SMD.DAT");
}
// Its bytes; nullopt when there is no such file.
inline std::optional<std::string> SettingsBytes(const PluginBuild& build) {
    std::string bytes;
    if (!tz::machine::ReadWholeFile(tz::machine::HostPathA(SettingsFile(build)), bytes)) return std::nullopt;
    return bytes;
}
// One value read back through the profile functions; "<none>" when absent.
inline std::string Setting(const PluginBuild& build, const char* section, const char* key) {
    char value[1024];
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, SettingsFile(build).c_str());
    return value;
}

// The lines of a section in raw file order ("key=value", code page 936
// bytes); empty when the file or the section is missing.
inline std::vector<std::string> SectionLines(const PluginBuild& build, const std::string& section) {
    std::vector<std::string> lines;
    const auto bytes = SettingsBytes(build);
    if (!bytes) return lines;
    bool inside = false;
    size_t at = 0;
    while (at < bytes->size()) {
        size_t end = bytes->find('\n', at);
        if (end == std::string::npos) end = bytes->size();
        std::string line = bytes->substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            std::string name = line.substr(1, line.find(']') - 1);
            inside = name.size() == section.size() &&
                     std::equal(name.begin(), name.end(), section.begin(),
                                [](char a, char b) { return std::tolower(a) == std::tolower(b); });
            continue;
        }
        if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
}

// ---- pages and planes ---------------------------------------------------------

inline uint32_t RoundUp32(uint32_t w) { return (w + 31) / 32 * 32; }

// JBIG-KIT's encoding of one plane (rows of xd / 8 bytes, bit 1 black) with
// its default settings.
inline std::vector<uint8_t> JbigOf(const std::vector<uint8_t>& plane, unsigned long xd, unsigned long yd) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> copy = plane;
    if (copy.empty()) copy.push_back(0);
    unsigned char* planes[1] = {copy.data()};
    jbg_enc_state state;
    jbg_enc_init(
        &state, xd, yd, 1, planes,
        [](unsigned char* data, size_t len, void* file) {
            auto* v = static_cast<std::vector<uint8_t>*>(file);
            v->insert(v->end(), data, data + len);
        },
        &out);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    return out;
}

// The page raster of a paper at 600 dpi: the size of every image sent for a
// page on that paper.
struct PaperRaster {
    SHORT dmPaperSize;
    LONG width;
    LONG height;
    uint32_t Xd() const { return RoundUp32(static_cast<uint32_t>(width)); }
    size_t Stride() const { return Xd() / 8; }
};
inline constexpr PaperRaster kA4{DMPAPER_A4, 4960, 7016};
inline constexpr PaperRaster kLetter{DMPAPER_LETTER, 4958, 6458};

// A sent plane: rows of Xd() / 8 bytes from the top, bit 1 black.
struct Plane {
    PaperRaster paper;
    std::vector<uint8_t> bits;
    bool Black(uint32_t x, uint32_t y) const { return (bits[y * paper.Stride() + x / 8] >> (7 - x % 8)) & 1; }
    std::vector<uint8_t> Jbig() const {
        return JbigOf(bits, paper.Xd(), static_cast<unsigned long>(paper.height));
    }
};

// The black plane that a portrait page on `paper` is sent as when nothing
// changes it (no zoom, half turn, toner saving, poster or watermark): the
// surface's rows in the page raster, centred top to bottom, each row taken as
// whole 32-bit words and reversed end for end over the surface's width (the
// bits past the width stay where they are), cropped or padded white to the
// raster's words.
inline Plane SentPlaneOf(const PageSurface& page, const PaperRaster& paper) {
    Plane plane{paper, std::vector<uint8_t>(paper.Stride() * static_cast<size_t>(paper.height), 0)};
    const LONG cx = page.Width();
    const LONG cy = page.Height();
    const size_t srcBits = page.Stride() * 8;
    const auto& bits = page.Bits();
    auto white = [&](size_t bit, LONG y) {  // the surface's raw bit, 1 white
        return (bits[static_cast<size_t>(y) * page.Stride() + bit / 8] >> (7 - bit % 8)) & 1;
    };
    auto reversed = [&](size_t p, LONG y) { return p < static_cast<size_t>(cx) ? white(static_cast<size_t>(cx) - 1 - p, y) : white(p, y); };
    const size_t copyBytes = std::min(page.Stride(), paper.Stride());
    const size_t skipBits = page.Stride() > paper.Stride() ? (page.Stride() - paper.Stride()) / 2 * 8 : 0;
    const LONG top = cy < paper.height ? (paper.height - cy + 1) / 2 : 0;
    const LONG skipRows = cy < paper.height ? 0 : (cy - paper.height + 1) / 2;
    for (LONG y = 0; y < std::min(cy, paper.height); ++y)
        for (size_t p = 0; p < copyBytes * 8 && p + skipBits < srcBits; ++p)
            if (!reversed(p + skipBits, y + skipRows))
                plane.bits[static_cast<size_t>(top + y) * paper.Stride() + p / 8] |= static_cast<uint8_t>(0x80 >> (p % 8));
    return plane;
}

// The page of the paper's size whose sent plane is `plane`.
inline PageSurface PageFromSentPlane(const Plane& plane) {
    PageSurface page(plane.paper.width, plane.paper.height);
    for (LONG y = 0; y < plane.paper.height; ++y)
        for (LONG x = 0; x < plane.paper.width; ++x)
            if (plane.Black(static_cast<uint32_t>(plane.paper.width - 1 - x), static_cast<uint32_t>(y)))
                page.SetPixel(x, y, true);
    return page;
}

// Where a decoded plane and the plane expected differ; empty when they agree.
inline std::string PlaneDifferences(const tz::jobstream::Bitmap& decoded, const Plane& expected) {
    if (decoded.width != expected.paper.Xd() || decoded.height != static_cast<uint32_t>(expected.paper.height))
        return "decoded " + std::to_string(decoded.width) + " x " + std::to_string(decoded.height) + ", expected " +
               std::to_string(expected.paper.Xd()) + " x " + std::to_string(expected.paper.height);
    std::string out;
    int shown = 0;
    for (uint32_t y = 0; y < decoded.height && shown < 10; ++y)
        for (uint32_t x = 0; x < decoded.width && shown < 10; ++x) {
            const bool want = expected.Black(x, y);
            if (decoded.Pixel(x, y) == want) continue;
            ++shown;
            out += " (" + std::to_string(x) + "," + std::to_string(y) + ")" + (want ? " lost" : " added");
        }
    return out;
}

// A page with a frame, a diagonal and a grid of dots: every row and column
// differs from its neighbours somewhere.
inline PageSurface PatternPage(LONG width, LONG height) {
    PageSurface page(width, height);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const bool diagonal = (x - y) % 97 == 0;
            const bool dots = x % 5 == 2 && y % 3 == 1;
            if (frame || diagonal || dots) page.SetPixel(x, y, true);
        }
    return page;
}

// A plane of `width` (a multiple of 32) x `height` whose first `count`
// pixels in raster order are random, the rest white.
inline std::vector<uint8_t> NoisePlane(LONG width, LONG height, size_t count, uint32_t seed) {
    const size_t stride = static_cast<size_t>(width) / 8;
    std::vector<uint8_t> plane(stride * static_cast<size_t>(height), 0);
    std::mt19937 random(seed);
    for (size_t i = 0; i < count && i < plane.size() * 8; i += 32) {
        const uint32_t bits = static_cast<uint32_t>(random());
        for (size_t b = 0; b < 32 && i + b < count; ++b)
            if ((bits >> b) & 1u) plane[(i + b) / 8] |= static_cast<uint8_t>(0x80 >> ((i + b) % 8));
    }
    return plane;
}

// ---- the spool writes -----------------------------------------------------------

// A spool write as text, a counted data statement shown as "key#n=<n bytes>;"
// when its framing holds (n bytes after the '=' and a closing ';').
inline std::string Shown(const std::string& write) {
    const size_t hash = write.find('#');
    const size_t eq = write.find('=');
    if (hash == std::string::npos || eq == std::string::npos || hash > eq) return write;
    size_t n = 0;
    for (size_t i = hash + 1; i < eq; ++i) {
        if (write[i] < '0' || write[i] > '9') return write;
        n = n * 10 + static_cast<size_t>(write[i] - '0');
    }
    if (write.size() != eq + 1 + n + 1 || write.back() != ';') return write.substr(0, eq + 1) + "<broken framing>";
    return write.substr(0, eq + 1) + "<" + std::to_string(n) + " bytes>;";
}
inline std::vector<std::string> ShownWrites(const std::vector<std::string>& writes) {
    std::vector<std::string> out;
    for (const auto& w : writes) out.push_back(Shown(w));
    return out;
}

// The echo lines among the traces.
inline std::vector<std::string> Echoes(const std::vector<std::string>& traces) {
    std::vector<std::string> out;
    for (const auto& t : traces)
        if (t.rfind("OEMUNI:  << ", 0) == 0) out.push_back(t);
    return out;
}
inline std::string EchoOf(const std::string& statement) { return "OEMUNI:  << " + statement + " >> \n"; }

inline tz::jobstream::ParseResult ParseStream(const Host& host) { return tz::jobstream::ParseJobStream(host.SpoolStream()); }

// The all-white colour plane that monochrome pages carry: JBIG-KIT's
// encoding of a white 4832 x 6874 plane.
inline const std::vector<uint8_t>& ReferenceBlankPlane() {
    static const std::vector<uint8_t> blank = [] {
        const std::vector<uint8_t> white(4832 / 8 * 6874, 0);
        return JbigOf(white, 4832, 6874);
    }();
    return blank;
}

// The pages of a stream as letters: O odd, E even (manual duplex), S any
// sides statement, and b for an even page whose both planes are the blank
// plane (the blank page that ends an odd manual-duplex job).
inline std::string PageLetters(const tz::jobstream::JobStream& stream) {
    std::string out;
    for (const auto& page : stream.pages) {
        using tz::jobstream::PageSide;
        const bool blank = page.black.bytes == ReferenceBlankPlane() && page.color.bytes == ReferenceBlankPlane();
        if (page.side == PageSide::EvenPage && blank)
            out += 'b';
        else if (page.side == PageSide::OddPage)
            out += 'O';
        else if (page.side == PageSide::EvenPage)
            out += 'E';
        else
            out += 'S';
    }
    return out;
}

// ---- the fixture ------------------------------------------------------------------

// Hooks that a job runs between its document and page calls.
struct JobSteps {
    std::function<void()> afterStartDoc;
    std::function<void(size_t)> beforeSendPage;  // page index
    bool pagesFail = false;  // SendPage answers FALSE: a page could not be encoded
};
inline JobSteps BeforeEachPage(std::function<void(size_t)> step) {
    JobSteps steps;
    steps.beforeSendPage = std::move(step);
    return steps;
}

class RenderJobTest : public RenderBuildTest {
protected:
    void TearDown() override {
        tz::clock::UseReal();
        RenderBuildTest::TearDown();
    }

    // Sizes and defaults the private DEVMODE, enables the driver and a PDEV.
    static bool EnablePdev(Host& host) {
        DWORD size = 0;
        return host.DevModeSize(size) == S_OK && size == kRecordSize && host.DevModeDefault() == S_OK &&
               host.EnableDriver() == S_OK && host.EnablePDEV() == S_OK;
    }
    // A host with the build loaded, the printer open and a PDEV enabled.
    Host& StartHost() {
        Host& host = LoadHost(Build());
        if (!EnablePdev(host)) throw std::runtime_error("the host could not enable a PDEV");
        return host;
    }
    // The same for a host of the test's own, which it may unload.
    static void StartOwnHost(Host& host, const PluginBuild& build) {
        ASSERT_TRUE(host.Load(build.path)) << host.Error();
        ASSERT_TRUE(host.OpenPrinter(kPrinterName));
        ASSERT_TRUE(EnablePdev(host));
    }
    static OEMDEV& Oem(Host& host) { return *reinterpret_cast<OEMDEV*>(host.PrivateDevmode().data()); }

    template <typename Fn>
    static Fn HookOf(Host& host, ULONG index) {
        PFN hook = host.Hook(index);
        if (hook == nullptr) throw std::runtime_error("the plug-in hooks no DDI index " + std::to_string(index));
        return reinterpret_cast<Fn>(hook);
    }

    // One document as UNIDRV renders it without banding: StartDoc on the
    // device surface (white, the size of the first page), then StartPage and
    // SendPage on each page as drawn, then EndDoc.
    static void RunJob(Host& host, const char16_t* document, std::vector<PageSurface>& pages,
                       const JobSteps& steps = {}) {
        const auto startDoc = HookOf<PFN_DrvStartDoc>(host, INDEX_DrvStartDoc);
        const auto startPage = HookOf<PFN_DrvStartPage>(host, INDEX_DrvStartPage);
        const auto sendPage = HookOf<PFN_DrvSendPage>(host, INDEX_DrvSendPage);
        const auto endDoc = HookOf<PFN_DrvEndDoc>(host, INDEX_DrvEndDoc);

        PageSurface device(pages.empty() ? 32 : pages[0].Width(), pages.empty() ? 1 : pages[0].Height());
        SURFOBJ deviceSurface = host.SurfaceFor(device);
        std::u16string name = document != nullptr ? document : u"";
        EXPECT_TRUE(startDoc(&deviceSurface, document != nullptr ? name.data() : nullptr, 7));
        if (steps.afterStartDoc) steps.afterStartDoc();
        for (size_t i = 0; i < pages.size(); ++i) {
            SURFOBJ so = host.SurfaceFor(pages[i]);
            EXPECT_TRUE(startPage(&so));
            if (steps.beforeSendPage) steps.beforeSendPage(i);
            EXPECT_EQ(sendPage(&so), steps.pagesFail ? FALSE : TRUE);
        }
        EXPECT_TRUE(endDoc(&deviceSurface, 0));
    }
    static void RunJob(Host& host, const char16_t* document, size_t pageCount, LONG width = 64, LONG height = 16,
                       const JobSteps& steps = {}) {
        std::vector<PageSurface> pages;
        for (size_t i = 0; i < pageCount; ++i) pages.push_back(PatternPage(width, height));
        RunJob(host, document, pages, steps);
    }

    // A printer with the plug-in's driver, for the page count query.
    static void AddKestroPrinter(const std::u16string& name, const PluginBuild& build) {
        if (!tz::spooler::AddPrinter({name, DriverOf(build), u"USB002", u""}))
            throw std::runtime_error("cannot add a printer");
    }
};

}  // namespace tz::test::render::job
