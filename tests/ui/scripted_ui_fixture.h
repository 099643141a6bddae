// The UI plug-in's machine with a fresh window model and a scripted user:
// each wait of a modal loop runs the next of `steps_`; when they run out the
// user is gone and the windows close as a user closes them.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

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

    // The innermost modal window open (a sheet, a dialog over it, a message
    // box), or null.
    static HWND TopModal() {
        const auto modal = tz::user::ModalWindows();
        return modal.empty() ? nullptr : modal.back();
    }
    // Shows the pages in a modal property sheet "TZ9050LB"; its result.
    static INT_PTR ShowSheet(const std::vector<PROPSHEETPAGEW>& pages) {
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_PROPSHEETPAGE;
        header.pszCaption = u"TZ9050LB";
        header.nPages = static_cast<UINT>(pages.size());
        header.ppsp = pages.data();
        return PropertySheetW(&header);
    }

    std::deque<std::function<void()>> steps_;
};

}  // namespace tz::test::ui
