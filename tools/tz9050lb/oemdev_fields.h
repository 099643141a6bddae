// The named fields of the private DEVMODE OEMDEV, by offset: for showing
// which field a byte belongs to.
#pragma once

#include <cstddef>
#include <string>

namespace tz::cli {

// The field that holds byte `offset` of an OEMDEV ("Orientation",
// "wm.placement", "UserForms[2].name", "reserved26"), "" past the record.
std::string OemDevFieldAt(size_t offset);

}  // namespace tz::cli
