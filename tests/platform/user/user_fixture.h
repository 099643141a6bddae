// A fresh window model for every test, a virtual clock, a scripted user
// (steps run one per wait of a loop; when they run out the user is gone),
// a test dialog template and a log of what its dialog procedure heard.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/model.h"
#include "tests/support/machine_fixture.h"

namespace tz::test {

class ScriptedUser : public tz::user::Backend {
public:
    explicit ScriptedUser(std::deque<std::function<void()>>* steps) : steps_(steps) {}
    bool Idle(DWORD) override {
        if (steps_->empty()) return false;
        auto step = std::move(steps_->front());
        steps_->pop_front();
        step();
        return true;
    }

private:
    std::deque<std::function<void()>>* steps_;
};

// Control ids of the test template.
enum : int {
    kCheck = 101,
    kAutoCheck = 102,
    kRadioA = 103,
    kRadioB = 104,
    kEdit = 105,
    kNumber = 106,
    kScroll = 107,
    kCombo = 108,
    kList = 109,
    kSpin = 110,
    kSpinBuddy = 111,
    kPush = 112,
    kOwnerDrawn = 113,
    kHiddenLabel = 114,
    kTree = 115,
};
constexpr WORD kTestTemplate = 200;
inline HINSTANCE TestModule() { return reinterpret_cast<HINSTANCE>(0x5000); }

class UserTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The user does these, one per wait, then is gone.
    void Script(std::vector<std::function<void()>> steps);
    // A modeless test dialog whose procedure logs every WM_COMMAND,
    // WM_NOTIFY and scroll message into `log`.
    HWND OpenTestDialog();
    std::vector<std::string> log;
    std::deque<std::function<void()>> steps;
};

// The test template: every control kind, in a dialog of 200 x 150 units.
tz::user::DialogTemplate TestTemplate();

}  // namespace tz::test
