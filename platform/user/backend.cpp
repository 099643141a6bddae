// Choosing the backend that stands for the user and the screen, and the
// headless defaults.

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine/clock.h"
#include "platform/process/processes.h"
#include "platform/user/actions.h"
#include "platform/user/window_model.h"

namespace tz::user {

BaseUnits Backend::Units(const std::u16string&, WORD pointSize) { return HeadlessUnits(pointSize); }

SIZE Backend::ScreenSize() { return SIZE{1280, 1024}; }

RECT Backend::WorkArea() { return RECT{0, 0, 1280, 984}; }  // a 1280 x 1024 screen above a 40-pixel task bar

POINT Backend::CursorPos() {
    const RECT work = WorkArea();
    return POINT{work.right - 1, work.bottom - 1};
}

void Backend::Help(const std::u16string&, UINT, DWORD) {}

UINT Backend::ChooseMenuItem(const std::vector<MenuItem>&, POINT) { return 0; }

void Backend::IconsChanged() {}

void Backend::TextChanged(HWND) {}

void Backend::Poll() {}

void Backend::AwaitInput(DWORD waitMs) {
    Poll();
    Sleep(waitMs);
}

namespace {

// No user at all: every loop ends at once.
class NoUser : public Backend {
public:
    bool Idle(DWORD) override { return false; }
};

// A program that another started on this machine, with no screen: nobody
// acts, the timers run, and the loops go on until the program ends by
// itself or is ended. The wait is cut into short ones, so that messages
// posted from other threads are seen.
class Unattended : public Backend {
public:
    bool Idle(DWORD waitMs) override {
        Sleep(std::min<DWORD>(waitMs, 100));
        return true;
    }
};

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::string ThisLibraryFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ThisLibraryFolder), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

void* LoadQtLibrary(std::string* error) {
    static void* library = nullptr;
    if (!library) {
        std::string path = ThisLibraryFolder() + "/libtzuiqt.so";
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library && error) *error = dlerror();
    }
    return library;
}

std::unique_ptr<Backend> LoadQtBackend() {
    std::string error;
    void* library = LoadQtLibrary(&error);
    if (!library) {
        std::fprintf(stderr, "windows cannot be shown: %s\n", error.c_str());
        return nullptr;
    }
    using Create = Backend* (*)();
    auto create = reinterpret_cast<Create>(dlsym(library, "TzUiQtCreateBackend"));
    Backend* backend = create ? create() : nullptr;
    return std::unique_ptr<Backend>(backend);
}

void SetBackend(std::unique_ptr<Backend> backend) {
    detail::Model& m = detail::TheModel();
    m.backendIsQt = false;
    m.backend = std::move(backend);
    m.backendChosen = m.backend != nullptr;
    m.userGone = false;
}

void detail::TextSet(HWND window) {
    // Before the first wait no backend is chosen yet, and none is chosen
    // for this: a program sets its texts before it waits.
    detail::Model& m = detail::TheModel();
    if (m.backendChosen && m.backend) m.backend->TextChanged(window);
}

Backend& CurrentBackend() {
    detail::Model& m = detail::TheModel();
    if (!m.backendChosen) {
        m.backendChosen = true;
        if (!actions::UseEnvironment()) {
            if (tz::process::StartedOnMachine() && !HasDisplay()) {
                m.backend = std::make_unique<Unattended>();
            } else {
                m.backend = LoadQtBackend();
                m.backendIsQt = m.backend != nullptr;
                if (!m.backend) m.backend = std::make_unique<NoUser>();
            }
        }
    }
    return *m.backend;
}

}  // namespace tz::user

namespace tz::user::detail {

// Qt's own state is gone by the time this library's state is destroyed at
// the process's end (Qt was loaded later), so the Qt backend is left as it
// is, still reachable.
Backend* g_qtBackendAtExit = nullptr;

Model::~Model() {
    if (backendIsQt) g_qtBackendAtExit = backend.release();
}

}  // namespace tz::user::detail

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
