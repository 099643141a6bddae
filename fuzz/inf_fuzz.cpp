// Feeds arbitrary bytes to the INF reader and the lookups of a device
// installation over what it read, as an INF of an installation source could
// hold them. Traps when a result breaks the reader's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/devices/inf.h"

using tz::devices::InfFile;
using tz::devices::InfPlatform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InfFile inf;
    if (inf.Parse(std::string(reinterpret_cast<const char*>(data), size)) != 0) return 0;
    for (const auto& section : inf.Sections())
        if (inf.Section(section.name) == nullptr) std::abort();  // every section is found by its name
    for (const char16_t* architecture : {u"amd64", u"x86", u"ia64"}) {
        const InfPlatform platform{architecture, 6, 1};
        for (const auto& node : inf.DriverNodes(platform)) {
            if (node.installSection.empty() || inf.Section(node.modelsSection) == nullptr) std::abort();
            const std::u16string actual = inf.ActualSection(node.installSection, platform);
            if (actual.empty()) continue;
            if (inf.Section(actual) == nullptr) std::abort();
            const auto install = inf.Install(actual);
            for (const auto& file : install.copyFiles) {
                std::u16string relative;
                if (inf.SourcePath(file.name, platform, relative) && relative.empty()) std::abort();
            }
        }
    }
    return 0;
}
