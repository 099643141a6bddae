// The uninstallation of each build through the engine, after the engine's
// own installation: the printers on the driver with their jobs, a driver
// still in use, a status monitor that cannot be ended, the device keys, the
// port the settings name, what the other build still needs, and the stale
// tray icons of the ended monitor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/process/processes.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/user/notification_area.h"
#include "platform/user/notify_icon.h"
#include "platform/user/user.h"
#include "setup/common/ansi_text.h"
#include "tests/setup/engine_install_fixture.h"
#include "tests/support/processes.h"

namespace tz::test {
namespace {

constexpr char kPrintInterfaces[] =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
constexpr char kPrinterClass[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e979-e325-11ce-bfc1-08002be10318}";
constexpr char kPrinterEnum[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_5B7E&PID_1201";

std::string InProgramFolder(const std::string& file) { return std::string(kProgramFolder) + "\\" + file; }

class UninstallTest : public EngineInstallTest {
protected:
    static bool HasKey(const std::string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    static void MakeKey(const std::string& path, const char* value = nullptr, const std::string& data = "") {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (value != nullptr)
            RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1));
        RegCloseKey(key);
    }
    // A printer of another name on a driver, on the port of the build.
    static void AddPrinterOn(const char* name, const char* driver, const char* port) {
        std::string printerName = name, driverName = driver, portName = port, processor = "winprint";
        PRINTER_INFO_2A info{};
        info.pPrinterName = printerName.data();
        info.pDriverName = driverName.data();
        info.pPortName = portName.data();
        info.pPrintProcessor = processor.data();
        HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(added, nullptr) << GetLastError();
        ClosePrinter(added);
    }
    // An application's handle on the printer with a job it is spooling.
    struct Writer {
        HANDLE printer = nullptr;
        DWORD job = 0;
    };
    static Writer StartJob(const std::u16string& printerName) {
        Writer writer;
        std::u16string name = printerName;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        EXPECT_TRUE(OpenPrinterW(name.data(), &writer.printer, &defaults));
        std::u16string document = u"page";
        DOC_INFO_1W doc{document.data(), nullptr, nullptr};
        writer.job = StartDocPrinterW(writer.printer, 1, reinterpret_cast<LPBYTE>(&doc));
        EXPECT_NE(writer.job, 0u) << GetLastError();
        DWORD written = 0;
        char bytes[] = "job data";
        EXPECT_TRUE(WritePrinter(writer.printer, bytes, sizeof bytes, &written));
        return writer;
    }
    static DWORD JobStatus(const std::u16string& printerName, DWORD job) {
        for (const auto& queued : tz::spooler::Jobs(printerName))
            if (queued.id == job) return queued.status;
        return 0xFFFFFFFF;
    }
    static std::vector<std::u16string> StoredPrinters() {
        std::vector<std::u16string> names;
        for (const auto& p : tz::spooler::Printers()) names.push_back(p.name);
        return names;
    }
    static bool DriverInstalled(const char* name) {
        DWORD needed = 0;
        DWORD count = 0;
        EnumPrinterDriversA(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed);
        if (needed == 0 || !EnumPrinterDriversA(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count))
            return false;
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            if (std::strcmp(drivers[i].pName, name) == 0) return true;
        return false;
    }
    static void DeleteAllPorts() {
        for (const auto& port : tz::spooler::LocalPorts()) {
            PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
            HANDLE monitor = nullptr;
            char monitorName[] = ",XcvMonitor Local Port";
            ASSERT_TRUE(OpenPrinterA(monitorName, &monitor, &defaults));
            DWORD needed = 0;
            DWORD status = 0;
            XcvDataW(monitor, u"DeletePort", reinterpret_cast<PBYTE>(const_cast<char16_t*>(port.c_str())),
                     static_cast<DWORD>((port.size() + 1) * 2), nullptr, 0, &needed, &status);
            ClosePrinter(monitor);
        }
    }
    static std::vector<std::u16string> Tips() {
        std::vector<std::u16string> tips;
        for (const auto& icon : tz::user::NotificationArea()) tips.push_back(icon.tip.value_or(u"<none>"));
        return tips;
    }
};

// Two printers on the USB driver, each with a job: one that an application
// is spooling, one that waits in the queue for the printer (a build has one
// job in flight at a time, so the second waits). Both jobs are cancelled and
// both printers deleted; a printer of the other driver keeps its job.
TEST_F(UninstallTest, EveryPrinterOnTheDriverHasItsJobsCancelledAndIsDeleted) {
    ASSERT_EQ(InstallUsb(), 0);
    ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
    AddPrinterOn(setup::Ansi("TZ9050LB 副本"), "TZ9050LB", "USB001");
    const std::u16string copy = u"TZ9050LB 副本";
    Writer spooling = StartJob(u"TZ9050LB");
    tz::spooler::JobRecord waiting;
    waiting.document = u"waits";
    waiting.status = 0;
    const DWORD waitingJob = tz::spooler::AddJob(copy, waiting);
    const DWORD otherJob = tz::spooler::AddJob(u"TZ9050LB_NET", waiting);
    ASSERT_NE(waitingJob, 0u);
    ASSERT_NE(otherJob, 0u);

    EXPECT_EQ(usb.DeleteLocalPrinters(), 0);
    EXPECT_NE(JobStatus(u"TZ9050LB", spooling.job) & JOB_STATUS_DELETING, 0u);
    EXPECT_NE(JobStatus(copy, waitingJob) & JOB_STATUS_DELETING, 0u);
    EXPECT_EQ(JobStatus(u"TZ9050LB_NET", otherJob), 0u) << "another driver's job";
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"TZ9050LB_NET"});
    for (const char* name : {"TZ9050LB", setup::Ansi("TZ9050LB 副本")}) {
        std::string printerName = name;
        HANDLE handle = nullptr;
        EXPECT_FALSE(OpenPrinterA(printerName.data(), &handle, nullptr)) << name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    }

    // The application sees its job cancelled; its printer goes with it. The
    // other goes when its cancelled job leaves the queue.
    EXPECT_FALSE(EndDocPrinter(spooling.printer));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    EXPECT_TRUE(ClosePrinter(spooling.printer));
    const auto stored = tz::spooler::Printers();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, u"TZ9050LB_NET");
    EXPECT_EQ(stored[1].name, copy);
    EXPECT_EQ(stored[1].status, static_cast<DWORD>(PRINTER_STATUS_PENDING_DELETION));
}

// The network driver still in use when it is to be deleted: 3001, and the
// installed files, OEMF.ini and the port stay, whether the spooler refuses
// by itself or because an application holds a printer of another name on
// the driver.
TEST_F(UninstallTest, ANetworkDriverInUseIs3001AndLeavesItsFilesPortAndOemfIni) {
    for (const bool otherPrinter : {false, true}) {
        SCOPED_TRACE(otherPrinter ? "a printer of another name held open" : "the spooler refuses");
        ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
        HANDLE held = nullptr;
        if (otherPrinter) {
            AddPrinterOn("Office", "TZ9050LB_NET", "127.0.0.1");
            char name[] = "Office";
            ASSERT_TRUE(OpenPrinterA(name, &held, nullptr));
        } else {
            tz::fault::Arm("DeletePrinterDriver", ERROR_PRINTER_DRIVER_IN_USE);
        }
        EXPECT_EQ(network.RunUninstall(setup::kNetworkBuild), 3001);
        EXPECT_TRUE(PrinterNames().empty());
        EXPECT_TRUE(DriverInstalled("TZ9050LB_NET"));
        for (const char* file : {"TZ9050LB_NET_PSM.EXE", "TZ9050LB_NET_SMD.DAT", "TZ9050LB_NET_EXEPrintLog.DLL"})
            EXPECT_TRUE(Exists(InProgramFolder(file))) << file;
        EXPECT_TRUE(Exists(std::string(kDriverDirectory) + "\\3\\TZ9050LB_NET_DRV.DLL"));
        EXPECT_TRUE(Exists(std::string("C:\\Windows\\system32\\TZ9050LB_NET_PLM.DLL")));
        EXPECT_FALSE(Exists(std::string(kDriverDirectory) + "\\OEMF.ini"));
        EXPECT_EQ(Ports(), std::vector<std::string>{"127.0.0.1"});
        EXPECT_EQ(WinIni("DRVSTM_TZ9050LB_NET", "PrintPortInUse"), "127.0.0.1");

        // Once the driver is free, the uninstallation completes.
        if (held != nullptr) ClosePrinter(held);
        EXPECT_EQ(network.RunUninstall(setup::kNetworkBuild), 0);
        EXPECT_TRUE(tz::spooler::Printers().empty());
        EXPECT_FALSE(DriverInstalled("TZ9050LB_NET"));
        EXPECT_FALSE(Exists(InProgramFolder("TZ9050LB_NET_PSM.EXE")));
        EXPECT_TRUE(Ports().empty());
        EXPECT_TRUE(Exists(std::string(kDriverDirectory) + "\\OEMF.ini"));
        DeleteFileA((std::string(kDriverDirectory) + "\\OEMF.ini").c_str());
    }
}

// The USB build's driver or language monitor that the spooler will not
// delete: the first of their errors is the result, whatever the device
// keys' removal after them gives, and the installed files stay. A driver
// that stays keeps its monitor in use too (3008), which must not hide the
// driver's own error.
TEST_F(UninstallTest, TheUsbUninstallationKeepsTheFirstErrorOfItsDriverAndMonitor) {
    const struct {
        const char* fault;
        DWORD error;
    } rows[] = {
        {"DeletePrinterDriver", ERROR_ACCESS_DENIED},
        {"DeleteMonitor", ERROR_BUSY},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        ASSERT_EQ(InstallUsb(), 0);
        ASSERT_TRUE(HasKey(kPrinterEnum));
        tz::fault::Arm(row.fault, row.error);
        EXPECT_EQ(usb.RunUninstall(setup::kUsbBuild), static_cast<int>(row.error));
        EXPECT_EQ(tz::fault::Take(row.fault), 0u);
        EXPECT_TRUE(PrinterNames().empty());
        EXPECT_FALSE(HasKey(kPrinterEnum)) << "the device keys go all the same";
        EXPECT_TRUE(Exists(InProgramFolder("TZ9050LB_EXEPrintLog.DLL"))) << "no file is removed after the error";
        // Once the spooler lets them go, the uninstallation completes.
        EXPECT_EQ(usb.RunUninstall(setup::kUsbBuild), 0);
        EXPECT_FALSE(DriverInstalled("TZ9050LB"));
        EXPECT_FALSE(Exists(InProgramFolder("TZ9050LB_EXEPrintLog.DLL")));
    }
}

TEST_F(UninstallTest, AStatusMonitorThatCannotBeEndedIsTheResultAndKeepsItsRunValue) {
    ASSERT_EQ(InstallUsb(), 0);
    ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
    const struct {
        int build;
        const char* program;
        const char* runValue;
        const char* shortcut;
    } rows[] = {
        {setup::kUsbBuild, "TZ9050LB_PSM.EXE", "TZ9050LBPrinterState", "TZ9050LB状态监视.lnk"},
        {setup::kNetworkBuild, "TZ9050LB_NET_PSM.EXE", "TZ9050LB_NETPrinterState", "TZ9050LB_NET状态监视.lnk"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program);
        ASSERT_TRUE(Running(row.program));
        tz::fault::Arm("TerminateProcess", ERROR_ACCESS_DENIED);
        setup::CPrintDriver& installer = row.build == setup::kUsbBuild ? usb : network;
        EXPECT_EQ(installer.RunUninstall(row.build), static_cast<int>(ERROR_ACCESS_DENIED));
        EXPECT_TRUE(Running(row.program));
        EXPECT_TRUE(HasRunValue(row.runValue));
        EXPECT_TRUE(Exists(std::string(kStartMenuGroup) + "\\" + setup::Ansi(row.shortcut)));
        EXPECT_TRUE(Exists(InProgramFolder(row.program)));
    }
    // The USB build's device keys were not walked either.
    EXPECT_TRUE(HasKey(kPrinterEnum));
}

TEST_F(UninstallTest, TheDeviceKeysThatNameThePrinterGoAndNoOthers) {
    const std::string guid = "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    const std::string kept = std::string(kPrintInterfaces) + "\\##?#USB#VID_5B7E&PID_0005#5&0&0&1" + guid;
    const std::string named[] = {
        std::string(kPrintInterfaces) + "\\##?#USB#VID_5B7E&PID_1201&MI_00#7&1a2b3c&0&0000" + guid,
        std::string(kPrintInterfaces) + "\\##?#USB#VID_5B7E&PID_1201&MI_01#7&1a2b3c&0&0001" + guid,
        std::string(kPrintInterfaces) + "\\##?#usb#vid_5b7e&pid_1201&mi_01#7&0&0&0002" + guid,  // a stale one
    };
    MakeKey(kept + "\\#\\Device Parameters");
    for (const std::string& key : named) MakeKey(key + "\\#\\Device Parameters");
    // Two instances of the device: one names its driver key, one a value
    // that is no driver key (it must not take the class with it).
    MakeKey(std::string(kPrinterEnum) + "\\SERIAL1", "Driver", "{4d36e979-e325-11ce-bfc1-08002be10318}\\0003");
    MakeKey(std::string(kPrinterEnum) + "\\SERIAL2", "Driver", "{4d36e979-e325-11ce-bfc1-08002be10318}");
    MakeKey(std::string(kPrinterClass) + "\\0003\\Settings");
    MakeKey(std::string(kPrinterClass) + "\\0004");

    usb.ClassifyOs();
    EXPECT_EQ(usb.RunUninstall(setup::kUsbBuild), 0);
    EXPECT_TRUE(HasKey(kept + "\\#\\Device Parameters"));
    for (const std::string& key : named) EXPECT_FALSE(HasKey(key)) << key;
    EXPECT_FALSE(HasKey(kPrinterEnum));
    EXPECT_FALSE(HasKey(std::string(kPrinterClass) + "\\0003"));
    EXPECT_TRUE(HasKey(std::string(kPrinterClass) + "\\0004"));
}

// Which port the network uninstallation deletes: the one PrintPortInUse
// names when that is an address, the factory address's when the key is
// missing, and none when it holds anything else.
TEST_F(UninstallTest, ThePortDeletedIsTheAddressTheSettingNamesOrTheFactoryAddress) {
    const struct {
        const char* printPortInUse;  // null: the key is missing
        std::vector<std::string> before;
        std::vector<std::string> after;
    } rows[] = {
        {nullptr, {"192.168.1.100", "10.0.0.5"}, {"10.0.0.5"}},
        {nullptr, {"10.0.0.5"}, {"10.0.0.5"}},
        {"10.0.0.5", {"192.168.1.100", "10.0.0.5"}, {"192.168.1.100"}},
        {"", {"192.168.1.100"}, {"192.168.1.100"}},
        {"C:\\Users\\Public\\out.prn", {"C:\\Users\\Public\\out.prn", "192.168.1.100"},
         {"C:\\Users\\Public\\out.prn", "192.168.1.100"}},
        {"300.1.1.1", {"300.1.1.1"}, {"300.1.1.1"}},
        {"10.0.0", {"10.0.0", "192.168.1.100"}, {"10.0.0", "192.168.1.100"}},
    };
    network.ClassifyOs();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.printPortInUse != nullptr ? row.printPortInUse : "<missing>");
        DeleteAllPorts();
        for (const std::string& port : row.before) AddPort(port);
        WriteProfileStringA("DRVSTM_TZ9050LB_NET", "PrintPortInUse", row.printPortInUse);
        EXPECT_EQ(network.RunUninstall(setup::kNetworkBuild), 0);
        EXPECT_EQ(Ports(), row.after);
        EXPECT_EQ(WinIni("DRVSTM_TZ9050LB_NET", "PrintPortInUse"), "");
    }
    char netFax[16] = "unset";
    GetPrivateProfileStringA("Fax", "NetFax", "unset", netFax, sizeof netFax,
                             (std::string(kDriverDirectory) + "\\OEMF.ini").c_str());
    EXPECT_STREQ(netFax, "");
}

// What one build's uninstallation leaves while the other build's printer
// stays: the shared tools, documents and watermark bitmaps with their
// shortcuts, and everything of the other build.
TEST_F(UninstallTest, AnUninstallationLeavesWhatTheOtherBuildsPrinterShares) {
    struct Build {
        int build;
        const char* program;
        const char* runValue;
        const char* shortcut;
        const char* printer;
    };
    const Build usbBuild{setup::kUsbBuild, "TZ9050LB_PSM.EXE", "TZ9050LBPrinterState", "TZ9050LB状态监视.lnk",
                         "TZ9050LB"};
    const Build networkBuild{setup::kNetworkBuild, "TZ9050LB_NET_PSM.EXE", "TZ9050LB_NETPrinterState",
                             "TZ9050LB_NET状态监视.lnk", "TZ9050LB_NET"};
    const struct {
        const Build& removed;
        const Build& stays;
        const char* defaultPrinter;  // nullptr: not ours to say
    } rows[] = {
        {networkBuild, usbBuild, "TZ9050LB"},
        {usbBuild, networkBuild, nullptr},
    };
    const std::vector<std::string> shared = {
        "WaterMarkA4.bmp",   "WaterMarkA4_1200.bmp",   "WaterMarkB5.bmp", "WaterMarkB5_1200.bmp",
        "WaterMarkC16K.bmp", "WaterMarkC16K_1200.bmp", setup::Ansi("TZ9050LB_使用说明书.pdf")};
    const std::string group = kStartMenuGroup;
    const std::string manualLink = group + "\\" + setup::Ansi("TZ9050LB_使用说明书.pdf.lnk");
    const auto installerOf = [&](const Build& b) -> setup::CPrintDriver& {
        return b.build == setup::kUsbBuild ? usb : network;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("first removed: ") + row.removed.printer);
        ASSERT_EQ(InstallUsb(), 0);
        setup::InstallBoth = true;
        ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);

        ASSERT_EQ(installerOf(row.removed).RunUninstall(row.removed.build), 0);
        for (const std::string& file : shared) EXPECT_TRUE(Exists(InProgramFolder(file))) << file;
        EXPECT_TRUE(Exists(manualLink));
        EXPECT_TRUE(Exists(group + "\\" + setup::Ansi(row.stays.shortcut)));
        EXPECT_FALSE(Exists(group + "\\" + setup::Ansi(row.removed.shortcut)));
        EXPECT_TRUE(Exists(InProgramFolder(row.stays.program)));
        EXPECT_FALSE(Exists(InProgramFolder(row.removed.program)));
        EXPECT_TRUE(Running(row.stays.program));
        EXPECT_FALSE(Running(row.removed.program));
        EXPECT_TRUE(HasRunValue(row.stays.runValue));
        EXPECT_FALSE(HasRunValue(row.removed.runValue));
        EXPECT_EQ(PrinterNames(), std::vector<std::string>{row.stays.printer});
        if (row.defaultPrinter != nullptr) {
            EXPECT_EQ(DefaultPrinter(), row.defaultPrinter);
        }

        // The last build removed takes the shared files and the group along.
        ASSERT_EQ(installerOf(row.stays).RunUninstall(row.stays.build), 0);
        for (const std::string& file : shared) EXPECT_FALSE(Exists(InProgramFolder(file))) << file;
        EXPECT_FALSE(Exists(group));
    }
}

TEST_F(UninstallTest, TheEndedMonitorsTrayIconsAreGoneEveryOneOfThem) {
    HWND window = CreateWindowExW(0, u"Static", u"icons", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const auto addIcon = [&](UINT id, const std::u16string& tip) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window;
        data.uID = id;
        data.uFlags = NIF_TIP;
        std::char_traits<char16_t>::copy(data.szTip, tip.c_str(), tip.size() + 1);
        ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    };
    const std::u16string monitorTip = u"TZ9050LB_NET状态监视";
    addIcon(1, u"Before");
    ASSERT_EQ(InstallNetwork(127, 0, 0, 1), 0);
    // The status monitor the installation started shows its own icon.
    ASSERT_TRUE(Eventually([&] { return Tips().size() == 2; }));
    ASSERT_EQ(Tips()[1], monitorTip);
    // More icons of that tip right behind it, then others.
    addIcon(2, monitorTip);
    addIcon(3, monitorTip);
    addIcon(4, u"TZ9050LB状态监视");
    addIcon(5, monitorTip);
    addIcon(6, u"After");

    ASSERT_EQ(network.RunUninstall(setup::kNetworkBuild), 0);
    EXPECT_FALSE(Running("TZ9050LB_NET_PSM.EXE"));
    EXPECT_EQ(Tips(), (std::vector<std::u16string>{u"Before", u"TZ9050LB状态监视", u"After"}));
    DestroyWindow(window);
}

}  // namespace
}  // namespace tz::test
