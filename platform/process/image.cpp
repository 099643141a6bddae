#include "platform/process/image.h"

namespace tz::process {

int ImageBits() { return 64; }

bool IsWow64() { return false; }

}  // namespace tz::process
