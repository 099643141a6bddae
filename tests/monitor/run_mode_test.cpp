// The start-up rules: the keyword of a command line and the port number of
// a port name.
#include <gtest/gtest.h>

#include "monitor/run_mode.h"

namespace {

using tz::monitor::KeywordOf;
using tz::monitor::ModeOfKeyword;
using tz::monitor::PortKind;
using tz::monitor::PortOfName;
using tz::monitor::RunMode;

TEST(RunModeRules, KeywordAfterTheLastBlank) {
    struct Case {
        const char* line;
        const char* keyword;
        RunMode mode;
    };
    const Case cases[] = {
        {"", "", RunMode::Window},
        {"INI", "INI", RunMode::Initialise},
        {"ini", "INI", RunMode::Initialise},  // upper-cased first
        {"C:\\Program Files\\KESTRO\\TZ9050LB_PSM.EXE Ini", "INI", RunMode::Initialise},
        {"x cmd", "CMD", RunMode::CommandBatch},
        {"x ale", "ALE", RunMode::Alert},
        {"x stm", "STM", RunMode::Window},
        {"x jbg", "JBG", RunMode::None},
        {"x drv", "DRV", RunMode::DriverQuery},
        {"DRV INI", "INI", RunMode::Initialise},  // the last word counts
        {"x INITIAL", "INI", RunMode::Initialise},  // at most three characters
        {"alert", "ALE", RunMode::Alert},          // no blank: the first three characters
        {"cmdline", "CMD", RunMode::CommandBatch},
        {"STM ", "", RunMode::Window},             // ends with a blank: empty keyword
        {"x IN", "IN", RunMode::Window},
        {"C:\\Program Files\\KESTRO\\TZ9050LB_PSM.EXE", "FIL", RunMode::Window},  // a fragment of a path
        // The whole line as the installation and the log-on start give it.
        {"\"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_PSM.EXE\"", "(X8", RunMode::Window},
        {"\"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_PSM.EXE\" ini", "INI", RunMode::Initialise},
        {"\"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_PSM.EXE\" ", "", RunMode::Window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(KeywordOf(c.line), c.keyword);
        EXPECT_EQ(ModeOfKeyword(KeywordOf(c.line)), c.mode);
    }
}

TEST(RunModeRules, PortNumberOfThePortName) {
    struct Case {
        const char* name;
        PortKind kind;
        int number;
    };
    const Case cases[] = {
        {"USB001", PortKind::Usb, 1},
        {"USB000", PortKind::Usb, 0},
        {"USB123", PortKind::Usb, 123},
        {"USB0015", PortKind::Usb, 1},  // the 4th to 6th characters only
        {"USB01", PortKind::Usb, 10},   // shorter names: only what is there counts
        {"USB1", PortKind::Usb, 100},
        {"USB", PortKind::Usb, 0},
        {"LPT1:", PortKind::Lpt, 0},
        {"NONE", PortKind::Other, 0},
        {"", PortKind::Other, 0},
        {"COM1:", PortKind::Other, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto port = PortOfName(c.name);
        EXPECT_EQ(port.kind, c.kind);
        EXPECT_EQ(port.number, c.number);
    }
}

}  // namespace
