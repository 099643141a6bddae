// The per-user default DEVMODE of a queue: what Printing Preferences keeps
// when the user presses OK or Apply, and what a job of that user on that
// queue prints with. Kept for the machine's user in
// C:\Windows\system32\spool\devmodes.ini, one section a queue and user, the
// records as hexadecimal text.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

namespace tz::spooler {

struct UserDevmode {
    std::vector<BYTE> publicDm;   // DEVMODEW
    std::vector<BYTE> privateDm;  // the plug-in's record behind it
    std::vector<LONG> options;    // UNIDRV's own option selections
};

// The store, a file of the machine.
inline constexpr char16_t kUserDevmodeStore[] = u"C:\\Windows\\system32\\spool\\devmodes.ini";

// False when nothing was kept, or what was kept cannot be read back.
TZ_EXPORT bool LoadUserDevmode(const std::u16string& printer, UserDevmode& devmode);
// False with the last error of the store's write (ERROR_ACCESS_DENIED when
// it may not be written), or ERROR_INVALID_PARAMETER for a record too large
// to keep.
TZ_EXPORT bool SaveUserDevmode(const std::u16string& printer, const UserDevmode& devmode);

}  // namespace tz::spooler
