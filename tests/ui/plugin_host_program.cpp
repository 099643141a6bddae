// A host of the UI plug-in for the tests of its process detach: it loads
// the plug-in given and then, by its second argument,
//   return  returns from main with the plug-in loaded;
//   exit    ends the process with exit() from within a call;
//   unload  unloads it and exits 0 when its page templates went with it
//           (3 when they stayed, 4 when they were never there).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/user/dialog.h"

namespace {

constexpr WORD kAboutPage = 122;

void EndHere() { std::exit(0); }

HINSTANCE ModuleOf(void* library) {
    Dl_info info{};
    void* entry = dlsym(library, "DllGetClassObject");
    return entry != nullptr && dladdr(entry, &info) != 0 ? static_cast<HINSTANCE>(info.dli_fbase) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    if (std::strcmp(argv[2], "exit") == 0) EndHere();
    if (std::strcmp(argv[2], "unload") == 0) {
        const HINSTANCE module = ModuleOf(library);
        const LPCWSTR about = MAKEINTRESOURCEW(kAboutPage);
        if (module == nullptr || tz::user::FindDialogTemplate(module, about) == nullptr) return 4;
        dlclose(library);
        return tz::user::FindDialogTemplate(module, about) == nullptr ? 0 : 3;
    }
    return 0;
}
