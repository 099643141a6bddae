/*
 * Defines the process-wide job counters and flags with their starting values.
 */
#include "render/job_state.h"

SHORT sPageNum = 0;
DWORD Totalpages = 0;
BYTE bQueryPageCount = 1;
BYTE bResetPageNum = 0;
DWORD bWriteDocName = 1;
double dGamma = 0.0;
