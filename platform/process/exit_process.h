// The end of the running program at a call of its own.
#pragma once

#include "platform/base/base.h"

// Ends the process with uExitCode as its exit code, wherever it is called
// (a dialog's initialisation, a handler deep in a modal loop): the
// process's output is flushed and its libraries' and program's static
// objects are finalised, as a return from main does, and no window of the
// process is closed or told first, as on Windows.
[[noreturn]] TZ_EXPORT void ExitProcess(UINT uExitCode);
