// The page part of the printer's job stream: one page block for every page,
// written statement by statement through UNIDRV's DrvWriteSpoolBuf.
#pragma once

#include <vector>

#include "common/oemdev.h"

constexpr size_t BLANK_JBIG_BYTES = 128;
// An all-white JBIG image of 4832 x 6874 (header and 54 empty stripes).
extern const BYTE BlankJbigPage[BLANK_JBIG_BYTES];

constexpr size_t MAX_DATA_CHUNK = 32768;

// Path A, a non-banded page: the page's (or poster tile's) JBIG image as the
// black plane, the blank image as the colour plane. Returns 0.
int Send_JBIG_File(SURFOBJ* pso, SHORT row, SHORT zoomRow, SHORT width, SHORT height, const BYTE* jbig,
                   size_t jbigBytes);

// Paths B and C, a banded page whose planes are encoded already: the
// monochrome block (black plane, blank colour plane) or the colour block.
enum class BandedPage { Monochrome, Color };
void SendBandedPageBlock(PDEVOBJ pdevobj, BandedPage kind, LONG width, LONG height, const std::vector<BYTE>& black,
                         const std::vector<BYTE>& color);

// After every page block: the blank even page that closes an odd manual
// duplex job.
void SendManuDblLastEvenPage(PDEVOBJ pdevobj, LONG width, LONG height);
