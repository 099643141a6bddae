// Feeds arbitrary bytes to the simulated printer as a connection brings
// them: split into units of the job language, each answered by the printer
// model. Traps when a unit or a reply breaks the model's promises.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/printer/printer_model.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    tz::printer::PrinterModel model;
    for (;;) {
        bool counted = false;
        const size_t unit = tz::printer::NextUnit(in, counted);
        if (unit == 0 || unit == std::string::npos) break;
        Check(unit <= in.size());
        const std::string request = in.substr(0, unit);
        in.erase(0, unit);
        if (counted || tz::printer::IsJobStatement(request)) continue;
        const auto reply = model.Answer(request);
        if (!reply) continue;
        Check(!reply->empty() && reply->back() == ';');
    }
    Check(model.StatusRecords().back() == ';');
    return 0;
}
