// The page total of the job that the spooler is printing.
#pragma once

#include "platform/base/base.h"

// Total pages of the last printing or spooling job of this driver's printer,
// 0 when there is none or the spooler cannot tell.
DWORD QueryJobPageCount();
