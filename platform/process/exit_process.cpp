/*
 * Ends the process through std::exit after flushing every C output stream.
 */
#include "platform/process/exit_process.h"

#include <cstdio>
#include <cstdlib>

void ExitProcess(UINT uExitCode) {
    std::fflush(nullptr);
    std::exit(static_cast<int>(uExitCode));
}
