/*
 * Handles the property-sheet notifications and context help that the plug-in's pages share.
 * PageNotifyHandler finds the page's parameter block in GWLP_USERDATA, syncs the public and
 * private records when the page becomes active, opens help on request, and stores its answer as
 * DWLP_MSGRESULT. OpenContextHelp hands WinHelp a table of control and topic pairs.
 */
#include "ui/page_notify.h"

#include "common/debug_trace.h"
#include "common/oemdev.h"
#include "platform/user/controls.h"
#include "platform/user/help.h"
#include "platform/unidrv/printoemui.h"
#include "platform/user/propsheet.h"
#include "ui/devmode.h"
#include "ui/driver_data.h"

namespace {

constexpr DWORD kPageHelpContext = 1003;
// The controls of the pages with help, and their topic.
constexpr DWORD kHelpIds[] = {1111, 1021, 1112, 1021, 1113, 1021, 0, 0};

}  // namespace

LRESULT PageNotifyHandler(HWND hDlg, UINT code, int pageType) {
    LRESULT answer = 0;
    // Zero for a page that never stored a block, which gives a null pointer that each use checks.
    const auto* param = reinterpret_cast<const OEMUIPSPARAM*>(GetWindowLongPtrW(hDlg, GWLP_USERDATA));
    switch (code) {
        case PSN_SETACTIVE:
            VERBOSE(DLLTEXT("%d:NOTIFY...PSN_SETACTIVE \r\n"), pageType);
            if (param != nullptr && param->pPublicDM != nullptr && param->pOEMDM != nullptr)
                SyncPublicPrivate(param->pPublicDM, static_cast<POEMDEV>(param->pOEMDM),
                                  pageType == PAGE_OTHER_OPTIONS ? SYNC_TO_PUBLIC : SYNC_TO_PRIVATE);
            break;
        case PSN_KILLACTIVE:
            VERBOSE(DLLTEXT("%d:NOTIFY...PSN_KILLACTIVE \r\n"), pageType);
            // FALSE lets the page lose activation.
            answer = FALSE;
            break;
        case PSN_APPLY:
            VERBOSE(DLLTEXT("%d:NOTIFY...PSN_APPLY \r\n"), pageType);
            if (pageType == PAGE_OTHER_OPTIONS && param != nullptr && param->pOEMDM != nullptr) {
                const auto* dev = static_cast<const OEMDEV*>(param->pOEMDM);
                VERBOSE(DLLTEXT("Poster:%d, DSided:%d, lh.printing:%d, wm.printing:%d\r\n"), dev->Poster, dev->DSided,
                        dev->lh.printing, dev->wm.printing);
            }
            break;
        case PSN_RESET:
            VERBOSE(DLLTEXT("%d:NOTIFY...PSN_RESET \r\n"), pageType);
            break;
        case PSN_HELP:
            VERBOSE(DLLTEXT("%d:NOTIFY...PSN_HELP \r\n"), pageType);
            WinHelpW(hDlg, HelpFile(), HELP_CONTEXT, kPageHelpContext);
            answer = TRUE;
            break;
        default:
            VERBOSE(DLLTEXT("%d:NOTIFY...%d \r\n"), pageType, static_cast<int>(code));
            break;
    }
    // A dialog procedure must put a notification's answer here for the sheet to see it.
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, answer);
    return answer;
}

void OpenContextHelp(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto table = reinterpret_cast<ULONG_PTR>(kHelpIds);
    if (message == WM_HELP) {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        // Without a HELPINFO the page itself is used as the window.
        HWND control = info != nullptr ? static_cast<HWND>(info->hItemHandle) : hDlg;
        WinHelpW(control, HelpFile(), HELP_WM_HELP, table);
    } else {
        // The wParam of WM_CONTEXTMENU is the window that was right-clicked.
        WinHelpW(reinterpret_cast<HWND>(wParam), HelpFile(), HELP_CONTEXTMENU, table);
    }
}
