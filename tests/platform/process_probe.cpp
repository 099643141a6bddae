// A program that the process tests copy into a machine and start there. It
// does what its arguments say, in order (words it does not know are passed
// over), and its exit code is the last "exit N" (0 without one):
//
//   report PATH      write what the program sees, one "Name=value" a line,
//                    into the Windows file PATH
//   write PATH TEXT  write TEXT into the Windows file PATH
//   say TEXT         write TEXT and a line end to its standard output
//   nowow64          turn the file-system redirection off, through the
//                    function looked up in kernel32.dll
//   wait PATH        wait (at most 60 s) until the Windows file PATH exists
//   loop PATH        run a message loop with a 50 ms timer, writing the
//                    count of its ticks into PATH at each (at most 60 s)
//   tray ID TIP      add a notification-area icon of id ID and tip TIP
//                    (Shell_NotifyIconA) on a window of its own
//   exit N           the exit code N
//
// Built twice: as a 32-bit program and, with PROBE_BITS=64, a 64-bit one.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/process/current_directory.h"
#include "platform/process/image.h"
#include "platform/process/modules.h"
#include "platform/process/processes.h"
#include "platform/process/system_info.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "platform/user/notify_icon.h"
#include "platform/user/user.h"

#ifndef PROBE_BITS
#define PROBE_BITS 32
#endif
TZ_PROGRAM_IMAGE(PROBE_BITS);

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(tz::text::Cp936ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Report(const std::vector<std::string>& args, const char* cmdLine) {
    std::string out;
    const auto line = [&](const char* name, const std::string& value) {
        out += std::string(name) + "=" + value + "\n";
    };
    line("CommandLine", GetCommandLineA());
    line("AfxCmdLine", cmdLine);
    char directory[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, directory);
    line("CurrentDirectory", directory);
    line("ImageBits", std::to_string(tz::process::ImageBits()));
    BOOL wow64 = FALSE;
    line("IsWow64Process", IsWow64Process(GetCurrentProcess(), &wow64) ? std::to_string(wow64) : "failed");
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    line("SystemArchitecture", std::to_string(info.wProcessorArchitecture));
    GetNativeSystemInfo(&info);
    line("NativeArchitecture", std::to_string(info.wProcessorArchitecture));
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    line("Version", GetVersionExA(&version) ? std::to_string(version.dwMajorVersion) + "." +
                                                  std::to_string(version.dwMinorVersion) + "." +
                                                  std::to_string(version.dwBuildNumber)
                                            : "failed");
    char programFiles[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles);
    line("ProgramFiles", programFiles);
    std::string joined;
    for (const auto& a : args) joined += (joined.empty() ? "" : "|") + a;
    line("Arguments", joined);
    char image[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", image, sizeof image - 1);
    line("ImagePath", n > 0 ? std::string(image, static_cast<size_t>(n)) : "");
    const char* actions = std::getenv("TZ9050LB_UI_ACTIONS");
    line("UiActions", actions != nullptr ? actions : "");
    line("ProcessId", std::to_string(GetCurrentProcessId()));
    return out;
}

bool AddTrayIcon(UINT id, const std::string& tip) {
    static HWND window = CreateWindowExW(0, u"Static", u"probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                         nullptr);
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = id;
    data.uFlags = NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = WM_APP + 7;
    tip.copy(data.szTip, sizeof data.szTip - 1);
    return Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
}

void Loop(const std::string& path) {
    SetTimer(nullptr, 1, 50, nullptr);
    const DWORD start = GetTickCount();
    int ticks = 0;
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message != WM_TIMER) continue;
        WriteText(path, std::to_string(++ticks));
        if (GetTickCount() - start > 60000) PostQuitMessage(0);
    }
}

class CProbeApp : public CWinApp {
public:
    BOOL InitInstance() override {
        std::vector<std::string> args(argv_ + 1, argv_ + argc_);
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            const bool more = i + 1 < args.size();
            if (a == "report" && more) {
                WriteText(args[++i], Report(args, m_lpCmdLine));
            } else if (a == "write" && i + 2 < args.size()) {
                WriteText(args[i + 1], args[i + 2]);
                i += 2;
            } else if (a == "say" && more) {
                const std::string line = args[++i] + "\n";
                if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) exitCode_ = 92;
            } else if (a == "nowow64") {
                using Disable = BOOL (*)(PVOID*);
                const auto disable = reinterpret_cast<Disable>(reinterpret_cast<void (*)()>(
                    GetProcAddress(GetModuleHandleA("kernel32.dll"), "Wow64DisableWow64FsRedirection")));
                PVOID old = nullptr;
                if (disable == nullptr || !disable(&old)) exitCode_ = 90;
            } else if (a == "wait" && more) {
                const std::string file = args[++i];
                for (int waited = 0; !Exists(file) && waited < 60000; waited += 20) Sleep(20);
            } else if (a == "loop" && more) {
                Loop(args[++i]);
            } else if (a == "tray" && i + 2 < args.size()) {
                if (!AddTrayIcon(static_cast<UINT>(std::atoi(args[i + 1].c_str())), args[i + 2])) exitCode_ = 91;
                i += 2;
            } else if (a == "exit" && more) {
                exitCode_ = std::atoi(args[++i].c_str());
            }
        }
        return FALSE;
    }
    int ExitInstance() override { return exitCode_; }

    int argc_ = 0;
    char** argv_ = nullptr;

private:
    int exitCode_ = 0;
};

CProbeApp g_app;

}  // namespace

int main(int argc, char** argv) {
    g_app.argc_ = argc;
    g_app.argv_ = argv;
    return AfxWinMain(argc, argv);
}
