// The status monitor's start-up rules over its command line and its port
// name.
//
// Keyword: the whole command line, program path included, upper-cased; the
// at most 3 characters after its last blank, or, without a blank, its first
// 3 characters. "INI", "CMD", "ALE", "STM", "JBG" and "DRV" choose their
// mode; anything else, the empty keyword of a line that ends with a blank
// included, is the window mode. So the installation's start, the program's
// quoted path alone, gives a fragment of the path: the window mode.
//
// Port: [DRVSPA] zPort holding "USB" gives the number of its 4th to 6th
// characters, 100 x d4 + 10 x d5 + d6, each the character's code less that
// of "0" (a name shorter than that counts 0 for each missing character: only
// what is there is read); the printer is then searched. A name holding
// "LPT" gives 0 and no search. Any other name gives 0 and a search, after
// which the transport's default port number is taken.
#pragma once

#include <cstdint>
#include <string>

namespace tz::monitor {

enum class RunMode { Window, Alert, Initialise, CommandBatch, DriverQuery, None };

// The keyword of a command line (code page 936 text); at most 3 characters.
std::string KeywordOf(const char* commandLine);
RunMode ModeOfKeyword(const std::string& keyword);

enum class PortKind { Usb, Lpt, Other };
struct PortChoice {
    PortKind kind;
    int16_t number;  // for Usb; 0 for the others until the search
};
PortChoice PortOfName(const char* zPort);

}  // namespace tz::monitor
