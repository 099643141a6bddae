// The driver data file as the UI plug-in reads it, seen through what UNIDRV
// gets from the plug-in: item names and choices, the help file, the printer
// name, the settings file records of the sheets, and missing, empty and
// over-long values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "platform/base/base.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "tests/ui/ui_fixture.h"

namespace tz::test::ui {
namespace {

// Turns a possibly null wide pointer into a string, so an unset name compares as "(null)" and the
// assertion prints it instead of dereferencing null.
std::u16string Text(const WCHAR* s) { return s != nullptr ? std::u16string(s) : u"(null)"; }

// Adds two helpers over UiTest: FillItems runs UNIDRV's two-call item exchange, and InitSheet
// opens the device sheets with the INIT reason.
class UiDriverDataTest : public UiTest {
protected:
    // The plug-in's seven item slots, filled as UNIDRV asks for them.
    std::vector<OPTITEM> FillItems(tz::unidrv::UiHost& host) {
        // The first call passes no buffer and a count of 0, so the plug-in only reports in
        // cOEMOptItems how many slots it wants.
        OEMCUIPPARAM block = host.DocumentItemBlock(nullptr, 0);
        EXPECT_EQ(host.CommonUIProp(OEMCUIP_DOCPROP, block), S_OK);
        std::vector<OPTITEM> items(block.cOEMOptItems);
        // The second call hands back a buffer of exactly that many zeroed OPTITEMs for the plug-in
        // to fill.
        block.pOEMOptItems = items.data();
        EXPECT_EQ(host.CommonUIProp(OEMCUIP_DOCPROP, block), S_OK);
        // Kept so a test can check that the plug-in supplied a callback with its items.
        callback_ = block.OEMCUIPCallback;
        return items;
    }
    void InitSheet(tz::unidrv::UiHost& host) {
        PROPSHEETUI_INFO info = host.SheetBlock(PROPSHEETUI_REASON_INIT);
        EXPECT_EQ(host.DevicePropertySheets(info, 0), S_OK);
    }
    OEMCUIPCALLBACK callback_ = nullptr;
};

TEST_P(UiDriverDataTest, WithoutADataFileTheItemsHaveTheirBuiltInTexts) {
    tz::unidrv::UiHost& host = DefaultedUi();
    std::vector<OPTITEM> items;
    const std::vector<std::string> traces = TracesOf([&] { items = FillItems(host); });
    // Seven slots are asked for, but only the first two get filled; slots 2 to 6 must keep only
    // their cbSize.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(Text(items[0].pName), u"明亮度");
    EXPECT_EQ(items[0].DMPubID, 102);
    ASSERT_NE(items[0].pOptType, nullptr);
    EXPECT_EQ(items[0].pOptType->Type, TVOT_LISTBOX);
    ASSERT_EQ(items[0].pOptType->Count, 3);
    EXPECT_EQ(Text(items[0].pOptType->pOptParam[0].pData), u"Normal");
    EXPECT_EQ(Text(items[0].pOptType->pOptParam[1].pData), u"Dark");
    EXPECT_EQ(Text(items[0].pOptType->pOptParam[2].pData), u"Darker");
    EXPECT_EQ(items[0].HelpIndex, 1067u);
    EXPECT_EQ(Text(items[1].pName), u"旋转180度");
    EXPECT_EQ(items[1].DMPubID, 109);
    ASSERT_NE(items[1].pOptType, nullptr);
    EXPECT_EQ(items[1].pOptType->Type, TVOT_2STATES);
    EXPECT_EQ(Text(items[1].pOptType->pOptParam[1].pData), u"On");
    EXPECT_EQ(items[1].pOptType->pOptParam[1].IconID, 64024u);
    EXPECT_EQ(items[1].HelpIndex, 1074u);
    // Both filled items carry the callback flag and an extension whose help file sits in system32.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(items[i].Flags & OPTIF_CALLBACK);
        EXPECT_TRUE(items[i].Flags & OPTIF_HAS_POIEXT);
        ASSERT_NE(items[i].pOIExt, nullptr);
        EXPECT_EQ(Text(items[i].pOIExt->pHelpFile), u"C:\\Windows\\system32\\PRNUIHLP.HLP");
    }
    for (size_t i = 2; i < items.size(); ++i) {
        EXPECT_EQ(items[i].cbSize, sizeof(OPTITEM));
        EXPECT_EQ(items[i].pName, nullptr);
        EXPECT_EQ(items[i].pOptType, nullptr);
    }
    EXPECT_NE(callback_, nullptr);
    // The last trace counts the filled items (2), not the slots asked for (7).
    EXPECT_EQ(traces.back(), "UI:  add 2 items.\r\n");
}

TEST_P(UiDriverDataTest, TheDataFileNamesTheItemsAndTheirChoices) {
    // I1251 is present but empty, and iv803 is longer than the 15 characters a choice keeps.
    WriteDataFile(kX64Folder,
                  "[DLG_MSG]\r\nI1247=Helligkeit\r\nI1251=\r\n[ITEM]\r\niv802=Light\r\n"
                  "iv803=A choice text longer than fifteen\r\n[FILENAME]\r\nFN_DRV_HLP=A.HLP\r\n");
    tz::unidrv::UiHost& host = DefaultedUi();
    InitSheet(host);  // reads [ITEM] for the process
    std::vector<std::string> traces;
    std::vector<OPTITEM> items;
    traces = TracesOf([&] { items = FillItems(host); });
    EXPECT_EQ(Text(items[0].pName), u"Helligkeit");
    // The empty value leaves the name null, and the plug-in traces a failed load of string
    // resource 6.
    EXPECT_EQ(items[1].pName, nullptr) << "an empty value names nothing";
    EXPECT_NE(std::find(traces.begin(), traces.end(),
                        "ERROR UI:  GetStringResource() failed to load string resource 6!\r\n"),
              traces.end());
    EXPECT_EQ(Text(items[0].pOptType->pOptParam[0].pData), u"Light");
    // "A choice text l" is the first 15 characters of the value: "A", a space, "choice", a space,
    // "text", a space and "l".
    EXPECT_EQ(Text(items[0].pOptType->pOptParam[1].pData), u"A choice text l") << "cut to its 15 characters";
    // Only the file name comes from FN_DRV_HLP; the system32 folder is put in front of it.
    EXPECT_EQ(Text(items[0].pOIExt->pHelpFile), u"C:\\Windows\\system32\\A.HLP");

    // The item texts are read once a process; a changed file waits for the next.
    WriteDataFile(kX64Folder, "[ITEM]\r\niv802=Bright\r\n");
    // The second INIT in the same process skips the new file and only traces that the values were
    // set already.
    traces = TracesOf([&] { InitSheet(host); });
    EXPECT_NE(std::find(traces.begin(), traces.end(), "UI:  GetItemValues()...The values were set already.\r\n"),
              traces.end());
    items = FillItems(host);
    // The first read still holds, so the choice stays "Light" and not "Bright".
    EXPECT_EQ(Text(items[0].pOptType->pOptParam[0].pData), u"Light");
}

// A text of an id below 180 is the T key of [DLG_MSG], of 180 and above the
// I key: the about page (122) takes T122, the brightness item (1247) I1247,
// whatever the other key of the same number says.
TEST_P(UiDriverDataTest, IdsBelow180TakeTheirTKeyTheOthersTheirIKey) {
    WriteDataFile(kX64Folder,
                  "[DLG_MSG]\r\nT122=Info\r\nI122=not this\r\nT1247=not this\r\nI1247=Helligkeit\r\n");
    tz::unidrv::UiHost& host = DefaultedUi();
    PROPSHEETUI_INFO info = host.SheetBlock(PROPSHEETUI_REASON_INIT);
    ASSERT_EQ(host.DevicePropertySheets(info, 0), S_OK);
    const std::vector<PROPSHEETPAGEW> pages = host.AddedPages();
    ASSERT_FALSE(pages.empty());
    // The about page is the last page added, and its title comes from T122.
    const PROPSHEETPAGEW& about = pages.back();
    EXPECT_TRUE(about.dwFlags & PSP_USETITLE);
    EXPECT_EQ(Text(about.pszTitle), u"Info");
    EXPECT_EQ(Text(FillItems(host)[0].pName), u"Helligkeit");
}

TEST_P(UiDriverDataTest, SheetsRecordTheQueueAndItsPortForTheStatusMonitor) {
    const std::u16string longPort(40, u'P');
    struct Case {
        const char* what;
        std::u16string port;  // empty: the port cannot be read
        std::u16string written;
    };
    // When GetPrinterW fails, the port written depends on the build: USB001 for the USB printer,
    // the fixed network default otherwise.
    const std::u16string fallback = std::u16string(Build().printer) == u"TZ9050LB" ? u"USB001" : u"192.168.0.100";
    const Case cases[] = {
        {"a USB port", u"USB003", u"USB003"},
        {"a port that cannot be read", u"", fallback},
        {"a long port name", longPort, longPort.substr(0, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The unreadable case still gives the queue a real port, USB009, so the fallback shows
        // that the port was not read rather than that no port existed.
        ASSERT_TRUE(tz::spooler::AddPrinter({Build().printer, Build().printer, c.port.empty() ? u"USB009" : c.port, u""}));
        tz::unidrv::UiHost& host = DefaultedUi();
        if (c.port.empty()) tz::fault::Arm("GetPrinterW", ERROR_INVALID_HANDLE);
        InitSheet(host);
        WCHAR value[64] = {};
        // A 40-character port comes back as its first 31 characters.
        GetPrivateProfileStringW(u"DRVSPA", u"zPort", u"", value, 64, SettingsFile().c_str());
        EXPECT_EQ(std::u16string(value), c.written);
        // MDL records the build's printer name in every case, whatever happened to the port.
        GetPrivateProfileStringW(u"DRVDRV", u"MDL", u"", value, 64, SettingsFile().c_str());
        EXPECT_EQ(std::u16string(value), Build().printer);
    }
}

TEST_P(UiDriverDataTest, TheDataFileCanBeWrittenAfterASheetOpened) {
    WriteDataFile(kX64Folder, "[COMMON]\r\nPRINTER_NAME=TZ9050LB\r\n");
    const std::string host = tz::machine::HostPath(std::u16string(kX64Folder) + Build().dataFile);
    // The data file is made read-only before the sheet opens; after INIT the owner write bit must
    // be set again.
    ASSERT_EQ(::chmod(host.c_str(), 0444), 0);
    tz::unidrv::UiHost& ui = DefaultedUi();
    InitSheet(ui);
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "the read-only attribute is cleared";
}

// Each test runs once for the USB build and once for the network build, named by UiBuildName.
INSTANTIATE_TEST_SUITE_P(, UiDriverDataTest, ::testing::Values(kUsbUi, kNetUi), UiBuildName);

}  // namespace
}  // namespace tz::test::ui
