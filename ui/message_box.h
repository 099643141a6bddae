// The UI plug-in's message boxes, with their texts from [DLG_MSG] of the
// driver data file.
#pragma once

#include "platform/base/windef.h"

// Shows message 575 or 610 (a warning with OK), 600 or 605 (a warning with
// a question, Yes and No) and answers the button chosen; any other number
// shows nothing and answers 0. The box has no owner unless one is given
// (the fingerprint page owns its box 610, a name with a character that
// cannot travel in the finger list). Message 615 tells that the watermark
// bitmaps could not be saved.
int ShowDlgMsgBox(int message, HWND owner = nullptr);
