// The wizard's pictures, drawn in code at the size they are shown: 131, the
// welcome page's background; 143, the other pages' background (a blue band
// behind the step labels, white behind the page's controls); 138, a printer.
#pragma once

#include "platform/gdi/gdi.h"

namespace setup::wizard {

// The share of a background's width that the band of step labels takes.
constexpr double kBandShare = 120.0 / 427.0;

// A 24-bit section of `size` with the picture; the caller deletes it.
HBITMAP DrawWizardBitmap(WORD id, SIZE size);

}  // namespace setup::wizard
