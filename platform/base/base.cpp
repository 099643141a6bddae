/*
 * Keeps each thread's last error, formats GUIDs as text and holds the fault table. Arm stores a
 * per-name plan under a mutex. Take consumes the plan, passing skip calls first and then failing
 * count times.
 */
#include "platform/base/base.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

int StringFromGUID2(REFIID g, WCHAR* psz, int cchMax) {
    if (psz == nullptr || cchMax < 39) return 0;
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    // Copies the 38 ASCII characters and the terminator as wide characters.
    for (int i = 0; i < 39; ++i) psz[i] = static_cast<WCHAR>(text[i]);
    return 39;
}

namespace tz::fault {
namespace {
struct Armed {
    DWORD error;
    int count;
    int skip;
};
std::mutex g_lock;
std::map<std::string, Armed>& Table() {
    static std::map<std::string, Armed> table;
    return table;
}
}  // namespace

void Arm(const std::string& name, DWORD error, int count, int skip) {
    std::lock_guard<std::mutex> hold(g_lock);
    Table()[name] = Armed{error, count, skip};
}

void ClearAll() {
    std::lock_guard<std::mutex> hold(g_lock);
    Table().clear();
}

DWORD Take(const std::string& name) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = Table().find(name);
    if (it == Table().end()) return 0;
    Armed& a = it->second;
    // For example, Arm(name, 5, 2, 1) makes the first Take give 0 and the next two give 5. The
    // entry is then erased, so later calls give 0.
    if (a.skip > 0) {
        --a.skip;
        return 0;
    }
    DWORD error = a.error;
    if (--a.count <= 0) Table().erase(it);
    return error;
}
}  // namespace tz::fault
