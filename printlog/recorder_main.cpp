// The print log recorder program, a 32-bit one: no arguments, one run, its
// exit code.
#include "platform/process/image.h"
#include "printlog/recorder_startup.h"

TZ_PROGRAM_IMAGE(32);

int main() { return RunPrintLogRecorder(); }
