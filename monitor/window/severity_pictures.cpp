/*
 * Draws the severity pictures pixel by pixel from simple geometry. PixelOf picks each pixel's
 * colour from its distance to a disc centre, a triangle's edges or line segments, and
 * SeverityPicture writes those colours into a packed, bottom-up 24-bit bitmap. SeverityPictureId
 * maps a status row's severity to one of the three bitmap ids, and PicturePlace centres a picture
 * inside an owner-drawn item's rectangle.
 */
#include "monitor/window/severity_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "monitor/status_table.h"
#include "monitor/window/monitor_resources.h"

namespace tz::monitor {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kFace{240, 240, 240};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{30, 150, 70};
constexpr Rgb kRed{205, 35, 35};
constexpr Rgb kAmber{245, 175, 20};

// Each 24-bit row is padded to a multiple of 4 bytes: 75 pixels give 225 bytes, which round up to
// 228.
constexpr int kStride = (kPictureWidth * 3 + 3) / 4 * 4;
// The picture's centre in pixel coordinates, (37, 29.5) for 75 x 60.
constexpr double kCx = (kPictureWidth - 1) / 2.0;
constexpr double kCy = (kPictureHeight - 1) / 2.0;

// Distance of a point from the segment (x0, y0)-(x1, y1).
double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    // t is the point's projection onto the segment as a fraction of its length, clamped so that
    // points beyond either end measure to that end point; the two ends must differ, else the
    // division is by zero, and every call here passes distinct ends.
    const double t = std::clamp(((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

bool InTriangle(double x, double y) {
    // Apex at the top centre, base along the bottom.
    const double top = 4, bottom = kPictureHeight - 5, half = 31;
    if (y < top || y > bottom) return false;
    // The allowed half-width grows linearly with depth: at y 29.5, halfway down, it is 15.5.
    return std::fabs(x - kCx) <= half * (y - top) / (bottom - top);
}

Rgb PixelOf(uint16_t id, int px, int py) {
    const double x = px, y = py;
    const double disc = std::hypot(x - kCx, y - kCy);
    switch (id) {
        case IDB_SEVERITY_ERROR:
            // Outside a radius of 27 pixels the dialog face colour shows, so the disc fits within
            // the 60-pixel height.
            if (disc > 27) return kFace;
            // The cross is two diagonals spanning 22 pixels on each axis, 7 pixels thick (3.5 on
            // each side).
            if (SegmentDistance(x, y, kCx - 11, kCy - 11, kCx + 11, kCy + 11) <= 3.5 ||
                SegmentDistance(x, y, kCx - 11, kCy + 11, kCx + 11, kCy - 11) <= 3.5)
                return kWhite;
            return kRed;
        case IDB_SEVERITY_WARNING:
            if (!InTriangle(x, y)) return kFace;
            // The mark's bar runs from y 20 to 40 and its dot is centred at y 48, both on the
            // vertical centre line.
            if (SegmentDistance(x, y, kCx, 20, kCx, 40) <= 3 || std::hypot(x - kCx, y - 48) <= 3.2) return kBlack;
            return kAmber;
        default:
            if (disc > 27) return kFace;
            // The tick is a short stroke down to the right, then a longer one up to the right,
            // meeting at (kCx - 4, kCy + 10).
            if (SegmentDistance(x, y, kCx - 13, kCy + 1, kCx - 4, kCy + 10) <= 3.5 ||
                SegmentDistance(x, y, kCx - 4, kCy + 10, kCx + 13, kCy - 9) <= 3.5)
                return kWhite;
            return kGreen;
    }
}

}  // namespace

// Any severity other than kError and kWarning, unknown values included, gives the normal picture.
uint16_t SeverityPictureId(int severity) {
    if (severity == kError) return IDB_SEVERITY_ERROR;
    if (severity == kWarning) return IDB_SEVERITY_WARNING;
    return IDB_SEVERITY_NORMAL;
}

std::vector<BYTE> SeverityPicture(uint16_t pictureId) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = kPictureWidth;
    header.biHeight = kPictureHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(kStride) * kPictureHeight;
    // Zero-filled, so the padding bytes at the end of each row are zero.
    std::vector<BYTE> dib(sizeof header + header.biSizeImage, 0);
    std::memcpy(dib.data(), &header, sizeof header);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            const Rgb c = PixelOf(pictureId, x, y);
            // biHeight is positive, so rows are stored bottom-up: picture row y goes to stored row
            // 59 - y.
            BYTE* p = &dib[sizeof header + static_cast<size_t>(kPictureHeight - 1 - y) * kStride +
                           static_cast<size_t>(x) * 3];
            // The bitmap's pixels are stored in blue, green, red order.
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    return dib;
}

RECT PicturePlace(const RECT& item, int width, int height) {
    const int itemWidth = item.right - item.left, itemHeight = item.bottom - item.top;
    // Example: a 75 x 60 picture in a 100 x 50 item becomes 75 x 50, offset by (12, 0).
    const int w = std::min(width, itemWidth), h = std::min(height, itemHeight);
    const int left = item.left + (itemWidth - w) / 2, top = item.top + (itemHeight - h) / 2;
    return RECT{left, top, left + w, top + h};
}

}  // namespace tz::monitor
