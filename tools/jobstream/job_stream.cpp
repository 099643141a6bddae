// Job stream reader: a lexer that cuts statements out of the bytes, and a
// framer that follows each page block through its three phases (header,
// black plane, colour plane) up to its "Event=EndOfPage;".
#include "tools/jobstream/job_stream.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace tz::jobstream {

// Rebuilds a statement for messages. An assignment reads as written, e.g. 'Origin.Top=+0;'.
// Counted data gets a placeholder for its bytes, so 128 bytes of RasterObject.Data read
// 'RasterObject.Data#128=<128 bytes>'. The network prefix is put back when the key had it.
std::string Statement::Text() const {
    std::string text = prefixed ? std::string(kNetPrefix) : std::string();
    text += key;
    if (form == StatementForm::Assignment) {
        text += '=';
        text += value;
        text += ';';
    } else {
        const std::string n = std::to_string(dataSize);
        text += '#' + n + "=<" + n + " bytes>";
    }
    return text;
}

// Name of a side for display; a value outside the enumeration gives '?'.
const char* PageSideName(PageSide side) {
    switch (side) {
        case PageSide::OddPage: return "OddPage";
        case PageSide::EvenPage: return "EvenPage";
        case PageSide::OneSided: return "OneSided";
        case PageSide::TwoSidedLongEdge: return "TwoSidedLongEdge";
        case PageSide::TwoSidedShortEdge: return "TwoSidedShortEdge";
    }
    return "?";
}

// Maps an index in the joined plane bytes back to the stream by walking the chunks in order. With
// chunks at offsets 100 (50 bytes) and 300 (20 bytes), index 60 skips the first chunk and lands on
// 310. An index past every chunk continues from the end of the last one, so 70 gives 320. With no
// chunks the result is 0.
size_t PlaneData::StreamOffset(size_t index) const {
    for (const PlaneChunk& chunk : chunks) {
        if (index < chunk.size) return chunk.offset + index;
        index -= chunk.size;
    }
    return chunks.empty() ? 0 : chunks.back().offset + chunks.back().size + index;
}

namespace {

// A statement's text in single quotes, for messages.
std::string Quoted(const Statement& s) {
    std::string out(1, '\'');
    out.append(s.Text()).push_back('\'');
    return out;
}

// Bytes a key may contain: ASCII letters, digits, '.', '_' and '-'. The lexer ends the key at the
// first other byte, which must then be '=', '#' or '?'.
bool IsKeyByte(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Values are printable ASCII without blanks and without the bytes that
// frame statements.
bool IsValueByte(uint8_t c) { return c > 0x20 && c < 0x7F && c != ';' && c != '=' && c != '#' && c != '?'; }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Shows a printable byte as its character and hex code, and any other byte in hex only, for error
// messages.
std::string ByteText(uint8_t c) {
    char buf[16];
    if (c > 0x20 && c < 0x7F)
        std::snprintf(buf, sizeof buf, "'%c' (0x%02X)", static_cast<char>(c), c);
    else
        std::snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

std::string At(size_t offset) { return "byte " + std::to_string(offset); }

StreamError Error(size_t offset, std::string message) { return StreamError{offset, std::move(message)}; }

// Plain decimal, no sign, no leading zeros.
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& out) {
    // Rejects an empty text and a leading zero, so '0' parses but '007' does not.
    if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
    uint64_t v = 0;
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (!IsDigit(c)) return false;
        const unsigned digit = c - '0';
        // Tests for overflow before multiplying. With max 4294967295, a value of 429496729 takes a
        // next digit only up to 5, since (4294967295 - 6) / 10 = 429496728 is below it.
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

// "+N" for N >= 0, "-N" for N > 0.
bool ParseOrigin(std::string_view text, int32_t& out) {
    // A sign alone or an empty text is refused; the digits after the sign follow ParseUnsigned's
    // rules.
    if (text.size() < 2) return false;
    const std::string_view digits = text.substr(1);
    uint64_t magnitude = 0;
    if (text[0] == '+') {
        if (!ParseUnsigned(digits, std::numeric_limits<int32_t>::max(), magnitude)) return false;
        out = static_cast<int32_t>(magnitude);
        return true;
    }
    if (text[0] == '-') {
        // The negative magnitude may reach 2^31, so '-2147483648' parses while '+2147483648' does
        // not. '-0' is refused, leaving '+0' as zero's only form.
        constexpr uint64_t kMaxNegative = uint64_t{1} << 31;
        if (!ParseUnsigned(digits, kMaxNegative, magnitude) || magnitude == 0) return false;
        // Negating in 64 bits keeps the magnitude 2^31 from overflowing before the narrowing cast.
        out = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
        return true;
    }
    return false;
}

// Cuts one statement at a time out of the stream.
class Lexer {
public:
    // Holds the stream's bytes and a position. Next moves the position past a statement only on
    // success, so after an error it stays at the failing statement.
    explicit Lexer(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool AtEnd() const { return pos_ == bytes_.size(); }

    std::optional<StreamError> Next(Statement& out) {
        const size_t n = bytes_.size();
        const size_t start = pos_;
        size_t p = start;
        while (p < n && IsKeyByte(bytes_[p])) ++p;
        const std::string written(reinterpret_cast<const char*>(bytes_.data()) + start, p - start);
        // The end of the stream inside the key is reported before the empty-key case, so a stream
        // that stops right after a key names the statement it cut off.
        if (p == n) return Error(n, "stream ends inside the statement at " + At(start) + " ('" + written + "')");
        if (p == start) return Error(start, "expected a key, found " + ByteText(bytes_[p]));

        Statement s;
        s.offset = start;
        s.key = written;
        // A key with the network prefix is stored without it and with `prefixed` set; a key that
        // is the prefix alone is an error.
        if (written.starts_with(kNetPrefix)) {
            s.prefixed = true;
            s.key.erase(0, kNetPrefix.size());
            if (s.key.empty()) return Error(start, "key '" + written + "' has nothing after its prefix");
        }

        const uint8_t mark = bytes_[p];
        if (mark == '=') {
            const size_t v = p + 1;
            size_t q = v;
            while (q < n && IsValueByte(bytes_[q])) ++q;
            // The value runs over value bytes only. It must be closed by ';' and may not be empty,
            // so 'Sides=;' is refused at the value's first byte.
            if (q == n)
                return Error(n, "stream ends inside the statement at " + At(start) + " ('" + written + "=...')");
            if (bytes_[q] != ';')
                return Error(
                    q, ByteText(bytes_[q]) + " in the value of '" + written + "' (statement at " + At(start) + ")");
            if (q == v) return Error(v, "'" + written + "' has an empty value");
            s.form = StatementForm::Assignment;
            s.value.assign(reinterpret_cast<const char*>(bytes_.data()) + v, q - v);
            // The size counts from the key's first byte through the closing ';'.
            s.size = q + 1 - start;
        } else if (mark == '#') {
            const size_t d = p + 1;
            size_t q = d;
            uint64_t count = 0;
            // Reads the byte count with the same overflow test as ParseUnsigned, over the full
            // 64-bit range.
            while (q < n && IsDigit(bytes_[q])) {
                const unsigned digit = bytes_[q] - '0';
                if (count > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                    return Error(d, "the byte count of '" + written + "' overflows");
                count = count * 10 + digit;
                ++q;
            }
            if (q == n)
                return Error(n, "stream ends inside the statement at " + At(start) + " ('" + written + "#...')");
            if (q == d)
                return Error(d, "the byte count of '" + written + "' does not parse: " + ByteText(bytes_[q]) +
                                    " where a digit belongs");
            if (bytes_[d] == '0' && q - d > 1)
                return Error(d, "the byte count of '" + written + "' has a leading zero");
            if (bytes_[q] != '=')
                return Error(q, "expected '=' after the byte count of '" + written + "', found " + ByteText(bytes_[q]));
            const size_t data = q + 1;
            const size_t left = n - data;
            // The count is checked against the bytes left before it is used, so a huge count
            // cannot reach past the span. The data bytes are skipped by count and may hold any
            // byte, including ';' and '='.
            if (count > left)
                return Error(d, "counted data of " + std::to_string(count) + " bytes in '" + written +
                                    "' runs past the end of the stream (" + std::to_string(left) + " bytes left)");
            const size_t close = data + static_cast<size_t>(count);
            if (close == n)
                return Error(close, "stream ends after the " + std::to_string(count) + " data bytes of '" + written +
                                        "': ';' missing");
            if (bytes_[close] != ';')
                return Error(close, "missing ';' after the " + std::to_string(count) + " data bytes of '" + written +
                                        "' (found " + ByteText(bytes_[close]) + ")");
            // For example, 'RasterObject.Data#3=abc;' at offset s has its data at s + 20, its ';'
            // at s + 23 and a size of 24. A count of 0 passes the lexer; CheckChunk refuses empty
            // data chunks later.
            s.form = StatementForm::Counted;
            s.dataOffset = data;
            s.dataSize = static_cast<size_t>(count);
            s.size = close + 1 - start;
        } else if (mark == '?') {
            // Query statements ('key?') are refused outright in a job stream.
            return Error(start, "query statement '" + written + "?' in a job stream");
        } else {
            return Error(p, ByteText(mark) + " after the key '" + written + "'");
        }
        // The position advances only here, to the byte after this statement.
        pos_ = start + s.size;
        out = std::move(s);
        return std::nullopt;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// What a statement does in a page block.
enum class Role {
    Other,  // not a page statement: job prologue or epilogue
    // Side stands for both the Sides statement and the Event=OddPage; and Event=EvenPage; parity
    // statements.
    Side,
    OriginTop,
    OriginLeft,
    Compression,
    Width,
    Height,
    Planes,
    BitsPerPixel,
    BlackData,
    ColorData,
    Dots,
    // Event=EndofPlane;, which ends the black plane and opens the colour plane.
    EndOfPlane,
    EndOfPage,
};

struct KeyRole {
    std::string_view key;
    Role role;
};

// Page keys other than Event, matched by exact key. Any key not listed is Role::Other and belongs
// to the prologue or epilogue.
constexpr KeyRole kPageKeys[] = {
    {"Sides", Role::Side},
    {"Origin.Top", Role::OriginTop},
    {"Origin.Left", Role::OriginLeft},
    {"RasterObject.Compression", Role::Compression},
    {"RasterObject.Width", Role::Width},
    {"RasterObject.Height", Role::Height},
    {"RasterObject.Planes", Role::Planes},
    {"RasterObject.BitsPerPixel", Role::BitsPerPixel},
    {"RasterObject.Data", Role::BlackData},
    {"RasterObject.RedData", Role::ColorData},
    {"NumberOfDots", Role::Dots},
};

// Result of Classify; side has a meaning only for Role::Side.
struct Classified {
    Role role = Role::Other;
    PageSide side = PageSide::OneSided;
};

// Event statements are classified by value alone. OddPage and EvenPage are parity statements, and
// 'EndofPlane' (lower-case 'of') and 'EndOfPage' end a plane and a page. Any other value, or a
// counted Event, stays Role::Other.
std::optional<StreamError> Classify(const Statement& s, Classified& out) {
    out = Classified{};
    const bool counted = s.form == StatementForm::Counted;
    if (s.key == "Event") {
        if (counted) return std::nullopt;
        if (s.value == "OddPage") {
            out = {Role::Side, PageSide::OddPage};
        } else if (s.value == "EvenPage") {
            out = {Role::Side, PageSide::EvenPage};
        } else if (s.value == "EndofPlane") {
            out.role = Role::EndOfPlane;
        } else if (s.value == "EndOfPage") {
            out.role = Role::EndOfPage;
        }
        return std::nullopt;
    }
    const auto* entry =
        std::find_if(std::begin(kPageKeys), std::end(kPageKeys), [&](const KeyRole& k) { return k.key == s.key; });
    if (entry == std::end(kPageKeys)) return std::nullopt;
    // A listed key must have the form its role calls for: the two data keys take only counted
    // data, every other key only an assignment.
    const bool dataKey = entry->role == Role::BlackData || entry->role == Role::ColorData;
    if (dataKey && !counted)
        return Error(s.offset, "'" + s.Text() + "' is not counted data ('" + s.key + "#n=' with n bytes)");
    if (!dataKey && counted) return Error(s.offset, "'" + s.key + "' cannot carry counted data");
    out.role = entry->role;
    // The Sides value must be one of the three names; the parity events set their side above
    // instead.
    if (entry->role == Role::Side) {
        if (s.value == "OneSided") {
            out.side = PageSide::OneSided;
        } else if (s.value == "TwoSidedLongEdge") {
            out.side = PageSide::TwoSidedLongEdge;
        } else if (s.value == "TwoSidedShortEdge") {
            out.side = PageSide::TwoSidedShortEdge;
        } else {
            return Error(s.offset, "unknown sides value '" + s.value + "'");
        }
    }
    return std::nullopt;
}

// Roles that may open a page block. Origin, size, data, dots and event statements cannot come
// first.
bool StartsBlock(Role role) {
    return role == Role::Side || role == Role::Compression || role == Role::Planes || role == Role::BitsPerPixel;
}

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes), lexer_(bytes) {}

    // Lexes and files statements until the first error or the end of the stream. The result
    // carries the stream read so far, together with the error if there is one.
    ParseResult Run() {
        ParseResult result;
        stream_.size = bytes_.size();
        std::optional<StreamError> error;
        while (!error && !lexer_.AtEnd()) {
            Statement s;
            error = lexer_.Next(s);
            if (!error) error = Take(std::move(s));
        }
        // A stream that ends inside a block is an error.
        if (!error && in_block_)
            error = Error(bytes_.size(),
                          "stream ends inside the page block at " + At(page_.offset) + " (no Event=EndOfPage;)");
        // The unfinished page is still added, with finished left false, even when an earlier error
        // stopped reading inside it, so callers see the partial page.
        if (in_block_) stream_.pages.push_back(std::move(page_));
        result.stream = std::move(stream_);
        result.error = std::move(error);
        return result;
    }

private:
    enum class Phase { Header, Black, Color };

    // Runs the prefix rule, then classifies the statement, then applies the block rules; a
    // statement is stored and counted only when all three pass.
    std::optional<StreamError> Take(Statement&& s) {
        if (auto error = CheckPrefix(s)) return error;
        Classified c;
        if (auto error = Classify(s, c)) return error;
        if (!in_block_) {
            // Outside a block, non-page statements go to the prologue until a page has been
            // finished, and to the epilogue after that.
            if (c.role == Role::Other) {
                (stream_.pages.empty() ? stream_.prologue : stream_.epilogue).push_back(std::move(s));
                ++stream_.statementCount;
                return std::nullopt;
            }
            // Once the epilogue holds a statement no page block may follow, so job statements
            // between two page blocks are refused at the second block's first statement.
            if (!stream_.epilogue.empty()) {
                const Statement& closing = stream_.epilogue.front();
                return Error(s.offset, "page statement '" + s.Text() + "' after the statement '" + closing.Text() +
                                           "' at " + At(closing.offset) +
                                           ", which closed the page blocks (statements outside page blocks come "
                                           "only before the first block or after the last)");
            }
            if (!StartsBlock(c.role))
                return Error(s.offset, "'" + s.Text() +
                                           "' outside a page block (a block begins with its parity, sides or format "
                                           "statement)");
            // A statement that may start a block opens one here and is then checked as that
            // block's first statement.
            BeginBlock(s.offset);
        }
        if (auto error = InBlock(s, c)) return error;
        // last_ changes only after the block rules accept the statement; InBlock uses it to
        // require that a plane's chunks are adjacent.
        last_ = c.role;
        page_.statements.push_back(std::move(s));
        ++stream_.statementCount;
        // EndOfPage closes the block. The page's end is the byte after this statement, and the
        // reader returns to the outside state.
        if (c.role == Role::EndOfPage) {
            page_.finished = true;
            page_.end = page_.statements.back().offset + page_.statements.back().size;
            stream_.pages.push_back(std::move(page_));
            in_block_ = false;
        }
        return std::nullopt;
    }

    // A stream is network (every key prefixed) or USB (none), decided by its
    // first statement; the prefix-on-first-key literal is the one mix.
    std::optional<StreamError> CheckPrefix(const Statement& s) {
        // The flag is updated for every statement before any return, so it always describes the
        // statement just before this one.
        const bool followsNetPlanes = previous_is_net_planes_;
        previous_is_net_planes_ = s.prefixed && s.form == StatementForm::Assignment && s.key == "RasterObject.Planes" &&
                                  s.value == "000000,1P0000";
        // The first statement fixes the stream's kind and is never refused here.
        if (!kind_known_) {
            kind_known_ = true;
            stream_.network = s.prefixed;
            return std::nullopt;
        }
        if (s.prefixed == stream_.network) return std::nullopt;
        // The one unprefixed statement allowed in a network stream is
        // 'RasterObject.BitsPerPixel=1;' directly after 'NET.RasterObject.Planes=000000,1P0000;'.
        if (stream_.network) {
            if (followsNetPlanes && s.form == StatementForm::Assignment && s.key == "RasterObject.BitsPerPixel" &&
                s.value == "1")
                return std::nullopt;
            return Error(s.offset, "key '" + s.key + "' without the NET. prefix in a network stream");
        }
        return Error(s.offset, "key 'NET." + s.key +
                                   "' of the network build in a USB stream (its first statement has no NET. prefix)");
    }

    // Resets all per-page state for a new block at `offset`; the page's other fields start from
    // Page's defaults.
    void BeginBlock(size_t offset) {
        in_block_ = true;
        page_ = Page{};
        page_.offset = offset;
        phase_ = Phase::Header;
        last_ = Role::Other;
        seen_side_ = seen_top_ = seen_left_ = seen_width_ = seen_height_ = seen_dots_ = false;
    }

    std::string InPage() const { return " in the page block at " + At(page_.offset); }

    // A block-starting statement after the header phase, or a second side statement, is reported
    // as a new block opened inside the current one.
    StreamError Nested(const Statement& s) const {
        return Error(s.offset, Quoted(s) + " starts a page block inside the unfinished page block at " +
                                   At(page_.offset) + " (no Event=EndOfPage; before it)");
    }

    // The header ends with the first plane statement; by then the page's
    // placement and size are known.
    std::optional<StreamError> LeaveHeader(const Statement& s) {
        // Collects every missing header statement in a fixed order. A block without Origin.Top and
        // RasterObject.Height gets 'has no Origin.Top, RasterObject.Height before its plane
        // statements'. Compression, planes and bits-per-pixel statements are not required.
        std::string missing;
        const auto need = [&](bool seen, const char* name) {
            if (seen) return;
            if (!missing.empty()) missing += ", ";
            missing += name;
        };
        need(seen_side_, "parity or sides statement");
        need(seen_top_, "Origin.Top");
        need(seen_left_, "Origin.Left");
        need(seen_width_, "RasterObject.Width");
        need(seen_height_, "RasterObject.Height");
        if (!missing.empty())
            return Error(s.offset, "the page block at " + At(page_.offset) + " has no " + missing +
                                       " before its plane statements");
        return std::nullopt;
    }

    std::optional<StreamError> CheckChunk(const Statement& s) const {
        // Each data chunk holds at least one byte and at most kMaxChunk bytes. The lexer accepts a
        // count of 0, so empty chunks are refused here.
        if (s.dataSize == 0 || s.dataSize > kMaxChunk)
            return Error(s.offset, "chunk of " + std::to_string(s.dataSize) + " bytes in '" + s.key + "' (1 to " +
                                       std::to_string(kMaxChunk) + " allowed)");
        return std::nullopt;
    }

    void Append(PlaneData& plane, const Statement& s) {
        // Copies the chunk's bytes into the plane and records where they lay in the stream;
        // StreamOffset uses the record to map decode errors back.
        const auto* first = bytes_.data() + s.dataOffset;
        plane.bytes.insert(plane.bytes.end(), first, first + s.dataSize);
        plane.chunks.push_back(PlaneChunk{s.dataOffset, s.dataSize});
    }

    std::optional<StreamError> HeaderNumber(const Statement& s, bool& seen, uint32_t& out) {
        // Header numbers are taken only before the first plane statement and only once per block,
        // and must be plain decimals that fit 32 bits.
        if (phase_ != Phase::Header) return Error(s.offset, Quoted(s) + " after the plane data" + InPage());
        if (seen) return Error(s.offset, "second " + s.key + InPage());
        uint64_t v = 0;
        if (!ParseUnsigned(s.value, std::numeric_limits<uint32_t>::max(), v))
            return Error(s.offset, s.key + " value '" + s.value + "' is not a plain decimal number");
        seen = true;
        out = static_cast<uint32_t>(v);
        return std::nullopt;
    }

    std::optional<StreamError> Origin(const Statement& s, bool& seen, int32_t& out) {
        if (phase_ != Phase::Header) return Error(s.offset, Quoted(s) + " after the plane data" + InPage());
        if (seen) return Error(s.offset, "second " + s.key + InPage());
        // A sign is required, so '+0' and '-12' parse but '12' does not.
        if (!ParseOrigin(s.value, out))
            return Error(s.offset, s.key + " value '" + s.value + "' is not a signed decimal (+N or -N)");
        seen = true;
        return std::nullopt;
    }

    std::optional<StreamError> Format(const Statement& s, bool& seen, std::string_view want) {
        // Format statements can open a block, so one that comes after the header is read as a
        // nested block, not as a late header statement. The value must match exactly.
        if (phase_ != Phase::Header) return Nested(s);
        if (seen) return Error(s.offset, "second " + s.key + InPage());
        if (s.value != want)
            return Error(s.offset,
                         s.key + " value '" + s.value + "' is not supported (only '" + std::string(want) + "')");
        seen = true;
        return std::nullopt;
    }

    std::optional<StreamError> InBlock(const Statement& s, const Classified& c) {
        switch (c.role) {
            case Role::Other: return Error(s.offset, "'" + s.Text() + "' is not a page statement" + InPage());
            case Role::Side:
                // A parity or sides statement is taken once, in the header; any later one is
                // treated as the start of another block.
                if (seen_side_ || phase_ != Phase::Header) return Nested(s);
                seen_side_ = true;
                page_.side = c.side;
                return std::nullopt;
            case Role::Compression: return Format(s, page_.compressionStatement, "JBIG");
            case Role::Planes: return Format(s, page_.planesStatement, "000000,1P0000");
            case Role::BitsPerPixel: return Format(s, page_.bitsPerPixelStatement, "1");
            case Role::OriginTop: return Origin(s, seen_top_, page_.originTop);
            case Role::OriginLeft: return Origin(s, seen_left_, page_.originLeft);
            case Role::Width: return HeaderNumber(s, seen_width_, page_.width);
            case Role::Height: return HeaderNumber(s, seen_height_, page_.height);
            case Role::BlackData:
                // Black chunks may open the black phase from the header, which first checks that
                // the header is complete. After that they must follow each other with no gap: once
                // NumberOfDots or EndofPlane comes between them, more black data is refused.
                if (phase_ == Phase::Color)
                    return Error(s.offset, "black-plane data after Event=EndofPlane;" + InPage());
                if (phase_ == Phase::Black && last_ != Role::BlackData)
                    return Error(s.offset, "black-plane data after NumberOfDots" + InPage() +
                                               " (a plane's chunks follow each other)");
                if (auto error = CheckChunk(s)) return error;
                if (phase_ == Phase::Header) {
                    if (auto error = LeaveHeader(s)) return error;
                    phase_ = Phase::Black;
                }
                Append(page_.black, s);
                return std::nullopt;
            // NumberOfDots is taken once per block, in any phase. In the header it also closes the
            // header, which allows a page with no black data.
            case Role::Dots: {
                if (seen_dots_) return Error(s.offset, "second NumberOfDots" + InPage());
                uint64_t v = 0;
                if (!ParseUnsigned(s.value, std::numeric_limits<uint32_t>::max(), v))
                    return Error(s.offset, "NumberOfDots value '" + s.value + "' is not a plain decimal number");
                if (phase_ == Phase::Header) {
                    if (auto error = LeaveHeader(s)) return error;
                    phase_ = Phase::Black;
                }
                seen_dots_ = true;
                page_.numberOfDots = static_cast<uint32_t>(v);
                return std::nullopt;
            }
            // EndofPlane comes once and moves to the colour phase, either from the header (after
            // the header check) or from the black phase.
            case Role::EndOfPlane:
                if (phase_ == Phase::Color) return Error(s.offset, "second Event=EndofPlane;" + InPage());
                if (phase_ == Phase::Header) {
                    if (auto error = LeaveHeader(s)) return error;
                }
                phase_ = Phase::Color;
                return std::nullopt;
            case Role::ColorData:
                // Colour chunks come only in the colour phase and only straight after EndofPlane
                // or another colour chunk.
                if (phase_ != Phase::Color)
                    return Error(s.offset, "colour-plane data before Event=EndofPlane;" + InPage());
                if (last_ != Role::EndOfPlane && last_ != Role::ColorData)
                    return Error(s.offset, "colour-plane data after NumberOfDots" + InPage() +
                                               " (a plane's chunks follow each other)");
                if (auto error = CheckChunk(s)) return error;
                Append(page_.color, s);
                return std::nullopt;
            case Role::EndOfPage:
                // A page ends only in the colour phase and only after its NumberOfDots. One
                // accepted order is header, black chunks, NumberOfDots, Event=EndofPlane;, colour
                // chunks, Event=EndOfPage;.
                if (phase_ != Phase::Color)
                    return Error(s.offset, "Event=EndOfPage; before Event=EndofPlane;" + InPage());
                if (!seen_dots_) return Error(s.offset, "Event=EndOfPage; without NumberOfDots" + InPage());
                return std::nullopt;
        }
        return std::nullopt;
    }

    std::span<const uint8_t> bytes_;
    Lexer lexer_;
    JobStream stream_;
    bool kind_known_ = false;  // decided by the first statement
    // Set when the previous statement was the prefixed planes statement with the value
    // '000000,1P0000'; read by CheckPrefix.
    bool previous_is_net_planes_ = false;

    // True from a block's first statement to its EndOfPage; page_ then holds the block being read.
    bool in_block_ = false;
    Page page_;
    // Header until the first plane statement, Black until EndofPlane, then Color.
    Phase phase_ = Phase::Header;
    // Role of the block's last accepted statement, used by the chunk adjacency rules.
    Role last_ = Role::Other;
    // Which header statements and NumberOfDots this block has had. BeginBlock clears them; they
    // drive the duplicate and missing-statement checks.
    bool seen_side_ = false;
    bool seen_top_ = false;
    bool seen_left_ = false;
    bool seen_width_ = false;
    bool seen_height_ = false;
    bool seen_dots_ = false;
};

}  // namespace

// Each call uses a fresh Reader, so no state carries over between streams.
ParseResult ParseJobStream(std::span<const uint8_t> bytes) { return Reader(bytes).Run(); }

// Views the characters as bytes without copying them.
ParseResult ParseJobStream(std::string_view bytes) {
    return ParseJobStream(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tz::jobstream
