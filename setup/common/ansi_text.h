// The setup programs' own narrow texts in the system's ANSI code page.
//
// The programs hand their texts (window texts, messages, file names) to the
// A forms of the Windows calls, which take code page 936. The sources hold
// them in UTF-8; Ansi gives each text once in code page 936, as the
// programs' compiler stores it, for the life of the process.
#pragma once

namespace setup {

const char* Ansi(const char* utf8);

}  // namespace setup
