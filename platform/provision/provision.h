// A fresh machine root, made by the room above the rooms it fills.
#pragma once

#include "platform/base/base.h"
#include "platform/machine/machine.h"

namespace tz::provision {

// Makes a fresh machine in the root in force (tz::machine::Root): the
// machine profile, the Windows, system, driver and program folders, an empty
// WIN.INI, the folders of the machine's processor (platform/process/wow64.h),
// the spooler's built-in forms, the system browser's App Paths entry and the
// log-on Run key, the user's shell folders (platform/shell/known_folders.h)
// and the services (the print spooler running). Existing files stay. False
// when there is no root or a part could not be made (the others still are).
TZ_EXPORT bool ProvisionMachine(const tz::machine::Profile& profile = tz::machine::Profile());

}  // namespace tz::provision
