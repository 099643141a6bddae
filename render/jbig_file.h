// JBIG plane files: a 1-bit plane in memory becomes a JBIG file in the Temp
// folder through JBIG-KIT's encoder, and the banded writers read it back.
#pragma once

#include <vector>

#include "platform/unidrv/ddi.h"

// Encodes the plane (rows of ((biWidth + 31) / 32) x 4 bytes, top row first,
// bit 1 printed) into a JBIG file at the Windows path (code page 936),
// creating or truncating it. 1 when the file was written, 0 when it failed
// to open.
int EncodeJbigFile(const char* path, const BYTE* plane, const BITMAPFILEHEADER* fileHeader,
                   const BITMAPINFOHEADER* infoHeader);

// The encoder's output callback: appends the bytes to the open file.
void WriteJbigBytes(unsigned char* data, size_t length, void* file);

// Reads the JBIG file back whole and deletes it. A read that fails is tried
// again after 3000 ms, a few times at most; then the plane is given up (an
// error is traced) and the result is empty, so the plane goes out without
// data.
std::vector<BYTE> ReadBackJbigFile(const char* path);

// The names of the banded writers' JBIG files: "<Windows>\Temp\<name>001.jbg".
enum class JbigFileRole { MonoBlack, ColorBlack, ColorRed };
void BandedJbigFileName(JbigFileRole role, char (&path)[260]);

constexpr int READ_BACK_TRIES = 3;
constexpr DWORD READ_BACK_WAIT_MS = 3000;
