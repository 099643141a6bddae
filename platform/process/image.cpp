// The running program's image, and the image a program file declares.
//
// The program's own image is the exported TzProgramImage of the main
// program, looked up once. The image of a file that is not running is read
// from its ELF headers: the record is the object that the dynamic symbol
// table names TzProgramImage, read from the section that holds it.
#include "platform/process/image.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/process/process_internal.h"

namespace tz::process {
namespace {

constexpr char kImageSymbol[] = "TzProgramImage";

#if defined(__x86_64__)
constexpr uint16_t kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = EM_AARCH64;
#else
#error "the host's ELF machine is not known"
#endif

bool Valid(const TzProgramImageRecord& r) { return r.magic == kTzProgramImageMagic && (r.bits == 32 || r.bits == 64); }

ProgramImage FromRecord(const TzProgramImageRecord* record) {
    ProgramImage image;
    if (record != nullptr && Valid(*record)) {
        image.bits = static_cast<int>(record->bits);
        image.declaresNewSystems = record->declaresNewSystems != 0;
    }
    return image;
}

const ProgramImage& OwnImage() {
    static const ProgramImage image = [] {
        void* program = ::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
        const void* symbol = program != nullptr ? ::dlsym(program, kImageSymbol) : nullptr;
        if (program != nullptr) ::dlclose(program);
        return FromRecord(static_cast<const TzProgramImageRecord*>(symbol));
    }();
    return image;
}

std::mutex g_playLock;
std::optional<ProgramImage> g_played;

ProgramImage Current() {
    {
        std::lock_guard<std::mutex> hold(g_playLock);
        if (g_played) return *g_played;
    }
    return OwnImage();
}

// Reads exactly `size` bytes at `offset`.
bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
    auto* bytes = static_cast<char*>(out);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The record of a program file: the dynamic symbol TzProgramImage and the
// bytes of the section it lies in. Absent when the file does not name it.
std::optional<TzProgramImageRecord> ReadRecord(int fd, const Elf64_Ehdr& header, uint64_t fileSize) {
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0) return std::nullopt;
    if (header.e_shoff > fileSize || header.e_shnum > (fileSize - header.e_shoff) / sizeof(Elf64_Shdr))
        return std::nullopt;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return std::nullopt;
    const auto within = [&](uint64_t offset, uint64_t size) { return offset <= fileSize && size <= fileSize - offset; };
    for (const Elf64_Shdr& symbols : sections) {
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= sections.size() ||
            symbols.sh_entsize != sizeof(Elf64_Sym) || !within(symbols.sh_offset, symbols.sh_size))
            continue;
        const Elf64_Shdr& strings = sections[symbols.sh_link];
        if (!within(strings.sh_offset, strings.sh_size)) continue;
        std::vector<char> names(strings.sh_size + 1, '\0');
        std::vector<Elf64_Sym> table(symbols.sh_size / sizeof(Elf64_Sym));
        if (!ReadAt(fd, strings.sh_offset, names.data(), strings.sh_size) ||
            !ReadAt(fd, symbols.sh_offset, table.data(), table.size() * sizeof(Elf64_Sym)))
            return std::nullopt;
        for (const Elf64_Sym& symbol : table) {
            if (symbol.st_name >= strings.sh_size || std::strcmp(&names[symbol.st_name], kImageSymbol) != 0) continue;
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= sections.size() ||
                symbol.st_size < sizeof(TzProgramImageRecord))
                return std::nullopt;
            const Elf64_Shdr& holder = sections[symbol.st_shndx];
            if (holder.sh_type != SHT_PROGBITS || symbol.st_value < holder.sh_addr ||
                symbol.st_value - holder.sh_addr > holder.sh_size - sizeof(TzProgramImageRecord))
                return std::nullopt;
            TzProgramImageRecord record{};
            if (!ReadAt(fd, holder.sh_offset + (symbol.st_value - holder.sh_addr), &record, sizeof record) ||
                !Valid(record))
                return std::nullopt;
            return record;
        }
    }
    return std::nullopt;
}

}  // namespace

int ImageBits() { return Current().bits; }

bool ManifestDeclaresNewSystems() { return Current().declaresNewSystems; }

bool Is64BitMachine() {
    const detail::KeepLastError keep;
    return tz::machine::ReadProfile().architecture != "x86";
}

bool IsWow64() { return ImageBits() == 32 && Is64BitMachine(); }

bool ReadProgramImage(const std::string& hostPath, ProgramImage& image) {
    image = ProgramImage();
    if (hostPath.empty()) return false;
    // Read as the host reads a program it runs: a link to a program outside
    // the machine is followed.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    Elf64_Ehdr header{};
    bool program = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAt(fd, 0, &header, sizeof header) &&
                   std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
                   header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_machine == kHostMachine &&
                   (header.e_type == ET_EXEC || header.e_type == ET_DYN);
    if (program && header.e_type == ET_DYN) {
        // A shared object is a program only when it names its interpreter.
        bool interpreter = false;
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        if (header.e_phentsize == sizeof(Elf64_Phdr) && header.e_phoff <= size &&
            header.e_phnum <= (size - header.e_phoff) / sizeof(Elf64_Phdr)) {
            std::vector<Elf64_Phdr> segments(header.e_phnum);
            if (ReadAt(fd, header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)))
                for (const Elf64_Phdr& segment : segments) interpreter = interpreter || segment.p_type == PT_INTERP;
        }
        program = interpreter;
    }
    if (program) {
        const auto record = ReadRecord(fd, header, static_cast<uint64_t>(st.st_size));
        if (record) image = FromRecord(&*record);
    }
    ::close(fd);
    return program;
}

}  // namespace tz::process

namespace tz::process::test {

void PlayImage(int bits, bool declaresNewSystems) {
    std::lock_guard<std::mutex> hold(g_playLock);
    g_played = ProgramImage{bits == 32 ? 32 : 64, declaresNewSystems};
}

void Restore() {
    {
        std::lock_guard<std::mutex> hold(g_playLock);
        g_played.reset();
    }
    detail::RestoreRedirection();
    detail::RestoreCurrentDirectory();
    detail::RestoreTokenPrivileges();
}

}  // namespace tz::process::test
