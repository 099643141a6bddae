// tz_watermark_files FOLDER: writes the six watermark bitmaps of the
// installation package into FOLDER. They are the files that the UI plug-in's
// watermark editor writes for the default watermark of the private DEVMODE,
// made by the plug-in's own writer: so a job that prints the watermark
// before anyone edited it prints the default text. The writer puts its files
// into the program folder of a machine, so it runs on a machine root of its
// own, which is removed again.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/oemdev.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "ui/watermark_bitmap.h"

namespace {

// A machine root in the temporary folder for the life of the program.
class ScratchMachine {
public:
    ScratchMachine() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tz9050lb-watermarks-XXXXXX").string();
        if (ec) pattern = "/tmp/tz9050lb-watermarks-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        tz::machine::SetRoot(root_);
        if (!tz::provision::ProvisionMachine()) root_.clear();
    }
    ~ScratchMachine() {
        if (root_.empty()) return;
        tz::machine::SetRoot("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ScratchMachine(const ScratchMachine&) = delete;
    ScratchMachine& operator=(const ScratchMachine&) = delete;
    bool Ready() const { return !root_.empty(); }

private:
    std::string root_;
};

// Copies a file under a temporary name and renames it over the target, so
// that the build never leaves a half-written bitmap.
bool CopyInto(const std::string& from, const std::filesystem::path& to, std::string& error) {
    std::filesystem::path partial = to;
    partial += ".new";
    std::error_code ec;
    std::filesystem::copy_file(from, partial, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(partial, to, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        error = "cannot write " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tz_watermark_files FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "tz_watermark_files: cannot make %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    ScratchMachine machine;
    if (!machine.Ready()) {
        std::fprintf(stderr, "tz_watermark_files: cannot make a machine root\n");
        return 1;
    }
    OEMMARK wm{};
    SetWatermarkDefaults(wm, 0);
    for (const WatermarkBitmapFile& file : kWatermarkBitmapFiles) {
        const std::string name = tz::text::Utf16ToUtf8(file.name);
        if (!WriteWatermarkBitmap(file, wm)) {
            std::fprintf(stderr, "tz_watermark_files: %s not written, error %u\n", name.c_str(),
                         static_cast<unsigned>(GetLastError()));
            return 1;
        }
        std::string error;
        if (!CopyInto(tz::machine::HostPath(WatermarkBitmapFilePath(file.name)), folder / name, error)) {
            std::fprintf(stderr, "tz_watermark_files: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
