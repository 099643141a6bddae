// Fuzzes the private DEVMODE that applications and older drivers hand to the
// rendering plug-in: the bytes are the incoming record of OEMDM_CONVERT and
// then OEMDM_MERGE into the plug-in's 2408-byte record.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/spooler/spooler.h"
#include "platform/unidrv/host.h"

namespace {

constexpr size_t kRecordSize = 2408;
constexpr size_t kHeaderSize = 12;
constexpr DWORD kSignature = 0x4D534654;  // 'MSFT'

struct FuzzHost {
    std::string root;
    tz::unidrv::Host host;
    std::vector<BYTE> defaults;  // the plug-in's own record for the printer
};
FuzzHost* g_fuzzHost = nullptr;

void RemoveRoot() {
    if (g_fuzzHost == nullptr) return;
    std::error_code ec;
    std::filesystem::remove_all(g_fuzzHost->root, ec);
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "devmode_fuzz: %s\n", what);
    RemoveRoot();
    std::abort();
}

DWORD ReadDword(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The public DEVMODE's paper fields from the record's own paper fields
// (PaperSize at 50, UserWidth at 102, UserLength at 104) where it has them.
void TakePaper(const std::vector<BYTE>& in, size_t size, DEVMODEW& dm) {
    auto take = [&](size_t off, SHORT& field) {
        if (off + 2 <= size) std::memcpy(&field, in.data() + off, 2);
    };
    take(50, dm.dmPaperSize);
    take(102, dm.dmPaperWidth);
    take(104, dm.dmPaperLength);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/tz9050lb-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Fail("cannot make a machine root");
    g_fuzzHost = new FuzzHost;
    g_fuzzHost->root = pattern;
    std::atexit(RemoveRoot);
    tz::machine::SetRoot(g_fuzzHost->root);
    if (!tz::provision::ProvisionMachine()) Fail("cannot provision the machine");
    if (!tz::spooler::AddPrinter({u"TZ9050LB", u"TZ9050LB", u"USB001", u""})) Fail("cannot add the printer");
    // Few forms: every fill of the user forms reads the spooler's store.
    if (!tz::spooler::SetForms({{u"A4", FORM_BUILTIN, 210000, 297000}, {u"Fuzz Form", FORM_USER, 150000, 200000}}))
        Fail("cannot set the forms");

    tz::unidrv::Host& host = g_fuzzHost->host;
    if (!host.Load(TZ_FUZZ_PLUGIN)) Fail(host.Error().c_str());
    if (!host.OpenPrinter(u"TZ9050LB")) Fail("cannot open the printer");
    DWORD size = 0;
    if (host.DevModeSize(size) != S_OK || size != kRecordSize) Fail("unexpected private DEVMODE size");
    if (host.DevModeDefault() != S_OK) Fail("no default private DEVMODE");
    g_fuzzHost->defaults = host.PrivateDevmode();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tz::unidrv::Host& host = g_fuzzHost->host;

    // UNIDRV's guarantee: the incoming buffer holds its header and as many
    // bytes as its dwSize claims.
    std::vector<BYTE> in(std::max(size, kHeaderSize), 0);
    if (size > 0) std::memcpy(in.data(), data, size);
    const DWORD claimed = ReadDword(in.data());
    const DWORD clamped = std::min<DWORD>(claimed, static_cast<DWORD>(in.size()));
    std::memcpy(in.data(), &clamped, sizeof clamped);
    const std::vector<BYTE> given = in;

    // The held record: the defaults, with a dwSize of any value.
    std::vector<BYTE> out = g_fuzzHost->defaults;
    std::memcpy(out.data(), &claimed, sizeof claimed);

    DEVMODEW dm = tz::unidrv::DefaultPublicDevmode(u"TZ9050LB");
    TakePaper(in, size, dm);

    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = host.DevObj().hPrinter;
    param.pPublicDMIn = &dm;
    param.pPublicDMOut = &dm;
    param.pOEMDMIn = in.data();
    param.pOEMDMOut = out.data();
    param.cbBufSize = static_cast<DWORD>(kRecordSize);

    for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
        if (host.DevModeCall(mode, param) != S_OK) Fail("DevMode did not succeed");
        if (ReadDword(out.data()) != kRecordSize || ReadDword(out.data() + 4) != kSignature ||
            ReadDword(out.data() + 8) != 1)
            Fail("the record's header was not written");
        if (in != given) Fail("the incoming record was written to");
    }
    return 0;
}
