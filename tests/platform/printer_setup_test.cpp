// Adding and deleting printers and the default printer, through the
// Windows calls: what AddPrinter refuses, when DeletePrinter waits for the
// printer's handles and jobs, and where the default printer is kept.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/base/base.h"
#include "platform/provision/provision.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/local_ports.h"
#include "platform/spooler/printing.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace tz::test {
namespace {

// The x64 driver directory, where SetUp puts the driver's files.
constexpr char16_t kX64[] = u"C:\\Windows\\system32\\spool\\drivers\\x64";

// A PRINTER_INFO_2W whose strings it keeps.
struct PrinterInfo {
    // The defaults make a valid printer on the fixture's driver and port. Tests change only the
    // field under test.
    std::u16string name = u"Office";
    std::u16string driver = u"TZ9050LB";
    std::u16string port = u"USB001";
    std::u16string comment = u"second floor";
    std::u16string processor = u"winprint";  // empty: null
    std::u16string datatype;                 // empty: null
    PRINTER_INFO_2W info{};

    // Rebuilds info on every call, so the pointers always refer to the current strings. The
    // PrinterInfo and its strings must stay unchanged until the call that uses the result.
    LPBYTE Get() {
        info = PRINTER_INFO_2W{};
        info.pPrinterName = name.data();
        info.pDriverName = driver.data();
        info.pPortName = port.data();
        info.pComment = comment.data();
        // An empty processor or datatype is passed as a null pointer, so the "no print processor"
        // case can be expressed.
        info.pPrintProcessor = processor.empty() ? nullptr : processor.data();
        info.pDatatype = datatype.empty() ? nullptr : datatype.data();
        return reinterpret_cast<LPBYTE>(&info);
    }
};

// The names from the spooler's own store. Unlike Listed, these include printers that are pending
// deletion.
std::vector<std::u16string> StoredNames() {
    std::vector<std::u16string> names;
    for (const auto& p : tz::spooler::Printers()) names.push_back(p.name);
    return names;
}

// Another process of the machine with a handle on the printer "Office":
// it tells whether it opened it ('1' or '0'), and closes it when the test
// tells it to (0 when the close worked), unless it is ended first.
TZ_CHILD_PART(HoldOffice) {
    std::u16string name = u"Office";
    HANDLE mine = nullptr;
    // '1' is sent only if the open succeeded. A failed open leaves mine null, and the child then
    // exits with 1.
    TellTest(OpenPrinterW(name.data(), &mine, nullptr) ? '1' : '0');
    // Blocks until the test sends its byte, so the handle stays open exactly until then.
    HearTest();
    return mine != nullptr && ClosePrinter(mine) ? 0 : 1;
}

class PrinterSetupTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        // A driver without a monitor, of files that are never loaded here.
        for (const char16_t* f : {u"A.DLL", u"B.DAT", u"C.DLL"}) WriteMachineFile(std::u16string(kX64) + u"\\" + f, "x");
        std::u16string name = u"TZ9050LB", driver = std::u16string(kX64) + u"\\A.DLL",
                       data = std::u16string(kX64) + u"\\B.DAT", config = std::u16string(kX64) + u"\\C.DLL";
        DRIVER_INFO_3W info{};
        info.cVersion = 3;
        info.pName = name.data();
        info.pDriverPath = driver.data();
        info.pDataFile = data.data();
        info.pConfigFile = config.data();
        // The driver every test's printers use, added without a monitor, so adding a printer loads
        // nothing.
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    }
    void TearDown() override {
        // Catches a handle left open by a test before the machine is torn down.
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 0) << "a test left a printer handle open";
        MachineTest::TearDown();
    }
    // The PrinterInfo is taken by value, so its strings outlive the AddPrinterW call. The caller
    // closes the returned handle.
    HANDLE Add(PrinterInfo info) {
        HANDLE h = AddPrinterW(nullptr, 2, info.Get());
        EXPECT_NE(h, nullptr) << GetLastError();
        return h;
    }
    // A copy, because OpenPrinterW takes a non-const name.
    HANDLE Open(const std::u16string& name) {
        std::u16string n = name;
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr)) << GetLastError();
        return h;
    }
    // The names EnumPrinters lists, through the two-call protocol.
    static std::vector<std::u16string> Listed() {
        DWORD needed = 0, returned = 0;
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
        std::vector<BYTE> buffer(needed);
        std::vector<std::u16string> names;
        // A zero size means there are no printers, and the second call is skipped.
        if (needed != 0 && !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned))
            return {u"<failed>"};
        for (DWORD i = 0; i < returned; ++i) {
            PRINTER_INFO_2W p;
            // Records are copied out of the byte buffer rather than used in place. Their string
            // pointers still point into the buffer, which is alive until the function returns.
            std::memcpy(&p, buffer.data() + i * sizeof p, sizeof p);
            names.push_back(p.pPrinterName);
        }
        return names;
    }
    // The returned record's strings point into the caller's buffer, so the buffer must outlive
    // every use of them.
    static PRINTER_INFO_2W Info(HANDLE h, std::vector<BYTE>& buffer) {
        DWORD needed = 0;
        GetPrinterW(h, 2, nullptr, 0, &needed);
        buffer.assign(needed, 0);
        PRINTER_INFO_2W info{};
        EXPECT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed)) << GetLastError();
        std::memcpy(&info, buffer.data(), sizeof info);
        return info;
    }
    static std::u16string Device() {
        WCHAR device[256] = {};
        GetProfileStringW(u"windows", u"device", u"<none>", device, 256);
        return device;
    }
};

TEST_F(PrinterSetupTest, AddPrinterRefusesWhatThePrinterCannotBe) {
    // "Office" exists first, so the last case can collide with it.
    HANDLE first = Add(PrinterInfo());
    ASSERT_TRUE(ClosePrinter(first));
    struct Case {
        const char* what;
        std::function<void(PrinterInfo&)> change;
        DWORD error;
    };
    const Case cases[] = {
        {"a driver that is not installed", [](PrinterInfo& p) { p.driver = u"Generic"; }, ERROR_UNKNOWN_PRINTER_DRIVER},
        {"another print processor", [](PrinterInfo& p) { p.processor = u"lpprint"; }, ERROR_UNKNOWN_PRINTPROCESSOR},
        {"no print processor", [](PrinterInfo& p) { p.processor.clear(); }, ERROR_UNKNOWN_PRINTPROCESSOR},
        {"a datatype winprint does not print here", [](PrinterInfo& p) { p.datatype = u"NT EMF 1.008"; },
         ERROR_INVALID_DATATYPE},
        {"a parallel port", [](PrinterInfo& p) { p.port = u"LPT1:"; }, ERROR_UNKNOWN_PORT},
        {"USB port 0", [](PrinterInfo& p) { p.port = u"USB000"; }, ERROR_UNKNOWN_PORT},
        {"a file path as port", [](PrinterInfo& p) { p.port = u"C:\\out\\job.prn"; }, ERROR_UNKNOWN_PORT},
        {"not quite an address", [](PrinterInfo& p) { p.port = u"192.168.1"; }, ERROR_UNKNOWN_PORT},
        {"a name with a comma", [](PrinterInfo& p) { p.name = u"Office, 2nd"; }, ERROR_INVALID_PRINTER_NAME},
        {"a name with a backslash", [](PrinterInfo& p) { p.name = u"Office\\2nd"; }, ERROR_INVALID_PRINTER_NAME},
        {"a name taken, spelt otherwise", [](PrinterInfo& p) { p.name = u"OFFICE"; }, ERROR_PRINTER_ALREADY_EXISTS},
    };
    // Each case starts from valid fields named "Another" and changes one of them, so that one
    // change is the only reason for the refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterInfo p;
        p.name = u"Another";
        c.change(p);
        // Cleared first, so an error left by an earlier call cannot pass for the expected one.
        SetLastError(0);
        EXPECT_EQ(AddPrinterW(nullptr, 2, p.Get()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        // A refused printer leaves the store exactly as it was, with only "Office".
        EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"Office"});
    }
    PrinterInfo p;
    // Only level 2 is accepted for adding.
    EXPECT_EQ(AddPrinterW(nullptr, 1, p.Get()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);

    // The ports a printer can have; the handle answers for the printer.
    const char16_t* ports[] = {u"USB012", u"192.168.0.100", u"FILE:"};
    for (const char16_t* port : ports) {
        PrinterInfo q;
        q.name = std::u16string(u"On ") + port;
        q.port = port;
        // The driver and processor are given in other cases and matched without regard to case.
        // Reading them back gives the installed spelling.
        q.driver = u"tz9050lb";
        q.processor = u"WinPrint";
        // "RAW" is accepted where the EMF datatype in the refusals above was not.
        q.datatype = u"RAW";
        HANDLE h = Add(q);
        std::vector<BYTE> buffer;
        const PRINTER_INFO_2W info = Info(h, buffer);
        EXPECT_EQ(std::u16string(info.pPrinterName), q.name);
        EXPECT_EQ(std::u16string(info.pPortName), port);
        EXPECT_EQ(std::u16string(info.pDriverName), u"TZ9050LB") << "the driver as installed";
        EXPECT_EQ(std::u16string(info.pComment), u"second floor");
        EXPECT_EQ(std::u16string(info.pPrintProcessor), u"winprint");
        // A new printer has status 0, with no pending deletion bit set.
        EXPECT_EQ(info.Status, 0u);
        EXPECT_TRUE(ClosePrinter(h));
    }
}

TEST_F(PrinterSetupTest, APrinterInUseIsDeletedWithItsLastHandleOrJob) {
    struct Case {
        const char* what;
        bool otherHandle;
        bool job;
    };
    const Case cases[] = {
        {"another handle open", true, false},
        {"a job queued", false, true},
        {"both", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE deleting = Add(PrinterInfo());
        // The second handle, the queued job, or both, is what keeps the printer alive after
        // DeletePrinter.
        HANDLE other = c.otherHandle ? Open(u"Office") : nullptr;
        // The job is added straight to the spooler's store. 0 stands for no job in the cases
        // without one.
        const DWORD job = c.job ? tz::spooler::AddJob(u"Office", tz::spooler::JobRecord{}) : 0;
        ASSERT_TRUE(DeletePrinter(deleting)) << GetLastError();

        // Pending: still there for its handles, for nobody else.
        std::vector<BYTE> buffer;
        // Still readable through a handle it already had, with the pending deletion bit set.
        EXPECT_EQ(Info(deleting, buffer).Status & PRINTER_STATUS_PENDING_DELETION, PRINTER_STATUS_PENDING_DELETION);
        // Already gone from the listing and from opening by name, while it is still in the store.
        EXPECT_EQ(Listed(), std::vector<std::u16string>{});
        std::u16string name = u"Office";
        HANDLE again = nullptr;
        EXPECT_FALSE(OpenPrinterW(name.data(), &again, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
        std::u16string document = u"late";
        DOC_INFO_1W doc{document.data(), nullptr, nullptr};
        // StartDocPrinterW returns 0 for a refusal, here with ERROR_PRINTER_DELETED.
        EXPECT_EQ(StartDocPrinterW(deleting, 1, reinterpret_cast<LPBYTE>(&doc)), 0u) << "no new job";
        EXPECT_EQ(GetLastError(), ERROR_PRINTER_DELETED);
        // The name stays taken while the deletion is pending.
        EXPECT_EQ(AddPrinterW(nullptr, 2, PrinterInfo().Get()), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
        EXPECT_TRUE(DeletePrinter(deleting)) << "deleting it again changes nothing";

        EXPECT_TRUE(ClosePrinter(deleting));
        // Closing the deleting handle alone does not remove the printer while another handle or a
        // job is left.
        EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"Office"}) << "its other handle or job holds it";
        if (other != nullptr) {
            EXPECT_TRUE(ClosePrinter(other));
        }
        if (c.job) {
            EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"Office"}) << "its job holds it";
            EXPECT_TRUE(tz::spooler::RemoveJob(u"Office", job));
        }
        // After the last holder is gone, the printer leaves the store.
        EXPECT_EQ(StoredNames(), std::vector<std::u16string>{});
    }

    // A name as long as a printer's may be, in characters of three bytes.
    PrinterInfo longName;
    // 219 copies of one character plus "1", 220 characters in all. The second name differs only in
    // its last character, so a comparison that stops short of the end would confuse the two.
    longName.name = std::u16string(219, u'打') + u"1";
    HANDLE first = Add(longName);
    PrinterInfo similar = longName;
    similar.name.back() = u'2';
    HANDLE second = Add(similar);
    // A second handle on the first name only.
    HANDLE reopened = Open(longName.name);
    EXPECT_TRUE(DeletePrinter(first));
    EXPECT_TRUE(DeletePrinter(second)) << "no other handle on the name that differs at its end";
    // The second printer goes at once because nothing else holds it. The first waits for its
    // reopened handle.
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{longName.name});
    EXPECT_TRUE(ClosePrinter(first));
    EXPECT_TRUE(ClosePrinter(second));
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{longName.name});
    EXPECT_TRUE(ClosePrinter(reopened));
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{});

    // Unused, it goes at once; its handle is still to be closed.
    HANDLE alone = Add(PrinterInfo());
    EXPECT_TRUE(DeletePrinter(alone));
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{});
    EXPECT_TRUE(ClosePrinter(alone));
    HANDLE server = nullptr;
    // A null name opens the server handle, which names no printer.
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    EXPECT_FALSE(DeletePrinter(server));
    // The server handle cannot be deleted.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(ClosePrinter(server));
}

// The handles of another process count as on Windows: the printer waits
// for them, and goes with the last one.
TEST_F(PrinterSetupTest, AHandleOfAnotherProcessHoldsThePrinterUntilItIsClosed) {
    ASSERT_TRUE(ClosePrinter(Add(PrinterInfo())));
    // Starts the child and waits until it reports its open. '1' means its handle is on "Office"
    // before the test deletes the printer.
    Child other("HoldOffice");
    ASSERT_EQ(other.Hear(), '1');
    HANDLE h = Open(u"Office");
    EXPECT_TRUE(DeletePrinter(h));
    EXPECT_TRUE(ClosePrinter(h));
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"Office"}) << "pending while the other process has it";
    // Any byte lets the child close its handle. Its exit code 0 shows that the close worked.
    ASSERT_TRUE(other.Tell('g'));
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{}) << "the other process's close took it along";
}

TEST_F(PrinterSetupTest, ThePrinterOfAnEndedProcessGoesAtTheNextListing) {
    ASSERT_TRUE(ClosePrinter(Add(PrinterInfo())));
    Child other("HoldOffice");
    ASSERT_EQ(other.Hear(), '1');
    HANDLE h = Open(u"Office");
    EXPECT_TRUE(DeletePrinter(h));
    EXPECT_TRUE(ClosePrinter(h));
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"Office"});
    // The child ends without closing its handle.
    other.Kill();  // its handle never closed
    // Listing notices that the holder has ended and drops the printer, so the store is empty right
    // after.
    EXPECT_EQ(Listed(), std::vector<std::u16string>{});
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{});
}

TEST_F(PrinterSetupTest, TheDefaultPrinterIsKeptInWinIni) {
    DWORD size = 100;
    // With no printers at all, there is no default to report.
    EXPECT_FALSE(GetDefaultPrinterW(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A null name sets the first printer, and there is none.
    EXPECT_FALSE(SetDefaultPrinterW(nullptr)) << "no printer to be the first";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);

    PrinterInfo office;
    ASSERT_TRUE(ClosePrinter(Add(office)));
    PrinterInfo label;
    label.name = u"标签打印机";
    label.port = u"USB002";
    ASSERT_TRUE(ClosePrinter(Add(label)));

    // An unknown name is refused, and the profile is not touched.
    EXPECT_FALSE(SetDefaultPrinterW(u"Nobody"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(Device(), u"<none>");
    ASSERT_TRUE(SetDefaultPrinterW(u"标签打印机"));
    // The profile entry is the name, "winspool" and the printer's port, separated by commas.
    EXPECT_EQ(Device(), u"标签打印机,winspool,USB002");

    // The size in characters, the terminator counted; too small asks for it.
    struct Case {
        bool buffer;
        DWORD size;
        BOOL ok;
        DWORD error;
    };
    // The name is 5 characters, and 6 with its terminator. A null buffer or a size of 5 is
    // refused, a size of 6 succeeds, and n always comes back as 6.
    for (const Case& c : {Case{false, 100, FALSE, ERROR_INSUFFICIENT_BUFFER}, Case{true, 5, FALSE, ERROR_INSUFFICIENT_BUFFER},
                          Case{true, 6, TRUE, 0}}) {
        // The '?' sentinel at the start shows whether a refused call wrote anything.
        WCHAR name[16] = {u'?'};
        DWORD n = c.size;
        SetLastError(0);
        EXPECT_EQ(GetDefaultPrinterW(c.buffer ? name : nullptr, &n), c.ok);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(n, 6u);
        if (c.ok) {
            EXPECT_EQ(std::u16string(name), u"标签打印机");
        } else {
            EXPECT_EQ(name[0], u'?') << "nothing written";
        }
    }
    // The A form counts bytes of code page 936: two a character.
    char narrow[16] = {};
    DWORD bytes = 10;
    EXPECT_FALSE(GetDefaultPrinterA(narrow, &bytes));
    // In code page 936 the 5 characters take 10 bytes, plus 1 for the terminator, giving 11. The
    // refused call reports 11, and the retry uses that value.
    EXPECT_EQ(bytes, 11u);
    ASSERT_TRUE(GetDefaultPrinterA(narrow, &bytes));
    EXPECT_EQ(narrow, tz::text::Utf16ToCp936(u"标签打印机"));
    // Found without regard to case, and stored in the printer's own spelling.
    ASSERT_TRUE(SetDefaultPrinterA("office"));
    EXPECT_EQ(Device(), u"Office,winspool,USB001") << "the printer's own spelling";

    // Null or empty: the first printer.
    ASSERT_TRUE(SetDefaultPrinterW(u"标签打印机"));
    // An empty name and a null name both choose the first printer. The default is reset before
    // each, so the change is visible.
    ASSERT_TRUE(SetDefaultPrinterW(u""));
    EXPECT_EQ(Device(), u"Office,winspool,USB001");
    ASSERT_TRUE(SetDefaultPrinterW(u"标签打印机"));
    ASSERT_TRUE(SetDefaultPrinterA(nullptr));
    EXPECT_EQ(Device(), u"Office,winspool,USB001");

    // The default printer deleted: none is the default.
    HANDLE h = Open(u"Office");
    ASSERT_TRUE(DeletePrinter(h));
    ASSERT_TRUE(ClosePrinter(h));
    size = 100;
    EXPECT_FALSE(GetDefaultPrinterW(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PrinterSetupTest, TheAFormsSpeakCodePage936) {
    // The name is 3 characters, which take 2 bytes each in code page 936.
    std::string name = tz::text::Utf16ToCp936(u"办公室"), port = "192.168.0.100", driver = "TZ9050LB",
                processor = "winprint";
    PRINTER_INFO_2A info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pPrintProcessor = processor.data();
    // The A form converts the strings from code page 936, so the store holds the name in UTF-16.
    HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(added, nullptr) << GetLastError();
    EXPECT_TRUE(ClosePrinter(added));
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"办公室"});

    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA(name.data(), &h, nullptr)) << GetLastError();
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterA(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Records, then the name (7 bytes), port, driver, comment, processor, "RAW".
    EXPECT_EQ(needed, sizeof(PRINTER_INFO_2A) + 7 + 14 + 9 + 1 + 9 + 4);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterA(h, 2, buffer.data(), needed, &needed));
    PRINTER_INFO_2A got;
    std::memcpy(&got, buffer.data(), sizeof got);
    EXPECT_EQ(std::string(got.pPrinterName), name);
    EXPECT_EQ(std::string(got.pPortName), port);
    // No datatype was given, so "RAW" is reported.
    EXPECT_EQ(std::string(got.pDatatype), "RAW");
    // Level 5 is refused on this handle.
    EXPECT_FALSE(GetPrinterA(h, 5, buffer.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    EXPECT_TRUE(ClosePrinter(h));

    DWORD returned = 0;
    // A size query with no buffer, then the real call. With one printer, its record is at the
    // start of the buffer.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    buffer.assign(needed, 0);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 1u);
    std::memcpy(&got, buffer.data(), sizeof got);
    EXPECT_EQ(std::string(got.pPrinterName), name);

    char directory[MAX_PATH];
    // Ten bytes are too few. The size reported is the x64 directory's length plus the terminator,
    // in bytes.
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), 10, &needed) == FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, std::strlen("C:\\Windows\\system32\\spool\\drivers\\x64") + 1);
    // Another environment maps to its own folder under the drivers directory.
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>("Windows NT x86"), 1,
                                           reinterpret_cast<LPBYTE>(directory), sizeof directory, &needed));
    EXPECT_STREQ(directory, "C:\\Windows\\system32\\spool\\drivers\\W32X86");
}


// The Local Port monitor's handle, as the network installation opens it.
HANDLE OpenLocalPortMonitor(DWORD access = SERVER_ACCESS_ADMINISTER) {
    // Administer access by default, which adding and deleting ports need. The caller closes the
    // handle.
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
    // A mutable array, because OpenPrinterA takes a non-const name.
    char name[] = ",XcvMonitor Local Port";
    HANDLE monitor = nullptr;
    EXPECT_TRUE(OpenPrinterA(name, &monitor, &defaults)) << GetLastError();
    return monitor;
}

// A monitor command on a port name given as UTF-16 with its terminator;
// the call's answer and the monitor's status.
struct XcvAnswer {
    BOOL ok;
    DWORD status;
};
XcvAnswer PortCommand(HANDLE monitor, const char16_t* command, const std::u16string& port) {
    // Both outputs are preset to values the call must overwrite, so the checks below show that it
    // wrote them.
    DWORD needed = 7, status = 0xDEAD;
    std::u16string input = port;
    const BOOL ok = XcvDataW(monitor, command, reinterpret_cast<PBYTE>(input.data()),
                             static_cast<DWORD>((input.size() + 1) * sizeof(char16_t)), nullptr, 0, &needed, &status);
    if (ok) {
        // A successful call sets needed to 0, because no command returns data.
        EXPECT_EQ(needed, 0u) << "no command answers data";
    }
    // ok reports whether the call reached the monitor. The command's own result is in status.
    return {ok, status};
}

// Another process of the machine, through its own monitor handle, finds
// 192.168.0.100 there and adds 10.1.1.1: 0 when both answers are so.
TZ_CHILD_PART(AddPortsElsewhere) {
    HANDLE m = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    std::u16string name = u",XcvMonitor local port";
    // The monitor's name in another case is accepted. The chain stops at the first answer that is
    // not as expected, and returns 1.
    const bool ok = OpenPrinterW(name.data(), &m, &defaults) &&
                    PortCommand(m, u"AddPort", u"192.168.0.100").status == ERROR_ALREADY_EXISTS &&
                    PortCommand(m, u"AddPort", u"10.1.1.1").status == ERROR_SUCCESS && ClosePrinter(m);
    return ok ? 0 : 1;
}

TEST_F(PrinterSetupTest, TheLocalPortMonitorAddsAndDeletesItsPorts) {
    HANDLE monitor = OpenLocalPortMonitor();
    ASSERT_NE(monitor, nullptr);
    struct Step {
        const char* what;
        const char16_t* command;
        std::u16string port;
        DWORD status;
    };
    // The steps build on one another: later steps expect the ports that earlier steps added or
    // deleted.
    const Step steps[] = {
        {"a new port", u"AddPort", u"192.168.0.100", ERROR_SUCCESS},
        {"a port named as a file", u"AddPort", u"C:\\out\\labels.prn", ERROR_SUCCESS},
        {"the same port again", u"AddPort", u"192.168.0.100", ERROR_ALREADY_EXISTS},
        {"spelt otherwise", u"AddPort", u"c:\\OUT\\labels.prn", ERROR_ALREADY_EXISTS},
        {"the monitor's own port", u"AddPort", u"file:", ERROR_ALREADY_EXISTS},
        {"an empty name", u"AddPort", u"", ERROR_INVALID_PARAMETER},
        {"a comma, which separates a printer's ports", u"AddPort", u"a,b", ERROR_INVALID_PARAMETER},
        {"a blank at the end", u"AddPort", u"10.0.0.1 ", ERROR_INVALID_PARAMETER},
        {"a control character", u"AddPort", u"10.0.0.1\t", ERROR_INVALID_PARAMETER},
        {"longer than a path", u"AddPort", std::u16string(260, u'p'), ERROR_INVALID_PARAMETER},
        {"as long as a path may be", u"AddPort", std::u16string(259, u'p'), ERROR_SUCCESS},
        {"a port it does not have", u"DeletePort", u"10.9.9.9", ERROR_UNKNOWN_PORT},
        {"the monitor's own port, which stays", u"DeletePort", u"FILE:", ERROR_ACCESS_DENIED},
        {"a port it has", u"DeletePort", u"C:\\OUT\\LABELS.PRN", ERROR_SUCCESS},
        {"that port again", u"DeletePort", u"C:\\out\\labels.prn", ERROR_UNKNOWN_PORT},
        {"a command it does not know", u"ConfigurePort", u"192.168.0.100", ERROR_INVALID_PARAMETER},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const XcvAnswer answer = PortCommand(monitor, s.command, s.port);
        // Refusals come back as a status with the call itself succeeding. A FALSE result means the
        // monitor was never reached.
        EXPECT_TRUE(answer.ok) << "the monitor was reached: " << GetLastError();
        EXPECT_EQ(answer.status, s.status);
    }
    // The file port was deleted again, so two ports remain, in the order they were added.
    EXPECT_EQ(tz::spooler::LocalPorts(), (std::vector<std::u16string>{u"192.168.0.100", std::u16string(259, u'p')}));

    // The store is the machine's: a person can read it, and another process
    // sees the ports.
    std::string stored;
    // The store is an INI file under the spool folder, with one section per port.
    ASSERT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(u"C:\\Windows\\system32\\spool\\ports.ini"), stored));
    EXPECT_NE(stored.find("[192.168.0.100]"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Monitor=Local Port"), std::string::npos) << stored;
    EXPECT_EQ(RunChild("AddPortsElsewhere"), 0);
    // The port the child added is listed last, after the ports added in this process.
    EXPECT_EQ(tz::spooler::LocalPorts().back(), u"10.1.1.1");

    // An input without its terminator names no port.
    const char16_t unterminated[] = {u'1', u'.', u'2'};
    DWORD needed = 0, status2 = 0;
    EXPECT_TRUE(XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(const_cast<char16_t*>(unterminated)),
                         sizeof unterminated, nullptr, 0, &needed, &status2));
    EXPECT_EQ(status2, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ClosePrinter(monitor));
}

TEST_F(PrinterSetupTest, TheMonitorHandleIsOpenedOnTheLocalPortMonitorAlone) {
    struct Case {
        const char* name;
        DWORD error;  // 0: opened
    };
    const Case cases[] = {
        {",XcvMonitor Local Port", 0},
        {",XcvMonitor LOCAL PORT", 0},
        {",XcvMonitor Standard TCP/IP Port", ERROR_INVALID_PRINTER_NAME},
        {",XcvMonitor ", ERROR_INVALID_PRINTER_NAME},
        {",XcvPort USB001", ERROR_INVALID_PRINTER_NAME},
        {",Local Port", ERROR_INVALID_PRINTER_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        // Preset to a value other than null, so a failed open has to null the handle.
        HANDLE h = reinterpret_cast<HANDLE>(1);
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
        const BOOL ok = OpenPrinterA(name.data(), &h, &defaults);
        // The name match is case-insensitive and must be exactly the Local Port monitor. Other
        // monitors, an empty name and the port form are all refused.
        EXPECT_EQ(ok, c.error == 0);
        if (ok) {
            EXPECT_TRUE(ClosePrinter(h));
        } else {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(h, nullptr);
        }
    }

    // The monitor's handle is no printer's, and a printer's no monitor's.
    HANDLE monitor = OpenLocalPortMonitor();
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(monitor, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE printer = Add(PrinterInfo());
    HANDLE server = Open(u"");
    // The monitor command fails on a printer handle, a server handle and a null handle, and the
    // failure is the call's, not the monitor's.
    for (HANDLE other : {printer, server, static_cast<HANDLE>(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(PortCommand(other, u"AddPort", u"10.0.0.2").ok);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_TRUE(ClosePrinter(server));
    EXPECT_TRUE(ClosePrinter(printer));

    // Changing ports needs the administer right.
    HANDLE looking = OpenLocalPortMonitor(0);
    EXPECT_EQ(PortCommand(looking, u"AddPort", u"10.0.0.2").status, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ClosePrinter(looking));
    HANDLE unasked = nullptr;
    std::u16string name = u",XcvMonitor Local Port";
    // With no defaults, the handle does not have administer access either.
    ASSERT_TRUE(OpenPrinterW(name.data(), &unasked, nullptr));
    EXPECT_EQ(PortCommand(unasked, u"DeletePort", u"10.0.0.2").status, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ClosePrinter(unasked));

    DWORD status = 0;
    // A null status pointer is refused before the monitor is reached.
    EXPECT_FALSE(XcvDataW(monitor, u"AddPort", nullptr, 0, nullptr, 0, &needed, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A null command is refused in the same way.
    EXPECT_FALSE(XcvDataW(monitor, nullptr, nullptr, 0, nullptr, 0, &needed, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The armed fault makes this XcvData call fail with ERROR_NOT_ENOUGH_MEMORY.
    tz::fault::Arm("XcvData", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(PortCommand(monitor, u"AddPort", u"10.0.0.2").ok);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // The store is still empty: every AddPort in this test was refused or failed.
    EXPECT_TRUE(tz::spooler::LocalPorts().empty()) << "the failed call added nothing";
    EXPECT_TRUE(ClosePrinter(monitor));
    EXPECT_FALSE(PortCommand(monitor, u"AddPort", u"10.0.0.2").ok) << "a closed handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A printer can be added on a port of the monitor; the port stays while a
// printer prints on it, one pending deletion too.
TEST_F(PrinterSetupTest, APrinterOnAMonitorsPortHoldsThePort) {
    HANDLE monitor = OpenLocalPortMonitor();
    PrinterInfo p;
    p.port = u"Labels";
    SetLastError(0);
    // An added port name is required before a printer can use it.
    EXPECT_EQ(AddPrinterW(nullptr, 2, p.Get()), nullptr) << "not a port yet";
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PORT);
    ASSERT_EQ(PortCommand(monitor, u"AddPort", u"Labels").status, ERROR_SUCCESS);
    // The port is matched without regard to case, both when the printer is added and in
    // DeletePort.
    p.port = u"LABELS";
    HANDLE printer = Add(p);
    ASSERT_NE(printer, nullptr);
    // ERROR_BUSY while a printer is on the port.
    EXPECT_EQ(PortCommand(monitor, u"DeletePort", u"labels").status, ERROR_BUSY);
    // The second handle keeps the deleted printer pending, and the printer keeps the port.
    HANDLE other = Open(u"Office");
    ASSERT_TRUE(DeletePrinter(printer));
    ASSERT_TRUE(ClosePrinter(printer));
    EXPECT_EQ(PortCommand(monitor, u"DeletePort", u"Labels").status, ERROR_BUSY) << "pending deletion";
    ASSERT_TRUE(ClosePrinter(other));
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{});
    // Once the last handle is closed, the printer is gone and the port can be deleted.
    EXPECT_EQ(PortCommand(monitor, u"DeletePort", u"Labels").status, ERROR_SUCCESS);
    EXPECT_TRUE(tz::spooler::LocalPorts().empty());
    EXPECT_TRUE(ClosePrinter(monitor));
}

// The uninstallation's order: cancel the printer's jobs through EnumJobsA
// and SetJobA, delete the printer, close its handle. The printer goes
// once its writer has stopped and the last handle is closed, in either
// order.
TEST_F(PrinterSetupTest, APrinterWhoseJobsAreCancelledGoesWithItsLastHandle) {
    for (const bool writerClosesFirst : {true, false}) {
        SCOPED_TRACE(writerClosesFirst ? "the writer closes first" : "the deleter closes first");
        HANDLE added = Add(PrinterInfo());
        ASSERT_TRUE(ClosePrinter(added));
        HANDLE writer = Open(u"Office");
        std::u16string document = u"labels";
        DOC_INFO_1W doc{document.data(), nullptr, nullptr};
        const DWORD job = StartDocPrinterW(writer, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(job, 0u) << GetLastError();
        DWORD written = 0;
        // Six bytes are written, without the array's terminator.
        char bytes[] = "^XA^XZ";
        ASSERT_TRUE(WritePrinter(writer, bytes, 6, &written));

        // Full access on a second handle, for cancelling the job and deleting the printer.
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        char name[] = "Office";
        HANDLE deleter = nullptr;
        ASSERT_TRUE(OpenPrinterA(name, &deleter, &defaults));
        DWORD needed = 0, count = 0;
        // First job 0 with a count of 0xFFFFFFFF asks for every job. The call without a buffer has
        // to fail with ERROR_INSUFFICIENT_BUFFER.
        EXPECT_FALSE(EnumJobsA(deleter, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &count));
        ASSERT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(EnumJobsA(deleter, 0, 0xFFFFFFFF, 1, buffer.data(), needed, &needed, &count));
        ASSERT_EQ(count, 1u);
        JOB_INFO_1A listed;
        std::memcpy(&listed, buffer.data(), sizeof listed);
        EXPECT_EQ(listed.JobId, job);
        // The job is cancelled through the job ID from the listing, and then the printer is
        // deleted.
        ASSERT_TRUE(SetJobA(deleter, listed.JobId, 0, nullptr, JOB_CONTROL_CANCEL));
        ASSERT_TRUE(DeletePrinter(deleter));

        const auto stopWriter = [&] {
            // The writer learns of the cancel at EndDocPrinter, which fails with
            // ERROR_PRINT_CANCELLED. Closing the writer's handle still works.
            EXPECT_FALSE(EndDocPrinter(writer));
            EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
            EXPECT_TRUE(ClosePrinter(writer));
        };
        if (writerClosesFirst) {
            stopWriter();
            EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"Office"}) << "the deleter's handle holds it";
            EXPECT_TRUE(ClosePrinter(deleter));
        } else {
            EXPECT_TRUE(ClosePrinter(deleter));
            EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"Office"}) << "the writer holds it";
            stopWriter();
        }
        // After both closes, in either order, the printer is out of the store and no job is left.
        EXPECT_EQ(StoredNames(), std::vector<std::u16string>{});
        EXPECT_TRUE(tz::spooler::Jobs(u"Office").empty());
    }
}

}  // namespace
}  // namespace tz::test
