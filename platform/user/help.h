// Help requests. WinHelpW records every request (file, command, context)
// and hands it to the backend, which opens the file with the desktop's
// viewer for its type when one is installed (Qt); headless runs only
// record. For HELP_WM_HELP and HELP_CONTEXTMENU the data is a table of
// (control id, context id) pairs ending with 0; the context recorded is
// the one the table gives the control that asked (the window passed).
#pragma once

#include <string>
#include <vector>

#include "platform/user/user.h"

constexpr UINT HELP_CONTEXT = 0x1;
constexpr UINT HELP_QUIT = 0x2;
constexpr UINT HELP_CONTENTS = 0x3;
constexpr UINT HELP_CONTEXTPOPUP = 0x8;
constexpr UINT HELP_FINDER = 0xB;
constexpr UINT HELP_CONTEXTMENU = 0xA;
constexpr UINT HELP_WM_HELP = 0xC;

TZ_EXPORT BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
TZ_EXPORT BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

namespace tz::user {

struct HelpRequest {
    std::u16string file;
    UINT command;
    DWORD context;
};
TZ_EXPORT std::vector<HelpRequest> HelpRequests();

}  // namespace tz::user
