// The service control manager of the machine.
#pragma once

#include "platform/base/base.h"

namespace tz::services {

// Whether the print spooler service "Spooler" runs. While it does not, every
// spooler call of every process fails with RPC_S_SERVER_UNAVAILABLE.
TZ_EXPORT bool SpoolerRunning();

}  // namespace tz::services
