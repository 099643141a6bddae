// A fresh machine root for every test, removed again after it; the
// programs still running on it are ended first, and the process's own
// image, redirection, current directory and token are those of the test
// program again (platform/process/image.h).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tz::test {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& root() const { return root_; }
    // Writes a file at a Windows path of the machine (folders made as needed).
    void WriteMachineFile(const std::u16string& windowsPath, const std::string& bytes);

private:
    std::string root_;
};

}  // namespace tz::test
