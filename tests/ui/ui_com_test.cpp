// The COM frame of the UI plug-in through its two exports: the class factory,
// reference and lock counts, the capability questions, the document item and
// property sheet dispatch, and the colour profile query.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "tests/ui/ui_fixture.h"

namespace tz::test::ui {
namespace {

// CLSID_OEMUI with its last byte changed.
constexpr CLSID kNearlyOemUi = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xED}};
// An interface nobody serves.
constexpr IID kOtherInterface = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// A driver interface that counts its references.
class CountingDriver final : public IPrintOemDriverUI {
public:
    // Answers IUnknown and IPrintOemDriverUI with this object and adds a reference, as a
    // successful COM query must; any other interface clears *ppv and fails with E_NOINTERFACE.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUI)) {
            *ppv = static_cast<IPrintOemDriverUI*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count only moves: Release never deletes, because each CountingDriver lives on the test's
    // stack, and `refs` shows how many references the plug-in still holds.
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return E_NOTIMPL; }
    HRESULT DrvUpdateUISetting(PVOID, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }
    int refs = 0;
};

// Each test runs once per build (kUsbUi and kNetUi), with one COM server per test loaded from that
// build's path.
class UiComTest : public UiTest {
protected:
    // Loads on first use and hands back the same server afterwards; a failed load throws with the
    // server's error text, so no test goes on with an unloaded server.
    tz::com::Server& Loaded() {
        if (!server_.Loaded() && !server_.Load(Build().path)) throw std::runtime_error(server_.Error());
        return server_;
    }
    // The caller checks the result against null, since a failed CreateInstance is recorded only as
    // a failed expectation.
    IPrintOemUI* NewObject() {
        void* object = nullptr;
        EXPECT_EQ(Loaded().CreateInstance(CLSID_OEMUI, IID_IPrintOemUI, &object), S_OK);
        return static_cast<IPrintOemUI*>(object);
    }

private:
    tz::com::Server server_;
};

TEST_P(UiComTest, ClassFactoryServesOnlyItsClassAndInterfaces) {
    tz::com::Server& server = Loaded();
    void* ppv = reinterpret_cast<void*>(1);
    // A class id that differs from CLSID_OEMUI only in its last byte must be refused.
    EXPECT_EQ(server.GetClassObject(kNearlyOemUi, IID_IClassFactory, &ppv), CLASS_E_CLASSNOTAVAILABLE);
    // The factory answers IClassFactory and IUnknown; IPrintOemUI belongs to the objects it makes,
    // so the factory refuses it as it refuses an interface nobody serves.
    const struct {
        const IID* iid;
        HRESULT expected;
    } cases[] = {{&IID_IClassFactory, S_OK}, {&IID_IUnknown, S_OK}, {&IID_IPrintOemUI, E_NOINTERFACE},
                 {&kOtherInterface, E_NOINTERFACE}};
    for (const auto& c : cases) {
        // Starts non-null so a refused case proves the out pointer is cleared rather than left
        // alone.
        IUnknown* factory = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(server.GetClassObject(CLSID_OEMUI, *c.iid, reinterpret_cast<void**>(&factory)), c.expected);
        if (c.expected == S_OK) {
            ASSERT_NE(factory, nullptr);
            // CanUnloadNow is asked again after every case, so a reference that one case leaks
            // makes that check fail.
            EXPECT_EQ(server.CanUnloadNow(), S_FALSE) << "a live factory keeps the library";
            EXPECT_EQ(factory->Release(), 0u);
        } else {
            EXPECT_EQ(factory, nullptr);
        }
        EXPECT_EQ(server.CanUnloadNow(), S_OK);
    }
}

TEST_P(UiComTest, CreateInstanceRefusesAggregationAndDestroysARefusedObject) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(Loaded().GetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CountingDriver outer;
    void* object = reinterpret_cast<void*>(1);
    // An outer unknown asks for aggregation, which is refused; an unknown interface makes the
    // factory build an object that fails the query, and the final CanUnloadNow is S_OK only if
    // that object was destroyed.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IPrintOemUI, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, kOtherInterface, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    factory->Release();
    EXPECT_EQ(Loaded().CanUnloadNow(), S_OK) << "the refused object was destroyed";
}

TEST_P(UiComTest, TheLibraryStaysWhileLockedOrWhileAnObjectLives) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(Loaded().GetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // A lock keeps the library even after the factory that took it is released.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(Loaded().CanUnloadNow(), S_FALSE);
    ASSERT_EQ(Loaded().GetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    // This unlock has no matching lock; the S_OK from CanUnloadNow afterwards shows the count did
    // not go below zero.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK) << "an unmatched unlock leaves the count at zero";
    factory->Release();
    EXPECT_EQ(Loaded().CanUnloadNow(), S_OK);

    IPrintOemUI* object = NewObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Loaded().CanUnloadNow(), S_FALSE) << "an object is alive";
    // A new object starts with one reference: AddRef gives 2, two Releases give 1 and then 0, and
    // at 0 the library may unload again.
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(Loaded().CanUnloadNow(), S_OK);
}

TEST_P(UiComTest, ObjectAnswersItsTwoInterfacesAndKeepsTheFirstDriverInterface) {
    IPrintOemUI* object = NewObject();
    ASSERT_NE(object, nullptr);
    void* other = reinterpret_cast<void*>(1);
    // IPrintOemDriverUI is published to the object, not served by it, so the query fails and
    // clears the out pointer.
    EXPECT_EQ(object->QueryInterface(IID_IPrintOemDriverUI, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    IUnknown* unknown = nullptr;
    // A query for IUnknown gives back the same pointer with a reference added, which the Release
    // undoes.
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(object));
    unknown->Release();

    CountingDriver first, second;
    // A null driver interface is refused; the first non-null one is kept with one reference taken,
    // and a later one is accepted with S_OK but not held.
    EXPECT_EQ(object->PublishDriverInterface(nullptr), E_FAIL);
    EXPECT_EQ(object->PublishDriverInterface(&first), S_OK);
    EXPECT_EQ(object->PublishDriverInterface(&second), S_OK);
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(second.refs, 0) << "the second interface is not taken";
    // The object's last Release must also drop the reference it took on `first`.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(first.refs, 0) << "the last Release releases the driver interface";
}

TEST_P(UiComTest, GetInfoAnswersSignatureAndVersionOnly) {
    IPrintOemUI* object = NewObject();
    ASSERT_NE(object, nullptr);
    struct Case {
        const char* what;
        DWORD mode;
        DWORD bufferSize;
        bool nullNeeded;
        HRESULT hr;
        DWORD lastError;
        DWORD needed;
        DWORD value;
    };
    // 0xAAAAAAAA and 77 are what value and needed hold before each call, so a case that expects
    // them expects the call to leave them alone. The signature and the version each need four
    // bytes: a three-byte buffer fails with ERROR_INSUFFICIENT_BUFFER but still reports 4.
    // Publisher information with room is unsupported and sets needed to 0; with two bytes the
    // buffer check fails first and reports 4. The interface version and a null needed pointer fail
    // as invalid parameters and write nothing.
    const Case cases[] = {
        {"signature", OEMGI_GETSIGNATURE, 4, false, S_OK, 0, 4, 0x4D534654},
        {"version", OEMGI_GETVERSION, 8, false, S_OK, 0, 4, 1},
        {"version, 3-byte buffer", OEMGI_GETVERSION, 3, false, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, 0xAAAAAAAA},
        {"publisher information", OEMGI_GETPUBLISHERINFO, 4, false, E_FAIL, ERROR_NOT_SUPPORTED, 0, 0xAAAAAAAA},
        {"publisher information, no room", OEMGI_GETPUBLISHERINFO, 2, false, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4,
         0xAAAAAAAA},
        {"interface version", OEMGI_GETINTERFACEVERSION, 4, false, E_FAIL, ERROR_INVALID_PARAMETER, 77, 0xAAAAAAAA},
        {"no needed count", OEMGI_GETSIGNATURE, 4, true, E_FAIL, ERROR_INVALID_PARAMETER, 77, 0xAAAAAAAA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD value = 0xAAAAAAAA;
        DWORD needed = 77;
        // Cleared so a case that expects 0 shows the call set no error.
        SetLastError(0);
        const std::vector<std::string> traces = TracesOf(
            [&] { EXPECT_EQ(object->GetInfo(c.mode, &value, c.bufferSize, c.nullNeeded ? nullptr : &needed), c.hr); });
        EXPECT_EQ(GetLastError(), c.lastError);
        EXPECT_EQ(needed, c.needed);
        EXPECT_EQ(value, c.value);
        // Only the unsupported mode is checked for its exact trace line.
        if (c.lastError == ERROR_NOT_SUPPORTED) {
            EXPECT_EQ(traces, std::vector<std::string>{"UI:  IOemUI::GetInfo() exit mode not supported.\r\r\n"});
        }
    }
    // One object serves every case and is released once.
    object->Release();
}

TEST_P(UiComTest, CommonUIPropByMode) {
    tz::unidrv::UiHost& host = DefaultedUi();
    OEMCUIPPARAM block = host.DocumentItemBlock(nullptr, 0);
    const OEMCUIPPARAM before = block;
    // Printer properties are not handled: E_NOTIMPL, a single trace line, and the block byte for
    // byte as it was before.
    std::vector<std::string> traces = TracesOf([&] { EXPECT_EQ(host.CommonUIProp(OEMCUIP_PRNPROP, block), E_NOTIMPL); });
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0) << "the block is left untouched";
    EXPECT_EQ(traces, std::vector<std::string>{"UI:  hrPrinterPropertyPage(), return=E_NOTIMPL\r\n"});

    SetLastError(0);
    // Mode 3 is refused with E_FAIL, ERROR_INVALID_PARAMETER and one error trace.
    traces = TracesOf([&] { EXPECT_EQ(host.CommonUIProp(3, block), E_FAIL); });
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(traces, std::vector<std::string>{"ERROR UI:  hrOEMPropertyPage() ERROR_INVALID_PARAMETER.\r\n"});

    // For document properties with no items yet, the call answers S_OK and asks in cOEMOptItems
    // for room for seven items, the count ItemTree supplies in the document items test.
    traces = TracesOf([&] { EXPECT_EQ(host.CommonUIProp(OEMCUIP_DOCPROP, block), S_OK); });
    EXPECT_EQ(block.cOEMOptItems, 7u) << "the first call asks room for seven items";
    EXPECT_EQ(traces, (std::vector<std::string>{"UI:  hrDocumentPropertyPage()\r\n",
                                                "UI:  hrDocumentPropertyPage() requesting 7 number of items.\r\n"}));
}

TEST_P(UiComTest, PropertySheetDispatchByReason) {
    tz::unidrv::UiHost& host = DefaultedUi();
    for (const bool document : {true, false}) {
        SCOPED_TRACE(document ? "document sheet" : "device sheet");
        // One lambda lets both sheet entry points go through the same checks.
        auto call = [&](PROPSHEETUI_INFO* info, LPARAM lParam) {
            return document ? host.Plugin()->DocumentPropertySheets(info, lParam)
                            : host.Plugin()->DevicePropertySheets(info, lParam);
        };
        const std::string refusal = document ? "ERROR UI:  OEMDocumentPropertySheets() ERROR_INVALID_PARAMETER.\r\n"
                                             : "ERROR UI:  hrOEMDevicePropertySheets() ERROR_INVALID_PARAMETER.\r\n";
        // An INIT block with version 0x0101 or 0 is refused with E_FAIL, ERROR_INVALID_PARAMETER
        // and one trace line, and a null block is refused as well; none of these calls adds a
        // page.
        for (const WORD version : {WORD{0x0101}, WORD{0x0000}}) {
            PROPSHEETUI_INFO info = host.SheetBlock(PROPSHEETUI_REASON_INIT);
            info.Version = version;
            SetLastError(0);
            EXPECT_EQ(TracesOf([&] { EXPECT_EQ(call(&info, 0), E_FAIL); }), std::vector<std::string>{refusal});
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
        EXPECT_EQ(call(nullptr, 0), E_FAIL);
        EXPECT_TRUE(host.SheetCalls().empty()) << "a refused call adds no page";

        PROPSHEETUI_INFO info = host.SheetBlock(PROPSHEETUI_REASON_GET_INFO_HEADER);
        PROPSHEETUI_INFO_HEADER header{};
        header.cbSize = sizeof header;
        // GET_INFO_HEADER writes the title into the caller's header and sets Result to TRUE.
        EXPECT_EQ(call(&info, reinterpret_cast<LPARAM>(&header)), S_OK);
        EXPECT_EQ(info.Result, static_cast<ULONG_PTR>(TRUE));
        ASSERT_NE(header.pTitle, nullptr);
        EXPECT_EQ(std::u16string(header.pTitle), u"OEM UI Page");

        info = host.SheetBlock(PROPSHEETUI_REASON_DESTROY);
        EXPECT_EQ(call(&info, 0), S_OK);
        EXPECT_EQ(info.Result, static_cast<ULONG_PTR>(TRUE));

        // SET_RESULT copies the Result of the SETRESULT_INFO, here 1234, into info.Result.
        SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, 1234};
        info = host.SheetBlock(PROPSHEETUI_REASON_SET_RESULT);
        EXPECT_EQ(call(&info, reinterpret_cast<LPARAM>(&result)), S_OK);
        EXPECT_EQ(info.Result, 1234u);

        // GET_ICON and the unknown reason 9 both succeed and clear Result from the preset 55 to 0.
        for (const WORD reason : {PROPSHEETUI_REASON_GET_ICON, WORD{9}}) {
            info = host.SheetBlock(reason);
            info.Result = 55;
            EXPECT_EQ(call(&info, 0), S_OK);
            EXPECT_EQ(info.Result, 0u);
        }
    }
}

TEST_P(UiComTest, QueryColorProfileChecksTheBufferInBytes) {
    IPrintOemUI* object = NewObject();
    ASSERT_NE(object, nullptr);
    struct Case {
        const char* what;
        ULONG mode;
        bool buffer;
        ULONG size;
        HRESULT hr;
        DWORD lastError;
        ULONG sizeAfter;
    };
    // GetLastError is preset to 7, so a case that expects 7 expects the call to leave it alone. A
    // mode other than 0 fails and keeps the size; no buffer, 30 or 31 bytes fails with
    // ERROR_INSUFFICIENT_BUFFER and reports 32; 32 bytes or more succeeds and reports 32.
    const Case cases[] = {
        {"another query", 1, true, 64, E_FAIL, 7, 64},
        {"no buffer", 0, false, 64, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 32},
        {"30 bytes", 0, true, 30, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 32},
        {"31 bytes", 0, true, 31, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 32},
        {"32 bytes", 0, true, 32, S_OK, 7, 32},
        {"64 bytes", 0, true, 64, S_OK, 7, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BYTE buffer[80];
        // The 80-byte buffer is filled with 0xCC so that any byte the call writes shows.
        std::memset(buffer, 0xCC, sizeof buffer);
        ULONG size = c.size;
        FLONG flags = 99;
        SetLastError(7);
        EXPECT_EQ(object->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, c.mode, c.buffer ? buffer : nullptr,
                                            &size, &flags),
                  c.hr);
        EXPECT_EQ(GetLastError(), c.lastError);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.hr == S_OK) {
            // On success the buffer holds the profile name as UTF-16 text, and the flags are set
            // to 2; on failure the flags keep the preset 99.
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"OEMPROFILE.icm");
            EXPECT_EQ(flags, 2u);
        } else {
            EXPECT_EQ(flags, 99u);
        }
        // After a success only the first 32 bytes may change, and after a failure none may.
        for (size_t i = c.hr == S_OK ? 32 : 0; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xCC) << "byte " << i;
    }
    SetLastError(0);
    // With null size and flags pointers the call fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(object->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    object->Release();
}

// Each of these methods answers E_NOTIMPL, writes no trace, and leaves the capability result at
// its preset 5.
TEST_P(UiComTest, MethodsWithoutWorkAnswerNotImplemented) {
    IPrintOemUI* object = NewObject();
    ASSERT_NE(object, nullptr);
    DWORD result = 5;
    const std::vector<std::string> traces = TracesOf([&] {
        EXPECT_EQ(object->DevQueryPrintEx(nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
        EXPECT_EQ(object->DeviceCapabilities(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, &result),
                  E_NOTIMPL);
        EXPECT_EQ(object->UpgradePrinter(1, nullptr), E_NOTIMPL);
        EXPECT_EQ(object->PrinterEvent(nullptr, 0, 0, 0), E_NOTIMPL);
        EXPECT_EQ(object->DriverEvent(0, 0, nullptr, 0), E_NOTIMPL);
        EXPECT_EQ(object->FontInstallerDlgProc(nullptr, 0, 0, 0), E_NOTIMPL);
        EXPECT_EQ(object->UpdateExternalFonts(nullptr, nullptr, nullptr), E_NOTIMPL);
    });
    EXPECT_EQ(result, 5u);
    EXPECT_TRUE(traces.empty());
    object->Release();
}

INSTANTIATE_TEST_SUITE_P(, UiComTest, ::testing::Values(kUsbUi, kNetUi), UiBuildName);

}  // namespace
}  // namespace tz::test::ui
