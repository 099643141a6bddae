// The UI plug-in's message boxes, with their texts from [DLG_MSG] of the
// driver data file.
#pragma once

#include "platform/base/base.h"

// Shows message 575 or 610 (a warning with OK), 600 or 605 (a warning with
// a question, Yes and No) without an owner window and answers the button
// chosen; any other number shows nothing and answers 0. Message 610 tells
// that the watermark bitmaps could not be saved.
int ShowDlgMsgBox(int message);
