/*
 * Turns a Win32 error code into its system text through a fixed table. MessageOf checks the flags,
 * finds the text and appends "\r\n". FormatMessageW copies the result into the caller's wide
 * buffer, and FormatMessageA first converts it to code page 936. Each failure returns 0 with the
 * reason in SetLastError.
 */
#include "platform/base/format_message.h"

#include <cstring>
#include <string>

#include "platform/text/text.h"

namespace {

struct SystemText {
    DWORD code;
    const char16_t* text;
};

constexpr SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, u"操作成功完成。"},
    {ERROR_INVALID_FUNCTION, u"函数不正确。"},
    {ERROR_FILE_NOT_FOUND, u"系统找不到指定的文件。"},
    {ERROR_PATH_NOT_FOUND, u"系统找不到指定的路径。"},
    {ERROR_ACCESS_DENIED, u"拒绝访问。"},
    {ERROR_INVALID_HANDLE, u"句柄无效。"},
    {ERROR_NOT_ENOUGH_MEMORY, u"存储空间不足，无法处理此命令。"},
    {ERROR_SHARING_VIOLATION, u"另一个程序正在使用此文件，进程无法访问。"},
    {ERROR_NOT_SUPPORTED, u"不支持该请求。"},
    {ERROR_FILE_EXISTS, u"文件存在。"},
    {ERROR_INVALID_PARAMETER, u"参数错误。"},
    {ERROR_INSUFFICIENT_BUFFER, u"传递给系统调用的数据区域太小。"},
    {ERROR_MOD_NOT_FOUND, u"找不到指定的模块。"},
    {ERROR_PROC_NOT_FOUND, u"找不到指定的程序。"},
    {ERROR_BAD_EXE_FORMAT, u"不是有效的 Win32 应用程序。"},
    {ERROR_ALREADY_EXISTS, u"当文件已存在时，无法创建该文件。"},
    {ERROR_MORE_DATA, u"有更多数据可用。"},
    {ERROR_NO_MORE_ITEMS, u"没有更多数据可用。"},
    {RPC_S_SERVER_UNAVAILABLE, u"RPC 服务器不可用。"},
    {ERROR_UNKNOWN_PORT, u"指定的端口未知。"},
    {ERROR_UNKNOWN_PRINTER_DRIVER, u"打印机驱动程序未知。"},
    {ERROR_INVALID_PRINTER_NAME, u"打印机名无效。"},
    {ERROR_PRINTER_ALREADY_EXISTS, u"打印机已经存在。"},
    {ERROR_UNKNOWN_PRINT_MONITOR, u"指定的打印监视器未知。"},
    {ERROR_PRINTER_DRIVER_IN_USE, u"指定的打印机驱动程序当前正在使用。"},
    {ERROR_PRINT_MONITOR_ALREADY_INSTALLED, u"指定的打印监视器已经安装。"},
};

// Linear search of the table; null for a code without an entry, which MessageOf turns into
// ERROR_MR_MID_NOT_FOUND.
const char16_t* TextOf(DWORD code) {
    for (const SystemText& entry : kSystemTexts)
        if (entry.code == code) return entry.text;
    return nullptr;
}

// The message as it is written: its text and the line end.
bool MessageOf(DWORD flags, DWORD code, std::u16string& message) {
    // The flags, with IGNORE_INSERTS removed, must be exactly FROM_SYSTEM: 0x1200 and 0x1000 pass,
    // while 0x1100 (ALLOCATE_BUFFER) or 0 fail with ERROR_INVALID_PARAMETER.
    if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const char16_t* text = TextOf(code);
    if (text == nullptr) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return false;
    }
    message = std::u16string(text) + u"\r\n";
    return true;
}

}  // namespace

DWORD FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize, void*) {
    std::u16string message;
    if (!MessageOf(dwFlags, dwMessageId, message)) return 0;
    // nSize counts characters including the terminator, so a 7-character text plus "\r\n" needs
    // nSize of at least 10. A null buffer fails the same way.
    if (lpBuffer == nullptr || message.size() + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, message.c_str(), (message.size() + 1) * sizeof(char16_t));
    return static_cast<DWORD>(message.size());
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize, void*) {
    std::u16string message;
    if (!MessageOf(dwFlags, dwMessageId, message)) return 0;
    // nSize is checked against the converted byte length, which for these texts differs from their
    // UTF-16 length.
    const std::string narrow = tz::text::Utf16ToCp936(message);
    if (lpBuffer == nullptr || narrow.size() + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, narrow.c_str(), narrow.size() + 1);
    return static_cast<DWORD>(narrow.size());
}
