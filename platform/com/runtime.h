// The COM library of the machine: COM for a thread, the objects of the
// in-process classes that the stand-in provides, and the task allocator.
//
// Contract:
// - CoInitializeEx counts per thread: the first call answers S_OK, every
//   further one S_FALSE, and each of them is undone by one CoUninitialize;
//   the last one takes COM down for the thread. A call that asks for another
//   concurrency model than the thread's answers RPC_E_CHANGED_MODE and is not
//   counted. Flags other than the documented COINIT_* ones: E_INVALIDARG.
//   CoInitialize is CoInitializeEx with COINIT_APARTMENTTHREADED.
// - CoCreateInstance makes an object of a class registered here (each class
//   registers itself where it is defined: the ADO connection, the shell
//   link). Checked in this order: no ppv E_POINTER (else *ppv is null on
//   every failure); COM not initialised on the thread CO_E_NOTINITIALIZED;
//   the fault "CoCreateInstance" (its error is answered as an HRESULT as it
//   is, or from a Win32 code); a class that is not registered, or a context
//   without CLSCTX_INPROC_SERVER (every class here is in-process),
//   REGDB_E_CLASSNOTREG; an outer object CLASS_E_NOAGGREGATION; an
//   interface the object lacks E_NOINTERFACE.
// - CoTaskMemAlloc / CoTaskMemFree work with or without COM initialised; a
//   block of 0 bytes is a block too; CoTaskMemFree(NULL) does nothing.
#pragma once

#include "platform/com/com.h"

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = 0x17;

constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

TZ_EXPORT HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
TZ_EXPORT HRESULT CoInitialize(LPVOID pvReserved);
TZ_EXPORT void CoUninitialize();
TZ_EXPORT HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                   LPVOID* ppv);
TZ_EXPORT LPVOID CoTaskMemAlloc(SIZE_T cb);
TZ_EXPORT void CoTaskMemFree(LPVOID pv);

namespace tz::com {

// Makes a new object of a class and asks it for riid (the object's own
// reference is released, so *ppv holds the only one on success).
using MakeObject = HRESULT (*)(REFIID riid, void** ppv);
// Registers an in-process class for CoCreateInstance; a class registered
// again keeps its first maker. Answers true, so that a class can register
// itself in the initialiser of a constant.
TZ_EXPORT bool RegisterInprocClass(REFCLSID clsid, MakeObject make);

}  // namespace tz::com
