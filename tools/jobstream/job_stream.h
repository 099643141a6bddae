// Reader of the printer's job stream: splits the bytes into job-language
// statements, groups them into page blocks and checks each block's framing.
// It shares nothing with the writers in the plug-in, so tests can read back
// what the plug-in wrote without trusting the plug-in's own tables.
//
// Statements follow each other with no separator:
//   assignment   key=value;
//   event        Event=EndOfPage;        (an assignment whose key is "Event")
//   counted data key#n=<n raw bytes>;
// In the network build every key carries "NET."; the one exception is
// "RasterObject.BitsPerPixel=1;" directly after
// "NET.RasterObject.Planes=000000,1P0000;", which the writer sends as one
// literal with the prefix on its first key only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tz::jobstream {

// Largest chunk of a counted data statement inside a page block.
inline constexpr size_t kMaxChunk = 32768;
inline constexpr std::string_view kNetPrefix = "NET.";

enum class StatementForm { Assignment, Counted };

struct Statement {
    size_t offset = 0;  // first byte in the stream
    size_t size = 0;    // bytes up to and including the closing ';'
    StatementForm form = StatementForm::Assignment;
    bool prefixed = false;  // key written with "NET."
    std::string key;        // the key without "NET."
    std::string value;      // assignment: text between '=' and ';'
    size_t dataOffset = 0;  // counted: first data byte in the stream
    size_t dataSize = 0;    // counted: n

    // The statement as written, counted data shown as "<n bytes>":
    // "RasterObject.Data#32768=<32768 bytes>".
    std::string Text() const;
};

// First statement of a page block: manual-duplex parity or the sides setting.
enum class PageSide { OddPage, EvenPage, OneSided, TwoSidedLongEdge, TwoSidedShortEdge };
const char* PageSideName(PageSide side);

struct PlaneChunk {
    size_t offset = 0;  // first data byte in the stream
    size_t size = 0;
};

// One plane of a page: the concatenation of its counted data chunks.
struct PlaneData {
    std::vector<uint8_t> bytes;
    std::vector<PlaneChunk> chunks;

    // No data statement at all: the page carries no image for this plane.
    bool empty() const { return chunks.empty(); }
    // Stream offset of byte `index` of the plane; `index` == bytes.size()
    // gives the offset just past the last chunk.
    size_t StreamOffset(size_t index) const;
};

struct Page {
    size_t offset = 0;  // first byte of the block
    size_t end = 0;     // one past its "Event=EndOfPage;"
    bool finished = false;
    std::vector<Statement> statements;
    PageSide side = PageSide::OneSided;
    int32_t originTop = 0;  // tenths of a millimetre
    int32_t originLeft = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t numberOfDots = 0;
    bool compressionStatement = false;   // RasterObject.Compression=JBIG;
    bool planesStatement = false;        // RasterObject.Planes=000000,1P0000;
    bool bitsPerPixelStatement = false;  // RasterObject.BitsPerPixel=1;
    PlaneData black;                     // RasterObject.Data
    PlaneData color;                     // RasterObject.RedData
};

struct JobStream {
    bool network = false;             // keys carry "NET."
    size_t size = 0;                  // bytes in the stream
    size_t statementCount = 0;        // in the prologue, the pages and the epilogue
    std::vector<Statement> prologue;  // well-formed statements before the first page block
    std::vector<Page> pages;
    std::vector<Statement> epilogue;  // well-formed statements after the last page block
};

struct StreamError {
    size_t offset = 0;  // byte in the stream where the fault lies
    std::string message;
};

struct ParseResult {
    // What was read before an error; on an error inside a page block the
    // unfinished block is the last page, with `finished` false.
    JobStream stream;
    std::optional<StreamError> error;

    bool ok() const { return !error.has_value(); }
};

// Reads a whole job stream. Runs in time linear in the input, never reads
// outside it, and reports the first fault with its byte offset.
ParseResult ParseJobStream(std::span<const uint8_t> bytes);
ParseResult ParseJobStream(std::string_view bytes);

}  // namespace tz::jobstream
