// The COM library: initialisation counted per thread with its concurrency
// model, the errors of CoCreateInstance in the order Windows checks them,
// the machine's in-process classes, and the task allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/com/runtime.h"
#include "platform/jet/ado.h"
#include "platform/shell/shell_link.h"
#include "tests/support/machine_fixture.h"

namespace {

// {6F0E1B8A-3C51-4D7E-9A2B-7C1D5E9F0A11}: no class of this machine.
constexpr CLSID kNoSuchClass = {0x6F0E1B8A, 0x3C51, 0x4D7E, {0x9A, 0x2B, 0x7C, 0x1D, 0x5E, 0x9F, 0x0A, 0x11}};

// An object that would aggregate the new one.
struct Outer final : IUnknown {
    // Its reference counts stay at 1 so the stack object is never deleted; only its non-null
    // address matters, which asks for aggregation.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class ComTest : public tz::test::MachineTest {
protected:
    static HRESULT Create(REFCLSID clsid, REFIID iid, DWORD context = CLSCTX_INPROC_SERVER,
                          IUnknown* outer = nullptr) {
        // p starts non-null so that a failure can prove CoCreateInstance cleared it; on success
        // the object is released at once and only the HRESULT is kept.
        void* p = reinterpret_cast<void*>(1);
        const HRESULT hr = CoCreateInstance(clsid, outer, context, iid, &p);
        if (SUCCEEDED(hr)) {
            EXPECT_NE(p, nullptr);
            static_cast<IUnknown*>(p)->Release();
        } else {
            EXPECT_EQ(p, nullptr) << "ppv is cleared on failure";
        }
        return hr;
    }
};

TEST_F(ComTest, InitialisationIsCountedPerThread) {
    EXPECT_EQ(Create(CLSID_ShellLink, IID_IUnknown), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // The same model again answers S_FALSE and is counted: two CoUninitialize calls are needed
    // below before creation fails.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
    // Another model on an initialised thread is refused and not counted.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // An unknown flag is refused with E_INVALIDARG and, like RPC_E_CHANGED_MODE, is not counted.
    EXPECT_EQ(CoInitializeEx(nullptr, 0x80), E_INVALIDARG);

    HRESULT other = S_OK;
    // This thread never initialised COM, whatever its creator did.
    std::thread([&] {
        void* p = nullptr;
        other = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p);
    }).join();
    EXPECT_EQ(other, CO_E_NOTINITIALIZED) << "COM is initialised for the thread that asked";

    EXPECT_EQ(Create(CLSID_ShellLink, IID_IUnknown), S_OK);
    CoUninitialize();
    EXPECT_EQ(Create(CLSID_ShellLink, IID_IUnknown), S_OK) << "one of two initialisations is left";
    CoUninitialize();
    EXPECT_EQ(Create(CLSID_ShellLink, IID_IUnknown), CO_E_NOTINITIALIZED);
    CoUninitialize();  // one too many changes nothing

    // Down again, the thread may take the other model.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // The thread now holds the multithreaded model, so the apartment model of CoInitialize is
    // refused.
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    CoUninitialize();
}

TEST_F(ComTest, CreationAnswersAsWindowsDoes) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    Outer outer;
    struct Case {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        DWORD context;
        IUnknown* outer;
        HRESULT expected;
    };
    // The class is looked up first: an unknown class with an outer object is still
    // REGDB_E_CLASSNOTREG, and a local-server-only request for an in-process class finds none.
    const Case cases[] = {
        {"shell link, ANSI", &CLSID_ShellLink, &IID_IShellLinkA, CLSCTX_INPROC_SERVER, nullptr, S_OK},
        {"shell link, Unicode", &CLSID_ShellLink, &IID_IShellLinkW, CLSCTX_ALL, nullptr, S_OK},
        {"shell link, its file", &CLSID_ShellLink, &IID_IPersistFile, CLSCTX_INPROC_SERVER, nullptr, S_OK},
        {"shell link, no such interface", &CLSID_ShellLink, &IID__Connection, CLSCTX_INPROC_SERVER, nullptr,
         E_NOINTERFACE},
        {"ADO connection", &CLSID_Connection, &IID__Connection, CLSCTX_ALL, nullptr, S_OK},
        {"unknown class", &kNoSuchClass, &IID_IUnknown, CLSCTX_ALL, nullptr, REGDB_E_CLASSNOTREG},
        {"local server only", &CLSID_ShellLink, &IID_IUnknown, CLSCTX_LOCAL_SERVER, nullptr, REGDB_E_CLASSNOTREG},
        {"aggregation", &CLSID_ShellLink, &IID_IUnknown, CLSCTX_INPROC_SERVER, &outer, CLASS_E_NOAGGREGATION},
        {"aggregation of an unknown class", &kNoSuchClass, &IID_IUnknown, CLSCTX_ALL, &outer, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Create(*c.clsid, *c.iid, c.context, c.outer), c.expected);
    }
    // A null ppv is refused with E_POINTER.
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);

    // A fault answers before the class is looked up: an HRESULT as it is,
    // a Win32 code in its HRESULT form.
    tz::fault::Arm("CoCreateInstance", static_cast<DWORD>(REGDB_E_CLASSNOTREG));
    // The fault is an HRESULT already and comes back as it is.
    EXPECT_EQ(Create(CLSID_ShellLink, IID_IUnknown), REGDB_E_CLASSNOTREG);
    tz::fault::Arm("CoCreateInstance", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Create(CLSID_Connection, IID__Connection), HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY));
    // The armed fault failed only one call, so the next creation succeeds.
    EXPECT_EQ(Create(CLSID_Connection, IID__Connection), S_OK);
    CoUninitialize();
}

TEST_F(ComTest, ObjectsKeepTheirOwnReferences) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IShellLinkW* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    // Every interface gives the same IUnknown pointer.
    EXPECT_EQ(a, b) << "one identity for every interface of the object";
    a->Release();
    b->Release();
    // Two objects of one class are two objects.
    IShellLinkW* second = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_NE(second, link);
    second->Release();
    // The created link and its file interface share one count: 1 at creation, +1 for file, +2 and
    // -2 for a and b, so releasing the link leaves 1 and releasing file reaches 0.
    EXPECT_EQ(link->Release(), 1u);
    EXPECT_EQ(file->Release(), 0u);
    CoUninitialize();
}

TEST_F(ComTest, TaskMemoryWithoutCom) {
    // The task allocator works without CoInitialize, and a size of 0 still returns a non-null
    // block.
    for (SIZE_T size : {SIZE_T{0}, SIZE_T{1}, SIZE_T{4096}}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<char*>(CoTaskMemAlloc(size));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, size);
        CoTaskMemFree(p);
    }
    // Freeing null is accepted.
    CoTaskMemFree(nullptr);
}

}  // namespace
