// The COM library: per-thread initialisation, the registered in-process
// classes and the task allocator.
#include "platform/com/runtime.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace tz::com {
namespace {

// How many initialisations the thread has outstanding, and the model its first one set.
struct ThreadCom {
    int count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local ThreadCom t_com;

// COINIT_MULTITHREADED is 0 and needs no bit here; any bit outside this set makes CoInitializeEx
// answer E_INVALIDARG.
constexpr DWORD kKnownFlags =
    COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

struct RegisteredClass {
    CLSID clsid;
    MakeObject make;
};

std::mutex g_classesLock;
// A function-local static, so classes that register themselves from static initialisers in other
// files find it already constructed.
std::vector<RegisteredClass>& Classes() {
    static std::vector<RegisteredClass> classes;
    return classes;
}

MakeObject FindClass(REFCLSID clsid) {
    std::lock_guard<std::mutex> hold(g_classesLock);
    for (const RegisteredClass& c : Classes())
        if (c.clsid == clsid) return c.make;
    return nullptr;
}

}  // namespace

bool RegisterInprocClass(REFCLSID clsid, MakeObject make) {
    std::lock_guard<std::mutex> hold(g_classesLock);
    // A duplicate CLSID leaves the first maker in place; the answer is true either way.
    for (const RegisteredClass& c : Classes())
        if (c.clsid == clsid) return true;
    Classes().push_back({clsid, make});
    return true;
}

}  // namespace tz::com

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
    using tz::com::t_com;
    if (dwCoInit & ~tz::com::kKnownFlags) return E_INVALIDARG;
    // Only the apartment bit picks the model. After CoInitialize, CoInitializeEx(nullptr,
    // COINIT_MULTITHREADED) finds 0 against 2 and answers RPC_E_CHANGED_MODE without counting.
    const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (t_com.count > 0) {
        if (t_com.model != model) return RPC_E_CHANGED_MODE;
        ++t_com.count;
        return S_FALSE;
    }
    t_com.model = model;
    t_com.count = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    // A call at a count of 0 does nothing. The model is left as it was until the next first
    // initialisation replaces it.
    if (tz::com::t_com.count > 0) --tz::com::t_com.count;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (tz::com::t_com.count == 0) return CO_E_NOTINITIALIZED;
    if (const DWORD error = tz::fault::Take("CoCreateInstance"))
        return (error & 0x80000000u) ? static_cast<HRESULT>(error) : HRESULT_FROM_WIN32(error);
    const tz::com::MakeObject make = tz::com::FindClass(rclsid);
    if (make == nullptr || (dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    return make(riid, ppv);
}

// 0 bytes still get a 1-byte block.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb != 0 ? cb : 1); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }
