// The plug-in's page templates and their registration under its module.
#pragma once

#include "platform/user/dialog.h"

tz::user::DialogTemplate OtherOptionsTemplate();  // 113, "其他选项"
tz::user::DialogTemplate AboutTemplate();         // 122, about
void RegisterPageTemplates(HINSTANCE module);
