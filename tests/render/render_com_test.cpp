// The COM frame of the rendering plug-in, through its two exports: the class
// factory, reference counts, the unload answer, and the capability questions
// and trace-only methods of the plug-in object.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/unidrv/host.h"
#include "platform/unidrv/printoem.h"
#include "tests/render/render_fixture.h"

namespace tz::test::render {
namespace {

using tz::unidrv::Host;

// The trace CanUnloadNow writes on entry. Traces are compared whole, so the two spaces and the
// closing "\r\n" must match exactly.
constexpr char kCanUnloadTrace[] = "OEMUNI:  DllCanUnloadNow entered.\r\n";
// GetClassObject writes this trace on every call, including calls for a class it refuses, as every
// case of the test below expects.
constexpr char kGetClassObjectTrace[] = "OEMUNI:  DllGetClassObject:\tCreate class factory.\r\n";
// These three texts go into refusal traces. The pairs and cases below use them for
// IID_IPrintOemUni, IID_IPrintOemDriverUni and IID_IClassFactory, in that order.
constexpr char kPrintOemUniText[] = "{D67EBBF0-78BF-11D1-9480-00A0C90640B8}";
constexpr char kDriverUniText[] = "{D67EBBF1-78BF-11D1-9480-00A0C90640B8}";
constexpr char kClassFactoryText[] = "{00000001-0000-0000-C000-000000000046}";

// CLSID_OEMRENDER with its last byte changed.
constexpr CLSID kNearlyOemRender = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xED}};

// Builds the one trace the class factory's QueryInterface writes when it refuses an interface.
// `id` is one of the texts above.
std::string FactoryRefusal(const char* id) {
    return std::string("OEMUNI:  IOemCF::QueryInterface ") + id + " not supported.\r\n";
}
// Builds the refusal trace of the plug-in object's QueryInterface. It has the same layout as
// FactoryRefusal, but a different prefix.
std::string ObjectRefusal(const char* id) {
    return std::string("OEMUNI:  IOemUni::QueryInterface ") + id + " not supported.\r\n";
}

// UNIDRV's driver interface as a test sees it: counts its references and
// keeps what the plug-in writes to the spool.
class FakeDriver final : public IPrintOemDriverUni {
public:
    // With `offered` false, QueryInterface refuses every interface, which lets a test check a
    // refused driver interface. DrvWriteSpoolBuf reports `writesShortBy` fewer bytes than it was
    // given, so a value of 1 turns every write into a short write.
    explicit FakeDriver(bool offered = true, DWORD writesShortBy = 0)
        : offered_(offered), shortBy_(writesShortBy) {}

    // Counts every query, answered or not. This lets a test prove the plug-in never asked: a
    // second published interface and an aggregating outer both expect 0.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        ++queries;
        if (offered_ && (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUni))) {
            *ppv = static_cast<IPrintOemDriverUni*>(this);
            // A successful query takes a reference, as COM requires. A test can then check that
            // the plug-in gives back exactly what it took by watching `refs` return to 0.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts only move up and down and never delete anything, because each FakeDriver lives on
    // the test's stack.
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    // Each buffer is kept as a string of exactly cbSize bytes. Embedded zero bytes survive, so
    // "a\0b" compares equal.
    HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD* pdwResult) override {
        writes.emplace_back(static_cast<const char*>(pBuffer), cbSize);
        // Only the last write's device object is kept.
        writtenFor = pdevobj;
        *pdwResult = cbSize - shortBy_;
        return S_OK;
    }
    // The other driver methods answer E_NOTIMPL and touch none of their arguments.
    HRESULT DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                          MIX) override {
        return E_NOTIMPL;
    }
    HRESULT DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

    // The counters and captured writes are public so that tests can read them directly after
    // calling the plug-in.
    int queries = 0;
    int refs = 0;
    std::vector<std::string> writes;
    PDEVOBJ writtenFor = nullptr;

private:
    // Fixed at construction. It decides whether QueryInterface answers at all.
    bool offered_;
    // Subtracted from cbSize in every DrvWriteSpoolBuf answer.
    DWORD shortBy_;
};

// The library loaded by its exports alone, as UNIDRV loads it.
class RenderComTest : public RenderBuildTest {
protected:
    // Loads the library under test through its exports only. A failed load stops the test and
    // reports the server's error text.
    void SetUp() override {
        RenderBuildTest::SetUp();
        ASSERT_TRUE(server_.Load(Build().path)) << server_.Error();
    }
    // Returns the factory with the one reference the caller must Release. On failure the EXPECT
    // records the error and nullptr comes back, so every caller asserts on the pointer.
    IClassFactory* Factory() {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(server_.GetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                  S_OK);
        return factory;
    }
    // A plug-in object without a driver interface.
    IPrintOemUni* Object() {
        // CreateInstance hands back an object holding one reference. No driver interface has been
        // published to it yet.
        void* object = nullptr;
        EXPECT_EQ(server_.CreateInstance(CLSID_OEMRENDER, IID_IPrintOemUni, &object), S_OK);
        return static_cast<IPrintOemUni*>(object);
    }

    // Holds the loaded library for one test. CanUnloadNow through it reports whether any factory,
    // object or lock of the library is still alive.
    tz::com::Server server_;
};

// RTLD_LOCAL keeps the library's symbols out of the global namespace, so dlsym finds them only if
// they are exported under these exact names.
TEST_P(RenderComTest, BothExportsAreFoundByName) {
    void* library = dlopen(Build().path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "DllGetClassObject"), nullptr);
    EXPECT_NE(dlsym(library, "DllCanUnloadNow"), nullptr);
    dlclose(library);
}

// Only CLSID_OEMRENDER gets a factory. An unknown class is refused before any interface is looked
// at, so it leaves no refusal trace.
TEST_P(RenderComTest, GetClassObjectServesOnlyTheFactoryOfItsClass) {
    struct Case {
        const CLSID* clsid;
        const IID* iid;
        HRESULT hr;
        std::vector<std::string> traces;
    };
    // The cases cover both interfaces the factory serves, an interface it refuses (which adds a
    // refusal trace), a class id that differs in one byte, and an interface id passed as the class
    // id.
    const Case cases[] = {
        {&CLSID_OEMRENDER, &IID_IClassFactory, S_OK, {kGetClassObjectTrace}},
        {&CLSID_OEMRENDER, &IID_IUnknown, S_OK, {kGetClassObjectTrace}},
        {&CLSID_OEMRENDER, &IID_IPrintOemUni, E_NOINTERFACE,
         {kGetClassObjectTrace, FactoryRefusal(kPrintOemUniText)}},
        {&kNearlyOemRender, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE, {kGetClassObjectTrace}},
        {&IID_IPrintOemUni, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE, {kGetClassObjectTrace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // The out pointer starts as a non-null marker, so the E_NOINTERFACE case proves the
        // pointer is cleared. The class refusals check nothing about it.
        void* object = reinterpret_cast<void*>(1);
        HRESULT hr = S_OK;
        const auto traces = TracesOf([&] { hr = server_.GetClassObject(*c.clsid, *c.iid, &object); });
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(traces, c.traces);
        if (c.hr == S_OK) {
            ASSERT_NE(object, nullptr);
            // Release returning 0 shows that GetClassObject left exactly one reference on the
            // factory.
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << "the factory holds one reference";
        } else if (c.hr == E_NOINTERFACE) {
            EXPECT_EQ(object, nullptr);
        }
        // Checked after every case. A factory leaked by a refusal would make CanUnloadNow answer
        // S_FALSE.
        EXPECT_EQ(server_.CanUnloadNow(), S_OK) << "a refused request leaves no factory alive";
    }
}

TEST_P(RenderComTest, FactoryQueryInterfaceAndReferenceCounts) {
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    // Factory() leaves one reference, so AddRef answers 2.
    EXPECT_EQ(factory->AddRef(), 2u);

    void* asUnknown = nullptr;
    // Both successful queries return the same pointer and each adds a reference. That takes the
    // count from 2 to 4, so the Release just after it answers 3.
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
    EXPECT_EQ(asUnknown, static_cast<void*>(factory));
    void* asFactory = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, &asFactory), S_OK);
    EXPECT_EQ(asFactory, static_cast<void*>(factory));
    EXPECT_EQ(factory->Release(), 3u);

    // The refused queries add no reference. That is why the count still falls 2, 1, 0 below.
    for (const auto& refusal : {std::pair{&IID_IPrintOemUni, kPrintOemUniText},
                                std::pair{&IID_IPrintOemDriverUni, kDriverUniText}}) {
        void* refused = reinterpret_cast<void*>(1);
        HRESULT hr = S_OK;
        const auto traces = TracesOf([&] { hr = factory->QueryInterface(*refusal.first, &refused); });
        EXPECT_EQ(hr, E_NOINTERFACE);
        EXPECT_EQ(refused, nullptr);
        EXPECT_EQ(traces, std::vector<std::string>{FactoryRefusal(refusal.second)});
    }
    // The library stays in use until the last factory reference is gone.
    EXPECT_EQ(factory->Release(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(server_.CanUnloadNow(), S_FALSE) << "the factory is still alive";
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(server_.CanUnloadNow(), S_OK);
}

TEST_P(RenderComTest, CreateInstanceAnswersAndRefusals) {
    struct Case {
        bool outer;
        const IID* iid;
        HRESULT hr;
        std::vector<std::string> traces;
    };
    // Aggregation is refused outright with CLASS_E_NOAGGREGATION and no trace. The outer is never
    // even queried.
    const Case cases[] = {
        {false, &IID_IPrintOemUni, S_OK, {"OEMUNI:  IOemUni::QueryInterface IPrintOemUni.\r\n"}},
        {false, &IID_IUnknown, S_OK, {"OEMUNI:  IOemUni::QueryInterface IUnknown.\r\n"}},
        {false, &IID_IClassFactory, E_NOINTERFACE, {ObjectRefusal(kClassFactoryText)}},
        {false, &IID_IPrintOemDriverUni, E_NOINTERFACE, {ObjectRefusal(kDriverUniText)}},
        {true, &IID_IPrintOemUni, CLASS_E_NOAGGREGATION, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Each case takes a fresh factory and releases it before looking at the object. A created
        // object must therefore keep the library alive on its own.
        IClassFactory* factory = Factory();
        ASSERT_NE(factory, nullptr);
        // Used only as an outer IUnknown for the aggregation case.
        FakeDriver outer;
        void* object = reinterpret_cast<void*>(1);
        HRESULT hr = S_OK;
        const auto traces =
            TracesOf([&] { hr = factory->CreateInstance(c.outer ? &outer : nullptr, *c.iid, &object); });
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(traces, c.traces);
        EXPECT_EQ(outer.queries, 0);
        EXPECT_EQ(factory->Release(), 0u);
        if (c.hr == S_OK) {
            ASSERT_NE(object, nullptr);
            // The factory is already released at this point, so only the object holds the library.
            EXPECT_EQ(server_.CanUnloadNow(), S_FALSE) << "the object is alive";
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
        } else if (c.hr == E_NOINTERFACE) {
            EXPECT_EQ(object, nullptr);
        }
        EXPECT_EQ(server_.CanUnloadNow(), S_OK) << "no object may stay alive";
    }
}

TEST_P(RenderComTest, ObjectQueryInterfaceAndReferenceCounts) {
    IPrintOemUni* object = Object();
    ASSERT_NE(object, nullptr);
    // The count is 1 after Object(). AddRef makes it 2, and the two successful queries make it 4,
    // which is what the releases at the end count down from.
    EXPECT_EQ(object->AddRef(), 2u);
    void* asUnknown = nullptr;
    // A successful query on the object writes a trace naming the interface, unlike the factory,
    // whose successful queries write none.
    std::vector<std::string> traces = TracesOf([&] { EXPECT_EQ(object->QueryInterface(IID_IUnknown, &asUnknown), S_OK); });
    EXPECT_EQ(asUnknown, static_cast<void*>(object));
    EXPECT_EQ(traces, std::vector<std::string>{"OEMUNI:  IOemUni::QueryInterface IUnknown.\r\n"});
    void* asPlugin = nullptr;
    traces = TracesOf([&] { EXPECT_EQ(object->QueryInterface(IID_IPrintOemUni, &asPlugin), S_OK); });
    EXPECT_EQ(asPlugin, static_cast<void*>(object));
    EXPECT_EQ(traces, std::vector<std::string>{"OEMUNI:  IOemUni::QueryInterface IPrintOemUni.\r\n"});
    void* refused = reinterpret_cast<void*>(1);
    traces = TracesOf([&] { EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &refused), E_NOINTERFACE); });
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(traces, std::vector<std::string>{ObjectRefusal(kClassFactoryText)});

    // The refused query added nothing. Four references remain, and the library is held until the
    // last one goes.
    EXPECT_EQ(object->Release(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(server_.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(server_.CanUnloadNow(), S_OK);
}

// With nothing of the library alive, CanUnloadNow answers S_OK and writes its entry trace.
TEST_P(RenderComTest, CanUnloadNowWhileAnythingOfTheLibraryLives) {
    std::vector<std::string> traces = TracesOf([&] { EXPECT_EQ(server_.CanUnloadNow(), S_OK); });
    EXPECT_EQ(traces, std::vector<std::string>{kCanUnloadTrace});

    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(server_.CanUnloadNow(), S_FALSE) << "factory alive";
    void* object = nullptr;
    // An object created by the factory outlives the factory's last Release and keeps the library
    // in use by itself.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni, &object), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(server_.CanUnloadNow(), S_FALSE) << "object alive";
    EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
    EXPECT_EQ(server_.CanUnloadNow(), S_OK);
}

// An unlock at a count of 0 leaves the count at 0. Here two unlocks and one lock leave one lock
// held. The second block's lock and unlock leave it at one, and the final unlock brings it to 0.
TEST_P(RenderComTest, LockServerCountNeverGoesBelowZero) {
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(server_.CanUnloadNow(), S_FALSE) << "one lock is held";

    factory = Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(server_.CanUnloadNow(), S_FALSE) << "two locks taken, one given back";

    factory = Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(server_.CanUnloadNow(), S_OK);
}

// The process-wide state lives in the library; a host that goes away unloads
// it, so the next host starts from fresh state.
TEST_P(RenderComTest, EachHostGetsAFreshLibrary) {
    // The fixture's library is released first, so the library's only load in the process is the
    // one Host makes.
    server_.Unload();
    {
        Host host;
        ASSERT_TRUE(host.Load(Build().path)) << host.Error();
        IClassFactory* factory = nullptr;
        ASSERT_EQ(host.Server().GetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                  S_OK);
        // The lock keeps CanUnloadNow at S_FALSE, so Host::Unload reports S_FALSE below.
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);  // never given back
        factory->Release();
        EXPECT_EQ(host.Unload(), S_FALSE);
    }
    // RTLD_NOLOAD returns null only when the library is no longer loaded anywhere in the process.
    // This shows the host dropped it despite the held lock.
    EXPECT_EQ(dlopen(Build().path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    Host host;
    ASSERT_TRUE(host.Load(Build().path)) << host.Error();
    // A new load starts with a lock count of 0, so the lock taken in the block above is gone.
    EXPECT_EQ(host.Unload(), S_OK) << "the lock of the earlier library is gone";
}

TEST_P(RenderComTest, GetInfoAnswers) {
    // Marks every output. A case that expects this value proves the output was left untouched.
    constexpr DWORD kUntouched = 0xA5A5A5A5;
    // Set as the last error before each call. A case that expects it back shows GetInfo did not
    // change the last error.
    constexpr DWORD kPriorError = 4242;
    const std::string invalid = "OEMUNI:  IOemUni::GetInfo() exit pcbNeeded is NULL! ERROR_INVALID_PARAMETER.\r\n";
    const std::string shortBuffer = "OEMUNI:  IOemUni::GetInfo() exit insufficient buffer!\r\n";
    struct Case {
        DWORD mode;
        bool buffer;
        DWORD cbSize;
        bool pcbNeeded;
        HRESULT hr;
        DWORD lastError;
        DWORD needed;
        DWORD value;
        std::vector<std::string> traces;
    };
    // Modes 1 and 3 write one DWORD and need 4 bytes, and a larger buffer is accepted. Modes 0, 2
    // and 5, or a null pcbNeeded, fail with ERROR_INVALID_PARAMETER. Mode 4 reports 8 bytes needed
    // but fails even with room. A buffer that is too small or null gets the size needed.
    const Case cases[] = {
        {1, true, 4, true, S_OK, kPriorError, 4, kSignature, {}},
        {3, true, 4, true, S_OK, kPriorError, 4, 1, {}},
        {1, true, 8, true, S_OK, kPriorError, 4, kSignature, {}},
        {2, true, 4, true, E_FAIL, ERROR_INVALID_PARAMETER, kUntouched, kUntouched, {invalid}},
        {0, true, 4, true, E_FAIL, ERROR_INVALID_PARAMETER, kUntouched, kUntouched, {invalid}},
        {5, true, 4, true, E_FAIL, ERROR_INVALID_PARAMETER, kUntouched, kUntouched, {invalid}},
        {1, true, 4, false, E_FAIL, ERROR_INVALID_PARAMETER, kUntouched, kUntouched, {invalid}},
        {4, true, 8, false, E_FAIL, ERROR_INVALID_PARAMETER, kUntouched, kUntouched, {invalid}},
        {4, true, 64, true, E_FAIL, kPriorError, 8, kUntouched, {}},
        {1, true, 3, true, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, kUntouched, {shortBuffer}},
        {3, true, 0, true, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, kUntouched, {shortBuffer}},
        {3, false, 4, true, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, kUntouched, {shortBuffer}},
    };
    IPrintOemUni* object = Object();
    ASSERT_NE(object, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", cbSize " << c.cbSize);
        // The second DWORD catches any write past the first.
        DWORD buffer[2] = {kUntouched, kUntouched};
        DWORD needed = kUntouched;
        SetLastError(kPriorError);
        HRESULT hr = S_OK;
        const auto traces = TracesOf([&] {
            hr = object->GetInfo(c.mode, c.buffer ? buffer : nullptr, c.cbSize, c.pcbNeeded ? &needed : nullptr);
        });
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(GetLastError(), c.lastError);
        EXPECT_EQ(needed, c.needed);
        EXPECT_EQ(buffer[0], c.value);
        EXPECT_EQ(buffer[1], kUntouched) << "only a DWORD is written";
        EXPECT_EQ(traces, c.traces);
    }
    object->Release();
}

// Names match exactly: the case must be right, no space is trimmed, and no prefix or extension of
// a name counts. The COM methods and GetImplementedMethod itself also answer S_FALSE.
TEST_P(RenderComTest, GetImplementedMethodKnowsExactlyItsMethods) {
    const char* implemented[] = {
        "CommandCallback", "Compression",     "DisableDriver",      "DisablePDEV",       "DriverDMS",
        "DevMode",         "DownloadFontHeader", "DownloadCharGlyph", "EnableDriver",     "EnablePDEV",
        "FilterGraphics",  "GetInfo",         "HalftonePattern",    "ImageProcessing",   "MemoryUsage",
        "OutputCharStr",   "ResetPDEV",       "SendFontCmd",        "TextOutAsBitmap",   "TTDownloadMethod",
        "TTYGetInfo",
    };
    const char* notImplemented[] = {
        "disabledriver", "DISABLEDRIVER", "PublishDriverInterface", "GetImplementedMethod", "QueryInterface",
        "AddRef", "Release", "", "DevMod", "DevModeX", "TTYGetInfo ", " GetInfo", "Unknown", "EnablePDEVx",
    };
    IPrintOemUni* object = Object();
    ASSERT_NE(object, nullptr);
    for (const char* name : implemented) {
        // Copied into a std::string because GetImplementedMethod takes a non-const char pointer
        // and a literal cannot be passed as one.
        std::string text = name;
        EXPECT_EQ(object->GetImplementedMethod(text.data()), S_OK) << name;
    }
    for (const char* name : notImplemented) {
        std::string text = name;
        EXPECT_EQ(object->GetImplementedMethod(text.data()), S_FALSE) << '"' << name << '"';
    }
    // A null name is answered S_FALSE, the same as an unknown one.
    EXPECT_EQ(object->GetImplementedMethod(nullptr), S_FALSE);
    object->Release();
}

// A second PublishDriverInterface is accepted with S_OK, but it is neither queried nor kept. Spool
// writes keep going to the first interface.
TEST_P(RenderComTest, PublishDriverInterfaceKeepsTheFirst) {
    IPrintOemUni* object = Object();
    ASSERT_NE(object, nullptr);
    FakeDriver first, second;
    EXPECT_EQ(object->PublishDriverInterface(&first), S_OK);
    // The single reference comes from FakeDriver's AddRef inside the successful QueryInterface.
    EXPECT_EQ(first.refs, 1) << "the plug-in holds the driver interface";
    EXPECT_EQ(object->PublishDriverInterface(&second), S_OK);
    EXPECT_EQ(second.queries, 0);
    EXPECT_EQ(second.refs, 0);

    DEVOBJ devobj{};
    BYTE data[] = {'a', 0, 'b'};
    // FilterGraphics passes its bytes unchanged, in a single DrvWriteSpoolBuf call, to the device
    // object it was given.
    EXPECT_EQ(object->FilterGraphics(&devobj, data, sizeof data), S_OK);
    EXPECT_EQ(first.writes, std::vector<std::string>{std::string("a\0b", 3)});
    EXPECT_EQ(first.writtenFor, &devobj);
    EXPECT_TRUE(second.writes.empty());

    // The object's last Release also releases the driver interface it held.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(first.refs, 0) << "the last Release gives the driver interface back";
}

TEST_P(RenderComTest, RefusedDriverInterfaceIsNotKept) {
    IPrintOemUni* object = Object();
    ASSERT_NE(object, nullptr);
    FakeDriver refusing(false), good;
    // A driver interface that refuses the query makes the publish fail with E_FAIL after one
    // query. Nothing is kept, so the next publish can succeed.
    EXPECT_EQ(object->PublishDriverInterface(&refusing), E_FAIL);
    EXPECT_EQ(refusing.queries, 1);
    EXPECT_EQ(object->PublishDriverInterface(&good), S_OK);
    BYTE data[] = {1, 2, 3, 4};
    // A null device object is passed through to the driver without complaint.
    EXPECT_EQ(object->FilterGraphics(nullptr, data, sizeof data), S_OK);
    EXPECT_EQ(good.writes.size(), 1u);
    object->Release();
    EXPECT_EQ(good.refs, 0);
    EXPECT_EQ(refusing.refs, 0);
}

// DisableDriver releases the held interface and clears it, so the next publish is kept instead of
// being ignored.
TEST_P(RenderComTest, DisableDriverGivesTheDriverInterfaceBack) {
    IPrintOemUni* object = Object();
    ASSERT_NE(object, nullptr);
    FakeDriver first, second;
    ASSERT_EQ(object->PublishDriverInterface(&first), S_OK);
    HRESULT hr = E_FAIL;
    const auto traces = TracesOf([&] { hr = object->DisableDriver(); });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(traces, std::vector<std::string>{"OEMUNI:  OEMDisableDriver() entry.\r\n"});
    EXPECT_EQ(first.refs, 0);
    EXPECT_EQ(object->PublishDriverInterface(&second), S_OK) << "a new interface may be published";
    EXPECT_EQ(second.refs, 1);
    BYTE data[] = {9};
    EXPECT_EQ(object->FilterGraphics(nullptr, data, sizeof data), S_OK);
    EXPECT_TRUE(first.writes.empty());
    EXPECT_EQ(second.writes.size(), 1u);
    object->Release();
    EXPECT_EQ(second.refs, 0);
}

TEST_P(RenderComTest, FilterGraphicsWritesThroughTheSpool) {
    // Writes go through the host's own driver interface, which records each spool write.
    Host& host = LoadHost(Build());
    std::vector<BYTE> data(1000);
    // Multiplying by 31 and cutting to a byte gives varied values, including zero bytes, across
    // all 1000.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 31);
    HRESULT hr = E_FAIL;
    const auto traces =
        TracesOf([&] { hr = host.Plugin()->FilterGraphics(&host.DevObj(), data.data(), static_cast<DWORD>(data.size())); });
    EXPECT_EQ(hr, S_OK);
    // The trace is compared byte for byte, exactly as the plug-in writes it.
    EXPECT_EQ(traces, std::vector<std::string>{"OEMUNI:  IOemUni::FilterGraphis() entry.\r\n"});
    ASSERT_EQ(host.SpoolWrites().size(), 1u);
    EXPECT_EQ(host.SpoolWrites()[0], std::string(data.begin(), data.end()));
}

// The driver reports one byte fewer than it was given, and FilterGraphics answers S_FALSE instead
// of S_OK.
TEST_P(RenderComTest, FilterGraphicsReportsAShortWrite) {
    IPrintOemUni* object = Object();
    ASSERT_NE(object, nullptr);
    FakeDriver shortWriter(true, 1);
    ASSERT_EQ(object->PublishDriverInterface(&shortWriter), S_OK);
    BYTE data[] = {1, 2, 3};
    EXPECT_EQ(object->FilterGraphics(nullptr, data, sizeof data), S_FALSE);
    object->Release();
}

// CommandCallback sets the result to 0 and leaves its parameters alone. ImageProcessing answers
// S_OK without a trace and leaves both the bitmap and the result pointer as they were. Neither
// call sends anything to the spool.
TEST_P(RenderComTest, CommandCallbackAndImageProcessingSendNothing) {
    Host& host = LoadHost(Build());
    INT result = 77;
    DWORD params[2] = {5, 6};
    EXPECT_EQ(host.Plugin()->CommandCallback(&host.DevObj(), 12, 2, params, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(params[0], 5u);
    EXPECT_EQ(params[1], 6u);

    BYTE bitmap[16] = {0x5A};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    BYTE* resultBits = bitmap + 1;
    HRESULT hr = E_FAIL;
    const auto traces = TracesOf([&] {
        hr = host.Plugin()->ImageProcessing(&host.DevObj(), bitmap, &header, nullptr, 1, nullptr, &resultBits);
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(resultBits, bitmap + 1);
    EXPECT_EQ(bitmap[0], 0x5A);
    EXPECT_TRUE(host.SpoolWrites().empty());
}

TEST_P(RenderComTest, UnimplementedMethodsTraceAndTouchNothing) {
    // Every output argument starts with a marker that must survive.
    struct Outputs {
        // Each output field starts at a distinct marker value, so any write to it is seen.
        DWORD dword = 0xA5A5A5A5;
        INT integer = 0x5A5A5A5A;
        BYTE bytes[16];
        OEMMEMORYUSAGE usage{1, 2, 3};
        // Fills the byte buffer with a marker that no method is expected to write.
        Outputs() { std::memset(bytes, 0xC3, sizeof bytes); }
        // True only if every byte and every field still holds its marker.
        bool Untouched() const {
            for (BYTE b : bytes)
                if (b != 0xC3) return false;
            return dword == 0xA5A5A5A5 && integer == 0x5A5A5A5A && usage.dwFixedMemoryUsage == 1 &&
                   usage.dwPercentMemoryUsage == 2 && usage.dwMaxBandSize == 3;
        }
    };
    using Call = HRESULT (*)(IPrintOemUni*, PDEVOBJ, Outputs&);
    struct Case {
        const char* trace;
        Call call;
    };
    // Each case calls one method with its outputs pointing into Outputs. Null is passed where the
    // method takes a font or drawing object. Every method must answer E_NOTIMPL with its entry
    // trace.
    const Case cases[] = {
        {"OEMUNI:  IOemUni::DriverDMS() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs& o) { return p->DriverDMS(d, o.bytes, sizeof o.bytes, &o.dword); }},
        {"OEMUNI:  IOemUni::Compression() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs& o) {
             return p->Compression(d, o.bytes, o.bytes + 8, 8, 8, &o.integer);
         }},
        {"OEMUNI:  IOemUni::HalftonePattern() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs& o) {
             return p->HalftonePattern(d, o.bytes, 2, 2, 1, 3, o.bytes + 8, 8);
         }},
        {"OEMUNI:  IOemUni::MemoryUsage() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs& o) { return p->MemoryUsage(d, &o.usage); }},
        {"OEMUNI:  IOemUni::TTYGetInfo() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs& o) { return p->TTYGetInfo(d, 1, o.bytes, sizeof o.bytes, &o.dword); }},
        {"OEMUNI:  IOemUni::DownloadFontHeader() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs& o) { return p->DownloadFontHeader(d, nullptr, &o.dword); }},
        {"OEMUNI:  IOemUni::DownloadCharGlyph() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs& o) {
             return p->DownloadCharGlyph(d, nullptr, 7, reinterpret_cast<PDWORD>(o.bytes), &o.dword);
         }},
        {"OEMUNI:  IOemUni::TTDownloadMethod() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs& o) { return p->TTDownloadMethod(d, nullptr, &o.dword); }},
        {"OEMUNI:  IOemUni::OutputCharStr() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs& o) { return p->OutputCharStr(d, nullptr, 1, 2, o.bytes); }},
        {"OEMUNI:  IOemUni::SendFontCmd() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ d, Outputs&) { return p->SendFontCmd(d, nullptr, nullptr); }},
        {"OEMUNI:  IOemUni::TextOutAsBitmap() entry.\r\n",
         [](IPrintOemUni* p, PDEVOBJ, Outputs&) {
             return p->TextOutAsBitmap(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       0);
         }},
    };
    // One host serves every case. The spool check after the loop covers all the methods together.
    Host& host = LoadHost(Build());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        Outputs outputs;
        HRESULT hr = S_OK;
        const auto traces = TracesOf([&] { hr = c.call(host.Plugin(), &host.DevObj(), outputs); });
        EXPECT_EQ(hr, E_NOTIMPL);
        EXPECT_EQ(traces, std::vector<std::string>{c.trace});
        EXPECT_TRUE(outputs.Untouched());
    }
    EXPECT_TRUE(host.SpoolWrites().empty());
}

// Runs every test once against each build, and BuildName names each instance.
INSTANTIATE_TEST_SUITE_P(, RenderComTest, ::testing::Values(kUsbBuild, kNetBuild), BuildName);

}  // namespace
}  // namespace tz::test::render
