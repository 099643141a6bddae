// The files of the folder "file": the six watermark bitmaps, which are the
// UI plug-in's bitmaps of the default watermark, and the user manual, read
// with poppler's tools.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "tests/package/package_fixture.h"
#include "tests/support/processes.h"
#include "ui/watermark_bitmap.h"

namespace tz::test::package {
namespace {

uint32_t U32(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t U16(const std::string& b, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// File header, information header of a bottom-up 1-bit image without
// compression, white then black, rows padded to four bytes; and the bytes
// that the editor writes for the default watermark.
TEST_F(PackageTest, WatermarkBitmapsAreTheDefaultWatermarksFiles) {
    ASSERT_TRUE(tz::provision::ProvisionMachine());
    OEMMARK wm{};
    SetWatermarkDefaults(wm, 0);
    for (const WatermarkBitmapFile& f : kWatermarkBitmapFiles) {
        const std::string name = tz::text::Utf16ToUtf8(f.name);
        SCOPED_TRACE(name);
        const std::string bytes = ReadHostFile(PackagePath("file/" + name));
        ASSERT_GE(bytes.size(), 62u);
        const uint32_t rowBytes = (static_cast<uint32_t>(f.width) + 31) / 32 * 4;
        const uint32_t size = 62 + rowBytes * static_cast<uint32_t>(f.height);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(U32(bytes, 2), size);
        EXPECT_EQ(bytes.size(), size);
        EXPECT_EQ(U32(bytes, 10), 62u);                        // pixels after header and palette
        EXPECT_EQ(U32(bytes, 14), 40u);                        // information header
        EXPECT_EQ(static_cast<int32_t>(U32(bytes, 18)), f.width);
        EXPECT_EQ(static_cast<int32_t>(U32(bytes, 22)), f.height);  // positive: bottom-up
        EXPECT_EQ(U16(bytes, 26), 1u);                         // planes
        EXPECT_EQ(U16(bytes, 28), 1u);                         // bits a pixel
        EXPECT_EQ(U32(bytes, 30), 0u);                         // BI_RGB
        EXPECT_EQ(U32(bytes, 54), 0x00FFFFFFu);                // white
        EXPECT_EQ(U32(bytes, 58), 0x00000000u);                // black
        ASSERT_TRUE(WriteWatermarkBitmap(f, wm));
        EXPECT_TRUE(ReadHostFile(tz::machine::HostPath(WatermarkBitmapFilePath(f.name))) == bytes)
            << "not the editor's file of the default watermark";
    }
}

std::string Output(const std::vector<std::string>& argv, const std::string& root) {
    const ProcessRun run = RunProcess(argv, root, "");
    EXPECT_EQ(run.status, 0) << argv[0];
    return run.out;
}

// A field of pdfinfo's answer ("Name:  value" lines).
std::string InfoField(const std::string& info, const std::string& name) {
    const size_t at = info.find(name + ":");
    if (at == std::string::npos || (at > 0 && info[at - 1] != '\n')) return "";
    const size_t b = info.find_first_not_of(' ', at + name.size() + 1);
    return b == std::string::npos ? "" : info.substr(b, info.find('\n', b) - b);
}

std::string WithoutBlanks(std::string s) {
    std::string out;
    for (const char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') out.push_back(c);
    return out;
}

// A title page with the contents, then the chapters from pages of their own,
// each page after the title under the running head and numbered.
TEST_F(PackageTest, ManualHasItsContentsChaptersAndNumberedPages) {
    const std::string manual = PackagePath("file/TZ9050LB_使用说明书.pdf");
    const std::string info = Output({TZ_PDFINFO, manual}, root());
    EXPECT_EQ(InfoField(info, "Title"), "TZ9050LB 使用说明书") << info;
    const std::string count = InfoField(info, "Pages");
    ASSERT_FALSE(count.empty()) << info;
    const int pages = std::stoi(count);
    ASSERT_GE(pages, 5) << "a title page and four chapters that each start a page";

    const std::vector<std::string> chapters = {"第1章 安装打印机驱动", "第2章 打印文档", "第3章 状态监视窗口",
                                               "第4章 卸载打印机驱动"};
    auto page = [&](int n) {
        return Output({TZ_PDFTOTEXT, "-f", std::to_string(n), "-l", std::to_string(n), "-layout", manual, "-"}, root());
    };
    const std::string title = WithoutBlanks(page(1));
    EXPECT_NE(title.find("TZ9050LB使用说明书"), std::string::npos);
    EXPECT_NE(title.find("目录"), std::string::npos);
    // The contents: each chapter with the number of the page it starts on.
    size_t from = 0;
    for (const std::string& chapter : chapters) {
        SCOPED_TRACE(chapter);
        const size_t c = title.find(WithoutBlanks(chapter), from);
        ASSERT_NE(c, std::string::npos) << "not in the contents, or out of order";
        from = c + WithoutBlanks(chapter).size();
        const int number = std::stoi(title.substr(from));
        ASSERT_GE(number, 1);
        ASSERT_LE(number, pages - 1);
        const std::string start = WithoutBlanks(page(number + 1));
        EXPECT_EQ(start.find(WithoutBlanks(chapter)), start.find("KESTRO红黑激光打印机") + std::strlen("KESTRO红黑激光打印机"))
            << "the chapter does not open its page " << number;
    }
    for (int n = 2; n <= pages; ++n) {
        const std::string text = WithoutBlanks(page(n));
        EXPECT_EQ(text.rfind("TZ9050LB使用说明书", 0), 0u) << "page " << n << " without its running head";
        const std::string number = "第" + std::to_string(n - 1) + "页共" + std::to_string(pages - 1) + "页";
        EXPECT_TRUE(text.ends_with(number)) << "page " << n << " is not numbered " << number;
    }
}

}  // namespace
}  // namespace tz::test::package
