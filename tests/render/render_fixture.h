// What the tests of the rendering plug-in share: the two builds of the
// plug-in, a machine with the printer, trace capture and byte access to the
// records that UNIDRV holds.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/unidrv/host.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/record_bytes.h"

namespace tz::test::render {

// One build of the rendering plug-in.
struct PluginBuild {
    const char* name;             // test name suffix
    const char* path;             // the built library
    const char16_t* dataFile;     // its driver data file
    const char16_t* letterhead;   // its default letterhead text
};

inline const PluginBuild kUsbBuild{"Usb", TZ_BIN_DIR "/TZ9050LB_DRV.DLL", u"TZ9050LB_RES.DAT", u"Zephine Q4815"};
inline const PluginBuild kNetBuild{"Net", TZ_BIN_DIR "/TZ9050LB_NET_DRV.DLL", u"TZ9050LB_NET_RES.DAT",
                                   u"Zephine TZ9050LB_NET MONITOR"};

// Shown by name in test listings.
inline void PrintTo(const PluginBuild& build, std::ostream* os) { *os << build.name; }
inline std::string BuildName(const ::testing::TestParamInfo<PluginBuild>& info) { return info.param.name; }

inline constexpr char16_t kPrinterName[] = u"TZ9050LB";
inline constexpr size_t kRecordSize = 2408;  // the private DEVMODE
inline constexpr DWORD kSignature = 0x4D534654;  // 'MSFT'

// A machine with the printer "TZ9050LB"; hosts made by LoadHost go away
// before the check that no printer handle was left open.
class RenderTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        ASSERT_TRUE(tz::spooler::AddPrinter({kPrinterName, u"TZ9050LB", u"USB001", u""}));
    }
    void TearDown() override {
        hosts_.clear();
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 0) << "a printer handle was left open";
        MachineTest::TearDown();
    }
    // A host with the build loaded and the printer open.
    tz::unidrv::Host& LoadHost(const PluginBuild& build, bool openPrinter = true) {
        hosts_.push_back(std::make_unique<tz::unidrv::Host>());
        tz::unidrv::Host& host = *hosts_.back();
        // Thrown, so that the test stops here and fails with the reason.
        if (!host.Load(build.path)) throw std::runtime_error("cannot load " + std::string(build.path) + ": " + host.Error());
        if (openPrinter && !host.OpenPrinter(kPrinterName)) throw std::runtime_error("cannot open the printer");
        return host;
    }
    // The same, with the private DEVMODE's defaults, the driver and a PDEV
    // enabled: ready to print.
    tz::unidrv::Host& EnabledHost(const PluginBuild& build) {
        tz::unidrv::Host& host = LoadHost(build);
        DWORD size = 0;
        if (host.DevModeSize(size) != S_OK || host.DevModeDefault() != S_OK || host.EnableDriver() != S_OK ||
            host.EnablePDEV() != S_OK)
            throw std::runtime_error("the host could not enable a PDEV");
        return host;
    }

private:
    std::vector<std::unique_ptr<tz::unidrv::Host>> hosts_;
};

// The same tests for both builds.
class RenderBuildTest : public RenderTest, public ::testing::WithParamInterface<PluginBuild> {
protected:
    const PluginBuild& Build() const { return GetParam(); }
};

}  // namespace tz::test::render
