// The simulated printer's replies: each query and command as a table, the
// status events of each state, the waits that the commands clear, the
// fingerprint store, and replies that fit the status monitor's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/printer/printer_model.h"

namespace tz::printer {
namespace {

struct ReplyCase {
    const char* request;
    const char* reply;  // nullptr: no reply
};

TEST(PrinterModel, EveryQueryAndCommandOfAReadyPrinterAnswersItsRecords) {
    const ReplyCase cases[] = {
        {"Status?", "1,Ready,State=Idle;"},
        {"NET.Status?", "1,Ready,State=Idle;"},
        {"Version?", "0,FW=V1.4.3,OPL=2.1.0;"},
        {"Features?",
         "200,Sleep,SleepMode=15;201,Cassette,CassettePaper=A4;202,TonerOut,TonerOutError=Stop;"
         "203,Feed,FeedOffset=+0.0;204,Scan,ScanOffset=-0.5;205,Memory,InstalledMemory=64;"
         "206,Memory,AvailableMemory=5888;"},
        {"SER.Features?",
         "400,Total,TotalPages=0;401,Jam,JamCounts=0;402,Genuine,GenuineTonerCount=3;"
         "403,NonGenuine,NonGenuineTonerCount=0;404,Genuine,GenuineToner=1;"},
        {"CSICValues?", "300,Toner,TonerRemain=80;301,Toner,TonerPartNumber=905;"},
        {"OPCValues?", "500,Drum,OPCRemain=90;501,Drum,OPCPartNumber=906;"},
        {"USBInfo?",
         "600,Source,RunPaperSource=Cassette;601,Size,RunPaperSize=A4;602,Host,HostName=KESTRO-PC;"
         "700,USB,UsbID=5B7E1201;701,Mode,CommMode=High;702,Model,ModelID=TZ9050LB;"
         "703,Date,ConFWDate=20150601;704,Engine,EngFWVer=E1.02;"},
        {"CancelJob?", "1,Ready,State=Idle;"},
        {"ContinuePrint?", "1,Ready,State=Idle;"},
        {"RetryCurrentPage?", "1,Ready,State=Idle;"},
        {"GoNextPage?", "1,Ready,State=Idle;"},
        {"MismatchPageAdd?", "1,Ready,State=Idle;"},
        {"MismatchPageDelete?", "1,Ready,State=Idle;"},
        {"OSVersion=Windows98;", nullptr},
        {"NET.OSVersion=Windows98;", nullptr},
        {"SleepMode=15;", "20,OK,SleepMode=15;"},
        {"FeedOffset=-1.5;", "20,OK,FeedOffset=-1.5;"},
        {"EEPROMClear=1;", "21,OK,EEPROMClear;"},
        {"TEST.Fan=1;", "21,OK,TEST.Fan;"},
        {"0;", "0,Unknown,;"},
        {"Bogus=1;", "0,Unknown,Bogus;"},
        {"Monitor?", "0,Unknown,;"},
        {"StartFinger=On;", "6000,FingerOK,;"},
        {"FingerName?", "6007,FingerName,;"},
        {"IdentifyFinger?", "6021,NoFinger,;"},
        {"DeleteAllFinger?", "6021,NoFinger,;"},
        {"DeleteSingleFinger=Zhang;", "6022,NoSuchFinger,;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // A new model for each row, so that a command such as CancelJob? or StartFinger=On; that
        // changes the model's state cannot change the reply of a later row; each row therefore
        // shows the reply of an idle, ready printer.
        PrinterModel model;
        const auto reply = model.Answer(c.request);
        // A null expected reply means the statement gets no reply at all: Answer returns an empty
        // optional, as for the OSVersion rows. An empty reply string would not match this.
        if (c.reply == nullptr) {
            EXPECT_FALSE(reply.has_value());
        } else {
            ASSERT_TRUE(reply.has_value());
            EXPECT_EQ(*reply, c.reply);
        }
    }
}

// Each row sets the model's state, printing flag and job page count directly, then compares the
// whole status text and whether the printer counts as waiting.
TEST(PrinterModel, StatusGivesTheEventsOfTheStateAndTheJob) {
    struct Case {
        PrinterState state;
        bool printing;
        uint32_t pages;
        const char* records;
    };
    // When printing, a ready printer shows "1001,Printing,Pages=n" in place of the idle record. A
    // waiting state shows only its own record, even with a job printing, as in the PaperOut rows.
    // TonerLow adds its 2006 record after the idle or printing record.
    const Case cases[] = {
        {PrinterState::Ready, false, 0, "1,Ready,State=Idle;"},
        {PrinterState::Ready, true, 2, "1001,Printing,Pages=2;"},
        {PrinterState::PaperOut, false, 0, "3078,PaperOut,Cassette=Empty;"},
        {PrinterState::PaperOut, true, 1, "3078,PaperOut,Cassette=Empty;"},  // waiting, not printing
        {PrinterState::Jam, true, 0, "3019,PaperJam,Jam=Feed;"},
        {PrinterState::CoverOpen, false, 0, "3004,CoverOpen,Cover=Open;"},
        {PrinterState::TonerLow, false, 0, "1,Ready,State=Idle;2006,TonerLow,TonerRemain=8;"},
        {PrinterState::TonerLow, true, 3, "1001,Printing,Pages=3;2006,TonerLow,TonerRemain=8;"},
        {PrinterState::TonerOut, false, 0, "3009,TonerOut,Toner=Empty;"},
        {PrinterState::Mismatch, true, 0, "2008,Mismatch,Paper=Mismatch;"},
        {PrinterState::ManualDuplex, true, 1, "3079,ManualDuplex,Paper=Reload;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(StateName(c.state)) + (c.printing ? " printing" : ""));
        PrinterModel model;
        model.state = c.state;
        model.printing = c.printing;
        model.jobPages = c.pages;
        EXPECT_EQ(model.StatusRecords(), c.records);
        // Waiting holds for every state but Ready and TonerLow, so a low toner warning lets the
        // job go on.
        EXPECT_EQ(model.Waiting(), c.state != PrinterState::Ready && c.state != PrinterState::TonerLow);
    }
}

TEST(PrinterModel, CommandsClearTheWaitsTheyAnswerAndCancelThePrintingJob) {
    struct Case {
        PrinterState before;
        const char* command;
        PrinterState after;
    };
    // A command clears only the wait it answers. ContinuePrint? clears PaperOut and ManualDuplex
    // but leaves Jam, and RetryCurrentPage? clears Jam but leaves CoverOpen. The NET. form acts as
    // the plain one.
    const Case cases[] = {
        {PrinterState::PaperOut, "ContinuePrint?", PrinterState::Ready},
        {PrinterState::ManualDuplex, "ContinuePrint?", PrinterState::Ready},
        {PrinterState::Jam, "ContinuePrint?", PrinterState::Jam},
        {PrinterState::Jam, "RetryCurrentPage?", PrinterState::Ready},
        {PrinterState::Mismatch, "MismatchPageAdd?", PrinterState::Ready},
        {PrinterState::Mismatch, "NET.MismatchPageDelete?", PrinterState::Ready},
        {PrinterState::Mismatch, "GoNextPage?", PrinterState::Ready},
        {PrinterState::CoverOpen, "RetryCurrentPage?", PrinterState::CoverOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(StateName(c.before)) + " " + c.command);
        PrinterModel model;
        model.state = c.before;
        // The reply is not checked here; only the state change is.
        model.Answer(c.command);
        EXPECT_EQ(model.state, c.after);
    }
    // With a job printing, the cancel's reply and every later status show the Cancel record, not
    // the ready one that the first table gets from a model with no job.
    PrinterModel model;
    model.printing = true;
    EXPECT_EQ(*model.Answer("CancelJob?"), "4,Cancel,State=Cancel;");
    EXPECT_EQ(model.StatusRecords(), "4,Cancel,State=Cancel;");
}

// A cancel takes the sheet that holds the job up with the job; what is
// wrong with the printer itself stays until it is mended.
TEST(PrinterModel, ACancelOfThePrintingJobClearsTheWaitOfItsSheet) {
    // Pairs of the state before a cancel and the state after it while a job prints. Sheet faults
    // (Jam, Mismatch, ManualDuplex) go to Ready, and printer faults stay.
    const std::pair<PrinterState, PrinterState> cases[] = {
        {PrinterState::Jam, PrinterState::Ready},          {PrinterState::Mismatch, PrinterState::Ready},
        {PrinterState::ManualDuplex, PrinterState::Ready}, {PrinterState::PaperOut, PrinterState::PaperOut},
        {PrinterState::CoverOpen, PrinterState::CoverOpen}, {PrinterState::TonerOut, PrinterState::TonerOut},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(StateName(before));
        // Without a job the cancel leaves every state as it was and sets no cancelling flag.
        for (const bool printing : {true, false}) {
            PrinterModel model;
            model.state = before;
            model.printing = printing;
            model.Answer("CancelJob?");
            EXPECT_EQ(model.state, printing ? after : before);
            EXPECT_EQ(model.cancelling, printing);
        }
    }
}

// One model through the whole sequence, since the ids depend on the order of the calls: Zhang gets
// 1 and Li gets 2. After Zhang is deleted, Wang gets 3, not the freed 1.
TEST(PrinterModel, TheFingerprintStoreRegistersListsIdentifiesAndDeletes) {
    PrinterModel model;
    EXPECT_EQ(*model.Answer("RegisterFinger=Zhang;"), "6177,Registered,;");
    EXPECT_EQ(*model.Answer("NET.RegisterFinger=Li;"), "6177,Registered,;");
    // A name already in the store is refused with 6025 and not added a second time, as the next
    // list shows.
    EXPECT_EQ(*model.Answer("RegisterFinger=Zhang;"), "6025,Duplicated,;");
    // The list reply puts each finger as id,name, with the entries joined by '-'. With an empty
    // store the rest of the record is empty.
    EXPECT_EQ(*model.Answer("FingerName?"), "6007,FingerName,1,Zhang-2,Li;");
    EXPECT_EQ(*model.Answer("IdentifyFinger?"), "6176,Identified,;");
    EXPECT_EQ(*model.Answer("DeleteSingleFinger=Zhang;"), "6178,Deleted,;");
    EXPECT_EQ(*model.Answer("RegisterFinger=Wang;"), "6177,Registered,;");
    EXPECT_EQ(*model.Answer("FingerName?"), "6007,FingerName,2,Li-3,Wang;") << "ids are never given twice";
    EXPECT_EQ(*model.Answer("DeleteAllFinger?"), "6179,DeletedAll,;");
    EXPECT_EQ(*model.Answer("FingerName?"), "6007,FingerName,;");
    // StartFinger sets or clears fingerPrinting, and its NET. form does the same.
    model.Answer("StartFinger=On;");
    EXPECT_TRUE(model.fingerPrinting);
    model.Answer("NET.StartFinger=Off;");
    EXPECT_FALSE(model.fingerPrinting);
}

// Told to wait, register and identify wait until a finger lies on the
// reader and take it; the finger tells whom identify finds.
TEST(PrinterModel, RegisterAndIdentifyWaitForAFingerWhenToldTo) {
    // fingerWait makes register and identify wait for a finger presented on the reader.
    PrinterModel model;
    model.fingerWait = true;
    // Identify does not wait when the store is empty, since there is no one to find.
    EXPECT_FALSE(model.AwaitsFinger("IdentifyFinger?")) << "nothing registered: answered at once";
    EXPECT_EQ(*model.Answer("IdentifyFinger?"), "6021,NoFinger,;");
    EXPECT_TRUE(model.AwaitsFinger("NET.RegisterFinger=Zhang;"));
    // fingersPresented is used as a queue: each register or identify that Answer handles takes its
    // front entry. Register takes the first, and the two identifies take "Zhang", who is found,
    // then "Zhao", who is not registered.
    model.fingersPresented = {"", "Zhang", "Zhao"};
    EXPECT_FALSE(model.AwaitsFinger("RegisterFinger=Zhang;"));
    EXPECT_EQ(*model.Answer("RegisterFinger=Zhang;"), "6177,Registered,;");
    EXPECT_EQ(*model.Answer("IdentifyFinger?"), "6176,Identified,;");
    EXPECT_EQ(*model.Answer("IdentifyFinger?"), "6018,NotIdentified,;");
    EXPECT_TRUE(model.fingersPresented.empty()) << "each took one finger";
    // With a name stored and no finger left, identify waits again.
    EXPECT_TRUE(model.AwaitsFinger("IdentifyFinger?"));
    EXPECT_FALSE(model.AwaitsFinger("FingerName?"));
    // A name already stored is refused at once, without waiting for a finger.
    EXPECT_FALSE(model.AwaitsFinger("NET.RegisterFinger=Zhang;")) << "a name registered already: refused at once";
    EXPECT_TRUE(model.AwaitsFinger("RegisterFinger=Zhao;"));
    // The store as text: a switch line, then one "id,name" line for each finger.
    EXPECT_EQ(model.FingerStore(), "switch off\n1,Zhang\n");
}

// Every reply fits what the status monitor keeps of it: at most 512 bytes,
// 30 records, texts of 15 and rests of 31 characters.
TEST(PrinterModel, RepliesFitTheStatusMonitorsRecords) {
    // The requests with the longest replies, and a setting and the finger list.
    const char* requests[] = {"Status?", "Version?", "Features?", "SER.Features?", "CSICValues?",
                              "OPCValues?", "USBInfo?", "CancelJob?", "SleepMode=240;", "FingerName?"};
    // The states that add a record or replace the printing record. Printing with 4294967295 pages
    // gives the widest Pages value: "1001,Printing,Pages=4294967295" has the text "Printing" of 8
    // characters and the rest "Pages=4294967295" of 16.
    for (const PrinterState state : {PrinterState::Ready, PrinterState::TonerLow, PrinterState::ManualDuplex}) {
        for (const char* request : requests) {
            SCOPED_TRACE(std::string(StateName(state)) + " " + request);
            PrinterModel model;
            model.state = state;
            model.printing = true;
            model.jobPages = 4294967295u;
            const std::string reply = *model.Answer(request);
            EXPECT_LE(reply.size(), 512u);
            size_t records = 0;
            size_t start = 0;
            // Splits the reply at each ';' into records of code,text,rest. The text lies between
            // the first and second comma, and the rest is everything after the second.
            for (size_t end; (end = reply.find(';', start)) != std::string::npos; start = end + 1, ++records) {
                const std::string record = reply.substr(start, end - start);
                const size_t first = record.find(',');
                const size_t second = record.find(',', first + 1);
                ASSERT_NE(second, std::string::npos) << record;
                EXPECT_LE(second - first - 1, 15u) << record;
                EXPECT_LE(record.size() - second - 1, 31u) << record;
            }
            // When start reaches the reply's size, no bytes follow the last ';'.
            EXPECT_EQ(start, reply.size()) << "the reply ends with its last record's ';'";
            EXPECT_LE(records, 30u);
        }
    }
}

// NextUnit gives the length of the first whole unit in the bytes, 0 when that unit is not complete
// yet, and npos when it cannot be read. counted tells whether the unit is a counted data
// statement.
TEST(PrinterModel, BytesSplitIntoCountedStatementsQueriesAndStatements) {
    struct Case {
        const char* bytes;
        size_t size;
        size_t unit;
        bool counted;
    };
    // In the counted row, "RasterObject.Data#3=" is 20 bytes, the count takes the next 3 bytes
    // "a;?" as data, and the closing ';' makes 24. A plain query ends at its '?', and a statement
    // ends at its ';'.
    const Case cases[] = {
        {"Status?", 7, 7, false},
        {"Status?Version?", 15, 7, false},
        {"SleepMode=15;Status?", 20, 13, false},
        {"StartFinger=On;", 15, 15, false},
        {"RasterObject.Data#3=a;?;Event=EndOfPage;", 40, 24, true},  // the count frames ";" and "?"
        {"RasterObject.Data#3=ab", 22, 0, true},                      // not all data yet
        {"RasterObject.Data#x=abc;", 24, std::string::npos, false},   // no count
        {"Origin.Top=+5", 13, 0, false},                              // not ended yet
        {"", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        bool counted = false;
        EXPECT_EQ(NextUnit(std::string(c.bytes, c.size), counted), c.unit);
        // counted is checked only when a unit was read, since an unreadable unit leaves it
        // unchecked.
        if (c.unit != std::string::npos) {
            EXPECT_EQ(counted, c.counted);
        }
    }
}

// IsJobStatement tells the statements of a job's stream from commands and settings, with or
// without the NET. prefix.
TEST(PrinterModel, JobStatementsAreToldFromCommands) {
    for (const char* s : {"RasterObject.Width=4960;", "NET.Event=EndOfPage;", "Origin.Top=+50;", "Sides=OneSided;",
                          "NumberOfDots=1740;", "Event=StartOfJob;", "Copies=1;"})
        EXPECT_TRUE(IsJobStatement(s)) << s;
    for (const char* s : {"SleepMode=15;", "OSVersion=Windows98;", "RegisterFinger=Li;", "NET.StartFinger=On;"})
        EXPECT_FALSE(IsJobStatement(s)) << s;
}

}  // namespace
}  // namespace tz::printer
