/*
 * Builds the inputs for job stream reader tests and the helpers around them. PatternImage and
 * NoiseImage fill an Image. EncodeJbig turns it into the bytes that go in PageFields::black.
 * StreamWriter::Page lays out one page's statements through Assign, Event and Counted, which all
 * append through Raw to bytes_; Key adds the "NET." prefix when the writer was built for the
 * network. ReadPbm, the file helpers, TempDir, RunProgram and OwnLoopbackAddress serve the tests
 * that run the tools and check what they write.
 */
#include "tests/tools/stream_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" {
#include <jbig.h>
}

// Lets posix_spawn hand the child process this process's environment.
extern char** environ;

namespace tz::test::tools {

// Goes through Pixel, so padding bits in the last byte of a row are never counted.
uint64_t Image::SetPixels() const {
    uint64_t n = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) n += Pixel(x, y);
    return n;
}

// Column 0 is always set, the right column only on even rows, and diagonals where (x + 2y) % 5 ==
// 0; for example, x = 3 at y = 1 is set because 3 + 2 = 5. A left-right mirror therefore moves the
// full border to the other side.
Image PatternImage(uint32_t width, uint32_t height) {
    Image image{width, height, {}};
    image.bits.assign(image.Stride() * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (x == 0 || (x + 2 * y) % 5 == 0 || (x == width - 1 && y % 2 == 0)) image.Set(x, y);
    return image;
}

// A linear congruential step whose unsigned arithmetic wraps mod 2^32; bit 16 of the state decides
// each pixel, so the same seed always gives the same image.
Image NoiseImage(uint32_t width, uint32_t height, uint32_t seed) {
    Image image{width, height, {}};
    image.bits.assign(image.Stride() * height, 0);
    uint32_t state = seed;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            if ((state >> 16) & 1) image.Set(x, y);
        }
    return image;
}

namespace {
// The JBIG-KIT output callback: each encoded chunk is appended to the std::string passed as the
// callback's last argument.
void Collect(unsigned char* start, size_t len, void* file) {
    static_cast<std::string*>(file)->append(reinterpret_cast<const char*>(start), len);
}
}  // namespace

// The calls must run in order: init sets up one plane, out writes the whole image through Collect
// into out, and free releases the encoder state.
std::string EncodeJbig(const Image& image) {
    std::vector<uint8_t> rows = image.bits;  // the encoder takes a writable plane
    unsigned char* plane = rows.data();
    std::string out;
    jbg_enc_state state;
    jbg_enc_init(&state, image.width, image.height, 1, &plane, Collect, &out);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    return out;
}

// 20 header bytes plus 54 two-byte stripes give the 128 bytes stated in the header.
std::string BlankPlane() {
    const unsigned char header[20] = {
        0,    0,    1,    0,     // DL, D, P, reserved
        0x00, 0x00, 0x12, 0xE0,  // XD 4832
        0x00, 0x00, 0x1A, 0xDA,  // YD 6874
        0x00, 0x00, 0x00, 0x80,  // L0 128
        8,    0,    0x03, 0x1C,  // MX, MY, order, options
    };
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    for (int stripe = 0; stripe < 54; ++stripe) bytes += "\xFF\x02";
    return bytes;
}

// Only the key gets the network prefix; the value is written as given.
StreamWriter& StreamWriter::Assign(const std::string& key, const std::string& value) {
    return Raw(Key(key) + "=" + value + ";");
}

// Key wraps the whole statement, so a network stream gets "NET.Event=EndOfPage;".
StreamWriter& StreamWriter::Event(const std::string& name) { return Raw(Key("Event=" + name + ";")); }

// Splits the data into sizes of 32768 until none is left: 70000 bytes give 32768, 32768 and 4464.
// Empty data gives no sizes and so writes nothing.
StreamWriter& StreamWriter::Counted(const std::string& key, const std::string& data) {
    std::vector<size_t> sizes;
    for (size_t left = data.size(); left > 0; left -= std::min<size_t>(left, 32768))
        sizes.push_back(std::min<size_t>(left, 32768));
    return Chunks(key, data, sizes);
}

// Each chunk becomes "key#n=<n bytes>;". Callers that pass their own sizes choose the split
// themselves.
StreamWriter& StreamWriter::Chunks(const std::string& key, const std::string& data, const std::vector<size_t>& sizes) {
    size_t at = 0;
    for (size_t n : sizes) {
        Raw(Key(key) + "#" + std::to_string(n) + "=" + data.substr(at, n) + ";");
        at += n;
    }
    return *this;
}

StreamWriter& StreamWriter::Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

// The paths differ only in statement order and content. On A, the network writer puts compression,
// planes and bits per pixel first, while the USB writer puts them after placement. B and C send no
// compression or planes. C takes fields.color and sends its dot count after the red plane. Blank
// uses the even side and blank planes.
StreamWriter& StreamWriter::Page(Path path, const PageFields& fields) {
    // Written as one Raw, so Key prefixes only the first key.
    const std::string planes_literal = Key("RasterObject.Planes") + "=000000,1P0000;RasterObject.BitsPerPixel=1;";
    const auto placement = [&](const std::string& side) {
        Raw(Key(side));
        Assign("Origin.Top", fields.top);
        Assign("Origin.Left", fields.left);
    };
    const auto size = [&] {
        Assign("RasterObject.Width", std::to_string(fields.width));
        Assign("RasterObject.Height", std::to_string(fields.height));
    };
    switch (path) {
        case Path::A:
            if (net_) {
                Assign("RasterObject.Compression", "JBIG");
                Assign("RasterObject.Planes", "000000,1P0000");
                Assign("RasterObject.BitsPerPixel", "1");
                placement(fields.side);
                size();
            } else {
                placement(fields.side);
                Assign("RasterObject.Compression", "JBIG");
                size();
                Raw(planes_literal);
            }
            Counted("RasterObject.Data", fields.black);
            Assign("NumberOfDots", "1740");
            Event("EndofPlane");
            Counted("RasterObject.RedData", BlankPlane());
            Event("EndOfPage");
            break;
        case Path::B:
            placement(fields.side);
            size();
            Counted("RasterObject.Data", fields.black);
            Assign("NumberOfDots", "1740");
            Event("EndofPlane");
            Counted("RasterObject.RedData", BlankPlane());
            Event("EndOfPage");
            break;
        case Path::C:
            placement(fields.side);
            size();
            Counted("RasterObject.Data", fields.black);
            Event("EndofPlane");
            Counted("RasterObject.RedData", fields.color);
            Assign("NumberOfDots", "1640");
            Event("EndOfPage");
            break;
        case Path::Blank:
            placement("Event=EvenPage;");
            Assign("RasterObject.Compression", "JBIG");
            size();
            Raw(planes_literal);
            Counted("RasterObject.Data", BlankPlane());
            Assign("NumberOfDots", "1740");
            Event("EndofPlane");
            Counted("RasterObject.RedData", BlankPlane());
            Event("EndOfPage");
            break;
    }
    return *this;
}

// Accepts P4 (binary) or P1 (plain). out is changed only when parsing succeeds.
bool ReadPbm(const std::string& bytes, Image& out) {
    size_t at = 0;
    // Skips whitespace and '#' comments up to the end of their line.
    const auto skip_space = [&] {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
                ++at;
            } else {
                break;
            }
        }
    };
    const auto number = [&](uint32_t& v) {
        skip_space();
        if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at]))) return false;
        uint64_t n = 0;
        // Stops taking digits once n reaches 2^30, so the value fits in uint32_t.
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) && n < (1u << 30))
            n = n * 10 + static_cast<unsigned>(bytes[at++] - '0');
        v = static_cast<uint32_t>(n);
        return true;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '4' && bytes[1] != '1')) return false;
    const bool binary = bytes[1] == '4';
    at = 2;
    Image image;
    if (!number(image.width) || !number(image.height)) return false;
    image.bits.assign(image.Stride() * image.height, 0);
    if (binary) {
        // Exactly one whitespace byte must follow the height.
        if (at >= bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[at]))) return false;
        ++at;  // the one blank after the height
        // The rest must be exactly Stride × height bytes; for 13 × 5 that is 2 × 5 = 10 bytes.
        if (bytes.size() - at != image.bits.size()) return false;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x)
                if ((static_cast<uint8_t>(bytes[at + y * image.Stride() + x / 8]) >> (7 - x % 8)) & 1) image.Set(x, y);
    } else {
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                skip_space();
                // In P1, whitespace between pixels is optional, and every pixel must be '0' or
                // '1'.
                if (at >= bytes.size() || (bytes[at] != '0' && bytes[at] != '1')) return false;
                if (bytes[at++] == '1') image.Set(x, y);
            }
    }
    out = std::move(image);
    return true;
}

// A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Truncates any existing file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
    std::string pattern = testing::TempDir() + "tools_test_XXXXXX";
    // mkdtemp replaces the XXXXXX in place. On failure the test is marked failed, but the pattern
    // is still kept as the path.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

int RunProgram(const std::vector<std::string>& argv, const std::string& out_path, const std::string& err_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program. stdout and
    // stderr go to the two files, truncated first.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // Spawn failure, wait failure or death by a signal all give -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The second and third octets come from the pid and the last from a counter, each in 1..250. For
// pid 12345 on the first call: 12345/250 = 49 → 50, 12345 % 250 = 95 → 96, next = 1 → 2, giving
// 127.50.96.2. The counter repeats after 250 calls.
std::string OwnLoopbackAddress() {
    static std::atomic<int> next{1};
    const int pid = static_cast<int>(::getpid());
    return "127." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 1) + "." +
           std::to_string(next++ % 250 + 1);
}

}  // namespace tz::test::tools
