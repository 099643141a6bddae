// The setup wizard's dialog templates, registered under its module.
#pragma once

#include "platform/base/base.h"

namespace setup::wizard {

void RegisterWizardResources(HINSTANCE module);

}  // namespace setup::wizard
