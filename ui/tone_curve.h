// The tone map that lightens or darkens a level (0 to 255) by a contrast and
// a lightness, for the watermark's text colour and the editor's previews.
#pragma once

#include "platform/base/base.h"

// Replaces each of the `count` bytes v of `table` (at most 256) by the tone
// map's value for v; callers fill the table with 0 to 255 first, so that it
// becomes the map itself. Contrast and lightness 0 give the identity, a
// positive lightness lightens and a negative one darkens, a positive contrast
// steepens the map about the middle level and a negative one flattens it.
// Both are taken within -100 to 100 (the range the callers use), where the
// 32-bit arithmetic of the map is exact; values beyond are clamped to it.
void BuildToneCurve(BYTE* table, int count, SHORT contrast, SHORT lightness);
