// The machine's notification area: the icons the shell shows, of every
// process of the machine. On Windows the icons belong to the shell, not to
// the programs that add them: an icon stays after its program has ended,
// until the shell is told to remove it (its toolbar's TB_DELETEBUTTON,
// toolbar.h) or a user moves the pointer over it. So every
// Shell_NotifyIconW / Shell_NotifyIconA of a process (notify_icon.h) also
// changes the area: NIM_ADD appends the icon (in place of an icon of the
// same process, window and id that the area still holds), NIM_MODIFY
// changes its callback message and tip, NIM_DELETE removes it; an icon that
// the area no longer holds is not brought back by NIM_MODIFY. The call
// fails, changing nothing, when the area cannot be written.
//
// The area is kept in <root>/shell/notification_area.ini, UTF-8, read and
// replaced whole under <root>/shell/notification_area.lock by every process
// of the machine, one section an icon in the order of adding:
//
//   [1]
//   process=4711              the process that added it (GetCurrentProcessId)
//   process_start=1234567     that process's start, in clock ticks after boot
//   boot=<boot id>            the host's boot it ran in
//   window=65552              its window, a handle of that process
//   id=840
//   callback_message=1029     0: none
//   tip=TZ9050LB状态监视       the tip (UTF-16 as UTF-8; %, control characters
//                             and blanks at its ends as %XX, a lone surrogate
//                             as %uXXXX); no line: the icon has no tip
//
// The shell starts afresh with the machine: icons of an earlier boot are
// gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/base/windef.h"

namespace tz::user {

struct AreaIcon {
    DWORD processId = 0;
    uint64_t processStart = 0;
    std::string boot;
    uint64_t window = 0;
    UINT id = 0;
    UINT callbackMessage = 0;
    std::optional<std::u16string> tip;  // none: the icon has no tip
};

// The area's icons, in the order of adding.
TZ_EXPORT std::vector<AreaIcon> NotificationArea();

enum class IconOwner {
    ThisProcess,
    Running,  // another process of the machine, still running
    Ended,
};
TZ_EXPORT IconOwner OwnerOf(const AreaIcon& icon);

// A user moves the pointer over the area: the icons of the processes that
// have ended go.
TZ_EXPORT void PointAtNotificationArea();

}  // namespace tz::user

// The changes of the area, for the shell's calls and its toolbar.
namespace tz::user::detail {

// This process's icon of (window, id); false when the area cannot be written.
bool AddAreaIcon(HWND window, UINT id, UINT callbackMessage, const std::optional<std::u16string>& tip);
// Sets the icon's callback message and tip (each when given); true without
// a change when the area does not hold the icon.
bool ModifyAreaIcon(HWND window, UINT id, const std::optional<UINT>& callbackMessage,
                    const std::optional<std::u16string>& tip);
bool DeleteAreaIcon(HWND window, UINT id);
// The icon at a position of the area; false for a position it has not.
bool DeleteAreaIconAt(size_t index);

}  // namespace tz::user::detail
