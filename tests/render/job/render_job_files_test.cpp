// The temporary JBIG file of a whole page in the Windows Temp folder: written,
// read back (a few tries 3000 ms apart), deleted, and never written through a
// link that someone planted at its name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/files.h"
#include "tests/render/job/job_fixture.h"

namespace tz::test::render::job {
namespace {

using Lines = std::vector<std::string>;

// The JBIG file of a whole page: named after the address of the surface's
// bits (the low 32 bits as a signed number).
std::string PageJbigFile(PageSurface& page) {
    const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page.Bits().data()));
    return "C:\\Windows\\Temp\\" + std::to_string(static_cast<int32_t>(low)) + ".jbg";
}

class RenderJobFilesTest : public RenderJobTest {
protected:
    std::string TempFolder() const { return tz::machine::HostPath(u"C:\\Windows\\Temp"); }
    Lines TempFiles() const {
        Lines names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(TempFolder(), ec))
            names.push_back(e.path().filename().string());
        return names;
    }
    // One page on A4; `beforeSend` runs with the name of the page's JBIG file
    // right before the page is sent. The page's block as the reader sees it.
    // `fails`: the page's image cannot be encoded, which fails SendPage (with
    // the reason as last error) while the block still goes out.
    tz::jobstream::Page SendOne(Host& host, const PageSurface& page, std::vector<std::string>* traces = nullptr,
                                const std::function<void(const std::string&)>& beforeSend = {}, bool fails = false) {
        host.SpoolWrites().clear();
        std::vector<PageSurface> pages{page};
        JobSteps steps;
        steps.pagesFail = fails;
        if (beforeSend) steps.beforeSendPage = [&](size_t i) { beforeSend(PageJbigFile(pages[i])); };
        const auto t = TracesOf([&] { RunJob(host, u"Page", pages, steps); });
        if (traces != nullptr) *traces = t;
        const auto parsed = ParseStream(host);
        EXPECT_TRUE(parsed.ok()) << parsed.error->message;
        EXPECT_EQ(parsed.stream.pages.size(), 1u);
        return parsed.stream.pages.empty() ? tz::jobstream::Page{} : parsed.stream.pages[0];
    }
};

// What a page without black data still carries: the whole block.
void ExpectBlockWithoutBlackData(const tz::jobstream::Page& p, uint32_t width, uint32_t height) {
    EXPECT_TRUE(p.finished);
    EXPECT_TRUE(p.black.empty()) << "no data statement for the black plane";
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
    EXPECT_EQ(p.numberOfDots, 1740u);
    EXPECT_EQ(p.color.bytes, ReferenceBlankPlane());
}

struct ReadCase {
    int failures;      // reads that fail in a row
    uint64_t slept;    // milliseconds waited in all
    bool dataArrives;
};

TEST_P(RenderJobFilesTest, ReadBackTriesThreeTimesThenSendsThePlaneWithoutData) {
    const ReadCase cases[] = {{0, 0, true}, {1, 3000, true}, {2, 6000, true}, {3, 6000, false}, {100, 6000, false}};
    Host& host = StartHost();
    PageSurface page = PatternPage(64, 8);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.failures) + " failing reads");
        SYSTEMTIME start{};
        start.wYear = 2024;
        start.wMonth = 1;
        start.wDay = 1;
        tz::clock::UseVirtual({start, 0});
        const auto p = SendOne(
            host, page, nullptr,
            [&](const std::string&) {
                if (c.failures > 0) tz::fault::Arm("ReadFile", ERROR_ACCESS_DENIED, c.failures);
            },
            !c.dataArrives);
        tz::fault::ClearAll();
        EXPECT_EQ(tz::clock::SleptMilliseconds(), c.slept);
        if (c.dataArrives) {
            EXPECT_EQ(p.black.bytes, SentPlaneOf(page, kA4).Jbig());
        } else {
            ExpectBlockWithoutBlackData(p, 4960, 7016);
        }
        EXPECT_EQ(TempFiles(), Lines{}) << "the JBIG file is deleted after the page";
        EXPECT_EQ(tz::files::OpenFileCount(), 0);
        tz::clock::UseReal();
    }
}

// A JBIG file that cannot be created: only the trace, and the plane leaves
// without data. Without a Temp folder the read-back cannot even create the
// file empty, and gives up after its tries.
TEST_P(RenderJobFilesTest, UnwritableJbigFileSendsThePlaneWithoutData) {
    Host& host = StartHost();
    PageSurface page = PatternPage(64, 8);
    for (const bool folderMissing : {false, true}) {
        SCOPED_TRACE(folderMissing ? "no Temp folder" : "the file cannot be created");
        SYSTEMTIME start{};
        start.wYear = 2024;
        start.wMonth = 1;
        start.wDay = 1;
        tz::clock::UseVirtual({start, 0});
        std::vector<std::string> traces;
        std::string file;
        const auto p = SendOne(
            host, page, &traces,
            [&](const std::string& name) {
                file = name;
                if (folderMissing)
                    std::filesystem::remove(TempFolder());
                else
                    tz::fault::Arm("CreateFile", ERROR_ACCESS_DENIED, 1);
            },
            true);
        EXPECT_EQ(GetLastError(), folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        ExpectBlockWithoutBlackData(p, 4960, 7016);
        EXPECT_NE(std::find(traces.begin(), traces.end(), "not found (" + file + ")"), traces.end());
        EXPECT_EQ(tz::clock::SleptMilliseconds(), folderMissing ? 6000u : 0u);
        EXPECT_EQ(TempFiles(), Lines{});
        EXPECT_EQ(tz::files::OpenFileCount(), 0);
        tz::clock::UseReal();
    }
}

// A JBIG file whose writing fails part way is no image: the plane goes out
// without data rather than with what happened to reach the file.
TEST_P(RenderJobFilesTest, JbigFileThatFailedToBeWrittenSendsThePlaneWithoutData) {
    Host& host = StartHost();
    const Plane noise{kA4, NoisePlane(kA4.width, kA4.height, 1300000, 7)};  // more than 128 KB of JBIG data
    ASSERT_GT(noise.Jbig().size(), 2u * 65536u);
    const PageSurface page = PageFromSentPlane(noise);
    for (const int skip : {0, 1}) {
        SCOPED_TRACE(skip == 0 ? "the first write fails" : "a later write fails");
        const auto p = SendOne(
            host, page, nullptr, [&](const std::string&) { tz::fault::Arm("WriteFile", ERROR_DISK_FULL, 1, skip); },
            true);
        tz::fault::ClearAll();
        ExpectBlockWithoutBlackData(p, 4960, 7016);
        EXPECT_EQ(TempFiles(), Lines{});
    }
}

// A link planted at the JBIG file's name: a symbolic link to a file, one to
// nothing yet, a hard link to a file. The page is written into a file of its
// own; what the link leads to stays as it was.
TEST_P(RenderJobFilesTest, PlantedLinkAtTheJbigFileIsNotWrittenThrough) {
    enum class Link { Symbolic, Dangling, Hard };
    const std::pair<Link, const char*> cases[] = {
        {Link::Symbolic, "symbolic link to a file"},
        {Link::Dangling, "symbolic link to nothing"},
        {Link::Hard, "hard link to a file"},
    };
    Host& host = StartHost();
    PageSurface page = PatternPage(96, 24);
    for (const auto& [linkKind, name] : cases) {
        SCOPED_TRACE(name);
        const Link kind = linkKind;  // captured below
        const std::string target = root() + "/outside-" + std::to_string(static_cast<int>(kind));
        if (kind != Link::Dangling) {
            ASSERT_TRUE(tz::machine::WriteFileAtomic(target, "precious"));
        }
        std::string link;
        const auto p = SendOne(host, page, nullptr, [&](const std::string& file) {
            link = tz::machine::HostPathA(file);
            ASSERT_FALSE(link.empty());
            ASSERT_EQ(kind == Link::Hard ? ::link(target.c_str(), link.c_str()) : ::symlink(target.c_str(), link.c_str()),
                      0);
        });
        EXPECT_EQ(p.black.bytes, SentPlaneOf(page, kA4).Jbig());
        std::string bytes;
        if (kind != Link::Dangling) {
            ASSERT_TRUE(tz::machine::ReadWholeFile(target, bytes));
            EXPECT_TRUE(bytes == "precious") << "the page was written into the link's target (" << bytes.size()
                                             << " bytes there now)";
        } else {
            EXPECT_FALSE(std::filesystem::exists(target)) << "the link's target was created";
        }
        EXPECT_EQ(TempFiles(), Lines{});
        std::error_code ec;
        if (!link.empty()) std::filesystem::remove(link, ec);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RenderJobFilesTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render::job
