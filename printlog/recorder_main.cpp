// The print log recorder program: no arguments, one run, its exit code.
#include "printlog/recorder_startup.h"

int main() { return RunPrintLogRecorder(); }
