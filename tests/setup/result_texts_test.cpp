// What page 4 of the wizard shows of each result: the table of the four
// lines, a line a result does not write left as it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "setup/common/ansi_text.h"
#include "setup/wizard/result_texts.h"

namespace {

using setup::Ansi;
using setup::wizard::ApplyResult;
using setup::wizard::Result;
using setup::wizard::ResultLines;

// A line's expectation: nullptr leaves it unchanged, else the UTF-8 text.
struct Row {
    // The result kind selects which of the four lines ApplyResult may write; the same value under
    // another kind can expect different texts, as 61166 does for the local install and the network
    // uninstall.
    Result result;
    // The step's result code as ApplyResult receives it, negative values included: -2 is expected
    // back as its unsigned 32-bit form, 2^32 - 2 = 4294967294.
    int value;
    const char* line1029;
    const char* line1015;
    const char* line1016;
    const char* line1030;
};

// A local failure with a plain code splits the label and the code over 1015 and 1016 and clears
// 1030. A network failure joins them in 1016, with an ASCII colon, and leaves 1030 alone.
const Row kRows[] = {
    {Result::LocalInstall, 65535, "本地打印驱动仅支持Windows XP操作系统!", nullptr, nullptr, nullptr},
    {Result::LocalInstall, 0, "本地打印驱动安装成功!", nullptr, nullptr, nullptr},
    {Result::LocalInstall, 61166, "本地打印驱动安装失败!", "请确认打印机通电且USB线正确连接后，重新安装驱动软件，",
     "并关闭系统弹出的找到新的硬件向导。", "找不到指定设备!"},
    {Result::LocalInstall, 1797, "本地打印驱动安装失败!", "错误代码：", "1797", ""},
    {Result::LocalInstall, -2, "本地打印驱动安装失败!", "错误代码：", "4294967294", ""},
    {Result::NetworkInstall, 65535, nullptr, "网络打印驱动仅支持Windows XP操作系统!", nullptr, nullptr},
    {Result::NetworkInstall, 0, nullptr, "网络打印驱动安装成功!", nullptr, nullptr},
    {Result::NetworkInstall, 1801, nullptr, "网络打印驱动安装失败!", "错误代码:1801", nullptr},
    {Result::LocalUninstall, 0, "本地打印驱动卸载成功!", nullptr, nullptr, nullptr},
    {Result::LocalUninstall, 5, "本地打印驱动卸载失败!", "错误代码：", "5", ""},
    {Result::NetworkUninstall, 0, nullptr, "网络打印驱动卸载成功!", nullptr, nullptr},
    {Result::NetworkUninstall, 3001, nullptr, "网络打印驱动卸载失败!", "打印机驱动正在使用中，无法彻底删除！", nullptr},
    {Result::NetworkUninstall, 61166, nullptr, "网络打印驱动卸载失败!", "错误代码:61166", nullptr},
};

// Comparing as optionals means a line that ApplyResult reset to empty fails both branches, just as
// a wrong text does.
void ExpectLine(const std::optional<std::string>& shown, const char* expected, const char* name) {
    SCOPED_TRACE(name);
    if (expected == nullptr) {
        // "before" is the sentinel each row starts from, so any write at all, even of the same
        // text, is caught here.
        EXPECT_EQ(shown, std::optional<std::string>("before")) << "the line was changed";
    } else {
        EXPECT_EQ(shown, std::optional<std::string>(Ansi(expected)));
    }
}

TEST(ResultTexts, EachResultWritesItsLinesAndLeavesTheOthers) {
    for (const Row& row : kRows) {
        // Loop iterations share one test, so the kind's integer and the value name the failing
        // row.
        SCOPED_TRACE(std::to_string(static_cast<int>(row.result)) + " " + std::to_string(row.value));
        // Fresh lines on every row keep one row's writes from showing up in the next.
        ResultLines lines{"before", "before", "before", "before"};
        ApplyResult(row.result, row.value, lines);
        ExpectLine(lines.line1029, row.line1029, "1029");
        ExpectLine(lines.line1015, row.line1015, "1015");
        ExpectLine(lines.line1016, row.line1016, "1016");
        ExpectLine(lines.line1030, row.line1030, "1030");
    }
}

TEST(ResultTexts, AStepThatDidNotRunChangesNothingAndLaterResultsOverwrite) {
    ResultLines lines;
    for (Result result : {Result::LocalInstall, Result::NetworkInstall, Result::LocalUninstall,
                          Result::NetworkUninstall})
        ApplyResult(result, -1, lines);
    // A default ResultLines starts with all four lines empty, so any text here would have come
    // from the -1 calls.
    EXPECT_FALSE(lines.line1029 || lines.line1015 || lines.line1016 || lines.line1030);
    // A failed USB install, then a network install that worked: 1015 is the
    // network result, 1016 still the USB install's code.
    ApplyResult(Result::LocalInstall, 87, lines);
    ApplyResult(Result::NetworkInstall, 0, lines);
    EXPECT_EQ(lines.line1029, std::optional<std::string>(Ansi("本地打印驱动安装失败!")));
    EXPECT_EQ(lines.line1015, std::optional<std::string>(Ansi("网络打印驱动安装成功!")));
    EXPECT_EQ(lines.line1016, std::optional<std::string>("87"));
}

}  // namespace
