#include "platform/services/services.h"

namespace tz::services {

bool SpoolerRunning() { return true; }

}  // namespace tz::services
