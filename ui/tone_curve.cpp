#include "ui/tone_curve.h"

#include <algorithm>

namespace {

constexpr int32_t kLevels = 256;
constexpr int32_t kMiddle = 128;
constexpr int32_t kLimit = 100;

}  // namespace

void BuildToneCurve(BYTE* table, int count, SHORT contrast, SHORT lightness) {
    if (table == nullptr || count <= 0) return;
    const int32_t c = std::clamp<int32_t>(contrast, -kLimit, kLimit);
    const int32_t l = std::clamp<int32_t>(lightness, -kLimit, kLimit);
    const int32_t f = (c * 5 * 128000) / 100000;
    const int32_t h = (l * 5 * 256000) / 100000;
    // Target densities at the middle level, level 0 and the top.
    const int32_t g = 256 - f;
    const int32_t lo = 256 + f - h;
    const int32_t hi = 256 + f + h;

    // The target's cumulative sums, in hundredths and then whole.
    int32_t cum[kLevels];
    const int32_t s1 = ((g - lo) * 100) / 128;
    const int32_t d1 = s1 / 2;
    int32_t sum = 0;
    for (int32_t i = 0; i < kMiddle; ++i) cum[i] = sum = sum + i * s1 + 100 * lo + d1;
    const int32_t s2 = ((hi - g) * 100) / 128;
    const int32_t d2 = s2 / 2;
    for (int32_t i = kMiddle; i < kLevels; ++i) cum[i] = sum = sum + (i - kMiddle) * s2 + 100 * g + d2;
    for (int32_t& v : cum) v /= 100;

    // Each level goes to the target level whose sum lies nearest the flat
    // source sum 256 x (j + 1): from below for the lower half, from above for
    // the upper half, a tie to k.
    BYTE map[kLevels];
    BYTE previous = 0;
    for (int32_t j = 0; j < kMiddle; ++j) {
        const int32_t t = 256 * (j + 1);
        int32_t k = 0;
        while (k < kLevels && cum[k] <= t) ++k;
        if (k < kLevels) previous = static_cast<BYTE>(k == 0 || cum[k] - t <= t - cum[k - 1] ? k : k - 1);
        map[j] = previous;
    }
    for (int32_t j = kMiddle; j < kLevels; ++j) {
        const int32_t t = 256 * (j + 1);
        int32_t k = kLevels - 1;
        while (k >= 0 && cum[k] >= t) --k;
        if (k >= 0) previous = static_cast<BYTE>(k == kLevels - 1 || t - cum[k] <= cum[k + 1] - t ? k : k + 1);
        map[j] = previous;
    }
    for (int i = 0; i < std::min(count, static_cast<int>(kLevels)); ++i) table[i] = map[table[i]];
}
