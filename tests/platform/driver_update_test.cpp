// The driver update of Plug and Play: its refusals, the driver store's
// numbering, the driver keys it writes, and when a device keeps the driver
// it has.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/devices/cfgmgr.h"
#include "platform/devices/newdev.h"
#include "platform/devices/setupapi.h"
#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "platform/profile/profile.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "tests/platform/devices_fixture.h"

namespace tz::test {
namespace {

// Instance id of the device's MI_00 interface. The update tests install the imaging INF on this
// node, then read its Enum key, driver key and problem code through it.
const std::u16string kWhole = u"USB\\VID_5B7E&PID_1201\\TZ9050LB";
const std::u16string kCompanion = u"USB\\VID_5B7E&PID_1201&MI_00\\SIM&TZ9050LB";
// The hardware id that ScanInf matches, with both revision and interface. The refusal cases change
// only the revision or only the interface, to reach the "no device" and "no compatible driver"
// errors.
const char16_t kCompanionId[] = u"USB\\VID_5B7E&PID_1201&REV_0001&MI_00";
// The id of the whole USB device, without an MI_ part. It names every started printer at once, so
// one update in the class-move test changes both devices.
const char16_t kWholeId[] = u"USB\\VID_5B7E&PID_1201&REV_0001";
// Prefix that turns a device's Driver value ("{class guid}\\NNNN") into a key path below
// HKEY_LOCAL_MACHINE.
const char16_t kClassKeys[] = u"SYSTEM\\CurrentControlSet\\Control\\Class\\";

// An INF of the class with one node for `id` on 64-bit machines and one on
// others (an imaging device's with its service); `provider` tells INFs
// apart.
std::u16string Inf(const char16_t* className, const char16_t* classGuid, const std::u16string& id,
                   const std::u16string& provider = u"KESTRO", const char16_t* driverVer = u"12/01/2024,1.4.3.0") {
    // The manufacturer line decorates its section with NTamd64, so both the decorated and the
    // plain model sections carry the same model line. The decorated install section is the one
    // that must be chosen on a 64-bit machine, which later shows up as InfSectionExt ".NTamd64".
    // Only the Image class gets a Services section adding usbscan, which the tests read back as
    // the device's Service.
    return u"[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=" + std::u16string(className) + u"\r\nClassGuid=" +
           classGuid + u"\r\nProvider=" + provider + u"\r\nDriverVer=" + driverVer +
           u"\r\n[Manufacturer]\r\n%KESTRO%=KESTRO,NTamd64\r\n[KESTRO.NTamd64]\r\n%MODEL%=TZ_Install," + id +
           u"\r\n[KESTRO]\r\n%MODEL%=TZ_Install," + id + u"\r\n[TZ_Install.NTamd64]\r\n" +
           (className == std::u16string(u"Image")
                ? u"[TZ_Install.NTamd64.Services]\r\nAddService=usbscan,0x00000002,Scan_Service\r\n"
                : u"") +
           u"[Strings]\r\nKESTRO=\"KESTRO\"\r\nMODEL=\"KESTRO \u914D\u5957\u63A5\u53E3\"\r\n";
}
// The Image-class INF for the companion's id. A different provider changes the INF's text, so the
// store treats it as a separate INF. driverVer ("date,version") is what unforced updates rank
// against.
std::u16string ScanInf(const std::u16string& provider = u"KESTRO", const char16_t* driverVer = u"12/01/2024,1.4.3.0") {
    return Inf(u"Image", u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", kCompanionId, provider, driverVer);
}

class DriverUpdateTest : public DevicesTest {
protected:
    // The machine is provisioned on top of the devices fixture, and each case stops here if
    // provisioning fails.
    void SetUp() override {
        DevicesTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
    }
    void WriteInf(const std::u16string& path, const std::u16string& text) {
        // INFs are stored as code page 936 bytes. The stored copy can then be compared byte for
        // byte with Utf16ToCp936 of the same text, and InfSize counts those bytes.
        WriteMachineFile(path, tz::text::Utf16ToCp936(text));
    }
    static BOOL Update(const char16_t* id, const std::u16string& inf, DWORD flags = INSTALLFLAG_FORCE) {
        // Starts TRUE, so the expectation below proves the call cleared it rather than leaving it
        // untouched.
        BOOL reboot = TRUE;
        const BOOL ok = UpdateDriverForPlugAndPlayDevicesW(nullptr, id, inf.c_str(), flags, &reboot);
        // The error is saved before the expectation and set again afterwards, so callers read the
        // update's own last error even after the assertion code has run.
        const DWORD error = GetLastError();
        EXPECT_FALSE(reboot);
        SetLastError(error);
        return ok;
    }
    static ULONG Problem(const std::u16string& instance) {
        DEVINST node = 0;
        ULONG status = 0;
        // Starts at a nonzero value, so a status call that never writes the problem cannot pass
        // for "no problem" (0).
        ULONG problem = 99;
        EXPECT_EQ(CM_Locate_DevNodeW(&node, instance.c_str(), 0), CR_SUCCESS);
        EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, node, 0), CR_SUCCESS);
        return problem;
    }
    static std::u16string DriverKey(const std::u16string& instance) {
        // For example, Driver "{6bdd1fc6-...}\\0000" becomes
        // "SYSTEM\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-...}\\0000".
        return kClassKeys + Text(EnumKey(instance), u"Driver");
    }
    bool StoreHas(const std::u16string& name) const {
        return std::filesystem::exists(tz::machine::HostPath(u"C:\\Windows\\inf\\" + name));
    }
};

// Each bad argument is refused with its own error. Then a fault armed on the call makes an
// otherwise valid update fail with the armed error; the store stays empty and the companion is
// left marked as a failed install.
TEST_F(DriverUpdateTest, RefusalsComeBeforeAnythingIsInstalled) {
    StartPrinter("TZ9050LB");
    WriteInf(u"D:\\Source\\scan.inf", ScanInf());
    struct Case {
        const char* what;
        const char16_t* id;
        std::u16string inf;
        DWORD flags;
        DWORD error;
    };
    // The MI_01 case gets ERROR_NO_COMPAT_DRIVERS rather than ERROR_NO_SUCH_DEVINST, so a device
    // with that id is present and only the INF lacks a node for it.
    const Case cases[] = {
        {"no present device has the id", u"USB\\VID_5B7E&PID_1201&REV_0002&MI_00", u"D:\\Source\\scan.inf",
         INSTALLFLAG_FORCE, ERROR_NO_SUCH_DEVINST},
        {"no INF", kCompanionId, u"D:\\Source\\none.inf", INSTALLFLAG_FORCE, ERROR_FILE_NOT_FOUND},
        {"no id", u"", u"D:\\Source\\scan.inf", INSTALLFLAG_FORCE, ERROR_INVALID_PARAMETER},
        {"a flag it does not know", kCompanionId, u"D:\\Source\\scan.inf", 0x10, ERROR_INVALID_FLAGS},
        {"the INF has no node for the device", u"USB\\VID_5B7E&PID_1201&MI_01", u"D:\\Source\\scan.inf",
         INSTALLFLAG_FORCE, ERROR_NO_COMPAT_DRIVERS},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Update(c.id, c.inf, c.flags)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The fault is armed under the call's own name. The arguments that follow would otherwise
    // succeed, as the next test shows.
    tz::fault::Arm("UpdateDriverForPlugAndPlayDevices", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(Update(kCompanionId, u"D:\\Source\\scan.inf"));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(StoreHas(u"oem0.inf")) << "nothing went into the store";
    EXPECT_EQ(Problem(kCompanion), CM_PROB_FAILED_INSTALL);
}

// Only a 32-bit program on an x64 profile is refused (ERROR_IN_WOW64). An error of 0 in the table
// means success is expected, and then oem0.inf must appear in the store.
TEST_F(DriverUpdateTest, AThirtyTwoBitProgramUpdatesNoDriverOnA64BitMachine) {
    StartPrinter("TZ9050LB");
    WriteInf(u"D:\\Source\\scan.inf", ScanInf());
    struct Case {
        const char* architecture;
        int bits;
        DWORD error;
    };
    const Case cases[] = {{"x64", 32, ERROR_IN_WOW64}, {"x64", 64, 0}, {"x86", 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.architecture) + ", " + std::to_string(c.bits) + "-bit");
        tz::machine::Profile profile = tz::machine::ReadProfile();
        profile.architecture = c.architecture;
        ASSERT_TRUE(tz::machine::WriteProfile(profile));
        // Each case starts with an empty store slot; otherwise an earlier case's copy would make
        // the store check pass whatever this case did.
        std::filesystem::remove(tz::machine::HostPath(u"C:\\Windows\\inf\\oem0.inf"));
        // The update runs as a program of c.bits bits. Restore is called before the next case so
        // the bitness does not carry over.
        tz::process::test::PlayImage(c.bits);
        // The BOOL result is compared with a bool, so any nonzero return counts as success.
        EXPECT_EQ(Update(kCompanionId, u"D:\\Source\\scan.inf"), c.error == 0);
        EXPECT_EQ(GetLastError(), c.error);
        tz::process::test::Restore();
        EXPECT_EQ(StoreHas(u"oem0.inf"), c.error == 0);
    }
}

TEST_F(DriverUpdateTest, TheCompanionGetsItsDriverKeyFromTheStoredInf) {
    StartPrinter("TZ9050LB");
    WriteInf(u"D:\\Source\\TZ9050LB_ScanINF.INF", ScanInf());
    // The id matches without regard to case, as the installation gives it.
    BOOL reboot = TRUE;
    ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesA(nullptr, "usb\\vid_5b7e&pid_1201&rev_0001&mi_00",
                                                   "D:\\Source\\TZ9050LB_ScanINF.INF", INSTALLFLAG_FORCE, &reboot))
        << GetLastError();
    EXPECT_FALSE(reboot);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    std::string stored;
    // The first INF copied into an empty store gets the number 0.
    ASSERT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(u"C:\\Windows\\inf\\oem0.inf"), stored));
    EXPECT_EQ(stored, tz::text::Utf16ToCp936(ScanInf()));
    char value[MAX_PATH];
    const std::string pnf = "C:\\Windows\\inf\\oem0.pnf";
    // The .pnf is read as an INI file. The empty default makes a missing key fail the comparison
    // instead of passing silently.
    GetPrivateProfileStringA("PNF", "OriginalInfPath", "", value, sizeof value, pnf.c_str());
    EXPECT_STREQ(value, "D:\\Source\\TZ9050LB_ScanINF.INF");
    GetPrivateProfileStringA("PNF", "InfSize", "", value, sizeof value, pnf.c_str());
    // The size is that of the stored code page 936 bytes, not the number of UTF-16 characters in
    // ScanInf.
    EXPECT_EQ(std::string(value), std::to_string(stored.size()));

    const std::u16string key = EnumKey(kCompanion);
    // The Driver value is the class GUID in lower case plus a four-digit index; the class's first
    // driver key is 0000.
    EXPECT_EQ(Text(key, u"Driver"), u"{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0000");
    EXPECT_EQ(Text(key, u"Class"), u"Image");
    EXPECT_EQ(Text(key, u"DeviceDesc"), u"KESTRO \u914D\u5957\u63A5\u53E3");
    EXPECT_EQ(Text(key, u"Mfg"), u"KESTRO");
    EXPECT_EQ(Text(key, u"Service"), u"usbscan");
    struct Value {
        const char16_t* name;
        const char16_t* text;
    };
    // DriverDate comes from DriverVer "12/01/2024": the slashes become hyphens and the day's
    // leading zero is dropped, giving "12-1-2024". DriverVersion is the part after the comma.
    // MatchingDeviceId keeps the id exactly as the caller passed it, in lower case.
    const Value driverValues[] = {
        {u"InfPath", u"oem0.inf"},
        {u"InfSection", u"TZ_Install"},
        {u"InfSectionExt", u".NTamd64"},
        {u"ProviderName", u"KESTRO"},
        {u"DriverDesc", u"KESTRO \u914D\u5957\u63A5\u53E3"},
        {u"MatchingDeviceId", u"usb\\vid_5b7e&pid_1201&rev_0001&mi_00"},
        {u"DriverDate", u"12-1-2024"},
        {u"DriverVersion", u"1.4.3.0"},
    };
    // Spelt with the upper-case GUID while the Driver value above is lower case, so the key
    // lookups here ignore case.
    const std::u16string driverKey = u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000";
    for (const Value& v : driverValues) EXPECT_EQ(Text(driverKey, v.name), v.text) << tz::text::Utf16ToUtf8(v.name);
    EXPECT_EQ(Problem(kCompanion), 0u) << "its problem is cleared";

    // The same GUID as the INF's ClassGuid. With DIGCF_PRESENT, index 0 must exist and index 1
    // must not, so exactly one present device is now in the class.
    const GUID imageClass = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};
    HDEVINFO images = SetupDiGetClassDevsW(&imageClass, nullptr, nullptr, DIGCF_PRESENT);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    EXPECT_TRUE(SetupDiEnumDeviceInfo(images, 0, &device)) << "an imaging device now";
    EXPECT_FALSE(SetupDiEnumDeviceInfo(images, 1, &device));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(images));
}

TEST_F(DriverUpdateTest, TheStoreTakesTheLowestFreeNumberAndKeepsOneCopyOfAnInf) {
    StartPrinter("TZ9050LB");
    // Numbers 0, 1 and 3 are taken before the test starts, leaving 2 as the gap.
    WriteInf(u"C:\\Windows\\inf\\oem0.inf", u"[Version]\r\n; another driver's\r\n");
    // The upper-case name still takes number 1, so store names count regardless of case.
    WriteInf(u"C:\\Windows\\inf\\OEM1.INF", u"[Version]\r\n; another driver's too\r\n");
    WriteInf(u"C:\\Windows\\inf\\oem3.inf", u"[Version]\r\n; and one more\r\n");
    WriteInf(u"D:\\Source\\scan.inf", ScanInf());
    // Differs from the first INF only in its Provider, which is enough for the store to count it
    // as a second INF.
    WriteInf(u"E:\\Other\\scan.inf", ScanInf(u"OTHER"));

    struct Step {
        const char* what;
        std::u16string inf;
        const char16_t* stored;
    };
    // Steps: the gap 2 is filled; the same INF again reuses 2; the second INF takes 4, because 0
    // to 3 are all taken; the first INF once more still maps to 2.
    const Step steps[] = {
        {"a new INF fills the gap", u"D:\\Source\\scan.inf", u"oem2.inf"},
        {"the same INF again is the same copy", u"D:\\Source\\scan.inf", u"oem2.inf"},
        {"another INF takes the next free number", u"E:\\Other\\scan.inf", u"oem4.inf"},
        {"the first INF again, from wherever it comes", u"D:\\Source\\scan.inf", u"oem2.inf"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(Update(kCompanionId, s.inf)) << s.what << ": " << GetLastError();
        EXPECT_EQ(Text(DriverKey(kCompanion), u"InfPath"), s.stored) << s.what;
        // replace(4, 4, ...) turns "oem2.inf" into "oem2.pnf"; this works for the one-digit names
        // used here.
        EXPECT_TRUE(StoreHas(std::u16string(s.stored).replace(4, 4, u".pnf"))) << s.what;
    }
    // The repeated INFs made no further copies, so numbering stops at 4.
    EXPECT_FALSE(StoreHas(u"oem5.inf"));
    std::filesystem::remove(tz::machine::HostPath(u"C:\\Windows\\inf\\oem0.inf"));
    WriteInf(u"E:\\Third\\scan.inf", ScanInf(u"THIRD"));
    ASSERT_TRUE(Update(kCompanionId, u"E:\\Third\\scan.inf"));
    // Once oem0.inf is deleted, the lowest free number is 0 again, even though 4 was handed out
    // since.
    EXPECT_EQ(Text(DriverKey(kCompanion), u"InfPath"), u"oem0.inf") << "a number given up is free again";
}

TEST_F(DriverUpdateTest, WithoutForceADeviceKeepsTheSameOrABetterDriver) {
    StartPrinter("TZ9050LB");
    WriteInf(u"D:\\Source\\scan.inf", ScanInf());
    // With flags 0, a device that has no driver yet still accepts one.
    ASSERT_TRUE(Update(kCompanionId, u"D:\\Source\\scan.inf", 0)) << "a device without a driver takes one";
    const std::u16string driver = Text(EnumKey(kCompanion), u"Driver");

    // Without force, the driver the device already has is refused with ERROR_NO_MORE_ITEMS.
    EXPECT_FALSE(Update(kCompanionId, u"D:\\Source\\scan.inf", 0));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS) << "it has that driver";
    // A forced reinstall reuses the device's existing driver key instead of making a new index.
    ASSERT_TRUE(Update(kCompanionId, u"D:\\Source\\scan.inf", INSTALLFLAG_FORCE)) << "forced, it is installed again";
    EXPECT_EQ(Text(EnumKey(kCompanion), u"Driver"), driver) << "in the same driver key";

    // Another INF for the same id: only a newer one replaces it.
    WriteInf(u"D:\\Source\\older.inf", ScanInf(u"OLDER", u"01/01/2020,1.0.0.0"));
    EXPECT_FALSE(Update(kCompanionId, u"D:\\Source\\older.inf", 0));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    WriteInf(u"D:\\Source\\newer.inf", ScanInf(u"NEWER", u"06/30/2025,1.5.0.0"));
    ASSERT_TRUE(Update(kCompanionId, u"D:\\Source\\newer.inf", 0));
    EXPECT_EQ(Text(DriverKey(kCompanion), u"ProviderName"), u"NEWER");

    // A driver for one of its compatible ids is no better than one for its hardware id.
    WriteInf(u"D:\\Source\\class.inf",
             Inf(u"Image", u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", u"USB\\Class_FF", u"CLASS", u"01/01/2030,9.0.0.0"));
    EXPECT_FALSE(Update(u"USB\\Class_FF", u"D:\\Source\\class.inf", 0));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(Text(DriverKey(kCompanion), u"ProviderName"), u"NEWER");
}

TEST_F(DriverUpdateTest, ADriverOfAnotherClassMovesTheDeviceToThatClass) {
    StartPrinter("A");
    StartPrinter("B");
    // The whole device had the USB class's built-in driver, matched by a
    // compatible id: a driver for its hardware id is better.
    const std::u16string wholeA = u"USB\\VID_5B7E&PID_1201\\A";
    const std::u16string wholeB = u"USB\\VID_5B7E&PID_1201\\B";
    // Re-enumerating gives the whole devices the built-in usb.inf driver, matched only by a
    // compatible id.
    Reenumerate();
    const std::u16string builtIn = DriverKey(wholeA);
    ASSERT_EQ(Text(builtIn, u"InfPath"), u"usb.inf");
    WriteInf(u"D:\\Source\\whole.inf", Inf(u"Image", u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", kWholeId));
    // Accepted without force, because a hardware-id match ranks above the built-in compatible-id
    // match.
    ASSERT_TRUE(Update(kWholeId, u"D:\\Source\\whole.inf", 0)) << GetLastError();

    // One update covers every present device with the id, so both printers are checked.
    for (const std::u16string& whole : {wholeA, wholeB}) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(whole));
        EXPECT_EQ(Text(EnumKey(whole), u"Class"), u"Image") << "every present device with the id";
        EXPECT_EQ(Text(EnumKey(whole), u"ClassGUID"), u"{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
        // 39 characters are the braced 38-character GUID and its backslash; the index after it is
        // left open.
        EXPECT_EQ(Text(EnumKey(whole), u"Driver").substr(0, 39), u"{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\");
        EXPECT_EQ(Text(EnumKey(whole), u"Service"), u"usbscan") << "the INF's service in place of the built-in one";
        EXPECT_EQ(Problem(whole), 0u);
    }
    // Each device gets its own index below the new class, not a shared key.
    EXPECT_NE(Text(EnumKey(wholeA), u"Driver"), Text(EnumKey(wholeB), u"Driver"));
    EXPECT_FALSE(KeyExists(builtIn)) << "the USB class's driver key went with its driver";
}

}  // namespace
}  // namespace tz::test
