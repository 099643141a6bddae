// The banded page writers: after a banded page's last band, its plane files
// become the page's planes (put in their final order, watermarked, zoomed),
// which are encoded as JBIG images and sent as one page block.
#pragma once

#include "platform/unidrv/ddi.h"
#include "render/oempdev.h"
#include "render/page_stream.h"

// The zoom of a banded page's planes, from the private DEVMODE.
struct BandedZoomPlan {
    bool on = false;      // ZoomOptions not 0
    LONG ratio = 100;     // ZoomRatio held to 50 .. 200 percent
    int moveCenter = 0;   // centred: ZoomTo 0 and ZoomLocation not 0
    LONG zw = 0;          // zoomed width, at most W
    LONG zh = 0;          // zoomed height, a multiple of 8 or H
    LONG skipRows = 0;    // plane rows passed over when the image would be taller than H
};
BandedZoomPlan BandedZoomPlanOf(const OEMDEV* dm, LONG width, LONG height);

// The monochrome member (black plane, blank colour plane) and the colour
// member (black and colour plane) of the banded page writer, from the band
// surface of the page's last band. 1 when the page block was written whole;
// 0 when the page was left out because something it needs (a plane file, the
// watermark bitmap, memory) could not be had: then nothing of the page is
// written and the page counter stays; 0 too when a plane could not be
// encoded and went out without data. On 0 the last error tells why. Either
// way the plane files are gone and the text snapshot is released afterwards.
int ImageManage(SURFOBJ* pso, BandedPage kind);

// The machine's mutex over the Temp files of a page, held by the device
// context from a banded page's first band, or from SendPage, until the page
// is written. Take: true once held (or without a record), false (last error
// set) when another job held it for the whole wait. Release: gives it up
// when held.
bool TakePlaneLock(POEMPDEV record);
void ReleasePlaneLock(POEMPDEV record);
