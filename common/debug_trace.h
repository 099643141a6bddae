// The plug-ins' debug trace: messages to the debugger output, gated by a
// process-wide level. Every message of a plug-in starts with its prefix
// (TZ_TRACE_PREFIX, set per plug-in: "OEMUNI:  " or "UI:  "), errors with
// "ERROR " before it.
#pragma once

#include "platform/base/base.h"

#ifndef TZ_TRACE_PREFIX
#define TZ_TRACE_PREFIX "OEMUNI:  "
#endif

#define TZ_WIDEN2(s) u##s
#define TZ_WIDEN(s) TZ_WIDEN2(s)
#define DLLTEXT(s) TZ_WIDEN(TZ_TRACE_PREFIX) u##s
#define ERRORTEXT(s) u"ERROR " TZ_WIDEN(TZ_TRACE_PREFIX) u##s
#define DLLTEXTA(s) TZ_TRACE_PREFIX s
#define ERRORTEXTA(s) "ERROR " TZ_TRACE_PREFIX s

constexpr INT TRACE_VERBOSE = 1;
constexpr INT TRACE_WARNING = 3;

// 1 as shipped; a message is written when the level is at most its own.
extern INT DebugLevel;

// Wide message, formatted into 260 characters and a terminator.
BOOL TraceMessage(const WCHAR* format, ...);
// 8-bit message; the buffer grows from 1024 characters until the text fits.
BOOL TraceMessageA(const char* format, ...);
// Echo of a printer statement, "<prefix><< %s >> \n", written whatever the level.
void EchoStatement(const char* statement);

#define VERBOSE(...) ((DebugLevel <= TRACE_VERBOSE) ? TraceMessage(__VA_ARGS__) : FALSE)
#define WARNING(...) ((DebugLevel <= TRACE_WARNING) ? TraceMessage(__VA_ARGS__) : FALSE)
#define VERBOSE_A(...) ((DebugLevel <= TRACE_VERBOSE) ? TraceMessageA(__VA_ARGS__) : FALSE)
