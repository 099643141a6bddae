// What the tests of the UI plug-in share: its two builds, a machine with
// both queues and the driver data files, and hosts that play UNIDRV's user
// interface (and, for comparison, UNIDRV with the rendering plug-in).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/spooler/spooler.h"
#include "platform/unidrv/host.h"
#include "platform/unidrv/ui_host.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/record_bytes.h"

namespace tz::test::ui {

struct UiBuild {
    const char* name;
    const char* path;            // the UI plug-in
    const char* renderPath;      // the rendering plug-in of the same build
    const char16_t* printer;     // its queue and default printer name
    const char16_t* dataFile;    // its driver data file
    const char16_t* settingsFile;  // its shared settings file
};

inline const UiBuild kUsbUi{"Usb", TZ_BIN_DIR "/TZ9050LB_PUI.DLL", TZ_BIN_DIR "/TZ9050LB_DRV.DLL", u"TZ9050LB",
                            u"TZ9050LB_RES.DAT", u"TZ9050LB_SMD.DAT"};
inline const UiBuild kNetUi{"Net", TZ_BIN_DIR "/TZ9050LB_NET_PUI.DLL", TZ_BIN_DIR "/TZ9050LB_NET_DRV.DLL",
                            u"TZ9050LB_NET", u"TZ9050LB_NET_RES.DAT", u"TZ9050LB_NET_SMD.DAT"};

inline void PrintTo(const UiBuild& build, std::ostream* os) { *os << build.name; }
inline std::string UiBuildName(const ::testing::TestParamInfo<UiBuild>& info) { return info.param.name; }

inline constexpr size_t kRecordSize = 2408;
inline constexpr DWORD kSignature = 0x4D534654;  // 'MSFT'
inline constexpr char16_t kX86Folder[] = u"C:\\Windows\\system32\\spool\\drivers\\W32X86\\3\\";
inline constexpr char16_t kX64Folder[] = u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
inline constexpr char16_t kProgramFolder[] = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\";

// A 64-bit machine with the queues of both builds (without driver data
// files unless a test writes them); hosts go away before the check that no
// printer handle was left open.
class UiTest : public MachineTest, public ::testing::WithParamInterface<UiBuild> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        MakeMachine();
    }
    // The machine of the test: the queues of both builds in the spooler.
    virtual void MakeMachine() {
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB", u"TZ9050LB", u"USB001", u""}));
        ASSERT_TRUE(tz::spooler::AddPrinter({u"TZ9050LB_NET", u"TZ9050LB_NET", u"192.168.0.100", u""}));
    }
    void TearDown() override {
        hosts_.clear();
        renderHosts_.clear();
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 0) << "a printer handle was left open";
        MachineTest::TearDown();
    }
    const UiBuild& Build() const { return GetParam(); }

    // A UI host with the build loaded and its printer open.
    tz::unidrv::UiHost& LoadUi(bool openPrinter = true) {
        hosts_.push_back(std::make_unique<tz::unidrv::UiHost>());
        tz::unidrv::UiHost& host = *hosts_.back();
        if (!host.Load(Build().path)) throw std::runtime_error("cannot load " + std::string(Build().path) + ": " + host.Error());
        if (openPrinter && !host.OpenPrinter(Build().printer)) throw std::runtime_error("cannot open the printer");
        return host;
    }
    // The same with the private DEVMODE sized and defaulted.
    tz::unidrv::UiHost& DefaultedUi() {
        tz::unidrv::UiHost& host = LoadUi();
        DWORD size = 0;
        if (host.DevModeSize(size) != S_OK || host.DevModeDefault() != S_OK)
            throw std::runtime_error("the UI plug-in gave no default DEVMODE");
        return host;
    }
    // The rendering plug-in's default private DEVMODE for the same printer.
    std::vector<BYTE> RenderDefaults() {
        renderHosts_.push_back(std::make_unique<tz::unidrv::Host>());
        tz::unidrv::Host& host = *renderHosts_.back();
        DWORD size = 0;
        if (!host.Load(Build().renderPath) || !host.OpenPrinter(Build().printer) || host.DevModeSize(size) != S_OK ||
            host.DevModeDefault() != S_OK)
            throw std::runtime_error("the rendering plug-in gave no default DEVMODE");
        return host.PrivateDevmode();
    }
    // Writes a driver data file of this build into a driver folder.
    void WriteDataFile(const char16_t* folder, const std::string& text) {
        WriteMachineFile(std::u16string(folder) + Build().dataFile, text);
    }
    std::u16string SettingsFile() const { return std::u16string(kProgramFolder) + Build().settingsFile; }

private:
    std::vector<std::unique_ptr<tz::unidrv::UiHost>> hosts_;
    std::vector<std::unique_ptr<tz::unidrv::Host>> renderHosts_;
};

}  // namespace tz::test::ui
