/*
 * Finds a message number in a fixed table and reads its caption, text and optional question from
 * [DLG_MSG] of the driver data file, with the table's strings as fallbacks. It then shows a
 * warning box with OK, or with Yes and No. DialogText builds and reads the keys, and ShowDlgMsgBox
 * joins the parts.
 */
#include "ui/message_box.h"

#include <string>

#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "platform/user/message_box.h"
#include "ui/driver_data.h"

namespace {

constexpr DWORD kCaptionChars = 31;
constexpr DWORD kTextChars = 255;

// [DLG_MSG] T<id> (a caption) or I<id> (a text).
std::u16string DialogText(char16_t kind, int id, const WCHAR* fallback, DWORD room) {
    // The number is padded to three digits, so kind u'I' with id 576 gives the key I576, and id 7
    // would give I007.
    const std::u16string key = std::u16string(1, kind) + tz::text::Format(u"%03d", id);
    std::u16string text(room + 1, u'\0');
    // The buffer holds room characters plus the terminator; the call answers the count copied
    // without it, and the resize keeps that count.
    const DWORD n =
        GetPrivateProfileStringW(u"DLG_MSG", key.c_str(), fallback, text.data(), room + 1, DriverDataFile());
    text.resize(n);
    return text;
}

struct MessageTexts {
    int id;
    const WCHAR* caption;
    const WCHAR* text;
    const WCHAR* question;  // null: a message without question
    bool endsLines;         // each text is followed by a line break
};

constexpr MessageTexts kMessages[] = {
    {575, u"ERROR!", u"Cannot switch zoom OFF with current paper settings.", nullptr, true},
    {600, u"ERROR!", u"You did not select the text for a letterhead.", u"Do you cancel a letterhead function?", true},
    {605, u"ERROR!", u"You did not select the text or the file for a watermark.", u"Do you cancel a watermark function?", true},
    {610, u"姓名填写错误", u"姓名中不能含有“,”“;”“=”“?”或控制字符!!", nullptr, false},
    {615, u"错误", u"水印无法保存到程序文件夹，水印打印已关闭。", nullptr, false},
};

}  // namespace

int ShowDlgMsgBox(int message, HWND owner) {
    for (const MessageTexts& m : kMessages) {
        if (m.id != message) continue;
        const std::u16string caption = DialogText(u'T', m.id, m.caption, kCaptionChars);
        const std::u16string lineEnd = m.endsLines ? u"\n" : u"";
        // The text and the question sit at id+1 and id+2, so message 600 reads T600, I601 and
        // I602.
        std::u16string body = DialogText(u'I', m.id + 1, m.text, kTextChars) + lineEnd;
        // 575, 610 and 615 have no question and get an OK box.
        if (m.question == nullptr) return MessageBoxW(owner, body.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        body += DialogText(u'I', m.id + 2, m.question, kTextChars) + lineEnd;
        return MessageBoxW(owner, body.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING);
    }
    // Reached for any number that is not in the table.
    return 0;
}
