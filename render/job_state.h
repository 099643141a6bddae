// Process-wide job state of the rendering plug-in, shared by all device
// contexts of the process.
#pragma once

#include "platform/base/base.h"

extern SHORT sPageNum;          // pages emitted in the current job
extern DWORD Totalpages;        // the job's page total from the spooler
extern BYTE bQueryPageCount;    // fetch Totalpages at the next document start or banding start
extern BYTE bResetPageNum;      // reset sPageNum at the next OEMEnablePDEV
extern DWORD bWriteDocName;     // whether this document start writes the document name
extern double dGamma;           // contrast exponent of the colour separation
