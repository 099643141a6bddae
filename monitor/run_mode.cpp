/*
 * Applies the start-up rules: KeywordOf and ModeOfKeyword turn the command line into a run mode,
 * and PortOfName turns the zPort name into a port kind and number.
 */
#include "monitor/run_mode.h"

#include <cstring>

namespace tz::monitor {

std::string KeywordOf(const char* commandLine) {
    std::string line(commandLine != nullptr ? commandLine : "");
    for (char& c : line)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const size_t blank = line.rfind(' ');
    const size_t start = blank == std::string::npos ? 0 : blank + 1;
    return line.substr(start, 3);
}

RunMode ModeOfKeyword(const std::string& keyword) {
    struct Entry {
        const char* keyword;
        RunMode mode;
    };
    static constexpr Entry kKeywords[] = {{"INI", RunMode::Initialise}, {"CMD", RunMode::CommandBatch},
                                          {"ALE", RunMode::Alert},      {"STM", RunMode::Window},
                                          {"JBG", RunMode::None},       {"DRV", RunMode::DriverQuery}};
    for (const Entry& e : kKeywords)
        if (keyword == e.keyword) return e.mode;
    return RunMode::Window;
}

PortChoice PortOfName(const char* zPort) {
    const char* name = zPort != nullptr ? zPort : "";
    if (std::strstr(name, "USB") != nullptr) {
        const size_t length = std::strlen(name);
        auto digit = [&](size_t i) { return i < length ? name[i] - '0' : 0; };
        // The digits come from positions 3 to 5 wherever "USB" occurs: "USB001" gives 1, and
        // "USB1" gives 100.
        return {PortKind::Usb, static_cast<int16_t>(100 * digit(3) + 10 * digit(4) + digit(5))};
    }
    if (std::strstr(name, "LPT") != nullptr) return {PortKind::Lpt, 0};
    return {PortKind::Other, 0};
}

}  // namespace tz::monitor
