// The COM module frame that both plug-ins compile into themselves: the
// module's counts (server locks, and objects still alive, under which the
// library may not be unloaded) and the class factory of the module's one
// plug-in object.
#pragma once

#include <new>

#include "platform/com/com.h"

namespace tz::module {

// Process-wide in each plug-in library, changed by interlocked operations.
extern LONG ServerLockCount;
extern LONG LiveObjectCount;

// LockServer: TRUE counts one more lock, FALSE one less (never below zero).
void LockServer(BOOL fLock);
// DllCanUnloadNow: S_OK when no lock is held and no object is alive.
HRESULT CanUnloadNow();

// Counts an object of the module for as long as it lives.
class LiveObject {
public:
    LiveObject() { InterlockedIncrement(&LiveObjectCount); }
    ~LiveObject() { InterlockedDecrement(&LiveObjectCount); }
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;
};

}  // namespace tz::module

// The class factory of a plug-in object `Object` (which starts with one
// reference). `OnRefused` traces an interface id that QueryInterface
// refuses; null traces nothing.
template <class Object, void (*OnRefused)(REFIID) = nullptr>
class OemClassFactory : public IClassFactory {
public:
    OemClassFactory() : m_cRef(1) {}
    virtual ~OemClassFactory() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        if constexpr (OnRefused != nullptr) OnRefused(riid);
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = InterlockedDecrement(&m_cRef);
        if (count == 0) {
            delete this;
            return 0;
        }
        return static_cast<ULONG>(count);
    }
    // A refused interface id destroys the new object again.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
        if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
        Object* object = new (std::nothrow) Object();
        if (object == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
        tz::module::LockServer(fLock);
        return S_OK;
    }

private:
    tz::module::LiveObject live_;
    LONG m_cRef;
};

// DllGetClassObject for the one class id a plug-in serves: the factory `F`
// asked for riid; the factory's own reference is released again.
template <class F>
HRESULT GetClassObjectOf(REFCLSID rclsid, REFCLSID served, REFIID riid, void** ppv) {
    if (!IsEqualGUID(rclsid, served)) return CLASS_E_CLASSNOTAVAILABLE;
    F* factory = new (std::nothrow) F();
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}
