// The common property sheet: what a driver's user interface builds its
// sheet with. A Sheet collects pages through its function block
// (PROPSHEETUI_INFO's hComPropSheet and pfnComPropSheet, handed to a page
// provider such as a UI plug-in) and shows them with PropertySheetW:
//
// - CPSFUNC_ADD_PROPSHEETPAGEW (lParam1 a PROPSHEETPAGEW) and
//   CPSFUNC_ADD_HPROPSHEETPAGE (lParam1 an HPROPSHEETPAGE) add a page and
//   answer its handle (non-zero), 0 when it cannot be added;
// - CPSFUNC_ADD_PCOMPROPSHEETUIW (lParam1 a COMPROPSHEETUI, lParam2 a DWORD
//   that receives the pages added, 1) adds the item tree page;
// - CPSFUNC_GET_PAGECOUNT answers the pages so far; CPSFUNC_SET_RESULT
//   (lParam1 a page handle, lParam2 the result) keeps a provider's result;
//   CPSFUNC_SET_HSTARTPAGE (lParam1 a page handle) names the first page shown;
//   other functions answer 0.
//
// The item tree page shows the OPTITEMs as a tree (Level is the depth;
// OPTIF_HIDE items are left out), each as "name: choice", and below it the
// chosen item's control: a combo box (TVOT_LISTBOX, TVOT_COMBOBOX), radio
// buttons (TVOT_2STATES, TVOT_3STATES), an edit with an up-down control
// (TVOT_UDARROW, the range pOptParam[1].IconID to .lParam) or a check box
// (TVOT_CHKBOX), and the item's extended check box when it has one. A user's
// change sets the item's Sel and OPTIF_CHANGED, tells the sheet (Apply), and
// calls pfnCallBack for an item with OPTIF_CALLBACK (CPSUICB_REASON_SEL_CHANGED,
// CPSUICB_REASON_ECB_CHANGED with OldSel); the callback is also called when
// the page becomes active (SETACTIVE), is left (KILLACTIVE) and is applied
// (APPLYNOW). Its answer CPSUICB_ACTION_OPTIF_CHANGED or
// CPSUICB_ACTION_REINIT_ITEMS shows the items again (OPTIF_CHANGED is the
// mark of the items it changed); CPSUICB_ACTION_NO_APPLY_EXIT on APPLYNOW
// keeps the sheet open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cpsui/cpsui.h"
#include "platform/user/propsheet.h"

namespace tz::cpsui {

// Control ids of the item tree page.
enum : int {
    kItemTree = 1000,
    kItemLabel = 1001,
    kItemCombo = 1002,
    kItemRadio0 = 1003,  // 1003, 1004, 1005
    kItemEdit = 1006,
    kItemUpDown = 1007,
    kItemUnit = 1008,
    kItemCheck = 1009,
    kItemExtCheck = 1010,
};

class TZ_EXPORT Sheet {
public:
    explicit Sheet(std::u16string caption);
    ~Sheet();
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // The function block for a provider; Reason is PROPSHEETUI_REASON_INIT.
    PROPSHEETUI_INFO Info(LPARAM lParamInit);
    // Shows the sheet modally: PropertySheetW's answer (1 after OK, 0 after
    // Cancel, -1 without pages).
    INT_PTR Show(HWND parent);
    int PageCount() const;
    // A provider's result set with CPSFUNC_SET_RESULT for the page handle.
    LRESULT ResultOf(HANDLE page) const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// pfnComPropSheet of every Sheet.
TZ_EXPORT LONG_PTR ComPropSheet(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

}  // namespace tz::cpsui
