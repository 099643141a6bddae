#include "setup/common/ansi_text.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/text/text.h"

namespace setup {

const char* Ansi(const char* utf8) {
    static std::mutex lock;
    // Node-based: a text's storage stays where it is when others are added.
    static std::unordered_map<std::string, std::string> texts;
    const std::lock_guard<std::mutex> hold(lock);
    auto [entry, added] = texts.try_emplace(utf8);
    if (added) entry->second = tz::text::Utf16ToCp936(tz::text::Utf8ToUtf16(utf8));
    return entry->second.c_str();
}

}  // namespace setup
