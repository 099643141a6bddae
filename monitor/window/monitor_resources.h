// The status window's resources: dialog 140 with its controls, menu 841 of
// the tray icon, the tray icon 840 and the severity pictures 328 to 330.
// RegisterMonitorResources registers the templates under the program's
// module handle.
#pragma once

#include "platform/user/dialog.h"

inline constexpr WORD IDD_MONITOR = 140;
inline constexpr int IDC_PICTURE = 1401;
inline constexpr int IDC_TITLE = 1402;
inline constexpr int IDC_MESSAGE = 1403;
inline constexpr int IDC_SUPPLY_GROUP = 1404;
inline constexpr int IDC_ORDER = 1405;
inline constexpr int IDC_TONER = 1407;
inline constexpr int IDC_DRUM = 1410;
inline constexpr int IDC_PRINTER_GROUP = 1412;
inline constexpr int IDC_COPIES_LABEL = 1413;
inline constexpr int IDC_COPIES = 1414;
inline constexpr int IDC_COLLATION = 1415;
inline constexpr int IDC_QUALITY_LABEL = 1416;
inline constexpr int IDC_QUALITY = 1417;
inline constexpr int IDC_PAPER_SIZE_LABEL = 1418;
inline constexpr int IDC_PAPER_SIZE = 1419;
inline constexpr int IDC_PAPER_SOURCE_LABEL = 1420;
inline constexpr int IDC_PAPER_SOURCE = 1421;
inline constexpr int IDC_PAPER_TYPE_LABEL = 1422;
inline constexpr int IDC_PAPER_TYPE = 1423;
inline constexpr int IDC_CONTINUE = 1424;
inline constexpr int IDC_RETRY = 1425;
inline constexpr int IDC_CANCEL_JOB = 1426;
inline constexpr int IDC_CLOSE = 1427;

inline constexpr WORD IDR_TRAY_MENU = 841;
inline constexpr UINT ID_TRAY_OPEN = 32776;
inline constexpr UINT ID_TRAY_EXIT = 32774;
inline constexpr UINT IDI_TRAY = 840;
inline constexpr WORD IDB_SEVERITY_NORMAL = 328;
inline constexpr WORD IDB_SEVERITY_ERROR = 329;
inline constexpr WORD IDB_SEVERITY_WARNING = 330;

// Dialog 140, menu 841, the icon 840 and the bitmaps 328 to 330, registered
// for `module`.
void RegisterMonitorResources(HINSTANCE module);
tz::user::DialogTemplate MonitorTemplate();
