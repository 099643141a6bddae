// The setup programs' own narrow texts in the system's ANSI code page.
//
// The programs hand their texts (window texts, messages, file names) to the
// A forms of the Windows calls, which take code page 936. The sources hold
// them in UTF-8; Ansi gives each text once in code page 936, as the
// programs' compiler stores it, for the life of the process.
//
// A code page 936 text mixes single bytes with two-byte characters whose
// lead byte is 0x81 to 0xFE; their trail byte may lie in the range of the
// ASCII letters, so letters are told apart only by walking the text from
// its start.
#pragma once

namespace setup {

const char* Ansi(const char* utf8);

// Lower-cases the single-byte letters A to Z of a code page 936 text in
// place; every two-byte character stays as it is.
void LowerAnsi(char* text);

// Whether two code page 936 paths are the same name to Windows: equal but
// for the case of their single-byte letters.
bool SameAnsiPath(const char* a, const char* b);

}  // namespace setup
