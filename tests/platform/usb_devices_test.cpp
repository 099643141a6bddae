// The machine's USB printer devices through the device-set calls and the
// device file calls: the kernel's printers over a fixture sysfs tree, the
// simulated printers of the machine root, the pipes of one connection, the
// bounded read and its cancel.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/devices/device_files.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/usb_devices.h"
#include "platform/machine/clock.h"
#include "platform/machine/events.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace tz::test {
namespace {

// The device path the device set reports for the simulated printer TZ9050LB. Tests open it
// directly or with a pipe name appended.
const std::string kPrinterPath = "\\\\?\\usb#vid_5b7e&pid_1201&mi_01#sim&tz9050lb#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// Creates the parent folders first so nested fixture paths can be written in one call. Its ASSERT
// ends only this helper, not the calling test.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(tz::machine::WriteFileAtomic(path, text));
}

// A listening socket standing for a simulated printer; accepts on request.
class FakePrinter {
public:
    // Registers the printer by writing its hardware ids into its simulated device folder. It then
    // listens on a Unix socket named port in that same folder. backlog bounds how many connections
    // can wait unaccepted, which FillBacklog relies on.
    FakePrinter(const std::string& name, const std::string& hardwareIds, int backlog = 8) {
        const std::string folder = tz::devices::SimulatedDeviceFolder(name);
        WriteText(folder + "/hardware_id", hardwareIds);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder + "/port";
        // The value-initialised address zeroes sun_path, so the path copied without its terminator
        // still ends in a zero.
        path.copy(address.sun_path, path.size());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, backlog), 0);
        path_ = path;
    }
    ~FakePrinter() {
        for (int c : connections_) ::close(c);
        for (int c : waiting_) ::close(c);
        ::close(fd_);
    }
    // Connects clients of its own until the backlog is full: the printer is
    // too busy to take another connection now.
    void FillBacklog() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, path_.size());
        for (int i = 0; i < 100; ++i) {
            // Non-blocking clients make connect fail with EAGAIN once the backlog is full, instead
            // of blocking. That failure is the expected way out of the loop, and 100 tries is only
            // a ceiling.
            const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(c, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                EXPECT_EQ(errno, EAGAIN);
                ::close(c);
                return;
            }
            // Kept open so they go on occupying the backlog until the printer is destroyed.
            waiting_.push_back(c);
        }
        ADD_FAILURE() << "the backlog never filled";
    }
    // Takes the connections made so far (the device search makes and drops
    // one for each look at the device).
    std::vector<int> Accept() {
        std::vector<int> made;
        pollfd p{fd_, POLLIN, 0};
        // Each poll waits up to 100 ms for a further pending connection, so the call returns once
        // none has come for 100 ms. Every accepted socket is also kept for the destructor to
        // close.
        while (::poll(&p, 1, 100) > 0) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) break;
            connections_.push_back(c);
            made.push_back(c);
        }
        return made;
    }
    // The one connection of those taken on which bytes arrive.
    int Talking(const std::vector<int>& made) {
        // Waits up to 200 ms on each connection in turn and peeks one byte, leaving it for the
        // test's own recv. Returns -1 when no connection has data.
        for (int c : made) {
            pollfd p{c, POLLIN, 0};
            char probe;
            if (::poll(&p, 1, 200) > 0 && ::recv(c, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 1) return c;
        }
        return -1;
    }

private:
    int fd_ = -1;
    std::string path_;
    std::vector<int> connections_;
    std::vector<int> waiting_;
};

// The USB printers that a process of its own finds present (args: the
// fixture's sysfs and /dev roots).
TZ_CHILD_PART(CountPresentUsbPrinters) {
    // Runs in its own process so the test can bound the search with a timeout. The count it
    // returns is what RunChild hands back.
    tz::devices::SetKernelRoots(args.at(0), args.at(1));
    return static_cast<int>(tz::devices::PresentUsbPrinters().size());
}

class UsbDevicesTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        sysfs_ = root() + "/sysfs";
        dev_ = root() + "/dev";
        // Points the kernel roots at the fixture folders under root(), so the search reads the
        // fixture's sysfs and /dev trees.
        tz::devices::SetKernelRoots(sysfs_, dev_);
    }
    void TearDown() override {
        // Resets the roots and the I/O timeout for later tests, then checks that every device set,
        // device handle and event the test opened was closed.
        tz::devices::SetKernelRoots("", "");
        tz::devices::SetIoTimeout(0);
        EXPECT_EQ(tz::devices::OpenDeviceSetCount(), 0);
        EXPECT_EQ(tz::devices::OpenDeviceCount(), 0);
        EXPECT_EQ(tz::events::OpenEventCount(), 0);
        MachineTest::TearDown();
    }
    // A kernel USB printer lp<n>: its interface below its USB device, and
    // its node unless `node` is false.
    void AddKernelPrinter(int n, const char* vendor, const char* product, const char* revision, const char* iface,
                          bool node = true) {
        // Lays out the USB device 1-n with its id files and the interface folder 1-n:1.iface below
        // it. For example, n 1 and iface 01 give usb1/1-1/1-1:1.01.
        const std::string device = sysfs_ + "/devices/usb1/1-" + std::to_string(n);
        const std::string interface = device + "/1-" + std::to_string(n) + ":1." + iface;
        WriteText(device + "/idVendor", std::string(vendor) + "\n");
        WriteText(device + "/idProduct", std::string(product) + "\n");
        WriteText(device + "/bcdDevice", std::string(revision) + "\n");
        WriteText(interface + "/bInterfaceNumber", std::string(iface) + "\n");
        const std::string entry = sysfs_ + "/class/usbmisc/lp" + std::to_string(n);
        std::filesystem::create_directories(entry);
        // The class entry links to the interface folder, while the vendor, product and revision
        // files lie in its parent, the device folder.
        std::filesystem::create_directory_symlink(interface, entry + "/device");
        if (node) WriteText(dev_ + "/usb/lp" + std::to_string(n), "");
    }

    struct Listed {
        std::vector<std::string> ids;
        std::string path;
    };
    // The device set as the status monitor's search walks it.
    static std::vector<Listed> ListDevices() {
        std::vector<Listed> listed;
        // DIGCF_DEVICEINTERFACE makes the GUID an interface class, and DIGCF_PRESENT keeps only
        // devices present now.
        HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        EXPECT_NE(set, INVALID_HANDLE_VALUE);
        // Walks the set by index until the call fails, which at the end of the set must be with
        // ERROR_NO_MORE_ITEMS.
        for (DWORD i = 0;; ++i) {
            SP_DEVINFO_DATA info{};
            info.cbSize = sizeof info;
            if (!SetupDiEnumDeviceInfo(set, i, &info)) {
                EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
                break;
            }
            Listed l;
            DWORD type = 0;
            DWORD needed = 0;
            // The first call has no buffer and only reports the size. needed then sizes the vector
            // that the second call fills.
            EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_HARDWAREID, &type, nullptr, 0, &needed));
            EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
            std::vector<BYTE> ids(needed);
            EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_HARDWAREID, &type, ids.data(), needed,
                                                          &needed));
            EXPECT_EQ(type, REG_MULTI_SZ);
            EXPECT_EQ(ids.back(), 0) << "the list ends with an empty string";
            // Splits the REG_MULTI_SZ list: each string ends in a zero byte, and an empty string
            // ends the list.
            for (const char* p = reinterpret_cast<const char*>(ids.data()); *p != 0; p += std::strlen(p) + 1)
                l.ids.emplace_back(p);

            SP_DEVICE_INTERFACE_DATA iface{};
            iface.cbSize = sizeof iface;
            // Each device has exactly one USB print interface: index 0 exists and index 1 does
            // not.
            EXPECT_TRUE(SetupDiEnumDeviceInterfaces(set, &info, &GUID_DEVINTERFACE_USBPRINT, 0, &iface));
            EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, &info, &GUID_DEVINTERFACE_USBPRINT, 1, &iface));
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
            EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &needed, nullptr));
            EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
            // The size query above sets needed. The detail is then fetched into a fixed 4096-byte
            // buffer, and needed is checked against the path returned: header offset, then path,
            // then terminator.
            std::vector<BYTE> buffer(4096);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, 4096, nullptr, nullptr));
            l.path = detail->DevicePath;
            EXPECT_EQ(needed, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + l.path.size() + 1);
            listed.push_back(l);
        }
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
        return listed;
    }

    std::string sysfs_;
    std::string dev_;
};

TEST_F(UsbDevicesTest, TheDeviceSetListsSimulatedThenKernelPrintersWithTheirIdsAndPaths) {
    AddKernelPrinter(1, "5b7e", "1201", "0001", "01");
    AddKernelPrinter(0, "5b7e", "0005", "0100", "00");
    AddKernelPrinter(2, "5b7e", "1201", "0001", "01", false);  // no node: not present
    FakePrinter simulated("TZ9050LB", "USB\\VID_5B7E&PID_1201&REV_0001&MI_01\nUSB\\VID_5B7E&PID_1201&MI_01\n");
    // A registered printer that does not listen is not present.
    WriteText(tz::devices::SimulatedDeviceFolder("Gone") + "/hardware_id", "USB\\VID_5B7E&PID_1201&REV_0001&MI_01\n");

    const auto listed = ListDevices();
    // Three are present: the simulated printer first, then the kernel printers lp0 and lp1 in
    // number order, though lp1 was added first. lp2, with no node, and Gone, which does not
    // listen, are left out.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].ids, (std::vector<std::string>{"USB\\VID_5B7E&PID_1201&REV_0001&MI_01",
                                                        "USB\\VID_5B7E&PID_1201&MI_01"}));
    EXPECT_EQ(listed[0].path, kPrinterPath);
    // A kernel printer's ids come from its idVendor, idProduct, bcdDevice and interface number,
    // once with the revision and once without.
    EXPECT_EQ(listed[1].ids, (std::vector<std::string>{"USB\\VID_5B7E&PID_0005&REV_0100&MI_00",
                                                        "USB\\VID_5B7E&PID_0005&MI_00"}));
    EXPECT_EQ(listed[1].path, "\\\\?\\usb#vid_5b7e&pid_0005&mi_00#lp0#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    EXPECT_EQ(listed[2].ids[0], "USB\\VID_5B7E&PID_1201&REV_0001&MI_01");
    EXPECT_EQ(listed[2].path, "\\\\?\\usb#vid_5b7e&pid_1201&mi_01#lp1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
}

TEST_F(UsbDevicesTest, DeviceSetCallsRefuseWhatWindowsRefuses) {
    const GUID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    // Without DIGCF_DEVICEINTERFACE a GUID is a setup class: a device set needs one, or DIGCF_ALLCLASSES.
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Without DIGCF_DEVICEINTERFACE the USB print GUID is read as a setup class, and the set still
    // opens.
    HDEVINFO noSuchClass = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_PRESENT);
    ASSERT_NE(noSuchClass, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA none{};
    none.cbSize = sizeof none;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(noSuchClass, 0, &none)) << "no device has the interface class as its class";
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(noSuchClass));
    // An interface GUID no device has gives an empty set, not a failure.
    HDEVINFO empty = SetupDiGetClassDevsA(&other, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(empty, 0, &info));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    // A wrong cbSize gives ERROR_INVALID_USER_BUFFER instead of ERROR_NO_MORE_ITEMS, even on the
    // empty set.
    info.cbSize = 3;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(empty, 0, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(empty));
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(empty));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(UsbDevicesTest, BothPipesShareOneConnectionAndTheReadPipeGetsTheReply) {
    FakePrinter printer("TZ9050LB", "USB\\VID_5B7E&PID_1201&REV_0001&MI_01\n");
    // Widens each char to one unit, which is enough since the path is ASCII.
    const std::u16string path(kPrinterPath.begin(), kPrinterPath.end());
    HANDLE write = CreateFileW((path + u"\\PIPE00").c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    ASSERT_NE(write, INVALID_HANDLE_VALUE);
    HANDLE read = CreateFileW((path + u"\\PIPE01").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(read, INVALID_HANDLE_VALUE);
    // The event is manual-reset and created signalled. The overlapped ReadFile resets it when it
    // starts, so the wait below succeeds only once the read completes.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);

    DWORD written = 0;
    ASSERT_TRUE(WriteFile(write, "Status?", 7, &written, nullptr));
    EXPECT_EQ(written, 7u);
    // Connections are taken only after the write, and others may have been made and dropped on the
    // way, so Talking picks the one the bytes came in on.
    const std::vector<int> made = printer.Accept();
    const int connection = printer.Talking(made);
    ASSERT_GE(connection, 0);
    char request[16] = {};
    EXPECT_EQ(::recv(connection, request, sizeof request, 0), 7);
    EXPECT_STREQ(request, "Status?");
    // No other accepted connection carries data, so the read pipe added no second live connection.
    const int talking = static_cast<int>(std::count_if(made.begin(), made.end(), [&](int c) {
        char b;
        return c != connection && ::recv(c, &b, 1, MSG_DONTWAIT) > 0;
    }));
    EXPECT_EQ(talking, 0) << "the write pipe and the read pipe are one connection";

    // The reply is queued before the read is issued, so the read may finish at once or pend.
    ASSERT_EQ(::send(connection, "1,Ready,State=Idle;", 19, 0), 19);
    char reply[512] = {};
    OVERLAPPED ov{};
    ov.hEvent = event;
    DWORD got = 0;
    // A read that finishes at once returns TRUE. Otherwise it must pend, and either way the event
    // and InternalHigh give the result.
    if (!ReadFile(read, reply, sizeof reply, &got, &ov)) {
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    }
    EXPECT_EQ(WaitForSingleObject(event, 100), WAIT_OBJECT_0);
    EXPECT_STREQ(reply, "1,Ready,State=Idle;");
    EXPECT_EQ(ov.InternalHigh, 19u);

    // Writing on the read pipe and reading on the write pipe are refused.
    EXPECT_FALSE(WriteFile(read, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(write));
    EXPECT_TRUE(CloseHandle(read));
    EXPECT_TRUE(CloseHandle(event));
    // The last close ends the connection.
    char b;
    // A recv of 0 is end of stream, seen on the printer side once both handles are closed.
    EXPECT_EQ(::recv(connection, &b, 1, 0), 0);
}

TEST_F(UsbDevicesTest, AReadWithoutReplyTimesOutOnTheClockAndIsCancelled) {
    FakePrinter printer("TZ9050LB", "USB\\VID_5B7E&PID_1201&REV_0001&MI_01\n");
    const std::u16string path(kPrinterPath.begin(), kPrinterPath.end());
    HANDLE read = CreateFileW((path + u"\\PIPE01").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(read, INVALID_HANDLE_VALUE);
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // Switches to the virtual clock with the tick count at 1000, so the waits below advance it
    // instead of real time.
    tz::clock::UseVirtual({{2026, 1, 4, 1, 8, 0, 0, 0}, 1000});
    char reply[512];
    std::memset(reply, 0, sizeof reply);
    OVERLAPPED ov{};
    ov.hEvent = event;
    // No count pointer is needed with an OVERLAPPED. Nothing has been sent, so the read pends.
    EXPECT_FALSE(ReadFile(read, reply, sizeof reply, nullptr, &ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(WaitForSingleObject(event, 100), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 1100u) << "the wait took its 100 ms on the virtual clock";
    // CancelIo ends the pending read. The event is then reset by hand, so a later signal could
    // only come from new I/O.
    EXPECT_TRUE(CancelIo(read));
    EXPECT_TRUE(ResetEvent(event));

    // A reply that comes after the cancel is not read into the buffer.
    const std::vector<int> made = printer.Accept();
    // Sent on every accepted connection, since it does not matter which one serves the read.
    // MSG_NOSIGNAL avoids SIGPIPE on a connection already closed.
    for (int c : made) ::send(c, "late;", 5, MSG_NOSIGNAL);
    EXPECT_EQ(WaitForSingleObject(event, 100), WAIT_TIMEOUT);
    // reply was zeroed before the read, so a zero first byte shows nothing reached it.
    EXPECT_EQ(reply[0], 0);
    tz::clock::UseReal();
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED) << "no wait without a bound";
    EXPECT_TRUE(CloseHandle(read));
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(UsbDevicesTest, AKernelPrinterIsItsNodeAndAMissingDeviceDoesNotOpen) {
    AddKernelPrinter(0, "5b7e", "1201", "0001", "01");
    const std::u16string path = u"\\\\?\\USB#VID_5B7E&PID_1201&MI_01#LP0#{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
    HANDLE device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE) << "device paths compare without regard to case";
    DWORD written = 0;
    // The fixture node is a plain file under dev_, so the bytes written are read back from it
    // below.
    EXPECT_TRUE(WriteFile(device, "Event=EndOfPage;", 16, &written, nullptr));
    // A node that is no printer answers no device id.
    char id[256];
    // returned starts non-zero, so the check below shows the failed call set it to 0.
    DWORD returned = 7;
    EXPECT_FALSE(DeviceIoControl(device, IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, id, sizeof id, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(CloseHandle(device));
    std::string node;
    ASSERT_TRUE(tz::machine::ReadWholeFile(dev_ + "/usb/lp0", node));
    EXPECT_EQ(node, "Event=EndOfPage;");

    EXPECT_EQ(CreateFileW((path.substr(0, 40) + u"#LP9#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}").c_str(), GENERIC_WRITE,
                          0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace tz::test

namespace tz::test {
namespace {

// A printer too busy to take a connection (its backlog full): the device
// search lists it without waiting for it, and an open waits, within the
// device timeout, until the printer takes the connection.
TEST_F(UsbDevicesTest, ABusyPrinterIsListedAtOnceAndOpenedWhenItTakesTheConnection) {
    // A backlog of 1 lets FillBacklog fill the queue with few clients.
    FakePrinter printer("TZ9050LB", "USB\\VID_5B7E&PID_1201&REV_0001&MI_01\n", 1);
    printer.FillBacklog();
    // A search that waited for the printer would take the device timeout
    // (30 s there): half of it is room enough for the search and the start
    // of the process.
    EXPECT_EQ(RunChild("CountPresentUsbPrinters", {sysfs_, dev_}, std::chrono::seconds(15)), 1)
        << "the search ends, and the printer is there";

    // The open's timeout is set to 5000, while the helper starts accepting only after 300 ms. The
    // open therefore has to wait for the printer instead of failing at once.
    tz::devices::SetIoTimeout(5000);
    auto taken = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return printer.Accept().size();
    });
    const std::u16string path(kPrinterPath.begin(), kPrinterPath.end());
    HANDLE device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
    // get() also waits for the helper to finish, so it is done before the printer is destroyed.
    EXPECT_GT(taken.get(), 0u);
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
}

}  // namespace
}  // namespace tz::test
