// The plug-ins' debug trace: messages to the debugger output. Every message
// of a plug-in starts with its prefix ("OEMUNI:  " in the rendering plug-in,
// "UI:  " in the UI plug-in, which builds with TZ_UI_PLUGIN; "PRINTLOG:  " in
// the print log recorder, which builds with TZ_PRINT_LOG), errors with
// "ERROR " before it. The rendering plug-in gates its messages by a
// process-wide level; the UI plug-in writes every message.
#pragma once

#include "platform/base/base.h"

#if defined(TZ_UI_PLUGIN)
#define TZ_TRACE_PREFIX "UI:  "
#elif defined(TZ_PRINT_LOG)
#define TZ_TRACE_PREFIX "PRINTLOG:  "
#else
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

#if defined(TZ_UI_PLUGIN)
#define VERBOSE(...) TraceMessage(__VA_ARGS__)
#define WARNING(...) TraceMessage(__VA_ARGS__)
#define VERBOSE_A(...) TraceMessageA(__VA_ARGS__)
#else
#define VERBOSE(...) ((DebugLevel <= TRACE_VERBOSE) ? TraceMessage(__VA_ARGS__) : FALSE)
#define WARNING(...) ((DebugLevel <= TRACE_WARNING) ? TraceMessage(__VA_ARGS__) : FALSE)
#define VERBOSE_A(...) ((DebugLevel <= TRACE_VERBOSE) ? TraceMessageA(__VA_ARGS__) : FALSE)
#endif
