/*
 * Loads a printer's installed driver module. LoadModule opens the printer in the spooler and reads
 * its DRIVER_INFO_3W at level 3 into a buffer the caller owns. It then opens the module at
 * pDriverPath or pConfigFile. LoadRendering and LoadInterface look up that module's export and let
 * it load the plug-in into the host. The last opened module stays in module_ until the next load
 * or destruction, and each failure leaves its message in error_.
 */
#include "platform/unidrv/printer_driver.h"

#include <dlfcn.h>

#include <vector>

#include "platform/machine/machine.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/text/text.h"
#include "platform/unidrv/host.h"
#include "platform/unidrv/ui_host.h"

namespace tz::unidrv {

PrinterDriver::~PrinterDriver() {
    if (module_ != nullptr) ::dlclose(module_);
}

bool PrinterDriver::LoadModule(const std::u16string& printer, bool rendering, DRIVER_INFO_3W*& info,
                               std::vector<uint64_t>& buffer) {
    // The earlier module is closed before anything else, so a failed step leaves module_ null.
    error_.clear();
    if (module_ != nullptr) {
        ::dlclose(module_);
        module_ = nullptr;
    }
    const std::string name = tz::text::Utf16ToUtf8(printer);
    std::u16string printerName = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(printerName.data(), &h, nullptr)) {
        error_ = "printer " + name + " is not in the spooler (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD needed = 0;
    // This first call passes no buffer and only learns the byte count in needed.
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
    // DRIVER_INFO_3W holds pointers: the buffer is aligned for them.
    buffer.assign((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    auto* aligned = reinterpret_cast<LPBYTE>(buffer.data());
    const bool got = needed != 0 && GetPrinterDriverW(h, nullptr, 3, aligned, needed, &needed);
    // The error is read before ClosePrinter so that ClosePrinter cannot replace it.
    const DWORD error = GetLastError();
    ClosePrinter(h);
    if (!got) {
        error_ = "the driver of printer " + name + " is not installed (error " + std::to_string(error) + ")";
        return false;
    }
    // info points into buffer, so callers must keep buffer alive while they use info.
    // LoadRendering and LoadInterface keep it through the export call.
    info = reinterpret_cast<DRIVER_INFO_3W*>(aligned);
    const LPCWSTR file = rendering ? info->pDriverPath : info->pConfigFile;
    DWORD loadError = 0;
    std::string why;
    module_ = tz::spooler::internal::OpenMachineModule(tz::machine::HostPath(file), loadError, why);
    if (module_ == nullptr) {
        error_ = "cannot load the driver module " + tz::text::Utf16ToUtf8(file) + ": " + why;
        return false;
    }
    return true;
}

bool PrinterDriver::LoadRendering(const std::u16string& printer, Host& host) {
    DRIVER_INFO_3W* info = nullptr;
    std::vector<uint64_t> buffer;
    if (!LoadModule(printer, true, info, buffer)) return false;
    // If the symbol is absent, the module stays loaded and only the message is set.
    const auto load = reinterpret_cast<PFN_UnidrvLoadRenderPlugin>(::dlsym(module_, kUnidrvLoadRenderPlugin));
    if (load == nullptr) {
        error_ = tz::text::Utf16ToUtf8(info->pDriverPath) + " is not a rendering module (no " +
                 kUnidrvLoadRenderPlugin + ")";
        return false;
    }
    // The export writes its own failure text straight into error_, so Error() shows it.
    return load(info, &host, &error_) != FALSE;
}

bool PrinterDriver::LoadInterface(const std::u16string& printer, UiHost& host) {
    DRIVER_INFO_3W* info = nullptr;
    std::vector<uint64_t> buffer;
    if (!LoadModule(printer, false, info, buffer)) return false;
    const auto load = reinterpret_cast<PFN_UnidrvLoadUiPlugin>(::dlsym(module_, kUnidrvLoadUiPlugin));
    if (load == nullptr) {
        error_ = tz::text::Utf16ToUtf8(info->pConfigFile) + " is not a user interface module (no " +
                 kUnidrvLoadUiPlugin + ")";
        return false;
    }
    return load(info, &host, &error_) != FALSE;
}

}  // namespace tz::unidrv
