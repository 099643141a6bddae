// What the simulated TZ9050LB knows and how it answers the job language's
// queries and commands, apart from any connection: its state, its counters,
// its fingerprint store and the job it prints.
//
// Replies are records "code,text,rest;" one after another. A request may
// carry the network build's "NET." prefix; the replies carry none.
//   "Status?"   the events of the state: 1 ready, 1001 printing (rest
//               Pages=<pages of the job printed>), 4 cancelling, 3078 paper
//               out, 3019 paper jam, 3004 cover open, 3009 toner out, 2008
//               paper mismatch, 3079 manual duplex (reload the sheets), and
//               2006 toner low after the main event
//   "Version?"  0,FW=<firmware>,OPL=<language version>;
//   "Features?" 200-206, "SER.Features?" 400-404, "CSICValues?" 300-301,
//   "OPCValues?" 500-501, "USBInfo?" 600-602 and 700-704, each rest
//               "<[DRVGET] key>=<value>"
//   "CancelJob?" cancels the printing job, and the jam, mismatch or
//               manual-duplex wait that holds it goes with it; "ContinuePrint?",
//   "RetryCurrentPage?", "GoNextPage?", "MismatchPageAdd?",
//   "MismatchPageDelete?" clear the waits they answer (paper out and the
//   manual duplex, jam, mismatch); each command answers with "Status?"'s
//   records after its effect
//   "<key>=<value>;" of a [DRVCMD] setting: 20,OK,<key>=<value>; for a
//               setting kept, 21,OK,<key>; for a service or test command;
//               0,Unknown,<key>; for a key the printer does not know
//   "OSVersion=<name>;" no reply
//   fingerprints: "FingerName?" 6007,FingerName,<id>,<name>-<id>,<name>;
//               "RegisterFinger=<name>;" 6177, or 6025 for a name registered
//               already; "IdentifyFinger?" 6176 for a registered finger,
//               6018 for a finger of nobody registered, 6021 with no
//               fingerprint; both take the finger on the reader, or one
//               presented at once unless fingerWait holds them until a
//               finger comes (6035 when none comes in time);
//               "DeleteSingleFinger=<name>;" 6178, or 6022 for an unknown
//               name; "DeleteAllFinger?" 6179, or 6021 with none;
//               "StartFinger=On;" / "StartFinger=Off;" 6000
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tz::printer {

enum class PrinterState { Ready, PaperOut, Jam, CoverOpen, TonerLow, TonerOut, Mismatch, ManualDuplex };

// "ready", "paper-out", "jam", "cover-open", "toner-low", "toner-out",
// "mismatch", "manual-duplex".
const char* StateName(PrinterState state);
bool ParseState(const std::string& name, PrinterState& state);

// The length of the first unit of the job language at the start of bytes
// received: a counted data statement ("key#n=" and n bytes and ";"), a
// query ending in "?" (no "=" or ";" before it), or a statement ending in
// ";". 0 when the unit is not complete yet; std::string::npos when the
// bytes cannot be the job language (a count that is no decimal number).
// `counted` tells a counted statement.
size_t NextUnit(const std::string& in, bool& counted);

// The request without the network build's "NET." prefix.
std::string WithoutNetPrefix(const std::string& request);
// Statements that belong to a job stream (page blocks and job settings)
// rather than to a command.
bool IsJobStatement(const std::string& statement);

struct Fingerprint {
    int id = 0;
    std::string name;
};

class PrinterModel {
public:
    PrinterState state = PrinterState::Ready;
    bool printing = false;     // a job is being received
    bool cancelling = false;   // the printing job was cancelled
    uint32_t jobPages = 0;     // sheets of the printing job taken to print
    uint32_t totalPages = 0;   // sheets the printer ever took to print
    uint32_t jamCount = 0;
    bool fingerPrinting = false;
    std::vector<Fingerprint> fingers;
    // Register and identify wait for a finger on the reader; otherwise one
    // is presented at once.
    bool fingerWait = false;
    // Fingers laid on the reader and not taken yet, oldest first: the name
    // whose finger each is ("": the finger of someone registered).
    std::deque<std::string> fingersPresented;

    // True for a register or identify that has to wait for a finger now.
    bool AwaitsFinger(const std::string& request) const;
    // The answer to a request that waited for a finger in vain.
    static std::string FingerTimeout() { return "6035,Timeout,;"; }
    // The store as text: "switch on" or "switch off", then "<id>,<name>"
    // a line, in the order of the list.
    std::string FingerStore() const;

    // The reply to a query or command; nullopt for a request without one.
    std::optional<std::string> Answer(const std::string& request);
    // The records of "Status?".
    std::string StatusRecords() const;
    // Paper out, jam, cover open, toner out, mismatch and manual duplex stop
    // the printing until they are cleared.
    bool Waiting() const;

private:
    std::string FingerList() const;
    // The finger on the reader, taken off it ("" when none was laid).
    std::string TakeFinger();
    int nextFingerId_ = 1;
};

}  // namespace tz::printer
