// The fingerprint page of the printer's properties (template 112, "指纹识别"):
// the fingerprint printing switch, registration, identification, deletion
// and the administrator's log-in.
//
// The page never talks to the printer itself: every operation is a
// printer-data query (GetPrinterDataW) on the page parameter's printer
// handle under one of the value names below, answered by the language
// monitor with one 32-bit result (0 when the query fails). Names and the
// finger list travel through the build's shared settings file: [FINGER]
// RegisterFinger / DeleteSingleFinger before the query, [DRVMSG] msgData
// (the list, after "FingerName?" answered 6007). [DRVMSG] msgSending "1"
// holds the exchange while a command is in flight, and msgCode gets each
// command's result ("0" after a list query). The network build prefixes
// every value name with "NET." and lists nothing at log-in.
//
// The page state is process-wide (one page at a time per process): the page
// parameter, the saved switch (as last sent and recorded in [JobInfo]
// fingerswitch), the chosen switch and the switch-changed flag.
//
// Beyond the plain rules, two guards: a name holding ",", ";", "=", "?" or a
// control character is refused like one with "-" (each would break the
// finger list text, the statement the name travels in, or the settings
// file), and so is a name that would not arrive unchanged (a character
// outside code page 936, a blank at either end, one pair of quotes round
// it); and a msgSending "1" that common/sending_flag.h takes as stale is
// taken as free and traced, so that an exchange that crashed does not block
// every command for good.
//
// Register and identify wait on the printer for a finger (up to the device
// timeout): their query runs on a worker thread (ui/finger_exchange.h) with a
// printer handle of its own, while the page's thread keeps serving the
// windows with the page's buttons off; the buttons come back when the
// exchange ends. A sheet that ends meanwhile leaves the worker to finish:
// it gives the exchange back and writes msgCode when the printer answers.
#pragma once

#include "platform/unidrv/printoemui.h"
#include "platform/user/dialog.h"

constexpr WORD IDD_FINGERPRINT = 112;
enum : int {
    IDC_SWITCH_GROUP = 1122,
    IDC_SWITCH_ON = 1542,
    IDC_SWITCH_OFF = 1543,
    IDC_SAVE = 1523,
    IDC_REGISTER_GROUP = 1121,
    IDC_NAME = 1526,
    IDC_REGISTER = 1520,
    IDC_REFRESH = 1538,
    IDC_IDENTIFY = 1521,
    IDC_DELETE_ONE = 1528,
    IDC_DELETE_ALL = 1529,
    IDC_FINGER_LIST = 1527,
    IDC_DELETE = 1522,
    IDC_CHANGE_PASSWORD = 1539,
    IDC_LOG_IN = 1126,
};

// The page's dialog procedure: WM_INITDIALOG (locked), WM_COMMAND, WM_NOTIFY
// (PageNotifyHandler, page type 1), WM_HELP and WM_CONTEXTMENU (context help).
INT_PTR PaperQualityDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// The guarded list query: when the exchange is free and "FingerName?"
// answers 6007, list 1527 is emptied and filled from msgData; any other
// answer leaves the list. msgSending and msgCode end "0".
void RefreshFingerList(HWND hDlg, POEMUIPSPARAM pageParam);

// Appends every name of a finger list text to the drop-down list `list` in
// order: "," starts a name afresh, "-" ends one, ";" ends the last and the
// list; empty names are skipped and text after the last "-" that no ";" ends
// is dropped. A name of more than 31 characters is cut to 31. 0 for an empty
// text, else 1.
int ParseFingerList(const WCHAR* text, HWND list);

tz::user::DialogTemplate FingerprintTemplate();
