// The print log recorder's start-up: one recorder at a time by the named
// mutex, the record step, and the exit code that tells how it went.
//
// A recorder started while another runs waits for it (at most
// kPrintLogTurnMilliseconds on the machine's clock) and then records its
// own job; one that does not get its turn keeps its row in the pending file
// for the next run. The mutex, owned while recording, is released before
// the end.
//
// The record step belongs in the WM_CREATE of the hidden "DRVMSG" window
// (PrintLogWndProc); until the window stand-in exists, the start-up calls
// it directly where the window is to be created.
#pragma once

#include "platform/base/base.h"

constexpr DWORD kPrintLogTurnMilliseconds = 60000;

// Runs the recorder once; answers the exit code (PrintLogExitCode).
int RunPrintLogRecorder();
