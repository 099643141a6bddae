// TZ9050LB_UNIRES.DLL (TZ9050LB_NET_UNIRES.DLL): UNIDRV's resource module,
// the texts that the UNIDRV modules give when they cannot host a plug-in
// (platform/unidrv/printer_driver.h).
#include <algorithm>
#include <cstring>

#include "platform/unidrv/printer_driver.h"

namespace {

// An id paired with its UTF-8 text, whose arguments appear as %s.
struct Entry {
    UINT id;
    const char* text;
};

constexpr Entry kTexts[] = {
    {tz::unidrv::kTextNoDriverIni, "the driver %s has no driver INI among its dependent files"},
    {tz::unidrv::kTextUnreadableIni, "cannot read the driver INI %s"},
    {tz::unidrv::kTextNoPluginInIni, "the driver INI %s names no %s in [OEMFiles]"},
    {tz::unidrv::kTextPluginNotLoaded, "cannot load the plug-in %s: %s"},
};

}  // namespace

// Copies at most cchBufferMax - 1 characters and terminates. For example, id 2 with cchBufferMax
// 10 copies 9 of the 29 characters and returns 9.
extern "C" TZ_EXPORT int UnidrvLoadString(UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    // A null buffer or no room returns 0 and leaves the buffer untouched.
    if (lpBuffer == nullptr || cchBufferMax <= 0) return 0;
    for (const Entry& e : kTexts) {
        if (e.id != uID) continue;
        const int length = std::min(static_cast<int>(std::strlen(e.text)), cchBufferMax - 1);
        std::memcpy(lpBuffer, e.text, static_cast<size_t>(length));
        lpBuffer[length] = 0;
        return length;
    }
    // An unknown id leaves an empty string.
    lpBuffer[0] = 0;
    return 0;
}
