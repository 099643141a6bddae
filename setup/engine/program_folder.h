// Paths every installation step shares.
#pragma once

#include <string>

namespace setup {

// The program folder P: KESTRO\TZ9050LB under the folder SHGetFolderPath
// gives for CSIDL_PROGRAM_FILES (the 32-bit one for the 32-bit wizard on
// 64-bit Windows).
std::string ProgramFolderPath();
// "%s\%s" of the program folder and a file.
std::string InProgramFolder(const std::string& file);
// A program path as one command-line token, so that a path with blanks
// ("C:\Program Files (x86)\...") is not split at them.
std::string Quoted(const std::string& path);

}  // namespace setup
