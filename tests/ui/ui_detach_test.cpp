// The UI plug-in's process detach, in a host process of its own: a process
// that ends with the plug-in loaded ends normally (the detach touches no
// other module then), and an unloaded plug-in takes its page templates back.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/processes.h"

namespace {

const std::string kHost = TZ_BIN_DIR "/ui_plugin_host";

class UiDetachTest : public tz::test::MachineTest {};

TEST_F(UiDetachTest, AProcessEndsNormallyWithThePlugInLoadedAndAnUnloadTakesItsTemplates) {
    for (const char* plugin : {"TZ9050LB_PUI.DLL", "TZ9050LB_NET_PUI.DLL"}) {
        const std::string path = std::string(TZ_BIN_DIR "/") + plugin;
        for (const char* how : {"return", "exit", "unload"}) {
            const auto run = tz::test::RunProcess({kHost, path, how}, root(), "");
            EXPECT_EQ(run.status, 0) << plugin << " " << how << "\n" << run.out;
        }
    }
}

}  // namespace
