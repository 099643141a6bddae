// The status monitor's icon 840 (notification area), drawn for this
// package by code: a small printer - a grey body with a dark paper slot, a
// white sheet standing out of its top and a green lamp - on a transparent
// ground, at 32 x 32 and 16 x 16.
#pragma once

#include <vector>

#include "platform/user/icon_resources.h"

namespace tz::monitor {

// The icon's images, 32 x 32 first.
std::vector<tz::user::IconImage> TrayIconImages();

}  // namespace tz::monitor
