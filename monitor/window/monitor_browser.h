// The web browser for the consumables order page. The browser program is
// the one that App Paths names (HKLM "...\App Paths\IEXPLORE.EXE", value
// "Path" without its last character, then "\Iexplore.exe"; else
// "...\App Paths\Netscape.exe", "Path" then "\Netscape.exe"), else
// C:\Program Files\Internet Explorer\Iexplore.exe. It is started with
// WinExec and SW_SHOW on the line of the quoted program, a blank and the
// address; the start succeeded when WinExec answers more than 31.
//
// The address comes from the driver data file, which others can write: only
// an http or https address of URL characters is started (so it stays one
// argument and cannot end the program's name or add commands); any other is
// refused, traced, and nothing is started.
#pragma once

#include <string>

namespace tz::monitor {

// "http://" or "https://" (any case), a host, and only the characters of a
// URL (no blanks, quotes, backslashes, control or non-ASCII bytes), at most
// 259 bytes.
bool IsWebAddress(const std::string& address);
// The browser's command line for an address (code page 936).
std::string BrowserCommandLine(const std::string& address);
// Starts the browser on the address; true when it started.
bool StartBrowser(const std::string& address);

}  // namespace tz::monitor
