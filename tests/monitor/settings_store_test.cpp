// The settings store: reply values by reply code into [DRVGET], [DRVSET] and
// the kept values; the status texts of [FW_MSG]; the paths of both files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "monitor/settings_store.h"
#include "monitor/status_table.h"
#include "platform/machine/files.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "tests/monitor/monitor_fixture.h"

namespace {

using namespace tz::monitor;

// Test base for the settings store: each case gives a raw printer reply, and the helper sends it
// down the same path the monitor uses, parsing first and then storing, so the file and the kept
// values can be checked afterwards.
class SettingsStoreTest : public tz::test::MonitorTest {
protected:
    // Builds a fresh ReplyList on every call, so StoreRecords gets only this reply's records, and
    // it goes through the same fake printer whose read counters the tests check later.
    void Store(const std::string& reply) {
        ReplyList list;
        ParseReply(list, reply.data(), reply.size());
        store->StoreRecords(list, printer);
    }
};

// Both files have fixed paths in the USB build. Building a SettingsStore must clear a read-only
// attribute that is already set on either file, and the store must then be able to write to the
// driver data file.
TEST_F(SettingsStoreTest, PathsOfBothFilesAndTheirAttributes) {
    EXPECT_EQ(store->SettingsFile(), "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT");
    EXPECT_EQ(store->DriverDataFile(), "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TZ9050LB_RES.DAT");

    // Installed read-only, both files are writable once the store exists.
    InstallDriverData();
    // Writing a key makes the settings file exist on disk. SetFileAttributesW fails on a missing
    // file, so without this the ASSERT below would stop the test.
    SetSetting("DRVSET", "TonerLow", "0");
    for (const std::string& path : {store->SettingsFile(), store->DriverDataFile()}) {
        // The path is held in code page 936, so it is converted to UTF-16 for the wide Windows
        // calls, and any non-ASCII characters in the path are kept.
        const std::u16string wide = tz::text::Cp936ToUtf16(path);
        ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // Only the new store's construction runs after the files are marked read-only. The mask test
    // below passes only if that construction removed FILE_ATTRIBUTE_READONLY from both paths.
    store = std::make_unique<SettingsStore>();
    for (const std::string& path : {store->SettingsFile(), store->DriverDataFile()})
        EXPECT_EQ(GetFileAttributesW(tz::text::Cp936ToUtf16(path).c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << path;
    // This write reaches the driver data file only if the file is writable. The expected ready
    // text on the next line shows that it did.
    store->WriteReadyRepeatText();
    EXPECT_EQ(DriverData("FW_MSG", "V_READYi1"), Gbk("打印机就绪"));
}

// One reply record and what it must leave behind. The raw text always goes to [DRVGET], and setKey
// is null for codes that write nothing to [DRVSET], which skips that check.
struct StoreCase {
    const char* reply;
    const char* getKey;  // [DRVGET]
    const char* getValue;
    const char* setKey;  // [DRVSET], or null
    const char* setValue;
};

// The [DRVGET] value is the text after "=", but [DRVSET] gets a number worked out from it.
// SleepMode matches "Off" and "off" alike, giving 0, while 15, 45 and 240 give 2, 1 and 7, and a
// record with no "=" gives 0. The offsets read a sign, a digit, a point and a digit as tenths:
// "-1.5" gives -15, "+0.5" gives 5, and "-1" gives -10 because the missing tenth counts as 0. Text
// that is not a number gives 0. For CommMode, [DRVGET] holds a number (High 1, Full 0) rather than
// the text.
TEST_F(SettingsStoreTest, ReplyValuesIntoTheFile) {
    const StoreCase cases[] = {
        {"200,Sleep,SleepMode=Off;", "SleepMode", "Off", "SleepMode", "0"},
        {"200,Sleep,SleepMode=off;", "SleepMode", "off", "SleepMode", "0"},
        {"200,Sleep,SleepMode=15;", "SleepMode", "15", "SleepMode", "2"},
        {"200,Sleep,SleepMode=45;", "SleepMode", "45", "SleepMode", "1"},
        {"200,Sleep,SleepMode=240;", "SleepMode", "240", "SleepMode", "7"},
        {"200,Sleep,SleepMode;", "SleepMode", "", "SleepMode", "0"},  // no "=": number 0
        {"201,Paper,CassettePaper=Letter;", "CassettePaper", "Letter", "CassettePaper", "1"},
        {"201,Paper,CassettePaper=X;", "CassettePaper", "X", "CassettePaper", "1"},  // kept
        {"201,Paper,CassettePaper=a4;", "CassettePaper", "a4", "CassettePaper", "0"},
        {"202,Toner,TonerOutError=Stop;", "TonerOutError", "Stop", "TonerOutError", "1"},
        {"202,Toner,TonerOutError=Continue;", "TonerOutError", "Continue", "TonerOutError", "0"},
        {"203,Feed,FeedOffset=-1.5;", "FeedOffset", "-1.5", "FeedOffset", "-15"},
        {"203,Feed,FeedOffset=+0.5;", "FeedOffset", "+0.5", "FeedOffset", "5"},
        {"203,Feed,FeedOffset=-1;", "FeedOffset", "-1", "FeedOffset", "-10"},  // short: only what is there
        {"203,Feed,FeedOffset=;", "FeedOffset", "", "FeedOffset", "0"},
        {"204,Scan,ScanOffset=+2.0;", "ScanOffset", "+2.0", "ScanOffset", "20"},
        {"204,Scan,ScanOffset=-x.y;", "ScanOffset", "-x.y", "ScanOffset", "0"},
        {"205,Mem,InstalledMemory=64;", "InstalledMemory", "64", nullptr, nullptr},
        {"400,Pages,TotalPages=123456;", "TotalPages", "123456", nullptr, nullptr},
        {"701,Mode,CommMode=High;", "CommMode", "1", nullptr, nullptr},
        {"701,Mode,CommMode=Full;", "CommMode", "0", nullptr, nullptr},
        {"700,Usb,UsbID=KESTRO-0001;", "UsbID", "KESTRO-0001", nullptr, nullptr},
        {"702,Model,ModelID=TZ9050LB;", "ModelID", "TZ9050LB", nullptr, nullptr},
        {"703,Date,ConFWDate=2026-01-02;", "ConFWDate", "2026-01-02", nullptr, nullptr},
        {"704,Eng,EngFWVer=E1.03;", "EngFWVer", "E1.03", nullptr, nullptr},
    };
    // All cases share one settings file and run in order. A value that maps to nothing keeps the
    // [DRVSET] value the previous case left, which is why "X" expects the 1 that "Letter" wrote
    // just before it.
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.reply);
        Store(c.reply);
        EXPECT_EQ(Setting("DRVGET", c.getKey), c.getValue);
        if (c.setKey) {
            EXPECT_EQ(Setting("DRVSET", c.setKey), c.setValue);
        }
    }
    // Every code in the table is a known one, so storing them never drops a read of the printer.
    EXPECT_EQ(printer.discardedReads, 0);
}

// A reply's text with line breaks or other control characters is stored on
// its key's line, with blanks for them: it starts no section or key of its
// own in the shared file, and the kept value is the same one line.
TEST_F(SettingsStoreTest, ReplyTextsStayOnTheirLine) {
    // Each control character becomes one blank, so "\r\n" becomes two blanks and "\n" or "\r"
    // becomes one. Blanks at either end of the stored value are lost: the trailing tab and DEL
    // leave "E1 [X]", and the leading break leaves "[DRVSET]". A SleepMode of "[DRVSET]" is no
    // known value and maps to 0.
    const StoreCase cases[] = {
        {"602,Host,HostName=PC\r\n[PRINT]\r\nUserName;", "HostName", "PC  [PRINT]  UserName", nullptr, nullptr},
        {"700,Usb,UsbID=A\n[JobInfo]\nfingerswitch;", "UsbID", "A [JobInfo] fingerswitch", nullptr, nullptr},
        {"704,Eng,EngFWVer=E1\r[X]\t\x7f;", "EngFWVer", "E1 [X]", nullptr, nullptr},
        {"200,Sleep,SleepMode=\r\n[DRVSET];", "SleepMode", "[DRVSET]", "SleepMode", "0"},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.reply);
        Store(c.reply);
        EXPECT_EQ(Setting("DRVGET", c.getKey), c.getValue);
        if (c.setKey) {
            EXPECT_EQ(Setting("DRVSET", c.setKey), c.setValue);
        }
    }
    // The kept host name in ReplyValues is the same one-line text that went to the file, not the
    // raw reply with its breaks.
    EXPECT_STREQ(store->Values().hostName, "PC  [PRINT]  UserName");
    ReplyList list;
    // StoreVersion is a separate path from StoreRecords and must clean its texts the same way. FW
    // "V1\r\n[PRINT]" becomes "V1  [PRINT]". OPL "1\n[A]" becomes "1 [" because the OPL version is
    // also cut to three characters, as "2.05b" becomes "2.0" below.
    const std::string version = "1,FW=V1\r\n[PRINT],OPL=1\n[A];";
    ParseReply(list, version.data(), version.size());
    store->StoreVersion(list);
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "V1  [PRINT]");
    EXPECT_EQ(Setting("DRVGET", "OPLVersion"), "1 [");
    // GetPrivateProfileSectionNamesA fills the buffer with names that each end in a null byte and
    // returns the number of bytes copied. The loop stops at that count or at the empty name that
    // ends the list. Any section other than the two expected ones would mean a reply text had
    // opened a section of its own.
    char names[4096] = {};
    const DWORD n = GetPrivateProfileSectionNamesA(names, sizeof names, store->SettingsFile().c_str());
    for (const char* name = names; name < names + n && *name; name += std::strlen(name) + 1)
        EXPECT_TRUE(std::string(name) == "DRVGET" || std::string(name) == "DRVSET") << name;
}

// StoreRecords also fills the ReplyValues the window reads. Source and size texts become indexes:
// Cassette is 1, manual-tray-upper is 2 and Auto is 0 for the source; Letter is 5 and A4 is 0 for
// the size.
TEST_F(SettingsStoreTest, KeptValuesForTheWindowAndTheSelection) {
    Store("300,Toner,TonerRemain=45;500,Drum,OPCRemain=12;404,Genuine,GenuineToner=0;"
          "600,Source,RunPaperSource=Cassette;601,Size,RunPaperSize=Letter;602,Host,HostName=PC-01;"
          "401,Jam,JamCounts=7;206,Mem,AvailableMemory=4096;");
    // v is bound to the store's values, and the later checks expect it to show each new Store
    // call, so Values() must return a reference, not a copy.
    const ReplyValues& v = store->Values();
    EXPECT_EQ(v.tonerPercent, 45u);
    EXPECT_EQ(v.drumPercent, 12u);
    EXPECT_EQ(v.genuineToner, 0);
    EXPECT_EQ(v.runPaperSourceIndex, 1);
    EXPECT_STREQ(v.runPaperSource, "Cassette");
    EXPECT_EQ(v.runPaperSizeIndex, 5);
    EXPECT_STREQ(v.hostName, "PC-01");
    EXPECT_EQ(v.jamCount, 7);
    EXPECT_EQ(v.availableMemory, 4096);

    // totalPages holds 4294967295 and 4294967290 exactly. 99999999999 does not fit in 32 bits and
    // is held at 4294967295 rather than wrapping.
    Store("400,Pages,TotalPages=4294967295;");
    EXPECT_EQ(v.totalPages, 4294967295u);
    Store("400,Pages,TotalPages=4294967290;");
    EXPECT_EQ(v.totalPages, 4294967290u);
    Store("400,Pages,TotalPages=99999999999;");
    EXPECT_EQ(v.totalPages, 4294967295u);  // held at the field's largest value
    // The source text keeps at most 15 characters, but its index, 2, is still found from the full
    // text.
    Store("600,Source,RunPaperSource=manual-tray-upper;601,Size,RunPaperSize=A4;");
    EXPECT_EQ(v.runPaperSourceIndex, 2);
    EXPECT_STREQ(v.runPaperSource, "manual-tray-upp");  // cut to its 15 characters
    EXPECT_EQ(v.runPaperSizeIndex, 0);
    // A TonerRemain record with no "=" sets the toner to 0; it does not keep the earlier 45.
    Store("600,Source,RunPaperSource=Auto;300,Toner,TonerRemain;");
    EXPECT_EQ(v.runPaperSourceIndex, 0);
    EXPECT_EQ(v.tonerPercent, 0u);  // a rest without "=" gives 0
}

// A 1001 record in a Features? reply is unknown to the store. StoreReplyValues returns 1 and
// counts one discarded read, yet the records on both sides of it are stored. The request text sent
// to the printer is Features? with "/3" after it.
TEST_F(SettingsStoreTest, UnknownCodeCostsOneReadAndStoresNothing) {
    printer.Answer("Features?", "200,Sleep,SleepMode=30;1001,Printing,State=Busy;205,Mem,InstalledMemory=32;");
    EXPECT_EQ(store->StoreReplyValues(44, printer), 1);
    EXPECT_EQ(printer.requests, std::vector<std::string>{"Features?/3"});
    EXPECT_EQ(printer.discardedReads, 1);
    EXPECT_EQ(Setting("DRVSET", "SleepMode"), "3");
    EXPECT_EQ(Setting("DRVGET", "InstalledMemory"), "32");  // records after it still stored
    // The unknown record's key never reaches [DRVGET].
    EXPECT_EQ(Setting("DRVGET", "State"), "<missing>");
}

// Each of rows 44, 50, 51, 52 and 54 sends exactly its own query. With no answer set up, each call
// returns 0. Row 49 sends no request at all.
TEST_F(SettingsStoreTest, EachValuesQueryAndNoOther) {
    const std::pair<int, const char*> rows[] = {
        {44, "Features?/3"}, {50, "SER.Features?/3"}, {51, "CSICValues?/3"}, {52, "OPCValues?/3"}, {54, "USBInfo?/3"}};
    for (const auto& [row, request] : rows) {
        printer.requests.clear();
        EXPECT_EQ(store->StoreReplyValues(row, printer), 0) << row;  // no answer
        EXPECT_EQ(printer.requests, std::vector<std::string>{request});
    }
    printer.requests.clear();
    EXPECT_EQ(store->StoreReplyValues(49, printer), 0);
    EXPECT_TRUE(printer.requests.empty());
}

// With "FW=" and "OPL=" prefixes, the prefixes are dropped and OPL is cut to three characters. In
// the bare reply "V9,x" the first field becomes FWVersion, but the second field has no "OPL=" and
// is not taken, so OPLVersion is left empty. The same list object is parsed twice.
TEST_F(SettingsStoreTest, VersionReply) {
    ReplyList list;
    const std::string reply = "1,FW=V1.20,OPL=2.05b;";
    ParseReply(list, reply.data(), reply.size());
    store->StoreVersion(list);
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "V1.20");
    EXPECT_EQ(Setting("DRVGET", "OPLVersion"), "2.0");
    const std::string bare = "1,V9,x;";
    ParseReply(list, bare.data(), bare.size());
    store->StoreVersion(list);
    EXPECT_EQ(Setting("DRVGET", "FWVersion"), "V9");
    EXPECT_EQ(Setting("DRVGET", "OPLVersion"), "");
}

TEST_F(SettingsStoreTest, NoticeSettingsAndAutoContinueDefaults) {
    NoticeSettings n = store->ReadNoticeSettings();
    EXPECT_EQ(n.CommErr, 1);
    EXPECT_EQ(n.ConfErr, 0);
    EXPECT_EQ(n.WarnErr, 1);
    EXPECT_EQ(n.TonerLow, 2);
    EXPECT_EQ(n.OtherLow, 1);
    SetSetting("DRVDRV", "WarnErr", "0");
    SetSetting("DRVDRV", "TonerLow", "1");
    n = store->ReadNoticeSettings();
    EXPECT_EQ(n.WarnErr, 0);
    EXPECT_EQ(n.TonerLow, 1);

    EXPECT_EQ(store->ReadAutoContinue(), 1);
    ASSERT_TRUE(WriteProfileStringA("R7Setup", "STM", "1"));
    EXPECT_EQ(store->ReadAutoContinue(), 0);
    SetSetting("DRVDRV", "AutoContinue", "1");
    EXPECT_EQ(store->ReadAutoContinue(), 1);
}

// A row's title is its title line, then "\r\n", then the second title line, whose first %s is
// replaced by the row's code (row 57 gives 3063); the later format marks stay as written. Text
// lines i1, i2, ... are read in order until the first missing one, each followed by "\r\n".
TEST_F(SettingsStoreTest, MessageTextsFromTheDriverDataFile) {
    InstallDriverData();
    const char* file = store->DriverDataFile().c_str();
    // A second title line with more than its "%s": the rest stays as written.
    ASSERT_TRUE(WritePrivateProfileStringA("FW_MSG", "V_FATAL_ERRORc2", "Code %s %d %n %x", file));
    ASSERT_TRUE(WritePrivateProfileStringA("FW_MSG", "V_PRINTINGi1", "Line one", file));
    // A null value deletes the key, so i2 is absent while i3 exists.
    ASSERT_TRUE(WritePrivateProfileStringA("FW_MSG", "V_PRINTINGi2", nullptr, file));
    ASSERT_TRUE(WritePrivateProfileStringA("FW_MSG", "V_PRINTINGi3", "Line three", file));

    const MessageText fatal = store->ComposeMessageText(57);  // code 3063
    EXPECT_EQ(fatal.title, Gbk("打印机严重错误") + "\r\nCode 3063 %d %n %x");
    EXPECT_EQ(fatal.text, Gbk("打印机发生严重错误，无法继续打印。\r\n"
                              "请关闭打印机电源，稍后重新打开。如问题仍然存在，请联系维修服务。\r\n"));

    const MessageText printing = store->ComposeMessageText(10);
    EXPECT_EQ(printing.title, Gbk("正在打印"));
    EXPECT_EQ(printing.text, "Line one\r\n");  // i2 missing: i3 never read

    // FindStatusRow(3004) gives the row for code 3004. Its keys were not overwritten, so the
    // shipped title and text come back.
    const MessageText shipped = store->ComposeMessageText(FindStatusRow(3004));
    EXPECT_EQ(shipped.title, Gbk("前盖打开"));
    EXPECT_EQ(shipped.text, Gbk("打印机的前盖已打开。\r\n请关好前盖。\r\n"));
}

// Composed texts must fit Windows' limits in whole double-byte characters. The title is the
// 120-byte line, "\r\n" and two characters, 126 bytes in all; a third character would make 128.
// The text is four 122-byte lines (488 bytes) plus 11 characters (22 bytes), 510 in all; a twelfth
// character would make 512. No character is ever split in half.
TEST_F(SettingsStoreTest, ComposedTextsStayInTheWindowsRoom) {
    InstallDriverData();
    // 60 double-byte characters per line: nine lines are 1098 bytes.
    std::string line;
    for (int i = 0; i < 60; ++i) line += Gbk("错");
    for (int i = 1; i <= 9; ++i)
        ASSERT_TRUE(WritePrivateProfileStringA("FW_MSG", ("V_FATAL_ERRORi" + std::to_string(i)).c_str(), line.c_str(),
                                               store->DriverDataFile().c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("FW_MSG", "V_FATAL_ERROR", line.c_str(), store->DriverDataFile().c_str()));
    const MessageText t = store->ComposeMessageText(58);
    EXPECT_EQ(t.title.size(), 126u);  // 63 whole characters of 127 bytes
    EXPECT_EQ(t.title, line + "\r\n" + Gbk("错误"));  // the second line cut after two characters
    EXPECT_EQ(t.text.size(), 510u);   // 4 lines of 122 bytes, then 11 whole characters
    EXPECT_EQ(t.text.substr(0, 122), line + "\r\n");
}

// WriteReadyRepeatText writes the ready line into [FW_MSG] V_READYi1. ReadOrderPageAddress returns
// a shipped address until [WEBSITE] current is set in the driver data file, and that value then
// wins.
TEST_F(SettingsStoreTest, ReadyRepeatTextAndOrderAddress) {
    InstallDriverData();
    store->WriteReadyRepeatText();
    EXPECT_EQ(DriverData("FW_MSG", "V_READYi1"), Gbk("打印机就绪"));
    EXPECT_EQ(store->ReadOrderPageAddress(), "https://www.kestro.com.cn/supplies/TZ9050LB");
    ASSERT_TRUE(WritePrivateProfileStringA("WEBSITE", "current", "http://shop.example/toner",
                                           store->DriverDataFile().c_str()));
    EXPECT_EQ(store->ReadOrderPageAddress(), "http://shop.example/toner");
}

TEST_F(SettingsStoreTest, EveryMessageNameHasShippedTexts) {
    InstallDriverData();
    for (const char* name : kMessageNames) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store->ReadFwMsg(name, 0).empty());
    }
    for (const StatusRow& row : kStatusTable)
        EXPECT_FALSE(store->ReadFwMsg(kMessageNames[row.message], 1, 1).empty()) << row.code;
    EXPECT_NE(store->ReadFwMsg("V_GENERAL_ERROR", 2).find("%s"), std::string::npos);
    EXPECT_NE(store->ReadFwMsg("V_FATAL_ERROR", 2).find("%s"), std::string::npos);
}

// WriteStmFlag writes WIN.INI [DRVSTM], and ReadInt returns its default when the key is absent.
// CommandLineKey(10) names [DRVCMD] Cmd10. ReadText returns its default for an absent key and cuts
// the value to the given length: a 40-character port name comes back as 31 characters.
TEST_F(SettingsStoreTest, WinIniFlagsAndBatchKeys) {
    EXPECT_TRUE(store->WriteStmFlag(DrvStm::DrvInit, 0));
    char value[16] = {};
    GetProfileStringA("DRVSTM", "DrvInit", "", value, sizeof value);
    EXPECT_STREQ(value, "0");
    EXPECT_EQ(store->ReadInt(DrvStm::Connect, 7), 7);
    SetSetting("DRVCMD", "Cmd10", "SleepMode=15");
    EXPECT_EQ(store->ReadText(CommandLineKey(10), "0", 63), "SleepMode=15");
    EXPECT_EQ(store->ReadText(CommandLineKey(1), "0", 63), "0");
    SetSetting("DRVSPA", "zPort", std::string(40, 'U'));
    EXPECT_EQ(store->ReadText(DrvSpa::zPort, "NONE", 31), std::string(31, 'U'));
}

}  // namespace
