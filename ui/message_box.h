// The UI plug-in's message boxes, with their texts from [DLG_MSG] of the
// driver data file.
#pragma once

#include "platform/base/base.h"

// Shows message 575 (a warning with OK), 600 or 605 (a warning with a
// question, Yes and No) without an owner window and answers the button
// chosen; any other number shows nothing and answers 0.
int ShowDlgMsgBox(int message);
