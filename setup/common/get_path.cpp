/*
 * Builds and runs the print-log folder dialog in the two setups that a GetPathRules record
 * describes. CGetPath keeps only a reference to its record, so the record must outlive the dialog;
 * the two global records do. The browse button runs OnBrowse, which turns the running Windows into
 * an OS code and shows the shell's folder browser. For codes 7 to 13 it refuses a folder inside
 * the system folder, and it writes the outcome to folderPath, the folder text and folderValid.
 * OnOK closes the dialog only while folderValid is 1.
 */
#include "setup/common/get_path.h"

#include <cstring>
#include <string>

#include "platform/com/runtime.h"
#include "platform/machine/files.h"
#include "platform/process/system_info.h"
#include "platform/shell/folder_browser.h"
#include "platform/shell/item_list.h"
#include "platform/shell/shell.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/os_classify.h"

namespace setup {
namespace {

// An architecture other than these three gives 0, which lies outside the refused range 7 to 13.
BYTE ByArchitecture(WORD architecture, BYTE x86, BYTE x64, BYTE itanium) {
    switch (architecture) {
        case kArchitectureX86:
            return x86;
        case kArchitectureX64:
            return x64;
        case kArchitectureItanium:
            return itanium;
        default:
            return 0;
    }
}

// Versions that both tables code the same way: 4.0 gives 1, 4.10 gives 2, 4.90 gives 3, 5.0 gives
// 4 and 5.1 gives 6; any other version, such as 11.0, gives 0.
BYTE CommonCode(DWORD major, DWORD minor) {
    if (major == 4) return minor == 0 ? 1 : minor == 10 ? 2 : minor == 90 ? 3 : 0;
    if (major == 5 && minor == 0) return 4;
    if (major == 5 && minor == 1) return 6;
    return 0;
}

}  // namespace

// Only this table codes 6.2 and 10.0 like 6.1, so 6.2 on x64 gives 11 here but 0 in the vendor
// table. Version 5.2 gives 5 on every architecture.
BYTE WizardBrowseOsCode(DWORD major, DWORD minor, WORD architecture) {
    if (major == 5 && minor == 2) return 5;
    if (major == 6 && minor == 0) return ByArchitecture(architecture, 7, 8, 9);
    if ((major == 6 && (minor == 1 || minor == 2)) || (major == 10 && minor == 0))
        return ByArchitecture(architecture, 10, 11, 12);
    return CommonCode(major, minor);
}

// Here 5.2 depends on the architecture: x64 gives 13, which refuses the system folder, while
// Itanium gives 0.
BYTE VendorBrowseOsCode(DWORD major, DWORD minor, WORD architecture) {
    if (major == 5 && minor == 2) return ByArchitecture(architecture, 5, 13, 0);
    if (major == 6 && minor == 0) return ByArchitecture(architecture, 7, 8, 9);
    if (major == 6 && minor == 1) return ByArchitecture(architecture, 10, 11, 12);
    return CommonCode(major, minor);
}

const GetPathRules kWizardGetPath{136, 1038, 1039, true, WizardBrowseOsCode};
const GetPathRules kVendorGetPath{3000, 3000, 3002, false, VendorBrowseOsCode};

tz::user::DialogTemplate GetPathTemplate(const GetPathRules& rules) {
    using tz::user::DialogItem;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    // The chosen folder: a sunken text beside the browse button.
    const DWORD folderStyle = SS_LEFT | SS_SUNKEN;
    if (rules.wizard)
        return tz::user::DialogTemplate{
            static_cast<WORD>(rules.templateId),
            style,
            u"设置打印日志保存目录",
            0,
            0,
            286,
            99,
            u"MS Shell Dlg",
            8,
            {
                DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"设置打印日志保存目录", 12, 12, 200, 10},
                DialogItem{rules.folderText, u"Static", folderStyle, u"", 12, 30, 206, 14},
                DialogItem{rules.browseButton, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"浏览", 224, 30, 50, 14},
                DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"确定", 164, 72, 50, 14},
                DialogItem{IDCANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"取消", 224, 72, 50, 14},
            }};
    return tz::user::DialogTemplate{
        static_cast<WORD>(rules.templateId),
        style,
        u"设置打印日志保存路径",
        0,
        0,
        314,
        95,
        u"MS Shell Dlg",
        8,
        {
            DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"设置打印日志保存路径", 12, 12, 200, 10},
            DialogItem{rules.folderText, u"Static", folderStyle, u"", 12, 30, 234, 14},
            DialogItem{rules.browseButton, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"浏览", 252, 30, 50, 14},
            DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"确定", 192, 70, 50, 14},
            DialogItem{IDCANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"取消", 252, 70, 50, 14},
        }};
}

CGetPath::CGetPath(HINSTANCE module, const GetPathRules& rules, HWND parent)
    : CDialog(module, rules.templateId, parent), rules_(rules) {}

const MessageMapEntry* CGetPath::GetMessageMap() const {
    // The browse button's id is the copy's own, so the map is made per copy.
    static const MessageMapEntry wizardMap[] = {
        {WM_COMMAND, 1038, MapHandler(&CGetPath::OnBrowse)},
        {0, 0, nullptr},
    };
    static const MessageMapEntry vendorMap[] = {
        {WM_COMMAND, 3000, MapHandler(&CGetPath::OnBrowse)},
        {0, 0, nullptr},
    };
    // The map is chosen only by the browse button's id; any rules whose button is not 1038 get the
    // vendor map, which answers id 3000.
    return rules_.browseButton == 1038 ? wizardMap : vendorMap;
}

const char* CGetPath::Title() const {
    // The wizard's title depends on isNetwork, which must be set before the dialog opens; only the
    // value 1 picks the network text.
    if (!rules_.wizard) return Ansi("设置打印日志保存路径");
    return isNetwork == 1 ? Ansi("设置网络打印日志保存路径") : Ansi("设置本地打印日志保存路径");
}

void CGetPath::SetFolderText(const char* text) { SetDlgItemTextA(m_hWnd, rules_.folderText, text); }

BOOL CGetPath::OnInitDialog() {
    CDialog::OnInitDialog();
    if (rules_.wizard) {
        // Only the wizard's copy sets this title and opens with OK disabled; OnBrowse enables OK
        // again once a folder is accepted.
        SetWindowTextA(m_hWnd, Title());
        ::EnableWindow(GetDlgItem(IDOK), FALSE);
    }
    return TRUE;
}

// The three buttons stay disabled while the browser runs, so a second browse cannot start during
// one; they are enabled again on every path.
LRESULT CGetPath::OnBrowse(WPARAM, LPARAM) {
    ::EnableWindow(GetDlgItem(rules_.browseButton), FALSE);
    ::EnableWindow(GetDlgItem(IDOK), FALSE);
    ::EnableWindow(GetDlgItem(IDCANCEL), FALSE);

    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // The code is worked out again on each browse; a failed version query gives 5, which is
    // outside the refused range.
    osCode = GetVersionExA(&version)
                 ? rules_.osCodeOf(version.dwMajorVersion, version.dwMinorVersion, ProcessorArchitecture())
                 : 5;

    char displayName[MAX_PATH] = {};
    BROWSEINFOA browse{};
    browse.hwndOwner = nullptr;
    browse.pidlRoot = nullptr;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = Title();
    browse.ulFlags = BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
    if (chosen == nullptr) {
        SetFolderText("");
        // A cancelled browse clears the shown text in both copies, but only the wizard forgets the
        // folder; the vendor copy keeps its earlier folderPath and folderValid.
        if (rules_.wizard) folderValid = 0;
    } else if (!SHGetPathFromIDListA(chosen, folderPath)) {
        SetFolderText("");
        folderValid = 0;
    } else {
        bool refused = false;
        if (osCode >= 7 && osCode <= 13) {
            char systemFolder[MAX_PATH] = {};
            GetSystemDirectoryA(systemFolder, MAX_PATH);
            LowerAnsi(systemFolder);
            // Only single-byte letters change: the trail byte of a Chinese
            // character may look like one, and the folder must stay the one
            // chosen.
            if (rules_.wizard) LowerAnsi(folderPath);
            // The test runs on a lower-cased copy, so the vendor's folderPath keeps the shell's
            // case while the test still ignores case: C:\WINDOWS\System32\Logs is refused.
            std::string chosenPath = folderPath;
            LowerAnsi(chosenPath.data());
            // A plain substring test: C:\Windows\System32Backup is refused too.
            refused = chosenPath.find(systemFolder) != std::string::npos;
        }
        if (refused) {
            SetFolderText("");
            folderValid = 0;
            MessageBoxA(m_hWnd,
                        Ansi("由于操作系统对系统文件夹(即system32文件夹)作了保护,外部程序无法读写其下的文件,"
                             "所以请您更换保存目录,尽量避免审计目录与系统在相同盘符下"),
                        Ansi("不能设置当前目录为打印日志目录"), MB_OK | MB_ICONWARNING);
        } else {
            SetFolderText(folderPath);
            folderValid = 1;
        }
    }
    // The item list from the shell is freed on every path, after its path has been read.
    if (chosen != nullptr) CoTaskMemFree(chosen);

    ::EnableWindow(GetDlgItem(rules_.browseButton), TRUE);
    ::EnableWindow(GetDlgItem(IDCANCEL), TRUE);
    ::EnableWindow(GetDlgItem(IDOK), rules_.wizard ? folderValid == 1 : TRUE);
    return 0;
}

void CGetPath::OnOK() {
    // In the vendor copy OK is never disabled by this dialog, so this check alone keeps it open
    // until a folder has been accepted.
    if (folderValid == 1) {
        EndDialog(IDOK);
        return;
    }
    MessageBoxA(m_hWnd, Ansi("获取打印日志目录失败"), Ansi("请选择打印日志保存的目录"), MB_OK | MB_ICONWARNING);
}

}  // namespace setup
