// Choosing the backend that stands for the user and the screen, the
// headless defaults, and the calls that ask the screen (the work area, its
// size, the pointer).

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine/clock.h"
#include "platform/process/processes.h"
#include "platform/user/window_model.h"

namespace tz::user {

BaseUnits HeadlessUnits(WORD pointSize) {
    if (pointSize == 0) pointSize = 8;
    return BaseUnits{(6 * pointSize + 4) / 8, (13 * pointSize + 4) / 8};
}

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

namespace {

using EnvironmentBackend = bool (*)();

EnvironmentBackend& FromEnvironment() {
    static EnvironmentBackend use = nullptr;
    return use;
}

}  // namespace

bool detail::RegisterEnvironmentBackend(bool (*useEnvironment)()) {
    FromEnvironment() = useEnvironment;
    return true;
}

void SetBackend(std::unique_ptr<Backend> backend) {
    detail::Model& m = detail::TheModel();
    m.backendIsQt = false;
    m.backend = std::move(backend);
    m.backendChosen = m.backend != nullptr;
    m.userGone = false;
}

Backend& CurrentBackend() {
    detail::Model& m = detail::TheModel();
    if (!m.backendChosen) {
        m.backendChosen = true;
        const EnvironmentBackend fromEnvironment = FromEnvironment();
        if (fromEnvironment == nullptr || !fromEnvironment()) {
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

// The screen, as the backend shows it.

BOOL SystemParametersInfoW(UINT action, UINT, PVOID param, UINT) {
    if (action != SPI_GETWORKAREA || !param) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<RECT*>(param) = tz::user::CurrentBackend().WorkArea();
    return TRUE;
}

int GetSystemMetrics(int index) {
    const SIZE screen = tz::user::CurrentBackend().ScreenSize();
    return index == SM_CXSCREEN ? screen.cx : index == SM_CYSCREEN ? screen.cy : 0;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = tz::user::CurrentBackend().CursorPos();
    return TRUE;
}
