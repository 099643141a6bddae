// The device-set calls over the device tree: sets of classes and of every
// class, the properties of a device, its install parameters, the driver
// nodes of an INF and their detail, the removal of a device, and the
// configuration manager's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/devices/cfgmgr.h"
#include "platform/devices/setupapi.h"
#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "tests/platform/devices_fixture.h"

namespace tz::test {
namespace {

// Class GUIDs the tests compare against; kNoClass is value-initialized and is what the companion
// interface reports as its class.
const GUID kPrinterClass = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
const GUID kImageClass = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};
const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kNoClass = {};

// Instance ids of the four devices StartPrinter brings up, in the order a set lists them: the
// whole composite device, its MI_00 and MI_01 interfaces, and the printer under USBPRINT.
const std::u16string kWhole = u"USB\\VID_5B7E&PID_1201\\TZ9050LB";
const std::u16string kCompanion = u"USB\\VID_5B7E&PID_1201&MI_00\\SIM&TZ9050LB";
const std::u16string kInterface = u"USB\\VID_5B7E&PID_1201&MI_01\\SIM&TZ9050LB";
const std::u16string kPrinter = u"USBPRINT\\KESTRO_TZ9050LB\\SIM&TZ9050LB";

// INF text and narrow strings are written and compared in code page 936.
std::string Cp936(const std::u16string& s) { return tz::text::Utf16ToCp936(s); }
std::string Utf8(const std::u16string& s) { return tz::text::Utf16ToUtf8(s); }

// A printer INF of four nodes: two for 64-bit machines (in two parts of
// their section), one for 32-bit machines from 6.0 on, and one for older
// ones.
const char16_t kPrinterInf[] =
    u"; a printer INF of the test's own\r\n"
    u"[Version]\r\n"
    u"Signature=\"$Windows NT$\"\r\n"
    u"Class=Printer\r\n"
    u"ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n"
    u"Provider=%KESTRO%\r\n"
    u"DriverVer=03/15/2024,2.1.0.7\r\n"
    u"\r\n"
    u"[manufacturer]\r\n"
    u"%KESTRO% = Kestro, NTamd64, NTx86.6.0\r\n"
    u"\r\n"
    u"[Kestro.NTamd64]\r\n"
    u"\"TZ9050LB, USBPRINT\" = TZ_Install, USBPRINT\\KESTRO_TZ9050LB, KESTRO_TZ9050LB ; the printer node\r\n"
    u"\r\n"
    u"[Kestro.NTx86.6.0]\r\n"
    u"%MODEL% (x86) = TZ_Install, USB\\VID_5B7E&PID_1201&REV_0001\r\n"
    u"\r\n"
    u"[Kestro]\r\n"
    u"100%% %UNKNOWN% = TZ_Install, USB\\VID_5B7E&PID_1201&REV_0001\r\n"
    u"\r\n"
    u"; the 64-bit models go on here\r\n"
    u"[KESTRO.ntamd64]\r\n"
    u"%MODEL% = TZ_Install, \\\r\n"
    u"    USB\\VID_5B7E&PID_1201&REV_0001\r\n"
    u"\r\n"
    u"[TZ_Install.NTamd64]\r\n"
    u"DriverFile=TZ9050LB_UNIDRV.DLL\r\n"
    u"\r\n"
    u"[Strings]\r\n"
    u"KESTRO=\"KESTRO\"\r\n"
    u"MODEL=\"KESTRO\u7EA2\u9ED1\u6FC0\u5149\u6253\u5370\u673A\"\r\n";

// An Image-class INF with one model, for the MI_00 interface's id, in an NTamd64 section only.
const char16_t kScanInf[] =
    u"[Version]\r\n"
    u"Signature=\"$Windows NT$\"\r\n"
    u"Class=Image\r\n"
    u"ClassGUID={6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\r\n"
    u"Provider=KESTRO\r\n"
    u"[Manufacturer]\r\n"
    u"KESTRO=Scan,NTamd64\r\n"
    u"[Scan.NTamd64]\r\n"
    u"%OEM_SCAN% = Scan_Install, USB\\VID_5B7E&PID_1201&REV_0001&MI_00\r\n"
    u"[Strings]\r\n"
    u"OEM_SCAN=\"KESTRO TZ9050LB SCAN\"\r\n";

// Every test runs on a provisioned machine; a failed ASSERT in SetUp keeps the test body from
// running.
class DeviceSetsTest : public DevicesTest {
protected:
    void SetUp() override {
        DevicesTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
    }

    // INF files without a byte-order mark are stored as code page 936 bytes.
    void WriteInf(const std::u16string& path, const std::u16string& text) { WriteMachineFile(path, Cp936(text)); }

    // One device of a set: its instance id, its class GUID and its device-tree node.
    struct Listed {
        std::u16string instance;
        GUID classGuid;
        DEVINST devInst;
    };
    // Walks the set by index until the call fails, treating ERROR_NO_MORE_ITEMS as the only proper
    // end; each id comes from the configuration manager by the record's DevInst, which ties the
    // set to the device tree.
    static std::vector<Listed> List(HDEVINFO set) {
        std::vector<Listed> listed;
        for (DWORD i = 0;; ++i) {
            SP_DEVINFO_DATA data{};
            data.cbSize = sizeof data;
            if (!SetupDiEnumDeviceInfo(set, i, &data)) {
                EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
                break;
            }
            WCHAR id[MAX_DEVICE_ID_LEN];
            EXPECT_EQ(CM_Get_Device_IDW(data.DevInst, id, MAX_DEVICE_ID_LEN, 0), CR_SUCCESS);
            listed.push_back({id, data.ClassGuid, data.DevInst});
        }
        return listed;
    }
    static std::vector<std::u16string> Instances(HDEVINFO set) {
        std::vector<std::u16string> ids;
        for (const Listed& l : List(set)) ids.push_back(l.instance);
        return ids;
    }
    // The device of the set with that instance id.
    static SP_DEVINFO_DATA Device(HDEVINFO set, const std::u16string& instance) {
        for (const Listed& l : List(set))
            if (l.instance == instance) return SP_DEVINFO_DATA{sizeof(SP_DEVINFO_DATA), l.classGuid, l.devInst, 0};
        ADD_FAILURE() << "no device " << Utf8(instance);
        return SP_DEVINFO_DATA{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
    }
    // With DIGCF_ALLCLASSES the printer GUID is no filter, so this lists every present device of
    // the current profile.
    static HDEVINFO AllPresent() {
        return SetupDiGetClassDevsW(&kPrinterClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE);
    }
    // A set whose class driver list holds the nodes of one INF, as the
    // installation builds it.
    static HDEVINFO SetWithDriversOf(const std::u16string& inf, DWORD flags = DIGCF_PRESENT | DIGCF_ALLCLASSES,
                                     const GUID* classGuid = &kPrinterClass) {
        // Reads the set's parameters first so the write below changes only the flags and the path;
        // building the list afterwards reads them.
        HDEVINFO set = SetupDiGetClassDevsW(classGuid, nullptr, nullptr, flags);
        EXPECT_NE(set, INVALID_HANDLE_VALUE);
        SP_DEVINSTALL_PARAMS_W params{};
        params.cbSize = sizeof params;
        EXPECT_TRUE(SetupDiGetDeviceInstallParamsW(set, nullptr, &params));
        // DI_ENUMSINGLEINF makes DriverPath name one INF rather than a folder; the earlier flags
        // are replaced, not added to.
        params.Flags = DI_ENUMSINGLEINF;
        params.FlagsEx = DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
        // Copies the path with its null, two bytes a character.
        std::memcpy(params.DriverPath, inf.c_str(), (inf.size() + 1) * 2);
        EXPECT_TRUE(SetupDiSetDeviceInstallParamsW(set, nullptr, &params));
        EXPECT_TRUE(SetupDiBuildDriverInfoList(set, nullptr, SPDIT_CLASSDRIVER));
        return set;
    }
    struct Node {
        std::u16string description;
        std::vector<std::u16string> ids;  // the detail's HardwareID list
    };
    // Lists the driver nodes of the set, or of one device when given, each with the hardware ids
    // of its detail, read into a 4096-byte buffer.
    static std::vector<Node> Nodes(HDEVINFO set, SP_DEVINFO_DATA* device = nullptr, DWORD type = SPDIT_CLASSDRIVER) {
        std::vector<Node> nodes;
        for (DWORD i = 0;; ++i) {
            SP_DRVINFO_DATA_W info{};
            info.cbSize = sizeof info;
            if (!SetupDiEnumDriverInfoW(set, device, type, i, &info)) {
                EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
                break;
            }
            std::vector<BYTE> buffer(4096);
            auto* detail = reinterpret_cast<SP_DRVINFO_DETAIL_DATA_W*>(buffer.data());
            detail->cbSize = sizeof(SP_DRVINFO_DETAIL_DATA_W);
            EXPECT_TRUE(SetupDiGetDriverInfoDetailW(set, device, &info, detail, 4096, nullptr));
            Node n{info.Description, {}};
            // HardwareID is a list of null-ended ids closed by an empty one: for "A\0B\0\0" the
            // walk takes A, moves 2 characters, takes B, moves 2, and stops at the closing null.
            for (const WCHAR* p = detail->HardwareID; *p != 0; p += n.ids.back().size() + 1) n.ids.emplace_back(p);
            nodes.push_back(n);
        }
        return nodes;
    }
};

TEST_F(DeviceSetsTest, TheInfClassComesFromItsVersionSection) {
    struct Case {
        const char* what;
        std::u16string text;  // empty: no file
        DWORD error;
        const char16_t* name;
        GUID guid;
    };
    const std::u16string version = u"[Version]\r\nSignature=\"$Windows NT$\"\r\n";
    // Classes resolve either way: a name alone gets its GUID, a GUID alone its name, a %string% is
    // substituted, and a $CHICAGO$ file with lower-case keys keeps its name as spelt while its
    // GUID is still the printer class.
    const Case cases[] = {
        {"class and GUID", kPrinterInf, 0, u"Printer", kPrinterClass},
        {"only the class", version + u"Class=Image\r\n", 0, u"Image", kImageClass},
        {"only the GUID", version + u"ClassGuid={36FC9E60-C465-11CF-8056-444553540000}\r\n", 0, u"USB", kUsbClass},
        {"the class from a string", version + u"Class=%C%\r\n[Strings]\r\nC = \"Printer\"\r\n", 0, u"Printer",
         kPrinterClass},
        {"the other signature", u"[version]\r\nsignature=$CHICAGO$\r\nclass=printer\r\n", 0, u"printer", kPrinterClass},
        {"no class", version + u"Provider=KESTRO\r\n", ERROR_INVALID_CLASS, nullptr, kNoClass},
        {"a GUID that does not read", version + u"ClassGuid={4D36E979}\r\n", ERROR_INVALID_CLASS, nullptr, kNoClass},
        {"no signature", u"[Version]\r\nClass=Printer\r\n", ERROR_WRONG_INF_STYLE, nullptr, kNoClass},
        {"a section line without its end", u"[Version\r\nClass=Printer\r\n", ERROR_BAD_SECTION_NAME_LINE, nullptr,
         kNoClass},
        {"a line before the first section", u"Class=Printer\r\n" + version, ERROR_EXPECTED_SECTION_NAME, nullptr,
         kNoClass},
        {"no file", u"", ERROR_FILE_NOT_FOUND, nullptr, kNoClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = u"D:\\Source\\case.inf";
        std::error_code ec;
        // A file left by the previous case is removed so the no-file case has none; the error_code
        // takes the failure when nothing is there.
        std::filesystem::remove(tz::machine::HostPath(path), ec);
        if (!c.text.empty()) WriteInf(path, c.text);
        // Seeded with a nonzero GUID so that the comparison proves the call wrote it.
        GUID guid = {1, 2, 3, {}};
        WCHAR wide[MAX_CLASS_NAME_LEN] = {};
        CHAR narrow[MAX_CLASS_NAME_LEN] = {};
        DWORD needed = 0;
        const BOOL w = SetupDiGetINFClassW(path.c_str(), &guid, wide, MAX_CLASS_NAME_LEN, &needed);
        // Kept because the narrow call below overwrites the last error.
        const DWORD wideError = GetLastError();
        // The narrow form gets its path in code page 936 and no size out-parameter.
        const BOOL a = SetupDiGetINFClassA(Cp936(path).c_str(), &guid, narrow, MAX_CLASS_NAME_LEN, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(wideError, c.error);
        // Both forms succeed exactly when no error is expected.
        EXPECT_EQ(w, c.error == 0);
        EXPECT_EQ(a, c.error == 0);
        if (c.error != 0) continue;
        EXPECT_EQ(std::u16string(wide), c.name);
        EXPECT_EQ(std::string(narrow), Cp936(c.name));
        // The size counts the null: "Printer" needs 8.
        EXPECT_EQ(needed, std::u16string(c.name).size() + 1);
        EXPECT_TRUE(guid == c.guid);
    }
}

TEST_F(DeviceSetsTest, TheInfClassKeepsTheBufferRulesAndFindsABareNameInTheInfFolder) {
    // Placed in the Windows INF folder, where the bare names below are found, in either case.
    WriteInf(u"C:\\Windows\\inf\\oem3.inf", kScanInf);
    GUID guid{};
    CHAR small[3] = {'x', 'x', 'x'};
    DWORD needed = 0;
    // A 3-byte buffer for "Image": the call fails, reports 6 with the null, still fills the GUID,
    // and leaves the buffer as it was.
    EXPECT_FALSE(SetupDiGetINFClassA("oem3.inf", &guid, small, sizeof small, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, 6u);
    EXPECT_TRUE(guid == kImageClass) << "the GUID is given also when the name does not fit";
    EXPECT_EQ(small[0], 'x');
    CHAR fits[6];
    EXPECT_TRUE(SetupDiGetINFClassA("OEM3.INF", &guid, fits, sizeof fits, &needed));
    EXPECT_STREQ(fits, "Image");

    // An INF in UTF-16 with its byte-order mark reads as well.
    const std::u16string text = kScanInf;
    // FF FE is the little-endian UTF-16 byte-order mark; the characters follow in the host's byte
    // order.
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    WriteMachineFile(u"D:\\Source\\wide.inf", bytes);
    WCHAR name[MAX_CLASS_NAME_LEN];
    EXPECT_TRUE(SetupDiGetINFClassW(u"D:\\Source\\wide.inf", &guid, name, MAX_CLASS_NAME_LEN, nullptr));
    EXPECT_EQ(std::u16string(name), u"Image");
}

TEST_F(DeviceSetsTest, ASetHoldsThePresentDevicesOfItsClassOrOfEveryClass) {
    StartPrinter("TZ9050LB");
    struct Case {
        const char* what;
        const GUID* classGuid;
        const char16_t* enumerator;
        DWORD flags;
        std::vector<std::u16string> devices;
    };
    // Every case asks for present devices of the current profile.
    const DWORD present = DIGCF_PRESENT | DIGCF_PROFILE;
    // The companion has no class, so it shows only in the all-classes set; the enumerator filter
    // matches "usbprint" regardless of case, and no device is in the imaging class yet.
    const Case cases[] = {
        {"every class", &kPrinterClass, nullptr, present | DIGCF_ALLCLASSES, {kWhole, kCompanion, kInterface, kPrinter}},
        {"printers", &kPrinterClass, nullptr, present, {kPrinter}},
        {"USB devices", &kUsbClass, nullptr, present, {kWhole, kInterface}},
        {"imaging devices: none before a driver", &kImageClass, nullptr, present, {}},
        {"of one enumerator", nullptr, u"usbprint", present | DIGCF_ALLCLASSES, {kPrinter}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HDEVINFO set = SetupDiGetClassDevsW(c.classGuid, c.enumerator, nullptr, c.flags);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
        const auto listed = List(set);
        std::vector<std::u16string> ids;
        for (const Listed& l : listed) ids.push_back(l.instance);
        EXPECT_EQ(ids, c.devices);
        // Each listed DevInst must be the node the configuration manager finds for the same id.
        for (const Listed& l : listed) {
            DEVINST located = 0;
            EXPECT_EQ(CM_Locate_DevNodeW(&located, l.instance.c_str(), 0), CR_SUCCESS);
            EXPECT_EQ(located, l.devInst) << "the set's device is the configuration manager's node";
            EXPECT_TRUE(l.classGuid == (l.instance == kCompanion ? kNoClass
                                        : l.instance == kPrinter  ? kPrinterClass
                                                                  : kUsbClass));
        }
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    }

    // Gone, the devices are no longer present, but their keys are known.
    StopPrinter("TZ9050LB");
    // Stopped, no device is present, yet without DIGCF_PRESENT a set still lists all four from
    // their keys.
    HDEVINFO gone = AllPresent();
    EXPECT_TRUE(List(gone).empty());
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(gone));
    HDEVINFO known = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    EXPECT_EQ(Instances(known).size(), 4u);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(known));
}

TEST_F(DeviceSetsTest, PropertiesComeFromTheDevicesKeysInBothCharacterSets) {
    StartPrinter("TZ9050LB");
    HDEVINFO set = AllPresent();
    SP_DEVINFO_DATA whole = Device(set, kWhole);
    SP_DEVINFO_DATA companion = Device(set, kCompanion);
    struct Case {
        SP_DEVINFO_DATA* device;
        DWORD property;
        DWORD error;
        DWORD type;
        std::vector<std::u16string> strings;  // REG_SZ: one
    };
    // Failing cases give the error a missing value or an unreadable code brings: the companion has
    // no driver or class, the whole device no friendly name, and 0x03 and SPDRP_MAXIMUM_PROPERTY
    // are refused as property codes.
    const Case cases[] = {
        {&whole, SPDRP_HARDWAREID, 0, REG_MULTI_SZ, {u"USB\\VID_5B7E&PID_1201&REV_0001", u"USB\\VID_5B7E&PID_1201"}},
        {&whole, SPDRP_COMPATIBLEIDS, 0, REG_MULTI_SZ,
         {u"USB\\DevClass_00&SubClass_00&Prot_00", u"USB\\DevClass_00&SubClass_00", u"USB\\DevClass_00", u"USB\\COMPOSITE"}},
        {&whole, SPDRP_DEVICEDESC, 0, REG_SZ, {u"USB Composite Device"}},
        {&whole, SPDRP_CLASS, 0, REG_SZ, {u"USB"}},
        {&whole, SPDRP_CLASSGUID, 0, REG_SZ, {u"{36fc9e60-c465-11cf-8056-444553540000}"}},
        {&whole, SPDRP_DRIVER, 0, REG_SZ, {u"{36fc9e60-c465-11cf-8056-444553540000}\\0000"}},
        {&whole, SPDRP_SERVICE, 0, REG_SZ, {u"usbccgp"}},
        {&whole, SPDRP_MFG, 0, REG_SZ, {u"(Standard USB Host Controller)"}},
        {&companion, SPDRP_DEVICEDESC, 0, REG_SZ, {u"TZ9050LB"}},
        {&companion, SPDRP_DRIVER, ERROR_INVALID_DATA, 0, {}},
        {&companion, SPDRP_CLASS, ERROR_INVALID_DATA, 0, {}},
        {&whole, SPDRP_FRIENDLYNAME, ERROR_INVALID_DATA, 0, {}},
        {&whole, 0x03, ERROR_INVALID_REG_PROPERTY, 0, {}},
        {&whole, SPDRP_MAXIMUM_PROPERTY, ERROR_INVALID_REG_PROPERTY, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        // 99 is not a registry type, so the check below proves the call set the type.
        DWORD type = 99;
        DWORD wideSize = 0;
        DWORD narrowSize = 0;
        // These calls only ask for the size, which a success case answers with
        // ERROR_INSUFFICIENT_BUFFER.
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, c.device, c.property, &type, nullptr, 0, &wideSize));
        EXPECT_EQ(GetLastError(), c.error == 0 ? ERROR_INSUFFICIENT_BUFFER : c.error);
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, c.device, c.property, &type, nullptr, 0, &narrowSize));
        if (c.error != 0) continue;
        EXPECT_EQ(type, c.type);
        std::u16string wide;
        std::string narrow;
        // The expected data: each string with its null, and a REG_MULTI_SZ closed by one more; for
        // SPDRP_CLASS that is "USB\0", 8 bytes wide and 4 narrow.
        for (const std::u16string& s : c.strings) {
            wide += s + u'\0';
            narrow += Cp936(s) + '\0';
        }
        if (c.type == REG_MULTI_SZ) {
            wide += u'\0';
            narrow += '\0';
        }
        ASSERT_EQ(wideSize, wide.size() * 2);
        ASSERT_EQ(narrowSize, narrow.size());
        std::vector<BYTE> w(wideSize);
        std::vector<BYTE> a(narrowSize);
        // One byte short of the size it reported is still refused.
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, c.device, c.property, nullptr, w.data(), wideSize - 1,
                                                       nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, c.device, c.property, &type, w.data(), wideSize, nullptr));
        EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, c.device, c.property, &type, a.data(), narrowSize, nullptr));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(w.data()), wide.size()), wide);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()), narrow.size()), narrow);
    }
    DWORD flags = 9;
    // Read as 4 raw bytes into a DWORD seeded with 9, so a match proves they were written.
    EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &companion, SPDRP_CONFIGFLAGS, nullptr,
                                                  reinterpret_cast<BYTE*>(&flags), 4, nullptr));
    EXPECT_EQ(flags, 0x40u) << "a device without its driver";
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(DeviceSetsTest, RecordsOfAnotherSizeAreRefused) {
    StartPrinter("TZ9050LB");
    HDEVINFO set = AllPresent();
    SP_DEVINFO_DATA device = Device(set, kWhole);
    WriteInf(u"D:\\Source\\printer.inf", kPrinterInf);
    // A driver list gives the driver-record cases a node to enumerate.
    HDEVINFO drivers = SetWithDriversOf(u"D:\\Source\\printer.inf");

    // Each record as this build has it, which every program may give, and
    // as a 32-bit program has it on Windows, which only a 32-bit program may
    // give; one byte off is no record.
    struct Case {
        const char* what;
        DWORD own;
        DWORD other32;
        std::function<BOOL(DWORD)> call;
    };
    // Each case takes a cbSize and makes one call; the V1 cases pass V2 records with the V1 size,
    // which leaves out the driver date and version, 16 bytes (800 - 784).
    const Case cases[] = {
        {"SP_DEVINFO_DATA", sizeof(SP_DEVINFO_DATA), 28,
         [&](DWORD size) {
             SP_DEVINFO_DATA d{};
             d.cbSize = size;
             return SetupDiEnumDeviceInfo(set, 0, &d);
         }},
        {"SP_DEVICE_INTERFACE_DETAIL_DATA_A", 8, 5,
         [&](DWORD size) {
             HDEVINFO interfaces = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
             SP_DEVICE_INTERFACE_DATA iface{};
             iface.cbSize = sizeof iface;
             SetupDiEnumDeviceInterfaces(interfaces, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &iface);
             std::vector<BYTE> buffer(512);
             auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
             detail->cbSize = size;
             const BOOL ok = SetupDiGetDeviceInterfaceDetailA(interfaces, &iface, detail, 512, nullptr, nullptr);
             // The error is saved and set again after the interface set is destroyed, so the
             // caller sees the detail call's own error.
             const DWORD error = GetLastError();
             SetupDiDestroyDeviceInfoList(interfaces);
             SetLastError(error);
             return ok;
         }},
        {"SP_DEVINSTALL_PARAMS_A", 320, 296,
         [&](DWORD size) {
             SP_DEVINSTALL_PARAMS_A p{};
             p.cbSize = size;
             return SetupDiGetDeviceInstallParamsA(set, &device, &p);
         }},
        {"SP_DEVINSTALL_PARAMS_W", 584, 556,
         [&](DWORD size) {
             SP_DEVINSTALL_PARAMS_W p{};
             p.cbSize = size;
             return SetupDiSetDeviceInstallParamsW(set, nullptr, &p);
         }},
        {"SP_DRVINFO_DATA_V1_A", 784, 780,
         [&](DWORD size) {
             SP_DRVINFO_DATA_V2_A d{};
             d.cbSize = size;
             return SetupDiEnumDriverInfoA(drivers, nullptr, SPDIT_CLASSDRIVER, 0, &d);
         }},
        {"SP_DRVINFO_DATA_V2_A", 800, 796,
         [&](DWORD size) {
             SP_DRVINFO_DATA_V2_A d{};
             d.cbSize = size;
             return SetupDiEnumDriverInfoA(drivers, nullptr, SPDIT_CLASSDRIVER, 0, &d);
         }},
        {"SP_DRVINFO_DATA_V1_W", 1552, 1548,
         [&](DWORD size) {
             SP_DRVINFO_DATA_V2_W d{};
             d.cbSize = size;
             return SetupDiEnumDriverInfoW(drivers, nullptr, SPDIT_CLASSDRIVER, 0, &d);
         }},
        {"SP_DRVINFO_DETAIL_DATA_A", 808, 797,
         [&](DWORD size) {
             SP_DRVINFO_DATA_A info{};
             info.cbSize = sizeof info;
             SetupDiEnumDriverInfoA(drivers, nullptr, SPDIT_CLASSDRIVER, 0, &info);
             std::vector<BYTE> buffer(1024);
             auto* detail = reinterpret_cast<SP_DRVINFO_DETAIL_DATA_A*>(buffer.data());
             detail->cbSize = size;
             return SetupDiGetDriverInfoDetailA(drivers, nullptr, &info, detail, 1024, nullptr);
         }},
        {"SP_DRVINFO_DETAIL_DATA_W", 1584, 1570,
         [&](DWORD size) {
             SP_DRVINFO_DATA_W info{};
             info.cbSize = sizeof info;
             SetupDiEnumDriverInfoW(drivers, nullptr, SPDIT_CLASSDRIVER, 0, &info);
             std::vector<BYTE> buffer(2048);
             auto* detail = reinterpret_cast<SP_DRVINFO_DETAIL_DATA_W*>(buffer.data());
             detail->cbSize = size;
             return SetupDiGetDriverInfoDetailW(drivers, nullptr, &info, detail, 2048, nullptr);
         }},
    };
    // Every case runs as a 64-bit program, then as a 32-bit one; the 32-bit size is accepted only
    // in the second pass.
    for (const int bits : {64, 32}) {
        tz::process::test::PlayImage(bits);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " from a " + std::to_string(bits) + "-bit program");
            EXPECT_TRUE(c.call(c.own));
            EXPECT_EQ(c.call(c.other32), bits == 32);
            // One byte under, one over and zero are refused in both passes.
            for (DWORD size : {c.own - 1, c.own + 1, 0u}) {
                SCOPED_TRACE(size);
                EXPECT_FALSE(c.call(size));
                EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
            }
        }
    }
    // Restores the test's own image before the sets are destroyed.
    tz::process::test::Restore();
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(drivers));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(DeviceSetsTest, InstallParametersOfTheSetAndOfADeviceAreTheirOwn) {
    StartPrinter("TZ9050LB");
    HDEVINFO set = AllPresent();
    SP_DEVINFO_DATA device = Device(set, kWhole);
    SP_DEVINSTALL_PARAMS_A params{};
    params.cbSize = sizeof params;
    // A fresh set starts with no flags and an empty driver path.
    ASSERT_TRUE(SetupDiGetDeviceInstallParamsA(set, nullptr, &params));
    EXPECT_EQ(params.Flags, 0u);
    EXPECT_EQ(params.DriverPath[0], 0);
    params.Flags = DI_ENUMSINGLEINF;
    params.FlagsEx = DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
    // The narrow path is given in code page 936 and must read back as the wide path.
    const std::string path = Cp936(u"D:\\\u5B89\u88C5\\printer.inf");
    std::memcpy(params.DriverPath, path.c_str(), path.size() + 1);
    ASSERT_TRUE(SetupDiSetDeviceInstallParamsA(set, nullptr, &params));

    SP_DEVINSTALL_PARAMS_W wide{};
    wide.cbSize = sizeof wide;
    ASSERT_TRUE(SetupDiGetDeviceInstallParamsW(set, nullptr, &wide));
    EXPECT_EQ(wide.Flags, DI_ENUMSINGLEINF);
    EXPECT_EQ(wide.FlagsEx, DI_FLAGSEX_ALLOWEXCLUDEDDRVS);
    EXPECT_EQ(std::u16string(wide.DriverPath), u"D:\\\u5B89\u88C5\\printer.inf");
    // The device's parameters were never set, so they still hold the defaults.
    ASSERT_TRUE(SetupDiGetDeviceInstallParamsW(set, &device, &wide));
    EXPECT_EQ(wide.Flags, 0u) << "the device keeps its own";
    EXPECT_EQ(wide.DriverPath[0], 0);

    // A record whose DevInst the set does not hold is refused.
    SP_DEVINFO_DATA stranger{sizeof(SP_DEVINFO_DATA), {}, 0x7777, 0};
    EXPECT_FALSE(SetupDiGetDeviceInstallParamsW(set, &stranger, &wide));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(DeviceSetsTest, TheDriverNodesOfOneInfComeInItsOrderWithTheirDetail) {
    WriteInf(u"D:\\Source\\printer.inf", kPrinterInf);
    HDEVINFO set = SetWithDriversOf(u"D:\\Source\\printer.inf");
    const std::u16string model = u"KESTRO\u7EA2\u9ED1\u6FC0\u5149\u6253\u5370\u673A";

    SP_DRVINFO_DATA_A first{};
    first.cbSize = sizeof first;
    // Node 0 is the NTamd64 line with a quoted key; its manufacturer and provider come from the
    // same [Strings] entry.
    ASSERT_TRUE(SetupDiEnumDriverInfoA(set, nullptr, SPDIT_CLASSDRIVER, 0, &first));
    EXPECT_EQ(first.DriverType, SPDIT_CLASSDRIVER);
    EXPECT_STREQ(first.Description, "TZ9050LB, USBPRINT") << "a quoted key keeps its comma";
    EXPECT_STREQ(first.MfgName, "KESTRO");
    EXPECT_STREQ(first.ProviderName, "KESTRO");
    // 03/15/2024 as a FILETIME, and 2.1.0.7.
    const ULONGLONG date = (ULONGLONG{first.DriverDate.dwHighDateTime} << 32) | first.DriverDate.dwLowDateTime;
    EXPECT_EQ(date, 133549344000000000ULL);
    EXPECT_EQ(first.DriverVersion, (2ULL << 48) | (1ULL << 32) | 7ULL);

    SP_DRVINFO_DATA_V1_A second{};
    second.cbSize = sizeof second;
    // A V1 record is accepted too; node 1 comes from the second part of the NTamd64 section, whose
    // name differs only in case from the first.
    ASSERT_TRUE(SetupDiEnumDriverInfoA(set, nullptr, SPDIT_CLASSDRIVER, 1, reinterpret_cast<SP_DRVINFO_DATA_A*>(&second)));
    EXPECT_EQ(std::string(second.Description), Cp936(model)) << "the model name from [Strings], in code page 936";
    SP_DRVINFO_DATA_A none{};
    none.cbSize = sizeof none;
    // The 64-bit sections give two nodes, so index 2 ends the list.
    EXPECT_FALSE(SetupDiEnumDriverInfoA(set, nullptr, SPDIT_CLASSDRIVER, 2, &none));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);

    // The detail of the first node, by the two-call protocol.
    DWORD needed = 0;
    EXPECT_FALSE(SetupDiGetDriverInfoDetailA(set, nullptr, &first, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The ids of node 0: 24 characters and a null, 15 and a null, then the closing null, 42 bytes
    // after the fixed part.
    const std::string ids = std::string("USBPRINT\\KESTRO_TZ9050LB") + '\0' + "KESTRO_TZ9050LB" + '\0' + '\0';
    EXPECT_EQ(needed, offsetof(SP_DRVINFO_DETAIL_DATA_A, HardwareID) + ids.size());
    std::vector<BYTE> buffer(needed);
    auto* detail = reinterpret_cast<SP_DRVINFO_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = sizeof(SP_DRVINFO_DETAIL_DATA_A);
    // A buffer one byte short fails but still gets the fixed fields.
    EXPECT_FALSE(SetupDiGetDriverInfoDetailA(set, nullptr, &first, detail, needed - 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(detail->SectionName, "TZ_Install") << "a buffer that holds the fixed part gets it";
    ASSERT_TRUE(SetupDiGetDriverInfoDetailA(set, nullptr, &first, detail, needed, nullptr));
    EXPECT_EQ(std::string(detail->HardwareID, ids.size()), ids);
    // The compatible id starts after the first id's 24 characters and its null, at 25, and spans
    // 17: 15 characters, its null and the closing null.
    EXPECT_EQ(detail->CompatIDsOffset, 25u);
    EXPECT_EQ(detail->CompatIDsLength, 17u);
    // InfFileName holds the path as given, and DrvDescription the node's description.
    EXPECT_STREQ(detail->InfFileName, "D:\\Source\\printer.inf");
    EXPECT_STREQ(detail->DrvDescription, "TZ9050LB, USBPRINT");
    EXPECT_NE(detail->InfDate.dwHighDateTime, 0u);

    // The last node, whose id the installation takes: one id, no compatible ones.
    std::vector<BYTE> wideBuffer(2048);
    auto* wide = reinterpret_cast<SP_DRVINFO_DETAIL_DATA_W*>(wideBuffer.data());
    wide->cbSize = sizeof(SP_DRVINFO_DETAIL_DATA_W);
    SP_DRVINFO_DATA_W last{};
    last.cbSize = sizeof last;
    ASSERT_TRUE(SetupDiEnumDriverInfoW(set, nullptr, SPDIT_CLASSDRIVER, 1, &last));
    EXPECT_EQ(std::u16string(last.Description), model);
    ASSERT_TRUE(SetupDiGetDriverInfoDetailW(set, nullptr, &last, wide, 2048, nullptr));
    // The id of node 1 comes from a line continued with a backslash; its 30 characters end at
    // index 30, so index 31 holds the list's closing null.
    EXPECT_EQ(std::u16string(wide->HardwareID), u"USB\\VID_5B7E&PID_1201&REV_0001") << "the continued line";
    EXPECT_EQ(wide->HardwareID[31], 0) << "and the list's end";
    EXPECT_EQ(wide->CompatIDsLength, 0u);

    // The armed fault fails the next detail call only; the call after it succeeds.
    tz::fault::Arm("SetupDiGetDriverInfoDetail", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(SetupDiGetDriverInfoDetailW(set, nullptr, &last, wide, 2048, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(SetupDiGetDriverInfoDetailW(set, nullptr, &last, wide, 2048, nullptr));

    // Once the class driver list is destroyed, enumeration finds nothing.
    EXPECT_TRUE(SetupDiDestroyDriverInfoList(set, nullptr, SPDIT_CLASSDRIVER));
    EXPECT_FALSE(SetupDiEnumDriverInfoW(set, nullptr, SPDIT_CLASSDRIVER, 0, &last));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(DeviceSetsTest, TheModelsSectionFollowsTheMachinesArchitectureAndVersion) {
    WriteInf(u"D:\\Source\\printer.inf", kPrinterInf);
    // Decorations without a version, which fit every version of their
    // platform: Windows 2000 reads none of them.
    WriteInf(u"D:\\Source\\decorated.inf",
             u"[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
             u"ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n"
             u"[Manufacturer]\r\nKESTRO=Kestro,NTx86,NT\r\n"
             u"[Kestro.NTx86]\r\nx86=TZ_Install,USB\\VID_5B7E&PID_1201&REV_0001\r\n"
             u"[Kestro.NT]\r\nNT=TZ_Install,USB\\VID_5B7E&PID_1201&REV_0001\r\n"
             u"[Kestro]\r\nundecorated=TZ_Install,USB\\VID_5B7E&PID_1201&REV_0001\r\n");
    struct Case {
        const char16_t* inf;
        const char* architecture;
        const char* version;
        std::vector<std::u16string> descriptions;
    };
    const std::u16string model = u"KESTRO\u7EA2\u9ED1\u6FC0\u5149\u6253\u5370\u673A";
    // On x64 both parts of NTamd64 are read at any version; x86 from 6.0 on reads NTx86.6.0; older
    // x86 falls back to the undecorated section, where %% becomes % and an unknown %UNKNOWN% stays
    // as spelt. In decorated.inf NTx86 wins over NT on x86, x64 with no NTamd64 section takes NT,
    // and 5.0 reads only the undecorated section.
    const Case cases[] = {
        {u"D:\\Source\\printer.inf", "x64", "10.0.19045", {u"TZ9050LB, USBPRINT", model}},
        {u"D:\\Source\\printer.inf", "x64", "5.2.3790", {u"TZ9050LB, USBPRINT", model}},
        {u"D:\\Source\\printer.inf", "x86", "6.1.7601", {model + u" (x86)"}},
        {u"D:\\Source\\printer.inf", "x86", "5.1.2600", {u"100% %UNKNOWN%"}},
        {u"D:\\Source\\decorated.inf", "x86", "5.1.2600", {u"x86"}},
        {u"D:\\Source\\decorated.inf", "x64", "5.2.3790", {u"NT"}},
        {u"D:\\Source\\decorated.inf", "x86", "5.0.2195", {u"undecorated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.inf) + " " + c.architecture + " " + c.version);
        // The profile is written before each set is built, so the models section is chosen from
        // it.
        tz::machine::Profile profile;
        profile.architecture = c.architecture;
        profile.osVersion = c.version;
        ASSERT_TRUE(tz::machine::WriteProfile(profile));
        HDEVINFO set = SetWithDriversOf(c.inf);
        std::vector<std::u16string> descriptions;
        for (const Node& n : Nodes(set)) descriptions.push_back(n.description);
        EXPECT_EQ(descriptions, c.descriptions);
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    }
}

TEST_F(DeviceSetsTest, DriverListsKeepTheClassAndTheDevicesIds) {
    StartPrinter("TZ9050LB");
    WriteInf(u"D:\\Source\\printer.inf", kPrinterInf);
    WriteInf(u"D:\\Source\\scan.inf", kScanInf);

    // A set of one class lists that class's drivers only.
    HDEVINFO images = SetWithDriversOf(u"D:\\Source\\printer.inf", DIGCF_PRESENT, &kImageClass);
    EXPECT_TRUE(Nodes(images).empty());
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(images));

    // Without DI_ENUMSINGLEINF the driver path is a folder of INFs.
    HDEVINFO all = AllPresent();
    SP_DEVINSTALL_PARAMS_W params{};
    params.cbSize = sizeof params;
    ASSERT_TRUE(SetupDiGetDeviceInstallParamsW(all, nullptr, &params));
    // "D:\Source" and its null are 10 characters, 20 bytes; the flags stay as the fresh set gave
    // them, so DriverPath is read as a folder.
    std::memcpy(params.DriverPath, u"D:\\Source", 20);
    ASSERT_TRUE(SetupDiSetDeviceInstallParamsW(all, nullptr, &params));
    ASSERT_TRUE(SetupDiBuildDriverInfoList(all, nullptr, SPDIT_CLASSDRIVER));
    std::vector<std::u16string> descriptions;
    for (const Node& n : Nodes(all)) descriptions.push_back(n.description);
    // Two printer nodes, then one scan node.
    ASSERT_EQ(descriptions.size(), 3u);
    EXPECT_EQ(descriptions[2], u"KESTRO TZ9050LB SCAN") << "printer.inf before scan.inf";

    // The compatible drivers of a device: the nodes for its ids, of any class.
    SP_DEVINFO_DATA companion = Device(all, kCompanion);
    // The companion gets the same folder; its compatible list keeps only nodes whose ids match the
    // device's, here the scan node, though its class is Image.
    ASSERT_TRUE(SetupDiSetDeviceInstallParamsW(all, &companion, &params));
    ASSERT_TRUE(SetupDiBuildDriverInfoList(all, &companion, SPDIT_COMPATDRIVER));
    const auto compatible = Nodes(all, &companion, SPDIT_COMPATDRIVER);
    ASSERT_EQ(compatible.size(), 1u);
    EXPECT_EQ(compatible[0].ids, std::vector<std::u16string>{u"USB\\VID_5B7E&PID_1201&REV_0001&MI_00"});
    EXPECT_FALSE(SetupDiBuildDriverInfoList(all, nullptr, SPDIT_COMPATDRIVER)) << "a set has no compatible drivers";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(all));

    HDEVINFO missing = AllPresent();
    ASSERT_TRUE(SetupDiGetDeviceInstallParamsW(missing, nullptr, &params));
    params.Flags = DI_ENUMSINGLEINF;
    // "D:\Source\none.inf" is 18 characters, 38 bytes with its null; the file does not exist, so
    // building fails with ERROR_FILE_NOT_FOUND.
    std::memcpy(params.DriverPath, u"D:\\Source\\none.inf", 38);
    ASSERT_TRUE(SetupDiSetDeviceInstallParamsW(missing, nullptr, &params));
    EXPECT_FALSE(SetupDiBuildDriverInfoList(missing, nullptr, SPDIT_CLASSDRIVER));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(missing));
}

TEST_F(DeviceSetsTest, ARemovedDeviceLosesItsKeysAndComesBackAtTheNextEnumeration) {
    StartPrinter("TZ9050LB");
    HDEVINFO set = AllPresent();
    SP_DEVINFO_DATA iface = Device(set, kInterface);
    // The driver key's name is read before removal, to check afterwards that its class key went
    // too.
    const std::u16string driver = Text(EnumKey(kInterface), u"Driver");
    ASSERT_NE(driver, u"<none>");
    ASSERT_EQ(PortNumber(kInterface), 1u);

    ASSERT_TRUE(SetupDiRemoveDevice(set, &iface));
    // A success also sets the last error to ERROR_SUCCESS.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(EnumKey(kInterface)));
    EXPECT_FALSE(KeyExists(u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver));
    EXPECT_FALSE(KeyExists(PrintInterfaceKey(kInterface)));
    EXPECT_TRUE(KeyExists(EnumKey(kWhole))) << "only the device itself";
    DWORD size = 0;
    // The old record now names a device that is gone, so property reads, a second removal and the
    // status query all fail with the no-such-device error.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &iface, SPDRP_HARDWAREID, nullptr, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    EXPECT_FALSE(SetupDiRemoveDevice(set, &iface));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    ULONG status = 0;
    ULONG problem = 0;
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, iface.DevInst, 0), CR_NO_SUCH_DEVINST);

    // Still there, it is found again: with its built-in driver and a port.
    HDEVINFO again = AllPresent();
    // A new enumeration finds the still-attached device again, gives it back port 1 and the
    // usbprint service, and its old DevInst answers again with no problem.
    EXPECT_EQ(Instances(again), (std::vector<std::u16string>{kWhole, kCompanion, kInterface, kPrinter}));
    EXPECT_EQ(PortNumber(kInterface), 1u);
    EXPECT_EQ(Text(EnumKey(kInterface), u"Service"), u"usbprint");
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, iface.DevInst, 0), CR_SUCCESS);
    EXPECT_EQ(problem, 0u);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(again));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(DeviceSetsTest, TheConfigurationManagerRefusesWhatWindowsRefuses) {
    StartPrinter("TZ9050LB");
    DEVINST root = 0;
    // An empty id locates the root, the same node the name htree\root\0 gives.
    ASSERT_EQ(CM_Locate_DevNodeA(&root, "", 0), CR_SUCCESS);
    DEVINST byName = 0;
    EXPECT_EQ(CM_Locate_DevNodeA(&byName, "htree\\root\\0", 0), CR_SUCCESS);
    EXPECT_EQ(byName, root);
    DEVINST node = 0;
    EXPECT_EQ(CM_Locate_DevNodeW(&node, u"usb\\vid_5b7e&pid_1201\\tz9050lb", 0), CR_SUCCESS) << "ids ignore case";
    CHAR id[64];
    EXPECT_EQ(CM_Get_Device_IDA(node, id, sizeof id, 0), CR_SUCCESS);
    EXPECT_STREQ(id, "USB\\VID_5B7E&PID_1201\\TZ9050LB");
    // The id has 30 characters, so a 30-character buffer leaves no room for its null.
    EXPECT_EQ(CM_Get_Device_IDA(node, id, 30, 0), CR_BUFFER_SMALL);
    ULONG status = 0;
    ULONG problem = 0;
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, root, 0), CR_SUCCESS);
    // The root node reports itself as root-enumerated.
    EXPECT_EQ(status & DN_ROOT_ENUMERATED, DN_ROOT_ENUMERATED);

    struct Case {
        const char* what;
        CONFIGRET got;
        CONFIGRET expected;
    };
    // Each call runs once, in order, while the array is built; only its result is compared
    // afterwards, and the root has no parent.
    const Case cases[] = {
        {"locate: no such device", CM_Locate_DevNodeW(&node, u"USB\\VID_0000&PID_0000\\X", 0), CR_NO_SUCH_DEVNODE},
        {"locate: a flag it does not know", CM_Locate_DevNodeW(&node, nullptr, 0x100), CR_INVALID_FLAG},
        {"locate: nowhere to put it", CM_Locate_DevNodeW(nullptr, nullptr, 0), CR_INVALID_POINTER},
        {"status: no node", CM_Get_DevNode_Status(&status, &problem, 0, 0), CR_INVALID_DEVNODE},
        {"status: a handle never given", CM_Get_DevNode_Status(&status, &problem, 0x7FFFFFFF, 0), CR_INVALID_DEVNODE},
        {"status: flags", CM_Get_DevNode_Status(&status, &problem, root, 1), CR_INVALID_FLAG},
        {"reenumerate: a handle never given", CM_Reenumerate_DevNode(0x7FFFFFFF, 0), CR_INVALID_DEVNODE},
        {"reenumerate: a flag it does not know", CM_Reenumerate_DevNode(root, 0x80), CR_INVALID_FLAG},
        {"parent of the root", CM_Get_Parent(&node, root, 0), CR_NO_SUCH_DEVNODE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

}  // namespace
}  // namespace tz::test
