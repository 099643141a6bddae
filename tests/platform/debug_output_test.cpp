/*
 * Checks the debug-output calls against two sinks: a capture started and stopped through
 * tz::debug, which keeps each message as UTF-16 text with whether it came wide, and a file named
 * by the environment variable DebugOutputFile sets, which gets the UTF-8 text appended. Narrow
 * messages convert from code page 936, null messages add nothing, the last error is left alone,
 * and while a capture runs the file gets nothing. DebugOutputFile puts back the old value of the
 * variable, or removes it, when the test ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "platform/machine/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

// Points $TZ9050LB_DEBUG_OUTPUT at a file for the test's lifetime.
class DebugOutputFile {
public:
    explicit DebugOutputFile(const std::string& path) {
        if (const char* old = std::getenv(kName)) old_ = old;
        ::setenv(kName, path.c_str(), 1);
    }
    ~DebugOutputFile() {
        if (old_)
            ::setenv(kName, old_->c_str(), 1);
        else
            ::unsetenv(kName);
    }

private:
    static constexpr const char* kName = "TZ9050LB_DEBUG_OUTPUT";
    std::optional<std::string> old_;
};

}  // namespace

class DebugOutputTest : public tz::test::MachineTest {
protected:
    // Stops any capture a failing test left running, before the machine is torn down.
    void TearDown() override {
        tz::debug::StopCapture();
        tz::test::MachineTest::TearDown();
    }
    std::string LogText() {
        std::string bytes;
        tz::machine::ReadWholeFile(root() + "/debug.log", bytes);
        return bytes;
    }
};

TEST_F(DebugOutputTest, CaptureHoldsWideAndNarrowMessagesInOrder) {
    tz::debug::StartCapture();
    OutputDebugStringW(u"wide \u20AC\n");
    OutputDebugStringA("\xC4\xE3\xBA\xC3");  // 你好 in code page 936
    OutputDebugStringW(nullptr);
    OutputDebugStringA(nullptr);
    // The two null messages added nothing.
    ASSERT_EQ(tz::debug::Captured().size(), 2u);

    const auto held = tz::debug::StopCapture();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_TRUE(held[0].wide);
    EXPECT_EQ(held[0].text, u"wide \u20AC\n");
    EXPECT_EQ(held[0].Utf8(), "wide \xE2\x82\xAC\n");
    EXPECT_FALSE(held[1].wide);
    EXPECT_EQ(held[1].text, u"\u4F60\u597D");
    EXPECT_EQ(held[1].Utf8(), "\xE4\xBD\xA0\xE5\xA5\xBD");

    OutputDebugStringW(u"after");
    // Once stopped, messages are no longer held, and stopping again gives an empty list.
    EXPECT_TRUE(tz::debug::Captured().empty());
    EXPECT_TRUE(tz::debug::StopCapture().empty());
}

TEST_F(DebugOutputTest, LeavesTheLastErrorAlone) {
    tz::debug::StartCapture();
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    OutputDebugStringW(u"open failed");
    OutputDebugStringA("open failed");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(DebugOutputTest, CaptureTakesMessagesFromManyThreads) {
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    tz::debug::StartCapture();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                if (t % 2 == 0)
                    OutputDebugStringW(u"w");
                else
                    OutputDebugStringA("a");
            }
        });
    for (auto& t : threads) t.join();
    const auto held = tz::debug::StopCapture();
    // 8 threads of 200 calls each give 1600 messages; the even threads 0, 2, 4 and 6 send the wide
    // ones, 800 in all.
    ASSERT_EQ(held.size(), static_cast<size_t>(kThreads * kEach));
    size_t wide = 0;
    for (const auto& m : held) wide += m.wide ? 1 : 0;
    EXPECT_EQ(wide, static_cast<size_t>(kThreads / 2 * kEach));
}

TEST_F(DebugOutputTest, FileSinkAppendsUtf8) {
    DebugOutputFile sink(root() + "/debug.log");
    // The earlier text stays: messages are appended after it, with no line end added of their own.
    ASSERT_TRUE(tz::machine::WriteFileAtomic(root() + "/debug.log", "earlier\n"));
    OutputDebugStringW(u"TZ9050LB: \u20AC\n");
    OutputDebugStringA("\xC4\xE3\n");
    OutputDebugStringA(nullptr);
    EXPECT_EQ(LogText(), "earlier\nTZ9050LB: \xE2\x82\xAC\n\xE4\xBD\xA0\n");
}

TEST_F(DebugOutputTest, CaptureTakesPrecedenceOverTheFile) {
    DebugOutputFile sink(root() + "/debug.log");
    tz::debug::StartCapture();
    OutputDebugStringW(u"to the capture");
    EXPECT_EQ(tz::debug::StopCapture().size(), 1u);
    EXPECT_EQ(LogText(), "");
    OutputDebugStringW(u"to the file");
    // Capture stopped, output goes to the file again, exactly as given.
    EXPECT_EQ(LogText(), "to the file");
}
