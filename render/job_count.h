// The page total of the job that the spooler is printing.
#pragma once

#include "platform/base/base.h"

// Total pages of the last printing or spooling job of this driver's printer,
// 0 when there is none or the spooler cannot tell.
DWORD QueryJobPageCount();

// When a page total is asked for (bQueryPageCount): Totalpages becomes the
// spooler's page total, 1 when it tells none, and the request is done.
void FetchPageTotal();
