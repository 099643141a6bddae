/*
 * Holds a printer's public DEVMODE and a plug-in's private DEVMODE bytes, and passes both to
 * IPrintOemCommon::DevMode in OEMDMPARAM blocks that carry the printer handle. The expected order
 * is OpenPrinter or NamePrinter, then Size to allocate the private buffer, then Default, Convert
 * or Merge to fill it. Before Size has succeeded, the private pointer goes out as null with a
 * buffer size of 0.
 */
#include "platform/unidrv/plugin_devmode.h"

#include <algorithm>
#include <cstring>

#include "platform/spooler/spooler.h"

namespace tz::unidrv {

// Starts from the model's defaults until a printer is opened or named.
PluginDevmode::PluginDevmode() : public_(DefaultPublicDevmode(u"TZ9050LB")) {}

PluginDevmode::~PluginDevmode() {
    if (printer_ != nullptr) ClosePrinter(printer_);
}

// On failure printer_ is null, and the name and the public DEVMODE keep their previous values,
// because NamePrinter runs only on success.
bool PluginDevmode::OpenPrinter(const std::u16string& printerName) {
    if (printer_ != nullptr) {
        ClosePrinter(printer_);
        printer_ = nullptr;
    }
    std::u16string name = printerName;
    if (!OpenPrinterW(name.data(), &printer_, nullptr)) {
        printer_ = nullptr;
        return false;
    }
    NamePrinter(printerName);
    return true;
}

void PluginDevmode::NamePrinter(const std::u16string& printerName) {
    printerName_ = printerName;
    // The copy is cut to CCHDEVICENAME - 1 characters so the terminator always fits.
    const size_t n = std::min<size_t>(printerName.size(), CCHDEVICENAME - 1);
    std::memcpy(public_.dmDeviceName, printerName.data(), n * sizeof(WCHAR));
    public_.dmDeviceName[n] = 0;
}

HRESULT PluginDevmode::Size(IPrintOemCommon* plugin, DWORD& size) {
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_;
    const HRESULT hr = plugin->DevMode(OEMDM_SIZE, &param);
    // The size is reported even when the call fails. private_ is only reallocated on success, and
    // then all held bytes are replaced by zeros.
    size = param.cbBufSize;
    if (SUCCEEDED(hr)) {
        private_.assign(size, 0);
        public_.dmDriverExtra = static_cast<WORD>(size);
    }
    return hr;
}

HRESULT PluginDevmode::Default(IPrintOemCommon* plugin) {
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_;
    param.pPublicDMIn = &public_;
    param.pPublicDMOut = &public_;
    param.pOEMDMOut = private_.empty() ? nullptr : private_.data();
    param.cbBufSize = static_cast<DWORD>(private_.size());
    return plugin->DevMode(OEMDM_DEFAULT, &param);
}

HRESULT PluginDevmode::From(IPrintOemCommon* plugin, DWORD mode, const void* in) {
    // The held bytes are copied first. With `in` null the plug-in reads this copy while it writes
    // into private_, so input and output never share memory.
    std::vector<BYTE> current = private_;
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_;
    param.pPublicDMIn = &public_;
    param.pPublicDMOut = &public_;
    param.pOEMDMIn = const_cast<void*>(in != nullptr ? in : static_cast<const void*>(current.data()));
    param.pOEMDMOut = private_.empty() ? nullptr : private_.data();
    param.cbBufSize = static_cast<DWORD>(private_.size());
    return plugin->DevMode(mode, &param);
}

DEVMODEW DefaultPublicDevmode(const std::u16string& deviceName) {
    DEVMODEW dm{};
    const size_t n = std::min<size_t>(deviceName.size(), CCHDEVICENAME - 1);
    std::memcpy(dm.dmDeviceName, deviceName.data(), n * sizeof(WCHAR));
    dm.dmSpecVersion = 0x0401;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    // DEVMODE counts paper sizes in tenths of a millimetre: 2970 by 2100 is 297 mm by 210 mm.
    dm.dmPaperLength = 2970;
    dm.dmPaperWidth = 2100;
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmDefaultSource = 7;
    dm.dmPrintQuality = 600;
    dm.dmColor = 1;
    dm.dmDuplex = 1;
    dm.dmYResolution = 600;
    dm.dmCollate = 0;
    static constexpr char16_t kA4[] = u"A4";
    // sizeof kA4 counts the terminator, so three char16_t are copied.
    std::memcpy(dm.dmFormName, kA4, sizeof kA4);
    return dm;
}

}  // namespace tz::unidrv
