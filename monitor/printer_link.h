// What the monitor's logic needs of the printer side: the event list, the
// requests and the printer sequences. The protocol object over the USB
// transport (or the network build's empty transport) implements it; tests
// put a scripted printer behind it.
#pragma once

#include <functional>

#include "monitor/reply.h"
#include "platform/base/base.h"

namespace tz::monitor {

class PrinterLink {
public:
    virtual ~PrinterLink() = default;

    // What the exchanges do between their tries: `pause(ms)` in place of
    // sleeping ms, so that a caller on a window's thread can take its user's
    // input meanwhile; a pause that answers false abandons the exchange (it
    // ends at once, as with no reply). An empty function sleeps.
    virtual void SetPause(std::function<bool(DWORD)> pause) = 0;

    // The records of the last reply; the status selection rewrites them in
    // place.
    virtual ReplyList& Events() = 0;
    // False after a fatal reply or when no printer was found.
    virtual bool Usable() const = 0;
    // Searches the printer again (the refresh tick does so while the link is
    // not usable); the port number does not select the device.
    virtual void OpenDevice(int portNumber) = 0;

    // Sends `request` with `tries` attempts, each writing it and waiting for
    // records; every reply replaces the event list. Non-zero when records
    // arrived.
    virtual int QueryPrinter(const char* request, int tries) = 0;
    // One more read of the reply pipe, its text discarded.
    virtual void DiscardOneRead() = 0;
    // "Status?" with [DRVMSG] PortInUse around it and the cancel of the
    // printing job on code 4; the network build sends nothing and looks at
    // the event list's first code. Non-zero when records arrived.
    virtual int QueryStatusGuarded() = 0;

    // The commands behind the window's decision buttons, each sent with 3
    // tries and not judged. Non-zero when records arrived.
    virtual int SendCancelJob() = 0;
    virtual int SendMismatchPageAdd() = 0;
    virtual int SendMismatchPageDelete() = 0;
    virtual int SendContinuePrint() = 0;
    virtual int SendRetryCurrentPage() = 0;

    // The printer sequences that the WIN.INI request flags start.
    virtual int RunDrvInit() = 0;
    virtual int RunDrvCmd() = 0;
    virtual int RunDrvDrv() = 0;
};

}  // namespace tz::monitor
