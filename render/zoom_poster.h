// Scaling of 1-bit page rasters: zoom by independent percentages across and
// down, a full-size copy, and the tiles of a two- or four-page poster on the
// non-banded page path (white bit 1), and the zoom of a banded page's planes
// (white bit 0).
#pragma once

#include "platform/unidrv/ddi.h"

// Scales the source (sw x sh, stride s_inc) into a zw x zh image in the
// destination raster (dw x dh, stride d_inc; rowLength bytes make a row) at
// pctAcross and pctDown percent. Not centred, the image ends at the
// destination's last row; centred, it sits in the middle. A reduction that
// is not centred ends at the end of each row. With more than one poster
// tile every row is filled to its end. Returns 1.
int Zooming_Page(const BYTE* src, LONG sw, LONG sh, LONG s_inc, BYTE* dst, LONG zw, LONG zh, LONG rowLength,
                 LONG dw, LONG dh, LONG d_inc, LONG pctAcross, LONG pctDown, int moveCenter, int posters);

// The two members of the zoom. NonBanded is the call above. Banded works on
// a banded page's planes (bit 1 printed, white 0) and puts an image that is
// not centred at the destination's first row; everything else is the same.
enum class ZoomMember { NonBanded, Banded };
int Zooming_Page(ZoomMember member, const BYTE* src, LONG sw, LONG sh, LONG s_inc, BYTE* dst, LONG zw, LONG zh,
                 LONG rowLength, LONG dw, LONG dh, LONG d_inc, LONG pctAcross, LONG pctDown, int moveCenter,
                 int posters);

// Copies the source at full size into the destination; every other byte of
// the destination white. Returns 1.
int Zooming_Page_100(const BYTE* src, LONG sw, LONG sh, LONG s_inc, BYTE* dst, LONG dw, LONG dh, LONG d_inc);

// Where poster tile `tile` (1 .. tiles) lies in a source of sw x sh pixels.
struct PosterTileRect {
    LONG byteOffset;  // first byte of each row
    LONG firstRow;
    LONG width;       // pixels
    LONG height;      // rows
};
PosterTileRect PosterTileOf(SHORT orientation, LONG sw, LONG sh, int tiles, int tile);

// Draws tile `tile` of a `posters`-tile poster (2 or 4) cut from the source
// into the whole destination. A tile without pixels leaves the destination
// white. Returns 1.
int PosterImage(SHORT orientation, LONG sw, LONG sh, LONG s_inc, const BYTE* src, LONG dw, LONG dh, LONG d_inc,
                BYTE* dst, int tile, int moveCenter, int posters);
