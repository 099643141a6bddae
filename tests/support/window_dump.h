// Reading the window dump of the actions runner (DumpWindows) in tests.
#pragma once

#include <string>
#include <vector>

namespace tz::test {

// The items of list or combo box `id` in the last window of `dump` that
// shows it before offset `before` ({"<no list>"} when none does).
inline std::vector<std::string> DumpedItems(const std::string& dump, int id, size_t before = std::string::npos) {
    const size_t at = dump.rfind("\n" + std::to_string(id) + "\tcombo", before);
    if (at == std::string::npos) return {"<no list>"};
    std::vector<std::string> items;
    size_t line = dump.find('\n', at + 1);
    while (line != std::string::npos && line + 1 < dump.size() && dump[line + 1] == '\t') {
        const size_t end = dump.find('\n', line + 1);
        items.push_back(dump.substr(line + 2, end - line - 2));
        line = end;
    }
    return items;
}

}  // namespace tz::test
