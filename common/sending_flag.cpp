/*
 * Sets, clears and tests the [DRVMSG] flag through which processes share the printer exchange,
 * with a seconds stamp kept beside it. WriteSending and SendingHeld both take their time from
 * LocalSeconds, so stamps and ages come from one clock.
 */
#include "common/sending_flag.h"

#include <chrono>
#include <cstdlib>

#include "platform/machine/clock.h"
#include "platform/profile/profile.h"

namespace tz::common {

namespace {

// The local time in whole seconds, comparable between the processes of the
// machine.
long long LocalSeconds() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    namespace chr = std::chrono;
    // The local date becomes whole days since 1970-01-01, and the clock time is added. For
    // example, 1970-01-02 00:00:10 gives 86400 + 10 = 86410. No time zone is applied.
    const chr::sys_days date{chr::year{t.wYear} / chr::month{t.wMonth} / chr::day{t.wDay}};
    return chr::duration_cast<chr::seconds>(date.time_since_epoch()).count() + t.wHour * 3600LL +
           t.wMinute * 60LL + t.wSecond;
}

void WriteTime(const std::string& settingsFile, long long seconds) {
    WritePrivateProfileStringA("DRVMSG", "msgSendingTime", std::to_string(seconds).c_str(), settingsFile.c_str());
}

}  // namespace

void WriteSending(const std::string& settingsFile, bool busy) {
    if (busy) WriteTime(settingsFile, LocalSeconds());
    WritePrivateProfileStringA("DRVMSG", "msgSending", busy ? "1" : "0", settingsFile.c_str());
    if (!busy) WritePrivateProfileStringA("DRVMSG", "msgSendingTime", "", settingsFile.c_str());
}

bool SendingHeld(const std::string& settingsFile, long long* staleSeconds) {
    if (GetPrivateProfileIntA("DRVMSG", "msgSending", 0, settingsFile.c_str()) == 0) return false;
    char since[32] = {};
    GetPrivateProfileStringA("DRVMSG", "msgSendingTime", "", since, sizeof since, settingsFile.c_str());
    char* end = nullptr;
    const long long start = std::strtoll(since, &end, 10);
    const long long now = LocalSeconds();
    // strtoll leaves `end` at the first non-digit, so a stamp with trailing text is treated like a
    // missing one.
    if (since[0] == '\0' || *end != '\0' || start > now) {
        WriteTime(settingsFile, now);
        return true;
    }
    const long long age = now - start;
    // Example: a start of 1000 and a now of 1061 give an age of 61, which is over 60, so the flag
    // is stale.
    if (age <= kStaleSendingSeconds) return true;
    if (staleSeconds != nullptr) *staleSeconds = age;
    return false;
}

}  // namespace tz::common
