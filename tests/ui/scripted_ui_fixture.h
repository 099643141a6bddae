// The UI plug-in's machine with a fresh window model and a scripted user:
// each wait of a modal loop runs the next of `steps_`; when they run out the
// user is gone and the windows close as a user closes them.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/user/model.h"
#include "tests/platform/user/user_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace tz::test::ui {

class ScriptedUiTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        tz::user::ResetModel();
        tz::user::SetBackend(std::make_unique<ScriptedUser>(&steps_));
    }
    void TearDown() override {
        tz::user::ResetModel();
        UiTest::TearDown();
    }

    std::deque<std::function<void()>> steps_;
};

}  // namespace tz::test::ui
