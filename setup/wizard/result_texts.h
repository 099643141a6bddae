// What page 4 shows of the engine's results: the four text lines (1030 at
// the top, then 1029, 1015 and 1016) after the runs, each result writing
// some lines and leaving the others as they were.
#pragma once

#include <optional>
#include <string>

namespace setup::wizard {

// The four results of a run, in the order page 4 shows them.
enum class Result { LocalInstall, NetworkInstall, LocalUninstall, NetworkUninstall };

// The lines as shown: a line that no result wrote keeps what it showed.
struct ResultLines {
    std::optional<std::string> line1030;
    std::optional<std::string> line1029;
    std::optional<std::string> line1015;
    std::optional<std::string> line1016;
};

// Writes the texts of one result into `lines`; -1 (the step did not run)
// writes nothing. Codes are shown as unsigned decimal numbers.
void ApplyResult(Result result, int value, ResultLines& lines);

}  // namespace setup::wizard
