/*
 * Turns each engine result code into page 4's wording, writing only the lines each case needs. A
 * code the switch does not name shows as a plain failure with its number in decimal.
 */
#include "setup/wizard/result_texts.h"

#include "setup/common/ansi_text.h"
#include "setup/engine/driver.h"

namespace setup::wizard {
namespace {

// The cast shows a negative code as unsigned. With a 32-bit unsigned, -2 becomes 4294967294.
std::string Decimal(int value) { return std::to_string(static_cast<unsigned>(value)); }

}  // namespace

void ApplyResult(Result result, int value, ResultLines& lines) {
    if (value == kStepNotRun) return;
    switch (result) {
        case Result::LocalInstall:
            if (value == kSystemNotAdmitted) {
                lines.line1029 = Ansi("本地打印驱动仅支持Windows XP操作系统!");
            } else if (value == 0) {
                lines.line1029 = Ansi("本地打印驱动安装成功!");
            } else if (value == kUsbPortNotFound) {
                lines.line1029 = Ansi("本地打印驱动安装失败!");
                lines.line1015 = Ansi("请确认打印机通电且USB线正确连接后，重新安装驱动软件，");
                lines.line1016 = Ansi("并关闭系统弹出的找到新的硬件向导。");
                lines.line1030 = Ansi("找不到指定设备!");
            } else {
                lines.line1029 = Ansi("本地打印驱动安装失败!");
                lines.line1015 = Ansi("错误代码：");
                lines.line1016 = Decimal(value);
                lines.line1030 = "";
            }
            break;
        case Result::NetworkInstall:
            if (value == kSystemNotAdmitted) {
                lines.line1015 = Ansi("网络打印驱动仅支持Windows XP操作系统!");
            } else if (value == 0) {
                lines.line1015 = Ansi("网络打印驱动安装成功!");
            } else {
                lines.line1015 = Ansi("网络打印驱动安装失败!");
                lines.line1016 = Ansi("错误代码:") + Decimal(value);
            }
            break;
        case Result::LocalUninstall:
            if (value == 0) {
                lines.line1029 = Ansi("本地打印驱动卸载成功!");
            } else {
                lines.line1029 = Ansi("本地打印驱动卸载失败!");
                lines.line1015 = Ansi("错误代码：");
                lines.line1016 = Decimal(value);
                lines.line1030 = "";
            }
            break;
        case Result::NetworkUninstall:
            if (value == 0) {
                lines.line1015 = Ansi("网络打印驱动卸载成功!");
            } else if (value == 3001) {
                lines.line1015 = Ansi("网络打印驱动卸载失败!");
                lines.line1016 = Ansi("打印机驱动正在使用中，无法彻底删除！");
            } else {
                lines.line1015 = Ansi("网络打印驱动卸载失败!");
                lines.line1016 = Ansi("错误代码:") + Decimal(value);
            }
            break;
    }
}

}  // namespace setup::wizard
