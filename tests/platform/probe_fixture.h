// Tests that start the probe program (process_probe.cpp) in the machine: a
// provisioned 64-bit Windows 10 machine, the probe copied into it as its
// file calls would copy it, and its report read back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/machine/events.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "tests/support/machine_fixture.h"

namespace tz::test {

class ProbeTest : public MachineTest {
protected:
    static constexpr char kProbe[] = "C:\\Program Files (x86)\\Probe\\probe.exe";

    void SetUp() override {
        MachineTest::SetUp();
        UseMachine("10.0.19045", "x64");
        InstallProbe(kProbe);
    }
    void UseMachine(const char* version, const char* architecture) {
        tz::machine::Profile p;
        p.osVersion = version;
        p.architecture = architecture;
        ASSERT_TRUE(tz::provision::ProvisionMachine(p));
        ASSERT_TRUE(tz::machine::WriteProfile(p));
    }
    // The probe (32-bit, or 64-bit) at a Windows path, written as a plain
    // file: no execute permission, as a copy on Windows has none.
    void InstallProbe(const std::string& windowsPath, int bits = 32) {
        std::string bytes;
        const std::string built = std::string(TZ_BIN_DIR) + (bits == 32 ? "/tz_process_probe" : "/tz_process_probe64");
        ASSERT_TRUE(tz::machine::ReadWholeFile(built, bytes));
        WriteMachineFile(tz::text::Cp936ToUtf16(windowsPath), bytes);
    }
    // CreateProcessA with a command line (and an application name and a
    // current directory when given); FALSE leaves `info` empty.
    static BOOL Start(const std::string& commandLine, PROCESS_INFORMATION& info, const char* application = nullptr,
                      const char* directory = nullptr) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        info = PROCESS_INFORMATION{};
        std::string line = commandLine;
        return CreateProcessA(application, commandLine.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, directory, &startup, &info);
    }
    // Waits for the process without limit and answers its exit code.
    static DWORD Finish(PROCESS_INFORMATION& info) {
        EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0xDEAD;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        EXPECT_TRUE(CloseHandle(info.hThread));
        EXPECT_TRUE(CloseHandle(info.hProcess));
        return code;
    }
    // The "Name=value" lines of a report the probe wrote.
    static std::map<std::string, std::string> Report(const char16_t* windowsPath) {
        std::map<std::string, std::string> values;
        std::string bytes;
        if (!tz::machine::ReadWholeFile(tz::machine::HostPath(windowsPath), bytes)) return values;
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t end = bytes.find('\n', pos);
            if (end == std::string::npos) end = bytes.size();
            const std::string line = bytes.substr(pos, end - pos);
            pos = end + 1;
            const size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }
};

}  // namespace tz::test
