// Test fixtures for the job stream reader: 1-bit images with a known
// pattern, their JBIG encoding by JBIG-KIT's encoder, the fixed blank plane,
// and a hand-written writer of page blocks in each of the writers' orders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tz::test::tools {

// Rows of (width + 7) / 8 bytes, MSB first, 1 = toner.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bits;

    size_t Stride() const { return (static_cast<size_t>(width) + 7) / 8; }
    bool Pixel(uint32_t x, uint32_t y) const { return (bits[y * Stride() + x / 8] >> (7 - x % 8)) & 1; }
    void Set(uint32_t x, uint32_t y) { bits[y * Stride() + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
    uint64_t SetPixels() const;  // counted pixel by pixel
};

// A pattern with diagonals and a border on one side, so that shifts,
// mirrors and lost rows all show.
Image PatternImage(uint32_t width, uint32_t height);
// Pseudo-random pixels: compresses badly, so its JBIG image is large.
Image NoiseImage(uint32_t width, uint32_t height, uint32_t seed);

// The image encoded by JBIG-KIT's encoder with its default settings.
std::string EncodeJbig(const Image& image);

// The fixed 128-byte all-white plane of 4832 x 6874, written out from its
// header fields and its 54 empty stripes.
std::string BlankPlane();

// The three writer paths and the blank even page of manual duplex.
enum class Path { A, B, C, Blank };

struct PageFields {
    std::string side = "Event=OddPage;";  // without the prefix
    std::string top = "+0";
    std::string left = "-30";
    uint32_t width = 13;
    uint32_t height = 5;
    std::string black;  // JBIG image, "" = no data statement
    std::string color;  // path C only; the other paths send BlankPlane()
};

// Statements of one stream, USB or network.
class StreamWriter {
public:
    explicit StreamWriter(bool net) : net_(net) {}

    StreamWriter& Assign(const std::string& key, const std::string& value);
    StreamWriter& Event(const std::string& name);
    // Counted data in chunks of at most 32768 bytes; none for no data.
    StreamWriter& Counted(const std::string& key, const std::string& data);
    StreamWriter& Chunks(const std::string& key, const std::string& data, const std::vector<size_t>& sizes);
    StreamWriter& Raw(const std::string& bytes);
    StreamWriter& Page(Path path, const PageFields& fields);

    std::string Key(const std::string& key) const { return net_ ? "NET." + key : key; }
    const std::string& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    bool net_;
    std::string bytes_;
};

// A PBM file read independently of the reader's own writer: P4 or P1, with
// comments. Returns false when the bytes are not a PBM image.
bool ReadPbm(const std::string& bytes, Image& out);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A fresh folder under the test temp folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs a program, its output into two files; returns its exit status, or
// -1 when it did not exit normally.
int RunProgram(const std::vector<std::string>& argv, const std::string& out_path, const std::string& err_path);

// A loopback address of this test process's own (a new one each call), so
// that simulated network printers of tests running at the same time do not
// share port 9100.
std::string OwnLoopbackAddress();

}  // namespace tz::test::tools
