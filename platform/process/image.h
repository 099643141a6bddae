// The running program's image: its bitness, which decides what a 32-bit
// program on a 64-bit machine sees (WOW64).
#pragma once

#include "platform/base/base.h"

namespace tz::process {

// 32 or 64: the bitness of the running program's image.
TZ_EXPORT int ImageBits();
// A 32-bit program on a 64-bit machine.
TZ_EXPORT bool IsWow64();

}  // namespace tz::process
