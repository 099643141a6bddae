// The DEVMODE that UNIDRV keeps for a printer and asks a plug-in about
// through IPrintOemCommon::DevMode: the public DEVMODE and the plug-in's
// private part behind it, with the printer whose handle goes into every
// request. The rendering host and the user-interface host both keep one.
#pragma once

#include <string>
#include <vector>

#include "platform/unidrv/printoem.h"

namespace tz::unidrv {

class TZ_EXPORT PluginDevmode {
public:
    PluginDevmode();
    ~PluginDevmode();
    PluginDevmode(const PluginDevmode&) = delete;
    PluginDevmode& operator=(const PluginDevmode&) = delete;

    // Opens the printer in the spooler (closing the one open before) and
    // names the public DEVMODE after it; false when it is not there.
    bool OpenPrinter(const std::u16string& printerName);
    // A printer that is not in the spooler (a job printed to a file on a
    // machine without the queue): the public DEVMODE is named after it, and
    // every request goes without a printer handle.
    void NamePrinter(const std::u16string& printerName);
    HANDLE Printer() const { return printer_; }
    const std::u16string& PrinterName() const { return printerName_; }

    DEVMODEW& Public() { return public_; }
    std::vector<BYTE>& Private() { return private_; }

    // The four DevMode operations. Size sizes the private buffer (and the
    // public DEVMODE's dmDriverExtra); Default fills it; Convert and Merge
    // take `in` as the incoming private DEVMODE (null: a copy of the held
    // one) into the held buffer.
    HRESULT Size(IPrintOemCommon* plugin, DWORD& size);
    HRESULT Default(IPrintOemCommon* plugin);
    HRESULT Convert(IPrintOemCommon* plugin, const void* in) { return From(plugin, OEMDM_CONVERT, in); }
    HRESULT Merge(IPrintOemCommon* plugin, const void* in) { return From(plugin, OEMDM_MERGE, in); }

private:
    HRESULT From(IPrintOemCommon* plugin, DWORD mode, const void* in);

    HANDLE printer_ = nullptr;
    std::u16string printerName_;
    DEVMODEW public_{};
    std::vector<BYTE> private_;
};

// A public DEVMODE as a new printer has it: A4 portrait, 600 dpi, one copy.
TZ_EXPORT DEVMODEW DefaultPublicDevmode(const std::u16string& deviceName);

}  // namespace tz::unidrv
