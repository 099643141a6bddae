// The fingerprint commands that wait on the printer for a finger (register
// and identify) run on a thread of their own. The language monitor holds
// their query for as long as the printer waits for the finger (up to the
// device timeout, 30 s), and the property sheet's thread must keep serving
// its windows meanwhile: repaint, move, take Cancel.
//
// The worker touches no window (windows belong to the sheet's thread); the
// page's thread pumps its queue and waits for the worker's end in short
// slices. One exchange at a time in the process: the page starts one only
// while [DRVMSG] msgSending is free, and the worker gives it back itself.
//
// A sheet that ends while the exchange is in flight (Cancel, OK, closed)
// does not wait for it: the worker goes on with its own printer handle and
// copies of what it needs, ends within the language monitor's bound, gives
// the exchange back and writes the result. Until then the plug-in holds a
// server lock (DllCanUnloadNow answers S_FALSE), and the release of the
// plug-in's object waits for the worker, so the library is never unloaded
// under it.
#pragma once

#include <functional>

#include "platform/user/dialog.h"

// Runs `command` on a worker thread; an exchange still in flight is waited
// for first. False (nothing has run) when no thread can be started.
bool StartFingerExchange(std::function<void()> command);

// On the page's thread, after StartFingerExchange: dispatches the thread's
// messages until the exchange has ended (true), or until the sheet that
// holds `page` is no longer shown or WM_QUIT comes (false: the exchange
// goes on without the page; WM_QUIT is posted again for the loop it ends).
bool PumpWhileFingerExchange(HWND page);

// Waits for an exchange still in flight and gives back its server lock.
void FinishFingerExchange();
