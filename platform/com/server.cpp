/*
 * Wraps a dlopen'ed in-process server: Load resolves its two exports, GetClassObject and
 * CanUnloadNow forward to them, and CreateInstance goes through the class factory that
 * GetClassObject returns. The function pointers are set only while a library is loaded, so after a
 * failed Load or an Unload both calls answer E_UNEXPECTED.
 */
#include <dlfcn.h>

#include "platform/com/com.h"

namespace tz::com {

Server::~Server() { Unload(); }

bool Server::Load(const std::string& path) {
    Unload();
    error_.clear();
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here; RTLD_LOCAL keeps
    // the library's symbols out of later lookups.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = why != nullptr ? why : "cannot load " + path;
        return false;
    }
    getClassObject_ = reinterpret_cast<PFN_DllGetClassObject>(dlsym(handle_, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(handle_, "DllCanUnloadNow"));
    if (getClassObject_ == nullptr || canUnloadNow_ == nullptr) {
        error_ = path + " does not export DllGetClassObject and DllCanUnloadNow";
        // Unloaded so that Loaded() is false for a library that lacks either export; error_
        // survives Unload.
        Unload();
        return false;
    }
    return true;
}

void Server::Unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
    getClassObject_ = nullptr;
    canUnloadNow_ = nullptr;
}

HRESULT Server::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const {
    if (getClassObject_ == nullptr) return E_UNEXPECTED;
    return getClassObject_(rclsid, riid, ppv);
}

HRESULT Server::CanUnloadNow() const {
    if (canUnloadNow_ == nullptr) return E_UNEXPECTED;
    return canUnloadNow_();
}

HRESULT Server::CreateInstance(REFCLSID rclsid, REFIID riid, void** ppv) const {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = GetClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (factory == nullptr) return E_UNEXPECTED;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    // The factory is released whatever CreateInstance answered; *ppv holds only what the factory
    // handed back.
    factory->Release();
    return hr;
}

}  // namespace tz::com
