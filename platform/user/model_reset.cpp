// Starting the window model afresh (tests): above every part of the room
// whose state it forgets.

#include <vector>

#include "platform/user/window_model.h"

namespace tz::user {

void ResetModel() {
    detail::Model& m = detail::TheModel();
    for (HWND h : [&] {
             std::vector<HWND> tops;
             for (auto& [handle, w] : m.windows)
                 if (!w->child && w->handle) tops.push_back(handle);
             return tops;
         }())
        DestroyWindow(h);
    m.windows.clear();
    m.classes.clear();
    m.queue.clear();
    m.timers.clear();
    m.modal.clear();
    m.quitPosted = false;
    m.quitCode = 0;
    m.backend.reset();
    m.backendChosen = false;
    m.userGone = false;
    m.focus = nullptr;
    detail::ForgetDialogTemplatesAll();
    detail::ForgetBitmapResourcesAll();
    detail::ForgetIconResourcesAll();
    detail::ForgetShellState();
}

}  // namespace tz::user
