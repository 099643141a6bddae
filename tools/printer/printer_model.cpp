/*
 * Implements the simulated printer's answers. A connection cuts received bytes into units with
 * NextUnit, IsJobStatement sorts job-stream statements from commands, and Answer turns each
 * command, with any "NET." prefix stripped, into records or no reply. Answer first matches exact
 * queries, then parses "key=value;" statements. Commands that clear a wait change the shared state
 * and then report through StatusRecords. The fingerprint store is driven by AwaitsFinger, which
 * decides whether a request must wait, and by the fingersPresented queue, which TakeFinger
 * consumes.
 */
#include "tools/printer/printer_model.h"

#include <algorithm>
#include <cstring>

namespace tz::printer {
namespace {

// One row links a PrinterState to its name for StateName/ParseState and to the status record
// reported while no job is running.
struct StateRow {
    PrinterState state;
    const char* name;
    const char* record;  // the main event of the state while idle
};

// StateName, ParseState and StatusRecords search this table linearly. TonerLow reuses the ready
// record because StatusRecords appends the toner-low record after the main one.
constexpr StateRow kStates[] = {
    {PrinterState::Ready, "ready", "1,Ready,State=Idle;"},
    {PrinterState::PaperOut, "paper-out", "3078,PaperOut,Cassette=Empty;"},
    {PrinterState::Jam, "jam", "3019,PaperJam,Jam=Feed;"},
    {PrinterState::CoverOpen, "cover-open", "3004,CoverOpen,Cover=Open;"},
    {PrinterState::TonerLow, "toner-low", "1,Ready,State=Idle;"},
    {PrinterState::TonerOut, "toner-out", "3009,TonerOut,Toner=Empty;"},
    {PrinterState::Mismatch, "mismatch", "2008,Mismatch,Paper=Mismatch;"},
    {PrinterState::ManualDuplex, "manual-duplex", "3079,ManualDuplex,Paper=Reload;"},
};

// [DRVCMD] settings that the printer keeps, and its service and test commands.
constexpr const char* kSettings[] = {"SleepMode",  "CassettePaper", "TonerOutError", "FeedOffset",
                                     "ScanOffset", "IgnorePaper",   "AutoContinue",  "ExtendArea",
                                     "Temp",       "HostName"};
// These are answered with code 21 and the key alone; the value after "=" is not echoed.
constexpr const char* kServiceCommands[] = {"ResetOPCLevel",     "UserSetInitial",      "EEPROMClear",
                                            "SER.TotalPages",    "SER.JamCount",        "SER.GenuineTonerCount",
                                            "SER.NonGenuineTonerCount", "SER.TonerLifeCount", "SER.OPCLifeCount",
                                            "TEST.MainMotor",    "TEST.CheckLSU",       "TEST.CheckSolenoid",
                                            "TEST.Fan",          "TEST.TRControl",      "TEST.FuserTemp"};
// These are matched as prefixes, so entries ending in "." or "=" cover whole families of keys.
constexpr const char* kJobKeys[] = {"RasterObject.", "Event=", "Origin.", "Sides", "NumberOfDots", "Resolution",
                                    "MediaSize", "MediaType", "MediaInputTrayCheck", "Copies", "Collate",
                                    "PageOrder", "Windows", "StatusID"};

// Larger counts than any page's chunk are refused before they overflow.
constexpr size_t kMaxCount = size_t{1} << 30;

// Exact comparison against the first count entries of list.
bool Among(const std::string& key, const char* const* list, size_t count) {
    return std::any_of(list, list + count, [&](const char* k) { return key == k; });
}

}  // namespace

// The three delimiters are searched in the whole buffer, and the counted form wins only when '#'
// comes before '=' and before any ';'. The n > kMaxCount test runs before each multiply, so n·10 +
// 9 cannot overflow. For example, "Data#3=abc;" gives hash 4, eq 6 and n 3, so end = 6 + 1 + 3 + 1
// = 11. An empty count ("k#=") means n = 0.
size_t NextUnit(const std::string& in, bool& counted) {
    counted = false;
    const size_t semi = in.find(';');
    const size_t eq = in.find('=');
    const size_t hash = in.find('#');
    const size_t q = in.find('?');
    if (hash != std::string::npos && eq != std::string::npos && hash < eq && (semi == std::string::npos || hash < semi)) {
        size_t n = 0;
        for (size_t i = hash + 1; i < eq; ++i) {
            if (in[i] < '0' || in[i] > '9' || n > kMaxCount) return std::string::npos;
            n = n * 10 + static_cast<size_t>(in[i] - '0');
        }
        counted = true;
        const size_t end = eq + 1 + n + 1;
        return in.size() >= end ? end : 0;
    }
    // A query is a '?' before any ';' and any '=', so "Status?" gives 7. In "A=b?;" the '=' comes
    // first, so it is read as a statement.
    if (q != std::string::npos && (semi == std::string::npos || q < semi) && (eq == std::string::npos || q < eq))
        return q + 1;
    // The unit runs up to and including the first ';'. With no ';' received yet, the unit is
    // incomplete.
    return semi == std::string::npos ? 0 : semi + 1;
}

const char* StateName(PrinterState state) {
    for (const auto& row : kStates)
        if (row.state == state) return row.name;
    // This is returned for a value that has no row in kStates.
    return "ready";
}

// On false, the state argument is left unchanged.
bool ParseState(const std::string& name, PrinterState& state) {
    for (const auto& row : kStates) {
        if (name == row.name) {
            state = row.state;
            return true;
        }
    }
    return false;
}

std::string WithoutNetPrefix(const std::string& request) {
    // rfind(..., 0) == 0 is a prefix test, and only one leading "NET." is removed.
    return request.rfind("NET.", 0) == 0 ? request.substr(4) : request;
}

bool IsJobStatement(const std::string& statement) {
    const std::string s = WithoutNetPrefix(statement);
    return std::any_of(std::begin(kJobKeys), std::end(kJobKeys),
                       [&](const char* k) { return s.compare(0, std::strlen(k), k) == 0; });
}

// Every state except Ready and TonerLow counts as waiting.
bool PrinterModel::Waiting() const {
    return state != PrinterState::Ready && state != PrinterState::TonerLow;
}

// Precedence is cancelling, then printing, then the state's row, so a fault reports its own record
// even during a job. The toner-low record is appended in every case. For example, printing with
// TonerLow and jobPages 3 gives "1001,Printing,Pages=3;2006,TonerLow,TonerRemain=8;".
std::string PrinterModel::StatusRecords() const {
    std::string records;
    if (cancelling)
        records = "4,Cancel,State=Cancel;";
    else if (printing && !Waiting())
        records = "1001,Printing,Pages=" + std::to_string(jobPages) + ";";
    else
        for (const auto& row : kStates)
            if (row.state == state) records = row.record;
    if (state == PrinterState::TonerLow) records += "2006,TonerLow,TonerRemain=8;";
    return records;
}

// Entries are joined with "-", as in "1,A-2,B". An empty store gives "".
std::string PrinterModel::FingerList() const {
    std::string list;
    for (const auto& f : fingers) {
        if (!list.empty()) list += "-";
        list += std::to_string(f.id) + "," + f.name;
    }
    return list;
}

// There is no wait when waiting is off or when a finger is already queued, since that finger is
// taken at once. A register of a name already stored is answered 6025 at once. An identify with an
// empty store is answered 6021 at once.
bool PrinterModel::AwaitsFinger(const std::string& raw) const {
    if (!fingerWait || !fingersPresented.empty()) return false;
    const std::string request = WithoutNetPrefix(raw);
    if (request.rfind("RegisterFinger=", 0) == 0) {
        // A name registered already is refused without a finger.
        const std::string name = request.substr(15, request.size() - 16);  // without ";"
        return std::none_of(fingers.begin(), fingers.end(), [&](const Fingerprint& f) { return f.name == name; });
    }
    return request == "IdentifyFinger?" && !fingers.empty();
}

std::string PrinterModel::FingerStore() const {
    std::string text = fingerPrinting ? "switch on\n" : "switch off\n";
    for (const auto& f : fingers) text += std::to_string(f.id) + "," + f.name + "\n";
    return text;
}

std::string PrinterModel::TakeFinger() {
    if (fingersPresented.empty()) return "";
    std::string whose = fingersPresented.front();
    fingersPresented.pop_front();
    return whose;
}

// The prefix is stripped once here, so every comparison below sees the bare request.
std::optional<std::string> PrinterModel::Answer(const std::string& raw) {
    const std::string request = WithoutNetPrefix(raw);
    // Queries and commands that end in "?".
    if (request == "Status?") return StatusRecords();
    if (request == "Version?") return std::string("0,FW=V1.4.3,OPL=2.1.0;");
    if (request == "Features?")
        return std::string(
            "200,Sleep,SleepMode=15;201,Cassette,CassettePaper=A4;202,TonerOut,TonerOutError=Stop;"
            "203,Feed,FeedOffset=+0.0;204,Scan,ScanOffset=-0.5;205,Memory,InstalledMemory=64;"
            "206,Memory,AvailableMemory=5888;");
    if (request == "SER.Features?")
        return "400,Total,TotalPages=" + std::to_string(totalPages) + ";401,Jam,JamCounts=" +
               std::to_string(jamCount) +
               ";402,Genuine,GenuineTonerCount=3;403,NonGenuine,NonGenuineTonerCount=0;404,Genuine,GenuineToner=1;";
    if (request == "CSICValues?")
        return "300,Toner,TonerRemain=" + std::string(state == PrinterState::TonerLow ? "8" : "80") +
               ";301,Toner,TonerPartNumber=905;";
    if (request == "OPCValues?") return std::string("500,Drum,OPCRemain=90;501,Drum,OPCPartNumber=906;");
    if (request == "USBInfo?")
        return std::string(
            "600,Source,RunPaperSource=Cassette;601,Size,RunPaperSize=A4;602,Host,HostName=KESTRO-PC;"
            "700,USB,UsbID=5B7E1201;701,Mode,CommMode=High;702,Model,ModelID=TZ9050LB;"
            "703,Date,ConFWDate=20150601;704,Engine,EngFWVer=E1.02;");
    if (request == "CancelJob?") {
        // With no job printing, CancelJob changes nothing and only reports the status.
        if (printing) {
            cancelling = true;
            // The sheet that holds the job up goes out with it.
            if (state == PrinterState::Jam || state == PrinterState::Mismatch || state == PrinterState::ManualDuplex)
                state = PrinterState::Ready;
        }
        return StatusRecords();
    }
    if (request == "ContinuePrint?") {
        // Each of these commands clears only the waits named in its condition. ContinuePrint?
        // during a jam leaves the jam and reports it.
        if (state == PrinterState::PaperOut || state == PrinterState::ManualDuplex) state = PrinterState::Ready;
        return StatusRecords();
    }
    if (request == "RetryCurrentPage?") {
        if (state == PrinterState::Jam) state = PrinterState::Ready;
        return StatusRecords();
    }
    if (request == "GoNextPage?" || request == "MismatchPageAdd?" || request == "MismatchPageDelete?") {
        if (state == PrinterState::Mismatch) state = PrinterState::Ready;
        return StatusRecords();
    }
    if (request == "FingerName?") return "6007,FingerName," + FingerList() + ";";
    if (request == "IdentifyFinger?") {
        if (fingers.empty()) return std::string("6021,NoFinger,;");
        // An empty name counts as a registered finger, both when no finger was laid and when one
        // was laid as "". A named finger is known only if that name is in the store.
        const std::string whose = TakeFinger();
        const bool known = whose.empty() || std::any_of(fingers.begin(), fingers.end(),
                                                        [&](const Fingerprint& f) { return f.name == whose; });
        return std::string(known ? "6176,Identified,;" : "6018,NotIdentified,;");
    }
    if (request == "DeleteAllFinger?") {
        const bool any = !fingers.empty();
        fingers.clear();
        return std::string(any ? "6179,DeletedAll,;" : "6021,NoFinger,;");
    }

    // Statements "key=value;".
    const size_t eq = request.find('=');
    // Anything without '=' or without a final ';' is answered as unknown with no key.
    if (eq == std::string::npos || request.empty() || request.back() != ';') return std::string("0,Unknown,;");
    const std::string key = request.substr(0, eq);
    // For example, "SleepMode=15;" gives eq 9 and size 13, so the value is substr(10, 2) = "15".
    const std::string value = request.substr(eq + 1, request.size() - eq - 2);
    if (key == "OSVersion") return std::nullopt;
    if (key == "StartFinger") {
        // Any value other than "On" switches fingerprint printing off.
        fingerPrinting = value == "On";
        return std::string("6000,FingerOK,;");
    }
    // The duplicate check comes first, so a refused name leaves the presented finger in the queue.
    // nextFingerId_ only grows, so the id of a deleted finger is never given again.
    if (key == "RegisterFinger") {
        for (const auto& f : fingers)
            if (f.name == value) return std::string("6025,Duplicated,;");
        TakeFinger();
        fingers.push_back({nextFingerId_++, value});
        return std::string("6177,Registered,;");
    }
    if (key == "DeleteSingleFinger") {
        // Only the first entry with that name is erased.
        const auto it = std::find_if(fingers.begin(), fingers.end(), [&](const Fingerprint& f) { return f.name == value; });
        if (it == fingers.end()) return std::string("6022,NoSuchFinger,;");
        fingers.erase(it);
        return std::string("6178,Deleted,;");
    }
    // The setting is echoed back but not kept anywhere in the model.
    if (Among(key, kSettings, std::size(kSettings))) return "20,OK," + key + "=" + value + ";";
    if (Among(key, kServiceCommands, std::size(kServiceCommands))) return "21,OK," + key + ";";
    return "0,Unknown," + key + ";";
}

}  // namespace tz::printer
