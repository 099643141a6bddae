// Bytes copied as their complements, eight at a time. The page surfaces
// keep black as bit 0, the images and the printer's planes as bit 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tz::bits {

// `destination` may be `source` (a row turned in place).
inline void CopyComplement(uint8_t* destination, const uint8_t* source, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, source + i, 8);
        word = ~word;
        std::memcpy(destination + i, &word, 8);
    }
    for (; i < length; ++i) destination[i] = static_cast<uint8_t>(~source[i]);
}

}  // namespace tz::bits
